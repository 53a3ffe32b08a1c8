#!/bin/sh
# Opens the editor in a real host window and drives it with the mouse:
# jalv's GTK host on JACK's dummy driver, on a private Xvfb display.
#
#   window_test.sh BUNDLE_DIR SCREENSHOT_DIR
#
# Checks that the editor opens at its full design size on a 1920 x 1080
# screen, in Swedish on a Swedish system with no settings file, that it shows
# real content, that a click on the SV | EN toggle writes "en" to the settings
# file and that the window then looks different. Both screenshots are kept in
# SCREENSHOT_DIR (editor-sv.png, editor-en.png), with the about overlay that a
# click on the title block opens (editor-about.png).
set -eu

if [ "${1:-}" != "--inside" ]; then
    [ $# -eq 2 ] || { echo "usage: $0 BUNDLE_DIR SCREENSHOT_DIR" >&2; exit 2; }
    # xvfb-run -a can lose a race for a display number with another server
    # starting at the same moment; the inner run reports that as 75.
    for attempt in 1 2 3; do
        status=0
        xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" --inside "$1" "$2" || status=$?
        [ "$status" -ne 75 ] && exit "$status"
        echo "window test: display not usable, trying again" >&2
        sleep 1
    done
    exit 1
fi

BUNDLE=$2
xwininfo -root >/dev/null 2>&1 || exit 75
SHOTS=$3
URI="https://ostrelun.se/lv2/kvdv"
WORK=$(mktemp -d /tmp/kv_window.XXXXXX)
mkdir -p "$SHOTS" "$WORK/home"

export HOME="$WORK/home"
export LV2_PATH=$(dirname "$BUNDLE")
export JACK_DEFAULT_SERVER="kveditor_window"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
SETTINGS="$HOME/.config/Ostrelun/TRUMVALLA.settings"

JACKD_PID=""
JALV_PID=""
cleanup() {
    [ -n "$JALV_PID" ] && kill "$JALV_PID" 2>/dev/null && wait "$JALV_PID" 2>/dev/null
    [ -n "$JACKD_PID" ] && kill "$JACKD_PID" 2>/dev/null && wait "$JACKD_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

fail() {
    echo "window test: FAILED: $*" >&2
    [ -f "$WORK/jalv.log" ] && grep -v '^[[:space:]]*$\|^\[\]\|^##\|^	' "$WORK/jalv.log" | tail -20 >&2
    exit 1
}

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
JACKD_PID=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "jackd did not start"

# A Swedish system: with no settings file the editor opens in Swedish.
# -d prints the plug-in's messages to the host (line-buffered): the test
# sees in them when the editor takes mouse input.
LANG=sv_SE.UTF-8 stdbuf -oL jalv.gtk3 -d "$URI" >"$WORK/jalv.log" 2>&1 &
JALV_PID=$!

# The editor is the innermost window of the host with the editor's size.
editor_window() {
    xwininfo -root -tree 2>/dev/null | awk -v size="$1" '$0 ~ " " size "\\+" { id = $1 } END { print id }'
}

WIN=""
i=0
while [ $i -lt 100 ]; do
    kill -0 "$JALV_PID" 2>/dev/null || fail "jalv exited"
    WIN=$(editor_window 1280x864)
    [ -n "$WIN" ] && break
    sleep 0.2
    i=$((i + 1))
done
[ -n "$WIN" ] || { xwininfo -root -tree >&2; fail "no 1280x864 editor window appeared"; }

# The plug-in's window first appears on its own and is then embedded in the
# host's window below its menu bar: wait until the window and its place have
# stayed the same for a second before taking pictures or clicking.
place() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x "," y }'
}
LAST="" STABLE=0
i=0
while [ $i -lt 60 ] && [ $STABLE -lt 4 ]; do
    sleep 0.25
    WIN=$(editor_window 1280x864)
    NOW="$WIN@$(place "$WIN")"
    if [ "$NOW" = "$LAST" ]; then STABLE=$((STABLE + 1)); else STABLE=0; LAST=$NOW; fi
    i=$((i + 1))
done
[ $STABLE -ge 4 ] || fail "the editor window did not settle"

X=$(place "$WIN" | cut -d, -f1)
Y=$(place "$WIN" | cut -d, -f2)
echo "editor window $WIN at $X,$Y"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] || fail "editor window partly off screen at $X,$Y"

shot() {
    xwd -root -silent | convert xwd:- -crop "1280x864+$X+$Y" +repage "$1"
}

# Count the pixels of one exact colour.
count_colour() {
    convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format "%[fx:round(mean*w*h)]" info:
}

# Every wait below is for something to be seen, polling, with a time-out
# of 30 s: a slow machine takes longer but does not fail.
deadline() { END=$(($(date +%s) + 30)); }
in_time() { [ "$(date +%s)" -le "$END" ]; }

# The first paint: real content in the accent and background colours.
deadline
while :; do
    shot "$SHOTS/editor-sv.png"
    SIZE=$(identify -format "%wx%h" "$SHOTS/editor-sv.png")
    COLOURS=$(identify -format "%k" "$SHOTS/editor-sv.png")
    SODIUM=$(count_colour "$SHOTS/editor-sv.png" "#FF8A1F")
    GROUND=$(count_colour "$SHOTS/editor-sv.png" "#121314")
    [ "$COLOURS" -gt 100 ] && [ "$SODIUM" -gt 1000 ] && [ "$GROUND" -gt 20000 ] && break
    in_time || break
    sleep 0.3
done
[ "$SIZE" = "1280x864" ] || fail "screenshot is $SIZE"
echo "first screenshot: $COLOURS colours, $SODIUM sodium pixels, $GROUND background pixels"
[ "$COLOURS" -gt 100 ] || fail "only $COLOURS colours: no real content"
[ "$SODIUM" -gt 1000 ] || fail "only $SODIUM pixels of the accent colour"
[ "$GROUND" -gt 20000 ] || fail "only $GROUND pixels of the background colour"
[ ! -e "$SETTINGS" ] || fail "settings file written before any click"

# On a loaded machine the window can be shown before it takes mouse input.
# The mouse wheel on the master "Ut" knob (1187, 32) is harmless and shows
# in the plug-in's messages to the host: turn it one step up and one down
# until the host reports a change (both steps may fall into one report).
outs() { grep -c 'kvdv:out>' "$WORK/jalv.log" || true; }
deadline
TAKEN=0
while [ $TAKEN -eq 0 ] && in_time; do
    BEFORE=$(outs)
    xdotool mousemove $((X + 1187)) $((Y + 32)) click 4 click 5
    i=0
    while [ $i -lt 20 ]; do
        [ "$(outs)" -gt "$BEFORE" ] && { TAKEN=1; break; }
        sleep 0.1
        i=$((i + 1))
    done
done
[ $TAKEN -eq 1 ] || fail "the editor takes no mouse input"

# The toggle lies at (154, 14, 38, 14) in design coordinates. The file can
# appear before its content is written: wait for the content.
# Seen on a heavily loaded machine: the editor now and then ignores a click
# as if a button were still held. When no file has appeared after 10 s, a
# click on the empty margin above the panels (640, 4) releases it and the
# toggle is clicked again.
english() { grep -q 'name="sprak" val="en"' "$SETTINGS" 2>/dev/null; }
for attempt in 1 2 3; do
    [ $attempt -gt 1 ] && xdotool mousemove $((X + 640)) $((Y + 4)) click 1
    xdotool mousemove $((X + 173)) $((Y + 21)) click 1
    END=$(($(date +%s) + 10))
    until english || [ -e "$SETTINGS" ]; do
        in_time || break
        sleep 0.1
    done
    [ -e "$SETTINGS" ] && break
    echo "window test: click $attempt on the toggle not taken, trying again"
done
deadline
while in_time && ! english; do
    sleep 0.1
done
grep -q 'name="sprak" val="en"' "$SETTINGS" 2>/dev/null || fail "settings file does not hold en ($(cat "$SETTINGS" 2>/dev/null | tr -d '\n' | head -c 200))"
xdotool mousemove $((X + 640)) $((Y + 860)) # away from the toggle and its tooltip
# The editor is rebuilt in English a moment later: the title of the
# matrix panel (16, 704, 200, 22), which nothing animates, reads
# "MOD MATRIX" instead of "MOD-MATRIS".
title() {
    convert "$1" -crop 200x22+16+704 +repage "$2"
}
title "$SHOTS/editor-sv.png" "$WORK/title-sv.png"
deadline
while :; do
    shot "$SHOTS/editor-en.png"
    title "$SHOTS/editor-en.png" "$WORK/title-en.png"
    TITLE=$(compare -metric AE "$WORK/title-sv.png" "$WORK/title-en.png" null: 2>&1 || true)
    TITLE=${TITLE%% *}
    [ "${TITLE%.*}" -gt 50 ] && break
    in_time || break
    sleep 0.3
done
echo "matrix title differs in $TITLE pixels"
[ "${TITLE%.*}" -gt 50 ] || fail "the editor was not rebuilt in English ($TITLE pixels of the title changed)"
DIFF=$(compare -metric AE "$SHOTS/editor-sv.png" "$SHOTS/editor-en.png" null: 2>&1 || true)
DIFF=${DIFF%% *}
[ "$(identify -format "%wx%h" "$SHOTS/editor-en.png")" = "1280x864" ] || fail "second screenshot has another size"
echo "second screenshot differs in $DIFF pixels"
[ "${DIFF%.*}" -gt 2000 ] || fail "the window did not change after the language switch ($DIFF pixels)"

# The title block opens the about overlay; any click on it closes it again.
# The open overlay covers the language toggle too: no undimmed accent
# colour is left where the toggle is (154, 14, 38, 14).
# A click whose effect has not shown after 10 s is given again, after a
# click on the margin as above.
about_open() {
    shot "$SHOTS/editor-about.png"
    ABOUT=$(compare -metric AE "$SHOTS/editor-en.png" "$SHOTS/editor-about.png" null: 2>&1 || true)
    ABOUT=${ABOUT%% *}
    [ "${ABOUT%.*}" -gt 300000 ]
}
for attempt in 1 2 3; do
    [ $attempt -gt 1 ] && xdotool mousemove $((X + 640)) $((Y + 4)) click 1
    xdotool mousemove $((X + 60)) $((Y + 30)) click 1
    END=$(($(date +%s) + 10))
    until about_open; do
        in_time || break
        sleep 0.3
    done
    about_open && break
    echo "window test: opening click $attempt not taken, trying again"
done
echo "about overlay changes $ABOUT pixels"
[ "${ABOUT%.*}" -gt 300000 ] || fail "the about overlay did not open ($ABOUT pixels)"
deadline
while :; do
    convert "$SHOTS/editor-about.png" -crop 38x14+154+14 +repage "$WORK/toggle.png"
    TOGGLE=$(count_colour "$WORK/toggle.png" "#FF8A1F")
    [ "$TOGGLE" -eq 0 ] && break
    in_time || break
    sleep 0.3
    shot "$SHOTS/editor-about.png"
done
echo "language toggle under the overlay: $TOGGLE accent pixels"
[ "$TOGGLE" -eq 0 ] || fail "the language toggle is drawn over the about overlay"
about_closed() {
    shot "$WORK/closed.png"
    CLOSED=$(compare -metric AE "$SHOTS/editor-about.png" "$WORK/closed.png" null: 2>&1 || true)
    CLOSED=${CLOSED%% *}
    [ "${CLOSED%.*}" -gt 300000 ]
}
for attempt in 1 2 3; do
    [ $attempt -gt 1 ] && xdotool mousemove $((X + 640)) $((Y + 4)) click 1
    xdotool mousemove $((X + 640)) $((Y + 700)) click 1
    END=$(($(date +%s) + 10))
    until about_closed; do
        in_time || break
        sleep 0.3
    done
    about_closed && break
    echo "window test: closing click $attempt not taken, trying again"
done
[ "${CLOSED%.*}" -gt 300000 ] || { cp "$WORK/closed.png" "$SHOTS/window-failure.png"; fail "the about overlay did not close ($CLOSED pixels)"; }

kill -0 "$JALV_PID" 2>/dev/null || fail "jalv died"
echo "window test: passed"
