// What a text reader is told about the lines of a text: which it may count
// in runs without handing them out, what the caller's closer look makes of
// the others, and the notes that look takes, on whatever thread reads the
// block, for the caller to take up when the piece comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/text/byte_scan.h"

// What a rule's closer look noted of a piece, handed out with it: one
// record of a type of the caller's own, held as its bytes and handed back
// only as the type it was put in as (get<T>() of any other type is null).
// The type must be trivially copyable and small: the notes of a block are
// copied about as plain bytes, on whatever thread reads the block.
class piece_notes {
 public:
  static constexpr std::size_t max_bytes = 56;

  template <class T>
  void put(const T& record) {
    static_assert(std::is_trivially_copyable_v<T>, "notes are copied as their bytes");
    static_assert(sizeof(T) <= max_bytes && alignof(T) <= 8, "notes fit in the holder");
    ::new (static_cast<void*>(bytes_)) T(record);
    type_ = &type_of<T>;
  }

  template <class T>
  const T* get() const {
    return type_ == &type_of<T> ? std::launder(reinterpret_cast<const T*>(bytes_)) : nullptr;
  }

  // The notes kept in as few words as their record takes: a block keeps
  // its pieces' notes so, one after another. append() adds them at the end
  // of `words`; at() reads them back from where they begin.
  void append(std::vector<uint64_t>& words) const {
    const std::size_t n = (*type_ + 7) / 8;
    const std::size_t at = words.size();
    words.resize(at + 1 + n);
    words[at] = reinterpret_cast<uintptr_t>(type_);
    std::memcpy(words.data() + at + 1, bytes_, 8 * n);
  }
  static piece_notes at(const uint64_t* words) {
    piece_notes notes;
    notes.type_ = reinterpret_cast<const std::size_t*>(static_cast<uintptr_t>(words[0]));
    std::memcpy(notes.bytes_, words + 1, 8 * ((*notes.type_ + 7) / 8));
    return notes;
  }

 private:
  // One object a type, whose address names the type and which holds the
  // size of its records.
  template <class T>
  static constexpr std::size_t type_of = sizeof(T);

  alignas(8) unsigned char bytes_[max_bytes];
  const std::size_t* type_ = nullptr;
};
static_assert(sizeof(piece_notes) == 64 && std::is_trivially_copyable_v<piece_notes>);

class text_block;
struct block_event;

// A caller's account of a whole block, made on the reading thread as the
// block's lines are sorted, for the caller to take up in place of the
// block's events from one of them on (text_reader::digest_here). Its type
// is the caller's own, derived from this; a block keeps its digest from one
// use to the next, for the digester to fill again.
//
// The digest takes up each event as it is made. The block keeps the events
// the digest asks it to keep, those before the event the digest stands for
// the rest from, and no more: a caller that does not take the digest up has
// the block sorted again for the rest (text_reader::refuse_digest).
class block_digest {
 public:
  static constexpr std::size_t none = ~std::size_t{0};

  virtual ~block_digest() = default;

  // The event of the block the digest stands for the rest from: a caller
  // that has taken up the events before it, one by one, may take up the
  // digest instead of the events from it on. `none`: the digest stands for
  // nothing, and the block keeps every event.
  std::size_t at_event = none;

  // Takes up the block's event number `index`, and for a piece its text
  // (valid for the call); true when the block is to keep it, false once
  // at_event is set and the event lies at or after it.
  virtual bool take(const text_block& block, const block_event& e, std::size_t index,
                    std::string_view piece) = 0;

  // After the block's last event.
  virtual void end(const text_block& block) = 0;

  // The memory the digest holds, for the budget of the blocks kept.
  virtual std::size_t bytes_held() const = 0;
};

// What starts a block's digest: called on whichever thread reads the block,
// several at once, so it looks at nothing but the block and its own
// constant state. `held` is the block's digest from its last use (null the
// first time), to be started again or replaced.
class block_digester {
 public:
  virtual ~block_digester() = default;
  virtual void start(const text_block& block, std::unique_ptr<block_digest>& held) const = 0;

 protected:
  // The block's digest as a D to fill again, made when it is none or of
  // another type; it stands for nothing yet.
  template <class D>
  static D& digest_to_fill(std::unique_ptr<block_digest>& held) {
    auto* d = dynamic_cast<D*>(held.get());
    if (!d) {
      held = std::make_unique<D>();
      d = static_cast<D*>(held.get());
    }
    d->at_event = block_digest::none;
    return *d;
  }
};

// Which lines a reader may count in runs instead of handing them out.
struct read_rule {
  // The bytes that set a line aside for a closer look (see line_rule). A line
  // is also set aside when it is longer than a piece or holds a byte text
  // mode reads otherwise than it stands (NUL, a CR not before its LF).
  line_rule aside;
  // The closer look: what the caller makes of a piece set aside, as a small
  // number of its own (0 to 254). 0 is an ordinary piece, counted in runs
  // after all; the others are handed out one by one, with their number
  // (piece_class()). Null: every piece set aside is handed out. Called on the
  // reading threads, so it must look at nothing but the piece. A class with
  // alone_next added asks for the line after the piece to be handed out on
  // its own too, whatever it is (where the reader can: not where one block
  // of the text meets the next).
  int (*classify)(std::string_view piece) = nullptr;
  static constexpr int alone_next = 0x100;
  // Notes on a piece of a class other than 0, taken on the reading threads
  // too (the same rules hold), put in `notes` for the caller to take up when
  // the piece comes; false when the piece's class needs none.
  bool (*note)(std::string_view piece, int cls, piece_notes& notes) = nullptr;
  // Count the Shift-JIS characters of runs and pieces (char_count()).
  bool count_chars = false;
  // Makes a digest of each block as its lines are sorted (null: none).
  // It must outlive every reader that reads by the rule.
  const block_digester* digester = nullptr;

  bool operator==(const read_rule&) const = default;
};
