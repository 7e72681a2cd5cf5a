#!/usr/bin/env bash
# Files are the same on both systems: a table made, indexed and filled (memo included) by one
# system's dbftool dumps, walks and checks identically with the other's, and each system keeps
# the other's index in order when it appends.
#
#   cross-check.sh LINUX_DBFTOOL WINDOWS_DBFTOOL.exe     (wine's variables set by the caller)
set -euo pipefail
linux_tool=$1
windows_tool=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
passed=0
failed=0

run() {  # run SYSTEM ARGS...
  local system=$1
  shift
  if [ "$system" = linux ]; then "$linux_tool" "$@"; else wine "$windows_tool" "$@"; fi
}

expect_same() {  # expect_same WHAT COMMAND ARGS...
  local what=$1
  shift
  if run linux "$@" >"$dir/linux.out" 2>&1 && run windows "$@" >"$dir/windows.out" 2>&1 &&
    cmp -s "$dir/linux.out" "$dir/windows.out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what: the two systems answer differently"
    diff "$dir/linux.out" "$dir/windows.out" | head -20 || true
  fi
}

# French names where the two systems' own collations disagree (hyphen, apostrophe, blanks,
# accents, case).
first_names=("VERGNE-LAURAGUAIS" "D'ARTOIS" "DARTOIS" "VERGNES" "LE GOFF" "LEGOFF" "ÉTIENNE"
  "ETIENNE" "Étienne" "DE LA TOUR" "DELATOUR" "O'NEIL" "ONEIL" "MÜLLER" "MULLER")
second_names=("BOUCHÉ" "BOUCHE" "BOUCHER" "ÇA" "CZ" "L'HERMITE" "LHERMITE" "LE-NOIR" "LENOIR"
  "GRÂCE" "GRACE" "D'ABOVILLE" "DABOVILLE" "ÆBERHARD" "ABERHARD")

for maker in linux windows; do
  if [ "$maker" = linux ]; then other=windows; else other=linux; fi
  table="$dir/$maker/talvoren.dbf"
  mkdir -p "$dir/$maker"
  run "$maker" install-data "$dir/$maker" >/dev/null
  run "$maker" index "$table" NOM NOM >/dev/null
  for name in "${first_names[@]}"; do
    run "$maker" append "$table" "NOM=$name" "PRENOM=Anne" "TAILLE=170" \
      "REMARQUES=Remarque de $name, écrite par $maker" >/dev/null
  done
  # The other system appends to the same files: its keys go into the maker's index.
  for name in "${second_names[@]}"; do
    run "$other" append "$table" "NOM=$name" "PRENOM=Zoé" "TAILLE=165" \
      "REMARQUES=Remarque de $name, écrite par $other" >/dev/null
  done
  expect_same "dump of a table made by $maker" dump "$table"
  expect_same "info of a table made by $maker" info "$table" --json
  expect_same "name order of a table made by $maker" walk "$table" NOM
  expect_same "reverse name order of a table made by $maker" walk "$table" NOM --reverse
  expect_same "check of a table made by $maker" check "$table"
  expect_same "seek in a table made by $maker" seek "$table" NOM "D'ARTOIS"
  # Names and memos came through whole, accents included.
  run "$other" dump "$table" >"$dir/dump.out"
  if grep -q '"NOM":"ÉTIENNE".*"REMARQUES":"Remarque de ÉTIENNE, écrite par '"$maker"'"' "$dir/dump.out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $other does not read the accented name and memo that $maker wrote"
  fi
  if ! run "$maker" check "$table" >/dev/null 2>&1; then
    failed=$((failed + 1))
    echo "FAILED: the index of the table made by $maker is not sound after both appended"
  else
    passed=$((passed + 1))
  fi
done
# The index files themselves: the same rows appended in the same order give the same tree.
if cmp -s <(run linux walk "$dir/linux/talvoren.dbf" NOM | sed 's/"recno":[0-9]*,//') \
  <(run windows walk "$dir/windows/talvoren.dbf" NOM | sed 's/"recno":[0-9]*,//'); then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: the two systems put the same names in different orders"
fi
# The exports: the same file from both systems (written through the output file, put in place
# once complete).
table="$dir/linux/talvoren.dbf"
for format in csv excel-fr sql; do
  case $format in
  csv) options=(--csv "$dir/@.out") ;;
  excel-fr) options=(--csv "$dir/@.out" --excel-fr) ;;
  sql) options=(--sql "$dir/@.out") ;;
  esac
  if run linux export "$table" "${options[@]/@/linux-$format}" >/dev/null 2>&1 &&
    run windows export "$table" "${options[@]/@/windows-$format}" >/dev/null 2>&1 &&
    cmp -s "$dir/linux-$format.out" "$dir/windows-$format.out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: export ($format): the two systems write different files"
    diff "$dir/linux-$format.out" "$dir/windows-$format.out" | head -20 || true
  fi
done
# The Windows dbftool is built without SQLite: --sqlite is refused, and no file is left.
status=0
run windows export "$table" --sqlite "$dir/windows.sqlite" >"$dir/sqlite.out" 2>&1 || status=$?
if [ "$status" -eq 1 ] && [ ! -e "$dir/windows.sqlite" ] &&
  grep -qx 'This dbftool was built without SQLite: --sqlite is not available; use --csv or --sql.' \
    "$dir/sqlite.out"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: export --sqlite on Windows: exit status $status, answer:"
  head -5 "$dir/sqlite.out"
fi
# Nor has it the server mode (no libpq for MinGW here): --postgres and --database are refused.
no_server='This dbftool was built without the server mode (no libpq in this build): --database and --postgres are not available.'
for call in "export $table --postgres host=/nowhere" "list --database host=/nowhere" \
  "dump --database host=/nowhere" "seek --database host=/nowhere NOM X"; do
  status=0
  # shellcheck disable=SC2086
  run windows $call >"$dir/server.out" 2>&1 || status=$?
  if [ "$status" -eq 1 ] && grep -qxF "$no_server" "$dir/server.out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $call on Windows: exit status $status, answer:"
    head -5 "$dir/server.out"
  fi
done

check() {  # check WHAT COMMAND...: passes when the command succeeds
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

# Paths with accents reach every command whole on Windows (wide names end to end).
accented="$dir/données été"
mkdir -p "$accented"
check "create in a folder with accents" run windows create "$accented/clé.dbf" NOM:C:20 NAISSANCE:D \
  TAILLE:N:5:1 NOTES:M
check "append in a folder with accents" run windows append "$accented/clé.dbf" NOM=Noël \
  NAISSANCE=05/06/1977 TAILLE=1,5 "NOTES=Mémo"
printf 'NOM;TAILLE\r\nÉlise;2,5\r\n' >"$accented/entrée.csv"
check "import from a folder with accents" run windows import "$accented/clé.dbf" \
  "$accented/entrée.csv"
check "list in a folder with accents" run windows list "$accented/clé.dbf" --filter "TAILLE > 2"
check "export into a folder with accents" run windows export "$accented/clé.dbf" --csv \
  "$accented/sortie é.csv"
check "the export is there" test -s "$accented/sortie é.csv"
expect_same "dump of a table in a folder with accents" dump "$accented/clé.dbf"
expect_same "info of a table in a folder with accents" info "$accented/clé.dbf"

# Regional settings other than French (month first, a decimal point): the Windows dbftool
# reads and writes the same forms as on Linux. The prefix's settings are put back after.
intl='HKCU\Control Panel\International'
saved_date=$(wine reg query "$intl" /v sShortDate 2>/dev/null | tr -d '\r' | awk '$1 == "sShortDate" {print $3}')
saved_decimal=$(wine reg query "$intl" /v sDecimal 2>/dev/null | tr -d '\r' | awk '$1 == "sDecimal" {print $3}')
restore_settings() {
  if [ -n "$saved_date" ]; then
    wine reg add "$intl" /v sShortDate /d "$saved_date" /f >/dev/null 2>&1
  else
    wine reg delete "$intl" /v sShortDate /f >/dev/null 2>&1 || true
  fi
  if [ -n "$saved_decimal" ]; then
    wine reg add "$intl" /v sDecimal /d "$saved_decimal" /f >/dev/null 2>&1
  else
    wine reg delete "$intl" /v sDecimal /f >/dev/null 2>&1 || true
  fi
}
trap 'restore_settings; rm -rf "$dir"' EXIT
wine reg add "$intl" /v sShortDate /d MM/dd/yyyy /f >/dev/null 2>&1
wine reg add "$intl" /v sDecimal /d . /f >/dev/null 2>&1
regional="$dir/regional"
mkdir -p "$regional"
run linux create "$regional/t.dbf" NOM:C:20 NAISSANCE:D TAILLE:N:5:1 >/dev/null
run windows append "$regional/t.dbf" NOM=MAI NAISSANCE=05/06/1977 TAILLE=1,5 >/dev/null 2>&1 || true
check "a date typed 05/06/1977 under month-first settings is 5 June" \
  grep -q '"NAISSANCE":"1977-06-05","TAILLE":1.5' <(run linux dump "$regional/t.dbf")
expect_same "the CSV for Excel under month-first settings" export "$regional/t.dbf" --csv - --excel-fr
run windows export "$regional/t.dbf" --csv "$regional/excel.csv" --excel-fr >/dev/null 2>&1 || true
run linux create "$regional/copy.dbf" NOM:C:20 NAISSANCE:D TAILLE:N:5:1 >/dev/null
check "the Windows dbftool imports its own CSV for Excel" \
  run windows import "$regional/copy.dbf" "$regional/excel.csv"
check "the import gives the same rows" \
  cmp -s <(run linux dump "$regional/t.dbf") <(run linux dump "$regional/copy.dbf")
restore_settings

# A reader that goes away: the Windows dbftool stops writing, exit status 1 without a word.
csv="$dir/many.csv"
{
  echo "NOM"
  for i in $(seq 1 5000); do echo "NAME$i"; done
} >"$csv"
run linux create "$dir/many.dbf" NOM:C:20 >/dev/null
run linux import "$dir/many.dbf" "$csv" >/dev/null 2>&1
set +o pipefail
wine "$windows_tool" dump "$dir/many.dbf" 2>"$dir/pipe.err" | head -1 >/dev/null
pipe_status=${PIPESTATUS[0]}
set -o pipefail
check "dump | head -1 on Windows stops with exit status 1 (it was $pipe_status)" \
  test "$pipe_status" -eq 1
check "dump | head -1 on Windows says nothing of the closed pipe" \
  test -z "$(grep dbftool "$dir/pipe.err")"

echo "cross-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
