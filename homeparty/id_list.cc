#include "homeparty/id_list.h"

#include "common/charset/dos_path.h"
#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "common/charset/sjis.h"
#include "common/text/text_reader.h"

namespace {

constexpr std::size_t id_bytes = 8;
constexpr std::size_t handle_bytes = 16;

bool separates(char c) { return c == '\t' || c == '\n' || c == ' '; }

// The directory of the program as the ID list's path is built from it: both
// the DOS separator and this system's one end a directory, and a 0x5C that is
// the second byte of a character in a folder's name does not.
std::string beside_program(const std::string& program) {
  std::size_t sep = dos_last_separator(program);
  std::string dir = sep == std::string::npos ? program : program.substr(0, sep);
  return dir + "\\id.lst";
}

std::string id_path(pelzo_run& r, const std::string& program) {
  if (!r.dat_path.empty()) return r.dat_path + "id.lst";
  if (r.sys.exists("id.lst")) return "id.lst";
  return beside_program(program);
}

}  // namespace

bool id_line(std::string_view line, id_entry& entry) {
  if (line.size() < 4 || !is_ascii_letter(static_cast<unsigned char>(line[0])) ||
      !is_ascii_digit(static_cast<unsigned char>(line[3])))
    return false;
  if (line.size() <= id_bytes) {
    entry.id = std::string(line.substr(0, line.find_first_of("\t\n")));
    entry.handle.clear();
    return true;
  }
  std::string text(line);
  text[id_bytes] = '\t';
  std::size_t tab = text.find('\t');
  entry.id = text.substr(0, tab);
  std::size_t start = tab + 1;
  while (start < text.size() && separates(text[start])) ++start;
  std::size_t stop = start;
  while (stop < text.size() && !separates(text[stop])) ++stop;
  entry.handle = std::string(sjis_cut(std::string_view(text).substr(start, stop - start), handle_bytes));
  return true;
}

int read_id(pelzo_run& r, const std::string& program) {
  std::string path = id_path(r, program);
  if (r.opt_each) r.con.outf("dat_path=[%s]\n", r.con.shown(path).c_str());

  text_reader file(r.sys);
  if (const os::status st = file.open(os::native_path(path), every_text_charset); !st.ok()) {
    if (st.missing())
      r.con.errf("  --- id.lst を見つけられないのですが....(･･;) (%s)\n", st.reason().c_str());
    else
      r.con.errf("  --- %s を読み込めません(･･;) (%s)\n", r.con.shown(path).c_str(), st.reason().c_str());
    end_run();
  }
  r.id_list.clear();
  r.id_lookup.forget();
  id_entry entry;
  std::string_view line;
  while (file.next(line)) {
    if (id_line(line, entry)) r.id_list.push_back(entry);
  }
  const std::size_t count = r.id_list.size();
  end_if_unread(r.con, path, file.read_error());
  if (count == 0) {
    r.con.err("ID.LST から１件も読み込めませんでした\n");
    r.con.err("ID.LST の中身がおかしくありませんか？\n");
    end_run();
  }
  return static_cast<int>(count);
}

std::string_view find_handle(const pelzo_run& r, std::string_view id, int count) {
  long i = r.id_lookup.find(r.id_list, static_cast<std::size_t>(count < 0 ? 0 : count), id);
  return i < 0 ? std::string_view("知らない人") : std::string_view(r.id_list[static_cast<std::size_t>(i)].handle);
}
