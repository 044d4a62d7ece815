#include "common/text/utf8_source.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "common/charset/cp932.h"
#include "common/charset/iso2022jp.h"
#include "common/charset/testdata_files.h"
#include "common/system/system.h"
#include "common/text/text_reader.h"
#include "tests/support/process.h"
#include "tests/support/small_blocks.h"

namespace {

constexpr text_charsets either = text_charsets::cp932 | text_charsets::utf8;

std::string utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

using pieces = std::vector<std::string>;

pieces read_all(text_reader& r) {
  pieces out;
  std::string_view p;
  while (r.next(p)) out.emplace_back(p);
  EXPECT_EQ(0, r.read_error());
  return out;
}

// The pieces of `bytes` as they stand, whatever they look like.
pieces pieces_as_cp932(const std::string& bytes) {
  scoped_temp_dir dir;
  const std::string path = dir.path() + "/cp932.txt";
  write_file(path, bytes);
  os::file f;
  EXPECT_TRUE(os::open_file(path, f).ok());
  os::real_system sys;
  text_reader r(sys);
  r.open(std::make_unique<file_source>(std::move(f)));
  return read_all(r);
}

// The pieces of `bytes` read from a file, or from a pipe that a thread
// writes them into, as a file kept in one of `may_hold`.
pieces pieces_read(const std::string& bytes, bool through_pipe, text_charsets may_hold = either) {
  os::real_system sys;
  text_reader r(sys);
  if (!through_pipe) {
    scoped_temp_dir dir;
    const std::string path = dir.path() + "/text.txt";
    write_file(path, bytes);
    EXPECT_TRUE(r.open(path, may_hold).ok());
    return read_all(r);
  }
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  std::thread writer([&] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n =
          write(fds[1], bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 1000));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  EXPECT_TRUE(r.open("/dev/fd/" + std::to_string(fds[0]), may_hold).ok());
  pieces out = read_all(r);
  writer.join();
  close(fds[0]);
  return out;
}

// Lines of every kind of character, in lengths that put each kind across
// the end of a block somewhere, after a line of Japanese that tells the
// text as UTF-8 (the Greek, the Latin and the characters CP932 lacks count
// against it); with `ill_formed`, ill-formed parts among them, which only a
// file with the byte-order mark may begin with.
std::string mixed_text(bool ill_formed) {
  const std::string kinds[] = {
      "ascii ", utf8(u8"かな"), utf8(u8"ｶﾅ"), utf8(u8"αé"), utf8(u8"😀"), "\r\n", "\t",
      utf8(u8"〜～"), ill_formed ? "\xFF" : "z", ill_formed ? "\xE3\x81" : "y",
      ill_formed ? "\xC0\x80" : "x",
  };
  std::string text = utf8(u8"ひらがなとカタカナと漢字で書いた日本語の文章です。\r\n");
  for (int line = 0; line < 120; ++line) {
    for (int k = 0; k <= line % 7; ++k) text += kinds[(line * 5 + k * 3) % std::size(kinds)];
    text += line % 13 == 0 ? std::string(600, 'x') + utf8(u8"長") : std::string();
    text += "\r\n";
  }
  return text;
}

TEST(utf8_source, reads_a_utf8_file_as_its_cp932_in_blocks_of_any_size) {
  for (std::size_t block : {0, 24, 25, 26, 27, 61, 64, 333}) {
    small_blocks blocks(block);
    for (bool pipe : {false, true}) {
      for (bool bom : {false, true}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block << (pipe ? ", pipe" : ", file")
                                        << (bom ? ", with the byte-order mark" : ""));
        const std::string text = mixed_text(bom);
        const std::string file = (bom ? std::string(utf8_bom) : "") + text;
        EXPECT_EQ(pieces_as_cp932(utf8_to_cp932(text)), pieces_read(file, pipe));
      }
    }
  }
}

// A file of many blocks of the usual size or of odd ones, read ahead on the
// reader's threads.
TEST(utf8_source, reads_a_large_utf8_file_ahead) {
  std::string text;
  for (int k = 0; text.size() < 700 * 1024; ++k)
    text += std::string(k % 5, 'a') + mixed_text(false);
  const pieces want = pieces_as_cp932(utf8_to_cp932(text));
  for (std::size_t block : {0, 65536 + 7, 100003}) {
    small_blocks blocks(block);
    EXPECT_EQ(want, pieces_read(text, false)) << "blocks of " << block;
    EXPECT_EQ(want, pieces_read(std::string(utf8_bom) + text, false)) << "blocks of " << block;
  }
}

// The character set is told from the first 64 KiB alone, with pipes as with
// files; CP932 is read as it stands.
TEST(utf8_source, tells_the_character_set_from_the_first_64_kib) {
  const std::size_t head = 64 * 1024;
  const std::string kana = utf8(u8"かな"), cp932_kana = "かな";
  auto ascii_to = [](std::string text, std::size_t size) {
    while (text.size() + 20 < size) text += "abcdefghijklmnopqr\r\n";
    return text + std::string(size - text.size(), 'z');
  };
  struct {
    const char* label;
    std::string bytes;
    std::string read_as;
  } cases[] = {
      {"CP932", cp932_kana + "\r\n", cp932_kana + "\r\n"},
      {"UTF-8 only after 64 KiB of ASCII", ascii_to("", head) + kana,
       ascii_to("", head) + kana},
      {"UTF-8, ill-formed after 64 KiB", ascii_to(kana, head) + "\xFF" + kana,
       ascii_to(cp932_kana, head - 2) + "\x81\xAC" + cp932_kana},
      {"UTF-8, a character cut by the 64 KiB", ascii_to(kana, head - 1) + kana,
       ascii_to(cp932_kana, head - 3) + cp932_kana},
      {"the byte-order mark before ASCII", std::string(utf8_bom) + "abc\r\n", "abc\r\n"},
  };
  for (const auto& k : cases) {
    for (bool pipe : {false, true}) {
      EXPECT_EQ(pieces_as_cp932(k.read_as), pieces_read(k.bytes, pipe))
          << k.label << (pipe ? ", pipe" : ", file");
    }
  }
}

// The opener says which character sets a file may be in: one that may
// only be CP932 is read as it stands, whatever it looks like; one that may
// only be UTF-8 is converted even where it does not look like UTF-8.
TEST(utf8_source, a_file_is_read_in_the_character_sets_its_opener_allows) {
  const std::string in_utf8 = utf8(u8"\uFEFFあ\n");
  const std::string in_cp932 = "\x82\xA0\n";  // あ
  const std::string two_bad = "〓〓\n";  // neither byte begins a character
  const struct {
    const char* label;
    std::string bytes;
    text_charsets may_hold;
    pieces want;
  } cases[] = {
      {"UTF-8, either", in_utf8, either, {in_cp932}},
      {"UTF-8, CP932 only", in_utf8, text_charsets::cp932, {in_utf8}},
      {"UTF-8, UTF-8 only", in_utf8, text_charsets::utf8, {in_cp932}},
      {"CP932, either", in_cp932, either, {in_cp932}},
      {"CP932, UTF-8 only", in_cp932, text_charsets::utf8, {two_bad}},
  };
  for (const auto& c : cases)
    for (bool through_pipe : {false, true})
      EXPECT_EQ(c.want, pieces_read(c.bytes, through_pipe, c.may_hold))
          << c.label << (through_pipe ? ", through a pipe" : "");
}

// The sample files in every other encoding read as the samples in CP932,
// from files and pipes, in blocks of sizes that cut characters of every
// length (odd ones too, which cut UTF-16 units) and that the reading threads
// take out of order.
TEST(converted_source, reads_the_samples_in_every_encoding_in_blocks_of_any_size) {
  for (const std::string& name : charset_testing::samples) {
    const pieces want = pieces_as_cp932(charset_testing::sample(name));
    for (const char* suffix : {"utf-8", "utf-16le", "utf-16be", "euc-jp", "iso-2022-jp"}) {
      const std::string bytes = charset_testing::sample(name, suffix);
      for (std::size_t block : {0, 7, 64, 333, 4096}) {
        small_blocks blocks(block);
        for (bool pipe : {false, true})
          EXPECT_EQ(want, pieces_read(bytes, pipe, every_text_charset))
              << name << " in " << suffix << ", blocks of " << block << (pipe ? ", pipe" : "");
      }
    }
  }
}

// EUC-JP with no byte below 0xA1 for far longer than a block looks back:
// where a block begins is counted from the last such byte, however far, as
// reading from the start counts it.
TEST(converted_source, finds_where_a_block_begins_in_long_runs_of_kanji) {
  std::string cp932 = "\x82\xA0" "a\r\n", euc = "\xA4\xA2" "a\r\n";  // あ, the kanji at odd offsets
  for (int k = 0; k < 3000; ++k) {
    cp932 += k % 7 ? "\x8A\xBF" : "\x8E\x9A";  // 漢 and 字
    euc += k % 7 ? "\xB4\xC1" : "\xBB\xFA";
  }
  cp932 += "\r\n\x82\xA2\r\n";  // い
  euc += "\r\n\xA4\xA4\r\n";
  const pieces want = pieces_as_cp932(cp932);
  for (std::size_t block : {0, 61, 1000, 4099}) {
    small_blocks blocks(block);
    EXPECT_EQ(want, pieces_read(euc, false, text_charsets::euc_jp)) << "blocks of " << block;
  }
}

// ISO-2022-JP read a block at a time reads as converted whole from the
// start: sets chosen blocks before, SO and SI, a sequence cut by a block's
// end, sequences that choose nothing, and a run of kanji with no line end
// far longer than a block looks back.
// ISO-2022-JP in every set, with SO and SI, sequences not known and runs of
// graphic bytes longer than a block looks back.
std::string iso2022jp_mix() {
  std::string text = "\x1B$B";
  for (int k = 0; k < 1500; ++k) text += k % 5 ? "4A" : "\x24\x22";  // 漢 and あ
  text += "\x1B(B\r\n";
  for (int line = 0; line < 200; ++line) {
    text += "ascii ";
    text += std::to_string(line);
    text += line % 3 ? "\x1B$B$\"$$\r\n" : "\x1B(I12\r\n";
    if (line % 17 == 0) {
      text += '\x0E';
      for (int k = 0; k < 3; ++k) {
        text.append(line % 40, '1');
        text += "\r\n";
      }
      text += '\x0F';
    }
    if (line % 23 == 0) text += "\x1B&@\x1B$B4A\x1B$(D4A\x1B(J~\x1Bx\x1B(B";
    if (line % 29 == 0) {
      text += "\x1B(B";
      text.append(700, 'z');
      text += "\r\n";
    }
  }
  return text;
}

TEST(converted_source, reads_iso2022jp_in_blocks_as_from_the_start) {
  const std::string text = iso2022jp_mix();
  const pieces want = pieces_as_cp932(iso2022jp_text_to_cp932(text));
  for (std::size_t block : {0, 5, 61, 512, 1000, 4099}) {
    small_blocks blocks(block);
    for (bool pipe : {false, true})
      EXPECT_EQ(want, pieces_read(text, pipe, text_charsets::iso2022jp))
          << "blocks of " << block << (pipe ? ", pipe" : "");
  }
}

// Threads that read the blocks of one ISO-2022-JP source at once, each in
// an order of its own (from the end, from the start, shuffled), so that
// they search the blocks for their sets side by side and wait for each
// other: each thread's blocks join to the whole text's conversion.
TEST(iso2022jp_source, blocks_read_by_threads_at_once_join_to_the_whole_text) {
  const std::string text = iso2022jp_mix();
  const std::string want = iso2022jp_text_to_cp932(text);
  scoped_temp_dir dir;
  const std::string path = dir.path() + "/iso.txt";
  write_file(path, text);
  for (std::size_t block_bytes : {7, 61, 512}) {
    os::file f;
    ASSERT_TRUE(os::open_file(path, f).ok());
    iso2022jp_source source(std::move(f));
    const std::size_t count = (text.size() + block_bytes - 1) / block_bytes;
    constexpr std::size_t thread_count = 6;
    std::vector<std::vector<std::string>> got(thread_count, std::vector<std::string>(count));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
      threads.emplace_back([&, t] {
        std::vector<char> to(source.capacity(block_bytes));
        std::vector<std::size_t> order(count);
        for (std::size_t j = 0; j < count; ++j) order[j] = t == 0 ? count - 1 - j : j;
        unsigned seed = static_cast<unsigned>(t);
        for (std::size_t j = count; t > 1 && j > 1; --j) {
          seed = seed * 1103515245u + 12345u;
          std::swap(order[j - 1], order[(seed >> 8) % j]);
        }
        for (const std::size_t k : order) {
          const text_source::block b =
              source.read_block(static_cast<int64_t>(k), block_bytes, to.data());
          got[t][k].assign(to.data(), b.bytes);
        }
      });
    }
    for (std::thread& th : threads) th.join();
    for (std::size_t t = 0; t < thread_count; ++t) {
      std::string all;
      for (const std::string& b : got[t]) all += b;
      EXPECT_EQ(all, want) << "blocks of " << block_bytes << ", thread " << t;
    }
  }
}

}  // namespace
