// Reading a text file as DOS text mode read it, fast.
//
// Every CR byte is dropped, a Ctrl-Z byte ends the file, and the text is
// handed out in pieces of at most 511 bytes, a piece ending after its newline
// when one comes sooner. A last line without newline is handed out as it is.
// The text of a piece ends at its first NUL byte, as C string routines would
// see it; the bytes after it are skipped, but piece boundaries are still
// found over all bytes.
//
// The bytes come from a text_source (text_source.h): a file read as it
// stands, or anything that hands out a file's text a block at a time (a
// decoder, a test's memory). Each block is marked once, many bytes at a time
// (its line ends, the bytes text mode reads otherwise than they stand, lead
// bytes, and the bytes a caller's rule names), and its lines are sorted
// there (text_block.h): those the caller must see one by one are cut into
// pieces, the others summed in runs, never walked. A large text whose blocks
// can be read in any order is read and sorted ahead on the threads every
// reader shares (read_threads.h), while the caller works through the block
// before them; the reader joins the three, and puts the lines that run on
// from one block into the next through text mode itself. A reader's blocks
// are kept for the next one, up to a budget (spare_budget), in one size
// that serves every character set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/platform.h"
#include "common/system/system.h"
#include "common/text/read_rule.h"
#include "common/text/text_charsets.h"
#include "common/text/text_block.h"
#include "common/text/text_source.h"

class text_reader {
 public:
  static constexpr std::size_t piece_max = text_mode::piece_max;

  // A reader opens files by name through `files`; one made without them
  // reads only the sources it is given.
  text_reader();
  explicit text_reader(os::system& files);
  ~text_reader();
  text_reader(const text_reader&) = delete;
  text_reader& operator=(const text_reader&) = delete;

  // Opens `path`, a file kept in one of the character sets `may_hold`: read
  // as CP932, or converted from UTF-8, as its first bytes say where it may
  // be either (utf8_source.h). Fails, with the reason, when it is missing,
  // unreadable or a directory.
  os::status open(const std::string& path, text_charsets may_hold, const read_rule& rule = {});

  // Reads from `source` from its start.
  void open(std::unique_ptr<text_source> source, const read_rule& rule = {});

  // Starts reading the file `path` ahead, kept in one of the character sets
  // `may_hold`, under `rule`, for an open() to come: a run over many files
  // then keeps the reading threads busy with the next ones while it works
  // through the one before. Only a regular
  // file (of 64 KiB or more) is read ahead, and the system is asked what
  // the name is before it is opened: anything else (a pipe, a device) is
  // opened once, by its open(). Two files at most are kept read ahead, the
  // first block of each, the first to come first; the open() of one drops
  // those before it, and a file read ahead that is never opened is dropped
  // for a third. The open() of a file read ahead takes what was read only
  // while the name still names the same file, of the same size and
  // modification time; else the file is read again as it is then. A file
  // that cannot be opened now is left to its open() to find.
  void read_next(const std::string& path, text_charsets may_hold, const read_rule& rule = {});

  // The next piece, valid until the next call. False at the end of the text,
  // and after a read error, which ends the text.
  bool next(std::string_view& piece);

  // The system's error number of a read that failed, 0 when none did.
  int read_error() const { return read_error_; }

  // Pieces counted instead of handed out.
  struct line_run {
    std::size_t lines = 0;
    std::size_t bytes = 0;  // a line end counts one byte
    std::size_t chars = 0;  // Shift-JIS characters, when counted
  };

  // Takes the pieces from where the reader stands that the rule does not
  // set aside, or whose closer look found them ordinary, for as long as they
  // come, and counts them as next() would have handed them out. next() then
  // hands out the piece that ended the run. A run may end before such a
  // piece too, where one block of the text meets the next.
  line_run skip_plain();

  // The Shift-JIS characters of the piece last handed out, counted as
  // sjis_char_count counts them, when the rule counts characters.
  std::size_t char_count() const { return piece_chars_; }

  // What the rule's closer look made of the piece last handed out; 0 for a
  // piece of a run, which the byte rule or the look found ordinary; -1 when
  // it was not looked at.
  int piece_class() const { return piece_class_; }

  // The rule's notes on the piece last handed out, or null when it has none;
  // notes<T>() the same as the type they were put in as, null when they are
  // of another.
  const piece_notes* notes() const { return piece_notes_; }
  template <class T>
  const T* notes() const {
    return piece_notes_ ? piece_notes_->get<T>() : nullptr;
  }

  // The digest of the block the reader stands in (read_rule::digester), as
  // its own type T, when the reader stands at the event the digest stands
  // for the rest from, the events before it taken up; else null. It is
  // offered once. A caller that takes it up in place of the rest of the
  // block's events calls pass_digest(), and the reader goes on after them:
  // with the line that runs on into the next block. One that does not calls
  // refuse_digest(), and the reader goes on with the rest of the block's
  // events, sorted again for it (the piece last handed out is then gone).
  template <class T>
  const T* digest_here() {
    if (!digest_ || phase_ != phase::events || ev_ != digest_->at_event) return nullptr;
    const block_digest* d = digest_;
    digest_ = nullptr;
    return dynamic_cast<const T*>(d);
  }
  void pass_digest();
  void refuse_digest();

  // Whether the rules' notes are taken, for the texts opened or read ahead
  // from now on (they are unless told). Without them every piece comes
  // without notes, and the caller reads each line itself: the same reading
  // done otherwise, for tests to set beside the notes.
  void take_notes(bool take) { take_notes_ = take; }

  // Tests only: how many blocks of the files read ahead are read and sorted
  // by now.
  std::size_t blocks_ready_ahead() const;

  // Tests only: the bytes a reader asks its source for at a time, so that
  // small texts cross blocks and are read ahead; 0 restores the usual size.
  static void set_block_bytes(std::size_t bytes);

  // The most bytes the blocks kept for the next reader may hold.
  static constexpr std::size_t spare_budget = 4 * 1024 * 1024;

  // Tests only: the bytes the blocks kept for the next reader hold now, and
  // how many blocks the program has allocated so far.
  struct pool_figures {
    std::size_t spare_bytes = 0;
    std::size_t blocks_made = 0;
  };
  static pool_figures spare_pool();

  struct slot;

 private:
  enum class phase { events, tail, head, done };

  // One text and its blocks: the one being read, or the next one, read
  // ahead before it is opened.
  struct flow {
    std::string path;  // the file's name, for read_next
    text_charsets may_hold{};  // the character sets it was opened for
    os::file_info info;  // what the name was when it was read ahead
    std::unique_ptr<text_source> source;
    read_rule rule;
    std::size_t block_bytes = 0;
    std::size_t capacity = 0;  // of its blocks
    int slots_wanted = 0;  // the blocks it is read in once opened
    std::vector<std::shared_ptr<slot>> slots;  // block i in slots[i % size]
    bool ahead = false;     // blocks are read ahead on the shared threads
    int64_t submitted = 0;  // blocks given to the threads so far
  };

  static void start(flow& f, std::unique_ptr<text_source> source, const read_rule& rule,
                    bool read_ahead);
  static void give_to_threads(flow& f, const std::shared_ptr<slot>& s, int64_t index);
  static void give_ahead(flow& f, int64_t upto, bool wake);
  static void finish(flow& f);
  read_rule as_taken(const read_rule& rule) const;
  bool take_ahead(const std::string& path, text_charsets may_hold, const read_rule& rule);
  void begin();
  slot& take_block(int64_t index);
  bool hand_out_event(std::string_view& piece);
  bool hand_out_seam(std::string_view& piece);

  os::system* files_ = nullptr;
  flow now_;
  std::deque<flow> next_;  // files read ahead for the opens to come
  int64_t index_ = -1;       // the block being read from
  slot* cur_ = nullptr;
  phase phase_ = phase::done;
  std::size_t ev_ = 0;  // the next event of the current block
  // The bytes of the current block put through text mode one by one, from
  // seam_pos_ to seam_end_, for the line that runs on from one block into
  // the next.
  std::size_t seam_pos_ = 0, seam_end_ = 0;
  std::string seam_;  // the piece being put together there
  bool seam_out_ = false;  // seam_ was handed out
  std::size_t piece_chars_ = 0;
  int piece_class_ = -1;
  const piece_notes* piece_notes_ = nullptr;
  piece_notes held_notes_;  // the notes of the piece last handed out
  const block_digest* digest_ = nullptr;  // of the current block, until offered
  bool take_notes_ = true;
  int read_error_ = 0;
  char line_[piece_max];  // a piece copied, its CR LF made an LF
};
