#!/bin/sh
# The Debian package as apt would install it: made by CPack from the build,
# holding exactly what the install rules install (under /usr), owned by
# root, the manual pages and the changelog compressed as Debian wants, no
# error from lintian (when it is there), and its programs running.
#   deb_test.sh BUILD_DIR SOURCE_DIR VERSION ARCH RUNTIMES
# ARCH is the Debian architecture the build was configured for; RUNTIMES the
# packages of the shared libraries the programs link, as "libc6 libstdc++6".
set -eu
build=$1
src=$2
version=$3
arch=$4
runtimes=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb=$work/out/korvanel_$version-1_$arch.deb
[ -f "$deb" ] || fail "korvanel_$version-1_$arch.deb was not made: $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvanel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
for runtime in $runtimes; do
  field Depends | tr ',' '\n' | grep -q "^ *$runtime\( \|$\)" ||
    fail "Depends names no $runtime: '$(field Depends)'"
done

# Every file and link, and nothing else, that the install rules put under
# /usr.
DESTDIR=$work/dest cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/dest" && find . ! -type d | sort) >"$work/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/packed"
cmp -s "$work/installed" "$work/packed" ||
  fail "the package holds other files than the install rules: $(diff "$work/installed" "$work/packed")"
sort >"$work/wanted" <<LIST
./usr/bin/korvanel
./usr/bin/pelzo
./usr/share/doc/korvanel/changelog.Debian.gz
./usr/share/doc/korvanel/copyright
./usr/share/doc/korvanel/examples/forum.log
./usr/share/doc/korvanel/examples/home.log
./usr/share/doc/korvanel/examples/id.lst
./usr/share/doc/korvanel/examples/mix.log
./usr/share/doc/korvanel/examples/short.log
./usr/share/man/ja/man1/korvanel.1.gz
./usr/share/man/ja/man1/pelzo.1.gz
./usr/share/man/man1/korvanel.1.gz
./usr/share/man/man1/pelzo.1.gz
LIST
cmp -s "$work/wanted" "$work/packed" ||
  fail "the package holds another list: $(diff "$work/wanted" "$work/packed")"

# Owned by root; programs and folders 755, every other file 644.
dpkg-deb -c "$deb" | awk '
  $2 != "root/root" { print "owner " $2 " of " $6; bad = 1 }
  $1 ~ /^d/ || $6 ~ /^\.\/usr\/bin\// { if ($1 !~ /^.rwxr-xr-x$/) { print $1 " " $6; bad = 1 } next }
  $1 != "-rw-r--r--" { print $1 " " $6; bad = 1 }
  END { exit bad }' >"$work/modes" || fail "owners or modes: $(cat "$work/modes")"

dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/korvanel
for f in forum.log home.log id.lst mix.log short.log; do
  cmp -s "$src/examples/$f" "$doc/examples/$f" || fail "examples/$f is not the sample"
done
cmp -s "$src/packaging/debian/copyright" "$doc/copyright" || fail "copyright is not the project's"

# gzip -9n: no file name and no time in the header, the best compression,
# and the text itself inside.
gzipped() {
  header=$(head -c 10 "$1" | od -An -tx1 | tr -d ' \n')
  case $header in
    1f8b08[0-9a-f][0-9a-f]0000000002*) ;;
    *) fail "${1#"$work/root"} has the gzip header $header, not that of gzip -9n" ;;
  esac
  flags=$(printf '%d' "0x$(echo "$header" | cut -c7-8)")
  [ $((flags & 8)) = 0 ] || fail "${1#"$work/root"} keeps a file name"
  gzip -dc "$1" | cmp -s - "$2" || fail "${1#"$work/root"} does not hold $2"
}
man=$work/root/usr/share/man
for page in korvanel pelzo; do
  gzipped "$man/man1/$page.1.gz" "$src/man/$page.1"
  gzipped "$man/ja/man1/$page.1.gz" "$src/man/ja/$page.1"
done
gzipped "$doc/changelog.Debian.gz" "$src/packaging/debian/changelog"

if command -v lintian >/dev/null 2>&1; then
  lintian "$deb" >"$work/lintian" 2>&1 || true
  cat "$work/lintian"
  if grep -q '^E:' "$work/lintian"; then fail "lintian finds errors"; fi
else
  echo "deb test: lintian is not installed; the package was not checked with it"
fi

# The packed programs run where the package is for this machine.
if [ "$(dpkg --print-architecture 2>/dev/null)" = "$arch" ]; then
  [ "$("$work/root/usr/bin/korvanel" --version 2>/dev/null)" = "korvanel $version" ] ||
    fail "the packed korvanel does not say its version"
  [ "$("$work/root/usr/bin/pelzo" --version 2>/dev/null)" = "pelzo 1.00" ] ||
    fail "the packed pelzo does not say its version"
fi
echo "deb test: ok"
