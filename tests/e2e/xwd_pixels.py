#!/usr/bin/env python3
"""Where the pixels of one colour lie in an XWD screenshot:
xwd_pixels.py FILE R G B -> "count left top right bottom"."""
import sys

from xwd_image import XwdImage


def main():
    path, r, g, b = sys.argv[1], *map(int, sys.argv[2:5])
    image = XwdImage(path)
    wanted = image.value(r, g, b)
    count, left, top, right, bottom = 0, image.width, image.height, -1, -1
    for y in range(image.height):
        for x, pixel in enumerate(image.row(y)):
            if pixel == wanted:
                count += 1
                left, top, right, bottom = min(left, x), min(top, y), max(right, x), max(bottom, y)
    print(count, left, top, right, bottom)


if __name__ == "__main__":
    main()
