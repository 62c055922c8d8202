#!/usr/bin/env python3
"""Checks the built VST3 and LV2 plug-in inside a real Ardour 7, headless (run by scripts/check-daw).

With Ardour's Dummy audio backend and a scratch home folder under build/daw-check (the user's own
Ardour settings, plug-in caches and preset folders are never touched), for each format:
  1. Ardour discovers the plug-in, from the build's own bundles only;
  2. a session with a stereo track holding a test signal and our plug-in with non-default settings
     is saved, exported by ardour7-export in a fresh process and compared with varnock-render on
     the same file with the same settings;
  3. the session is reopened in another fresh process: the values Ardour holds and the values in
     the plug-in's own state, serialised again by that process, must be the ones that were set;
  4. CRUST is automated in the session and the export compared with the renders at its two values.
Any failure prints "check-daw: FAIL: ..." and exits non-zero.
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build")
ARTEFACTS = os.path.join(BUILD, "VarnockV3_artefacts", "Release")
VST3_DIR = os.path.join(ARTEFACTS, "VST3")
LV2_DIR = os.path.join(ARTEFACTS, "LV2")
RENDERER = os.path.join(BUILD, "varnock-render")
WORK = os.path.join(BUILD, "daw-check")
LUA = os.path.join(ROOT, "tests", "daw", "session.lua")
ARDOUR_LIB = "/usr/lib/ardour7"
LV2_URI = "https://varnock.audio/plugins/VarnockV3"
VST3_UID = "ABCDEF019182FAEB56726E6B56726E33"
RATE = 48000
SECONDS = 3

# Plain values by parameter id, all away from the defaults: drive, compression, a TYPE, the cut
# filters (one of them on a skewed range), mix, output, attack, phase and an oversampling factor,
# so that the plug-in reports latency and the host has to compensate it.
SETTINGS = {
    "vst3": {"knob1": 4.0, "knob2": 12.5, "knob5": 120.0, "knob7": 85.0,
             "TypeA power": 0, "TypeC power": 1, "phasE power": 1, "os": 1},
    "lv2": {"knob1": -3.5, "knob2": 18.0, "knob6": 8000.0, "knob8": -2.0,
            "AttacK power": 0, "TypeA power": 0, "TypeD power": 1, "os": 2},
}

# Automation: CRUST from the first value up to AT1, a ramp to the second value at AT2 (both whole
# beats' worth of samples at Ardour's default 120 BPM, since Ardour keeps plug-in automation in beats).
AUTOMATION = {"vst3": ("knob1", 4.0, -8.0), "lv2": ("knob1", -3.5, 6.0)}
AT1, AT2 = 70000, 72000

# Ardour's export and varnock-render run the same engine code on the same samples in 32-bit float;
# the residual allowed is float rounding (-120 dBFS), nothing a listener or a meter could see. Both
# comparisons come out exact (0) here; the margin only keeps a harmless change of block splitting in
# either program from failing the check. A second after an automated ramp the compressor and the gain
# smoothing have forgotten the earlier value, so the same bound holds there too.
TOLERANCE = 1e-6


class Failure(Exception):
    pass


def log(text):
    print("check-daw: " + text, flush=True)


def parameter_table():
    """The parameter rows (id, name, kind, start, end, skew, default) from the engine's own table."""
    path = os.path.join(ROOT, "Source", "engine", "ParameterTable.h")
    rows = []
    pattern = re.compile(r'\{"([^"]+)", "([^"]+)", ParamKind::(\w+), ([-\d.]+)f, ([-\d.]+)f, ([-\d.]+)f, '
                         r'([-\d.]+)f, ([-\d.]+)f, "[^"]*"\}')
    with open(path, encoding="utf-8") as f:
        for m in pattern.finditer(f.read()):
            rows.append({"id": m.group(1), "name": m.group(2), "kind": m.group(3),
                         "start": float(m.group(4)), "end": float(m.group(5)),
                         "skew": float(m.group(7)), "default": float(m.group(8))})
    if len(rows) != 17:
        raise Failure("expected 17 rows in %s, read %d: has its layout changed?" % (path, len(rows)))
    return rows


def normalised(row, plain):
    """The framework's mapping of a plain value to 0..1 (a skewed range maps its proportion)."""
    proportion = (plain - row["start"]) / (row["end"] - row["start"])
    return proportion if row["skew"] == 1.0 else proportion ** row["skew"]


def lv2_key(param_id):
    # The framework writes a space in a parameter id as _20 in the property's URI.
    return LV2_URI + ":" + param_id.replace(" ", "_20")


def expected_values(fmt, table):
    values = {row["id"]: row["default"] for row in table}
    values.update(SETTINGS[fmt])
    return values


class Hang(Failure):
    def __init__(self, text, stacks):
        super().__init__(text + "\n" + stacks)
        self.stacks = stacks


def run(cmd, env, what, timeout=120):
    with subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as proc:
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            stacks = where_it_hangs(proc.pid)
            proc.kill()
            out, err = proc.communicate()
            raise Hang("%s hung (no end after %d s): %s\n%s%s"
                       % (what, timeout, " ".join(cmd), out[-2000:], err[-2000:]), stacks)
    if proc.returncode != 0:
        raise Failure("%s failed (exit %d): %s\n%s%s" % (what, proc.returncode, " ".join(cmd),
                                                         out[-3000:], err[-3000:]))
    return out


def where_it_hangs(pid):
    """Every thread's stack of a hung process and its children, so a hang can be told apart."""
    pids = [str(pid)] + subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    report = []
    for p in pids:
        if shutil.which("gdb") is None:
            return "(gdb is not installed: no stacks)"
        try:
            bt = subprocess.run(["gdb", "-p", p, "-batch", "-ex", "thread apply all bt 25"],
                                capture_output=True, text=True, timeout=120).stdout
        except subprocess.TimeoutExpired:
            bt = "(gdb did not finish)"
        report.append("--- stacks of pid %s ---\n%s" % (p, bt))
    return "\n".join(report)


def ardour(args, env, what):
    # Niced: the machine is shared with builds, and nothing here is timed against the clock.
    # "--": values such as -3.5 are arguments of the script, not options of ardour7-lua.
    return run(["nice", "ardour7-lua", "--", LUA] + args, env, what)


def export(session_dir, name, exported, env, fmt):
    """ardour7-export, once more when it hangs where Ardour 7.3 itself sometimes does.

    About one export in ten never starts: the main thread waits in Session::start_audio_export for
    the butler, which waits in Session::butler_transport_work. It happens just as often with no
    plug-in in the session at all, so only that hang is retried; any other hang fails the check.
    """
    for attempt in range(1, 4):
        try:
            run(["nice", "ardour7-export", "-b", "float", "-o", exported, session_dir, name], env,
                "ardour7-export of the %s session" % fmt, timeout=45)
            return
        except Hang as e:
            if "\nThread 1 " not in e.stacks:
                # No stacks (gdb missing or not allowed to attach): a hang that keeps coming back
                # still fails after the third attempt.
                log("%s: ardour7-export hung and its stacks cannot be read (attempt %d): trying again"
                    % (fmt.upper(), attempt))
                continue
            main_thread = e.stacks.split("\nThread 1 ", 1)[-1]
            if "Session::start_audio_export" not in main_thread or "Butler::wait_until_finished" not in main_thread:
                raise
            log("%s: ardour7-export hung in Ardour's own start of export (attempt %d): trying again"
                % (fmt.upper(), attempt))
    raise Failure("ardour7-export of the %s session hung three times in Ardour's start of export" % fmt)


def export_matching(session_dir, name, exported, env, fmt, check):
    """Exports and checks; any mismatch fails.

    The VST3 once reported its latency only when activated, and Ardour, told later from the plug-in's
    message thread, re-activated it in the middle of an export: a few exports in forty with OVX on came
    out 16 samples early. The latency is now known before activation, and a mismatch is a fault again.
    """
    export(session_dir, name, exported, env, fmt)
    return check()


def read_audio(path):
    """A WAV file as float64 samples x channels, through sox (any bit depth)."""
    info = run(["soxi", "-c", path], None, "soxi").strip()
    raw = run_bytes(["sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-"])
    return np.frombuffer(raw, "<f4").reshape(-1, int(info)).astype(np.float64)


def run_bytes(cmd):
    done = subprocess.run(cmd, capture_output=True)
    if done.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(cmd), done.stderr.decode(errors="replace")))
    return done.stdout


def make_environment():
    home = os.path.join(WORK, "home")
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        # Only the build's bundles: an installed copy elsewhere must not stand in for them.
        "LV2_PATH": LV2_DIR,
        "VST3_PATH": VST3_DIR,
    })
    env.pop("DISPLAY", None)
    config = os.path.join(home, ".config", "ardour7")
    os.makedirs(config)
    # Ardour's release builds hide the Dummy backend unless told otherwise.
    with open(os.path.join(config, "config"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                '    <Option name="hide-dummy-backend" value="0"/>\n  </Config>\n</Ardour>\n')
    return env


def ardour_version(env):
    out = run(["ardour7-lua", "--version"], env, "ardour7-lua --version").strip()
    version = out.splitlines()[0].split()[-1] if out else "unknown"
    package = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "ardour"], capture_output=True, text=True).stdout
    return "Ardour %s (Debian package %s)" % (version, package or "unknown")


def discover(env):
    """Both formats must be found, each once, from the build's bundles."""
    # Headless Ardour reads VST3 plug-ins from its scan cache only; its GUI fills the cache with
    # this same scanner, run here on the build's bundle.
    scan_env = dict(env, LD_LIBRARY_PATH=ARDOUR_LIB)
    run(["nice", os.path.join(ARDOUR_LIB, "ardour-vst3-scanner"), "-q", "-f",
         os.path.join(VST3_DIR, "VarnockV3.vst3")], scan_env, "Ardour's VST3 scanner")
    out = ardour(["discover", os.path.join(WORK, "discover")], env, "discovery")
    found = [line.split(" ", 3)[1:] for line in out.splitlines() if line.startswith("FOUND ")]
    vst3 = [f for f in found if f[0] == "vst3"]
    lv2 = [f for f in found if f[0] == "lv2"]
    if len(vst3) != 1 or vst3[0][1] != VST3_UID or not vst3[0][2].startswith(VST3_DIR + "/"):
        raise Failure("Ardour should find our VST3 once, in %s; it found: %s" % (VST3_DIR, vst3))
    if len(lv2) != 1 or lv2[0][1] != LV2_URI:
        raise Failure("Ardour should find our LV2 (%s) once; it found: %s" % (LV2_URI, lv2))
    return vst3[0][2]


def write_settings(fmt, table, path):
    by_id = {row["id"]: (i, row) for i, row in enumerate(table)}
    with open(path, "w", encoding="utf-8") as f:
        for param_id, plain in SETTINGS[fmt].items():
            index, row = by_id[param_id]
            if fmt == "vst3":
                f.write("%d %.9g\n" % (index, normalised(row, plain)))
            else:
                f.write("%s %.9g\n" % (lv2_key(param_id), plain))


def fill_session(session_dir, name, sources, signal_path):
    """Puts the test signal into the region's two mono files and sets the session range to it."""
    if len(sources) != 2:
        raise Failure("expected two source files for the stereo region, got %s" % sources)
    for channel, path in sorted(sources.items()):
        run_bytes(["sox", signal_path, "-e", "floating-point", "-b", "32", path, "remix", str(channel + 1)])
    # This tool cannot add a session range, which is what ardour7-export renders: it goes into the
    # session file here, spanning the region (whose length Ardour wrote in its own time units).
    path = os.path.join(session_dir, name + ".ardour")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r'<Region name="signal"[^>]* length="(a\d+)@a0"', text)
    if not m or "<Locations/>" not in text:
        raise Failure("unexpected session file layout in %s" % path)
    counter = int(re.search(r'id-counter="(\d+)"', text).group(1))
    location = ('<Locations>\n    <Location id="%d" name="session" start="a0" end="%s" flags="IsSessionRange" '
                'locked="0" timestamp="0" cue="0"/>\n  </Locations>' % (counter + 1, m.group(1)))
    text = text.replace("<Locations/>", location, 1)
    text = text.replace('id-counter="%d"' % counter, 'id-counter="%d"' % (counter + 2), 1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def compare(exported, reference, latency, what):
    """Same length, no offset, and a residual within TOLERANCE."""
    a = read_audio(exported)
    b = reference
    if a.shape != b.shape:
        raise Failure("%s: Ardour's export is %s (samples x channels), varnock-render's %s"
                      % (what, a.shape, b.shape))
    # An offset would mean the host did not compensate the latency the plug-in reported.
    search = max(64, 4 * latency)
    n = len(a)
    errors = {}
    for off in range(-search, search + 1):
        if off >= 0:
            errors[off] = np.abs(a[off:] - b[:n - off]).max()
        else:
            errors[off] = np.abs(a[:n + off] - b[-off:]).max()
    best = min(errors, key=errors.get)
    residual = errors[0]
    peak = np.abs(b).max()
    if best != 0 and errors[best] < residual:
        raise Failure("%s: Ardour's export is shifted by %d samples against varnock-render (the plug-in "
                      "reports %d samples of latency); residual %.3g there, %.3g unshifted"
                      % (what, best, latency, errors[best], residual))
    if not residual <= TOLERANCE:
        worst = int(np.abs(a - b).max(axis=1).argmax())
        raise Failure("%s: Ardour's export differs from varnock-render by up to %.3g (tolerance %.0e; "
                      "signal peak %.3f), worst at sample %d" % (what, residual, TOLERANCE, peak, worst))
    return residual, peak


# --- the plug-in's own state -------------------------------------------------------------------

_B64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def framework_base64(text):
    """The framework's "size.chars" encoding: 6 bits per character, least significant bits first."""
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= _B64.index(c) << (6 * i)
    return value.to_bytes(int(size), "little")


def read_tree(data):
    """The framework's binary value tree: returns (type, properties, children)."""
    pos = 0

    def cstring():
        nonlocal pos
        end = data.index(b"\0", pos)
        s = data[pos:end].decode("utf-8")
        pos = end + 1
        return s

    def cint():
        nonlocal pos
        size = data[pos]
        pos += 1
        n = size & 0x7F
        v = int.from_bytes(data[pos:pos + n], "little")
        pos += n
        return -v if size & 0x80 else v

    def var():
        nonlocal pos
        n = cint()
        body = data[pos:pos + n]
        pos += n
        if n == 0:
            return None
        marker, payload = body[0], body[1:]
        if marker == 1:
            return int.from_bytes(payload, "little", signed=True)
        if marker == 2:
            return True
        if marker == 3:
            return False
        if marker == 4:
            return float(np.frombuffer(payload, "<f8")[0])
        if marker == 5:
            return payload.rstrip(b"\0").decode("utf-8")
        if marker == 6:
            return int.from_bytes(payload, "little", signed=True)
        return payload

    def tree():
        kind = cstring()
        props = {}
        for _ in range(cint()):
            key = cstring()
            props[key] = var()
        children = [tree() for _ in range(cint())]
        return kind, props, children

    return tree()


def state_values(tree):
    _, _, children = tree
    return {props["id"]: float(props["value"]) for kind, props, _ in children
            if kind == "PARAM" and "id" in props and "value" in props}


def plugin_state(fmt, session_dir, snapshot):
    """The state our plug-in handed Ardour when the snapshot was saved."""
    root = ET.parse(os.path.join(session_dir, snapshot + ".ardour")).getroot()
    procs = [p for p in root.iter("Processor") if p.get("name") == "VarnockV3"]
    if len(procs) != 1:
        raise Failure("the snapshot %s should hold one VarnockV3, it holds %d" % (snapshot, len(procs)))
    proc = procs[0]
    if fmt == "lv2":
        state_dir = proc.find("lv2").get("state-dir")
        ttl = os.path.join(session_dir, "plugins", proc.get("id"), state_dir, "state.ttl")
        with open(ttl, encoding="utf-8") as f:
            m = re.search(r'<%s:StateString> "([^"]+)"' % re.escape(LV2_URI), f.read())
        if not m:
            raise Failure("no state string in %s" % ttl)
        return read_tree(framework_base64(m.group(1)))
    chunk = proc.find("vst3/chunk")
    if chunk is None or not chunk.text:
        raise Failure("no VST3 state chunk in the snapshot %s" % snapshot)
    return read_tree(vst3_component_state(base64.b64decode(chunk.text.strip())))


def vst3_component_state(preset):
    """The component's part of a VST3 preset stream: header "VST3", version, class id, the offset of
    the chunk list; the list names each chunk ("Comp", "Cont") with its offset and size."""
    if preset[:4] != b"VST3" or preset[8:40].decode("ascii", "replace") != VST3_UID:
        raise Failure("the VST3 chunk is not a preset stream of our class")
    list_at = int.from_bytes(preset[40:48], "little")
    if preset[list_at:list_at + 4] != b"List":
        raise Failure("the VST3 chunk has no chunk list")
    count = int.from_bytes(preset[list_at + 4:list_at + 8], "little")
    for i in range(count):
        entry = preset[list_at + 8 + 20 * i:list_at + 28 + 20 * i]
        if entry[:4] == b"Comp":
            offset = int.from_bytes(entry[4:12], "little")
            size = int.from_bytes(entry[12:20], "little")
            return preset[offset:offset + size]
    raise Failure("the VST3 chunk has no component state")


def check_state(fmt, table, session_dir, reopened_out):
    expected = expected_values(fmt, table)
    problems = []
    # What Ardour holds for each control in the fresh process.
    held = {}
    for line in reopened_out.splitlines():
        if line.startswith("VALUE "):
            _, key, value = line.split(" ", 2)
            held[key] = float(value)
    if fmt == "vst3":
        for i, row in enumerate(table):
            want = normalised(row, expected[row["id"]])
            got = held.get(str(i))
            if got is None or abs(got - want) > 1e-5:
                problems.append("Ardour holds %s for %s (%s), expected %.6g" % (got, row["id"], row["name"], want))
    # The plug-in's own state, as serialised again by the reopened session.
    values = state_values(plugin_state(fmt, session_dir, "reopened"))
    for row in table:
        got = values.get(row["id"])
        want = expected[row["id"]]
        if got is None or abs(got - want) > 1e-4 * max(1.0, abs(want)):
            problems.append("the plug-in's state holds %s for %s, expected %g" % (got, row["id"], want))
    if problems:
        raise Failure("%s state after reopening:\n  %s" % (fmt.upper(), "\n  ".join(problems)))
    return held


def render(signal, out, settings, env):
    args = []
    for param_id, plain in settings.items():
        args += ["--set", "%s=%g" % (param_id, plain)]
    run([RENDERER, signal, out, "--bits", "32f"] + args, env, "varnock-render")
    return read_audio(out)


def ardour_control(fmt, table, param_id, plain):
    """The key and the value under which Ardour knows a parameter: VST3 by index, normalised;
    LV2 by property URI, plain."""
    for i, row in enumerate(table):
        if row["id"] == param_id:
            if fmt == "vst3":
                return str(i), "%.9g" % normalised(row, plain)
            return lv2_key(param_id), "%.9g" % plain
    raise Failure("no parameter %s" % param_id)


def compare_automation(exported, before, after, what):
    """Up to the ramp the export is the render at the first value; a second after it, the render at
    the second value (the compressor and the gain smoothing have let go of the past by then)."""
    a = read_audio(exported)
    if a.shape != before.shape:
        raise Failure("%s automation: the export is %s (samples x channels), the render %s" % (what, a.shape, before.shape))
    # Ardour evaluates automation for a whole process cycle, so the ramp may start within the cycle
    # before AT1.
    head = slice(0, AT1 - 2048)
    tail = slice(AT2 + RATE, len(a))
    head_error = np.abs(a[head] - before[head]).max()
    tail_error = np.abs(a[tail] - after[tail]).max()
    if not head_error <= TOLERANCE:
        raise Failure("%s automation: before the ramp the export differs from the render at the first value by "
                      "%.3g" % (what, head_error))
    if not tail_error <= TOLERANCE:
        unchanged = np.abs(a[tail] - before[tail]).max()
        raise Failure("%s automation: a second after the ramp the export differs from the render at the second "
                      "value by %.3g (from the render at the first value by %.3g)" % (what, tail_error, unchanged))
    return head_error, tail_error


def check_format(fmt, table, env, signal, frames):
    session_dir = os.path.join(WORK, fmt)
    name = "check-" + fmt
    settings = os.path.join(WORK, fmt + "-settings.txt")
    write_settings(fmt, table, settings)

    out = ardour(["create", session_dir, name, fmt, str(frames), settings], env, "creating the %s session" % fmt)
    sources = {int(line.split(" ", 2)[1]): line.split(" ", 2)[2]
               for line in out.splitlines() if line.startswith("SOURCE ")}
    latency = int(re.search(r"^LATENCY (\d+)$", out, re.M).group(1))
    fill_session(session_dir, name, sources, signal)

    reference = render(signal, os.path.join(WORK, fmt + "-render.wav"), SETTINGS[fmt], env)
    # The settings must change the sound, or a host that dropped them would pass unnoticed.
    defaults = render(signal, os.path.join(WORK, fmt + "-render-defaults.wav"), {}, env)
    if np.abs(defaults - reference).max() < 0.01:
        raise Failure("%s: the settings hardly change varnock-render's output; the comparison would prove "
                      "nothing" % fmt.upper())
    exported = os.path.join(WORK, fmt + "-ardour.wav")
    residual, peak = export_matching(session_dir, name, exported, env, fmt,
                                     lambda: compare(exported, reference, latency, fmt.upper()))

    reopened = ardour(["reopen", session_dir, name, fmt], env, "reopening the %s session" % fmt)
    with open(os.path.join(WORK, fmt + "-reopened.txt"), "w", encoding="utf-8") as f:
        f.write(reopened)
    check_state(fmt, table, session_dir, reopened)
    relatency = int(re.search(r"^LATENCY (\d+)$", reopened, re.M).group(1))
    if relatency != latency:
        raise Failure("%s: latency %d when created, %d after reopening" % (fmt.upper(), latency, relatency))

    param_id, first, second = AUTOMATION[fmt]
    assert SETTINGS[fmt][param_id] == first
    key, value1 = ardour_control(fmt, table, param_id, first)
    _, value2 = ardour_control(fmt, table, param_id, second)
    ardour(["automate", session_dir, name, fmt, key, value1, str(AT1), str(AT2), value2], env,
           "automating the %s session" % fmt)
    after = render(signal, os.path.join(WORK, fmt + "-render-after.wav"), dict(SETTINGS[fmt], **{param_id: second}), env)
    automated = os.path.join(WORK, fmt + "-ardour-automated.wav")
    head_error, tail_error = export_matching(
        session_dir, name, automated, env, fmt,
        lambda: compare_automation(automated, reference, after, fmt.upper()))
    return {"latency": latency, "residual": residual, "peak": peak, "automation": (param_id, first, second),
            "head": head_error, "tail": tail_error}


def main():
    start = time.monotonic()
    for path, what in ((os.path.join(VST3_DIR, "VarnockV3.vst3"), "the VST3 bundle"),
                       (os.path.join(LV2_DIR, "VarnockV3.lv2"), "the LV2 bundle"),
                       (RENDERER, "varnock-render")):
        if not os.path.exists(path):
            raise Failure("%s is missing (%s): build it first" % (what, path))
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    env = make_environment()
    table = parameter_table()
    version = ardour_version(env)
    log("host: " + version + ", Dummy audio backend, 48 kHz")

    vst3_path = discover(env)
    log("discovered: VST3 %s (%s) and LV2 <%s>, both from the build" % (VST3_UID, vst3_path, LV2_URI))

    signal = os.path.join(WORK, "signal.wav")
    run(["/usr/bin/python3", os.path.join(ROOT, "tools", "make-demo-loop.py"), signal,
         "--seconds", str(SECONDS), "--rate", str(RATE)], env, "make-demo-loop.py")
    frames = read_audio(signal).shape[0]

    for fmt in ("vst3", "lv2"):
        r = check_format(fmt, table, env, signal, frames)
        settings = ", ".join("%s=%g" % kv for kv in SETTINGS[fmt].items())
        log("%s, set to %s:" % (fmt.upper(), settings))
        log("  export of %d stereo samples = varnock-render on the same file (max difference %.2g, peak %.2f); "
            "the plug-in's latency of %d samples compensated" % (frames, r["residual"], r["peak"], r["latency"]))
        log("  reopened in a fresh process: every value back in the plug-in's state%s"
            % (", and in Ardour's controls" if fmt == "vst3" else
               " (Ardour's controls for LV2 properties read 0: not checked)"))
        log("  automation of %s from %g to %g played: max difference %.2g before the ramp, %.2g a second after it"
            % (r["automation"] + (r["head"], r["tail"])))
    log("passed in %.0f s" % (time.monotonic() - start))


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print("check-daw: FAIL: %s" % e, file=sys.stderr)
        sys.exit(1)
