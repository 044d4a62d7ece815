#!/bin/sh
# Regenerates the saved corpus of the fuzz targets from the sample logs in
# examples/ and the command-line cases' files, converted from their UTF-8
# fixture form to CP932 as the case runner converts them.
#
#   fuzz/make_corpus.sh [TARGET...]
#
# The seeds are written to build-fuzz/seeds/TARGET; each target then merges
# them and its saved corpus into the smallest set that keeps their coverage,
# which replaces fuzz/corpus/TARGET. Inputs of past findings stay in
# fuzz/regressions and are not touched. Needs clang (as fuzz/run.sh does)
# and perl with its Encode module.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-fuzz
seeds=$build/seeds

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 4 >/dev/null

# The bytes of a fixture file: .bin as it is; other files from UTF-8 to
# CP932 with {{HH}} as one byte and {{DIR}} as a directory, and .crlf with
# CR LF line ends.
fixture() {
  case "$1" in
    *.bin) cat "$1" ;;
    *) perl -MEncode -e '
         my ($path, $crlf) = @ARGV;
         open my $in, "<:raw", $path or die "$path: $!";
         local $/;
         my $text = decode("UTF-8", <$in>);
         $text =~ s/\{\{DIR\}\}/\/tmp\/case/g;
         my $out = "";
         for my $part (split /(\{\{[0-9A-Fa-f]{2}\}\})/, $text) {
           if ($part =~ /^\{\{([0-9A-Fa-f]{2})\}\}$/) { $out .= chr(hex $1) }
           else { $out .= encode("cp932", $part) }
         }
         $out =~ s/\n/\r\n/g if $crlf;
         binmode STDOUT;
         print $out;' "$1" "$(case "$1" in *.crlf) echo 1 ;; *) echo 0 ;; esac)" ;;
  esac
}

# One byte, given in hex.
byte() { printf "\\$(printf %03o "0x$1")"; }

# A name for a seed made from a file of the cases: its path, flattened.
flat() { echo "$1" | sed 's|^tests/cases/||; s|^examples/|example_|; s|/|_|g'; }

# The files of the cases of one program whose names match a pattern.
case_files() {
  find "tests/cases/$1" -type f \( -path '*/files/*' -o -path '*/expect/*' \) -name "$2" | sort
}

forum_logs() { case_files korvanel '*.log*'; ls examples/forum.log examples/mix.log examples/short.log; }
home_logs() { case_files pelzo '*.log*'; ls examples/home.log; }

# The words of an args file, each ended by a NUL but the last.
words() { fixture "$1" | perl -0777 -pe 's/\n\z//; s/\n/\0/g'; }

seed_byte_scan() {
  # The first 2 KiB of some logs, under no rule, the forum rule and the
  # home-party rule, in CP932 and with CR LF.
  for f in $(forum_logs | head -6) $(home_logs | head -3); do
    for head in 000009 050104 0A0203 FF0007; do
      { byte "${head%????}"; h=${head#??}; byte "${h%??}"; byte "${head#????}"; fixture "$f"; } |
        head -c 2048 >"$dir/$(flat "$f").$head"
    done
  done
}

# iconv's copies of the sample files (common/charset/testdata) in one
# encoding, or in every one.
charset_copies() {
  for enc in ${1:-utf-8 euc-jp iso-2022-jp utf-16le utf-16be}; do ls common/charset/testdata/*."$enc"; done
}

seed_charset_blocks() {
  # Each encoding's copies, cut into blocks of a few sizes; UTF-16 without
  # its byte-order mark.
  for enc in utf-8:0 euc-jp:1 iso-2022-jp:2 utf-16le:3 utf-16be:4; do
    for f in $(charset_copies "${enc%:*}"); do
      for sizes in 0000000000 0F3F07FF10; do
        { byte "0${enc#*:}"; for s in 1 3 5 7 9; do byte "$(echo "$sizes" | cut -c$s-$((s + 1)))"; done
          case $enc in utf-16*) tail -c +3 "$f" ;; *) cat "$f" ;; esac; } |
          head -c 2048 >"$dir/$(basename "$f").$sizes"
      done
    done
  done
}

seed_charset_round_trip() {
  # The sample files in CP932, written in ISO-2022-JP the plain way and in
  # every other way.
  for f in examples/*.log examples/id.lst; do
    for ways in 00 3F; do
      { byte $ways; cat "$f"; } | head -c 2048 >"$dir/$(flat "$f").$ways"
    done
  done
}

seed_detect() {
  # The sample files and their copies, of every encoding allowed and of
  # those of the data files, told once and (in kana) as long as a head.
  for f in examples/*.log examples/id.lst $(charset_copies); do
    for head in 3F00 13FF; do
      { byte "${head%??}"; byte "${head#??}"; cat "$f"; } | head -c 4096 >"$dir/$(flat "$f").$head"
    done
  done
}

seed_cp932() {
  # The fixture texts as they are (UTF-8), and in CP932, cut somewhere.
  for f in $(forum_logs | head -10) $(home_logs | head -5); do
    { byte 40; cat "$f"; } >"$dir/$(flat "$f").utf8"
    { byte 07; fixture "$f"; } >"$dir/$(flat "$f").cp932"
  done
}

seed_data_round_trip() {
  # The records of the cases' data files, in the target's binary form; the
  # first 50 of each file are enough.
  for f in $(case_files korvanel 'korvanel.dat*') $(case_files pelzo 'pelzo.dat*'); do
    fixture "$f" | perl -ne '
      s/\r?\n$//;
      my @f = split /,+/;
      next unless @f >= 7 && $f[0] =~ /^\d+$/;
      last if ++$n > 50;
      print pack("n C/a* C/a* N n N n", $f[0] % 65536, substr($f[1], 0, 39), substr($f[2], 0, 39),
                 $f[3] % 2**32, $f[4] % 65536, $f[5] % 2**32, $f[6] % 65536);' >"$dir/$(flat "$f")"
  done
}

seed_forum_log() {
  for f in $(forum_logs); do
    for flags in 00 03 4E 80 35; do
      { byte $flags; fixture "$f"; } >"$dir/$(flat "$f").$flags"
    done
  done
}

seed_homeparty_log() {
  for f in $(home_logs); do
    for flags in 0080 01FF; do
      { byte "${flags%??}"; byte "${flags#??}"; fixture "$f"; } >"$dir/$(flat "$f").$flags"
    done
  done
}

seed_id_list() {
  for f in $(case_files korvanel 'id.lst*') $(case_files pelzo 'id.lst*') examples/id.lst; do
    fixture "$f" >"$dir/$(flat "$f")"
  done
}

seed_korvanel_dat() {
  for f in $(case_files korvanel 'korvanel.dat*'); do fixture "$f" >"$dir/$(flat "$f")"; done
}

seed_korvanel_words() {
  for f in $(find tests/cases/korvanel -name args | sort); do words "$f" >"$dir/$(flat "$f")"; done
}

seed_log_time() {
  # The first byte cuts the 16 bytes after it at 8 and picks the zone: no
  # TZ, JST-9, EST5EDT.
  for zone in 2A 19 08; do
    for when in "94/05/0121:34:00" "99/12/3123:59:59" "70/01/0100:00:00" "38/01/1903:14:08" \
                "00/02/2924:60:60"; do
      { byte $zone; printf %s "$when"; } >"$dir/$zone.$(echo "$when" | tr -c '0-9' _)"
    done
  done
}

seed_mix_header() {
  # Every line of the forum logs, with and without an -id text.
  for f in $(forum_logs); do
    fixture "$f" | perl -ne '
      BEGIN { ($dir, $name) = @ARGV; @ARGV = () }
      s/\r//g;
      for my $flags ("\x00", "\x81") {
        open my $o, ">:raw", sprintf("%s/%s.%03d.%02x", $dir, $name, $., ord $flags) or die;
        print $o $flags, $_;
      }' "$dir" "$(flat "$f")"
  done
}

seed_pelzo_dat() {
  for f in $(case_files pelzo 'pelzo.dat*'); do fixture "$f" >"$dir/$(flat "$f")"; done
}

seed_pelzo_words() {
  for f in $(find tests/cases/pelzo -name args | sort); do words "$f" >"$dir/$(flat "$f")"; done
}

seed_sjis() {
  # A text and a handle to find in it, cut at 16 bytes.
  for f in $(case_files pelzo 'id.lst*' | head -3) examples/id.lst; do
    fixture "$f" | perl -ne '
      BEGIN { ($dir, $name) = @ARGV; @ARGV = () }
      next unless /^\w{8}\t(\S+)/;
      my ($handle, $text) = ($1, "x" . $_);
      open my $o, ">:raw", sprintf("%s/%s.%03d", $dir, $name, $.) or die;
      print $o chr(16), chr(length $text), $text, $handle;' "$dir" "$(flat "$f")"
  done
}

seed_text_reader() {
  for f in $(forum_logs | head -20) $(home_logs | head -10); do
    { byte 00; byte 00; fixture "$f"; } >"$dir/$(flat "$f").plain"
    { byte 01; byte 40; fixture "$f"; } >"$dir/$(flat "$f").block"
  done
  # Files kept in UTF-8, with and without the byte-order mark.
  for f in $(forum_logs | head -5) $(home_logs | head -3); do
    { byte 00; byte 03; cat "$f"; } >"$dir/$(flat "$f").utf8"
    { byte 02; byte 11; printf '\357\273\277'; cat "$f"; } >"$dir/$(flat "$f").bom"
  done
}

targets=${*:-$(sed -n '/^set(fuzz_targets/,/^)/p' fuzz/CMakeLists.txt | sed '1d;$d')}
for t in $targets; do
  dir=$seeds/$t
  rm -rf "$dir" "$build/merged/$t"
  mkdir -p "$dir" "$build/merged/$t" "fuzz/corpus/$t"
  "seed_$t"
  "$build/fuzz/${t}_fuzzer" -merge=1 -use_counters=0 "$build/merged/$t" "$dir" "fuzz/corpus/$t" \
    >"$build/$t.merge.log" 2>&1 || { tail -20 "$build/$t.merge.log"; exit 1; }
  rm -rf "fuzz/corpus/$t"
  mv "$build/merged/$t" "fuzz/corpus/$t"
  echo "$t: $(ls "$dir" | wc -l) seeds, $(ls "fuzz/corpus/$t" | wc -l) kept," \
       "$(cat "fuzz/corpus/$t"/* | wc -c) bytes"
done
