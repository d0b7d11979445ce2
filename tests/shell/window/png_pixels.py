"""A small reader of the PNG screenshots WebKitWebDriver takes (8-bit RGB or RGBA, not
interlaced), so that a window test can look at the pixels of a region without any image library."""

import struct
import zlib


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    """Answers (width, height, channels, rows) with rows as bytearrays of channel values."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise ValueError(f"unsupported PNG: depth {depth}, colour type {color}, interlace {interlace}")
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 0xFF
        rows.append(line)
        prev = line
    return width, height, channels, rows


def count_pixels(data, rect, wanted):
    """Counts the pixels inside rect (x, y, width, height) for which wanted(r, g, b) holds."""
    width, height, channels, rows = read_png(data)
    x0, y0, w, h = (int(v) for v in rect)
    n = 0
    for y in range(max(0, y0), min(height, y0 + h)):
        row = rows[y]
        for x in range(max(0, x0), min(width, x0 + w)):
            r, g, b = row[x * channels:x * channels + 3]
            if wanted(r, g, b):
                n += 1
    return n


def differing_pixels(first, second, rect):
    """Counts the pixels inside rect (x, y, width, height) whose colour differs between two
    screenshots of the same size."""
    w1, h1, c1, rows1 = read_png(first)
    w2, h2, c2, rows2 = read_png(second)
    if (w1, h1) != (w2, h2):
        raise ValueError(f"screenshots of different sizes: {w1}x{h1} and {w2}x{h2}")
    x0, y0, w, h = (int(v) for v in rect)
    n = 0
    for y in range(max(0, y0), min(h1, y0 + h)):
        for x in range(max(0, x0), min(w1, x0 + w)):
            if rows1[y][x * c1:x * c1 + 3] != rows2[y][x * c2:x * c2 + 3]:
                n += 1
    return n


def make_png(width, height, rgba):
    """A PNG of one colour, for skins and other test images."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
