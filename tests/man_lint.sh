#!/bin/sh
# The manual pages render without a single warning.
#   man_lint.sh PAGE...
set -eu
status=0
for page in "$@"; do
  warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:"
    echo "$warnings"
    status=1
  fi
done
exit $status
