#!/bin/sh
# The plug-in in a real Ardour 7's own menus, headless (ardour7-lua):
#   - Ardour's plug-in manager files it under the filter category,
#   - its preset list holds the 300 factory presets, each labelled
#     "<category> / <number> <name>", 50 in each of the six categories, and
#     no preset with an empty name,
#   - a preset chosen from that list (first and last of three categories, and
#     one chosen over another) gives the plug-in the same 111 values as
#     kvor-render --preset N, with its name and index (read from the state
#     Ardour saves: Ardour 7.3 takes no values the plug-in reports),
#   - a choice parameter set to an entry's value in Ardour's control lands on
#     that very entry in the plug-in.
# Prints what Ardour shows: the category, the preset count with the first and
# last labels, and how it describes the choice parameters (Ardour 7.3 reads
# no scale points for LV2 parameters: a choice is an integer range there).
# Takes about 15 s after the build; Ardour is installed when missing.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
. "$ROOT/tests/ardour/common.sh"

# The presets to load: "<index> / <number> <name>" from kvor-render's own list.
"$render" --list-presets 2>/dev/null | python3 -c '
import sys
rows = [l.rstrip("\n").split(None, 2) for l in sys.stdin]
rows = [r for r in rows if len(r) == 3 and r[0].isdigit()]
if len(rows) != 300:
    sys.exit("kvor-render lists %d presets" % len(rows))
for n in (0, 49, 50, 99, 250, 299):
    print(n, "/ %02d %s" % (n % 50 + 1, rows[n][2].strip()))
' >"$tmp/loads.txt" || fail "kvor-render --list-presets"

lua presets.lua menus.log KV_LOADS="$tmp/loads.txt"

# The category.
category=$(sed -n 's/^== category //p' "$tmp/menus.log")
[ "$category" = "Filter Plugin" ] || fail "Ardour files KVOR Divo under \"$category\", not \"Filter Plugin\""

# The preset list.
sed -n '/^== presets$/,/^== end$/p' "$tmp/menus.log" | sed '1d;$d' >"$tmp/presets.txt"
python3 - "$tmp/presets.txt" <<'PY' || fail "Ardour's preset list is not the 300 factory presets"
import collections, re, sys
labels = [l.rstrip("\n") for l in open(sys.argv[1], encoding="utf-8")]
bad = []
if len(labels) != 300:
    bad.append(f"{len(labels)} presets, not 300")
form = re.compile(r"^(DJ SWEEP|DUB|PUMP|SCREAM|RHYTHM|CHAOS) / (\d\d) (\S.*)$")
seen = collections.defaultdict(set)
for label in labels:
    m = form.match(label)
    if not m:
        bad.append(f"label {label!r} is not \"<category> / <number> <name>\"")
        continue
    seen[m.group(1)].add(int(m.group(2)))
for cat in ("DJ SWEEP", "DUB", "PUMP", "SCREAM", "RHYTHM", "CHAOS"):
    if seen[cat] != set(range(1, 51)):
        bad.append(f"{cat} holds numbers {sorted(seen[cat])[:3]}... ({len(seen[cat])}), not 01 to 50")
if len(set(labels)) != len(labels):
    bad.append("labels repeat")
for b in bad[:10]:
    print(b)
sys.exit(1 if bad else 0)
PY

# Each loaded preset: the plug-in's own values, name and index.
python3 "$HERE/values.py" instances "$tmp/session/check.ardour" >"$tmp/instances.txt" || fail "no instances in the session"
state_of() { awk -v t="$1" '$1 == t { print $2 }' "$tmp/instances.txt"; }
while read -r index tail; do
    state=$(state_of "preset$index")
    [ -n "$state" ] && [ -f "$state" ] || fail "no saved state for the track of preset $index"
    python3 "$HERE/values.py" state "$state" >"$tmp/own.txt"
    "$render" --preset "$index" --print-params 2>/dev/null | grep -E '^[A-Za-z0-9]+ [-+0-9.e]+$' >"$tmp/expected.txt" || true
    [ "$(wc -l <"$tmp/expected.txt")" -eq 111 ] || fail "kvor-render --preset $index printed $(wc -l <"$tmp/expected.txt") values"
    [ "$(wc -l <"$tmp/own.txt")" -eq 111 ] || fail "the state after preset $index holds $(wc -l <"$tmp/own.txt") values"
    python3 "$HERE/values.py" diff "$tmp/expected.txt" "$tmp/own.txt" >"$tmp/diff.log" \
        || fail "preset $index chosen in Ardour gives other values than kvor-render --preset $index: $(head -n 5 "$tmp/diff.log")"
    python3 "$HERE/values.py" preset "$state" >"$tmp/meta.txt"
    name=${tail#/ [0-9][0-9] }
    grep -qxF "name=$name" "$tmp/meta.txt" && grep -qxF "index=$index" "$tmp/meta.txt" && grep -qxF "b=" "$tmp/meta.txt" \
        || fail "after preset $index the plug-in holds $(tr '\n' ' ' <"$tmp/meta.txt"), not \"$name\", $index and no B"
done <"$tmp/loads.txt"

# Choice parameters: Ardour's range is the list's, and the value set lands on that entry.
grep '^== choice ' "$tmp/menus.log" >"$tmp/choices.txt" || fail "the session script described no choice parameter"
python3 "$HERE/values.py" state "$(state_of choice)" >"$tmp/own.txt"
python3 - "$tmp/choices.txt" "$tmp/own.txt" <<'PY' || fail "a choice set in Ardour does not land on its entry"
import sys
# id -> (number of entries, entry chosen by the session script)
chosen = {"f1Type": (7, 6), "f2Type": (7, 1), "route": (4, 3), "grusType": (4, 1), "dubTime": (6, 5),
          "lfo1Beats": (8, 7), "m1Src": (10, 7), "m1Dst": (14, 13)}
own = dict(l.split() for l in open(sys.argv[2]))
bad = []
for line in open(sys.argv[1], encoding="utf-8"):
    _, _, pid, lower, upper, integer, _enum, _label = line.rstrip("\n").split(" ", 7)
    entries, entry = chosen[pid]
    if (float(lower), float(upper), integer) != (0.0, entries - 1.0, "true"):
        bad.append(f"{pid}: Ardour offers {lower}..{upper} (integer {integer}), not the {entries} entries 0..{entries - 1}")
    if float(own.get(pid, "nan")) != entry:
        bad.append(f"{pid}: entry {entry} chosen in Ardour, the plug-in holds {own.get(pid)}")
    del chosen[pid]
bad += [f"{pid}: not described" for pid in chosen]
for b in bad:
    print(b)
sys.exit(1 if bad else 0)
PY

echo "ardour: KVOR Divo is filed under \"$category\""
echo "ardour: $(wc -l <"$tmp/presets.txt") presets; first: $(head -n 3 "$tmp/presets.txt" | paste -sd '|' | sed 's/|/; /g'); last: $(tail -n 3 "$tmp/presets.txt" | paste -sd '|' | sed 's/|/; /g')"
echo "ardour: presets $(cut -d ' ' -f 1 "$tmp/loads.txt" | paste -sd ' ') chosen from Ardour's list give the plug-in kvor-render's 111 values, their name and index"
sed 's/^== choice \([^ ]*\) \([^ ]*\) \([^ ]*\) \([^ ]*\) \([^ ]*\) \(.*\)$/ardour: "\6" (\1) is offered as integer \2..\3 (enumeration \5); the entry chosen there lands on that entry/' "$tmp/choices.txt"
