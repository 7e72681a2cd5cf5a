#!/usr/bin/env bash
# make run installs only what building and running need; make test installs the rest too.
# Read from the commands make would run (make -n), nothing is installed here.
set -euo pipefail
root=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
packages_of() {  # the packages the first install-deps.sh line of `make -n TARGET` names
  local commands
  commands=$(make -s -n -C "$root" "$1" BUILD=/nonexistent)
  sed -n '/install-deps.sh/{s/.*install-deps.sh//p;q}' <<<"$commands" | tr ' ' '\n' |
    grep -v '^$' | sort -u
}
run=$(packages_of run)
test=$(packages_of test)
for needed in g++ cmake libicu-dev qt6-base-dev qt6-charts-dev libsqlite3-dev fonts-liberation \
  fonts-urw-base35 qt6-translations-l10n; do
  grep -qx "$needed" <<<"$run" || fail "make run does not install $needed"
done
for test_only in postgresql clang libclang-rt-14-dev libgtest-dev libgmock-dev python3-dbfread \
  gdal-bin lintian libreoffice-calc-nogui strace poppler-utils xdotool openbox clang-format-14; do
  grep -qx "$test_only" <<<"$run" && fail "make run installs $test_only, which only tests need"
  grep -qx "$test_only" <<<"$test" || fail "make test does not install $test_only"
done
for needed in $run; do
  grep -qx "$needed" <<<"$test" || fail "make test does not install $needed"
done
echo "make run: $(wc -l <<<"$run") packages; make test: $(wc -l <<<"$test")"
