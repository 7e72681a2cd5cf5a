#!/usr/bin/env bash
# Compares the test names CTest lists in two build folders (two clean builds of one tree), for
# the labels given: test history and --rerun-failed rely on names that do not change from one
# build to the next. Fails when the lists differ or when a name carries parameter bytes.
set -euo pipefail
first=$1 second=$2 labels=$3
names() { (cd "$1" && ctest -N -L "$labels" 2>/dev/null) | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }
a=$(names "$first")
b=$(names "$second")
if [ -z "$a" ]; then
  echo "no tests listed in $first for the labels $labels" >&2
  exit 1
fi
if grep -q 'GetParam()\|object <' <<<"$a"; then
  echo "test names carry parameter values:" >&2
  grep 'GetParam()\|object <' <<<"$a" | head -5 >&2
  exit 1
fi
if [ "$a" != "$b" ]; then
  echo "the test names differ between $first and $second:" >&2
  diff <(echo "$a") <(echo "$b") | head -20 >&2
  exit 1
fi
echo "test names: $(wc -l <<<"$a") names, the same in $first and $second"
