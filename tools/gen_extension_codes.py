#!/usr/bin/env python3
"""Writes the library's class code table (src/core/class_code_extension.cpp)
and the list of extension classes that have stroke data
(data/extension-with-strokes.txt).

Run by hand from the repository root after a change of rule:
    python3 tools/gen_extension_codes.py [--strokes DIR]

The table has 10836 classes. Classes 0..8177 are the GB2312 grid, rows with
lead bytes A1..F7 and all 94 cells (trail A1..FE) each. Classes 8178..10835
are 2658 codes of the GBK extension area, chosen by this rule:

  * Two windows, in ascending (lead, trail) order:
      window 1 (classes 8178..9067, 890 codes): leads 81..A0, from 81 47 up
        to A0 EE, without 81 48..81 4A;
      window 2 (classes 9068..10834, 1767 codes): leads AA..FD with trail
        40..A0 (outside the GB2312 grid), from AA 4D up to FD 94, without
        E9 46.
    Trail 7F is never used, and only codes that GBK assigns to a character
    (no private-use cells) are taken.
  * Codes that fix the window edges are always taken: 81 47, 81 4B, A0 EE,
    AA 4D and FD 94.
  * The rest of each window is filled tier by tier, each tier in ascending
    code order, until the window holds its count:
      1. characters with stroke data that Big5 counts among its frequently
         used characters (level 1, A440..C67E): in practice the traditional
         forms of common characters;
      2. characters with stroke data that Big5 has in level 2;
      3. other characters with stroke data;
      4. Big5 level 1 characters without stroke data;
      5. Big5 level 2 characters without stroke data;
      6. any other character.
    Stroke data means a <character>.json in the hanzi-writer-data package,
    so that a model builder can teach these classes.
  * The chosen codes of each window are written in ascending order.
  * Class 10835, the last, is E9 46, outside the ascending order.
"""

import argparse
import os
import sys

GRID_FIRST_LEAD = 0xA1
GRID_LAST_LEAD = 0xF7
WINDOW1_COUNT = 890
WINDOW2_COUNT = 1767
FINAL_CODE = (0xE9, 0x46)
EDGE_CODES = [(0x81, 0x47), (0x81, 0x4B), (0xA0, 0xEE), (0xAA, 0x4D), (0xFD, 0x94)]
FIRST_EXTENSION = 8178
CLASS_COUNT = 10836

DEFAULT_STROKES = "data/node_modules/hanzi-writer-data"
TABLE_OUT = "src/core/class_code_extension.cpp"
LIST_OUT = "data/extension-with-strokes.txt"


def character(lead, trail):
    """The character GBK assigns to (lead, trail), or None."""
    try:
        text = bytes([lead, trail]).decode("gbk")
    except UnicodeDecodeError:
        return None
    if len(text) != 1 or 0xE000 <= ord(text) <= 0xF8FF:
        return None
    return text


def big5_level(text):
    try:
        b = text.encode("big5")
    except UnicodeEncodeError:
        return 0
    if len(b) != 2:
        return 0
    value = (b[0] << 8) | b[1]
    return 1 if 0xA440 <= value <= 0xC67E else 2


def window_codes(first, last, excluded, trail_limit):
    out = []
    for lead in range(first[0], last[0] + 1):
        for trail in range(0x40, trail_limit + 1):
            code = (lead, trail)
            if trail == 0x7F or code < first or code > last or code in excluded:
                continue
            if character(lead, trail) is not None:
                out.append(code)
    return out


def choose(candidates, count, strokes):
    def tier(code):
        text = character(*code)
        level = big5_level(text)
        has = text in strokes
        order = {(True, 1): 1, (True, 2): 2, (True, 0): 3, (False, 1): 4, (False, 2): 5}
        return order.get((has, level), 6)

    forced = [c for c in candidates if c in EDGE_CODES]
    rest = sorted((c for c in candidates if c not in EDGE_CODES), key=lambda c: (tier(c), c))
    chosen = forced + rest[: count - len(forced)]
    if len(chosen) != count:
        sys.exit("window too small: %d of %d" % (len(chosen), count))
    return sorted(chosen)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--strokes", default=DEFAULT_STROKES)
    args = parser.parse_args()
    strokes = {name[:-5] for name in os.listdir(args.strokes) if name.endswith(".json")}

    window1 = window_codes((0x81, 0x47), (0xA0, 0xEE), {(0x81, 0x48), (0x81, 0x49), (0x81, 0x4A)}, 0xFE)
    window2 = window_codes((0xAA, 0x4D), (0xFD, 0x94), {FINAL_CODE}, 0xA0)
    extension = choose(window1, WINDOW1_COUNT, strokes) + choose(window2, WINDOW2_COUNT, strokes)
    extension.append(FINAL_CODE)

    assert len(extension) == CLASS_COUNT - FIRST_EXTENSION
    assert len(set(extension)) == len(extension)
    for lead, trail in extension:
        assert trail != 0x7F and 0x40 <= trail <= 0xFE
        assert not (GRID_FIRST_LEAD <= lead <= GRID_LAST_LEAD and trail >= 0xA1)

    lines = [
        "// ClassCodeTable: the two-byte code (lead, trail) of every class. Classes",
        "// 0..8177 are the GB2312 grid (index = (lead - A1) * 94 + trail - A1);",
        "// classes 8178..10835 are the GBK extension codes that the models name.",
        "// Generated by tools/gen_extension_codes.py, whose header gives the rule",
        "// for the extension codes; do not edit by hand.",
        '#include "core/class_code_table.h"',
        "",
        "namespace orvo {",
        "",
        "// One grid row: the 94 cells of lead byte `lead`.",
    ]
    cells = ["{lead, 0x%02X}" % t for t in range(0xA1, 0xFF)]
    macro = ["#define ORVO_GRID_ROW(lead)"]
    for k in range(0, len(cells), 8):
        macro.append("  " + ", ".join(cells[k : k + 8]) + ("," if k + 8 < len(cells) else ""))
    lines.append(" \\\n".join(macro))
    lines.append("")
    lines.append("const uint8_t ClassCodeTable[kClassCount][2] = {")
    for lead in range(GRID_FIRST_LEAD, GRID_LAST_LEAD + 1):
        lines.append("    ORVO_GRID_ROW(0x%02X)," % lead)
    lines.append("    // Extension codes, from class 8178 on.")
    for k in range(0, len(extension), 8):
        chunk = extension[k : k + 8]
        lines.append("    " + " ".join("{0x%02X, 0x%02X}," % c for c in chunk))
    lines.append("};")
    lines.append("")
    lines.append("#undef ORVO_GRID_ROW")
    lines.append("")
    lines.append("}  // namespace orvo")
    with open(TABLE_OUT, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")

    with_strokes = []
    for k, (lead, trail) in enumerate(extension):
        text = character(lead, trail)
        if text in strokes:
            with_strokes.append("%d\t%02X%02X\t%s" % (FIRST_EXTENSION + k, lead, trail, text))
    with open(LIST_OUT, "w", encoding="utf-8") as out:
        out.write("# Extension classes whose character has stroke data in hanzi-writer-data.\n")
        out.write("# class index, code bytes (lead trail), character. Written by\n")
        out.write("# tools/gen_extension_codes.py together with the class code table.\n")
        out.write("\n".join(with_strokes) + "\n")
    print("%d extension codes, %d with stroke data" % (len(extension), len(with_strokes)))


if __name__ == "__main__":
    main()
