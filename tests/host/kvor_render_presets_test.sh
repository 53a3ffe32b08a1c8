#!/bin/sh
# kvor-render through every factory preset: --list-presets names all 300 with
# their categories, and a short stereo file rendered through each preset gives
# finite output of bounded level. Out-of-range preset numbers are refused.
#
#   kvor_render_presets_test.sh <path to kvor-render>
set -u
render=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The list.
"$render" --list-presets >"$tmp/list" 2>/dev/null || fail "--list-presets exited with $?"
[ "$(grep -c . "$tmp/list")" -eq 300 ] || fail "--list-presets printed $(grep -c . "$tmp/list") lines"
grep -q '^  0  DJ-SVEP  Ångande Våg$' "$tmp/list" || fail "preset 0: $(head -n 1 "$tmp/list")"
grep -q '^ 63  DUB      Kvorig Ventil$' "$tmp/list" || fail "preset 63: $(sed -n 64p "$tmp/list")"
grep -q '^299  KAOS     Droppande Kittel$' "$tmp/list" || fail "preset 299: $(tail -n 1 "$tmp/list")"
for cat in DJ-SVEP DUB PUMP SKRIK RYTM KAOS; do
    [ "$(awk -v c="$cat" '$2 == c' "$tmp/list" | wc -l)" -eq 50 ] || fail "category $cat does not hold 50 presets"
done

# A quarter second of stereo input: two tones, 16-bit PCM at 48 kHz.
python3 - "$tmp/in.wav" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
w.writeframes(b"".join(struct.pack("<hh",
    int(9000 * math.sin(2 * math.pi * 110 * i / 48000) + 4000 * math.sin(2 * math.pi * 1900 * i / 48000)),
    int(9000 * math.sin(2 * math.pi * 165 * i / 48000 + 0.5))) for i in range(12000)))
w.close()
PY

# Every preset renders finite, non-silent audio within the output limiter's
# bound of 1.0011696 (printed with six decimals: "out: peak P (...), rms R (...)").
n=0
while [ $n -lt 300 ]; do
    if "$render" --preset $n "$tmp/in.wav" "$tmp/out.wav" >"$tmp/log" 2>&1; then
        awk -v n=$n '$1 == "out:" {
                 ok = $3 ~ /^[0-9]+\.[0-9]+$/ && $7 ~ /^[0-9]+\.[0-9]+$/ && $3 <= 1.00117 && $3 > 0.0;
                 if (! ok) print "preset " n ": " $0; found = 1; exit ! ok }
             END { if (! found) { print "preset " n ": no level line"; exit 1 } }' "$tmp/log" \
            || fail "preset $n output"
    else
        fail "preset $n exited with $?"
    fi
    n=$((n + 1))
done

# The preset stage comes before --set, and writes the preset's level and glide.
"$render" --preset 138 --set glid=0.5 --print-params >"$tmp/params" 2>/dev/null || fail "--preset --print-params exited with $?"
grep -qx "out 2" "$tmp/params" || fail "preset 138 level: $(grep '^out ' "$tmp/params")"
grep -qx "glid 0.5" "$tmp/params" || fail "--set after --preset: $(grep '^glid ' "$tmp/params")"

# Refusals.
for bad in 300 -1 abc 1.5 ""; do
    if "$render" --preset "$bad" "$tmp/in.wav" "$tmp/refused.wav" >"$tmp/refused.log" 2>&1; then
        fail "--preset '$bad' accepted"
    fi
    grep -q "^kvor-render: " "$tmp/refused.log" || fail "--preset '$bad': no message"
    [ -e "$tmp/refused.wav" ] && fail "--preset '$bad' wrote a file"
done

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "kvor-render presets: all passed"
