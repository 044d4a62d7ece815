#!/bin/sh
# log_bench tells before it takes: its usage, a wrong case and --plan write
# nothing; a run says what it will write, and where, before it writes, and
# writes that.
#   bench_cli_test.sh LOG_BENCH
set -eu
bench=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "bench test: $*" >&2; exit 1; }
data=$work/data

# Runs log_bench with the words given; its status, standard output and
# standard error land in $status, $work/out and $work/err.
run() {
  status=0
  "$bench" "$@" >"$work/out" 2>"$work/err" || status=$?
}
nothing_written() { [ ! -e "$data" ] || fail "$1 wrote $(ls "$data")"; }

run --help --data "$data"
[ "$status" = 0 ] || fail "--help ended with $status"
grep -q '^usage: log_bench ' "$work/out" || fail "--help printed no usage: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--help said on standard error: $(cat "$work/err")"
nothing_written --help

run --data "$data" --cases usual,bogus
[ "$status" = 2 ] || fail "--cases bogus ended with $status"
grep -q 'usual punct short chat long lf archive utf8' "$work/err" ||
  fail "--cases bogus did not list the cases: $(cat "$work/err")"
nothing_written "--cases bogus"

for words in "--runs 0" "--sizes 0" "--sizes x" "--frob" "--data"; do
  # shellcheck disable=SC2086
  run $words
  [ "$status" = 2 ] || fail "$words ended with $status"
done

run --plan --data "$data" --sizes 1,2 --cases usual,utf8
[ "$status" = 0 ] || fail "--plan ended with $status: $(cat "$work/err")"
grep -qF "$data" "$work/out" || fail "--plan did not say where: $(cat "$work/out")"
grep -q '^  usual  *6 MiB in 4 logs$' "$work/out" || fail "--plan did not say how much: $(cat "$work/out")"
grep -q -- '--sizes 1, only the 1 MiB logs' "$work/out" || fail "--plan named no smaller run"
nothing_written --plan

# A run: the announcement comes before the first log is made, and names as
# many logs as are made.
run --data "$data" --sizes 1 --cases usual --runs 1
[ "$status" = 0 ] || fail "the run ended with $status: $(cat "$work/err")"
[ "$(sed -n 1p "$work/err")" = "log_bench: writes the synthetic logs in" ] ||
  fail "the run did not begin by saying what it writes: $(cat "$work/err")"
grep -q '^  usual  *2 MiB in 2 logs$' "$work/err" || fail "the run did not say how much"
[ "$(grep -c '^making ' "$work/err")" = 2 ] || fail "the run made other logs: $(cat "$work/err")"
[ "$(ls "$data")" = "$(printf 'forum-usual1.log\nforum-usual1.log.messages\nhomeparty-usual1.log\nhomeparty-usual1.log.messages\nid.lst')" ] ||
  fail "the run wrote $(ls "$data")"
grep -q '^korvanel forum-usual1.log ' "$work/out" || fail "no figures for korvanel: $(cat "$work/out")"

# A second run writes nothing and says so.
run --data "$data" --sizes 1 --cases usual --runs 1
grep -q '^log_bench: the logs are all made already' "$work/err" ||
  fail "the second run did not say the logs are there: $(cat "$work/err")"
if grep -q '^making ' "$work/err"; then fail "the second run made logs again"; fi
echo "bench test: ok"
