#!/bin/sh
# kvor-render from the command line: the demo render, a WAV in and out,
# --print-params, and bad input refused with a message, a non-zero exit and
# no output file.
#
#   kvor_render_test.sh <path to kvor-render>
set -u
render=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Little-endian fields for hand-made WAV headers.
le16() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
# wav <channels> <frames>: 16-bit PCM at 48 kHz, samples of value 1000.
wav() {
    bytes=$(($1 * $2 * 2))
    printf RIFF; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16; le16 1; le16 "$1"
    le32 48000; le32 $((48000 * $1 * 2)); le16 $(($1 * 2)); le16 16; printf data; le32 "$bytes"
    i=0; while [ $i -lt $(($1 * $2)) ]; do le16 1000; i=$((i + 1)); done
}

# The demo loop.
"$render" "$tmp/demo.wav" >"$tmp/demo.log" 2>&1 || fail "demo render exited with $?"
[ -s "$tmp/demo.wav" ] || fail "demo render wrote nothing"
grep -q "^in: .*peak" "$tmp/demo.log" && grep -q "^out: .*rms" "$tmp/demo.log" || fail "demo render printed no levels"
# 7.5 s of 32-bit float stereo at 48 kHz
size=$(wc -c <"$tmp/demo.wav")
[ "$size" -ge 2880000 ] && [ "$size" -lt 2881000 ] || fail "demo file has $size bytes"

# The demo goes through the real chain: a dark and a bright filter-1 cutoff
# (filter 2 off) must come out at clearly different levels.
rms_db() { awk '/^out:/ { sub(/.*rms [0-9.]+ \(/, ""); sub(/ dBFS.*/, ""); print }' "$1"; }
"$render" --set f1Cut=150 --set f2On=0 "$tmp/dark.wav" >"$tmp/dark.log" 2>&1 || fail "dark render exited with $?"
"$render" --set f1Cut=9000 --set f2On=0 "$tmp/bright.wav" >"$tmp/bright.log" 2>&1 || fail "bright render exited with $?"
dark=$(rms_db "$tmp/dark.log") bright=$(rms_db "$tmp/bright.log")
awk -v d="$dark" -v b="$bright" 'BEGIN { exit !(d != "" && b != "" && b - d > 3) }' \
    || fail "cutoff 150 Hz gives $dark dBFS and 9 kHz $bright dBFS: the filter does not reach the demo"

# A mono file at an odd block size, with parameters.
wav 1 480 >"$tmp/mono.wav"
"$render" --block 37 --bpm 100 --set f1Cut=500 --set route=2 "$tmp/mono.wav" "$tmp/mono-out.wav" >/dev/null 2>&1 \
    || fail "mono render exited with $?"
[ -s "$tmp/mono-out.wav" ] || fail "mono render wrote nothing"

# --print-params: 111 lines in host order, the --set values applied and limited.
"$render" --print-params --set f1Cut=812.25 --set eu1Steps=40 >"$tmp/params" 2>/dev/null || fail "--print-params exited with $?"
[ "$(grep -c . "$tmp/params")" -eq 111 ] || fail "--print-params printed $(grep -c . "$tmp/params") lines"
[ "$(head -n 1 "$tmp/params" | cut -d' ' -f1)" = f1On ] || fail "first parameter is not f1On"
[ "$(tail -n 1 "$tmp/params" | cut -d' ' -f1)" = out ] || fail "last parameter is not out"
awk '$1 == "f1Cut" { d = $2 - 812.25; exit !(d < 0.01 && d > -0.01) }' "$tmp/params" || fail "f1Cut not set: $(grep f1Cut "$tmp/params")"
grep -qx "eu1Steps 32" "$tmp/params" || fail "eu1Steps not limited: $(grep eu1Steps "$tmp/params")"

# Refusals: message, non-zero exit, nothing written.
refused() {
    what=$1; shift
    rm -f "$tmp/refused.wav"
    if "$render" "$@" >"$tmp/refused.log" 2>&1; then
        fail "$what: accepted"
    fi
    grep -q "^kvor-render: " "$tmp/refused.log" || fail "$what: no message"
    [ -e "$tmp/refused.wav" ] && fail "$what: wrote a file"
    ls -a "$tmp" | grep -q '\.part$' && fail "$what: left a partial file"
}
printf 'this is not audio' >"$tmp/garbage.wav"
: >"$tmp/empty.wav"
wav 3 4 >"$tmp/three.wav"
wav 2 0 >"$tmp/silent.wav"
refused "unknown parameter" --set nothing=1 "$tmp/refused.wav"
refused "malformed value" --set f1Cut=12abc "$tmp/refused.wav"
refused "empty value" --set f1Cut= "$tmp/refused.wav"
refused "non-finite value" --set f1Cut=nan "$tmp/refused.wav"
refused "missing =" --set f1Cut "$tmp/refused.wav"
refused "missing file" "$tmp/none.wav" "$tmp/refused.wav"
refused "not a WAV" "$tmp/garbage.wav" "$tmp/refused.wav"
refused "empty file" "$tmp/empty.wav" "$tmp/refused.wav"
refused "three channels" "$tmp/three.wav" "$tmp/refused.wav"
refused "no samples" "$tmp/silent.wav" "$tmp/refused.wav"
refused "bad block size" --block 0 "$tmp/refused.wav"
refused "bad tempo" --bpm fast "$tmp/refused.wav"
refused "unknown option" --louder "$tmp/refused.wav"
refused "no output" --bpm 120

[ "$failures" -eq 0 ] || exit 1
echo "kvor-render: all cases passed"
