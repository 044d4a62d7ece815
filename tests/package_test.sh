#!/bin/sh
# The Windows package as a user unpacks it: what the ZIP holds, programs that
# need no DLL beyond the system's, and those programs run from the unpacked
# folder on the sample logs, under Wine.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION RUNNER...
# RUNNER is the command that runs a Windows program (wine and its settings).
set -eu
build=$1
src=$2
version=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
top=korvanel-$version-win64
zip=$work/out/$top.zip
[ -f "$zip" ] || fail "$top.zip was not made"

unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/holds"
sort >"$work/wanted" <<LIST
$top/examples/forum.log
$top/examples/home.log
$top/examples/id.lst
$top/examples/mix.log
$top/examples/short.log
$top/ja/korvanel.txt
$top/ja/pelzo.txt
$top/korvanel.exe
$top/korvanel.txt
$top/pelzo.exe
$top/pelzo.txt
$top/README.txt
LIST
cmp -s "$work/wanted" "$work/holds" || fail "the ZIP holds another list: $(diff "$work/wanted" "$work/holds")"
(cd "$work" && unzip -q "$zip")
pkg=$work/$top

# Linked statically: only DLLs that every Windows has.
for exe in korvanel.exe pelzo.exe; do
  x86_64-w64-mingw32-objdump -p "$pkg/$exe" | sed -n 's/^\tDLL Name: //p' | while read -r dll; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | api-ms-win-*) ;;
      *) fail "$exe needs $dll" ;;
    esac
  done
done

# Each program's version resource: its own version, the package's, what it is.
check_version() {
  strings -el "$pkg/$1.exe" >"$work/strings"
  for pair in "FileVersion $2" "ProductVersion $version" "OriginalFilename $1.exe" \
              "FileDescription $1 - scores Nifty-Serve $3 logs"; do
    grep -qx "${pair#* }" "$work/strings" || fail "$1.exe has no ${pair%% *} of ${pair#* }"
  done
}
check_version korvanel "$version" forum
check_version pelzo 1.00 home-party

# The manual pages and the README read in Notepad: UTF-8 with its mark, CR LF.
grep -q "korvanel $version / pelzo 1.00 for Windows" "$pkg/README.txt" ||
  fail "README.txt does not name the versions"
grep -q 'NIFTY_CHARSET=utf-8' "$pkg/README.txt" || fail "README.txt does not tell of NIFTY_CHARSET"
for page in korvanel pelzo ja/korvanel ja/pelzo README; do
  [ "$(head -c 3 "$pkg/$page.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    fail "$page.txt does not begin with a UTF-8 byte-order mark"
  grep -q "^[^ ].*"$(printf '\r')'$' "$pkg/$page.txt" || fail "$page.txt has no heading ending in CR LF"
done

# The unpacked korvanel scores the sample exactly as the built one does.
mkdir "$work/run"
cd "$work/run"
cp "$src/examples/forum.log" .
"$@" "$pkg/korvanel.exe" forum.log >unpacked.out 2>unpacked.err && fail "korvanel exited 0"
"$@" "$build/korvanel.exe" forum.log >built.out 2>built.err || true
cmp -s unpacked.out built.out || fail "the unpacked korvanel prints another ranking"
cmp -s unpacked.err built.err || fail "the unpacked korvanel prints other messages"
grep -q 'KORVANEL.EXE' unpacked.err || fail "no banner from the unpacked korvanel"

# No list comes beside the programs: in a folder without its own, pelzo says
# it has none; with the user's beside it, it takes that one.
cp "$src/examples/home.log" .
"$@" "$pkg/pelzo.exe" home.log >none.out 2>none.err || true
grep -q 'id.lst' none.err || fail "the unpacked pelzo found an id.lst it was not given"
cp "$src/examples/id.lst" "$pkg/id.lst"
"$@" "$pkg/pelzo.exe" home.log >beside.out 2>beside.err || true
[ -s beside.out ] || fail "the unpacked pelzo printed nothing: $(cat beside.err)"
if grep -q 'id.lst' beside.err; then fail "the unpacked pelzo did not find the id.lst beside it"; fi
echo "package test: ok"
