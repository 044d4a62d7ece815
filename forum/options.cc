#include "forum/options.h"

#include "common/charset/cp932.h"
#include "common/records/decimal.h"
#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "common/charset/sjis.h"
#include "forum/joke.h"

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

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The half-width katakana and two-byte option words.
constexpr std::string_view w_pukyuran = "ﾌﾟｷｭﾗﾝ";
constexpr std::string_view w_poku = "ﾎﾟｸ";
constexpr std::string_view w_nitahon = "ﾆﾀﾎﾝ";
constexpr std::string_view w_gaggaga = "ｶﾞｯｶﾞｶﾞ";
constexpr std::string_view w_mokepii = "もけぴぃ";
constexpr std::string_view w_yupeko = "ゆぺこ";

// The words of the half-width katakana and two-byte groups. A word that is
// none of them gives its group's error number.
enum class word_match { pukyuran, poku, nitahon, gaggaga, mokepii, yupeko, none };

struct group_result {
  word_match match;
  int error;  // when match is none
};

// Katakana words are selected by their first byte; two-byte words compare as
// whole characters, which for equality is the comparison of their bytes.
group_result match_wide_word(std::string_view w) {
  auto first = static_cast<unsigned char>(w.front());
  if (sjis_is_lead(first)) {
    if (w == w_mokepii) return {word_match::mokepii, 0};
    if (w == w_yupeko) return {word_match::yupeko, 0};
    return {word_match::none, 11};
  }
  struct kana_word {
    std::string_view word;
    word_match match;
    int error;
  };
  static constexpr kana_word kana[] = {
      {w_pukyuran, word_match::pukyuran, 12},
      {w_poku, word_match::poku, 13},
      {w_nitahon, word_match::nitahon, 14},
      {w_gaggaga, word_match::gaggaga, 15},
  };
  for (const kana_word& k : kana)
    if (w.front() == k.word.front()) return {w == k.word ? k.match : word_match::none, k.error};
  return {word_match::none, 16};
}

// A katakana or two-byte word typed in a UTF-8 shell arrives as UTF-8. Only
// when the word as it stands is none of the option words, and it converts to
// CP932 without loss, is the converted word tried; one that still matches
// nothing keeps the error of the word as typed.
void wide_option(korvanel_run& r, std::string_view w) {
  group_result result = match_wide_word(w);
  if (result.match == word_match::none) {
    std::string converted;
    if (utf8_to_cp932_exact(w, converted) && !converted.empty()) {
      auto first = static_cast<unsigned char>(converted.front());
      if (sjis_is_kana(first) || sjis_is_lead(first)) {
        group_result again = match_wide_word(converted);
        if (again.match != word_match::none) result = again;
      }
    }
  }
  switch (result.match) {
    case word_match::pukyuran: r.flags.ukyu_mode = 1; break;
    case word_match::poku: r.flags.show_hchg = 1; break;
    case word_match::nitahon: r.flags.show_avg = 1; break;
    case word_match::yupeko: r.flags.ohoho_mode = 1; break;
    case word_match::gaggaga:
      block_art(r.con);
      end_run();
    case word_match::mokepii:
      joke_anim(r.con, r.sys);
      end_run();
    case word_match::none:
      opt_help(r, result.error);
  }
}

void letter_option(korvanel_run& r, std::string_view w) {
  switch (lower(static_cast<unsigned char>(w.front()))) {
    case 'f':
      if (w == "fx" || w == "FX")
        r.opt.putfil = 1;
      else if (w == "f" || w == "F")
        r.opt.putfil = 2;
      else
        opt_help(r, 0);
      break;
    case 's':
      r.opt.st = dec_u16(get_next(r, w));
      if (r.opt.ed < r.opt.st) opt_help(r, 1);
      break;
    case 'e':
      r.opt.ed = dec_u16(get_next(r, w));
      if (r.opt.ed < r.opt.st) opt_help(r, 2);
      break;
    case '?':
      opt_help(r, 3);
    case 'u':
      if (w != "ura" && w != "URA") opt_help(r, 4);
      ura_help(r);
    case 'i': {
      std::string dummy = get_next(r, w);
      if (!contains(dummy, "d") && !contains(dummy, "D")) opt_help(r, 5);
      r.opt.id = get_next(r, w.substr(1));
      break;
    }
    case 'l':
      if (w != "lafi") opt_help(r, 5);
      r.flags.show_max = 1;
      break;
    case 'm':
      if (w != "Mirt") opt_help(r, 6);
      r.opt.xm_fixed = 1;
      r.xm = 3;
      break;
    case 'h':
      if (w != "hask") opt_help(r, 7);
      r.flags.credit_mode = 1;
      break;
    case 'z':
      if (w == "zeku") {
        r.flags.hcheck = 0;
        r.con.out("\n  ....しつこいなぁ、ある訳ないでしょう(^_^;)\n\n");
      } else if (w == "ZEKU") {
        r.flags.hcheck = 1;
        r.con.out("\n  ....しつこいなぁ、ないってか....？(^_^)Ｖ\n\n");
      } else {
        opt_help(r, 8);
      }
      break;
    case 'x':
      if (w == "x1" || w == "X1")
        r.opt.debug1 = 1;
      else if (contains(w, "x2") || contains(w, "X2"))
        r.opt.debug2 = 1;
      else
        opt_help(r, 9);
      break;
    case 'v':
      r.opt.view = 1;
      break;
    case 'p':
      r.opt.dat_path = get_next(r, w);
      break;
    case 'w':
      r.opt.write = 1;
      break;
    default:
      opt_help(r, 10);
  }
}

// The option help, whose last line carries the number of the rule that
// refused a word (3 for -?).
std::string help_text(int n) {
  return std::string("     -w        :データを書き出す\n"
                     "     -f        :個別データを見る\n"
                     "     -id[id]   :ＩＤの指定\n"
                     "     -v        :累積データを見る\n"
                     "     -p[path]  :dat ファイルのパス指定\n"
                     "     -?        :オプション一覧\n"
                     "     -s[start] :発言番号制限 [start]～\n"
                     "     -e[end]   :発言番号制限   ～[end]\n"
                     "    ") +
         std::to_string(n) + "【おまけ】dat file 内に､[;]で ｺﾒﾝﾄ 可能。\n";
}

std::string or_null(const korvanel_run& r, const std::optional<std::string>& text) {
  return text ? r.con.shown(*text) : "(NULL)";
}

}  // namespace

std::string get_next(korvanel_run& r, std::string_view at_letter) {
  std::string text(at_letter.substr(at_letter.empty() ? 0 : 1));
  if (r.opt.debug1) r.con.outf("--------in get_next:[%s]\n", r.con.shown(text).c_str());
  return text;
}

void opt_chk(korvanel_run& r, std::string_view word) {
  std::string w(word);
  // Where '/' also begins absolute paths, a word naming an existing file is
  // that file, and a path that names none is a log that cannot be opened.
  const bool slash_path =
      !w.empty() && w[0] == '/' && os::slash_starts_a_path() && slash_word_is_a_path(r.sys, w);
  const bool option = !slash_path && !w.empty() && (w[0] == '-' || w[0] == '/');
  if (!option) {
    if (!slash_path && !names_a_log(r.sys, w)) {
      r.con.errf("Caution!! Bad options:[%s]\n", r.con.shown(w).c_str());
      end_run();
    }
    r.log_name.push_back(std::move(w));
    return;
  }
  // The two words every command-line program answers: the help of -? and the
  // version, on standard output, and the run ends with status 0. Only these
  // exact words; --helpx, -help and /help keep their option groups.
  if (word == "--help") {
    r.con.out(help_text(3));
    end_run_answered();
  }
  if (word == "--version") {
    r.con.out("korvanel 2.20\n");
    end_run_answered();
  }
  std::string_view opt_word = word.substr(1);
  if (opt_word.empty()) opt_help(r, 10);
  auto first = static_cast<unsigned char>(opt_word.front());
  if (sjis_is_kana(first) || sjis_is_lead(first))
    wide_option(r, opt_word);
  else
    letter_option(r, opt_word);
}

void opt_help(korvanel_run& r, int n) {
  r.con.err(help_text(n));
  end_run();
}

void ura_help(korvanel_run& r) {
  r.con.err("     /Mirt      ：下位レベルの点数計算\n");
  r.con.err("     /ﾌﾟｷｭﾗﾝ    ：「うきゅ～～～」(^_^;)\n");
  r.con.err("     /hask      ：(c)付言葉の抜き出し\n");
  r.con.err("     /ﾎﾟｸ       ：ハンドル変更回数の表示(ID 指定要)\n");
  r.con.err("     /lafi      ：１mes 当りの平均得点数の表示\n");
  r.con.err("     /ﾆﾀﾎﾝ      ：１mes の最大得点の表示\n");
  r.con.err("     /ZEKU      ：あるわけないだろ凸(-\"- )\n");
  r.con.err("     /ｶﾞｯｶﾞｶﾞ   ：......(^_^;)\n");
  r.con.err("     /もけぴぃ    ：鞭はｶﾝﾍﾞﾝﾅｧ(c)zeku\n");
  r.con.err("     /ゆぺこ    ：オホホホホホホホ\n");
  end_run();
}

void view_options(korvanel_run& r) {
  r.con.err("----------- view options -----------\n");
  r.con.errf("--- putfil[%d]debug1[%d]debug2[%d]dat_path[%s]id[%s]\n", r.opt.putfil, r.opt.debug1,
             r.opt.debug2, or_null(r, r.opt.dat_path).c_str(), or_null(r, r.opt.id).c_str());
  r.con.errf("--- start[%u]end[%u]write[%d]\n", r.opt.st, r.opt.ed, r.opt.write);
}

void opt_consistency(korvanel_run& r) {
  if (r.flags.show_hchg && !r.opt.id) {
    r.con.err("  error:このオプションは /ID..... オプションと\n");
    r.con.err("        と併用してくださいm(_ _)m。\n");
    end_run();
  }
}
