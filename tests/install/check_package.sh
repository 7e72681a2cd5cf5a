#!/usr/bin/env bash
# Makes the Debian package from the build (CPack) in a temporary folder and checks its
# dependencies (found from the libraries) and its files.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; fail "cpack"; }
deb=$(find "$out" -maxdepth 1 -name 'talvoren_*.deb')
[ -n "$deb" ] || fail "no package made"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsqlite3 libicu libqt6widgets6 libqt6charts6 qt6-translations-l10n \
  fonts-liberation fonts-urw-base35; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/talvoren ./usr/bin/dbftool ./usr/share/talvoren/talvoren.dbf \
  ./usr/share/talvoren/talvoren.dbt ./usr/share/talvoren/Talvoren.html \
  ./usr/share/applications/example.talvoren.Talvoren.desktop \
  ./usr/share/metainfo/example.talvoren.Talvoren.metainfo.xml \
  ./usr/share/icons/hicolor/256x256/apps/talvoren.png ./usr/share/man/man1/dbftool.1.gz \
  ./usr/share/man/man1/talvoren.1.gz ./usr/share/doc/talvoren/copyright \
  ./usr/share/doc/talvoren/changelog.gz \
  ./usr/share/bash-completion/completions/dbftool; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done
# The description's lines begin with one blank, never with a stray list separator.
dpkg-deb -f "$deb" Description | grep -q '^ *;' && fail "the description has stray separators"
# lintian finds no error (its warnings and notes are shown).
lintian --fail-on error --no-tag-display-limit "$deb" >"$out/lintian.log" 2>&1 ||
  { cat "$out/lintian.log"; fail "lintian reports errors"; }
cat "$out/lintian.log"
echo "$(basename "$deb"): Depends: $depends"
