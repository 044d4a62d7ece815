#!/bin/sh
# Makes the fixtures of the character-set tests from the sample files in
# examples/ (CP932) with glibc's iconv: each in EUC-JP, ISO-2022-JP, UTF-8,
# and UTF-16 in both byte orders with the byte-order mark. CP932's 0x8160
# (～, U+FF5E to iconv) goes through its JIS form U+301C, which is JIS
# X 0208's 0x2141 as CP932's 0x8160 is: iconv writes U+FF5E as JIS X 0212
# in EUC-JP and not at all in ISO-2022-JP. data.dat, a data file with
# handles in kanji and kana, is kept in CP932 here as the sample of the
# programs' own files.
# Run from this folder: sh make.sh
set -e
for f in ../../../examples/forum.log ../../../examples/short.log ../../../examples/mix.log \
         ../../../examples/home.log ../../../examples/id.lst data.dat; do
  name=$(basename "$f")
  iconv -f CP932 -t UTF-8 "$f" > "$name.utf-8"
  sed 's/～/〜/g' "$name.utf-8" | iconv -f UTF-8 -t EUC-JP > "$name.euc-jp"
  sed 's/～/〜/g' "$name.utf-8" | iconv -f UTF-8 -t ISO-2022-JP > "$name.iso-2022-jp"
  { printf '\377\376'; iconv -f CP932 -t UTF-16LE "$f"; } > "$name.utf-16le"
  { printf '\376\377'; iconv -f CP932 -t UTF-16BE "$f"; } > "$name.utf-16be"
done
