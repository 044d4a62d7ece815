#include "common/system/platform.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "common/records/calendar.h"
#include "common/system/command_line.h"
#include "common/system/windows_names.h"

namespace os {

namespace {

// The fault a test asked of the replacement under way, if any.
replace_fault fault_now;

bool fails(replace_step step) { return fault_now.step == step; }

constexpr UINT cp932 = 932;

// --- error numbers -----------------------------------------------------------

// The programs' error numbers are errno values on every system, so a message
// reads as on POSIX systems (and as the DOS C library wrote it): the system's
// errors become the errno values the C runtime gives them. One without such a
// value is kept as its system code, negated, for error_text to name.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return EIO;
    default:
      return -static_cast<int>(error);
  }
}

int last_error() { return errno_of(::GetLastError()); }

// --- CP932 and UTF-16 -----------------------------------------------------

std::wstring widen(std::string_view text) {
  std::wstring out;
  if (text.empty()) return out;
  const int bytes = static_cast<int>(text.size());
  int n = ::MultiByteToWideChar(cp932, 0, text.data(), bytes, nullptr, 0);
  out.resize(static_cast<std::size_t>(n));
  ::MultiByteToWideChar(cp932, 0, text.data(), bytes, out.data(), n);
  return out;
}

std::u16string u16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

std::wstring wide_of(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// UTF-16 text in CP932, one "?" for each character CP932 lacks.
std::string narrow(std::wstring_view text, bool* whole) {
  return cp932_of_utf16(u16(text), whole);
}

// --- names that lost characters ----------------------------------------

// The names this layer handed out that lost characters to CP932, for the
// whole run.
lost_names lost;

std::wstring system_name(const std::string& name) { return wide_of(lost.system_name(name)); }

// --- the command line ----------------------------------------------------

// The names in a folder, "" the current one. The patterns are matched by
// command_words_of, not by FindFirstFileExW, whose matching also looks at
// the short 8.3 names ("*.log" would find "x.logs", whose short name may be
// "X~1.LOG").
std::vector<folder_entry> list_folder(const std::u16string& folder) {
  std::vector<folder_entry> entries;
  WIN32_FIND_DATAW found;
  const std::wstring all = wide_of(folder) + L"*";
  HANDLE h = ::FindFirstFileExW(all.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return entries;
  do {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..")
      entries.push_back({u16(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return entries;
}

}  // namespace

std::vector<std::string> command_words(int, char**) {
  // The narrow argv is in the system's ANSI code page, which loses what it
  // lacks (under code page 1252 "ﾎﾟｸ" is "???"); the UTF-16 line loses
  // nothing.
  return command_words_of(u16(::GetCommandLineW()), list_folder, lost);
}

bool has_wildcard(const std::string& word) { return lost.has_wildcard(word); }

bool slash_starts_a_path() { return false; }

bool console_closes_at_exit() {
  DWORD mode;
  if (!::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) ||
      !::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode))
    return false;
  // A shell that started the program shares its console; a console made for
  // the program alone (Explorer's double click) lists the program only. So
  // does Wine's console for a program run from a POSIX terminal, which stays
  // open: under Wine (whose ntdll exports wine_get_version) a run never
  // waits.
  DWORD processes[2];
  if (::GetConsoleProcessList(processes, 2) != 1) return false;
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return !ntdll || !::GetProcAddress(ntdll, "wine_get_version");
}

// --- files ----------------------------------------------------------------

file_info info_of(const std::string& name) {
  file_info info;
  const std::wstring wide = system_name(name);
  auto is_separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  // A name in the device namespace (a pipe, a port) is never opened to be
  // looked at: even an open without access would take a pipe's instance.
  if (wide.size() >= 4 && is_separator(wide[0]) && is_separator(wide[1]) && wide[2] == L'.' &&
      is_separator(wide[3]))
    return info;
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &a)) {
    info.st = status::of_error(errno_of(::GetLastError()));
    return info;
  }
  if (a.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return info;
  // Opened for no access at all, only to ask which file it is.
  HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    info.st = status::of_error(errno_of(::GetLastError()));
    return info;
  }
  BY_HANDLE_FILE_INFORMATION f;
  if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &f)) {
    info.regular = true;
    info.size = static_cast<int64_t>(uint64_t{f.nFileSizeHigh} << 32 | f.nFileSizeLow);
    // 100-nanosecond ticks since 1601: only differences matter here.
    info.modified_ns = static_cast<int64_t>(
        (uint64_t{f.ftLastWriteTime.dwHighDateTime} << 32 | f.ftLastWriteTime.dwLowDateTime) * 100);
    info.device = f.dwVolumeSerialNumber;
    info.index = uint64_t{f.nFileIndexHigh} << 32 | f.nFileIndexLow;
  }
  ::CloseHandle(h);
  return info;
}

namespace {

constexpr DWORD largest_read = 1u << 30;

// One ReadFile at `at` (or where the file stands); the end of a file and the
// end of a pipe's writing are no errors.
bool read_once(HANDLE h, char* to, std::size_t size, OVERLAPPED* at, DWORD& got, int& error) {
  got = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, largest_read));
  if (::ReadFile(h, to, want, &got, at)) return got > 0;
  DWORD e = ::GetLastError();
  if (e != ERROR_HANDLE_EOF && e != ERROR_BROKEN_PIPE) error = errno_of(e);
  return false;
}

// An open handle, closed with the object.
class handle_body final : public file::body {
 public:
  explicit handle_body(HANDLE h) : h_(h) {}
  ~handle_body() override { ::CloseHandle(h_); }
  handle_body(const handle_body&) = delete;
  handle_body& operator=(const handle_body&) = delete;

  file::result read_at(int64_t offset, char* to, std::size_t size) const override {
    file::result r;
    DWORD got;
    while (r.bytes < size) {
      // A synchronous handle reads at the offset the OVERLAPPED gives, from
      // any thread.
      OVERLAPPED at{};
      const uint64_t from = static_cast<uint64_t>(offset) + r.bytes;
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      if (!read_once(h_, to + r.bytes, size - r.bytes, &at, got, r.error)) break;
      r.bytes += got;
    }
    return r;
  }

  file::result read(char* to, std::size_t size) override {
    file::result r;
    DWORD got;
    while (r.bytes < size && read_once(h_, to + r.bytes, size - r.bytes, nullptr, got, r.error))
      r.bytes += got;
    return r;
  }

 private:
  HANDLE h_;
};

}  // namespace

status open_file(const std::string& path, file& into) {
  into.close();
  // Others may read, write, rename or delete the file meanwhile, as on POSIX
  // systems. A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = ::CreateFileW(system_name(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS: denied, it may
    // be one.
    if (error == ERROR_ACCESS_DENIED && is_directory(path)) return status::of_error(EISDIR);
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
      return status::failure(status::kind::busy, errno_of(error));
    return status::of_error(errno_of(error));
  }
  auto body = std::make_unique<handle_body>(h);
  const bool regular = ::GetFileType(h) == FILE_TYPE_DISK;
  LARGE_INTEGER size{};
  if (regular && !::GetFileSizeEx(h, &size)) return status::of_error(last_error());
  into = file(std::move(body), regular, size.QuadPart);
  return {};
}

std::string error_text(int error) {
  if (error >= 0) return std::strerror(error);
  wchar_t* text = nullptr;
  const DWORD code = static_cast<DWORD>(-error);
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0) return "system error " + std::to_string(code);
  std::wstring words(text, n);
  ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' '))
    words.pop_back();
  return narrow(words, nullptr);
}

// --- names and paths ----------------------------------------------------

bool exists(const std::string& name) {
  return ::GetFileAttributesW(system_name(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(const std::string& name) {
  DWORD a = ::GetFileAttributesW(system_name(name).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string native_path(std::string_view dos_path) { return std::string(dos_path); }

status remove_file(const std::string& path) {
  if (::DeleteFileW(system_name(path).c_str())) return {};
  return status::of_error(last_error());
}

std::string program_path(const char* argv0) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return argv0 ? std::string(argv0) : std::string();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  bool whole;
  std::string text = narrow(path, &whole);
  if (!whole) {
    // pelzo looks for id.lst in the program's folder.
    lost.remember(text, u16(path));
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
    std::string folder_text = narrow(folder, &whole);
    if (!whole) lost.remember(folder_text, u16(folder));
  }
  return text;
}

// --- ending the run on Ctrl+C ---------------------------------------------

namespace {

// A console mode this layer changed, for the handler of Ctrl+C, Ctrl+Break
// and the closing console to put back.
struct changed_mode {
  HANDLE console = nullptr;
  DWORD mode = 0;
  std::atomic<bool> changed{false};
};
changed_mode input_mode;      // the keyboard's
changed_mode output_mode[2];  // standard output and error during a write
std::atomic<bool> keyboard_owned{false};
std::atomic<bool> handler_set{false};

// The temporary file replace_file is writing, from its creation to its
// rename or removal. The handler takes the mutex too, so it never sees a
// file made but not yet named here.
std::mutex pending_temp_mutex;
std::wstring pending_temp;

void put_back(changed_mode& m) {
  if (m.changed.exchange(false)) ::SetConsoleMode(m.console, m.mode);
}

// Runs on a thread of its own, for Ctrl+C, Ctrl+Break, the closing console,
// logoff and shutdown, as the POSIX signal handler runs for the signals: the
// console modes come back and a temporary file being written is removed.
// While a keyboard or a temporary file exists the run then ends with its
// status, 1; otherwise the system's handler ends the process.
BOOL WINAPI restore_console(DWORD) {
  put_back(input_mode);
  put_back(output_mode[0]);
  put_back(output_mode[1]);
  bool ending = keyboard_owned;
  {
    std::lock_guard<std::mutex> hold(pending_temp_mutex);
    if (!pending_temp.empty()) {
      // Opened with FILE_SHARE_DELETE: it goes when the process lets go of it.
      ::DeleteFileW(pending_temp.c_str());
      ending = true;
    }
  }
  if (ending) ::ExitProcess(1);
  return FALSE;
}

void set_handler() {
  if (!handler_set.exchange(true)) ::SetConsoleCtrlHandler(restore_console, TRUE);
}

}  // namespace

// --- atomic replacement -------------------------------------------------

namespace {

// What a replacement's failed step came to: the error a test chose for it,
// or the system's last one.
status failed_step(replace_step step) {
  return status::of_error(fails(step) ? fault_now.error : last_error());
}

}  // namespace

namespace {

// Six letters and digits that no other run is likely to pick at once.
std::wstring unique_suffix() {
  static unsigned calls = 0;
  uint64_t v = ::GetCurrentProcessId() * 2654435761ull ^ ::GetTickCount64() * 40503ull ^ ++calls;
  constexpr wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  std::wstring s;
  for (int i = 0; i < 6; ++i, v /= 36) s += digits[v % 36];
  return s;
}

// The old file's attributes that its replacement keeps. Read-only is not
// among them: a read-only file is not replaced, as it could not be written.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The temporary file of one replacement. While it exists, Ctrl+C and the
// like remove it: the handler knows its name from its creation until it is
// renamed or removed.
class temp_file {
 public:
  temp_file() { set_handler(); }
  ~temp_file() { forget(); }
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;

  // Creates `name`, which must not exist; INVALID_HANDLE_VALUE on failure.
  HANDLE create(const std::wstring& name) {
    std::lock_guard<std::mutex> hold(pending_temp_mutex);
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) name_ = pending_temp = name;
    return h;
  }

  void remove() {
    ::DeleteFileW(name_.c_str());
    forget();
  }

  // One rename, as durable as the disk makes it before it returns.
  status rename_to(const std::wstring& path) {
    if (fails(replace_step::rename) ||
        !::MoveFileExW(name_.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      // A folder in the file's place is denied; say what it is, as POSIX
      // systems do.
      status why = failed_step(replace_step::rename);
      const DWORD a = ::GetFileAttributesW(path.c_str());
      if (why.error() == EACCES && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        why = status::of_error(EISDIR);
      remove();
      return why;
    }
    forget();
    return {};
  }

  const std::wstring& name() const { return name_; }

 private:
  void forget() {
    std::lock_guard<std::mutex> hold(pending_temp_mutex);
    pending_temp.clear();
  }

  std::wstring name_;
};

}  // namespace

namespace {

// The file a symbolic link leads to, in full, so that it is replaced in its
// own folder and the link stays; `name` itself when it is no link or leads
// nowhere (the link is then replaced, as the system cannot say where it
// would lead without reading the reparse data).
std::wstring linked_file(const std::wstring& name) {
  const DWORD a = ::GetFileAttributesW(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return name;
  HANDLE h = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return name;
  std::wstring final_name(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, final_name.data(), static_cast<DWORD>(final_name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= final_name.size()) {
    final_name.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(h, final_name.data(), static_cast<DWORD>(final_name.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  ::CloseHandle(h);
  if (n == 0 || n >= final_name.size()) return name;
  final_name.resize(n);
  return final_name;
}

}  // namespace

status replace_file(const std::string& path, std::string_view contents, const std::string& temp_name,
                    replace_fault fault) {
  fault_now = fault;
  struct forget_fault {
    ~forget_fault() { fault_now = {}; }
  } forget;
  const std::wstring named = system_name(path);
  const std::wstring target = linked_file(named);
  // A file that may not be written (read-only, denied) is not replaced, as
  // it could not have been rewritten in place: opening it to write, without
  // truncating it, asks the system.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return status::of_error(EISDIR);
    HANDLE probe = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION)
        return status::failure(status::kind::busy, errno_of(e));
      return status::of_error(errno_of(e));
    }
    ::CloseHandle(probe);
  }
  temp_file temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (fails(replace_step::create)) {
  } else if (!temp_name.empty() && target == named) {
    // A file of this name is a killed writer's, as its lock is ours now.
    const std::wstring fixed = system_name(temp_name);
    ::DeleteFileW(fixed.c_str());
    h = temp.create(fixed);
  } else {
    for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; ++tries) {
      h = temp.create(target + L"." + unique_suffix());
      if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
  }
  if (h == INVALID_HANDLE_VALUE) return failed_step(replace_step::create);

  // The error of the step that failed, taken before the clean-up.
  auto give_up = [&](replace_step step) {
    const status why = failed_step(step);
    ::CloseHandle(h);
    temp.remove();
    return why;
  };
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(left, largest_read));
    if (fails(replace_step::write) || !::WriteFile(h, p, want, &wrote, nullptr))
      return give_up(replace_step::write);
    if (wrote == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return give_up(replace_step::write);
    }
    p += wrote;
    left -= wrote;
  }
  if (fails(replace_step::sync) || !::FlushFileBuffers(h)) return give_up(replace_step::sync);
  if (!::CloseHandle(h) || fails(replace_step::close)) {
    const status why = failed_step(replace_step::close);
    temp.remove();
    return why;
  }
  DWORD old = ::GetFileAttributesW(target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & kept_attributes) != 0 &&
      !::SetFileAttributesW(temp.name().c_str(), old & kept_attributes)) {
    const status why = status::of_error(last_error());
    temp.remove();
    return why;
  }
  return temp.rename_to(target);
}

// --- locks -----------------------------------------------------------------

file_lock::state file_lock::take(const std::string& path, bool wait) {
  release();
  error_ = 0;
  const std::wstring name = system_name(path);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD first = ::GetLastError();
  // A lock file that exists but may not be written can still be locked.
  if (h == INVALID_HANDLE_VALUE && first == ERROR_ACCESS_DENIED)
    h = ::CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder in its place does not open at all.
    DWORD a = ::GetFileAttributesW(name.c_str());
    error_ = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR
                                                                             : errno_of(first);
    return state::failed;
  }
  if (::GetFileType(h) != FILE_TYPE_DISK) {  // only a plain file
    error_ = EINVAL;
    ::CloseHandle(h);
    return state::failed;
  }
  // The whole of any length, as one lock.
  OVERLAPPED whole{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!::LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(h);
    if (e == ERROR_LOCK_VIOLATION) return state::busy;
    // A file system without locks, as ENOLCK says on POSIX systems.
    error_ = e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION ? ENOLCK : errno_of(e);
    return state::failed;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return state::held;
}

void file_lock::release() {
  if (handle_ < 0) return;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole{};
  ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  ::CloseHandle(h);
  handle_ = -1;
}

// --- clock and local time -------------------------------------------------

int64_t now() {
  FILETIME t;
  ::GetSystemTimeAsFileTime(&t);
  // 100-nanosecond steps since 1601-01-01.
  uint64_t steps = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<int64_t>(steps / 10000000) - 11644473600;
}

int64_t steady_ns() {
  static const int64_t per_second = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  const int64_t ticks = t.QuadPart;
  return ticks / per_second * 1000000000 + ticks % per_second * 1000000000 / per_second;
}

// Console events come on a thread of their own, which the handler runs on.
void leave_signals_to_main() {}

void share_heap_among_threads() {}

unsigned usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned n = 0;
    for (DWORD_PTR m = process; m != 0; m &= m - 1) ++n;
    return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

namespace {

// The standard zone's offset that TZ names, read once (the programs never
// change TZ) and again only when a test says it changed. Each thread keeps
// its own, as the reading threads convert the dates of the lines they read
// ahead.
std::atomic<unsigned> zone_generation{1};

struct local_zone {
  unsigned generation = 0;  // of zone_generation when read
  int64_t seconds_west = 0;
};
thread_local local_zone here;

}  // namespace

void zone_changed() { zone_generation.fetch_add(1); }

int64_t local_calendar(int year, int month0, int mday, int hour, int min, int sec) {
  local_zone& z = here;
  const unsigned generation = zone_generation.load(std::memory_order_acquire);
  if (z.generation != generation) {
    z = {};
    z.generation = generation;
    char tz[256];
    DWORD n = ::GetEnvironmentVariableA("TZ", tz, sizeof tz);
    if (n > 0 && n < sizeof tz && !standard_offset(std::string_view(tz, n), z.seconds_west))
      z.seconds_west = 0;
  }
  return utc_seconds(year, month0, mday, hour, min, sec) + z.seconds_west;
}

// --- the console ------------------------------------------------------------

namespace {

// WriteFile until all is written; the error number when that fails.
int write_bytes(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, largest_read));
    if (!::WriteFile(h, data, want, &wrote, nullptr)) return last_error();
    if (wrote == 0) return EIO;  // would repeat forever
    data += wrote;
    size -= wrote;
  }
  return 0;
}

// A first byte of a two-byte character that ended a write to the console,
// kept for the next write to that stream.
std::string held_lead[2];

// The streams whose bytes are UTF-8 (the console converted them), not CP932.
bool utf8_stream[2] = {false, false};

// The text of a write in UTF-16. CP932 keeps a lead byte that ends the write
// for the next one; the console's UTF-8 comes in whole characters.
std::wstring console_text(int stream, const char* data, std::size_t size) {
  if (utf8_stream[stream]) {
    std::wstring out;
    const int bytes = static_cast<int>(size);
    int n = bytes ? ::MultiByteToWideChar(CP_UTF8, 0, data, bytes, nullptr, 0) : 0;
    out.resize(static_cast<std::size_t>(n));
    if (n) ::MultiByteToWideChar(CP_UTF8, 0, data, bytes, out.data(), n);
    return out;
  }
  std::string text = std::move(held_lead[stream]);
  held_lead[stream].clear();
  text.append(data, size);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!::IsDBCSLeadByteEx(cp932, static_cast<BYTE>(text[i]))) continue;
    if (i + 1 == text.size()) {
      held_lead[stream] = text.substr(i);
      text.pop_back();
    }
    ++i;
  }
  return widen(text);
}

// Writes a stream's text to a console as UTF-16; the error number when that
// fails.
int write_console(int stream, HANDLE h, DWORD mode, const char* data, std::size_t size) {
  std::wstring wide;
  for (wchar_t c : console_text(stream, data, size)) {
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  changed_mode& m = output_mode[stream];
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    set_handler();
    m.console = h;
    m.mode = mode;
    m.changed = true;
    if (!::SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
      m.changed = false;  // an older console: the escapes show as they are
  }
  int error = 0;
  for (std::size_t at = 0; error == 0 && at < wide.size();) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
    if (!::WriteConsoleW(h, wide.data() + at, want, &wrote, nullptr))
      error = last_error();
    else if (wrote == 0)
      error = EIO;
    at += wrote;
  }
  put_back(m);
  return error;
}

}  // namespace

bool write_all(int fd, const char* data, std::size_t size, int* error) {
  const int stream = fd == 2 ? 1 : 0;
  HANDLE h = ::GetStdHandle(stream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  int failed = 0;
  DWORD mode;
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    failed = EBADF;
  } else if (::GetConsoleMode(h, &mode)) {
    failed = write_console(stream, h, mode, data, size);
  } else {
    // Text mode: each LF goes out as CR LF.
    char buf[16 * 1024];
    std::size_t used = 0;
    for (std::size_t i = 0; i < size && failed == 0; ++i) {
      if (data[i] == '\n') buf[used++] = '\r';
      buf[used++] = data[i];
      if (used >= sizeof buf - 1) {
        failed = write_bytes(h, buf, used);
        used = 0;
      }
    }
    if (failed == 0) failed = write_bytes(h, buf, used);
  }
  if (failed != 0 && error) *error = failed;
  return failed == 0;
}

bool reader_gone(int error) { return error == EPIPE; }

void ignore_pipe_signal() {}

bool is_terminal(int fd) {
  HANDLE h = ::GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

std::string locale_charset() { return "CP932"; }

void stream_in_utf8(int fd, bool utf8) { utf8_stream[fd == 2 ? 1 : 0] = utf8; }

// --- waits and the keyboard ------------------------------------------------


void sleep_ms(int ms) {
  ::Sleep(static_cast<DWORD>(ms));
}


namespace {

// A key press, as a DOS program's keyboard poll saw one: not its release, a
// modifier or lock key alone, the mouse, focus or a resized window.
bool is_key_press(const INPUT_RECORD& e) {
  if (e.EventType != KEY_EVENT || !e.Event.KeyEvent.bKeyDown) return false;
  if (e.Event.KeyEvent.uChar.UnicodeChar != 0) return true;
  switch (e.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      return true;
  }
}

HANDLE standard_input() { return ::GetStdHandle(STD_INPUT_HANDLE); }

}  // namespace

keyboard::keyboard() {
  set_handler();
  keyboard_owned = true;
  HANDLE in = standard_input();
  DWORD mode;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !::GetConsoleMode(in, &mode)) return;
  terminal_ = true;
  input_mode.console = in;
  input_mode.mode = mode;
  // Marked first: a Ctrl+C between the two lines finds the saved mode. Ctrl+C
  // stays a signal (processed input), not a key.
  input_mode.changed = true;
  DWORD raw = (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
              ENABLE_PROCESSED_INPUT;
  if (!::SetConsoleMode(in, raw)) input_mode.changed = false;
}

keyboard::~keyboard() {
  put_back(input_mode);
  keyboard_owned = false;
}

bool keyboard::key_waiting() {
  HANDLE in = standard_input();
  if (terminal_) {
    // Events that are no key press are read away, so the next one shows.
    for (;;) {
      INPUT_RECORD e;
      DWORD n = 0;
      if (!::PeekConsoleInputW(in, &e, 1, &n) || n == 0) return false;
      if (is_key_press(e)) return true;
      ::ReadConsoleInputW(in, &e, 1, &n);
    }
  }
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return true;  // no input: it has ended
  if (::GetFileType(in) == FILE_TYPE_PIPE) {
    DWORD ready = 0;
    // A pipe whose writer has gone is the end of input.
    if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &ready, nullptr)) return true;
    return ready > 0;
  }
  return true;  // a file or a device has a byte or its end
}

void keyboard::read_key() {
  HANDLE in = standard_input();
  DWORD n = 0;
  if (terminal_) {
    INPUT_RECORD e;
    ::ReadConsoleInputW(in, &e, 1, &n);
    return;
  }
  char byte;
  ::ReadFile(in, &byte, 1, &n, nullptr);
}

}  // namespace os
