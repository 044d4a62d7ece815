// A plain model of the text reader's DOS text mode, for its tests and its
// fuzz target: CR dropped, Ctrl-Z ends the file, pieces of at most 511 bytes
// that end after a newline, each piece's text ending at its first NUL; and
// for each piece, whether a run of plain lines may take it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text/text_reader.h"

struct model_piece {
  std::string text;
  bool plain;  // a run may take it
};

// Whether a line's bytes before its line end pass a test of the rule, or hold
// its bytes in a row, where they lie within the line.
inline bool set_aside_by_bytes(std::string_view line, const line_rule& rule) {
  for (unsigned t = 0; t < rule.count; ++t) {
    bool passes = true;
    for (unsigned k = 0; k < rule.tests[t].count; ++k) {
      const line_rule::check& c = rule.tests[t].checks[k];
      passes &= c.column < line.size() && static_cast<unsigned char>(line[c.column]) >= c.lo &&
                static_cast<unsigned char>(line[c.column]) <= c.hi;
    }
    if (passes) return true;
  }
  return rule.anywhere_bytes &&
         line.find(std::string_view(rule.anywhere, rule.anywhere_bytes)) != line.npos;
}

// Whether a piece whose bytes in the file are `raw` and whose text is `text`
// may be taken in a run: it is a line as it stands (it ends in LF or CR LF
// with at most 510 bytes before, and holds no NUL and no other CR) with
// nothing the rule names where it names it, or the rule's closer look finds
// it ordinary.
inline bool plain_piece(std::string_view raw, std::string_view text, const read_rule& rule) {
  if (rule.classify && rule.classify(text) == 0) return true;
  if (!raw.ends_with('\n')) return false;
  raw = raw.substr(0, raw.size() - (raw.ends_with("\r\n") ? 2 : 1));
  bool plain = raw.size() <= text_reader::piece_max - 1;
  for (char c : raw) plain &= c != '\0' && c != '\r';
  return plain && !set_aside_by_bytes(raw, rule.aside);
}

// The pieces next() cuts the bytes of a file into. A last piece without its
// newline is never plain.
inline std::vector<model_piece> model_pieces(std::string_view bytes, const read_rule& rule) {
  std::vector<model_piece> pieces;
  std::string piece;
  std::size_t raw_start = 0, i = 0;
  auto cut = [&] {
    const std::string text = piece.substr(0, piece.find('\0'));
    pieces.push_back({text, plain_piece(bytes.substr(raw_start, i + 1 - raw_start), text, rule)});
    piece.clear();
    raw_start = i + 1;
  };
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') continue;
    if (c == 0x1A) break;
    piece += c;
    if (c == '\n' || piece.size() == text_reader::piece_max) cut();
  }
  if (!piece.empty()) pieces.push_back({piece.substr(0, piece.find('\0')), false});
  return pieces;
}
