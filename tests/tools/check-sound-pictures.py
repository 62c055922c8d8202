#!/usr/bin/python3
"""Runs tools/sound-pictures.py --quick against the built renderer and checks that every picture is
written and shows what it claims, from the numbers the script measured.

usage: check-sound-pictures.py RENDERER SCRIPT
"""
import json
import os
import subprocess
import sys
import tempfile

import matplotlib.image

PICTURES = ["sound-saturation.png", "sound-compressor.png", "sound-filters.png", "sound-aliasing.png",
            "sound-step.png"]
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
        with open(numbers_file) as f:
            n = json.load(f)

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

    # Compressor: no reduction at the bottom, reduction above a threshold that falls as SMASH rises, and in
    # FAST a hard knee with a steady slope above it.
    comp = n["compressor"]
    for mode, curves in comp.items():
        onsets = []
        for smash, c in curves.items():
            gr = c["gain reduction dB"]
            check(abs(gr[0]) < 0.1, "%s %s reduces gain at the lowest level" % (mode, smash))
            check(gr[-1] < -10, "%s %s reduces less than 10 dB at 0 dBFS" % (mode, smash))
            onsets.append(next(level for level, g in zip(c["input dBFS RMS"], gr) if g < -1))
        check(onsets == sorted(onsets, reverse=True) and len(set(onsets)) == len(onsets),
              "%s: reduction does not start lower as SMASH rises: %s" % (mode, onsets))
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
