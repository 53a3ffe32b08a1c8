#!/bin/sh
# kvor-render's WAV input: every sample format it takes renders the same
# signal; broken or hostile files are refused with one line on stderr, a
# non-zero exit and no output file, and none of them hangs.
#
#   kvor_render_input_test.sh <path to kvor-render>
set -u
render=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Makes the fixtures: name -> bytes. Good files carry 4800 frames of a 441 Hz
# sine at half scale (a 10th of a second at 48 kHz).
python3 - "$tmp" <<'PY'
import base64, math, os, struct, sys
d = sys.argv[1]
N = 4800
sine = [0.5 * math.sin(2 * math.pi * 441 * i / 48000) for i in range(N)]

def riff(chunks, riff_size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body

def chunk(cid, data, size=None, pad=True):
    out = cid + struct.pack("<I", len(data) if size is None else size) + data
    return out + (b"\0" if pad and len(data) % 2 else b"")

def fmt(tag, ch, bits, rate=48000, align=None, extra=b""):
    align = ch * bits // 8 if align is None else align
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, ch, rate, rate * align, align, bits) + extra)

def ext(sub, ch, bits, valid=None):
    guid = struct.pack("<H", sub) + bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return fmt(0xFFFE, ch, bits, extra=struct.pack("<HHI", 22, bits if valid is None else valid, 3) + guid)

def pcm(bits, ch=2):
    out = bytearray()
    for s in sine:
        for c in range(ch):
            if bits == 8:
                out += bytes([int(round(s * 127)) + 128])
            elif bits == 16:
                out += struct.pack("<h", int(round(s * 32767)))
            elif bits == 24:
                out += struct.pack("<i", int(round(s * 8388607)))[:3]
            else:
                out += struct.pack("<i", int(round(s * 2147483647)))
    return bytes(out)

def flt(fmtc, ch=2):
    return b"".join(struct.pack(fmtc, s) * ch for s in sine)

good = {
    "pcm8": riff([fmt(1, 2, 8), chunk(b"data", pcm(8))]),
    "pcm16": riff([fmt(1, 2, 16), chunk(b"data", pcm(16))]),
    "pcm24": riff([fmt(1, 2, 24), chunk(b"data", pcm(24))]),
    "pcm32": riff([fmt(1, 2, 32), chunk(b"data", pcm(32))]),
    "float32": riff([fmt(3, 2, 32), chunk(b"data", flt("<f"))]),
    "float64": riff([fmt(3, 2, 64), chunk(b"data", flt("<d"))]),
    "ext24": riff([ext(1, 2, 24), chunk(b"data", pcm(24))]),
    "extfloat": riff([ext(3, 2, 32), chunk(b"data", flt("<f"))]),
    "mono16": riff([fmt(1, 1, 16), chunk(b"data", pcm(16, 1))]),
    "oddchunk16": riff([chunk(b"LIST", b"INFOabc"), fmt(1, 2, 16), chunk(b"junk", b"x"), chunk(b"data", pcm(16))]),
}
hdr16 = fmt(1, 2, 16)
bad = {
    # The reproducer: a LIST/adtl chunk that claims 1000 bytes in a 48-byte file.
    "list-past-end": base64.b64decode("UklGRhAEAABXQVZFZm10IBAAAAABAAIAgLsAAADuAgAEABAATElTVOgDAABhZHRs"),
    # 84 bytes whose data chunk claims 4 GB.
    "data-4gb": riff([hdr16, chunk(b"data", b"\0" * 40, size=0xFFFFFFF0)], riff_size=76),
    # 44 bytes whose header claims 100 M frames.
    "data-100m": riff([hdr16, chunk(b"data", b"", size=400000000)], riff_size=36),
    # The header says 10 s, the file holds 1 s.
    "truncated": riff([hdr16, chunk(b"data", b"\0" * 192000, size=1920000)], riff_size=1920036)[:44 + 192000],
    "pcm12": riff([fmt(1, 2, 12, align=4), chunk(b"data", b"\0" * 400)]),
    "float16": riff([fmt(3, 2, 16), chunk(b"data", b"\0" * 400)]),
    "alaw": riff([fmt(6, 2, 8), chunk(b"data", b"\0" * 400)]),
    "three-channels": riff([fmt(1, 3, 16), chunk(b"data", b"\0" * 600)]),
    "rate-zero": riff([fmt(1, 2, 16, rate=0), chunk(b"data", b"\0" * 400)]),
    "frame-size-wrong": riff([fmt(1, 2, 16, align=3), chunk(b"data", b"\0" * 400)]),
    "partial-frame": riff([hdr16, chunk(b"data", b"\0" * 402)]),
    "no-data": riff([hdr16]),
    "no-format": riff([chunk(b"data", b"\0" * 400)]),
    "empty-data": riff([hdr16, chunk(b"data", b"")]),
    "two-data": riff([hdr16, chunk(b"data", b"\0" * 4), chunk(b"data", b"\0" * 4)]),
    "ext-unknown": riff([ext(1, 2, 16), chunk(b"data", b"\0" * 400)]).replace(b"\x38\x9B\x71", b"\x38\x9B\x72"),
    "short-format": riff([chunk(b"fmt ", b"\x01\x00\x02\x00"), chunk(b"data", b"\0" * 4)]),
    "not-riff": b"RIFX" + b"\0" * 60,
    "empty": b"",
}
for name, data in list(good.items()) + list(bad.items()):
    with open(os.path.join(d, name + ".wav"), "wb") as f:
        f.write(data)
with open(os.path.join(d, "good.list"), "w") as f:
    f.write("\n".join(good) + "\n")
with open(os.path.join(d, "bad.list"), "w") as f:
    f.write("\n".join(bad) + "\n")
PY

# Every format it takes: the same 4800 frames, the same level within the
# format's own resolution.
while read -r name; do
    if timeout 60 "$render" --set mix=0 "$tmp/$name.wav" "$tmp/out-$name.wav" >"$tmp/$name.log" 2>&1; then
        grep -q "(4800 samples, 48000 Hz" "$tmp/$name.log" || fail "$name: $(tail -n 1 "$tmp/$name.log")"
        peak=$(awk '$1 == "out:" { print $3 }' "$tmp/$name.log")
        awk -v p="$peak" -v n="$name" 'BEGIN { tol = n == "pcm8" ? 0.01 : 0.002; exit !(p > 0.5 - tol && p < 0.5 + tol) }' \
            || fail "$name: peak $peak, not 0.5"
    else
        fail "$name refused: $(cat "$tmp/$name.log")"
    fi
done <"$tmp/good.list"

# Everything else: refused, one line, no output, no hang.
while read -r name; do
    timeout 60 "$render" "$tmp/$name.wav" "$tmp/out-$name.wav" >"$tmp/$name.out" 2>"$tmp/$name.err"
    status=$?
    if [ $status -eq 0 ]; then
        fail "$name accepted"
    elif [ $status -ne 1 ]; then
        fail "$name: exit status $status (a crash or a hang)"
    fi
    grep -v '^JUCE v' "$tmp/$name.err" >"$tmp/$name.msg" # a debug build names the framework first
    [ "$(wc -l <"$tmp/$name.msg")" -eq 1 ] && grep -q "^kvor-render: " "$tmp/$name.msg" \
        || fail "$name: message is not one line: $(head -c 300 "$tmp/$name.err")"
    [ ! -e "$tmp/out-$name.wav" ] && [ ! -e "$tmp/.out-$name.wav.part" ] || fail "$name: an output file was left"
done <"$tmp/bad.list"

[ $failures -eq 0 ] && echo "all passed"
exit $failures
