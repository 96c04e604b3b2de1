#!/usr/bin/env python3
"""Reads an XWD screenshot (TrueColor, 24 or 32 bits a pixel, as Xvfb gives) and reports where the pixels
of one colour lie: xwd_pixels.py FILE R G B -> "count left top right bottom"."""
import struct
import sys


def main():
    path, r, g, b = sys.argv[1], *map(int, sys.argv[2:5])
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask, ncolors = header[14], header[15], header[16], header[19]
    if bits_per_pixel not in (24, 32):
        sys.exit(f"unsupported {bits_per_pixel} bits per pixel")
    step = bits_per_pixel // 8
    offset = header_size + 12 * ncolors
    little = byte_order == 0

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    wanted = ((r << shift(red_mask)) | (g << shift(green_mask)) | (b << shift(blue_mask)))
    mask = red_mask | green_mask | blue_mask
    count, left, top, right, bottom = 0, width, height, -1, -1
    for y in range(height):
        start = offset + y * bytes_per_line
        for x in range(width):
            chunk = data[start + x * step: start + (x + 1) * step]
            pixel = int.from_bytes(chunk, "little" if little else "big")
            if pixel & mask == wanted:
                count += 1
                left, top, right, bottom = min(left, x), min(top, y), max(right, x), max(bottom, y)
    print(count, left, top, right, bottom)


if __name__ == "__main__":
    main()
