#!/bin/sh
# Installs the build into a fresh prefix and runs the installed programs as a
# user would: from a directory of their own, on the sample logs.
#   install_test.sh BUILD_DIR SOURCE_DIR [EMULATOR...]
# A cross build's programs run under the emulator its words name.
set -eu
build=$1
src=$2
shift 2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
for f in bin/korvanel bin/pelzo share/man/man1/korvanel.1.gz share/man/man1/pelzo.1.gz \
         share/man/ja/man1/korvanel.1.gz share/man/ja/man1/pelzo.1.gz; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
for page in korvanel pelzo; do
  gzip -dc "$prefix/share/man/ja/man1/$page.1.gz" | cmp -s "$src/man/ja/$page.1" - ||
    fail "share/man/ja/man1/$page.1.gz is not the Japanese page"
done
# man finds the Japanese page for Japanese (-L ja, as for LANG=ja_JP.UTF-8
# where that locale is installed), the English one else.
if command -v man >/dev/null 2>&1; then
  ja=$(MANPATH="$prefix/share/man" man -L ja -w korvanel 2>/dev/null || true)
  [ "$ja" = "$prefix/share/man/ja/man1/korvanel.1.gz" ] || fail "man -L ja -w gave '$ja'"
  en=$(LANG=C LC_ALL= MANPATH="$prefix/share/man" man -w korvanel 2>/dev/null || true)
  [ "$en" = "$prefix/share/man/man1/korvanel.1.gz" ] || fail "man -w for C gave '$en'"
fi

# The installed korvanel scores the sample exactly as the built one does.
cd "$work"
cp "$src/examples/forum.log" .
"$@" "$prefix/bin/korvanel" forum.log >installed.out 2>installed.err && fail "korvanel exited 0"
"$@" "$build/korvanel" forum.log >built.out 2>built.err || true
cmp -s installed.out built.out || fail "installed korvanel prints another ranking"
cmp -s installed.err built.err || fail "installed korvanel prints other messages"
grep -q 'KORVANEL.EXE' installed.err || fail "no banner from the installed korvanel"

# pelzo finds an id.lst beside its installed binary when the current
# directory has none, and prefers the current directory's.
cp "$src/examples/id.lst" "$prefix/bin/id.lst"
cp "$src/examples/home.log" .
"$@" "$prefix/bin/pelzo" home.log >beside.out 2>beside.err || true
[ -s beside.out ] || fail "installed pelzo printed nothing: $(cat beside.err)"
if grep -q 'id.lst' beside.err; then fail "installed pelzo did not find the id.lst beside it"; fi
cp "$src/examples/id.lst" ./id.lst
"$@" "$prefix/bin/pelzo" home.log >here.out 2>here.err || true
cmp -s beside.out here.out || fail "pelzo scores differently with the id.lst of the current directory"
printf 'XYZ00001\tnobody\n' >"$prefix/bin/id.lst"
"$@" "$prefix/bin/pelzo" home.log >preferred.out 2>/dev/null || true
cmp -s here.out preferred.out || fail "pelzo did not prefer the current directory's id.lst"
echo "install test: ok"
