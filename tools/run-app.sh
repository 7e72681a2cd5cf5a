#!/usr/bin/env bash
# Starts the application: installs the delivered data into the data directory when no table is
# there (never overwriting one), then runs it, under a virtual display when there is none.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
data_dir="${HOME}/Talvoren"
mkdir -p "$data_dir"
if ! find "$data_dir" -maxdepth 1 -iname 'talvoren.dbf' | grep -q .; then
  echo "Installing the delivered table into $data_dir"
  "$build/dbftool" install-data "$data_dir"
fi
if ! find "$data_dir" -maxdepth 1 -iname 'talvoren.html' | grep -q .; then
  cp "$(dirname "$0")/../app/resources/Talvoren.html" "$data_dir/Talvoren.html"
fi
# The working folder, where the exam list's export lands, is the user's home, not the checkout.
cd "$HOME"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: Talvoren runs under a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$build/app/talvoren"
fi
exec "$build/app/talvoren"
