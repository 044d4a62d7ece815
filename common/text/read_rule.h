// What a text reader is told about the lines of a text: which it may count
// in runs without handing them out, what the caller's closer look makes of
// the others, and the notes that look takes, on whatever thread reads the
// block, for the caller to take up when the piece comes.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>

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

 private:
  // One object a type, whose address names the type.
  template <class T>
  static constexpr char type_of = 0;

  alignas(8) unsigned char bytes_[max_bytes];
  const char* type_ = nullptr;
};
static_assert(sizeof(piece_notes) == 64 && std::is_trivially_copyable_v<piece_notes>);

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

  bool operator==(const read_rule&) const = default;
};
