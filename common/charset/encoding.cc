#include "common/charset/encoding.h"

std::string_view encoding_name(text_encoding e) {
  switch (e) {
    case text_encoding::cp932: return "CP932";
    case text_encoding::utf8: return "UTF-8";
    case text_encoding::utf16le: return "UTF-16LE";
    case text_encoding::utf16be: return "UTF-16BE";
    case text_encoding::euc_jp: return "EUC-JP";
    case text_encoding::iso2022jp: return "ISO-2022-JP";
  }
  return "CP932";
}
