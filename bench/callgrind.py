#!/usr/bin/env python3
"""Instructions per stereo frame of KVOR Divo, counted by callgrind.

Runs kvor-render under valgrind's callgrind for every factory preset and
counts the instructions executed inside KvorProcessor::processBlock (48 kHz,
pink noise at 0.5 peak, 120 bpm). The counts are deterministic: the same
build gives the same table on any machine, loaded or not.

    bench/callgrind.py [--render build-rel/tools/kvor-render] [--jobs 2]
    bench/callgrind.py --save before.tsv          # keep the per-preset figures
    bench/callgrind.py --compare before.tsv       # and show the change per preset

Prints: mean, median and worst over the presets, the same per category, the
worst ten presets, the floor (everything switched off), the cost per block at
blocks of 16, 64, 256 and 1024 (with the part outside the engine's
renderBlock), and the cost of one editor timer tick when nothing changed.

Measure a Release build (the product build, with link-time optimisation).
Function names are needed: do not strip the binary.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

RATE = 48000
BPM = 120
PROCESS = "KvorProcessor::processBlock*"

# Everything switched off: both voices, feedback, bass lock, grit, echo,
# rhythm generators and every modulation slot.
FLOOR_SETS = (["f1On=0", "f2On=0", "route=0", "fb=0", "basLas=0", "grus=0", "dub=0", "frys=0",
               "eu1On=0", "eu2On=0", "eu3On=0", "mix=1"]
              + ["m%dAmt=0" % s for s in range(1, 13)])


def write_pink_wav(path, frames, seed=1234):
    """Stereo 32-bit float WAV of pink noise (Kellet's filter), 0.5 peak."""
    rng = random.Random(seed)
    chans = []
    for _ in range(2):
        b = [0.0] * 7
        out = []
        for _ in range(frames):
            w = rng.uniform(-1.0, 1.0)
            b[0] = 0.99886 * b[0] + w * 0.0555179
            b[1] = 0.99332 * b[1] + w * 0.0750759
            b[2] = 0.96900 * b[2] + w * 0.1538520
            b[3] = 0.86650 * b[3] + w * 0.3104856
            b[4] = 0.55000 * b[4] + w * 0.5329522
            b[5] = -0.7616 * b[5] - w * 0.0168980
            out.append(b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362)
            b[6] = w * 0.115926
        chans.append(out)
    peak = max(max(abs(v) for v in c) for c in chans)
    scale = 0.5 / peak
    data = bytearray()
    for i in range(frames):
        data += struct.pack("<ff", chans[0][i] * scale, chans[1][i] * scale)
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def callgrind(render, workdir, tag, collect, args):
    """Runs kvor-render under callgrind; returns (total Ir collected, path of the profile)."""
    out = os.path.join(workdir, tag + ".cg")
    cmd = (["valgrind", "--tool=callgrind", "--instr-atstart=no"]
           + (["--toggle-collect=" + collect] if collect else [])
           + ["--callgrind-out-file=" + out, render] + args)
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit("kvor-render failed under callgrind (%s):\n%s" % (" ".join(cmd), r.stderr[-2000:]))
    total = None
    with open(out) as f:
        for line in f:
            if line.startswith("totals:") or (total is None and line.startswith("summary:")):
                total = int(line.split()[1])
    if total is None:
        sys.exit("no totals in " + out)
    return total, out


def inclusive(profile, name):
    """Inclusive Ir of the functions whose name starts with name, from callgrind_annotate."""
    r = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", profile],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    best = 0
    for line in r.stdout.splitlines():
        m = re.match(r"\s*([\d,]+)\s.*?\s(\S*" + re.escape(name) + r")\b", line)
        if m:
            best = max(best, int(m.group(1).replace(",", "")))
    return best


def render_args(wav, workdir, tag, block, preset=None, sets=()):
    a = ["--block", str(block), "--bpm", str(BPM)]
    if preset is not None:
        a += ["--preset", str(preset)]
    for s in sets:
        a += ["--set", s]
    return a + [wav, os.path.join(workdir, tag + ".wav")]


def stats(values):
    return statistics.mean(values), statistics.median(values), max(values)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--render", default=os.path.join(here, "..", "build-rel", "tools", "kvor-render"),
                    help="kvor-render of a Release build")
    ap.add_argument("--frames", type=int, default=12288, help="frames per render (default 12288)")
    ap.add_argument("--jobs", type=int, default=1, help="renders at once (default 1)")
    ap.add_argument("--presets", default="0-299", help="presets to measure, e.g. 0-299 or 3,279")
    ap.add_argument("--save", help="write the per-preset figures to this TSV file")
    ap.add_argument("--compare", help="TSV of an earlier run: show the change per preset")
    ap.add_argument("--no-overhead", action="store_true", help="skip the floor, block size and timer figures")
    o = ap.parse_args()

    render = os.path.abspath(o.render)
    if not os.access(render, os.X_OK):
        sys.exit("no kvor-render at %s (build the Release tree, or pass --render)" % render)
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is not installed (scripts/deps installs it)")

    presets = []
    for part in o.presets.split(","):
        lo, _, hi = part.partition("-")
        presets += list(range(int(lo), int(hi or lo) + 1))

    listing = subprocess.run([render, "--list-presets"], stdout=subprocess.PIPE, text=True, check=True).stdout
    names, cats = {}, {}
    for line in listing.splitlines():
        m = re.match(r"\s*(\d+)\s+(\S+)\s+(.*)$", line)
        if m:
            cats[int(m.group(1))] = m.group(2)
            names[int(m.group(1))] = m.group(3).strip()

    workdir = tempfile.mkdtemp(prefix="kv-callgrind-")
    try:
        wav = os.path.join(workdir, "pink.wav")
        write_pink_wav(wav, o.frames)

        def one(i):
            ir, prof = callgrind(render, workdir, "p%d" % i, PROCESS, render_args(wav, workdir, "p%d" % i, 256, preset=i))
            os.remove(prof)
            return i, ir / o.frames

        per = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, o.jobs)) as ex:
            for n, (i, v) in enumerate(ex.map(one, presets)):
                per[i] = v
                print("\r  preset %3d/%d" % (n + 1, len(presets)), end="", file=sys.stderr, flush=True)
        print(file=sys.stderr)

        print("Instructions per stereo frame inside KvorProcessor::processBlock")
        print("(kvor-render, %d Hz, block 256, pink noise at 0.5 peak, %d bpm, %d frames)\n" % (RATE, BPM, o.frames))
        mean, med, worst = stats(list(per.values()))
        wi = max(per, key=per.get)
        print("%-34s %8s %8s %8s" % ("", "mean", "median", "worst"))
        print("%-34s %8.0f %8.0f %8.0f  (preset %d: %s)" % ("all %d presets" % len(per), mean, med, worst, wi, names.get(wi, "")))
        for cat in sorted(set(cats[i] for i in per), key=lambda c: min(i for i in per if cats[i] == c)):
            vals = {i: v for i, v in per.items() if cats[i] == cat}
            m, d, w = stats(list(vals.values()))
            print("%-34s %8.0f %8.0f %8.0f  (preset %d)" % ("  " + cat, m, d, w, max(vals, key=vals.get)))

        print("\nWorst ten presets:")
        for i in sorted(per, key=per.get, reverse=True)[:10]:
            print("  %3d  %-7s %-28s %6.0f" % (i, cats.get(i, ""), names.get(i, ""), per[i]))

        if o.compare:
            before = {}
            with open(o.compare) as f:
                for line in f:
                    parts = line.split("\t")
                    if parts and parts[0].isdigit():
                        before[int(parts[0])] = float(parts[1])
            common = [i for i in per if i in before]
            if common:
                b = [before[i] for i in common]
                a = [per[i] for i in common]
                dearer = [i for i in common if per[i] > before[i] + 0.5]
                print("\nAgainst %s (%d presets):" % (o.compare, len(common)))
                print("  mean %.0f -> %.0f, median %.0f -> %.0f, worst %.0f -> %.0f"
                      % (statistics.mean(b), statistics.mean(a), statistics.median(b), statistics.median(a), max(b), max(a)))
                print("  presets that got dearer: %s" % (", ".join(map(str, dearer)) if dearer else "none"))

        if o.save:
            with open(o.save, "w") as f:
                f.write("preset\tIr/frame\tcategory\tname\n")
                for i in sorted(per):
                    f.write("%d\t%.2f\t%s\t%s\n" % (i, per[i], cats.get(i, ""), names.get(i, "")))

        if not o.no_overhead:
            print("\nEverything switched off (floor), by block size:")
            print("  %6s %10s %32s" % ("block", "Ir/frame", "per block outside renderBlock"))
            floor = {}
            for block in (16, 64, 256, 1024):
                tag = "floor%d" % block
                ir, prof = callgrind(render, workdir, tag, PROCESS, render_args(wav, workdir, tag, block, sets=FLOOR_SETS))
                eng = inclusive(prof, "kv::renderBlock")
                blocks = -(-o.frames // block)
                floor[block] = ir / o.frames
                outside = (ir - eng) / blocks if eng else float("nan")
                print("  %6d %10.0f %32.0f" % (block, floor[block], outside))
            fit = (floor[16] - floor[1024]) / (1.0 / 16 - 1.0 / 1024)
            print("  fixed cost per block (from blocks 16 and 1024): %.0f; per frame without it: %.0f"
                  % (fit, floor[1024] - fit / 1024))

            short = os.path.join(workdir, "short.wav")
            write_pink_wav(short, 512)
            ticks = 200
            # Everything instrumented is counted (the timer may be inlined into
            # its caller); the renders are the same, so the difference is the ticks.
            base, _ = callgrind(render, workdir, "t0", None, render_args(short, workdir, "t0", 256))
            more, _ = callgrind(render, workdir, "t1", None, ["--idle-ticks", str(ticks)] + render_args(short, workdir, "t1", 256))
            print("\nEditor timer tick with nothing changed: %.0f instructions (every 16 ms)" % ((more - base) / ticks))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
