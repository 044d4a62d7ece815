#!/bin/sh
# A text file as Notepad reads it right on every Windows: UTF-8 with a
# byte-order mark (without one, Notepad before Windows 10 1903 takes it as the
# system's ANSI code page) and CR LF line ends (before Windows 10 1809 a file
# of LF ends shows as one line).
#   notepad_text.sh IN.txt OUT.txt
set -eu
{
  printf '\357\273\277'
  sed 's/$/\r/' "$1"
} >"$2"
