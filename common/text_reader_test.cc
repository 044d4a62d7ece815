#include <gtest/gtest.h>

#include "common/platform.h"
#include "common/sjis.h"
#include "tests/support/process.h"

namespace {

std::vector<std::string> pieces_of(const std::string& bytes) {
  scoped_temp_dir dir;
  std::string path = dir.path() + "/f.txt";
  write_file(path, bytes);
  os::text_reader r;
  EXPECT_TRUE(r.open(path));
  std::vector<std::string> pieces;
  std::string_view p;
  while (r.next(p)) pieces.emplace_back(p);
  return pieces;
}

using pieces = std::vector<std::string>;

TEST(text_reader, reads_dos_text_mode) {
  EXPECT_EQ(pieces({}), pieces_of(""));
  EXPECT_EQ(pieces({"a\n", "b\n"}), pieces_of("a\r\nb\r\n"));
  EXPECT_EQ(pieces({"a\n", "b"}), pieces_of("a\nb"));       // last line without newline
  EXPECT_EQ(pieces({"ab\n"}), pieces_of("a\r\rb\r\n\r"));   // every CR is dropped
  EXPECT_EQ(pieces({"a\n", "b"}), pieces_of("a\nb\x1A" "c\n"));  // Ctrl-Z ends the file
  EXPECT_EQ(pieces({"\n", "\n"}), pieces_of("\n\n"));
}

TEST(text_reader, long_lines_come_in_pieces_of_511_bytes) {
  std::string line(1200, 'x');
  auto got = pieces_of(line + "\r\n");
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(std::string(511, 'x'), got[0]);
  EXPECT_EQ(std::string(511, 'x'), got[1]);
  EXPECT_EQ(std::string(178, 'x') + "\n", got[2]);
  // The count is taken after the CRs are gone, and a newline that fits ends
  // the piece.
  got = pieces_of(std::string(510, 'y') + "\r\n" + std::string(511, 'z') + "\n");
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(std::string(510, 'y') + "\n", got[0]);
  EXPECT_EQ(std::string(511, 'z'), got[1]);
  EXPECT_EQ("\n", got[2]);
}

TEST(text_reader, text_of_a_piece_ends_at_nul) {
  std::string bytes("ab\0cd\nef\n", 9);
  EXPECT_EQ(pieces({"ab", "ef\n"}), pieces_of(bytes));
  std::string long_nul = std::string(5, 'a') + std::string(1, '\0') + std::string(600, 'b');
  auto got = pieces_of(long_nul);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("aaaaa", got[0]);  // the piece boundary still counts the bytes after NUL
  EXPECT_EQ(std::string(95, 'b'), got[1]);
}

TEST(text_reader, large_files_read_whole_across_blocks) {
  std::string bytes, want;
  for (int i = 0; i < 200000; ++i) {
    std::string line = "line " + std::to_string(i);
    bytes += line + "\r\n";
    want += line + "\n";
  }
  std::string got;
  for (const auto& p : pieces_of(bytes)) got += p;
  EXPECT_EQ(want, got);
}

TEST(text_reader, counts_the_characters_of_each_piece) {
  // Any bytes, so that pieces of every kind come out: CR LF lines, long
  // lines cut at 511 bytes inside two-byte characters, lone CRs, NULs.
  const unsigned char pool[] = {'a', '\n', '\r', 0x81, 0x9F, 0xE0, 0x40, 0xA0, 0x00, 0x88, 0x88};
  std::string bytes;
  uint32_t seed = 7;
  for (int i = 0; i < 300000; ++i) {
    seed = seed * 1103515245u + 12345u;
    unsigned pick = (seed >> 16) % 64;
    bytes += static_cast<char>(pick < sizeof pool ? pool[pick] : (pick < 40 ? 0x8A : 'x'));
  }
  scoped_temp_dir dir;
  std::string path = dir.path() + "/f.txt";
  write_file(path, bytes);
  os::text_reader r;
  ASSERT_TRUE(r.open(path));
  std::string_view p;
  std::size_t pieces = 0;
  while (r.next(p)) {
    ASSERT_EQ(sjis_char_count(p), r.char_count()) << "piece " << pieces;
    ++pieces;
  }
  EXPECT_GT(pieces, 1000u);
}

TEST(text_reader, missing_files_and_directories_do_not_open) {
  scoped_temp_dir dir;
  os::text_reader r;
  EXPECT_FALSE(r.open(dir.path() + "/missing"));
  EXPECT_FALSE(r.open(dir.path()));
}

}  // namespace
