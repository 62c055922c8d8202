#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs into tests/fuzz/corpus/<entry>/ (their output is committed).

Seeds are small, valid examples of each input, so the fuzzers start from the shapes real data has:
states in the framework's binary value-tree form made from factory presets, preset files in both forms,
favourites lists, folder-tree programs, renderer command lines and tiny audio files (made with sox).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
CORPUS = os.path.join(HERE, "corpus")


def compressed_int(value):
    magnitude = abs(value)
    body = b""
    while magnitude > 0:
        body += bytes([magnitude & 0xFF])
        magnitude >>= 8
    head = len(body) | (0x80 if value < 0 else 0)
    return bytes([head]) + body


def string(text):
    return text.encode("utf-8") + b"\0"


def var(value):
    """A property value as the framework's var writes it: size, type marker, data."""
    if isinstance(value, bool):
        return compressed_int(1) + bytes([2 if value else 3])
    if isinstance(value, float):
        return compressed_int(9) + bytes([4]) + struct.pack("<d", value)
    if isinstance(value, int):
        return compressed_int(5) + bytes([1]) + struct.pack("<i", value)
    data = value.encode("utf-8") + b"\0"
    return compressed_int(len(data) + 1) + bytes([5]) + data


def tree(type_name, properties, children):
    out = string(type_name) + compressed_int(len(properties))
    for name, value in properties:
        out += string(name) + var(value)
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out


def state_from_preset(path, name, version=1):
    """The binary state the plug-in saves with a factory preset's values: the root's properties (the
    format's version, none before there was one), then one PARAM per parameter in the code-unit order of
    the ids."""
    root = ET.parse(path).getroot()
    # The parameters hold single-precision values, and those are what a saved state carries.
    single = lambda text: struct.unpack("<f", struct.pack("<f", float(text)))[0]
    params = sorted((p.get("id"), single(p.get("value"))) for p in root.iter("PARAM"))
    children = [tree("PARAM", [("id", pid), ("value", value)], []) for pid, value in params]
    properties = [("State_Version", version)] if version is not None else []
    properties += [("Current_Selected_Preset", name), ("Preset_Has_Been_Modified", False)]
    return tree(root.tag, properties, children)


def write(entry, name, data):
    folder = os.path.join(CORPUS, entry)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)
    presets = os.path.join(REPO, "presets")
    chosen = [("Drums", "Kick Punch"), ("Vocals", sorted(os.listdir(os.path.join(presets, "Vocals")))[0][:-4]),
              ("Mix Bus", sorted(os.listdir(os.path.join(presets, "Mix Bus")))[0][:-4])]

    # Host states, and preset files in both forms.
    for i, (category, name) in enumerate(chosen):
        path = os.path.join(presets, category, name + ".rcp")
        state = state_from_preset(path, name)
        write("host-state", "preset-%d.state" % i, state)
        write("preset-file", "binary-%d.rcp" % i, state)
        # As the plug-in saved it before states carried a version.
        write("host-state", "unversioned-%d.state" % i, state_from_preset(path, name, None))
        with open(path, "rb") as f:
            write("preset-file", "xml-%d.rcp" % i, f.read())
    with open(os.path.join(REPO, "tests", "data", "FormatCheck.rcp"), "rb") as f:
        write("preset-file", "format-check.rcp", f.read())
    # A state holding only some parameters, with a value that is not a number.
    partial = tree("VarnockV2", [("Current_Selected_Preset", "Partial")],
                   [tree("PARAM", [("id", "knob1"), ("value", 3.5)], []),
                    tree("PARAM", [("id", "os"), ("value", "2")], [])])
    write("host-state", "partial.state", partial)

    # Favourites lists: the entries the code writes, CR LF and LF endings, blanks, duplicates, strangers.
    write("favourites", "written.txt", b"Drums/Kick.rcp\r\nUser/Mine.rcp\r\n")
    write("favourites", "mixed.txt", b"Default.rcp\n\n  Drums/Deep/Snare.rcp  \rDrums/Kick.rcp\nDrums/Kick.rcp\n")
    write("favourites", "strangers.txt", b"../outside.rcp\n/etc/passwd\nNope/None.rcp\nUser\\Mine.rcp\n")

    # Folder trees, as pairs of (operation, operand): folders, presets, links and stray files.
    write("catalogue", "categories.bin", bytes([0, 2, 2, 3, 2, 11, 1, 0, 0, 0, 2, 15, 1, 0, 2, 4]))
    write("catalogue", "user-first.bin", bytes([0, 1, 2, 3, 1, 0, 0, 0, 2, 3, 1, 0, 2, 11, 2, 12]))
    write("catalogue", "links.bin", bytes([0, 2, 0, 3, 2, 4, 4, 0, 4, 1, 4, 2, 5, 11, 1, 0, 1, 0, 2, 11]))
    write("catalogue", "strays.bin", bytes([3, 0, 2, 0, 0, 9, 2, 3, 3, 10, 2, 8, 2, 6, 0, 31, 2, 31]))

    # Renderer command lines, NUL between arguments.
    lines = [
        ["in.wav", "out.wav"],
        ["--preset", "p.rcp", "--set", "knob1=-3", "--set", "TypeB power=1", "--bits", "32f", "in.wav", "o.wav"],
        ["--out-dir", "renders", "--jobs", "2", "a.wav", "b.flac"],
        ["--block", "37", "--no-latency-trim", "--set", "os=8x", "in.aiff", "out.flac"],
        ["--help"],
    ]
    for i, args in enumerate(lines):
        write("render-arguments", "line-%d.args" % i, b"\0".join(a.encode() for a in args))

    # Tiny audio files; the first byte picks the input type (low two bits: wav, aiff, flac, aif) and
    # the output form.
    with tempfile.TemporaryDirectory() as tmp:
        made = [("wav", 0x00, ["-b", "16", "-c", "1"]), ("aiff", 0x05, ["-b", "24", "-c", "2"]),
                ("flac", 0x0a, ["-b", "16", "-c", "2"]), ("wav", 0x1c, ["-e", "floating-point", "-b", "32", "-c", "2"])]
        for i, (ext, selector, form) in enumerate(made):
            out = os.path.join(tmp, "seed-%d.%s" % (i, ext))
            subprocess.run(["sox", "-n", "-r", "8000"] + form + [out, "synth", "0.02", "sine", "440"],
                           check=True)
            with open(out, "rb") as f:
                write("render-audio", "audio-%d.%s" % (i, ext), bytes([selector]) + f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
