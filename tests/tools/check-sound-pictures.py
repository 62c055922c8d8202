#!/usr/bin/python3
"""Runs tools/sound-pictures.py --quick against the built renderer and checks that every picture is
written, keeps its text inside it, and shows what it claims, from the numbers the script measured.

usage: check-sound-pictures.py RENDERER SCRIPT
"""
import json
import os
import subprocess
import sys
import tempfile

import matplotlib.image
import numpy as np

PICTURES = ["sound-saturation.png", "sound-harmonics.png", "sound-compressor.png", "sound-filters.png",
            "sound-aliasing.png", "sound-step.png"]
# How far in from the edge a picture must be background only: text that leaves the picture is cut at
# the edge and leaves ink there.
MARGIN = 3
problems = []


def check(condition, what):
    if not condition:
        problems.append(what)


def main():
    renderer, script = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="varnock-pictures-check-") as out:
        numbers_file = os.path.join(out, "numbers.json")
        done = subprocess.run([sys.executable, script, "--renderer", renderer, "--out", out, "--numbers",
                               numbers_file, "--quick"], capture_output=True, text=True)
        print(done.stdout + done.stderr)
        if done.returncode != 0:
            sys.exit("the script failed with exit %d" % done.returncode)

        for name in PICTURES:
            path = os.path.join(out, name)
            if not os.path.isfile(path):
                problems.append(name + " was not written")
                continue
            image = matplotlib.image.imread(path)
            height, width = image.shape[:2]
            colours = len({tuple(p) for p in image[::4, ::4].reshape(-1, image.shape[2]).tolist()})
            print("%s: %d x %d, %d colours in a sample" % (name, width, height, colours))
            check(width >= 900 and height >= 400, name + " is too small to read")
            check(colours > 40, name + " is nearly blank (%d colours)" % colours)
            rgb = image[:, :, :3]
            border = np.concatenate([rgb[:MARGIN].reshape(-1, 3), rgb[-MARGIN:].reshape(-1, 3),
                                     rgb[:, :MARGIN].reshape(-1, 3), rgb[:, -MARGIN:].reshape(-1, 3)])
            inked = int(np.sum(np.min(border, axis=1) < 0.9))
            check(inked == 0, "%s has %d pixels of ink within %d pixels of its edge (text cut off?)"
                  % (name, inked, MARGIN))
        with open(numbers_file) as f:
            n = json.load(f)

    # Text: nothing reaches past a picture's edge (titles, labels, legends, annotations).
    for name, texts in n["text outside the picture"].items():
        check(not texts, "%s: text reaches past the edge: %s" % (name, texts))

    # Saturation: TYPE I a straight line whose slope follows CRUST; the others bend below it, the heavier
    # types to lower ceilings; every curve odd and never falling.
    sat = n["saturation"]
    for type_name, curves in sat.items():
        for crust, c in curves.items():
            check(c["never falls"] and c["odd symmetry error"] < 1e-6, "%s %s not odd and rising" % (type_name, crust))
    clean = sat["TYPE I (clean)"]
    check(abs(clean["crust -11 dB"]["largest output"] - clean["crust -11 dB"]["slope at 0"]) < 1e-3,
          "TYPE I is not a straight line")
    check(clean["crust -11 dB"]["slope at 0"] < clean["crust +0 dB"]["slope at 0"] < clean["crust +10 dB"]["slope at 0"],
          "TYPE I's slope does not follow CRUST")
    ceilings = [sat[t]["crust +10 dB"]["largest output"] for t in ("TYPE II (mild)", "TYPE III (medium)", "TYPE IV (heavy)")]
    check(ceilings[0] > ceilings[1] > ceilings[2], "heavier TYPEs do not reach lower ceilings: %s" % ceilings)
    check(ceilings[0] < 0.5 * clean["crust +10 dB"]["largest output"], "TYPE II does not bend")

    # Harmonics: TYPE I adds none; the others only odd ones, more with more CRUST.
    harm = n["harmonics"]["harmonics dB against the sine"]
    for crust in ("-11", "+10"):
        check(max(harm["TYPE I (clean), CRUST %s dB" % crust].values()) < -100, "TYPE I adds harmonics")
        for t in ("TYPE II (mild)", "TYPE III (medium)", "TYPE IV (heavy)"):
            h = harm["%s, CRUST %s dB" % (t, crust)]
            check(max(h[k] for k in ("2", "4", "6", "8")) < -100, "%s CRUST %s has even harmonics: %s" % (t, crust, h))
    for t in ("TYPE II (mild)", "TYPE III (medium)", "TYPE IV (heavy)"):
        check(harm[t + ", CRUST +10 dB"]["3"] > harm[t + ", CRUST -11 dB"]["3"] + 6,
              "%s: more CRUST does not add harmonics" % t)
    # Level: with AUTO GAIN on, TYPE I stays near its level across CRUST; TYPE III and IV lose level at
    # high CRUST, IV the most.
    level = n["harmonics"]["output against input dB, AUTO GAIN on"]
    check(max(level["TYPE I (clean)"].values()) - min(level["TYPE I (clean)"].values()) < 1.5,
          "TYPE I's level moves with CRUST under AUTO GAIN: %s" % level["TYPE I (clean)"])
    drops = [level[t]["+10"] for t in ("TYPE I (clean)", "TYPE II (mild)", "TYPE III (medium)", "TYPE IV (heavy)")]
    check(drops[3] < drops[2] < drops[0] - 1 and drops[0] - drops[3] > 4,
          "heavier TYPEs do not lose more level at CRUST +10 dB: %s" % drops)

    # Compressor: no reduction at the bottom, reduction above a threshold that falls as SMASH rises, and in
    # FAST a hard knee with a steady slope above it.
    # At SMASH 0, SLOW leaves every level alone while FAST still compresses the loudest (its knee sits
    # at about -12 dBFS RMS there).
    comp = n["compressor"]
    for mode in ("FAST", "SLOW"):
        curves = comp[mode]
        onsets = []
        for smash, c in curves.items():
            gr = c["gain reduction dB"]
            check(abs(gr[0]) < 0.1, "%s %s reduces gain at the lowest level" % (mode, smash))
            if mode == "SLOW" and smash == "smash 0":
                check(max(abs(g) for g in gr) < 0.1, "SLOW smash 0 reduces gain: %s" % gr)
                continue
            check(gr[-1] < -10, "%s %s reduces less than 10 dB at 0 dBFS" % (mode, smash))
            onsets.append(next(level for level, g in zip(c["input dBFS RMS"], gr) if g < -1))
        check(onsets == sorted(onsets, reverse=True) and len(set(onsets)) == len(onsets),
              "%s: reduction does not start lower as SMASH rises: %s" % (mode, onsets))
    fast0 = comp["FAST"]["smash 0"]
    onset0 = next(level for level, g in zip(fast0["input dBFS RMS"], fast0["gain reduction dB"]) if g < -1)
    check(-20 < onset0 < -6, "FAST SMASH 0 starts reducing at %.1f dBFS RMS, not near -12" % onset0)
    # FAST's gain follows each half-wave, so it distorts bass far more than SLOW, and more the lower the note.
    distortion = comp["THD at SMASH 10, -20 dBFS RMS sine, %"]
    fast_thd, slow_thd = distortion["FAST"], distortion["SLOW"]
    check(fast_thd["50"] > 3 and fast_thd["50"] > fast_thd["100"] > fast_thd["1000"],
          "FAST's distortion does not fall from bass to 1 kHz: %s" % fast_thd)
    check(max(slow_thd.values()) < 0.5, "SLOW distorts: %s" % slow_thd)
    fast25 = comp["FAST"]["smash 25"]
    levels, gr = fast25["input dBFS RMS"], fast25["gain reduction dB"]
    i, j = levels.index(min(levels, key=lambda v: abs(v + 50))), levels.index(min(levels, key=lambda v: abs(v + 20)))
    slope = (gr[j] - gr[i]) / (levels[j] - levels[i])
    check(abs(slope + 15 / 16) < 0.05, "FAST SMASH 25 above the knee: %.3f dB per dB, not a 16:1 ratio" % slope)

    # Filters: each crosses -3 dB at its setting.
    for label, f in n["filters"].items():
        check(f["-3 dB at Hz"] is not None and abs(f["-3 dB at Hz"] / f["set Hz"] - 1) < 0.02,
              "%s crosses -3 dB at %s Hz" % (label, f["-3 dB at Hz"]))

    # Aliasing: each higher factor leaves the largest alias clearly lower; the sine itself stays.
    alias = [n["aliasing"]["OVX " + k]["largest alias dBFS"] for k in ("off", "2x", "4x", "8x")]
    check(all(a - b > 5 for a, b in zip(alias, alias[1:])), "aliases do not fall as OVX rises: %s" % alias)
    fundamentals = [n["aliasing"]["OVX " + k]["fundamental dBFS"] for k in ("off", "2x", "4x", "8x")]
    check(max(fundamentals) - min(fundamentals) < 0.5 and min(fundamentals) > -20,
          "the sine's level changes with OVX: %s" % fundamentals)
    # Against the sine's frequency: the worst alias over the band falls with each factor, and each factor
    # names the latency the renderer reported, which grows with it.
    worst = [max(n["aliasing"]["OVX " + k]["largest alias to 20 kHz, dBFS, by input Hz"].values()) for k in ("off", "2x", "4x", "8x")]
    check(all(a - b > 5 for a, b in zip(worst, worst[1:])), "the worst alias does not fall as OVX rises: %s" % worst)
    latencies = [n["aliasing"]["OVX " + k]["latency samples"] for k in ("off", "2x", "4x", "8x")]
    check(None not in latencies and latencies[0] == 0 and latencies == sorted(latencies) and latencies[1] > 0,
          "latencies per factor: %s" % latencies)

    # Step response: FAST attacks and releases sooner than SLOW, both reduce gain, and both recover.
    fast, slow = n["step"]["FAST"], n["step"]["SLOW"]
    for name, s in (("FAST", fast), ("SLOW", slow)):
        check(s["gain reduction held dB"] < -3, name + " holds less than 3 dB of reduction")
        check(abs(s["dB at the end"]) < 0.1, name + " does not recover")
    check(fast["ms to 90 % of it after the step up"] < slow["ms to 90 % of it after the step up"], "FAST attacks no sooner")
    check(fast["ms to recover 90 % after the step down"] < slow["ms to recover 90 % after the step down"],
          "FAST releases no sooner")

    for p in problems:
        print("FAILED: " + p)
    print("%d problems" % len(problems))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
