#!/usr/bin/env python3
"""Runs mox_differential in plain, default and eager mode over the same inputs and fails
on the first input whose output, result, errors or error positions differ.

compare_modes.py PROGRAM KIND PATH...
"""
import subprocess
import sys


def run(program, mode, kind, paths):
    done = subprocess.run([program, mode, kind] + paths, capture_output=True, timeout=1500)
    if done.returncode != 0:
        sys.exit(f"{mode}: exit status {done.returncode}\n{done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8", "replace").splitlines()


def main():
    program, kind, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    plain = run(program, "plain", kind, paths)
    if not plain:
        sys.exit("no inputs")
    failed = False
    for mode in ("default", "eager"):
        other = run(program, mode, kind, paths)
        if len(other) != len(plain):
            sys.exit(f"{mode}: {len(other)} lines, plain mode {len(plain)}")
        for mine, theirs in zip(other, plain):
            if mine != theirs:
                print(f"{mode} differs from plain mode:\n  plain: {theirs[:2000]}\n"
                      f"  {mode}: {mine[:2000]}")
                failed = True
                break
    print(f"{len(plain)} {kind} inputs compared")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
