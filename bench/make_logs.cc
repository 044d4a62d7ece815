#include "bench/make_logs.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

constexpr int forum_posters = 900;
constexpr int homeparty_posters = 700;

// xorshift64*: small, fast and the same everywhere.
class random_bits {
 public:
  explicit random_bits(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ull;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

constexpr std::string_view words[] = {
    "キリ番", "ゲット", "おめでとうございます", "です", "ね", "。", "、", "(^_^;)", "ZEKU",
    "Nifty", "forum", "the", "number", "10000", "ｶﾀｶﾅ", "ﾊﾝﾄﾞﾙ", "ｳｷｭ", "会議室", "発言",
    "ところで", "よろしく", "ＲＯＭ", "１２３４５", "(c)", "ログ", "を", "に", "が", " ", " ",
};

constexpr std::string_view handles[] = {
    "ZEKU", "ぷきゅ", "めろぴん", "はすく", "ゆぺこ", "ぺるぞ", "ﾊﾝﾄﾞﾙ", "Taro", "ごろう",
    "ななし", "ｿﾞﾙﾋﾞ", "まさと",
};

std::string id_of(int poster) {
  char id[16];
  std::snprintf(id, sizeof id, "%c%c%c%05d", 'A' + poster % 26, 'B' + poster / 26 % 20,
                'C' + poster % 7, (poster * 7919) % 100000);
  return id;
}

std::string handle_of(int poster) {
  return std::string(handles[poster % std::size(handles)]) + std::to_string(poster % 97);
}

// Lines a reader must look at closely although they are only body text:
// ASCII punctuation where the header tests look.
constexpr std::string_view punctuated[] = {
    "Well, I think so, but, you know, it is fine.",
    "(^_^;) sorry, late again",
    "( 8) is the forum number, not a date",
    "-- cut here --",
    "- and a list, item by item",
    "== memo ==",
    "= a note, in short",
    "and/or, as you like",
    "http://www.nifty.ne.jp/forum/",
    "memo [RE:100] thanks, all",
    "１００００番, おめでとうございます",
    "12:30/13:00, or later",
};

std::string body_text(random_bits& rnd, int target) {
  std::string line = "　";
  while (static_cast<int>(line.size()) < target) line += words[rnd.below(std::size(words))];
  return line;
}

// A body line of the shape's kinds. The usual shape draws only the length
// of each line, so its logs stay the same bytes as they have always been.
std::string shaped_line(random_bits& rnd, const log_shape& shape) {
  std::string line;
  if (shape.punctuated_one_in && rnd.below(shape.punctuated_one_in) == 0)
    line = punctuated[rnd.below(std::size(punctuated))];
  else if (shape.long_one_in && rnd.below(shape.long_one_in) == 0)
    line = body_text(rnd, 300 + rnd.below(200));
  else if (shape.over_long_one_in && rnd.below(shape.over_long_one_in) == 0)
    line = body_text(rnd, 512 + rnd.below(1000));
  else
    line = body_text(rnd, 10 + rnd.below(shape.line_bytes_max - 9));
  return line + (shape.lf_only_some && rnd.below(2) ? "\n" : "\r\n");
}

class output {
 public:
  explicit output(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot write " + path);
  }
  ~output() { std::fclose(f_); }
  void put(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f_);
    written_ += s.size();
  }
  uint64_t written() const { return written_; }

 private:
  std::FILE* f_;
  uint64_t written_ = 0;
};

}  // namespace

uint64_t write_forum_log(const std::string& path, uint64_t bytes, const log_shape& shape) {
  output out(path);
  uint64_t messages = 0;
  random_bits rnd(shape.seed ? shape.seed : 20261220);
  const int posters = shape.posters ? shape.posters : forum_posters;
  const bool short_form = shape.header == log_shape::form::short_form;
  const unsigned last_number = short_form ? 999 : 65000;
  unsigned number = shape.first_number;
  int64_t minute = 0;
  char buf[256];
  static constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  while (out.written() < bytes) {
    int poster = rnd.below(posters);
    std::string title = std::string(words[rnd.below(std::size(words))]);
    minute += 1 + rnd.below(30);
    int64_t day = minute / 1440;
    const int year = static_cast<int>(1990 + day / 336), month = static_cast<int>(day / 28 % 12),
              mday = static_cast<int>(1 + day % 28), hour = static_cast<int>(minute / 60 % 24),
              min = static_cast<int>(minute % 60);
    if (shape.header == log_shape::form::mix) {
      std::snprintf(buf, sizeof buf, "MES %05u番, %s から, %04d文字, 受信 %s %s %2d %02d:%02d:%02d %04d\r\n",
                    number, id_of(poster).c_str(), 10 + rnd.below(2000),
                    weekdays[day % 7], months[month], mday, hour, min, static_cast<int>(minute * 7 % 60),
                    year);
      out.put(buf);
      out.put("----------\r\n");
      out.put("標題： " + title + "\r\n");
    } else {
      std::snprintf(buf, sizeof buf, short_form ? "%03u/%05u %s  %-17s" : "%05u/%05u %s  %-17s",
                    number, number > 1 ? number - 1 : 0, id_of(poster).c_str(),
                    handle_of(poster).c_str());
      out.put(std::string(buf) + "RE:" + title + "\r\n");
      std::snprintf(buf, sizeof buf, "( 3) %04d/%02d/%02d %02d:%02d\r\n", year, month + 1, mday,
                    hour, min);
      out.put(buf);
    }
    const int lines = shape.lines_min + rnd.below(shape.lines_max - shape.lines_min + 1);
    for (int k = 0; k < lines; ++k) out.put(shaped_line(rnd, shape));
    if (shape.header == log_shape::form::mix) out.put("==========\r\n");
    number = number >= last_number ? 1 : number + 1;
    ++messages;
  }
  return messages;
}

uint64_t write_homeparty_log(const std::string& path, uint64_t bytes, const log_shape& shape) {
  output out(path);
  uint64_t messages = 0;
  random_bits rnd(shape.seed ? shape.seed : 19940501);
  const int posters = shape.posters ? shape.posters : homeparty_posters;
  unsigned number = shape.first_number;
  int64_t minute = 0;
  char buf[256];
  while (out.written() < bytes) {
    int poster = rnd.below(posters);
    minute += 1 + rnd.below(30);
    int64_t day = minute / 1440;
    std::snprintf(buf, sizeof buf, "%05u[%02d/%02d/%02d %02d:%02d]  %s      ", number,
                  static_cast<int>(90 + day / 336 % 10), static_cast<int>(1 + day / 28 % 12),
                  static_cast<int>(1 + day % 28), static_cast<int>(minute / 60 % 24),
                  static_cast<int>(minute % 60), id_of(poster).c_str());
    out.put(std::string(buf) + std::string(words[rnd.below(std::size(words))]) + "\r\n");
    const int lines = shape.lines_min + rnd.below(shape.lines_max - shape.lines_min + 1);
    for (int k = 0; k < lines; ++k) out.put(shaped_line(rnd, shape));
    number = number >= 65000 ? 1 : number + 1;
    ++messages;
  }
  return messages;
}

void write_id_list(const std::string& path) {
  output out(path);
  for (int p = 0; p < homeparty_posters; ++p) out.put(id_of(p) + "\t" + handle_of(p) + "\r\n");
}
