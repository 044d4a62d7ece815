#!/bin/sh
# A manual page as a plain text file for Windows: UTF-8 with a byte-order
# mark (so Notepad takes it as UTF-8), CR LF line ends, no overstriking and
# no hyphenation.
#   plain_text.sh PAGE.1 OUT.txt
set -eu
groff -k -man -Tutf8 -rHY=0 -P-cbou "$1" >"$2.part"
{
  printf '\357\273\277'
  sed 's/$/\r/' "$2.part"
} >"$2"
rm "$2.part"
