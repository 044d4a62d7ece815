#!/bin/sh
# Wine's server for the tests under Wine, started before them and stopped
# after them.
#
# The first Windows program run in a Wine prefix starts the prefix's server
# and services, which outlive it and keep the standard streams it had. When
# that program is a test's, CTest reads the test's output until the last of
# those processes ends, after the whole run: a test of a second lasts for
# minutes. Started here with their streams on /dev/null, they hold no test's.
#   wine_server.sh start|stop PREFIX RUNNER...
# PREFIX is the build's Wine prefix, RUNNER the command that runs a Windows
# program (wine and its settings).
set -eu
action=$1
WINEPREFIX=$2
export WINEPREFIX
shift 2
case $action in
  start)
    wineserver -k 2>/dev/null || true
    # Left running for a minute after the last program ends, in case the
    # stop is never run (an interrupted ctest).
    wineserver -p60 </dev/null >/dev/null 2>&1
    "$@" wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "wine_server.sh: start or stop, not $action" >&2
    exit 2
    ;;
esac
