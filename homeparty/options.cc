#include "homeparty/options.h"

#include "common/charset/dos_path.h"
#include "common/system/platform.h"
#include "common/records/run_end.h"

namespace {

// A word is a log name when it exists as a file or directory; a name with a
// wildcard never does.
bool names_a_log(os::system& sys, const std::string& word) {
  return !os::has_wildcard(word) && sys.exists(word);
}

// A word beginning with '/', where such a word can be an absolute path: a
// path when it names a file or directory, or when it holds a further '/'
// (a mistyped path: no option word holds one). The -p folder may hold any
// text, so a word of option p stays an option.
bool slash_word_is_a_path(os::system& sys, const std::string& word) {
  if (names_a_log(sys, word)) return true;
  const bool option_p = word.size() > 1 && (word[1] == 'p' || word[1] == 'P');
  return !option_p && word.find('/', 1) != std::string::npos;
}

unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The help: the options, and the thanks with what a run needs.
constexpr std::string_view help_text() {
  return "Usage       : Pelzo.exe [filename] -[options]\n"
         "   /P[path] : Id.lst のあるパスを指定する.\n"
         "   /W       : Pelzo.dat を作成する.\n"
         "   /V       : Pelzo.dat を表示する.\n"
         "   /X       : 1mes ごとの状況を見る.\n"
         "\n　　　Pelzo.exe をご利用いただき誠にありがとうございます。\n"
         "　　　Nifty-Serve のホームパーティ専用です。また、起動するた\n"
         "　　　めには、ログの他にIDリストが必要になります。IDリストは\n"
         "　　　[ID][tab][ﾊﾝﾄﾞﾙ]というデータ形式になっており、｢id.lst｣\n"
         "　　　というファイル名になっていなければなりません。\n";
}

}  // namespace

std::size_t check_arg(pelzo_run& r, std::string_view word, std::size_t count) {
  std::string w(word);
  // Where '/' also begins absolute paths, a word naming an existing file is
  // that file, and a path that names none is a log that cannot be opened.
  const bool slash_path =
      !w.empty() && w[0] == '/' && os::slash_starts_a_path() && slash_word_is_a_path(r.sys, w);
  const bool option = !slash_path && !w.empty() && (w[0] == '-' || w[0] == '/');
  if (!option) {
    if (!slash_path && !names_a_log(r.sys, w)) show_help(r);
    r.log_name.push_back(std::move(w));
    return count + 1;
  }
  // The two words every command-line program answers: the help of -? and the
  // version, on standard output, and the run ends with status 0. Only these
  // exact words; --helpx, -help and /help still show the help as an unknown
  // option does.
  if (word == "--help") {
    r.con.out(help_text());
    end_run_answered();
  }
  if (word == "--version") {
    r.con.out("pelzo 1.00\n");
    end_run_answered();
  }
  if (w.size() < 2) show_help(r);
  // Only the selecting character counts: -w, /W and -write all mean -w.
  switch (lower(static_cast<unsigned char>(w[1]))) {
    case 'p':
      r.dat_path = add_backslash(word.substr(2));
      break;
    case 'w':
      r.opt_write = 1;
      break;
    case 'v':
      r.opt_view = 1;
      break;
    case 'x':
      r.opt_each = 1;
      break;
    default:  // "?" and every unknown option
      show_help(r);
  }
  return count;
}

std::string add_backslash(std::string_view path) {
  std::string out(path);
  if (!dos_ends_in_backslash(out)) out += '\\';
  return out;
}

void show_help(pelzo_run& r) {
  r.con.err(help_text());
  end_run();
}
