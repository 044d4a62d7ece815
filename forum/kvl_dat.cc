#include "forum/kvl_dat.h"

#include "common/charset/dos_path.h"
#include "common/system/platform.h"
#include "common/records/record_line.h"
#include "common/records/run_end.h"
#include "common/charset/sjis.h"
#include "common/text/text_reader.h"
#include "forum/ranking.h"

namespace {

// A record line starts with a five-byte number: bytes 0 and 4 are digits and
// byte 5 is a comma. The other bytes and fields are not tested.
bool is_record_line(std::string_view line) {
  return line.size() > 5 && is_ascii_digit(static_cast<unsigned char>(line[0])) &&
         is_ascii_digit(static_cast<unsigned char>(line[4])) && line[5] == ',';
}

}  // namespace

std::string make_path(const korvanel_run& r) {
  if (!r.opt.dat_path || r.opt.dat_path->empty()) return "korvanel.dat";
  std::string path = *r.opt.dat_path;
  if (!dos_ends_in_backslash(path)) path += '\\';
  return path + "korvanel.dat";
}

int read_dat(korvanel_run& r) {
  std::string path = make_path(r);
  const std::string shown = r.con.shown(path);
  if (r.opt.debug2) r.con.errf("  ------------- dat_path=[%s]\n", shown.c_str());
  // A run that will rewrite the file loads it as the last writer left it.
  if (r.opt.write && !r.opt.view) r.lock.take(r.con, path);

  text_reader file(r.sys);
  const std::string native = os::native_path(path);
  const os::status st = r.lock.open(
      native, [&] { return file.open(native, every_data_charset); });
  if (!st.ok()) {
    if (!st.missing()) {
      // It is there but cannot be read (a directory, a pipe, a denied file,
      // one another program holds): every run ranks against it and -w would
      // write this run's records alone over it, so none goes on.
      r.con.errf("  --- %s を読み込めません(･･;) (%s)\n", shown.c_str(), st.reason().c_str());
      end_run();
    }
    if (r.opt.write) {
      r.con.err("  ......と、コルバネルのﾃﾞｰﾀﾌｧｲﾙ［korvanel.dat］を作成しますm(_ _)m。\n");
      return 0;
    }
    if (r.opt.view) {
      r.con.err("  ...... korvanel.dat がない(･･;)\n");
      end_run();
    }
    return 0;
  }

  std::vector<po_rec>& tab = r.tally.po_tab;
  int n = 0;
  unsigned long long line_no = 0;
  std::string_view line;
  while (file.next(line)) {
    ++line_no;
    if (!line.empty() && line[0] == ';') {
      r.con.out(shown);
      r.con.out("==> ");
      r.con.out(line.substr(1));
      continue;
    }
    if (!is_record_line(line)) {
      // A line cut short where reading failed is no fault of the file's.
      end_if_unread(r.con, path, file.read_error());
      r.con.errf("  --- korvanel.dat の %llu 行目に異常があります。\n", line_no);
      end_run();
    }
    po_rec rec = parse_record_line(line);
    // A record without an ID would end the used part of the tally and hide
    // every record after it.
    if (rec.id.empty()) continue;
    tab.push_back(std::move(rec));
    ++n;
  }
  end_if_unread(r.con, path, file.read_error());
  return n;
}

void kvldat_out(korvanel_run& r) {
  sort_tally(r);
  std::string path = make_path(r);
  std::string contents;
  for (const po_rec& rec : r.tally.po_tab) {
    if (rec.id.empty()) break;
    append_record_line(contents, rec);
  }
  if (const os::status st = r.lock.replace(os::native_path(path), contents); !st.ok()) {
    r.con.errf("  --- Can't open %s !! in putdatkvl() (%s)\n", r.con.shown(path).c_str(),
               st.reason().c_str());
    end_run();
  }
}
