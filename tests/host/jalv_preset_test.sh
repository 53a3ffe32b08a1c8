#!/bin/sh
# The factory presets in a real JACK host's preset list: a private JACK server
# on the dummy driver and jalv (headless), which lists the plug-in's presets
# and loads one through lilv's state code while audio runs. Every process
# started here is stopped here.
#
#   jalv_preset_test.sh <folder holding the .lv2 bundle>
set -u
export LV2_PATH="$1"
uri="https://ostrelun.se/lv2/kvdv"

tmp=$(mktemp -d)
server="kvpreset_$$_$(date +%s%N)"
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

jackd_pid="" jalv_pid="" metro_pid=""
cleanup() {
    exec 3>&- 2>/dev/null
    for p in $metro_pid $jalv_pid $jackd_pid; do
        kill "$p" 2>/dev/null
    done
    for p in $metro_pid $jalv_pid $jackd_pid; do
        wait "$p" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for f in jackd jalv; do
        [ -f "$tmp/$f.log" ] && { echo "--- $f log"; grep -v "^$uri:preset" "$tmp/$f.log" | tail -n 20; }
    done
    exit 1
}

jackd --no-realtime -d dummy -r 48000 -p 256 >"$tmp/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "JACK server did not start"

mkfifo "$tmp/stdin"
stdbuf -oL jalv -n kvpreset -x "$uri" <"$tmp/stdin" >"$tmp/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$tmp/stdin"

for _ in $(seq 1 100); do
    [ "$(jack_lsp 2>/dev/null | grep -c '^kvpreset:audio')" -ge 4 ] && break
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while loading the plug-in"
    sleep 0.1
done

# The preset list: 300 entries, each "<URI> (<label>)" on a line (the first
# after jalv's prompt).
echo "presets" >&3
sed 's/^> //' "$tmp/jalv.log" >"$tmp/list"
for _ in $(seq 1 200); do
    sed 's/^> //' "$tmp/jalv.log" >"$tmp/list"
    [ "$(grep -c "^$uri:preset[0-9]* (" "$tmp/list")" -ge 300 ] && break
    sleep 0.1
done
listed=$(grep -c "^$uri:preset[0-9]* (" "$tmp/list")
[ "$listed" -eq 300 ] || fail "jalv lists $listed presets, not 300"
for entry in "preset001 (DJ SWEEP / 01 Ångande Våg)" "preset139 (PUMP / 39 Sned Tunnel)" \
             "preset200 (SCREAM / 50 Elektrisk Kalfon)" "preset300 (CHAOS / 50 Droppande Kittel)"; do
    grep -qxF "$uri:$entry" "$tmp/list" || fail "jalv does not list $uri:$entry"
done
grep -q "^$uri:preset[0-9]* ( *)" "$tmp/list" && fail "a preset without a label is listed"

# Loading one: jalv finds it, restores it and keeps running audio.
jack_metro -n kvpmetro -b 480 -a 0.5 >/dev/null 2>&1 &
metro_pid=$!
for _ in $(seq 1 50); do
    jack_lsp 2>/dev/null | grep -q '^kvpmetro:' && break
    sleep 0.1
done
metro_port=$(jack_lsp 2>/dev/null | grep '^kvpmetro:' | head -n 1)
[ -n "$metro_port" ] || fail "no click source"
jack_connect "$metro_port" kvpreset:audio_in_1 || fail "cannot connect the left input"
jack_connect "$metro_port" kvpreset:audio_in_2 || fail "cannot connect the right input"

echo "preset $uri:preset139" >&3
for _ in $(seq 1 50); do
    grep -q 'kvdv_out = ' "$tmp/jalv.log" && break
    sleep 0.1
done
grep -q 'kvdv_out = ' "$tmp/jalv.log" || fail "jalv did not apply the preset"
grep -qi 'fail\|error\|missing\|bad type' "$tmp/jalv.log" && fail "jalv reported a problem with the preset"

timeout 20 jack_rec -f "$tmp/out.wav" -d 1 -b 16 kvpreset:audio_out_1 kvpreset:audio_out_2 >/dev/null 2>&1 \
    || fail "recording the outputs failed"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv died after loading the preset"
nonzero=$(od -An -v -t d2 -j 100 "$tmp/out.wav" | tr -s ' ' '\n' | grep -v '^$' | grep -cv '^0$')
[ "$nonzero" -gt 500 ] || fail "the plug-in's outputs are silent after the preset ($nonzero non-zero samples)"

echo "jalv: 300 presets listed, PUMP / 39 Sned Tunnel loaded, $nonzero non-zero output samples in 1 s"
