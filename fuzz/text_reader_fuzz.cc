// The DOS text reader on any file, against a plain model of DOS text mode:
// CR dropped, Ctrl-Z ends the file, pieces of at most 511 bytes that end
// after a newline, each piece's text ending at its first NUL. With the first
// input byte odd, the file starts with a filler of short lines so that the
// input's own bytes straddle the end of the reader's first block; else the
// file is read in small blocks, read ahead, whose size the second byte
// chooses. With bit 1 of the first byte, runs of plain lines are taken
// between the pieces, under one of the scorers' rules (bit 2), with their
// closer looks: each run may take only pieces the model finds plain, and
// counts them as they are. A file told to be in another encoding than CP932
// (UTF-8, UTF-16, EUC-JP, ISO-2022-JP) is modelled as its CP932, converted
// whole, which the reader converts a block at a time. The
// model is the tests' own, in tests/support/text_model.h.
#include <vector>

#include "common/charset/cp932.h"
#include "common/charset/detect.h"
#include "common/charset/euc_jp.h"
#include "common/charset/iso2022jp.h"
#include "common/charset/utf16.h"
#include "common/charset/sjis.h"
#include "common/text/text_reader.h"
#include "forum/log_reader.h"
#include "fuzz/fuzz_support.h"
#include "homeparty/log_scan.h"
#include "tests/support/text_model.h"

namespace {

constexpr std::size_t piece_max = text_reader::piece_max;
// The block of a file that starts with a filler: large enough for parts of a
// block to be read one after another, small enough to read quickly.
constexpr std::size_t block = 128 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view own = as_text(data + 2, size - 2);
  std::string bytes;
  if (data[0] & 1) {
    // Lines of 64 bytes, then a line begun, up to a few bytes before the
    // block's end; the second byte says how far before.
    const std::size_t fill = block - 2 * piece_max + data[1] * 4u;
    static const std::string line = std::string(63, 'x') + '\n';
    bytes.reserve(fill + own.size());
    while (bytes.size() + line.size() <= fill) bytes += line;
    bytes.append(fill - bytes.size(), 'y');
    text_reader::set_block_bytes(block);
  } else {
    text_reader::set_block_bytes(24 + data[1] * 4u);
  }
  bytes.append(own);
  const std::string file = bytes;
  // A file told to be in another encoding reads as its CP932, converted
  // whole here.
  const std::string_view head = std::string_view(bytes).substr(0, detect_head_bytes);
  const detected d = detect_encoding(head, bytes.size() > head.size(), every_encoding);
  const std::string_view text = std::string_view(bytes).substr(d.bom_bytes);
  switch (d.encoding) {
    case text_encoding::cp932:
      break;
    case text_encoding::utf8:
      bytes = utf8_to_cp932(text);
      break;
    case text_encoding::utf16le:
    case text_encoding::utf16be:
      bytes = utf16_to_cp932(text, d.encoding == text_encoding::utf16be);
      break;
    case text_encoding::euc_jp:
      bytes = euc_jp_to_cp932(text);
      break;
    case text_encoding::iso2022jp:
      bytes = iso2022jp_text_to_cp932(text);
      break;
  }
  const bool runs = data[0] & 2;
  read_rule counting;
  counting.count_chars = true;
  const read_rule rule = !runs ? counting : data[0] & 4 ? forum_lines : home_lines;
  const std::vector<model_piece> want = model_pieces(bytes, rule);
  std::string path = scratch_file("text.txt", file);

  text_reader reader(fuzz_system());
  fuzz_check(reader.open(path, every_text_charset, rule).ok(), "the file opens");
  std::string_view piece;
  std::size_t i = 0;
  for (;;) {
    if (runs) {
      const text_reader::line_run run = reader.skip_plain();
      std::size_t bytes_in = 0, chars_in = 0;
      for (std::size_t k = 0; k < run.lines; ++k, ++i) {
        fuzz_check(i < want.size() && want[i].plain, "a run takes only plain pieces");
        bytes_in += want[i].text.size();
        chars_in += sjis_char_count(want[i].text);
      }
      fuzz_check(run.bytes == bytes_in && (!rule.count_chars || run.chars == chars_in),
                 "a run counts its pieces");
    }
    if (!reader.next(piece)) break;
    fuzz_check(i < want.size(), "no piece beyond the model's");
    fuzz_check(piece == want[i].text, "each piece as the model cuts it");
    fuzz_check(reader.piece_class() != 0 || want[i].plain, "a piece of class 0 is plain");
    fuzz_check(reader.piece_class() <= 0 ||
                   (rule.classify &&
                    (rule.classify(piece) & ~read_rule::alone_next) == reader.piece_class()),
               "each piece's class as the rule gives it");
    fuzz_check(!rule.count_chars || reader.char_count() == sjis_char_count(piece),
               "each piece's characters");
    ++i;
  }
  fuzz_check(i == want.size(), "every piece of the model");
  fuzz_check(!reader.next(piece), "the end stays the end");
  text_reader::set_block_bytes(0);
  return 0;
}
