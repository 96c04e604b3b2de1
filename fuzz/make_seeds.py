#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the test scripts and the examples.

make_seeds.py ROOT OUTDIR: OUTDIR/script gets every case of every test script and every
example; OUTDIR/expr the braced arguments of "expr", "if", "while" and "for" in them;
OUTDIR/list the braced and bracketed parts and the lines that look like lists.
"""
import hashlib
import pathlib
import re
import sys


def cases(text):
    """The cases of a test script (split at "### case:"), or the whole text."""
    parts = re.split(r"^### case:.*$", text, flags=re.M)
    return [part for part in parts if part.strip()]


def braced_after(text, keywords):
    """The contents of the first braced argument following each keyword."""
    found = []
    for match in re.finditer(r"\b(?:%s)\s+\{" % "|".join(keywords), text):
        depth, start = 1, match.end()
        for i in range(start, len(text)):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
                if depth == 0:
                    found.append(text[start:i])
                    break
    return found


def write(directory, items):
    directory.mkdir(parents=True, exist_ok=True)
    for item in items:
        data = item.encode("utf-8", "surrogateescape")
        if data.strip():
            (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    sources = sorted((root / "tests" / "script").rglob("*.mox")) + sorted(
        (root / "examples").glob("*.mox"))
    scripts, expressions, lists = [], [], []
    for path in sources:
        text = path.read_bytes().decode("utf-8", "surrogateescape")
        scripts += cases(text)
        expressions += braced_after(text, ["expr", "if", "while", "elseif"])
        lists += braced_after(text, ["foreach \\w+", "list", "count", "index", "func \\S+"])
        lists += [line for line in text.splitlines() if line.strip() and not line.startswith("#")]
    write(out / "script", scripts)
    write(out / "expr", expressions)
    write(out / "list", lists)


if __name__ == "__main__":
    main()
