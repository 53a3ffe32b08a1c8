#!/usr/bin/env python3
"""Drag-and-drop modulation and the glide panel in a real host window.

    panels_window_test.py BUNDLE_DIR SCREENSHOT_DIR

Runs the plug-in in jalv's GTK host on JACK's dummy driver, on a private Xvfb
display (both servers are started and stopped here), and drives the editor
with xdotool:

  * "Rensa" empties the matrix; dragging the "LFO 1" tile onto the cutoff knob
    of filter 1 fills slot 1 with LFO 1 -> Cutoff 1 at 0.35, a second drag
    raises it to 0.525;
  * dropping the "Rytm 1" tile on the response curve adds a "Cutoff båda" slot;
  * "Spara som B" changes the status text under the glide buttons and stores a B;
  * a drag on a bar field moves it from where it was, a double-click resets it;
  * Shift-drag on a knob moves it a tenth as far.

The slots are read from the plug-in's own state: jalv's File > Save writes the
state into a folder, and the test decodes the framework's base64 chunk and its
binary XML. Full-editor screenshots in Swedish and English are kept in
SCREENSHOT_DIR (panels-sv.png, panels-en.png).
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

URI = "https://ostrelun.se/lv2/kvdv"
SCREEN = "1920x1080x24"
RETRY_DISPLAY = 75
SKIPPED = 77          # ctest's skip code: the host's save dialog cannot be drawn here


class DialogNotDrawn(Exception):
    pass

# Design coordinates of the editor (1280 x 864 at 100 %).
RENSA = (12 + 1160 + 28, 702 + 7 + 11)
LFO1_TILE = (12 + 12 + 65, 702 + 34 + 10)
RYTM1_TILE = (12 + 12 + 2 * 137 + 65, 702 + 34 + 10)
CUTOFF1_KNOB = (12 + 12 + 51, 76 + 90 + 42)
CUTOFF1_AREA = (12 + 12, 76 + 90, 102, 84)       # the knob's circular area
CURVE = (350 + 12 + 278, 76 + 34 + 58)
SPARA_SOM_B = (688 + 418 + 75, 324 + 34 + 15)
STATUS_AREA = (688 + 418, 324 + 128, 150, 38)   # x, y, w, h
LANGUAGE_TOGGLE = (154 + 19, 14 + 7)
HITS1_FIELD = (12 + 264 + 24, 508 + 45 + 11)     # centre of rhythm 1's Hits bar
MAGI_KNOB = (12 + 552 + 43, 508 + 34 + 31)      # centre of the MAGI knob


class Failure(Exception):
    pass


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


# ---------------------------------------------------------------------------
# The framework's state chunk: "<size>.<chars>" in its own base64 alphabet,
# six bits per character, least significant bits first; inside, a binary XML
# block (magic, length, UTF-8 text).

_B64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size_text, _, chars = text.partition(".")
    size = int(size_text)
    value = 0
    bit = 0
    for ch in chars:
        index = _B64.find(ch)
        if index < 0:
            continue
        value |= index << bit
        bit += 6
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little") if size else b""


def juce_binary_xml(data):
    magic, length = struct.unpack_from("<II", data, 0)
    if magic != 0x21324356:
        raise Failure("state chunk is not binary XML (magic %08x)" % magic)
    return data[8:8 + length].rstrip(b"\0").decode("utf-8")


def read_state(folder):
    ttl = open(os.path.join(folder, "state.ttl"), encoding="utf-8").read()
    m = re.search(r'StateString>\s+"([^"]*)"', ttl)
    if not m:
        raise Failure("no state string in state.ttl")
    root = ET.fromstring(juce_binary_xml(juce_base64_decode(m.group(1))))
    params = {}
    for p in root.iter("PARAM"):
        params[p.get("id")] = float(p.get("value"))
    return root, params


def slots_of(params):
    return [(int(params.get("m%dSrc" % s, 0)), int(params.get("m%dDst" % s, 0)), params.get("m%dAmt" % s, 0.0))
            for s in range(1, 13)]


# ---------------------------------------------------------------------------
# JACK keeps a table of eight servers in a shared registry; a server that dies
# without shutting down keeps its slot until a server of the same name starts.
# After our own server has gone, its slot is given back if it is still taken.

JACK_REGISTRY = "/dev/shm/jack-shm-registry"
JACK_SERVERS, JACK_SLOT, JACK_TABLE = 8, 264, 24


def release_jack_slot(server_name):
    try:
        with open(JACK_REGISTRY, "r+b") as f:
            data = bytearray(f.read(JACK_TABLE + JACK_SERVERS * JACK_SLOT))
            for i in range(JACK_SERVERS):
                off = JACK_TABLE + i * JACK_SLOT
                pid = struct.unpack_from("<i", data, off)[0]
                name = bytes(data[off + 4:off + JACK_SLOT]).split(b"\0")[0].decode("utf-8", "replace")
                if pid <= 0 or not name.endswith(":" + server_name + ":"):
                    continue
                try:
                    os.kill(pid, 0)
                    continue  # still running
                except ProcessLookupError:
                    pass
                except PermissionError:
                    continue
                f.seek(off)
                f.write(bytes(JACK_SLOT))
    except OSError:
        pass


class Host:
    def __init__(self, work, bundle):
        self.work = work
        self.env = dict(os.environ)
        self.env.update({
            "HOME": os.path.join(work, "home"),
            "LV2_PATH": os.path.dirname(os.path.abspath(bundle)),
            "JACK_DEFAULT_SERVER": "kvpanels%d" % os.getpid(),
            "JACK_NO_AUDIO_RESERVATION": "1",
            "JACK_NO_START_SERVER": "1",
            "LANG": "sv_SE.UTF-8",
        })
        os.makedirs(self.env["HOME"], exist_ok=True)
        self.jackd = None
        self.jalv = None
        self.origin = (0, 0)
        self.saves = 0

    def start(self):
        self.jackd = subprocess.Popen(
            ["jackd", "--no-realtime", "-n", self.env["JACK_DEFAULT_SERVER"], "-d", "dummy", "-r", "48000", "-p", "256"],
            env=self.env, stdout=open(os.path.join(self.work, "jackd.log"), "w"), stderr=subprocess.STDOUT)
        if subprocess.run(["jack_wait", "-w", "-t", "30"], env=self.env, capture_output=True).returncode != 0:
            raise Failure("jackd did not start")
        self.jalv = subprocess.Popen(["jalv.gtk3", URI], env=self.env,
                                     stdout=open(os.path.join(self.work, "jalv.log"), "w"), stderr=subprocess.STDOUT)
        self.wait_for(lambda: self.window_with_size("1280x864"), 20, "no 1280x864 editor window")
        time.sleep(1.5)  # the host packs its menu bar; first paint and a few timer ticks
        editor = self.window_with_size("1280x864")
        self.origin = (editor[1], editor[2])
        print("editor window at", self.origin)

    def stop(self):
        for proc in (self.jalv, self.jackd):
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        release_jack_slot(self.env["JACK_DEFAULT_SERVER"])

    def alive(self):
        if self.jalv.poll() is not None:
            raise Failure("jalv exited")

    def wait_for(self, probe, seconds, message):
        end = time.time() + seconds
        while time.time() < end:
            self.alive()
            found = probe()
            if found:
                return found
            time.sleep(0.1)
        raise Failure(message)

    def windows(self):
        # A window may go away while the tree is read; then the next probe tries again.
        return subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout

    def window_with_size(self, size):
        """(id, absolute x, absolute y) of the last window of this size."""
        found = None
        for line in self.windows().splitlines():
            m = re.search(r"^\s*(0x[0-9a-f]+) .*\s%s\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)" % size, line)
            if m:
                found = (m.group(1), int(m.group(2)), int(m.group(3)))
        return found

    def window_named(self, name):
        for line in self.windows().splitlines():
            m = re.search(r'^\s*(0x[0-9a-f]+) "%s".*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)' % re.escape(name), line)
            if m:
                return (m.group(1),) + tuple(int(v) for v in m.groups()[1:])
        return None

    # -- pointer ---------------------------------------------------------
    def at(self, p):
        return self.origin[0] + p[0], self.origin[1] + p[1]

    def click(self, p):
        x, y = self.at(p)
        run("xdotool", "mousemove", str(x), str(y), "click", "1", env=self.env)

    def drag(self, source, target, steps=12):
        x0, y0 = self.at(source)
        x1, y1 = self.at(target)
        run("xdotool", "mousemove", str(x0), str(y0), env=self.env)
        time.sleep(0.15)
        run("xdotool", "mousedown", "1", env=self.env)
        time.sleep(0.15)
        for i in range(1, steps + 1):
            x = x0 + (x1 - x0) * i // steps
            y = y0 + (y1 - y0) * i // steps
            run("xdotool", "mousemove", str(x), str(y), env=self.env)
            time.sleep(0.04)
        time.sleep(0.2)
        run("xdotool", "mouseup", "1", env=self.env)
        time.sleep(0.3)
        self.park()

    def drag_with(self, source, dx, dy, keys=(), steps=20):
        """Drags from a point by (dx, dy) with keys held (e.g. "shift")."""
        x0, y0 = self.at(source)
        run("xdotool", "mousemove", str(x0), str(y0), env=self.env)
        time.sleep(0.15)
        for k in keys:
            run("xdotool", "keydown", k, env=self.env)
        run("xdotool", "mousedown", "1", env=self.env)
        time.sleep(0.15)
        for i in range(1, steps + 1):
            run("xdotool", "mousemove", str(x0 + dx * i // steps), str(y0 + dy * i // steps), env=self.env)
            time.sleep(0.03)
        time.sleep(0.2)
        run("xdotool", "mouseup", "1", env=self.env)
        for k in keys:
            run("xdotool", "keyup", k, env=self.env)
        time.sleep(0.3)
        self.park()

    def park(self):
        # Away from every control and tooltip.
        run("xdotool", "mousemove", str(self.origin[0] + 1275), str(self.origin[1] + 860), env=self.env)

    # -- screen ----------------------------------------------------------
    def shot(self, path, area=None):
        x, y, w, h = area if area else (0, 0, 1280, 864)
        ax, ay = self.at((x, y))
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True).stdout
        subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (w, h, ax, ay), "+repage", path],
                       input=xwd, env=self.env, check=True, capture_output=True)

    # -- state -----------------------------------------------------------
    def save_state(self):
        """Saves the plug-in's state through jalv's File > Save and returns (root, params)."""
        self.saves += 1
        folder = os.path.join(self.work, "state%d" % self.saves)
        # File > Save: the menu bar lies right above the editor.
        run("xdotool", "mousemove", str(self.origin[0] + 16), str(max(self.origin[1] - 13, 2)), "click", "1", env=self.env)
        time.sleep(1.0)
        run("xdotool", "mousemove", str(self.origin[0] + 45), str(self.origin[1] + 12), env=self.env)
        time.sleep(0.3)
        run("xdotool", "click", "1", env=self.env)
        dialog = self.wait_for(lambda: self.window_named("Save State"), 10, "no Save State dialog")
        wid, w, h, x, y = dialog
        # Without a window manager the editor keeps the keyboard focus it took
        # on the last click; hand it to the dialog.
        subprocess.run(["xdotool", "windowfocus", str(int(wid, 16))], env=self.env, capture_output=True)
        state = os.path.join(folder, "state.ttl")
        # The dialog takes a moment to draw (long on a loaded machine); the
        # folder goes into its name field once it shows more than black.
        def drawn():
            xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True).stdout
            out = subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                                  "-fill", "white", "+opaque", "#000000", "-format", "%[fx:mean]", "info:"],
                                 input=xwd, env=self.env, capture_output=True).stdout.decode()
            try:
                return float(out.strip() or 0) > 0.3
            except ValueError:
                return False
        try:
            self.wait_for(drawn, 60, "the Save State dialog was never drawn")
        except Failure as e:
            # jalv.gtk3's file dialog stays black on some Xvfb set-ups, with
            # any plug-in: nothing here can be read back, so say so and skip.
            raise DialogNotDrawn(str(e))
        time.sleep(0.5)
        run("xdotool", "mousemove", str(x + w // 2), str(y + 25), "click", "1", env=self.env)
        time.sleep(0.3)
        run("xdotool", "type", "--delay", "10", folder, env=self.env)
        time.sleep(0.3)
        run("xdotool", "key", "Return", env=self.env)
        self.wait_for(lambda: os.path.exists(state) and os.path.getsize(state) > 100, 10, "state was not saved")
        self.wait_for(lambda: self.window_named("Save State") is None, 10, "Save State dialog stayed open")
        time.sleep(0.3)
        self.park()
        return read_state(folder)


def pixels_differing(a, b):
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))


def colour_count(path, colour):
    out = run("convert", path, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
              "-format", "%[fx:round(mean*w*h)]", "info:")
    return int(out.strip())


def check(condition, message):
    if not condition:
        raise Failure(message)


def inside(bundle, shots):
    try:
        run("xwininfo", "-root")
    except subprocess.CalledProcessError:
        return RETRY_DISPLAY

    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kv_panels.")
    host = Host(work, bundle)
    try:
        host.start()
        host.park()
        time.sleep(0.5)
        host.shot(os.path.join(shots, "panels-sv.png"))

        # An empty matrix: "Rensa" clears every source.
        host.click(RENSA)
        time.sleep(0.3)
        _, params = host.save_state()
        check(all(s[0] == 0 for s in slots_of(params)), "Rensa left sources: %s" % slots_of(params))

        # LFO 1 onto the cutoff of filter 1, twice; the knob grows a ring.
        knob_before = os.path.join(work, "knob-before.png")
        knob_after = os.path.join(work, "knob-after.png")
        host.shot(knob_before, CUTOFF1_AREA)
        host.drag(LFO1_TILE, CUTOFF1_KNOB)
        _, params = host.save_state()
        slots = slots_of(params)
        print("after the first drag: slot 1 =", slots[0])
        check(slots[0][0] == 1 and slots[0][1] == 0 and abs(slots[0][2] - 0.35) < 1e-4,
              "slot 1 is %s, not LFO 1 -> Cutoff 1 at 0.35" % (slots[0],))
        check(all(s[0] == 0 for s in slots[1:]), "more than one slot in use: %s" % slots)
        host.shot(knob_after, CUTOFF1_AREA)
        ring = pixels_differing(knob_before, knob_after)
        print("cutoff knob: %d pixels changed by the ring" % ring)
        check(ring > 40, "no ring on the cutoff knob (%d pixels changed)" % ring)

        host.drag(LFO1_TILE, CUTOFF1_KNOB)
        _, params = host.save_state()
        slots = slots_of(params)
        print("after the second drag: slot 1 =", slots[0])
        check(slots[0][0] == 1 and slots[0][1] == 0 and abs(slots[0][2] - 0.525) < 1e-4,
              "slot 1 is %s, not LFO 1 -> Cutoff 1 at 0.525" % (slots[0],))

        # Rytm 1 onto the response curve: a "Cutoff båda" slot.
        host.drag(RYTM1_TILE, CURVE)
        _, params = host.save_state()
        slots = slots_of(params)
        print("after the drop on the curve: slot 2 =", slots[1])
        check(slots[1][0] == 3 and slots[1][1] == 2 and abs(slots[1][2] - 0.35) < 1e-4,
              "slot 2 is %s, not Rytm 1 -> Cutoff båda at 0.35" % (slots[1],))

        # "Spara som B": the status text changes within a tick and a B is stored.
        before = os.path.join(work, "status-before.png")
        after = os.path.join(work, "status-after.png")
        host.shot(before, STATUS_AREA)
        host.click(SPARA_SOM_B)
        time.sleep(0.3)
        host.park()
        time.sleep(0.2)
        host.shot(after, STATUS_AREA)
        changed = pixels_differing(before, after)
        cold_before, cold_after = colour_count(before, "#4FD1E0"), colour_count(after, "#4FD1E0")
        print("status text: %d pixels changed, cold pixels %d -> %d" % (changed, cold_before, cold_after))
        check(changed > 50, "the status text did not change (%d pixels)" % changed)
        check(cold_before == 0 and cold_after > 10, "the status text did not turn cold")
        root, _ = host.save_state()
        check(root.get("b") not in (None, ""), "no B in the state after Spara som B")

        # A bar field drags from where it was and a double-click resets it.
        host.drag_with(HITS1_FIELD, 40, 0)
        _, params = host.save_state()
        print("Hits 1 after a 40 px drag:", params["eu1Hits"])
        check(params["eu1Hits"] == 9.0, "a 40 px drag on Hits gave %s, not 4 + 5 = 9" % params["eu1Hits"])
        x, y = host.at(HITS1_FIELD)
        run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1", env=host.env)
        time.sleep(0.3)
        host.park()
        _, params = host.save_state()
        check(params["eu1Hits"] == 4.0, "a double-click left Hits at %s, not its default 4" % params["eu1Hits"])

        # Shift moves a knob a tenth as far: 100 px up is 0.04 of MAGI, then 50 px more without Shift 0.2.
        host.drag_with(MAGI_KNOB, 0, -100, keys=("shift",))
        _, params = host.save_state()
        print("MAGI after a Shift-drag of 100 px:", params["magi"])
        check(abs(params["magi"] - 0.04) < 0.012, "a Shift-drag of 100 px gave MAGI %s, not 0.04" % params["magi"])
        host.drag_with(MAGI_KNOB, 0, -50)
        _, params = host.save_state()
        check(abs(params["magi"] - 0.24) < 0.015, "a drag of 50 px more gave MAGI %s, not 0.24" % params["magi"])

        # The whole editor with rings and the stored B, in Swedish and English.
        host.shot(os.path.join(shots, "panels-sv.png"))
        host.click(LANGUAGE_TOGGLE)
        time.sleep(0.3)
        host.park()
        time.sleep(1.5)
        host.shot(os.path.join(shots, "panels-en.png"))
        check(pixels_differing(os.path.join(shots, "panels-sv.png"), os.path.join(shots, "panels-en.png")) > 2000,
              "the English editor looks like the Swedish one")
        host.alive()
        print("panels window test: passed")
        return 0
    except DialogNotDrawn as e:
        print("panels window test: SKIPPED:", e, "(jalv's GTK file dialog does not draw on this display)", file=sys.stderr)
        try:
            host.shot(os.path.join(shots, "panels-skipped.png"))
        except Exception:
            pass
        return SKIPPED
    except Failure as e:
        print("panels window test: FAILED:", e, file=sys.stderr)
        try:
            host.shot(os.path.join(shots, "panels-failure.png"))
        except Exception:
            pass
        log = os.path.join(work, "jalv.log")
        if os.path.exists(log):
            sys.stderr.write("".join(open(log, errors="replace").readlines()[-20:]))
        return 1
    finally:
        host.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        return inside(sys.argv[2], sys.argv[3])
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    # xvfb-run -a can lose a race for a display number with a server starting
    # at the same moment; the inner run reports that as 75.
    for _ in range(3):
        status = subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN,
                                  sys.executable, os.path.abspath(__file__), "--inside", sys.argv[1], sys.argv[2]])
        if status != RETRY_DISPLAY:
            return status
        time.sleep(1)
    return 1


if __name__ == "__main__":
    sys.exit(main())
