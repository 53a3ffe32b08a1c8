#!/bin/sh
# The plug-in in a real Ardour 7, headless. ardour7-lua builds a session (an
# audio track fed by Ardour's sine generator, KVOR Divo with LFO 1 synced at
# 1/4 on the volume at 128 bpm, parameters set from Lua, an automation line
# on filter 1's cutoff) and ardour7-export renders it:
#   - the synced LFO moves the level at 128/60 = 2.13 Hz,
#   - two exports are bit-identical (Ardour now and then runs a different
#     number of cycles before an export: such an export is made again and
#     reported, see below),
#   - the export follows the cutoff line: against an export of the same
#     session with the line switched off, nothing differs until the line
#     leaves its first value at 6 s (within one of Ardour's blocks), and on
#     each of the line's three steps (2 kHz, 1 kHz, 500 Hz) the tone's level
#     is what kvor-render gives for that cutoff held still (within 0.1 dB),
#   - opening and saving the session again keeps the plug-in's values and
#     gives the same export,
#   - the values Ardour holds for the parameters set from Lua are the
#     plug-in's own (from the state Ardour saved).
# Ardour 7.3 shows 0 for the parameters it did not set itself (it takes no
# values the plug-in reports, and keeps none across a reopen): that count is
# printed, not failed.
# Ardour's exporter sometimes crashes on its own as an export ends (a double
# free in its export graph, also without the plug-in), and now and then hangs
# before it starts: such a run is made again (at most five times), never
# counted as a pass, and a crash only when its backtrace is Ardour's (tests/ardour/
# common.sh, shared with the other Ardour checks, which also installs Ardour
# when it is missing). Takes about a minute after the build (the export
# itself a few seconds).
#
# The session helpers in tests/ardour/kvor.lua serve other Ardour checks too.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
. "$ROOT/tests/ardour/common.sh"

lua build_session.lua build.log

# The session range (what the exporter renders): 0 to 8 s. No Lua binding
# makes one in a session without regions, so it goes into the session file.
python3 - "$tmp/session/check.ardour" <<'PY' || fail "no place for the session range"
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
superclocks = 282240000
loc = ('<Locations>\n    <Location id="90001" name="session" start="a0" end="a%d" '
       'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>') % (8 * superclocks)
if '<Locations/>' not in text:
    sys.exit(1)
open(path, "w", encoding="utf-8").write(text.replace('<Locations/>', loc, 1))
PY

# Exports that differ. Seen in about 1 of 20 exports of this session, each
# time as if Ardour had run a different number of stopped process cycles
# before the export's first one: either the whole output starts 1.2 dB low
# and glides back within 20 ms (as if the instance had been re-activated
# about 0.45 s of stopped transport earlier, LFO 1 running on at the host
# tempo meanwhile), or Ardour's own sine generator is one 1024-sample cycle
# out of step (the level the same, the samples not). So an export that
# differs from the reference is made again, at most three more times, and
# each such export is reported; one that never matches fails the check,
# with where it parts from the reference and how their first 5 ms compare.
same() { python3 "$HERE/analyse.py" same "$1" "$2" >/dev/null; }
parting() { # file other
    echo "they part at $(python3 "$HERE/analyse.py" split "$1" "$2") s;" \
        "the first 5 ms differ by $(python3 "$HERE/analyse.py" ratio "$1" "$2" 0 0.005) dB"
}
retakes=0
export_like() { # reference output what
    for take in 1 2 3 4; do
        export_session "$2"
        same "$1" "$2" && return 0
        echo "ardour: $3 (take $take): $(parting "$1" "$2")"
        retakes=$((retakes + 1))
    done
    fail "$3, four times: $(parting "$1" "$2")"
}

# The reference: the first two exports that are bit-identical (of at most five).
export_session "$tmp/take1.wav"
reference=""
for take in 2 3 4 5; do
    export_session "$tmp/take$take.wav"
    for other in $(seq 1 $((take - 1))); do
        if same "$tmp/take$other.wav" "$tmp/take$take.wav"; then
            reference="$tmp/take$other.wav"
            break 2
        fi
    done
    echo "ardour: export $take matches no earlier one: $(parting "$tmp/take1.wav" "$tmp/take$take.wav")"
    retakes=$((retakes + 1))
done
[ -n "$reference" ] || fail "no two of five exports of the same session are identical"
cp "$reference" "$tmp/first.wav"

rate=$(python3 "$HERE/analyse.py" rate "$tmp/first.wav" 0.2 5.8)
python3 -c "import sys; r = float('$rate'); sys.exit(0 if abs(r - 128 / 60) <= 0.01 * 128 / 60 else 1)" \
    || fail "the synced LFO moves at $rate Hz, not 2.133 Hz"

# The values Ardour holds for what Lua set, and the plug-in's own.
state=$(find "$tmp/session/plugins" -name state.ttl | head -n 1)
[ -n "$state" ] || fail "Ardour saved no plug-in state"
python3 "$HERE/values.py" state "$state" >"$tmp/own.txt"
python3 "$HERE/values.py" lua "$tmp/build.log" "== values after building" >"$tmp/built.txt"
python3 "$HERE/values.py" lua "$tmp/build.log" "== set from Lua" >"$tmp/set.txt"
set_ids=$(cut -d ' ' -f 1 "$tmp/set.txt" | tr '\n' ' ')
[ -n "$set_ids" ] || fail "the session script set nothing"
python3 "$HERE/values.py" diff "$tmp/set.txt" "$tmp/built.txt" $set_ids >"$tmp/diff.log" \
    || fail "Ardour does not hold the values set from Lua: $(cat "$tmp/diff.log")"
python3 "$HERE/values.py" diff "$tmp/own.txt" "$tmp/built.txt" $set_ids >"$tmp/diff.log" \
    || fail "Ardour's values of the parameters set from Lua differ from the plug-in's: $(cat "$tmp/diff.log")"

# Open, read, save again: the plug-in keeps its own values, the export stays the same.
lua read_values.lua reopen.log KV_RESAVE=1
python3 "$HERE/values.py" lua "$tmp/reopen.log" "== values after opening" >"$tmp/reopened.txt"
[ "$(wc -l <"$tmp/reopened.txt")" -eq 111 ] || fail "Ardour shows $(wc -l <"$tmp/reopened.txt") of the 111 parameters after reopening"
state=$(find "$tmp/session/plugins" -name state.ttl | sort | tail -n 1)
[ -n "$state" ] || fail "Ardour keeps no plug-in state after saving again"
python3 "$HERE/values.py" state "$state" >"$tmp/own-again.txt"
python3 "$HERE/values.py" diff "$tmp/own.txt" "$tmp/own-again.txt" >"$tmp/diff.log" \
    || fail "the plug-in's values changed on reopening and saving: $(cat "$tmp/diff.log")"
export_like "$tmp/first.wav" "$tmp/reopened.wav" "the export after reopening and saving differs"

# The cutoff line, heard: the same session with the line switched off is the reference.
python3 - "$tmp/session/check.ardour" <<'PY' || fail "no cutoff line in the session file"
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
new, n = re.subn(r'(automation-id="property-[^"]*:f1Cut"[^>]*state=")Play"', r'\1Off"', text)
if n != 1:
    sys.exit(1)
open(path, "w", encoding="utf-8").write(new)
PY
for take in 1 2 3 4; do
    export_session "$tmp/still.wav"
    split=$(python3 "$HERE/analyse.py" split "$tmp/first.wav" "$tmp/still.wav")
    python3 -c "import sys; sys.exit(0 if 6.0 <= $split <= 6.0 + 2048 / 48000 else 1)" && break
    # Before 6 s the two sessions are the same: a parting there is the pre-roll above.
    python3 -c "import sys; sys.exit(0 if $split < 6.0 else 1)" \
        || fail "the export with the cutoff line departs from the one without it at $split s, not as the line leaves 18 kHz at 6 s"
    [ "$take" -lt 4 ] || fail "the export without the cutoff line parts from the one with it before 6 s, four times: $(parting "$tmp/first.wav" "$tmp/still.wav")"
    echo "ardour: the export without the line (take $take) parts from the reference at $split s, before the line: again"
    retakes=$((retakes + 1))
done
# kvor-render with the plug-in's own values and the step's cutoff held still,
# against the same with 18 kHz: what each step must do to the tone.
grep -v '^f1Cut ' "$tmp/own.txt" | awk '{ printf "--set\n%s=%s\n", $1, $2 }' >"$tmp/own-args.txt"
python3 "$HERE/analyse.py" sine "$tmp/tone.wav" 1000 -12 1.5
steps=""
for step in "2000 6.35 6.75" "1000 7.1 7.5" "500 7.85 8.0" "18000 0 0"; do
    set -- $step
    # shellcheck disable=SC2046 # one "--set id=value" pair a line, no spaces
    "$render" $(cat "$tmp/own-args.txt") --set "f1Cut=$1" "$tmp/tone.wav" "$tmp/held-$1.wav" >"$tmp/render.log" 2>&1 \
        || fail "kvor-render with f1Cut=$1"
done
for step in "2000 6.35 6.75" "1000 7.1 7.5" "500 7.85 8.0"; do
    set -- $step
    want=$(python3 "$HERE/analyse.py" ratio "$tmp/held-$1.wav" "$tmp/held-18000.wav" 0.5 1.5)
    got=$(python3 "$HERE/analyse.py" ratio "$tmp/first.wav" "$tmp/still.wav" "$2" "$3")
    python3 -c "import sys; sys.exit(0 if abs($got - ($want)) <= 0.1 else 1)" \
        || fail "on the line's $1 Hz step ($2..$3 s) the tone is at $got dB against the export without the line; kvor-render gives $want dB for that cutoff"
    steps="$steps $1 Hz: $got dB (kvor-render $want dB);"
done

# Ardour 7.3 neither takes the values the plug-in reports (patch:Set on its
# output) into its controls nor keeps its own across a reopen: what it shows
# for a parameter it did not set itself is 0. Reported, not failed.
unset_now=$(python3 "$HERE/values.py" diff "$tmp/own.txt" "$tmp/built.txt" | wc -l)
unset_later=$(python3 "$HERE/values.py" diff "$tmp/own.txt" "$tmp/reopened.txt" | wc -l)
echo "ardour: synced LFO at $rate Hz (128 bpm, 1/4); two exports bit-identical; the same after reopening and saving ($retakes exports made again)"
echo "ardour: the cutoff line is heard from $split s (it leaves 18 kHz at 6 s);$steps"
echo "ardour: the $(echo $set_ids | wc -w) parameters set from Lua read back as the plug-in's own values"
echo "ardour: Ardour shows other values than the plug-in's for $unset_now parameters it never set, and for $unset_later after reopening (it keeps no property values and ignores the plug-in's reports)"
