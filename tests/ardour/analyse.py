#!/usr/bin/env python3
"""Reads a 32-bit float WAV (as ardour7-export -b float writes it) and prints
figures of its left channel:

  analyse.py rate FILE FROM TO     rate in Hz of the level's movement between
                                   two times (rising crossings of the mean level
                                   of 5 ms windows, over whole cycles)
  analyse.py level FILE FROM TO    RMS level between two times
  analyse.py same FILE OTHER       exit status 0 if both hold the same samples
                                   bit for bit (the headers may differ: the
                                   exporter writes its time into them)
  analyse.py split FILE OTHER      the time in seconds of the first sample
                                   (of any channel) in which they differ
  analyse.py ratio FILE OTHER FROM TO
                                   RMS level of FILE over that of OTHER between
                                   two times, in dB
  analyse.py sine FILE HZ DB SECONDS
                                   writes a mono 48 kHz 32-bit float sine
"""
import array
import math
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path}: no format or data")
    tag, channels, rate, _, _, bits = fmt
    if not ((tag == 3 or tag == 0xFFFE) and bits == 32):
        sys.exit(f"{path}: not 32-bit float (format {tag}, {bits} bits)")
    a = array.array("f")
    a.frombytes(samples[: len(samples) // 4 * 4])
    return rate, [a[i] for i in range(0, len(a), channels)]


def levels(x, rate, t0, t1, window):
    out = []
    i = int(t0 * rate)
    end = min(len(x), int(t1 * rate))
    while i + window <= end:
        out.append(math.sqrt(sum(v * v for v in x[i:i + window]) / window))
        i += window
    return out


def rate_of(x, rate, t0, t1):
    window = rate // 200
    lv = levels(x, rate, t0, t1, window)
    if len(lv) < 3:
        return 0.0
    mean = sum(lv) / len(lv)
    crossings = [i - 1 + (mean - lv[i - 1]) / (lv[i] - lv[i - 1])
                 for i in range(1, len(lv)) if lv[i - 1] < mean <= lv[i]]
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) / ((crossings[-1] - crossings[0]) * window / rate)


def wav_format(path):
    """(channels, rate) from the fmt chunk."""
    with open(path, "rb") as f:
        data = f.read(4096)
    pos = 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            return struct.unpack("<HI", data[pos + 10:pos + 16])
        pos += 8 + size + (size & 1)
    sys.exit(f"{path}: no format")


def samples(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"data":
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    sys.exit(f"{path}: no data")


def rms(x, rate, t0, t1):
    seg = x[int(t0 * rate):int(t1 * rate)]
    return math.sqrt(sum(v * v for v in seg) / max(1, len(seg)))


def write_sine(path, hz, db, seconds, rate=48000):
    amp = 10 ** (db / 20)
    a = array.array("f", (amp * math.sin(2 * math.pi * hz * i / rate) for i in range(int(seconds * rate))))
    data = a.tobytes()
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "sine":
        write_sine(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
        return
    if len(sys.argv) == 4 and sys.argv[1] == "split":
        channels, rate = wav_format(sys.argv[2])
        a, b = samples(sys.argv[2]), samples(sys.argv[3])
        n, first, step = min(len(a), len(b)), 0, 4096
        while first < n and a[first:first + step] == b[first:first + step]:
            first += step
        first = min(first, n)
        while first < n and a[first] == b[first]:
            first += 1
        print(f"{first // 4 // channels / rate:.4f}")
        return
    if len(sys.argv) == 6 and sys.argv[1] == "ratio":
        rate, x = read_wav(sys.argv[2])
        _, y = read_wav(sys.argv[3])
        t0, t1 = float(sys.argv[4]), float(sys.argv[5])
        print(f"{20 * math.log10(max(rms(x, rate, t0, t1), 1e-12) / max(rms(y, rate, t0, t1), 1e-12)):.3f}")
        return
    if len(sys.argv) == 4 and sys.argv[1] == "same":
        a, b = samples(sys.argv[2]), samples(sys.argv[3])
        if a == b:
            sys.exit(0)
        first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        print(f"the samples differ from byte {first} of {len(a)}")
        sys.exit(1)
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    what, path, t0, t1 = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    rate, x = read_wav(path)
    if what == "rate":
        print(f"{rate_of(x, rate, t0, t1):.4f}")
    elif what == "level":
        seg = x[int(t0 * rate):int(t1 * rate)]
        print(f"{math.sqrt(sum(v * v for v in seg) / max(1, len(seg))):.6f}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
