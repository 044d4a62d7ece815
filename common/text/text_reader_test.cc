#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "common/charset/sjis.h"
#include "common/system/system.h"
#include "common/text/text_reader.h"
#include "tests/support/process.h"
#include "tests/support/small_blocks.h"
#include "tests/support/text_model.h"

namespace {

constexpr text_charsets either = text_charsets::cp932 | text_charsets::utf8;

std::vector<std::string> pieces_of(const std::string& bytes) {
  scoped_temp_dir dir;
  std::string path = dir.path() + "/f.txt";
  write_file(path, bytes);
  os::real_system sys;
  text_reader r(sys);
  EXPECT_TRUE(r.open(path, either).ok());
  std::vector<std::string> pieces;
  std::string_view p;
  while (r.next(p)) pieces.emplace_back(p);
  return pieces;
}

using pieces = std::vector<std::string>;

read_rule rule_of(const line_rule& aside, int (*classify)(std::string_view), bool count_chars) {
  read_rule r;
  r.aside = aside;
  r.classify = classify;
  r.count_chars = count_chars;
  return r;
}

// A text in memory, read in order or by block number, whose block
// `failing` fails after half its bytes.
class memory_source : public text_source {
 public:
  memory_source(std::string text, bool positional, int64_t failing = -1)
      : text_(std::move(text)), positional_(positional), failing_(failing) {}

  bool positional() const override { return positional_; }
  block read_block(int64_t index, std::size_t block_bytes, char* to) override {
    const std::size_t at = static_cast<std::size_t>(index) * block_bytes;
    std::size_t n = at < text_.size() ? std::min(block_bytes, text_.size() - at) : 0;
    if (index == failing_) n /= 2;
    if (n) text_.copy(to, n, at);
    return {n, at + n >= text_.size() || index == failing_, index == failing_ ? EIO : 0};
  }

 private:
  std::string text_;
  bool positional_;
  int64_t failing_;
};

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
    // Now and then a run of lead-range bytes longer than a word, which
    // pairs the bytes differently from where it begins.
    if (pick == 63 && (seed >> 8) % 16 == 0) bytes += std::string(100 + (seed >> 4) % 150, '\x88');
  }
  scoped_temp_dir dir;
  std::string path = dir.path() + "/f.txt";
  write_file(path, bytes);
  for (std::size_t block : {0, 100, 1000}) {
    small_blocks small(block);
    os::real_system sys;
    text_reader r(sys);
    ASSERT_TRUE(r.open(path, either, rule_of({}, nullptr, true)).ok());
    std::string_view p;
    std::size_t pieces = 0;
    while (r.next(p)) {
      ASSERT_EQ(sjis_char_count(p), r.char_count()) << "piece " << pieces << " block " << block;
      ++pieces;
    }
    EXPECT_GT(pieces, 1000u);
  }
}

TEST(text_reader, small_blocks_read_ahead_give_the_same_pieces) {
  std::string bytes;
  uint32_t seed = 3;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t len = (seed >> 16) % 97 == 0 ? 600 + (seed >> 8) % 900 : (seed >> 16) % 60;
    bytes += std::string(len, static_cast<char>('a' + i % 26)) + ((seed >> 20) % 3 ? "\r\n" : "\n");
  }
  const auto whole = pieces_of(bytes);
  for (std::size_t block : {64, 511, 4096}) {
    small_blocks small(block);
    EXPECT_EQ(whole, pieces_of(bytes)) << "block " << block;
  }
}

// Random lines of any kind, and the pieces next() cuts them into, each with
// whether a run may take it (see tests/support/text_model.h).
std::vector<model_piece> random_pieces(uint32_t seed, int lines, const read_rule& rule,
                                      std::string& bytes) {
  const char pool[] = {'a', 'b', ' ', '(', '-', '=', '/', ',', '[', '\r', '\t', '\0',
                       static_cast<char>(0x81), static_cast<char>(0x82), static_cast<char>(0xA0),
                       static_cast<char>(0xE0), '@'};
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int i = 0; i < lines; ++i) {
    const unsigned shape = next() % 100;
    std::size_t len = shape < 3 ? 500 + next() % 40 : shape < 6 ? 600 + next() % 600 : next() % 70;
    // Most lines of common bytes; some of any byte of the pool, mostly set
    // aside by a NUL or CR; some of the bytes the rule looks at.
    const unsigned kind = next() % 8;
    for (std::size_t k = 0; k < len; ++k) {
      if (kind == 0)
        bytes += pool[next() % sizeof pool];
      else if (kind == 1)
        bytes += "a(-=/,[ "[next() % 8];
      else
        bytes += "ab \x82\x81@\t"[next() % 7];
    }
    bytes += next() % 2 ? "\r\n" : "\n";
  }
  return model_pieces(bytes, rule);
}

// Runs take only plain pieces, whole lines or the rest of a line cut short,
// and count them as next() hands them out; next() goes on with the piece
// that ended the run, across blocks of any size, with a closer look at the
// lines set aside or without. Nearly all plain pieces are taken in runs.
TEST(text_reader, runs_take_plain_lines_as_their_pieces) {
  using c = line_rule;
  line_rule aside;
  aside.tests[0] = {{c::at(0, 'a', 'b'), c::at(3, '/')}, 2};
  aside.tests[1] = {{c::at(0, '(')}, 1};
  aside.tests[2] = {{c::at(0, '-'), c::at(2, '=')}, 2};
  aside.count = 3;
  aside.anywhere[0] = '\x82';
  aside.anywhere[1] = ',';
  aside.anywhere_bytes = 2;
  auto classify = [](std::string_view p) { return p.find('/') != p.npos ? 1 : p.starts_with('(') ? 2 : 0; };
  // A rule as a log reader's: tests of several checks, three bytes in a row,
  // a class that asks for the next line on its own, and notes.
  line_rule header_like;
  header_like.tests[0] = {{c::at(0, '-'), c::at(2, '-')}, 2};
  header_like.tests[1] = {{c::at(0, '['), c::at(1, ' ')}, 2};
  header_like.tests[2] = {{c::at(0, 'a', 'b'), c::at(1, 'a', 'b'), c::at(5, '/')}, 3};
  header_like.count = 3;
  header_like.anywhere[0] = '\x82';
  header_like.anywhere[1] = '\x81';
  header_like.anywhere[2] = '@';
  header_like.anywhere_bytes = 3;
  read_rule logs = rule_of(header_like, [](std::string_view p) {
    if (p.starts_with("-")) return 3 | read_rule::alone_next;
    if (p.size() > 5 && p[5] == '/') return 1;
    return p.find("\x82\x81@") != p.npos ? 2 : 0;
  }, true);
  logs.note = [](std::string_view p, int cls, piece_notes& n) {
    if (cls != 1) return false;
    n.put(p.size());
    return true;
  };
  const read_rule rules[] = {
      rule_of(aside, nullptr, true),
      rule_of(aside, classify, true),
      rule_of(aside, nullptr, false),
      logs,
  };
  for (const read_rule& rule : rules) {
    std::string bytes, first_bytes;
    const auto all_pieces = random_pieces(5, 30000, rule, bytes);
    std::size_t plain = 0;
    for (const auto& p : all_pieces) plain += p.plain;
    // Blocks of 64 and 200 bytes read the first tenth of the text (240 KB),
    // whose 5,000 seams are plenty; the whole 2.3 MB would be 48,000 blocks
    // a rule, each handed to a reading thread that must be woken, which
    // under Wine on a busy machine takes minutes.
    const auto first_pieces = random_pieces(5, 3000, rule, first_bytes);
    scoped_temp_dir dir;
    write_file(dir.path() + "/f.txt", bytes);
    write_file(dir.path() + "/first.txt", first_bytes);
    for (std::size_t block : {0, 64, 200, 700, 5000}) {
      const bool first_tenth = block == 64 || block == 200;
      const auto& pieces = first_tenth ? first_pieces : all_pieces;
      const std::string path = dir.path() + (first_tenth ? "/first.txt" : "/f.txt");
      small_blocks small(block);
      os::real_system sys;
      text_reader r(sys);
      ASSERT_TRUE(r.open(path, either, rule).ok());
      std::size_t at = 0, taken = 0;
      std::string_view p;
      for (;;) {
        const auto run = r.skip_plain();
        std::size_t bytes_in = 0, chars_in = 0;
        for (std::size_t k = 0; k < run.lines; ++k, ++at) {
          ASSERT_LT(at, pieces.size());
          ASSERT_TRUE(pieces[at].plain) << "piece " << at << " block " << block;
          bytes_in += pieces[at].text.size();
          chars_in += sjis_char_count(pieces[at].text);
        }
        EXPECT_EQ(bytes_in, run.bytes) << "piece " << at << " block " << block;
        if (rule.count_chars) {
          EXPECT_EQ(chars_in, run.chars) << "piece " << at << " block " << block;
        }
        taken += run.lines;
        if (!r.next(p)) break;
        ASSERT_LT(at, pieces.size());
        ASSERT_EQ(pieces[at].text, p) << "piece " << at << " block " << block;
        // The class the closer look gave, when the piece had one.
        if (r.piece_class() == 0) {
          ASSERT_TRUE(pieces[at].plain) << "piece " << at << " block " << block;
        } else if (r.piece_class() > 0) {
          ASSERT_TRUE(rule.classify) << "piece " << at << " block " << block;
          ASSERT_EQ(rule.classify(p) & ~read_rule::alone_next, r.piece_class())
              << "piece " << at << " block " << block;
        }
        // Notes where the rule takes them, of the piece handed out.
        if (rule.note && r.piece_class() >= 0) {
          const std::size_t* noted = r.notes<std::size_t>();
          ASSERT_EQ(r.piece_class() == 1, noted != nullptr) << "piece " << at << " block " << block;
          if (noted) {
            ASSERT_EQ(p.size(), *noted) << "piece " << at << " block " << block;
          }
        }
        if (rule.count_chars) {
          ASSERT_EQ(sjis_char_count(p), r.char_count()) << "piece " << at << " block " << block;
        }
        ++at;
      }
      EXPECT_EQ(pieces.size(), at) << "block " << block;
      // In blocks of a few lines, most lines run on from one into the next.
      if (block == 0 || block >= 5000) {
        EXPECT_GT(taken, plain * 9 / 10) << "block " << block;
      }
    }
  }
}

// A source's blocks give the same pieces as the file, read in order or read
// ahead; a block that fails ends the text after the bytes it gave, and the
// error is kept.
TEST(text_reader, reads_any_source_and_stops_at_a_read_error) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  const pieces whole = pieces_of(text);
  small_blocks small(1000);
  for (bool positional : {false, true}) {
    os::real_system sys;
    text_reader r(sys);
    r.open(std::make_unique<memory_source>(text, positional));
    pieces got;
    std::string_view p;
    while (r.next(p)) got.emplace_back(p);
    EXPECT_EQ(whole, got) << "positional " << positional;
    EXPECT_EQ(0, r.read_error());

    r.open(std::make_unique<memory_source>(text, positional, 7));
    got.clear();
    while (r.next(p)) got.emplace_back(p);
    EXPECT_EQ(pieces_of(text.substr(0, 7 * 1000 + 500)), got) << "positional " << positional;
    EXPECT_EQ(EIO, r.read_error());
  }
}

// A file read ahead with read_next reads as it stands when it is opened
// next; one that is not opened next, or opened under another rule, is read
// again; one that cannot be opened is left to open() to find.
TEST(text_reader, files_read_ahead_read_as_they_stand) {
  scoped_temp_dir dir;
  std::vector<std::string> names, texts;
  for (int f = 0; f < 4; ++f) {
    std::string text;
    for (int i = 0; i < 400 * (f + 1); ++i) text += "file " + std::to_string(f) + " line " + std::to_string(i) + "\r\n";
    names.push_back(dir.path() + "/f" + std::to_string(f));
    write_file(names.back(), text);
    texts.push_back(text);
  }
  const std::string missing = dir.path() + "/missing";
  read_rule counting = rule_of({}, nullptr, true);
  for (std::size_t block : {0, 1000}) {
    small_blocks small(block);
    auto read_all = [](text_reader& r) {
      pieces got;
      std::string_view p;
      while (r.next(p)) got.emplace_back(p);
      return got;
    };
    os::real_system sys;
    text_reader r(sys);
    ASSERT_TRUE(r.open(names[0], either).ok());
    r.read_next(names[1], either);
    EXPECT_EQ(pieces_of(texts[0]), read_all(r)) << "block " << block;
    ASSERT_TRUE(r.open(names[1], either).ok());  // as read ahead
    r.read_next(names[3], either);
    EXPECT_EQ(pieces_of(texts[1]), read_all(r)) << "block " << block;
    ASSERT_TRUE(r.open(names[2], either).ok());  // not the one read ahead
    r.read_next(names[3], either);
    EXPECT_EQ(pieces_of(texts[2]), read_all(r)) << "block " << block;
    ASSERT_TRUE(r.open(names[3], either, counting).ok());  // under another rule
    std::string_view p;
    ASSERT_TRUE(r.next(p));
    EXPECT_EQ(sjis_char_count(p), r.char_count());
    r.read_next(missing, either);
    EXPECT_TRUE(r.open(missing, either).missing());
    EXPECT_FALSE(r.next(p));
  }
}

// Waits up to ten seconds for the reading threads to have read and sorted
// `blocks` blocks of the files read ahead.
bool blocks_read_ahead(const text_reader& r, std::size_t blocks) {
  const int64_t until = os::steady_ns() + int64_t{10} * 1000 * 1000 * 1000;
  while (r.blocks_ready_ahead() < blocks)
    if (os::steady_ns() > until) return false;
  return true;
}

// 100 KiB of lines of 64 bytes, each of `c`.
std::string lines_of(char c) {
  std::string text;
  for (int i = 0; i < 1600; ++i) text += std::string(63, c) + "\n";
  return text;
}

// The file's bytes, changed in place, its modification time kept.
void rewrite_keeping_time(const std::string& path, const std::string& bytes) {
  const auto time = std::filesystem::last_write_time(path);
  write_file(path, bytes);
  std::filesystem::last_write_time(path, time);
}

// The first blocks of a file read ahead are read and sorted before its
// open(), which hands them out as they were read: a file changed in place
// since, keeping its size and modification time, shows its old bytes there.
TEST(text_reader, read_ahead_reads_the_first_blocks_before_the_open) {
  scoped_temp_dir dir;
  const std::string first = dir.path() + "/first", next = dir.path() + "/next";
  write_file(first, "a\n");
  write_file(next, lines_of('a'));
  // A modification time the file system and the library both keep exactly
  // (the library may keep whole seconds only).
  std::filesystem::last_write_time(next, std::filesystem::last_write_time(next));
  small_blocks small(4096);
  os::real_system sys;
  text_reader r(sys);
  ASSERT_TRUE(r.open(first, either).ok());
  EXPECT_EQ(0u, r.blocks_ready_ahead());
  r.read_next(next, either);
  ASSERT_TRUE(blocks_read_ahead(r, 1));
  rewrite_keeping_time(next, lines_of('b'));
  ASSERT_TRUE(r.open(next, either).ok());
  std::string_view p;
  std::size_t old_lines = 0, lines = 0;
  while (r.next(p)) {
    ++lines;
    old_lines += p[0] == 'a';
  }
  EXPECT_EQ(1600u, lines);
  EXPECT_EQ(4096 / 64u, old_lines);  // the block read ahead
}

// A log rewritten or replaced between its read-ahead and its open() is read
// as it is at its open().
TEST(text_reader, a_file_changed_after_its_read_ahead_is_read_again) {
  // Each change says false where the system does not let it be made.
  const struct {
    const char* label;
    std::function<bool(const std::string&)> change;
  } changes[] = {
      {"new bytes of another size",
       [](const std::string& path) {
         write_file(path, lines_of('b') + "b\n");
         return true;
       }},
      {"new bytes of the same size, a new modification time",
       [](const std::string& path) {
         const auto time = std::filesystem::last_write_time(path);
         write_file(path, lines_of('b'));
         std::filesystem::last_write_time(path, time + std::chrono::seconds(1));
         return true;
       }},
      {"another file of the same size and time put in its place",
       [](const std::string& path) {
         const std::string other = path + ".new";
         write_file(other, lines_of('b'));
         std::filesystem::last_write_time(other, std::filesystem::last_write_time(path));
         // Windows keeps the name of a file open for reading.
         std::error_code refused;
         std::filesystem::rename(other, path, refused);
         return !refused;
       }},
  };
  small_blocks small(4096);
  for (const auto& c : changes) {
    scoped_temp_dir dir;
    const std::string first = dir.path() + "/first", next = dir.path() + "/next";
    write_file(first, "a\n");
    write_file(next, lines_of('a'));
    os::real_system sys;
    text_reader r(sys);
    ASSERT_TRUE(r.open(first, either).ok());
    r.read_next(next, either);
    ASSERT_TRUE(blocks_read_ahead(r, 1)) << c.label;
    if (!c.change(next)) continue;
    ASSERT_TRUE(r.open(next, either).ok());
    std::string got;
    std::string_view p;
    while (r.next(p)) got += p;
    EXPECT_EQ(read_file(next), got) << c.label;
  }
}

// A class with alone_next hands out the line after its piece on its own,
// though a run would take it.
TEST(text_reader, a_class_may_ask_for_the_next_line_on_its_own) {
  line_rule aside;
  aside.tests[0] = {{line_rule::at(0, '#')}, 1};
  aside.count = 1;
  const read_rule rule =
      rule_of(aside, [](std::string_view p) { return p == "#\n" ? 1 | read_rule::alone_next : 0; }, true);
  std::string text;
  for (int i = 0; i < 2000; ++i) text += i % 10 == 0 ? "#\r\n" : "line " + std::to_string(i) + "\r\n";
  scoped_temp_dir dir;
  write_file(dir.path() + "/f.txt", text);
  for (std::size_t block : {0, 4096}) {
    small_blocks small(block);
    os::real_system sys;
    text_reader r(sys);
    ASSERT_TRUE(r.open(dir.path() + "/f.txt", either, rule).ok());
    std::string_view p;
    std::size_t lines = 0, marks = 0, after = 0;
    bool after_mark = false;
    for (;;) {
      lines += r.skip_plain().lines;
      if (!r.next(p)) break;
      ++lines;
      if (p == "#\n") {
        ++marks;
        EXPECT_EQ(1, r.piece_class());
      } else if (after_mark) {
        ++after;  // handed out, not run through
      }
      after_mark = p == "#\n";
    }
    EXPECT_EQ(2000u, lines);
    EXPECT_EQ(200u, marks);
    // Where a block meets the next, the line after a mark may come in a run.
    EXPECT_GE(after, block ? 190u : 200u) << "block " << block;
  }
}

TEST(text_reader, missing_files_and_directories_do_not_open_and_say_why) {
  scoped_temp_dir dir;
  os::real_system sys;
  text_reader r(sys);
  EXPECT_EQ(r.open(dir.path() + "/missing", either), os::status::of_error(ENOENT));
  const os::status directory = r.open(dir.path(), either);
  EXPECT_EQ(directory.what(), os::status::kind::not_regular);
  EXPECT_EQ(directory.reason(), os::error_text(EISDIR));
}

// A run over logs in CP932 and in UTF-8 by turns, each read ahead before
// it is opened, reuses the blocks of one for the other: no block is made
// after the first log, and the spare blocks never hold more than the
// budget.
TEST(text_reader, spare_blocks_serve_both_character_sets_within_the_budget) {
  scoped_temp_dir dir;
  std::string cp932, utf8;
  for (int i = 0; i < 48 * 1024; ++i) {
    cp932 += "\x82\xa0\x82\xa2 line of a log in CP932\r\n";
    utf8 += "\xe3\x81\x82\xe3\x81\x84 line of a log in UTF-8\r\n";
  }
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) {
    names.push_back(dir.path() + "/log" + std::to_string(i));
    write_file(names.back(), i % 2 ? cp932 : utf8);
  }
  os::real_system sys;
  {
    text_reader r(sys);
    std::size_t made_first = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(r.open(names[i], either).ok()) << names[i];
      for (std::size_t next = i + 1; next < names.size() && next <= i + 2; ++next) r.read_next(names[next], either);
      std::size_t lines = 0;
      std::string_view p;
      while (r.next(p)) lines += p.back() == '\n';
      EXPECT_EQ(48u * 1024, lines) << names[i];
      const text_reader::pool_figures pool = text_reader::spare_pool();
      EXPECT_LE(pool.spare_bytes, text_reader::spare_budget) << names[i];
      if (i == 0)
        made_first = pool.blocks_made;
      else
        EXPECT_EQ(made_first, pool.blocks_made) << names[i];
    }
    // Every block comes back at once: the log opened and the two read ahead.
    ASSERT_TRUE(r.open(names[0], either).ok());
    r.read_next(names[1], either);
    r.read_next(names[2], either);
  }
  EXPECT_GT(text_reader::spare_pool().spare_bytes, 0u);
  EXPECT_LE(text_reader::spare_pool().spare_bytes, text_reader::spare_budget);
}

}  // namespace
