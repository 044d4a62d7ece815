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

std::string body_line(random_bits& rnd) {
  std::string line = "　";
  int target = 10 + rnd.below(66);
  while (static_cast<int>(line.size()) < target) line += words[rnd.below(std::size(words))];
  return line + "\r\n";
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

void write_forum_log(const std::string& path, uint64_t bytes) {
  output out(path);
  random_bits rnd(20261220);
  unsigned number = 1;
  int64_t minute = 0;
  char buf[256];
  while (out.written() < bytes) {
    int poster = rnd.below(forum_posters);
    std::snprintf(buf, sizeof buf, "%05u/%05u %s  %-17s", number, number > 1 ? number - 1 : 0,
                  id_of(poster).c_str(), handle_of(poster).c_str());
    out.put(std::string(buf) + "RE:" + std::string(words[rnd.below(std::size(words))]) + "\r\n");
    minute += 1 + rnd.below(30);
    int64_t day = minute / 1440;
    std::snprintf(buf, sizeof buf, "( 3) %04d/%02d/%02d %02d:%02d\r\n",
                  static_cast<int>(1990 + day / 336), static_cast<int>(1 + day / 28 % 12),
                  static_cast<int>(1 + day % 28), static_cast<int>(minute / 60 % 24),
                  static_cast<int>(minute % 60));
    out.put(buf);
    for (int lines = 1 + rnd.below(40); lines > 0; --lines) out.put(body_line(rnd));
    number = number >= 65000 ? 1 : number + 1;
  }
}

void write_homeparty_log(const std::string& path, uint64_t bytes) {
  output out(path);
  random_bits rnd(19940501);
  unsigned number = 1;
  int64_t minute = 0;
  char buf[256];
  while (out.written() < bytes) {
    int poster = rnd.below(homeparty_posters);
    minute += 1 + rnd.below(30);
    int64_t day = minute / 1440;
    std::snprintf(buf, sizeof buf, "%05u[%02d/%02d/%02d %02d:%02d]  %s      ", number,
                  static_cast<int>(90 + day / 336 % 10), static_cast<int>(1 + day / 28 % 12),
                  static_cast<int>(1 + day % 28), static_cast<int>(minute / 60 % 24),
                  static_cast<int>(minute % 60), id_of(poster).c_str());
    out.put(std::string(buf) + std::string(words[rnd.below(std::size(words))]) + "\r\n");
    for (int lines = 1 + rnd.below(40); lines > 0; --lines) out.put(body_line(rnd));
    number = number >= 65000 ? 1 : number + 1;
  }
}

void write_id_list(const std::string& path) {
  output out(path);
  for (int p = 0; p < homeparty_posters; ++p) out.put(id_of(p) + "\t" + handle_of(p) + "\r\n");
}
