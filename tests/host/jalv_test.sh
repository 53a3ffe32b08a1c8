#!/bin/sh
# The bundle in a real JACK host: a private JACK server on the dummy driver,
# jalv (headless) loading the plug-in, a click into its inputs and its outputs
# recorded. Every process started here is stopped here.
#
#   jalv_test.sh <folder holding the .lv2 bundle>
set -u
export LV2_PATH="$1"
uri="https://ostrelun.se/lv2/kvdv"

tmp=$(mktemp -d)
server="kvtest_$$_$(date +%s%N)"
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

jackd_pid="" jalv_pid="" metro_pid=""
# Ends one process: TERM, up to 5 s to go, then KILL.
stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null
    i=0
    while kill -0 "$1" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
# The clients go before their server: a JACK client whose server vanished
# first can hang in its own shutdown.
cleanup() {
    exec 3>&- 2>/dev/null
    stop "$metro_pid"
    stop "$jalv_pid"
    stop "$jackd_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for f in jackd jalv; do
        [ -f "$tmp/$f.log" ] && { echo "--- $f log"; tail -n 20 "$tmp/$f.log"; }
    done
    exit 1
}

jackd --no-realtime -d dummy -r 48000 -p 256 >"$tmp/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "JACK server did not start"

# jalv reads commands from stdin: give it a pipe that stays open.
mkfifo "$tmp/stdin"
jalv -n kvjalv -x "$uri" <"$tmp/stdin" >"$tmp/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$tmp/stdin"

ports=""
for _ in $(seq 1 100); do
    ports=$(jack_lsp 2>/dev/null | grep '^kvjalv:' || true)
    [ "$(echo "$ports" | grep -c audio)" -ge 4 ] && break
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while loading the plug-in"
    sleep 0.1
done
for p in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    echo "$ports" | grep -qx "kvjalv:$p" || fail "port kvjalv:$p missing (have: $ports)"
done
grep -q "Plugin: *$uri" "$tmp/jalv.log" || fail "jalv did not report the plug-in"

jack_metro -n kvmetro -b 480 -a 0.5 >/dev/null 2>&1 &
metro_pid=$!
for _ in $(seq 1 50); do
    jack_lsp 2>/dev/null | grep -q '^kvmetro:' && break
    sleep 0.1
done
metro_port=$(jack_lsp 2>/dev/null | grep '^kvmetro:' | head -n 1)
[ -n "$metro_port" ] || fail "no click source"
jack_connect "$metro_port" kvjalv:audio_in_1 || fail "cannot connect the left input"
jack_connect "$metro_port" kvjalv:audio_in_2 || fail "cannot connect the right input"

timeout 20 jack_rec -f "$tmp/out.wav" -d 2 -b 16 kvjalv:audio_out_1 kvjalv:audio_out_2 >/dev/null 2>&1 \
    || fail "recording the outputs failed"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv died while processing"

size=$(wc -c <"$tmp/out.wav")
[ "$size" -gt 100000 ] || fail "recording too short ($size bytes)"
nonzero=$(od -An -v -t d2 -j 100 "$tmp/out.wav" | tr -s ' ' '\n' | grep -v '^$' | grep -cv '^0$')
[ "$nonzero" -gt 1000 ] || fail "the plug-in's outputs are silent ($nonzero non-zero samples)"

echo "jalv: plug-in loaded, 4 audio ports, $nonzero non-zero output samples in 2 s"
