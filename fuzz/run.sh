#!/bin/sh
# Builds the fuzz targets with clang and runs each for a while.
#
#   fuzz/run.sh [-m] SECONDS [TARGET...]
#
# Each target starts from its saved corpus (fuzz/corpus/TARGET) and keeps
# what it finds in build-fuzz/corpus/TARGET; with -m the finds are merged,
# minimised, into the saved corpus. A crash, a sanitizer report or a failed
# oracle stops with the input saved under build-fuzz/ and exit status 1.
# The last lines of each run give its executions and executions per second.
set -eu
cd "$(dirname "$0")/.."
merge=0
if [ "${1:-}" = "-m" ]; then merge=1; shift; fi
seconds=${1:?usage: fuzz/run.sh [-m] SECONDS [TARGET...]}
shift
build=build-fuzz

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is needed (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 4 >/dev/null

targets=${*:-$(sed -n '/^set(fuzz_targets/,/^)/p' fuzz/CMakeLists.txt | sed '1d;$d')}
status=0
for t in $targets; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  echo "== $t ($seconds s)"
  if ! "$build/fuzz/${t}_fuzzer" "$build/corpus/$t" "fuzz/corpus/$t" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t/" >"$build/$t.log" 2>&1; then
    status=1
    grep -E 'ERROR|SUMMARY|oracle|Test unit written' "$build/$t.log" | head -20
  fi
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$build/$t.log" || true
  if [ $merge = 1 ]; then
    "$build/fuzz/${t}_fuzzer" -merge=1 "fuzz/corpus/$t" "$build/corpus/$t" >/dev/null 2>&1
  fi
done
exit $status
