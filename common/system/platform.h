// The few services the scorers need from the operating system, in one place.
//
// Nothing outside the platform's source files (platform_posix.cc, and
// platform_win32.cc for Windows; CMake builds one of them) calls the OS
// directly. It hands over the command-line words, opens and reads files,
// writes data files by atomic replacement, answers whether a name exists,
// where the running program lives, what time it is and what a local date is
// in calendar seconds, waits, polls the keyboard for a screen that waits for
// a key, locks a file for one writer at a time, and tells whether a stream is
// a terminal and which character set the user's locale has. How text files
// are read (DOS text mode, lines in pieces) is the text reader's business,
// not this layer's. The programs reach these services through an os::system
// (system.h), which tests replace with one of their own; only the real one
// calls the functions here.
//
// Names are CP932 text on every system. On Windows, where the system's names
// are UTF-16, a name is turned into UTF-16 when it is used; a command-line
// word or the program's own path holding characters CP932 lacks shows "?"
// for them, and the name (and any path that begins with it) still opens the
// file it named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/system/status.h"

namespace os {

// The words of the command line after the program's name, as the programs
// read them. On POSIX systems they are argv as the shell made them. On
// Windows they are read from the UTF-16 command line, split by the rules of
// the C runtime, and converted to CP932; a word that does not begin with '-'
// or '/' (an option of both programs) and holds '*' or '?', quoted or not,
// is a pattern, replaced by the files (never folders) it matches in name
// order, or kept as it stands when it matches none (command_line.h).
std::vector<std::string> command_words(int argc, char** argv);

// True when a word still holds a wildcard, '*' or '?': a pattern that the
// shell (on Windows, command_words) left as typed. A '?' that stands for a
// character CP932 lacks in a Windows word is no wildcard.
bool has_wildcard(const std::string& word);

// True when a word beginning with '/' can name a file (an absolute POSIX
// path). On Windows, as on DOS, such a word is always an option: "/w" could
// name a folder at the root of the drive.
bool slash_starts_a_path();

// True when the program's console window closes as the program ends, before
// its output can be read: standard input and output are a console that no
// other process shares, as when it was started from Explorer. False in a
// shell's window (cmd, PowerShell, a terminal), with either stream
// redirected, and always on POSIX systems.
bool console_closes_at_exit();

// A file open for reading, as the text reader and the ID list read them.
// Regular files may be read at any offset, from several threads at once;
// anything else (a pipe, a terminal, a device) only from where it stands.
// The bytes come from a body: the system's open file, or a test's.
class file {
 public:
  // What a read did: the bytes it read, and the system's error number when it
  // failed (0 when it did not). A read fills what it is given unless the file
  // ends or fails first; what it read before a failure still counts.
  struct result {
    std::size_t bytes = 0;
    int error = 0;
  };

  class body {
   public:
    virtual ~body() = default;
    // Reads at `offset` without moving the file's position; regular files
    // only, and safe from several threads at once.
    virtual result read_at(int64_t offset, char* to, std::size_t size) const = 0;
    // Reads from where the file stands and moves on.
    virtual result read(char* to, std::size_t size) = 0;
  };

  file() = default;
  // An open file: `regular` with `size` bytes when it was opened, or not.
  file(std::unique_ptr<body> b, bool regular, int64_t size)
      : body_(std::move(b)), regular_(regular), size_(regular ? size : 0) {}

  void close() { *this = file(); }
  bool is_open() const { return body_ != nullptr; }

  // A regular file, whose size was known when it was opened.
  bool regular() const { return regular_; }
  int64_t size() const { return size_; }

  result read_at(int64_t offset, char* to, std::size_t size) const {
    return body_->read_at(offset, to, size);
  }
  result read(char* to, std::size_t size) { return body_->read(to, size); }

 private:
  std::unique_ptr<body> body_;
  bool regular_ = false;
  int64_t size_ = 0;
};

// Opens `path` as it stands, for reading. Fails when it is missing, cannot
// be read or is a directory (not_regular); a pipe or a device opens.
status open_file(const std::string& path, file& into);

// What the system says of a name without opening it: whether it is a
// regular file and, for one, its size, its modification time and which file
// it is (the device and inode; on Windows the volume's serial number and the
// file index), so that a caller can tell whether the name still opens the
// same file, unchanged. Nothing is read: a directory, a pipe or a device is
// not regular and is never opened to find out (on Windows a regular file is
// opened for no access, to ask its index). A name that cannot be looked at
// gives its reason in `st`.
struct file_info {
  status st;
  bool regular = false;
  int64_t size = 0;
  int64_t modified_ns = 0;  // since the epoch, as finely as the file system keeps it
  uint64_t device = 0;
  uint64_t index = 0;

  // The same regular file, of the same size and modification time.
  bool same_as(const file_info& other) const {
    return st.ok() && other.st.ok() && regular && other.regular && size == other.size &&
           modified_ns == other.modified_ns && device == other.device && index == other.index;
  }
};
file_info info_of(const std::string& name);

// The system's words for an error number from a failed call.
std::string error_text(int error);

// True when a file or directory of that name exists.
bool exists(const std::string& name);

// True when `name` is a directory.
bool is_directory(const std::string& name);

// A path the programs built in DOS form (backslash separators), as it is
// opened here: on POSIX systems every backslash character becomes '/' (a 0x5C
// that is the second byte of a character stays; see dos_to_posix); on Windows
// the path is native as it stands.
std::string native_path(std::string_view dos_path);

// Removes the file at `path`; fails, with the reason, when there was none or
// it cannot be removed.
status remove_file(const std::string& path);

// Replaces the file at `path` with `contents` atomically: a temporary file in
// the same directory is written, synced, given the old file's permissions
// (never set-user-ID, set-group-ID or sticky; on Windows its attributes) and
// renamed over `path`, and the directory is synced (on Windows the rename is
// written through). On any failure the old file stays as it was, the
// temporary file is removed, and the status says why (the error of the step
// that failed: a full disk, a denied directory).
//
// A file that may not be written is not replaced: it is opened to write,
// without truncating it, first, and a denial (a read-only file, a read-only
// mount) is the answer. When `path` is a symbolic link, the file at the end
// of its links is replaced, in its own directory, and the links stay; a link
// that leads to no file makes that file (on Windows a dangling link is
// replaced itself).
//
// The temporary file is `temp` when given, for a writer that holds the file's
// lock, so that no other writer can use that name (one left by a killed
// writer is replaced); else, and for a file reached through a link, a new
// name no one else has. A run ended by
// SIGINT, SIGTERM or SIGHUP (on Windows Ctrl+C, Ctrl+Break or a closing
// console) while the temporary file exists removes it and ends with the
// run's exit status, 1; the old file stays as it was.
//
// `fault` makes one step fail as if the system had said `error`, for the
// tests of the clean-up of each step.
enum class replace_step { none, create, write, sync, close, rename };
struct replace_fault {
  replace_step step = replace_step::none;
  int error = 0;
};
status replace_file(const std::string& path, std::string_view contents,
                    const std::string& temp = {}, replace_fault fault = {});

// An exclusive lock on a lock file, held while the object lives or until
// release(), so that one process at a time may rewrite what it guards. Locks
// are advisory: they keep apart only the processes that take them. The lock
// belongs to the process, not to the file's name: a file renamed or replaced
// beside it leaves it held. The lock file is created when missing and is left
// in place; removing it could let a waiting process and a new one lock two
// different files.
class file_lock {
 public:
  enum class state {
    held,    // the lock is this process's
    busy,    // another process holds it (only when not waiting)
    failed,  // no lock can be had here; error() says why
  };

  file_lock() = default;
  ~file_lock();
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;

  // Takes the lock on the file at `path`. With `wait` it waits for another
  // holder to let go; without, it answers busy at once. Failed when the file
  // cannot be opened or created (a missing or read-only directory) or cannot
  // be locked (a file system without locks). A second take in the same
  // process, from another object, waits for the first like any other
  // process.
  state take(const std::string& path, bool wait);
  void release();
  bool held() const { return handle_ >= 0; }

  // The system's error number of the take that failed.
  int error() const { return error_; }

 private:
  intptr_t handle_ = -1;  // the open lock file: a descriptor, or a HANDLE on Windows
  int error_ = 0;
};

// The path of the running executable (/proc/self/exe, or what macOS or the
// BSDs say it is; on Windows the module's file name), else `argv0`.
std::string program_path(const char* argv0);

// The current calendar time in seconds.
int64_t now();

// A steady clock in nanoseconds, for short waits: only differences mean
// anything.
int64_t steady_ns();

// Called first on a thread of the program's own: the signals that end a run
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGPIPE while a keyboard exists)
// then go to the main thread, whose handlers restore the terminal and remove
// a temporary file. Windows runs its console-event handler on a thread of
// its own; there it does nothing.
void leave_signals_to_main();

// The processors this process may run on: those of its affinity mask where
// the system has one (a run under taskset, or in a container given some of
// the machine's processors), else every one the system has; at least 1.
unsigned usable_cores();

// Called before the program starts threads of its own: their allocations
// then share the program's heap. The GNU C library would give each thread a
// heap of its own, and the memory one thread frees serves no other; the
// reading threads allocate little and seldom, so sharing costs no speed and
// keeps a run's peak memory down. Elsewhere it does nothing.
void share_heap_among_threads();

// A broken-down local time as calendar seconds, with the platform's mktime
// (daylight saving undetermined). The local zone is the one TZ names; when TZ
// is unset it is UTC, never the machine's own zone. Fields out of range are
// normalised as mktime does. On Windows only the standard zone of a POSIX TZ
// counts (the name and offset, JST-9 or EST5): a daylight-saving part is not
// read, and a TZ that is not of that form means UTC.
int64_t local_calendar(int year, int month0, int mday, int hour, int min, int sec);

// TZ is looked at once, as the programs never change it; a test that changes
// it says so here.
void zone_changed();

// Sleeps about `ms` milliseconds.
void sleep_ms(int ms);

// What a screen that waits for a key polls: the keyboard, or a test's
// script.
class keys {
 public:
  virtual ~keys() = default;
  // True when a key is waiting or input has ended. Never blocks.
  virtual bool key_waiting() = 0;
  // Reads the waiting key, unechoed. Call it only when key_waiting() said so.
  virtual void read_key() = 0;
};

// The keyboard of a screen that waits for a key, owned for as long as the
// screen runs.
//
// When standard input is a terminal, the terminal is switched to
// non-canonical mode without echo while the object exists, so a key counts
// when it is pressed and is never shown. Its settings come back when the
// object goes, and also when SIGINT, SIGQUIT, SIGTERM, SIGHUP or SIGPIPE (the
// reader of standard output went away) arrive meanwhile: the handler restores
// the terminal, removes a temporary file replace_file is writing, and ends
// the process with the run's exit status, 1: a screen that waits for a key
// ends when the reader of its output has gone, though the rest of a run goes
// on without one (ignore_pipe_signal). On a Windows console the same
// holds for the console's input mode (line input and echo off), with Ctrl+C,
// Ctrl+Break and the closing of the console in place of the signals; a key
// press counts, a modifier key alone does not. When standard input is not a
// terminal, a readable byte or the end of input counts as a waiting key, so a
// screen under a pipe, a file or /dev/null ends at once.
class keyboard final : public keys {
 public:
  keyboard();
  ~keyboard() override;
  keyboard(const keyboard&) = delete;
  keyboard& operator=(const keyboard&) = delete;

  bool key_waiting() override;

  // One byte, or on a terminal the bytes that one key press sent.
  void read_key() override;

 private:
  bool terminal_ = false;
};

// Writes all bytes to a file descriptor (1 standard output, 2 standard
// error). False on a write error, whose number goes to `error` when given.
// On Windows the streams are written in text mode, each LF as CR LF, as the
// DOS programs wrote them; a console gets the text as UTF-16, so it shows the
// same whatever its code page, with its escape sequences interpreted (virtual
// terminal processing is switched on for each write and restored after it).
bool write_all(int fd, const char* data, std::size_t size, int* error = nullptr);

// True when a write failed because the reader of the pipe went away (EPIPE;
// on Windows a pipe closed at the other end), which drops the stream quietly
// rather than as an error.
bool reader_gone(int error);

// From now on a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the process with SIGPIPE, so that a run whose output is
// no longer read still finishes and writes its data file. A signal SIGPIPE
// sent to the process is ignored too, except while a keyboard exists (see
// keyboard). Windows has no such signal: there such a write fails as it is.
void ignore_pipe_signal();

// True when the file descriptor is a terminal (on Windows a console).
bool is_terminal(int fd);

// The character set of the user's locale, as setlocale(LC_CTYPE, "") finds
// it in the environment and nl_langinfo(CODESET) names it ("UTF-8",
// "ANSI_X3.4-1968", ...). The process's own locale is set back at once: the
// programs handle bytes, never characters of a locale. On Windows it is
// "CP932", the programs' own: the command line reaches them in it, and a
// console shows their text as UTF-16 whatever its code page.
std::string locale_charset();

// Says which character set the bytes written to a stream (1 standard output,
// 2 standard error) are in: CP932, or UTF-8 when `utf8`. POSIX systems write
// them as they are; Windows turns them into UTF-16 for a console.
void stream_in_utf8(int fd, bool utf8);

}  // namespace os
