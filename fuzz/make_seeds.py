#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets to fuzz/corpus/<target>/.

Run from anywhere; the seeds are committed, so this is only needed when the
input formats of the targets change.

With --large DIR it writes instead a few inputs near the size limits (inks of
32767 entries, records near the longest read) to DIR/<target>/, which
scripts/checks/fuzz makes at each run rather than committing them."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
large = None
if len(sys.argv) == 3 and sys.argv[1] == "--large":
    large = sys.argv[2]


def write(target, name, data):
    if large is not None:
        return
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def le16(v):
    return struct.pack("<h", v) if v < 0x8000 else struct.pack("<H", v)


def le32(v):
    return struct.pack("<i", v)


# Inks in host pixels: strokes of points, closed by (-1, 0), ended by (-1, -1).
CROSS = [[(100, 200), (150, 201), (200, 200), (250, 199), (300, 200)],
         [(200, 100), (201, 150), (200, 200), (199, 250), (200, 300)]]
CORNER = [[(120, 110), (120, 180), (120, 260), (190, 260), (280, 260)]]


def ink_words(strokes, close_last=True, end=True):
    out = b""
    for i, stroke in enumerate(strokes):
        for x, y in stroke:
            out += le16(x) + le16(y)
        if close_last or i + 1 < len(strokes):
            out += le16(-1) + le16(0)
    if end:
        out += le16(-1) + le16(-1)
    return out


# --- model image: patches (3-byte offset, length, bytes) over a valid model
def patch(offset, data):
    return struct.pack("<I", offset)[:3] + bytes([len(data)]) + data


CLASS_OFFSETS, MATRIX, FINE_COUNT, FINE, COARSE = 32, 43376, 174448, 174452, 757492
write("model_image", "none", b"")
write("model_image", "offset_of_first_prototype", patch(CLASS_OFFSETS + 4 * 1410, le32(3)))
write("model_image", "offset_past_fine_area", patch(CLASS_OFFSETS + 4 * 1411, le32(583036 - 2)))
write("model_image", "odd_end_count", patch(FINE + 2, b"\x07"))
write("model_image", "big_end_count", patch(FINE + 2, b"\xfe"))
write("model_image", "coarse_class", patch(COARSE + 67 * 97, le16(-2)))
write("model_image", "coarse_block_count", patch(COARSE + 67 * 98 + 2, b"\x00"))
write("model_image", "matrix_extremes", patch(MATRIX, b"\xff\x7f" * 127) + patch(MATRIX + 2048, b"\x00\x80" * 127))
write("model_image", "counts", patch(FINE_COUNT, le32(-1)) + patch(757488, le32(0x7fffffff)))
write("model_image", "coarse_bytes", patch(COARSE + 67 * 97 + 3, bytes(range(0, 255, 4))))

# --- ink: 16-bit range mask, then ink words (the end marker is added)
write("ink", "cross_all", le16(0x106F) + ink_words(CROSS, end=False))
write("ink", "corner_gb1", le16(0x20) + ink_words(CORNER, end=False))
write("ink", "no_pen_up", le16(0x6F) + ink_words(CROSS, close_last=False, end=False))
write("ink", "minus_one_inside", le16(0x6F) + le16(10) + le16(-1) + le16(-1) + le16(5) + le16(-1) + le16(0))
write("ink", "extremes", le16(0x7F) + le16(32767) + le16(32767) + le16(0) + le16(0) + le16(-1) + le16(0)
      + le16(-32768) + le16(-32768) + le16(-2) + le16(7) + le16(-1) + le16(0))
write("ink", "dots", le16(0x1001) + b"".join(le16(x) + le16(x) + le16(-1) + le16(0) for x in range(0, 400, 40)))
write("ink", "end_only", le16(0x6F))

# --- store: three lengths (top bit: no file), the three files, operations
def store_file(count, records):
    return bytes(32) + le32(count) + records


def ink_store(samples):
    index, records = b"", b""
    for cls, strokes in samples:
        words = ink_words(strokes)
        index += le32(4 * len(samples) + len(records))
        records += le16(cls) + le32(len(words) // 2) + words
    return index + records


def fine_record(cls, segments):
    out = le16(cls) + bytes([2 * len(segments)])
    for x1, y1, x2, y2 in segments:
        out += bytes([x1 | (y1 & 3) << 6, (y1 >> 2) | (x2 & 15) << 4, (x2 >> 4) | y2 << 2])
    return out


def compact(strokes):
    entries = []
    for stroke in strokes:
        entries += [bytes([x // 4, y // 4]) for x, y in stroke] + [b"\xff\x00"]
    return bytes([len(entries)]) + b"".join(entries)


def session(files, ops):
    head = b""
    for f in files:
        head += struct.pack("<H", 0x8000 if f is None else len(f))
    return head + b"".join(f for f in files if f is not None) + ops


TEACH, FETCH, DELETE, CLOSE, RECOGNIZE, FAULT = range(6)
teach_cross = bytes([TEACH, 4]) + compact(CROSS)     # a coarse candidate the fine stage misses
teach_corner = bytes([TEACH, 3]) + compact(CORNER)  # outside the coarse candidates
write("store", "fresh_session", session([None, None, None],
      teach_cross + teach_corner + bytes([FETCH, 2, FETCH, 3, CLOSE, DELETE, 2, FETCH, 2, CLOSE])
      + bytes([RECOGNIZE]) + compact(CROSS)))
write("store", "faults", session([None, None, None],
      teach_corner + bytes([FAULT, 3]) + teach_corner + bytes([FAULT, 20, CLOSE, FAULT, 5, DELETE, 2, CLOSE])))
samples = [(1410, CROSS), (1411, CORNER)]
fine = store_file(2, fine_record(1410, [(10, 30, 50, 30), (30, 10, 30, 50)]) + fine_record(1411, [(5, 5, 5, 60)]))
coarse = store_file(1, le16(1411) + b"\x01" + bytes(range(64)))
inks = store_file(2, ink_store(samples))
write("store", "two_samples", session([fine, coarse, inks], bytes([FETCH, 3, DELETE, 2, CLOSE]) + teach_corner))
write("store", "empty_files", session([store_file(0, b""), store_file(0, b""), store_file(0, b"")], teach_cross))
write("store", "short_file", session([b"\x00" * 10, None, None], teach_cross))

# --- ink parser: whole files in the three forms
write("ink_parser", "json", b'{"label": "\xe6\xb0\xb8", "strokes": [[[1, 2], [3, 4]], [[5, 6]]]}\n{"strokes": []}\n')
write("ink_parser", "sexp", b"(character (value a) (width 100) (height 100) (strokes ((1 2) (3 4)) ((5 6))))\n")
write("ink_parser", "words", ink_words(CROSS) + ink_words(CORNER))
write("ink_parser", "json_number_out_of_range", b'{"strokes": [[[1e999, 2]]]}\n')
write("ink_parser", "bad", b'{"strokes": [[[1, -2]]]}\n(character (strokes ((1 2)\n{"strokes": [[[1e3, 2]]]}\n')
write("ink_parser", "pot", struct.pack("<I", 10 + 4 * 8) + b"\xb0\xa1\x00\x00" + struct.pack("<H", 2)
      + ink_words([[(1, 2), (3, 4)], [(5, 6), (7, 8)]]) + struct.pack("<I", 10 + 4 * 3) + b"7\x00\x00\x00"
      + struct.pack("<H", 1) + ink_words([[(9, 9)]]))
write("ink_parser", "unipen", b""".VERSION 1.0
.COORD X Y T
.SEGMENT CHARACTER 0-1 OK "4"
.SEGMENT CHARACTER 2:1-2:3 ? "1"
.PEN_DOWN
10 20 0
10 60 1
.PEN_UP
.PEN_DOWN
30 10 2
30 90 3
.PEN_UP
.PEN_DOWN
50 10 4
50 40 5
50 70 6
50 90 7
.PEN_UP
""")
write("ink_parser", "xml", b"""<?xml version="1.0" encoding="UTF-8"?>
<character-collection>
  <set name="\xe4\xba\xba">
    <character>
      <utf8>\xe4\xba\xba</utf8>
      <strokes>
        <stroke><point x="50" y="10" timestamp="0"/><point x="20" y="90"/></stroke>
        <stroke><point x="45" y="40"/><point x="80" y="90"/></stroke>
      </strokes>
    </character>
  </set>
</character-collection>
""")


# --- inputs near the size limits, made at each fuzz run (--large DIR)
def write_large(target, name, data):
    folder = os.path.join(large, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


if large is not None:
    corners = [(100, 100), (3000, 200), (1500, 2800)]
    cycle = [corners[i % 3] for i in range(32765)]
    zigzag = [(i % 2000, (i * 7) % 3001) for i in range(16000)]
    write_large("ink", "cycle_32765", le16(0x6F) + ink_words([cycle], end=False))
    write_large("ink", "zigzag_two_strokes", le16(0x6F) + ink_words([zigzag, zigzag], end=False))
    write_large("ink", "dots_10000", le16(0x6F) + ink_words([[(x * 3 % 4000, x * 11 % 4000)]
                                                             for x in range(10000)], end=False))
    write_large("ink_parser", "words_32765", ink_words([cycle]))
    json_points = ", ".join("[%d, %d]" % p for p in cycle)
    write_large("ink_parser", "json_32765", ('{"label": "a", "strokes": [[%s]]}\n' % json_points).encode())
    sexp_points = " ".join("(%d %d)" % p for p in cycle)
    write_large("ink_parser", "sexp_32765", ("(character (value a) (strokes (%s)))\n" % sexp_points).encode())
    write_large("ink_parser", "unipen_32765", (".SEGMENT CHARACTER 0 OK \"a\"\n.PEN_DOWN\n"
                                               + "".join("%d %d\n" % p for p in cycle) + ".PEN_UP\n").encode())
    write_large("ink_parser", "xml_16000", ("<character><utf8>a</utf8><strokes><stroke>"
                                            + "".join('<point x="%d" y="%d"/>' % p for p in zigzag)
                                            + "</stroke></strokes></character>\n").encode())
