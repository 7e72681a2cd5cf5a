#!/usr/bin/env bash
# Installs the build into a staging folder and checks every installed file: the programs, the
# desktop entry and AppStream file (validated), the icons, the man pages, the completion, and
# the delivered data, which the installed application copies into a new data folder at its
# first start.
set -euo pipefail
build=$1
stage=$(mktemp -d)
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$stage/root/usr"

for f in bin/talvoren bin/dbftool \
  share/applications/example.talvoren.Talvoren.desktop \
  share/metainfo/example.talvoren.Talvoren.metainfo.xml \
  share/man/man1/dbftool.1.gz share/man/man1/talvoren.1.gz \
  share/doc/talvoren/copyright share/doc/talvoren/changelog.gz \
  share/bash-completion/completions/dbftool \
  share/talvoren/talvoren.dbf share/talvoren/talvoren.dbt share/talvoren/Talvoren.html; do
  [ -s "$usr/$f" ] || fail "$f is not installed"
done
for side in 16 22 24 32 48 64 128 256; do
  icon="$usr/share/icons/hicolor/${side}x${side}/apps/talvoren.png"
  [ -s "$icon" ] || fail "no icon of $side pixels"
  python3 - "$icon" "$side" <<'PY' || fail "icon $side is not a PNG of its size"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
side = int(sys.argv[2])
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
assert struct.unpack(">II", data[16:24]) == (side, side), "wrong size"
PY
done
[ -z "$(find "$usr" -name '*.a' -o -name '*_test' -o -name 'talvoren_screenshots')" ] ||
  fail "build-only files are installed"

desktop-file-validate "$usr/share/applications/example.talvoren.Talvoren.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/example.talvoren.Talvoren.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$usr/share/metainfo/example.talvoren.Talvoren.metainfo.xml"
for page in dbftool talvoren; do
  if command -v groff >/dev/null; then
    warnings=$(zcat "$usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "man page $page: $warnings"
  fi
done

"$usr/bin/dbftool" --version | grep -q '^dbftool (Talvoren) [0-9]' || fail "dbftool --version"
# talvoren --version and --help print and end, without a display and without a window.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 20 "$usr/bin/talvoren" --version) ||
  fail "talvoren --version did not end by itself"
[ "$version" = "talvoren (Talvoren) $("$usr/bin/dbftool" --version | cut -d' ' -f3)" ] ||
  fail "talvoren --version says: $version"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 20 "$usr/bin/talvoren" --help |
  grep -q '^usage : talvoren' || fail "talvoren --help"

# The manual page and the completion come from the commands themselves: every command's usage
# line and every option of its help are in the page, and the completion offers each option.
page=$(zcat "$usr/share/man/man1/dbftool.1.gz" | groff -man -Tutf8 -rLL=5000n -rHY=0 2>/dev/null |
  sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
for section in "EXIT STATUS" EXAMPLES "OPTIONS OF EVERY COMMAND"; do
  grep -q "^$section" <<<"$page" || fail "the man page has no $section"
done
commands=$("$usr/bin/dbftool" help | sed -n 's/^  dbftool \([a-z-]*\) .*/\1/p')
[ "$(wc -l <<<"$commands")" -ge 16 ] || fail "dbftool help lists: $commands"
for command in $commands; do
  usage=$("$usr/bin/dbftool" help "$command" | sed -n '1s/^usage: dbftool [a-z-]* //p')
  grep -qF -- "$usage" <<<"$page" || fail "the man page lacks the usage of $command: $usage"
  example=$("$usr/bin/dbftool" help "$command" | sed -n '/^example:/{n;s/^  //p}')
  grep -qF -- "$example" <<<"$page" || fail "the man page lacks the example of $command"
done
"$usr/bin/dbftool" info --json "$usr/share/talvoren/talvoren.dbf" |
  grep -q '"record_count":0' || fail "the delivered table is not an empty table"

# The completion: commands, each command's options, tables (whatever the case of .dbf).
mkdir -p "$stage/files" && touch "$stage/files/a.dbf" "$stage/files/B.DBF" "$stage/files/x.csv"
completions=$(cd "$stage/files" && bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  complete_words() {
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    COMPREPLY=(); _dbftool dbftool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "; echo
  }
  complete_words dbftool ex
  complete_words dbftool export ""
  complete_words dbftool export a.dbf --s
  complete_words dbftool import a.dbf ""
  complete_words dbftool help re
  complete_words dbftool export a.dbf --sql x.sql --k
  complete_words dbftool import a.dbf x.csv --encoding w
  complete_words dbftool seek a.dbf NOM --q' _ "$usr/share/bash-completion/completions/dbftool")
expected='export 
B.DBF a.dbf 
--sql --sqlite 
x.csv 
reindex 
--keep-names 
windows-1252 
--quiet '
[ "$completions" = "$expected" ] || fail "completion gives: $completions"

# The installed application at its first start: no data folder yet.
home="$stage/home"
mkdir -p "$home"
HOME="$home" QT_QPA_PLATFORM=offscreen "$usr/bin/talvoren" >/dev/null 2>&1 &
app_pid=$!
for _ in $(seq 1 300); do
  [ -f "$home/Talvoren/talvoren.dbf" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
for f in talvoren.dbf talvoren.dbt Talvoren.html; do
  [ -f "$home/Talvoren/$f" ] || fail "the first start did not install $f"
done
cmp "$usr/share/talvoren/talvoren.dbt" "$home/Talvoren/talvoren.dbt" || fail "memo file differs"
cmp "$usr/share/talvoren/Talvoren.html" "$home/Talvoren/Talvoren.html" || fail "help file differs"
echo "installed files complete"
