#!/bin/sh
# Prints the CPU cost of the open, idle editor: jalv's GTK host showing the
# editor against the console host with no editor, both on JACK's dummy
# driver (transport stopped, silence), on a private Xvfb display at 100 %
# scale. Each host runs 3 s to settle (after its editor window appeared),
# then its CPU time (all threads) is taken over SECONDS seconds (default
# 20). A measurement, not a pass/fail test.
#
#   idle_cpu.sh BUNDLE_DIR [SECONDS]
set -eu

# JACK's server table lives in /dev/shm: use a private one where allowed.
[ "${KV_PRIVATE_SHM:-}" = 1 ] || exec "$(dirname "$0")/../private-shm" sh "$0" "$@"

if [ "${1:-}" != "--inside" ]; then
    [ $# -ge 1 ] || { echo "usage: $0 BUNDLE_DIR [SECONDS]" >&2; exit 2; }
    exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" --inside "$1" "${2:-20}"
fi

BUNDLE=$2
SECS=$3
URI="https://ostrelun.se/lv2/kvdv"
WORK=$(mktemp -d /tmp/kv_cpu.XXXXXX)
mkdir -p "$WORK/home"
export HOME="$WORK/home"
export LV2_PATH=$(dirname "$BUNDLE")
export JACK_DEFAULT_SERVER="kveditor_cpu"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
TCK=$(getconf CLK_TCK)

JACKD_PID=""
HOST_PID=""
cleanup() {
    [ -n "$HOST_PID" ] && kill "$HOST_PID" 2>/dev/null && wait "$HOST_PID" 2>/dev/null
    [ -n "$JACKD_PID" ] && kill "$JACKD_PID" 2>/dev/null && wait "$JACKD_PID" 2>/dev/null
    exec 3>&- 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
JACKD_PID=$!
jack_wait -w -t 10 >/dev/null 2>&1 || { echo "jackd did not start" >&2; cat "$WORK/jackd.log" >&2; exit 1; }

XVFB_PID=$(tr -d ' ' < "/tmp/.X${DISPLAY#:}-lock" 2>/dev/null || echo "")

ticks() { # utime + stime of a process, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Runs a host in the background, lets it settle, prints its CPU over SECS
# seconds as a percentage of one core, and the X server's beside it.
measure() {
    label=$1
    shift
    "$@" <"$WORK/stdin" >"$WORK/host.log" 2>&1 &
    HOST_PID=$!
    # A host with an editor first shows it (at most 60 s on a loaded
    # machine); then each host gets 3 s to settle before the measurement.
    if [ "$WANT_WINDOW" = 1 ]; then
        i=0
        until xwininfo -root -tree 2>/dev/null | grep -q " 1280x864+"; do
            kill -0 "$HOST_PID" 2>/dev/null || break
            i=$((i + 1))
            [ $i -lt 300 ] || { echo "$label: no editor window" >&2; exit 1; }
            sleep 0.2
        done
    fi
    sleep 3
    kill -0 "$HOST_PID" 2>/dev/null || { echo "$label: host exited" >&2; cat "$WORK/host.log" >&2; exit 1; }
    a=$(ticks "$HOST_PID")
    xa=0; [ -n "$XVFB_PID" ] && xa=$(ticks "$XVFB_PID")
    sleep "$SECS"
    b=$(ticks "$HOST_PID")
    xb=0; [ -n "$XVFB_PID" ] && xb=$(ticks "$XVFB_PID")
    windows=$(xwininfo -root -tree 2>/dev/null | grep -c " 1280x864+" || true)
    kill "$HOST_PID"; wait "$HOST_PID" 2>/dev/null || true
    HOST_PID=""
    pct=$(awk -v d=$((b - a)) -v t="$TCK" -v s="$SECS" 'BEGIN { printf "%.2f", 100 * d / t / s }')
    xpct=$(awk -v d=$((xb - xa)) -v t="$TCK" -v s="$SECS" 'BEGIN { printf "%.2f", 100 * d / t / s }')
    printf '%-34s %6s %% of one core   (Xvfb %s %%; 1280x864 windows: %s)\n' "$label" "$pct" "$xpct" "$windows"
    LAST=$pct
}

# The console host reads commands from stdin: keep it open and silent.
mkfifo "$WORK/stdin"
exec 3<>"$WORK/stdin"

WANT_WINDOW=0 measure "jalv, no editor" jalv "$URI"
CLOSED=$LAST
WANT_WINDOW=1 measure "jalv.gtk3, editor open and idle" jalv.gtk3 "$URI"
OPEN=$LAST

awk -v o="$OPEN" -v c="$CLOSED" 'BEGIN { printf "editor open minus closed: %.2f %% of one core (target: under 5)\n", o - c }'
