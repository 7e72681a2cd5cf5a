#!/usr/bin/env bash
# Without the table, the start-up error box is on the screen with no splash over it, can be
# closed from the keyboard, and the program then ends with exit status 1.
#   startup_error_on_top.sh TALVOREN
source "$(dirname "$0")/wm_session.sh"
talvoren="$1"
export HOME="$work/home"
mkdir -p "$HOME/Talvoren"
"$talvoren" >"$work/talvoren.log" 2>&1 &
app_pid=$!
box=""
for _ in $(seq 200); do
  box="$(xdotool search --onlyvisible --name "Erreur d'application" 2>/dev/null | head -1 || true)"
  [ -n "$box" ] && break
  sleep 0.05
done
[ -n "$box" ] || { echo "no error box"; exit 1; }
sleep 0.3  # let a splash that would stay on top show itself
for id in $(visible_windows talvoren); do
  if [ "$(window_size "$id")" = "372x234" ]; then echo "the splash is still shown over the box"; exit 1; fi
done
# The box has the keyboard: Return presses its OK button.
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || xdotool windowfocus --sync "$box"
xdotool key Return
status=0
wait "$app_pid" || status=$?
app_pid=""
echo "exit status: $status"
[ "$status" -eq 1 ]
