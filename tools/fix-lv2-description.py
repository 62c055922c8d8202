#!/usr/bin/env python3
"""Makes the framework's generated LV2 description valid against the LV2 vocabularies.

The framework writes a few statements that lv2_validate rejects and that hosts can only guess at:
- lv2:portProperty on the patch parameters: the property belongs to ports, and ours are parameters;
  their scale points already tell a host which values are labelled.
- doap:maintainer and doap:release on the plug-in, which only a doap:Project may have: say it is one.
- The plug-in's class is only lv2:Plugin, so hosts file it as uncategorised: it is a compressor
  (lv2:CompressorPlugin, a kind of lv2:DynamicsPlugin).
- The maintainer's address is written as a relative URI (it would resolve to a file in the bundle): it
  is a mailto: address. The licence is missing: GPL-3.0-or-later, the plug-in's licence.
- The UI lists ui:noUserResize (a feature) as extension data and opts:interface (extension data) as
  an optional feature. The window is resizable, so noUserResize is dropped; the options interface
  stays where it belongs, in the extension data.
- One preset per framework "program" (the factory presets), each selecting its program through a state
  key that no vocabulary defines: the key is defined, as the index of a factory preset. A nameless
  program's preset would show as an empty entry that changes nothing: nameless presets are removed.

Usage: fix-lv2-description.py BUNDLE_DIR. Edits dsp.ttl, ui.ttl and manifest.ttl in place; running it
again changes nothing.
"""
import os
import re
import sys


LICENCE = "<https://spdx.org/licenses/GPL-3.0-or-later>"


def fix_dsp(text):
    text = re.sub(r"\n\tlv2:portProperty lv2:enumeration\s*(,\s*lv2:toggled\s*)?;", "", text)
    text = re.sub(r"(\n<[^>\s]+>\n(?:\tui:ui <[^>]+> ;\n)?)\ta lv2:Plugin ;\n",
                  r"\1\ta lv2:Plugin , doap:Project ;\n", text, count=1)
    text = text.replace("\ta lv2:Plugin , doap:Project ;\n",
                        "\ta lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n\tdoap:license " + LICENCE + " ;\n", 1)
    return re.sub(r"foaf:mbox <(?!mailto:)([^>]+)>", r"foaf:mbox <mailto:\1>", text)


def fix_ui(text):
    text = re.sub(r"\n\t\tui:noUserResize ,", "", text)

    def optional(match):
        items = [i.strip() for i in match.group(2).split(",")]
        kept = [i for i in items if i != "opts:interface"]
        return match.group(1) + " ,\n".join("\t\t" + i for i in kept) + " ;"

    return re.sub(r"(\tlv2:optionalFeature\n)([^;]*);", optional, text)


def fix_manifest(text):
    blocks = text.split("\n\n")
    kept = [b for b in blocks if not (re.search(r"\ba pset:Preset\b", b) and 'rdfs:label "" ;' in b)]
    text = "\n\n".join(kept)
    keys = sorted(set(re.findall(r"state:state \[ <([^>]+)> ", text)))
    for key in keys:
        if "\n<%s>\n" % key not in text:
            text = text.rstrip("\n") + (
                "\n\n<%s>\n"
                "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
                "\trdfs:label \"Factory preset\" ;\n"
                "\trdfs:comment \"The position of the factory preset the preset selects, from 0.\" ;\n"
                "\trdfs:range xsd:int .\n" % key)
    return text


def rewrite(path, fix):
    with open(path, encoding="utf-8") as f:
        original = f.read()
    fixed = fix(original)
    if fixed != original:
        with open(path, "w", encoding="utf-8") as f:
            f.write(fixed)


if __name__ == "__main__":
    bundle = sys.argv[1]
    rewrite(os.path.join(bundle, "dsp.ttl"), fix_dsp)
    rewrite(os.path.join(bundle, "manifest.ttl"), fix_manifest)
    ui = os.path.join(bundle, "ui.ttl")
    if os.path.exists(ui):
        rewrite(ui, fix_ui)
