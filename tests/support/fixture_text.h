// Fixture texts for the command-line tests.
//
// Fixtures are kept readable in UTF-8 and converted to the CP932 bytes the
// programs read and write. Inside a fixture, {{HH}} (two hex digits) stands
// for one raw byte, {{DIR}} for the directory a case runs in, and {{/}} for
// the separator of the system's own paths ('/', on Windows '\').
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// UTF-8 fixture text to CP932 bytes; throws std::runtime_error on text that
// CP932 cannot hold.
std::string fixture_to_cp932(std::string_view utf8, std::string_view dir);

// CP932 text to UTF-8, every byte as glibc's iconv converts it; throws
// std::runtime_error on bytes that are no CP932 text.
std::string cp932_to_utf8_text(std::string_view cp932);

// The same fixture as UTF-8 text, as a Windows command line takes its words:
// raw bytes are read as CP932; throws std::runtime_error when they are no
// CP932 text.
std::string fixture_to_utf8(std::string_view utf8, std::string_view dir);

// The text with each LF as CR LF, and the reverse: each CR LF as LF (a CR
// without an LF after it stays).
std::string with_crlf(std::string_view text);
std::string without_crlf(std::string_view text);

// CP932 bytes to readable UTF-8: bytes that do not convert, control bytes
// other than newline and tab, and CR are written as {{HH}}.
std::string cp932_to_fixture(std::string_view bytes);

// A fixture file's name in the case folder and the name it gets in the run:
// ".crlf" turns every LF into CR LF, ".bin" copies the bytes as they are.
struct fixture_name {
  std::string target;
  bool crlf = false;
  bool binary = false;
};

fixture_name target_name(const std::string& name);

// The bytes of the fixture file `file`, named as `f`, for a run in `dir`.
std::string fixture_bytes(const std::filesystem::path& file, const fixture_name& f,
                          std::string_view dir);
