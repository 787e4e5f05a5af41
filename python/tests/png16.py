"""Just enough PNG to hand 16-bit RGB pictures to the command line and read
its answers back: no image library is needed for the cross-check."""

import struct
import zlib

import numpy as np


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png16(path, rgb, text=None):
    """A 16-bit RGB (3 channels) or RGBA (4) PNG; `text` {key: value} goes
    into tEXt chunks."""
    height, width, channels = rgb.shape
    rows = b"".join(b"\x00" + row.astype(">u2").tobytes() for row in rgb)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 16, {3: 2, 4: 6}[channels], 0, 0, 0)
    texts = b"".join(_chunk(b"tEXt", key.encode("latin-1") + b"\x00" + value.encode("latin-1"))
                     for key, value in (text or {}).items())
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + texts
                     + _chunk(b"IDAT", zlib.compress(rows)) + _chunk(b"IEND", b""))


def png_texts(path):
    """{key: value} of the tEXt chunks of a PNG."""
    data, position, texts = path.read_bytes(), 8, {}
    while position < len(data):
        (length,), kind = struct.unpack(">I", data[position:position + 4]), data[position + 4:position + 8]
        if kind == b"tEXt":
            key, _, value = data[position + 8:position + 8 + length].partition(b"\x00")
            texts[key.decode("latin-1")] = value.decode("latin-1")
        position += 12 + length
    return texts


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def _unfilter(kind, line, previous, stride):
    out = bytearray(line)
    for i in range(len(out)):
        left = out[i - stride] if i >= stride else 0
        up = previous[i]
        corner = previous[i - stride] if i >= stride else 0
        predictor = [0, left, up, (left + up) // 2, _paeth(left, up, corner)][kind]
        out[i] = (out[i] + predictor) & 0xFF
    return out


def read_png16(path):
    """A 16-bit RGB or RGBA PNG without interlacing, as uint16 (h, w, c)."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    position, compressed = 8, b""
    while position < len(data):
        (length,), kind = struct.unpack(">I", data[position:position + 4]), data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 16 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            compressed += body
        position += 12 + length
    channels = 3 if colour == 2 else 4
    stride, raw = 2 * channels, zlib.decompress(compressed)
    line_bytes, previous, rows = width * 2 * channels, bytearray(width * 2 * channels), []
    for y in range(height):
        start = y * (line_bytes + 1)
        previous = _unfilter(raw[start], raw[start + 1:start + 1 + line_bytes], previous, stride)
        rows.append(bytes(previous))
    return np.frombuffer(b"".join(rows), ">u2").reshape(height, width, channels).astype(np.uint16)
