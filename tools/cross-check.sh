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
  if run "$other" dump "$table" | grep -q '"NOM":"ÉTIENNE".*"REMARQUES":"Remarque de ÉTIENNE, écrite par '"$maker"'"'; then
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
for call in "export $table --postgres host=/nowhere" "list --database host=/nowhere"; do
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
echo "cross-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
