#!/usr/bin/python3
"""Checks the links between the README and the pages in docs/: every relative link or picture in
README.md and docs/*.md must point to a file that exists, and every #anchor to a heading of the page it
names (as the usual Markdown renderers make anchors from headings). Links to other sites are not
followed. Text inside code blocks and code spans is not a link.

usage: check-doc-links.py [REPOSITORY ROOT]   (default: the folder two above this script)
"""
import glob
import os
import re
import sys
import unicodedata
import urllib.parse

LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HTML = re.compile(r"<(?:img|a)\b[^>]*?\b(?:src|href)\s*=\s*\"([^\"]+)\"", re.IGNORECASE)
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def without_code(text):
    """The page's lines with fenced code blocks blanked and code spans removed; heading lines are given
    separately, so that a heading's own code spans still count for its anchor."""
    lines, fenced = [], False
    for line in text.split("\n"):
        if FENCE.match(line):
            fenced = not fenced
            lines.append("")
            continue
        lines.append("" if fenced else re.sub(r"`[^`]*`", "", line))
    return lines


def headings(text):
    found, fenced = [], False
    for line in text.split("\n"):
        if FENCE.match(line):
            fenced = not fenced
            continue
        match = None if fenced else HEADING.match(line)
        if match:
            found.append(match.group(2))
    return found


def slug(heading):
    """The anchor of a heading: markup dropped, lower case, anything but letters, digits, spaces, hyphens
    and underscores removed, spaces made hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # links keep their text
    text = re.sub(r"<[^>]+>", "", text).replace("`", "").lower()
    text = "".join(c for c in text if c in " -_" or unicodedata.category(c)[0] in "LN")
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        seen, names = {}, set()
        with open(path, encoding="utf-8") as f:
            for heading in headings(f.read()):
                base = slug(heading)
                count = seen.get(base, 0)
                seen[base] = count + 1
                names.add(base if count == 0 else "%s-%d" % (base, count))
        cache[path] = names
    return cache[path]


def check_page(page, root):
    problems = []
    with open(page, encoding="utf-8") as f:
        text = f.read()
    for number, line in enumerate(without_code(text), 1):
        for target in LINK.findall(line) + HTML.findall(line):
            parsed = urllib.parse.urlsplit(target)
            if parsed.scheme or target.startswith("//"):
                continue  # another site, or mailto:
            path = urllib.parse.unquote(parsed.path)
            where = "%s:%d: %s" % (os.path.relpath(page, root), number, target)
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(resolved):
                problems.append(where + ": no such file")
                continue
            if os.path.relpath(resolved, root).startswith(".."):
                problems.append(where + ": points outside the repository")
                continue
            if parsed.fragment:
                if not resolved.endswith(".md"):
                    problems.append(where + ": an anchor into a file that is not a page")
                elif urllib.parse.unquote(parsed.fragment) not in anchors(resolved):
                    problems.append(where + ": no heading with that anchor in " + os.path.relpath(resolved, root))
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    problems = []
    for page in pages:
        if not os.path.isfile(page):
            problems.append(os.path.relpath(page, root) + ": missing")
            continue
        problems += check_page(page, root)
    for p in problems:
        print("FAILED: " + p)
    print("%d pages, %d problems" % (len(pages), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
