#!/bin/sh
# Builds the fuzz targets with clang and runs each for a while.
#
#   fuzz/run.sh [-m] [-j JOBS] SECONDS [TARGET...]
#
# Each target starts from its saved corpus (fuzz/corpus/TARGET) and the
# inputs of past findings (fuzz/regressions/TARGET), and keeps what it finds
# in build-fuzz/corpus/TARGET; with -m the finds are merged, minimised, into
# the saved corpus. -j runs that many targets at once (default 1). A crash, a
# sanitizer report or a failed oracle is reported with the input saved under
# build-fuzz/artifacts/TARGET/, and the script ends with status 1. For each
# target the last lines give its executions and executions per second; the
# whole output of a run is in build-fuzz/TARGET.log.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
merge=0
jobs=1
while :; do
  case "${1:-}" in
    -m) merge=1; shift ;;
    -j) jobs=${2:?-j needs a number}; shift 2 ;;
    *) break ;;
  esac
done
seconds=${1:?usage: fuzz/run.sh [-m] [-j JOBS] SECONDS [TARGET...]}
shift
build=$root/build-fuzz
# The targets write their files in a scratch directory under TMPDIR; in
# memory, the data files' fsync costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
  export TMPDIR
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is needed (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 4 >/dev/null

targets=${*:-$(sed -n '/^set(fuzz_targets/,/^)/p' fuzz/CMakeLists.txt | sed '1d;$d')}

# Runs one target; its result goes to build-fuzz/TARGET.status.
run_one() {
  t=$1
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$root/fuzz/corpus/$t"
  set -- "$build/corpus/$t" "$root/fuzz/corpus/$t"
  if [ -d "$root/fuzz/regressions/$t" ]; then set -- "$@" "$root/fuzz/regressions/$t"; fi
  if "$build/fuzz/${t}_fuzzer" "$@" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" >"$build/$t.log" 2>&1; then
    echo 0 >"$build/$t.status"
  else
    echo 1 >"$build/$t.status"
  fi
  if [ $merge = 1 ]; then
    "$build/fuzz/${t}_fuzzer" -merge=1 -use_counters=0 "$root/fuzz/corpus/$t" "$build/corpus/$t" \
      >"$build/$t.merge.log" 2>&1 || echo 1 >"$build/$t.status"
  fi
}

running=0
for t in $targets; do
  if [ ! -x "$build/fuzz/${t}_fuzzer" ]; then
    echo "fuzz: no target $t" >&2
    exit 1
  fi
  run_one "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

status=0
for t in $targets; do
  echo "== $t ($seconds s)"
  if [ "$(cat "$build/$t.status")" != 0 ]; then
    status=1
    grep -E 'ERROR|SUMMARY|oracle|Test unit written|^MS:' "$build/$t.log" | head -20
  fi
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$build/$t.log" || true
done
exit $status
