#!/bin/sh
# Runs a test program on an X server of its own (Xvfb) under a window manager
# (openbox), as a user's desktop has one: it frames, places, maximises and
# closes the windows, and the program sees its answers arrive late, as they
# do there. The server, then the manager are started, the test waits until
# the manager has taken the screen, and both are ended after the test with
# the test's exit code kept.
#   run-with-wm.sh [--no-wm] <test program> [arguments...]
#
# The server picks its own free display (-displayfd) and says which: many of
# these run at once in a test run, and choosing a number beforehand (as
# xvfb-run -a does) lets two runs take the same one, so that a test finds the
# other's window manager on its screen.
set -u

wm_wanted=1
if [ "${1:-}" = "--no-wm" ]; then
  wm_wanted=0
  shift
fi
for tool in Xvfb xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-with-wm.sh: $tool is not installed (tools/setup.sh installs it)" >&2
    exit 1
  fi
done
if [ "$wm_wanted" = 1 ] && ! command -v openbox >/dev/null 2>&1; then
  echo "run-with-wm.sh: openbox is not installed (tools/setup.sh installs it)" >&2
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavix-x.XXXXXX") || exit 1
server=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server writes its display number, and a newline, once it accepts
# clients. A loaded machine (a test run with many jobs) can take many
# seconds: wait up to a minute.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
server=$!
deadline=$(($(date +%s) + 60))
until grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; do
  if [ "$(date +%s)" -gt "$deadline" ] || ! kill -0 "$server" 2>/dev/null; then
    echo "run-with-wm.sh: Xvfb did not start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY

if [ "$wm_wanted" = 1 ]; then
  # The system's configuration, not the user's own: the tests rely on the
  # standard keys (Alt+F4 closes) and mouse bindings (a double click on the
  # title bar maximises).
  config=/etc/xdg/openbox/rc.xml
  if [ -f "$config" ]; then
    openbox --sm-disable --config-file "$config" >"$tmp/openbox.log" 2>&1 &
  else
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  fi
  wm=$!
  # A window manager announces itself on the root window once it manages
  # the screen.
  deadline=$(($(date +%s) + 60))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if [ "$(date +%s)" -gt "$deadline" ] || ! kill -0 "$wm" 2>/dev/null; then
      echo "run-with-wm.sh: openbox did not take the screen:" >&2
      cat "$tmp/openbox.log" >&2
      exit 1
    fi
    sleep 0.05
  done
fi

"$@"
rc=$?
exit "$rc"
