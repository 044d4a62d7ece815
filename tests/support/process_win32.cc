#include "tests/support/process.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

std::wstring wide(std::string_view utf8) {
  std::wstring out;
  if (utf8.empty()) return out;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The narrow form the code under test takes its paths in: CP932.
std::string cp932(std::wstring_view text) {
  std::string out;
  if (text.empty()) return out;
  int n = WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// One word of a command line, quoted so that the C runtime splits it back
// out unchanged.
std::wstring as_typed(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The environment block: the request's variables, and the few that any
// Windows program needs from this one's.
std::wstring environment_block(const std::vector<std::string>& env) {
  std::vector<std::wstring> vars;
  auto has = [&](std::wstring_view name) {
    return std::any_of(vars.begin(), vars.end(), [&](const std::wstring& v) {
      return v.size() > name.size() && v[name.size()] == L'=' &&
             CompareStringOrdinal(v.data(), static_cast<int>(name.size()), name.data(),
                                  static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
    });
  };
  for (const std::string& e : env) vars.push_back(wide(e));
  for (const wchar_t* name : {L"SystemRoot", L"windir"}) {
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (n > 0 && n < MAX_PATH && !has(name)) vars.push_back(std::wstring(name) + L"=" + value);
  }
  std::sort(vars.begin(), vars.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& v : vars) block += v + L'\0';
  return block + L'\0';
}

HANDLE inheritable(const std::wstring& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a standard stream's file");
  return h;
}

double seconds(const FILETIME& t) {
  return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
         1e7;
}

}  // namespace

scoped_temp_dir::scoped_temp_dir() {
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
  for (unsigned i = 0; i < 1000; ++i) {
    std::wstring dir = std::wstring(base) + L"kvtest." +
                       std::to_wstring(GetCurrentProcessId()) + L"." +
                       std::to_wstring(GetTickCount64() % 100000 + i);
    if (CreateDirectoryW(dir.c_str(), nullptr)) {
      path_ = cp932(dir);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

scoped_env::scoped_env(const char* name, const char* value) : name_(name) {
  char old[32768];
  DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
  if (n > 0 && n < sizeof old) old_.assign(old, n), had_ = true;
  set(name, value);
}

// Both the system's environment (GetEnvironmentVariable) and the C
// runtime's copy (getenv); an empty value removes a variable from the copy.
void scoped_env::set(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
  _putenv_s(name, value ? value : "");
}

struct running_process::state {
  process_request req;
  scoped_temp_dir io;
  std::chrono::steady_clock::time_point start;
  PROCESS_INFORMATION pi{};
};

running_process::running_process(const process_request& req) : s_(std::make_unique<state>()) {
  if (req.file_size_limit >= 0) throw std::runtime_error("Windows has no file-size limit");
  s_->req = req;
  std::wstring io_dir = wide(s_->io.path());  // ASCII, as GetTempPath's folder is here
  std::wstring out_path = req.stdout_path.empty() ? io_dir + L"\\stdout" : wide(req.stdout_path);
  std::wstring err_path = req.stderr_path.empty() ? io_dir + L"\\stderr" : wide(req.stderr_path);

  std::wstring program = wide(req.program);
  std::wstring line = as_typed(program);
  for (const std::string& a : req.args) line += L" " + as_typed(wide(a));
  std::wstring env = environment_block(req.env);
  std::wstring cwd = wide(req.cwd);

  HANDLE in = inheritable(req.stdin_path.empty() ? L"NUL" : wide(req.stdin_path), false);
  HANDLE out = inheritable(out_path, true);
  HANDLE err = inheritable(err_path, true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  s_->start = std::chrono::steady_clock::now();
  // Wine on a busy machine now and then fails to start a program at the
  // first try; a program that cannot be started fails every try.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                             cwd.empty() ? nullptr : cwd.c_str(), &si, &s_->pi);
    if (!started) error = GetLastError();
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started)
    throw std::runtime_error("cannot start " + req.program + " (system error " +
                             std::to_string(error) + ")");
}

running_process::~running_process() {
  if (s_ && s_->pi.hProcess) {
    TerminateProcess(s_->pi.hProcess, 137);
    WaitForSingleObject(s_->pi.hProcess, INFINITE);
    CloseHandle(s_->pi.hThread);
    CloseHandle(s_->pi.hProcess);
  }
}

process_result running_process::finish() {
  const process_request& req = s_->req;
  HANDLE h = s_->pi.hProcess;
  process_result result;
  if (req.kill_after_us >= 0) {
    std::this_thread::sleep_until(s_->start + std::chrono::microseconds(req.kill_after_us));
    TerminateProcess(h, 128 + req.kill_signal);
  }
  DWORD wait = req.timeout_seconds <= 0 ? INFINITE : static_cast<DWORD>(req.timeout_seconds) * 1000;
  if (WaitForSingleObject(h, wait) == WAIT_TIMEOUT) {
    TerminateProcess(h, 137);
    WaitForSingleObject(h, INFINITE);
    result.timed_out = true;
  }
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - s_->start).count();
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  result.status = static_cast<int>(code);
  FILETIME created, ended, kernel, user;
  if (GetProcessTimes(h, &created, &ended, &kernel, &user))
    result.cpu_seconds = seconds(kernel) + seconds(user);
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(h, &memory, sizeof memory))
    result.max_rss_kib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  CloseHandle(s_->pi.hThread);
  CloseHandle(h);
  s_->pi = {};
  if (req.stdout_path.empty()) result.out = read_file(s_->io.path() + "\\stdout");
  if (req.stderr_path.empty()) result.err = read_file(s_->io.path() + "\\stderr");
  return result;
}
