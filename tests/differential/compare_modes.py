#!/usr/bin/env python3
"""Runs mox_differential in plain, default and eager mode over the same inputs and fails
on the first input whose output, result, errors or error positions differ.

compare_modes.py PROGRAM KIND PATH...
compare_modes.py PROGRAM script --generate SEED COUNT
    the same over COUNT random programs from generate_programs.py; a difference names
    the program's file, which is kept
"""
import os
import subprocess
import sys
import tempfile

import generate_programs


def run(program, mode, kind, paths):
    done = subprocess.run([program, mode, kind] + paths, capture_output=True, timeout=1500)
    if done.returncode != 0:
        sys.exit(f"{mode}: exit status {done.returncode}\n{done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8", "replace").splitlines()


def first_difference(plain, other):
    return next((k for k, (p, o) in enumerate(zip(plain, other)) if p != o),
                min(len(plain), len(other)))


# The value limit bounds what an evaluation makes, and a mode that makes less (say, no list
# of results for a loop whose result is dropped) may run on where another ran out. Runs
# that agree up to the point where one of them ran out of memory count as the same.
OUT_OF_MEMORY = "out of memory"


def same(plain, other):
    if plain == other:
        return True
    at = first_difference(plain, other)
    width = len(OUT_OF_MEMORY)
    return any(line[start:start + width] == OUT_OF_MEMORY
               for line in (plain, other) for start in range(max(0, at - width + 1), at + 1))


def where(plain, other, mode):
    """The input's name and the two lines from a little before their first difference."""
    at = first_difference(plain, other)
    start = max(plain.find(" ") + 1, at - 300)
    return (f"{plain.split(' ', 1)[0]}, at byte {at}\n  plain: ...{plain[start:at + 500]}\n"
            f"  {mode}: ...{other[start:at + 500]}")


def main():
    program, kind, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    if paths[:1] == ["--generate"]:
        folder = tempfile.mkdtemp(prefix="mox-generated-")
        generate_programs.write(int(paths[1]), int(paths[2]), folder)
        status = compare(program, kind, [folder])
        if status == 0:
            subprocess.run(["rm", "-rf", folder])
        return status
    return compare(program, kind, paths)


def compare(program, kind, paths):
    plain = run(program, "plain", kind, paths)
    if not plain:
        sys.exit("no inputs")
    failed = False
    for mode in ("default", "eager"):
        other = run(program, mode, kind, paths)
        if len(other) != len(plain):
            sys.exit(f"{mode}: {len(other)} lines, plain mode {len(plain)}")
        for mine, theirs in zip(other, plain):
            if not same(theirs, mine):
                print(f"{mode} differs from plain mode: {where(theirs, mine, mode)}")
                failed = True
                break
    print(f"{len(plain)} {kind} inputs compared")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
