#!/bin/sh
# The editor in Ardour 7's real GUI (the ardour binary), on a private Xvfb
# display with Ardour's "None (Dummy)" audio backend: Ardour opens the
# plug-in's window on loading a session, and the editor is resized with its
# scale button (100 % -> 60 % -> 70 %), its corner (inwards) and by resizing
# Ardour's window (1000 x 700, wider, taller, below the editor's minimum and
# back). After each step the editor fills the window's area at its aspect
# ratio with its top left at the area's top left (tests/editor/
# ardour_resize_test.py, which prints the geometry of every step).
# Skipped (exit 0, with the reason) only when Ardour's GUI does not start at
# all. Takes about a minute after the build.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
. "$ROOT/tests/ardour/common.sh"

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1 || ! command -v ardour >/dev/null 2>&1; then
    fail "xvfb-run, xdotool and Ardour's GUI (ardour) are needed"
fi

KV_SESSION_DIR="$tmp/session" KV_SESSION_NAME=check \
    timeout 120 ardour7-lua "$ROOT/tests/editor/ardour_session.lua" >"$tmp/session.log" 2>&1 \
    || fail "ardour7-lua could not build the session"

status=0
timeout 600 python3 "$ROOT/tests/editor/ardour_resize_test.py" "$tmp/session/check.ardour" "$BUILD/screenshots" || status=$?
case $status in
    0) echo "ardour-gui: passed" ;;
    77) echo "ardour-gui: SKIPPED: Ardour's GUI did not start on this machine (see above)"; exit 0 ;;
    *) fail "the editor in Ardour's plug-in window (exit $status)" ;;
esac
