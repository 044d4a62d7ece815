// The DOS text reader on any file, against a plain model of DOS text mode:
// CR dropped, Ctrl-Z ends the file, pieces of at most 511 bytes that end
// after a newline, each piece's text ending at its first NUL. With the first
// input byte odd, the file starts with a filler of short lines so that the
// input's own bytes straddle the end of the reader's first block.
#include <vector>

#include "common/platform.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t piece_max = os::text_reader::piece_max;
constexpr std::size_t block = 256 * 1024;  // about the reader's block size

// The pieces of `bytes`, appended to `pieces`; `piece` is the piece begun
// before them.
void model_pieces(std::string_view bytes, std::string piece, std::vector<std::string>& pieces) {
  std::size_t first = pieces.size();
  for (char c : bytes) {
    if (c == '\r') continue;
    if (c == 0x1A) break;
    piece += c;
    if (c == '\n' || piece.size() == piece_max) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  for (std::size_t i = first; i < pieces.size(); ++i)
    if (std::size_t nul = pieces[i].find('\0'); nul != std::string::npos) pieces[i].resize(nul);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view own = as_text(data + 2, size - 2);
  std::string bytes;
  std::vector<std::string> want;
  std::string begun;
  if (data[0] & 1) {
    // Lines of 64 bytes, then a line begun, up to a few bytes before the
    // block's end; the second byte says how far before.
    const std::size_t fill = block - 2 * piece_max + data[1] * 4u;
    static const std::string line = std::string(63, 'x') + '\n';
    bytes.reserve(fill + own.size());
    while (bytes.size() + line.size() <= fill) bytes += line;
    want.assign(bytes.size() / line.size(), line);
    begun.assign(fill - bytes.size(), 'y');
    bytes += begun;
  }
  bytes.append(own);
  model_pieces(own, begun, want);
  std::string path = scratch_file("text.txt", bytes);

  os::text_reader reader;
  fuzz_check(reader.open(path), "the file opens");
  std::string_view piece;
  std::size_t i = 0;
  while (reader.next(piece)) {
    fuzz_check(i < want.size(), "no piece beyond the model's");
    fuzz_check(piece == want[i], "each piece as the model cuts it");
    ++i;
  }
  fuzz_check(i == want.size(), "every piece of the model");
  fuzz_check(!reader.next(piece), "the end stays the end");
  return 0;
}
