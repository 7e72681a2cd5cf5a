# A virtual display with a real window manager (Xvfb and openbox), for the tests that need one.
# Sourced by the tests: starts both, exports DISPLAY, and stops them when the test ends.
# Functions: visible_windows CLASS (ids), window_size ID ("WxH"), window_position ID ("X Y"),
# window_name ID.
set -euo pipefail
work="$(mktemp -d)"
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
x_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is there once it announces the desktops.
for _ in $(seq 100); do xdotool get_num_desktops >/dev/null 2>&1 && break; sleep 0.1; done
xdotool get_num_desktops >/dev/null

# Windows come and go while the tests look: a window gone meanwhile answers nothing.
visible_windows() { xdotool search --onlyvisible --classname "$1" 2>/dev/null || true; }
geometry() { xdotool getwindowgeometry --shell "$1" 2>/dev/null || true; }
window_size() { geometry "$1" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w "x" h}'; }
window_position() { geometry "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x " " y}'; }
window_name() { xdotool getwindowname "$1" 2>/dev/null || true; }
