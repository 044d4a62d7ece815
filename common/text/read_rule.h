// What a text reader is told about the lines of a text: which it may count
// in runs without handing them out, what the caller's closer look makes of
// the others, and the notes that look takes, on whatever thread reads the
// block, for the caller to take up when the piece comes.
#pragma once

#include <string_view>

#include "common/text/byte_scan.h"

// What a rule's closer look noted of a piece, handed out with it: a small
// record of the caller's own, kept as its bytes (copy it in and out with
// memcpy).
struct piece_notes {
  alignas(8) unsigned char bytes[64];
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
  // too (the same rules hold), for the caller to take up when it comes;
  // false when the piece's class needs none.
  bool (*note)(std::string_view piece, int cls, piece_notes& notes) = nullptr;
  // Count the Shift-JIS characters of runs and pieces (char_count()).
  bool count_chars = false;

  bool operator==(const read_rule&) const = default;
};
