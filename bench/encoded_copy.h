// Copies of the benchmark logs in the other encodings the programs read, for
// timing the scorers' reading of them against the same text in CP932. The
// copies are made with the project's own tables, no iconv needed.
#pragma once

#include <string>

#include "common/charset/encoding.h"

// Writes at `path` the CP932 file at `cp932_path` in `to` (UTF-8, UTF-16 with
// its byte-order mark, EUC-JP or ISO-2022-JP), unless a file is there
// already. A character that has no form in `to` is written as "〓".
void make_encoded_copy(const std::string& cp932_path, const std::string& path, text_encoding to);
