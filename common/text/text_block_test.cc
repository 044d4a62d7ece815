#include "common/text/text_block.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A text in memory, its blocks read by number.
class memory_source : public text_source {
 public:
  explicit memory_source(std::string text) : text_(std::move(text)) {}
  bool positional() const override { return true; }
  block read_block(int64_t index, std::size_t block_bytes, char* to) override {
    const std::size_t at = static_cast<std::size_t>(index) * block_bytes;
    const std::size_t n = at < text_.size() ? std::min(block_bytes, text_.size() - at) : 0;
    if (n) text_.copy(to, n, at);
    return {n, at + n >= text_.size(), 0};
  }

 private:
  std::string text_;
};

// Lines beginning with '#' or holding "!!" are set aside; "#" lines are of
// class 1, "#>" asks for the next line on its own, and class 1 is noted
// with the piece's length in bytes.
read_rule hash_rule(bool count_chars) {
  read_rule r;
  r.aside.tests[0] = {{line_rule::at(0, '#')}, 1};
  r.aside.count = 1;
  r.aside.anywhere[0] = '!';
  r.aside.anywhere[1] = '!';
  r.aside.anywhere_bytes = 2;
  r.classify = [](std::string_view p) {
    if (p.starts_with("#>")) return 2 | read_rule::alone_next;
    return p.starts_with('#') ? 1 : 0;
  };
  r.note = [](std::string_view p, int cls, piece_notes& n) {
    if (cls != 1) return false;
    n.put(p.size());
    return true;
  };
  r.count_chars = count_chars;
  return r;
}

// The events of a block in words: "run LINES BYTES CHARS", or "piece CLASS
// TEXT" with its notes, "alone" when it is to be handed out on
// its own, and the characters when counted.
std::vector<std::string> events_of(text_block& b, bool count_chars) {
  std::vector<std::string> out;
  auto add = [](std::string& d, std::size_t n) {
    d += ' ';
    d += std::to_string(n);
  };
  for (const block_event& e : b.events) {
    if (e.type() == block_event::run) {
      std::string d = "run";
      add(d, e.lines());
      add(d, e.bytes);
      if (count_chars) add(d, e.chars);
      out.push_back(d);
      continue;
    }
    char scratch[text_mode::piece_max];
    const std::string text(b.piece_text(e, scratch));
    std::string d = "piece";
    add(d, static_cast<std::size_t>(e.piece_class()));
    d += ' ';
    d += text;
    if (e.notes) {
      d += " noted";
      add(d, *b.notes_of(e).get<std::size_t>());
    }
    if (!e.ordinary() && e.piece_class() == 0) d += " alone";
    if (count_chars) add(d, e.chars);
    out.push_back(d);
  }
  return out;
}

std::vector<std::string> sorted(const std::string& text, bool count_chars = false) {
  memory_source source(text);
  text_block b(4096);
  b.prepare(source, 0, 4096, hash_rule(count_chars));
  EXPECT_TRUE(b.ends_text);
  EXPECT_EQ(0, b.error);
  return events_of(b, count_chars);
}

using lines = std::vector<std::string>;

TEST(text_block, sorts_lines_into_runs_and_pieces) {
  const std::string y600(600, 'y');
  const struct {
    const char* label;
    std::string text;
    lines want;
  } cases[] = {
      {"plain lines, a line end one byte", "a\r\nbb\n\n", {"run 3 6"}},
      {"a line set aside and found ordinary stays in the run", "a\n!!\nb\n", {"run 3 7"}},
      {"a line of a class is a piece, noted", "a\n#x\nb\n",
       {"run 1 2", "piece 1 #x\n noted 3", "run 1 2"}},
      {"CR LF of a piece is put together", "#x\r\n", {"piece 1 #x\n noted 3"}},
      {"a lone CR and a NUL: text mode byte by byte", std::string("a\rb\nc\0d\n", 8),
       {"piece 0 ab\n", "piece 0 c"}},
      {"a long line in pieces of 511 bytes", y600 + "\n",
       {"piece 0 " + y600.substr(0, 511), "piece 0 " + y600.substr(511) + "\n"}},
      {"the line after an alone_next class on its own", "#>\nplain\nplain\n",
       {"piece 2 #>\n", "piece 0 plain\n alone", "run 1 6"}},
      {"Ctrl-Z ends the text", "a\nb\n\x1A" "#x\n", {"run 2 4"}},
      {"the bytes after the last LF are left to the reader", "a\n#x", {"run 1 2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, sorted(c.text)) << c.label;
}

TEST(text_block, counts_characters_when_the_rule_asks) {
  // "あ" is two bytes, one character; a half-width kana one byte.
  EXPECT_EQ(lines({"run 2 7 6", "piece 1 #\x82\xA0\n noted 4 3"}),
            sorted("\x82\xA0" "a\n\xB1" "b\n#\x82\xA0\n", true));
  EXPECT_EQ(lines({"run 2 7"}), sorted("\x82\xA0" "a\n\xB1" "b\n", false));
}

// A block after the first leaves the end of the line begun before it, and
// the start of the one going on after it, to the reader.
TEST(text_block, a_later_block_sorts_from_its_first_line_start_to_its_last_lf) {
  const std::string text = std::string(10, 'x') + "tail\nrun\n#" + "xxxxhead";
  memory_source source(text);
  text_block b(10);
  b.prepare(source, 1, 10, hash_rule(false));  // "tail\nrun\n#"
  EXPECT_EQ(5u, b.head_end);
  EXPECT_EQ(9u, b.tail_from);
  EXPECT_EQ(lines({"run 1 4"}), events_of(b, false));
  EXPECT_FALSE(b.ends_text);
  b.prepare(source, 2, 10, hash_rule(false));  // "xxxxhead"
  EXPECT_EQ(b.head_end, b.tail_from);  // no line end: all of it runs on
  EXPECT_TRUE(b.ends_text);
}

TEST(text_block, a_read_error_ends_the_text_with_its_number) {
  class failing : public text_source {
   public:
    bool positional() const override { return true; }
    block read_block(int64_t, std::size_t, char* to) override {
      std::memcpy(to, "a\nb\nc", 5);
      return {5, true, EIO};
    }
  } source;
  text_block b(64);
  b.prepare(source, 0, 64, hash_rule(false));
  EXPECT_EQ(EIO, b.error);
  EXPECT_TRUE(b.ends_text);
  EXPECT_EQ(lines({"run 2 4"}), events_of(b, false));
}

}  // namespace

namespace {

TEST(piece_notes, hand_back_only_the_type_put_in) {
  struct header {
    uint16_t number;
    int32_t time;
  };
  struct other {
    uint16_t number;
    int32_t time;
  };
  piece_notes n{};
  EXPECT_EQ(nullptr, n.get<header>());
  n.put(header{123, -5});
  ASSERT_NE(nullptr, n.get<header>());
  EXPECT_EQ(123, n.get<header>()->number);
  EXPECT_EQ(-5, n.get<header>()->time);
  EXPECT_EQ(nullptr, n.get<other>());  // the same layout, another type
  const piece_notes copy = n;  // as a block's notes are moved about
  EXPECT_EQ(-5, copy.get<header>()->time);
  n.put(other{7, 8});
  EXPECT_EQ(nullptr, n.get<header>());
  EXPECT_EQ(7, n.get<other>()->number);
}

}  // namespace
