#!/usr/bin/env python3
"""Parameter values of the check session, as "id value" lines.

  values.py state STATE_TTL        the values in the plug-in's own state, as
                                   Ardour saved it (the plug-in's state string)
  values.py preset STATE_TTL       the preset name, index and B in that state,
                                   as "name=..", "index=..", "b=.." lines
  values.py instances SESSION      "<track> <state.ttl>" for every KVOR Divo
                                   in an Ardour session file: the state each
                                   instance was saved with
  values.py lua LOG HEADER         the values printed by kv.print_values after
                                   the line HEADER in an ardour7-lua log
  values.py diff A B [IDS...]      the IDs (all, or only IDS) whose values in
                                   the two lists differ; exit status 1 if any
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(text):
    """The framework's own base-64 form: "<bytes>.<chars>", six bits a char, low bits first."""
    count, _, chars = text.partition(".")
    out = bytearray(int(count))
    bit = 0
    for ch in chars:
        v = TABLE.find(ch)
        if v < 0:
            continue
        for b in range(6):
            if (v >> b) & 1 and bit // 8 < len(out):
                out[bit // 8] |= 1 << (bit % 8)
            bit += 1
    return bytes(out)


def state_root(path):
    text = open(path, encoding="utf-8").read()
    m = re.search(r'StateString>\s*"([^"]*)"', text)
    if not m:
        sys.exit(f"{path}: no state string")
    chunk = juce_base64(m.group(1))
    return ET.fromstring(chunk[8:-1].decode("utf-8"))


def state_values(path):
    return {p.get("id"): float(p.get("value")) for p in state_root(path).iter("PARAM")}


def instances(session):
    """(track, state.ttl) of every KVOR Divo, from the session file Ardour wrote."""
    folder = os.path.dirname(os.path.abspath(session))
    out = []
    for route in ET.parse(session).getroot().iter("Route"):
        for proc in route.iter("Processor"):
            if proc.get("type") != "lv2" or "kvdv" not in (proc.get("unique-id") or ""):
                continue
            lv2 = proc.find("lv2")
            state_dir = lv2.get("state-dir") if lv2 is not None else None
            if not state_dir:
                sys.exit(f"{session}: track {route.get('name')} has no saved plug-in state")
            out.append((route.get("name"), os.path.join(folder, "plugins", proc.get("id"), state_dir, "state.ttl")))
    return out


def lua_values(path, header):
    out, inside = {}, False
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line == header:
            inside = True
            continue
        if inside:
            parts = line.split()
            if len(parts) != 2:
                break
            try:
                out[parts[0]] = float(parts[1])
            except ValueError:
                break
    return out


def read_list(path):
    out = {}
    for line in open(path, encoding="utf-8"):
        parts = line.split()
        if len(parts) == 2:
            out[parts[0]] = float(parts[1])
    return out


def main():
    args = sys.argv[1:]
    if args[:1] == ["state"] and len(args) == 2:
        values = state_values(args[1])
    elif args[:1] == ["preset"] and len(args) == 2:
        root = state_root(args[1])
        for key in ("name", "index", "b"):
            print(f"{key}={root.get(key, '')}")
        return
    elif args[:1] == ["instances"] and len(args) == 2:
        for track, state in instances(args[1]):
            print(track, state)
        return
    elif args[:1] == ["lua"] and len(args) == 3:
        values = lua_values(args[1], args[2])
    elif args[:1] == ["diff"] and len(args) >= 3:
        a, b = read_list(args[1]), read_list(args[2])
        ids = args[3:] or sorted(set(a) | set(b))
        bad = [i for i in ids if i not in a or i not in b
               or abs(a[i] - b[i]) > 1e-5 * max(1.0, abs(a[i]))]
        for i in bad:
            print(f"{i}: {a.get(i)} vs {b.get(i)}")
        sys.exit(1 if bad else 0)
    else:
        sys.exit(__doc__)
    for k in sorted(values):
        print(k, repr(values[k]))


if __name__ == "__main__":
    main()
