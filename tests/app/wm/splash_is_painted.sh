#!/usr/bin/env bash
# Under a window manager the splash is on the screen, painted, before the start-up pause ends
# (it used to be mapped only after the pause, or never painted).
#   splash_is_painted.sh TALVOREN DBFTOOL SCREEN_PROBE
source "$(dirname "$0")/wm_session.sh"
talvoren="$1" dbftool="$2" probe="$3"
export HOME="$work/home"
mkdir -p "$HOME/Talvoren"
"$dbftool" install-data "$HOME/Talvoren" >/dev/null
"$talvoren" >"$work/talvoren.log" 2>&1 &
app_pid=$!
painted=no
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ]; do
  for id in $(visible_windows talvoren); do
    if [ "$(window_size "$id")" = "372x234" ]; then
      read -r x y <<<"$(window_position "$id")"
      colours="$("$probe" "$x" "$y" 372 234 || echo 0)"
      [ "$colours" -gt 20 ] && painted=yes
    elif window_name "$id" | grep -q "TALVOREN DBF"; then
      main=yes
    fi
  done
  [ "$painted" = yes ] || [ "${main:-}" = yes ] && break
  sleep 0.05
done
echo "splash painted: $painted"
if [ "$painted" != yes ]; then
  echo "main window seen: ${main:-no}; windows of the program:"
  for id in $(visible_windows talvoren); do echo "  $id $(window_size "$id") $(window_name "$id")"; done
  echo "program output:"
  cat "$work/talvoren.log"
  exit 1
fi
