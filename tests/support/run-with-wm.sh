#!/bin/sh
# Runs a test program on the X server of $DISPLAY under a window manager
# (openbox), as a user's desktop has one: it frames, places, maximises and
# closes the windows, and the program sees its answers arrive late, as they
# do there. The manager is started first, the test waits until it has taken
# the screen, and it is ended after the test with the test's exit code kept.
#   run-with-wm.sh <test program> [arguments...]
set -u

if ! command -v openbox >/dev/null 2>&1; then
  echo "run-with-wm.sh: openbox is not installed (tools/setup.sh installs it)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "run-with-wm.sh: no X display (run under xvfb-run)" >&2
  exit 1
fi

# The system's configuration, not the user's own: the tests rely on the
# standard keys (Alt+F4 closes) and mouse bindings (a double click on the
# title bar maximises).
config=/etc/xdg/openbox/rc.xml
if [ -f "$config" ]; then
  openbox --sm-disable --config-file "$config" >/dev/null 2>&1 &
else
  openbox --sm-disable >/dev/null 2>&1 &
fi
wm=$!

# A window manager announces itself on the root window once it manages the
# screen. On a loaded machine (a test run with many jobs) that can take many
# seconds: wait up to a minute.
deadline=$(($(date +%s) + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  if [ "$(date +%s)" -gt "$deadline" ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "run-with-wm.sh: openbox did not take the screen" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.05
done

"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$rc"
