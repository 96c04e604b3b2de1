#!/usr/bin/env python3
"""How many pixels differ between two XWD screenshots of the same screen:
xwd_diff.py BEFORE AFTER -> "count"."""
import sys

from xwd_image import XwdImage


def main():
    before, after = XwdImage(sys.argv[1]), XwdImage(sys.argv[2])
    if (before.width, before.height) != (after.width, after.height):
        sys.exit("the screenshots differ in size")
    print(sum(a != b for y in range(before.height) for a, b in zip(before.row(y), after.row(y))))


if __name__ == "__main__":
    main()
