#!/usr/bin/env python3
"""Resizing the editor in Ardour 7's own plug-in window, both ways.

    ardour_resize_test.py SESSION_FILE SCREENSHOT_DIR

SESSION_FILE is a session (tests/editor/ardour_session.lua) whose track "Ton"
holds KVOR Divo. HOME and LV2_PATH come from the caller (a private home:
Ardour's configuration is written into it here). Ardour runs on a private
Xvfb display with its "None (Dummy)" audio backend, started without its
Audio/MIDI Setup dialog (the engine state and the autostart option are
written into Ardour's configuration beforehand), and opens the plug-in's
window by itself when the session is loaded (the window is marked open in
the session's GUI state).

The editor's size is then changed in every way a user can, as in jalv's
window test (resize_window_test.py, whose measurements are reused):

  * the scale button, from 100 % down to 60 % and up to 70 %;
  * the resize corner, dragged inwards;
  * Ardour's plug-in window resized to 1000 x 700, wider and taller than the
    editor's aspect ratio, below the editor's smallest size, and back.

After each step the editor must fill the area Ardour gives it at the design's
aspect ratio, as large as fits, with its top left corner at the area's top
left corner (Ardour paints the rest of the area black).

Exit status 77: Ardour's GUI did not start at all (no main window).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panels_window_test import Failure, RETRY_DISPLAY, SCREEN, check, run  # noqa: E402
from resize_window_test import (MIN_WIDTH, SCALE_BUTTON, Sizes, check_fill, click_design,  # noqa: E402
                                drag_corner_inwards, geometry, resize_host, screenshot, settle, steady)

URI = "https://ostrelun.se/lv2/kvdv"
NO_GUI = 77

ENGINE_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""


def prepare(session_file):
    """Ardour's configuration in the private home, and the plug-in's window
    marked open in the session."""
    conf = os.path.join(os.environ.get("XDG_CONFIG_HOME", os.path.join(os.environ["HOME"], ".config")), "ardour7")
    os.makedirs(conf, exist_ok=True)
    open(os.path.join(conf, ".a7"), "w").close()  # no first-run wizard
    with open(os.path.join(conf, "config"), "w") as f:
        f.write(ENGINE_CONFIG)

    tree = ET.parse(session_file)
    root = tree.getroot()
    window = None
    for route in root.iter("Route"):
        for proc in route.iter("Processor"):
            if proc.get("unique-id") == URI:
                window = "P-%s-%s" % (route.get("id"), proc.get("id"))
    if window is None:
        raise Failure("no KVOR Divo in the session " + session_file)
    extra = root.find("Extra")
    if extra is None:
        extra = ET.SubElement(root, "Extra")
    ui = extra.find("UI")
    if ui is None:
        ui = ET.SubElement(extra, "UI")
    ET.SubElement(ui, "Window", {"name": window, "visible": "1", "x-off": "0", "y-off": "0",
                                 "x-size": "-1", "y-size": "-1", "custom-ui": "1"})
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


class Ardour:
    """Ardour with the session, on this display; the interface Sizes and
    the jalv test's helpers use."""

    def __init__(self, work, session_file):
        self.work = work
        self.session_file = session_file
        self.env = dict(os.environ)
        self.proc = None
        self.log = os.path.join(work, "ardour.log")

    def start(self):
        self.proc = subprocess.Popen(["ardour", "-n", "-a", self.session_file], env=self.env,
                                     stdout=open(self.log, "w"), stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def alive(self):
        if self.proc.poll() is not None:
            raise Failure("Ardour exited with %s" % self.proc.returncode)

    def wait_for(self, probe, seconds, message, poll=0.1):
        end = time.time() + seconds
        while True:
            self.alive()
            found = probe()
            if found:
                return found
            if time.time() > end:
                raise Failure(message() if callable(message) else message)
            time.sleep(poll)

    def windows(self):
        return subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout

    def named(self, pattern):
        return re.search(r'^\s*0x[0-9a-f]+ "[^"\n]*%s' % pattern, self.windows(), re.M) is not None

    def window_with_size(self, size):
        """(id, absolute x, absolute y) of the last window of this size."""
        found = None
        for line in self.windows().splitlines():
            m = re.search(r"^\s*(0x[0-9a-f]+) .*\s%s\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)" % size, line)
            if m:
                found = (m.group(1), int(m.group(2)), int(m.group(3)))
        return found

    def park(self):
        # Far from the plug-in's window, on the bare screen.
        w, h = (int(v) for v in SCREEN.split("x")[:2])
        run("xdotool", "mousemove", str(w - 2), str(h - 2), env=self.env)


def inside(session_file, shots):
    try:
        run("xwininfo", "-root")
    except subprocess.CalledProcessError:
        return RETRY_DISPLAY

    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kv_ardour_resize.")
    host = Ardour(work, session_file)
    try:
        host.start()
        try:
            host.wait_for(lambda: host.named(r" - Ardour\""), 90, "no main window")
        except Failure as e:
            # A window of Ardour's own (its Audio/MIDI Setup dialog, say)
            # means the GUI started and the setup above did not take: a fault.
            if host.named("Audio/MIDI Setup"):
                raise Failure("Ardour shows its Audio/MIDI Setup dialog: the Dummy backend was not started")
            print("Ardour's GUI did not start (%s)" % e, file=sys.stderr)
            sys.stderr.write("".join(open(host.log, errors="replace").readlines()[-20:]))
            return NO_GUI
        host.wait_for(lambda: host.named("KVOR Divo"), 60, "Ardour opened no window for the plug-in")
        host.wait_for(lambda: host.window_with_size("1280x864"), 60, "no 1280x864 editor in Ardour's plug-in window")

        # Wait until the editor has kept its place for four looks in a row.
        seen = {"last": None, "same": 0}

        def placed():
            now = host.window_with_size("1280x864")
            seen["same"] = seen["same"] + 1 if now is not None and now == seen["last"] else 0
            seen["last"] = now
            return seen["same"] >= 4
        host.wait_for(placed, 30, "the editor window did not settle", poll=0.25)

        sizes = Sizes(host)
        top0 = geometry(host, sizes.top)
        print("Ardour's plug-in window %s: %dx%d; editor window %s in area %s %s"
              % (sizes.top, top0[2], top0[3], sizes.editor, sizes.area, sizes.area_geometry()))
        host.park()
        check_fill(sizes, work, "opened", 1280)
        screenshot(host, sizes, os.path.join(shots, "ardour-100.png"))

        # The scale button, 100 % -> 60 % ...
        click_design(host, sizes, SCALE_BUTTON, 1.0, lambda: sizes.area_geometry()[2] < 1000)
        settle(host, sizes, lambda g: g[2] < 1000, 15, "Ardour's area did not shrink with the scale button")
        host.park()
        check_fill(sizes, work, "scale button 60 %", 768)
        screenshot(host, sizes, os.path.join(shots, "ardour-60.png"))

        # ... and 60 % -> 70 %.
        click_design(host, sizes, SCALE_BUTTON, 0.6, lambda: sizes.area_geometry()[2] > 850)
        settle(host, sizes, lambda g: g[2] > 850, 15, "Ardour's area did not grow with the scale button")
        host.park()
        check_fill(sizes, work, "scale button 70 %", 896)

        drag_corner_inwards(host, sizes, work, "Ardour's")

        # Ardour's window, resized from outside: 1000 x 700, wider and
        # taller than the editor's aspect ratio.
        for w, h in ((1000, 700), (1200, 700), (900, 800)):
            resize_host(host, sizes, w, h)
            settle(host, sizes, lambda g, w=w: g[2] == w, 15, "Ardour's window did not take %d x %d" % (w, h))
            check_fill(sizes, work, "window %d x %d" % (w, h))

        # Below the editor's smallest size: the editor stays at least that large.
        resize_host(host, sizes, 500, 350)
        steady(host, sizes, 5)
        ax, ay, aw, ah = sizes.area_geometry()
        if aw >= MIN_WIDTH:
            check_fill(sizes, work, "window below minimum")
        else:
            # Ardour gave the area less than the editor's minimum: the editor
            # keeps its smallest size from the area's top left (clipped).
            print("window below minimum: Ardour's area %dx%d, narrower than the editor's %d" % (aw, ah, MIN_WIDTH))
            ed = geometry(host, sizes.editor)
            check((ed[0], ed[1]) == (ax, ay), "below the minimum the editor sits at %d,%d, not at %d,%d"
                  % (ed[0], ed[1], ax, ay))

        # Back to where it was: the editor grows again, from the top left.
        resize_host(host, sizes, top0[2], top0[3])
        settle(host, sizes, lambda g: g[2] == 1280, 15, "Ardour's window did not grow back")
        host.park()
        check_fill(sizes, work, "window back", 1280)

        host.alive()
        print("Ardour resize test: passed")
        return 0
    except Failure as e:
        print("Ardour resize test: FAILED:", e, file=sys.stderr)
        try:
            shutil.copy(os.path.join(work, sorted(f for f in os.listdir(work) if f.endswith(".png"))[-1]),
                        os.path.join(shots, "ardour-resize-failure.png"))
        except Exception:
            pass
        sys.stderr.write("".join(l for l in open(host.log, errors="replace").readlines()[-20:]))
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
    session_file = os.path.abspath(sys.argv[1])
    try:
        prepare(session_file)
    except Failure as e:
        print("Ardour resize test: FAILED:", e, file=sys.stderr)
        return 1
    for _ in range(3):
        status = subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN,
                                  sys.executable, os.path.abspath(__file__), "--inside", session_file,
                                  os.path.abspath(sys.argv[2])])
        if status != RETRY_DISPLAY:
            return status
        time.sleep(1)
    return 1


if __name__ == "__main__":
    sys.exit(main())
