#!/bin/sh
# The standalone application on a private Xvfb display and a private JACK
# server (dummy driver): it opens its window with the editor, takes JACK as
# its audio device and passes a click from its inputs to its outputs. The
# screenshot is kept as SCREENSHOT_DIR/standalone.png. Every process started
# here is stopped here.
#
#   standalone_test.sh APP SCREENSHOT_DIR
set -eu

if [ "${1:-}" != "--inside" ]; then
    [ $# -eq 2 ] || { echo "usage: $0 APP SCREENSHOT_DIR" >&2; exit 2; }
    # xvfb-run -a can lose a race for a display number; the inner run reports that as 75.
    for attempt in 1 2 3; do
        status=0
        xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" --inside "$1" "$2" || status=$?
        [ "$status" -ne 75 ] && exit "$status"
        echo "standalone test: display not usable, trying again" >&2
        sleep 1
    done
    exit 1
fi

APP=$2
SHOTS=$3
xwininfo -root >/dev/null 2>&1 || exit 75
WORK=$(mktemp -d /tmp/kv_standalone.XXXXXX)
mkdir -p "$SHOTS" "$WORK/home/.config"

export HOME="$WORK/home"
export JACK_DEFAULT_SERVER="kvstandalone_$$"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
CLIENT="KVOR Divo"

JACKD_PID="" APP_PID="" METRO_PID=""
cleanup() {
    for p in $METRO_PID $APP_PID $JACKD_PID; do kill "$p" 2>/dev/null || true; done
    for p in $METRO_PID $APP_PID $JACKD_PID; do wait "$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

fail() {
    echo "standalone test: FAILED: $*" >&2
    [ -f "$WORK/app.log" ] && tail -20 "$WORK/app.log" >&2
    exit 1
}

jackd --no-realtime -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
JACKD_PID=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "jackd did not start"

# The application's settings: JACK as the audio device, the input not muted
# (the application mutes it by default against feedback through speakers).
cat >"$HOME/.config/KVOR Divo.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
XML

LANG=en_GB.UTF-8 "$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!

# Its JACK ports.
i=0
while [ $i -lt 150 ]; do
    kill -0 "$APP_PID" 2>/dev/null || fail "the application exited"
    [ "$(jack_lsp 2>/dev/null | grep -c "^$CLIENT:")" -ge 4 ] && break
    sleep 0.2
    i=$((i + 1))
done
PORTS=$(jack_lsp 2>/dev/null | grep "^$CLIENT:" || true)
for p in in_1 in_2 out_1 out_2; do
    echo "$PORTS" | grep -qx "$CLIENT:$p" || fail "no JACK port $CLIENT:$p (have: $PORTS)"
done

# Its window, at least as large as the smallest editor.
WIN=""
i=0
while [ $i -lt 100 ]; do
    WIN=$(xdotool search --onlyvisible --name "^$CLIENT\$" 2>/dev/null | head -n 1 || true)
    [ -n "$WIN" ] && break
    sleep 0.2
    i=$((i + 1))
done
[ -n "$WIN" ] || { xwininfo -root -tree >&2; fail "no window named $CLIENT"; }
sleep 2 # first paint of the editor
W=$(xwininfo -id "$WIN" | awk '/Width:/ { print $2 }')
H=$(xwininfo -id "$WIN" | awk '/Height:/ { print $2 }')
[ "$W" -ge 700 ] && [ "$H" -ge 470 ] || fail "the window is only ${W}x${H}"
xwd -root -silent | convert xwd:- "$SHOTS/standalone.png"
COLOURS=$(identify -format "%k" "$SHOTS/standalone.png")
[ "$COLOURS" -gt 100 ] || fail "only $COLOURS colours on the screen: no editor"
# The editor's accent colour covers a good part of it.
SODIUM=$(convert "$SHOTS/standalone.png" -fill black +opaque "#FF8A1F" -fill white -opaque "#FF8A1F" -format "%[fx:round(mean*w*h)]" info:)
[ "$SODIUM" -gt 500 ] || fail "only $SODIUM pixels of the editor's accent colour"

# Audio: a click into its inputs comes out of its outputs.
jack_metro -n kvsmetro -b 480 -a 0.5 >/dev/null 2>&1 &
METRO_PID=$!
i=0
while [ $i -lt 50 ]; do
    jack_lsp 2>/dev/null | grep -q '^kvsmetro:' && break
    sleep 0.1
    i=$((i + 1))
done
METRO_PORT=$(jack_lsp 2>/dev/null | grep '^kvsmetro:' | head -n 1)
[ -n "$METRO_PORT" ] || fail "no click source"
jack_connect "$METRO_PORT" "$CLIENT:in_1" || fail "cannot connect the left input"
jack_connect "$METRO_PORT" "$CLIENT:in_2" || fail "cannot connect the right input"
timeout 20 jack_rec -f "$WORK/out.wav" -d 2 -b 16 "$CLIENT:out_1" "$CLIENT:out_2" >/dev/null 2>&1 \
    || fail "recording the outputs failed"
kill -0 "$APP_PID" 2>/dev/null || fail "the application died while playing"
NONZERO=$(od -An -v -t d2 -j 100 "$WORK/out.wav" | tr -s ' ' '\n' | grep -v '^$' | grep -cv '^0$')
[ "$NONZERO" -gt 1000 ] || fail "the outputs are silent ($NONZERO non-zero samples)"

echo "standalone: window ${W}x${H} with $COLOURS colours ($SHOTS/standalone.png), $NONZERO non-zero output samples in 2 s"
