#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the test scripts and the examples.

make_seeds.py ROOT OUTDIR: OUTDIR/script gets every case of every test script and every
example; OUTDIR/expr the braced arguments of "expr", "if", "while" and "for" in them;
OUTDIR/list the braced and bracketed parts and the lines that look like lists;
OUTDIR/runaway one input per generator choice of fuzz_runaway (see runaway_seeds).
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


# The table sizes of fuzz/runaway_cases.cpp, whose layout the seeds follow: generator
# byte, then its parameters, then a fragment.
NEST_KINDS, RECURSION_KINDS, GROWERS, OPERATIONS = 25, 14, 6, 40
NEST_WORD_AND_EXPRESSION_KINDS = 15  # the command kinds follow
DISTINCT_PIECES = [0, 2, 3, 6, 7, 10, 12]  # bare, empty, quoted, $, [], escaped, number
NEST, RECURSION, VALUE, REPEAT = 0, 1, 2, 3
# A depth is an exponent and a mantissa: (1 << e) + (m << e >> 8).
DEPTH_20000, DEPTH_MILLION = (14, 57), (20, 0)


def runaway_seeds():
    """Every nest kind at depth 20,000, those of words and expressions unclosed a million
    deep, every recursion kind, every operation on a list of 8 MiB, every grower, the
    pieces of different list syntax, and a few repeated fragments."""
    seeds = []
    for kind in range(NEST_KINDS):
        seeds.append(bytes([NEST, kind, *DEPTH_20000, 0, 0, 0]))
        if kind < NEST_WORD_AND_EXPRESSION_KINDS:
            seeds.append(bytes([NEST, kind, *DEPTH_MILLION, 1, 0, 0]))
    for kind in range(RECURSION_KINDS):
        seeds.append(bytes([RECURSION, kind, *DEPTH_20000, 0]))
    for operation in range(OPERATIONS):
        seeds.append(bytes([VALUE, 0, 0, 22, operation, 0, 0]))
    for grower in range(GROWERS):
        seeds.append(bytes([VALUE, 0, grower, 22, 0, 0, 0]))
    for piece in DISTINCT_PIECES:
        seeds.append(bytes([VALUE, piece, 0, 22, 0, 0, 0]))
    for fragment, split in [(b"print [x]", 7), (b"set a $a$a;", 0), (b"eval {}", 6),
                            (b"print \"[x]\"", 8), (b"expr {(1)}", 7)]:
        seeds.append(bytes([REPEAT, 2, split, *DEPTH_20000]) + fragment)
    return seeds


def write_bytes(directory, blobs):
    directory.mkdir(parents=True, exist_ok=True)
    for blob in blobs:
        (directory / hashlib.sha1(blob).hexdigest()).write_bytes(blob)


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
    write_bytes(out / "runaway", runaway_seeds())


if __name__ == "__main__":
    main()
