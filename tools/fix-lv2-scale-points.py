#!/usr/bin/env python3
"""Puts the LV2 scale points of every stepped parameter on its plain range.

The framework's LV2 export declares each parameter's plain minimum and maximum but writes the values of
its scale points normalised to 0..1. For a toggle both agree; for the OVX choice (0..3) a host that offers
the labelled values would send 0.333 for "2x", which the plug-in reads as off. This rewrites each scale
point value v of a parameter with range [lo, hi] as lo + v * (hi - lo), in place.
"""
import re
import sys


def fix(text):
    def fix_block(block):
        low = re.search(r"lv2:minimum\s+(-?[\d.eE+-]+)", block)
        high = re.search(r"lv2:maximum\s+(-?[\d.eE+-]+)", block)
        if not (low and high and "lv2:scalePoint" in block):
            return block
        lo, hi = float(low.group(1)), float(high.group(1))
        if (lo, hi) == (0.0, 1.0):
            return block

        def plain(match):
            value = lo + float(match.group(2)) * (hi - lo)
            shown = str(int(round(value))) if abs(value - round(value)) < 1e-4 else repr(value)
            return match.group(1) + shown

        return re.sub(r"(rdf:value\s+)(-?[\d.eE+-]+)", plain, block)

    return "\n\n".join(fix_block(b) for b in text.split("\n\n"))


if __name__ == "__main__":
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        original = f.read()
    fixed = fix(original)
    if fixed != original:
        with open(path, "w", encoding="utf-8") as f:
            f.write(fixed)
