"""Reads an XWD screenshot (TrueColor, 24 or 32 bits a pixel, as Xvfb gives)."""
import struct
import sys


class XwdImage:
    def __init__(self, path):
        data = open(path, "rb").read()
        header = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = header[0], header[4], header[5]
        byte_order, bits_per_pixel, self.bytes_per_line = header[7], header[11], header[12]
        self.masks = header[14], header[15], header[16]
        ncolors = header[19]
        if bits_per_pixel not in (24, 32):
            sys.exit(f"unsupported {bits_per_pixel} bits per pixel")
        self.step = bits_per_pixel // 8
        self.offset = header_size + 12 * ncolors
        self.order = "little" if byte_order == 0 else "big"
        self.data = data

    def row(self, y):
        """The pixel values of row y, as integers under the colour masks."""
        start = self.offset + y * self.bytes_per_line
        mask = self.masks[0] | self.masks[1] | self.masks[2]
        return [int.from_bytes(self.data[start + x * self.step: start + (x + 1) * self.step], self.order)
                & mask for x in range(self.width)]

    def value(self, r, g, b):
        """The pixel value of a colour."""
        def shift(mask):
            return (mask & -mask).bit_length() - 1
        red, green, blue = self.masks
        return (r << shift(red)) | (g << shift(green)) | (b << shift(blue))
