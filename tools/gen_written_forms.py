#!/usr/bin/env python3
"""Writes the hand-made written forms of digits, Latin letters, marks and
signs (every class of the digit, letter and symbol groups):
data/written-forms.json (source "forms", used for training) and
data/held-out-forms.json (source "held-out forms", kept for testing only).

Every class lists the forms people commonly write (single- and double-storey
a and g, open and closed 4, crossed 7 and Z, 1 with and without flag and
foot, I with and without bars, several q, y, k, t, f, start points and
directions of the closed shapes, tiny dots and commas in their place on the
line, looped ascenders and descenders of fast writing, quotes bent like a 6
or a 9, signs in the stroke orders people use),
each in its usual stroke order. The training file draws every form
in twelve hands; the held-out file draws the same forms in two hands of
other proportions (x-height, ascender and descender lengths, width, bowl
sizes, slant, squarer or pointier curves), so an evaluation can measure
letters written in hands the model never saw.

Run by hand after changing a form: python3 tools/gen_written_forms.py
(--check compares with the committed files instead of writing them).
Deterministic: no randomness, fixed rounding.
"""
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Hand:
    """Proportions of one writer: the line metrics (y down, unit em box),
    the half widths of capitals, digits and lower-case letters, the slant
    (x shift per em of height above the baseline) and the squareness of
    curves (2 is an ellipse, more is squarer)."""

    def __init__(self, top, xheight, base, desc, cap, digit, low, slant, square):
        self.T, self.X, self.B, self.D = top, xheight, base, desc
        self.cap, self.digit, self.low = cap, digit, low
        self.slant, self.square = slant, square


# The training hands and the held-out ones. The first hand of each list
# writes short ascenders and descenders (about half the x-height), the
# second a large x-height; the others write them about as long as the
# x-height, as people do when a letter stands alone in its box.
TRAINING_HANDS = [
    Hand(top=0.14, xheight=0.40, base=0.80, desc=0.97, cap=0.30, digit=0.24, low=0.25, slant=0.0, square=2.0),
    Hand(top=0.16, xheight=0.44, base=0.78, desc=0.95, cap=0.24, digit=0.20, low=0.21, slant=0.12, square=2.0),
    Hand(top=0.08, xheight=0.40, base=0.70, desc=0.96, cap=0.26, digit=0.21, low=0.22, slant=0.05, square=2.0),
    Hand(top=0.10, xheight=0.36, base=0.66, desc=0.94, cap=0.28, digit=0.22, low=0.24, slant=-0.05, square=2.2),
    # Hands toward the ends of what people write: wide and pointed with a
    # strong slant, narrow and boxy leaning back, a tall x-height, a small
    # one with a strong slant.
    Hand(top=0.10, xheight=0.42, base=0.74, desc=0.95, cap=0.37, digit=0.29, low=0.31, slant=0.21, square=1.6),
    Hand(top=0.06, xheight=0.34, base=0.72, desc=0.97, cap=0.20, digit=0.17, low=0.18, slant=-0.10, square=2.9),
    Hand(top=0.18, xheight=0.47, base=0.84, desc=0.98, cap=0.31, digit=0.24, low=0.27, slant=0.04, square=2.4),
    Hand(top=0.04, xheight=0.30, base=0.62, desc=0.92, cap=0.26, digit=0.23, low=0.25, slant=0.26, square=1.85),
    # Hands toward the ends of the ascender and descender lengths people
    # write beside the x-height: both short (under half of it), both long
    # (about one and a half and one and a quarter times it), a short
    # ascender over a long descender, and a long ascender over a short one.
    Hand(top=0.20, xheight=0.39, base=0.80, desc=0.93, cap=0.28, digit=0.22, low=0.26, slant=0.07, square=2.3),
    Hand(top=0.05, xheight=0.42, base=0.67, desc=0.97, cap=0.27, digit=0.22, low=0.23, slant=0.13, square=1.9),
    Hand(top=0.24, xheight=0.40, base=0.71, desc=0.99, cap=0.30, digit=0.25, low=0.27, slant=-0.03, square=2.1),
    Hand(top=0.06, xheight=0.46, base=0.76, desc=0.89, cap=0.25, digit=0.20, low=0.22, slant=0.18, square=2.5),
]
HELD_OUT_HANDS = [
    Hand(top=0.12, xheight=0.36, base=0.82, desc=0.98, cap=0.34, digit=0.27, low=0.29, slant=0.08, square=2.6),
    Hand(top=0.05, xheight=0.42, base=0.68, desc=0.95, cap=0.30, digit=0.25, low=0.26, slant=0.15, square=1.8),
]


class Pen:
    """Builds strokes in a glyph frame: x as u in [-1, 1] times the half
    width around the centre, y as em."""

    def __init__(self, hand, width):
        self.h = hand
        self.w = width

    def at(self, u, y):
        x = 0.5 + u * self.w + self.h.slant * (self.h.B - y)
        return [min(1.0, max(0.0, round(x, 3))), min(1.0, max(0.0, round(y, 3)))]

    def line(self, *pts):
        return [self.at(u, y) for u, y in pts]

    def arc(self, cu, cy, ru, ry, a0, a1, step=15):
        """From angle a0 to a1 in degrees, counterclockwise on the page when
        a1 > a0 (0 is to the right, 90 up)."""
        n = max(2, int(abs(a1 - a0) / step) + 1)
        e = 2.0 / self.h.square
        out = []
        for k in range(n + 1):
            a = math.radians(a0 + (a1 - a0) * k / n)
            c, s = math.cos(a), math.sin(a)
            out.append(self.at(cu + ru * math.copysign(abs(c) ** e, c), cy - ry * math.copysign(abs(s) ** e, s)))
        return out


def join(*parts):
    """One stroke from pieces, dropping a piece's first point when it
    repeats the last one."""
    out = []
    for part in parts:
        for p in part:
            if not out or out[-1] != p:
                out.append(p)
    return out


def frame(h, width):
    """A pen of the given half width, and the metrics of a character that
    stands on the baseline and reaches the capital height: top, base,
    height, middle and half height."""
    T, B = h.T, h.B
    return Pen(h, width), T, B, B - T, (T + B) / 2, (B - T) / 2


def digits(h):
    p, T, B, H, mid, hh = frame(h, h.digit)
    f = {}
    f["０"] = [[p.arc(0, mid, 1, hh, 90, 450)], [p.arc(0, mid, 1, hh, 90, -270)], [p.arc(0, mid, 1, hh, 70, 430)]]
    f["１"] = [[p.line((0.1, T), (0.1, B))],
               [p.line((-0.6, T + 0.15 * H), (0.1, T), (0.1, B))],
               [p.line((-0.6, T + 0.15 * H), (0.1, T), (0.1, B)), p.line((-0.6, B), (0.8, B))]]
    f["２"] = [[join(p.arc(0, T + 0.26 * H, 0.85, 0.26 * H, 160, -35), p.line((-0.9, B), (0.9, B)))],
               [join(p.arc(0, T + 0.25 * H, 0.8, 0.25 * H, 150, 0), p.line((0.5, T + 0.55 * H), (-0.9, B), (0.95, B)))],
               [join(p.arc(0, T + 0.26 * H, 0.85, 0.26 * H, 160, -35), p.line((-0.75, B - 0.06 * H)),
                     p.arc(-0.55, B - 0.07 * H, 0.3, 0.07 * H, 90, 340), p.line((0.9, B)))]]
    f["３"] = [[join(p.arc(0, T + 0.23 * H, 0.8, 0.23 * H, 150, -90), p.arc(0, B - 0.27 * H, 0.9, 0.27 * H, 90, -150))],
               [join(p.line((-0.8, T), (0.8, T), (-0.1, T + 0.42 * H)), p.arc(0, B - 0.29 * H, 0.9, 0.29 * H, 100, -150))]]
    f["４"] = [[p.line((0.4, T), (-0.9, B - 0.3 * H), (0.95, B - 0.3 * H)), p.line((0.4, T), (0.4, B))],
               [p.line((-0.5, T), (-0.8, B - 0.35 * H), (0.95, B - 0.35 * H)), p.line((0.45, T + 0.12 * H), (0.45, B))],
               [p.line((-0.6, T), (-0.8, B - 0.35 * H), (0.95, B - 0.35 * H)), p.line((0.45, T), (0.45, B))]]
    bowl5 = p.arc(0, B - 0.3 * H, 0.85, 0.3 * H, 140, -150)
    f["５"] = [[join(p.line((-0.6, T), (-0.7, T + 0.45 * H)), bowl5), p.line((-0.6, T), (0.75, T))],
               [join(p.line((0.75, T), (-0.6, T), (-0.7, T + 0.45 * H)), bowl5)]]
    f["６"] = [[join(p.line((0.6, T), (-0.2, T + 0.22 * H), (-0.85, B - 0.3 * H)),
                     p.arc(0, B - 0.28 * H, 0.85, 0.28 * H, 180, 520))],
               [join(p.arc(0.9, B - 0.45 * H, 1.8, 0.55 * H, 110, 180), p.arc(0, B - 0.28 * H, 0.85, 0.28 * H, 180, 530))]]
    f["７"] = [[p.line((-0.85, T), (0.85, T), (-0.2, B))],
               [p.line((-0.85, T), (0.85, T), (-0.2, B)), p.line((-0.45, T + 0.5 * H), (0.5, T + 0.5 * H))],
               [p.line((-0.85, T + 0.12 * H), (-0.8, T), (0.85, T), (0.1, T + 0.5 * H), (-0.1, B))]]
    up8, lo8 = (0, T + 0.24 * H, 0.65, 0.24 * H), (0, B - 0.27 * H, 0.85, 0.27 * H)
    f["８"] = [[join(p.arc(*up8, 30, 270), p.arc(*lo8, 90, -270), p.arc(*up8, -90, 30))],
               [join(p.arc(*up8, 150, -90), p.arc(*lo8, 90, 450), p.arc(*up8, 270, 150))],
               [p.arc(*up8, 90, 450), p.arc(*lo8, 90, 450)]]
    loop9 = (0, T + 0.28 * H, 0.85, 0.28 * H)
    f["９"] = [[join(p.arc(*loop9, 20, 380), p.line((0.85, T + 0.28 * H), (0.8, B)))],
               [join(p.arc(*loop9, 0, 360), p.line((0.85, T + 0.3 * H)), p.arc(-0.3, T + 0.3 * H, 1.15, 0.7 * H, 0, -90))],
               [p.arc(*loop9, 40, 400), p.line((0.85, T + 0.15 * H), (0.7, B))]]
    # The loop of 9 begun at its top; 7 with its stem bent.
    f["９"].append([join(p.arc(*loop9, 90, 450), p.line((0.85, T + 0.3 * H), (0.75, B)))])
    f["７"].append([join(p.line((-0.85, T), (0.85, T)), p.arc(-0.9, T, 1.75, H, 0, -80))])
    return f


def upper(h):
    p, T, B, H, mid, hh = frame(h, h.cap)
    f = {}
    f["Ａ"] = [[p.line((-1, B), (0, T), (1, B)), p.line((-0.55, mid + 0.12 * H), (0.55, mid + 0.12 * H))],
               [join(p.line((-0.9, B), (-0.6, T + 0.3 * H)), p.arc(0, T + 0.3 * H, 0.6, 0.3 * H, 180, 0), p.line((0.9, B))),
                p.line((-0.7, mid + 0.12 * H), (0.7, mid + 0.12 * H))],
               [p.line((0, T), (-1, B)), p.line((0, T), (1, B)), p.line((-0.55, mid + 0.12 * H), (0.55, mid + 0.12 * H))]]
    top, low = (0.25, T + 0.235 * H, 0.5, 0.235 * H), (0.3, B - 0.265 * H, 0.6, 0.265 * H)
    bumps = join(p.line((-0.8, T), (0.25, T)), p.arc(*top, 90, -90), p.line((-0.8, T + 0.47 * H), (0.3, T + 0.47 * H)),
                 p.arc(*low, 90, -90), p.line((-0.8, B)))
    f["Ｂ"] = [[p.line((-0.8, T), (-0.8, B)), bumps], [join(p.line((-0.8, B), (-0.8, T)), bumps)]]
    f["Ｃ"] = [[p.arc(0, mid, 1, hh, 45, 315)], [p.arc(0, mid, 1, hh, 30, 320)]]
    bowlD = join(p.line((-0.8, T), (0, T)), p.arc(0, mid, 0.9, hh, 90, -90), p.line((-0.8, B)))
    f["Ｄ"] = [[p.line((-0.8, T), (-0.8, B)), bowlD], [join(p.line((-0.8, B), (-0.8, T)), bowlD)]]
    f["Ｅ"] = [[p.line((0.8, T), (-0.8, T), (-0.8, B), (0.8, B)), p.line((-0.8, mid), (0.5, mid))],
               [p.line((-0.8, T), (-0.8, B)), p.line((-0.8, T), (0.8, T)), p.line((-0.8, mid), (0.55, mid)),
                p.line((-0.8, B), (0.8, B))]]
    f["Ｅ"].append([join(p.arc(0.1, T + 0.25 * H, 0.75, 0.25 * H, 40, 270), p.arc(0.1, B - 0.25 * H, 0.85, 0.25 * H, 90, 320))])
    f["Ｆ"] = [[p.line((0.8, T), (-0.8, T), (-0.8, B)), p.line((-0.8, mid), (0.5, mid))],
               [p.line((-0.8, T), (-0.8, B)), p.line((-0.8, T), (0.8, T)), p.line((-0.8, mid), (0.5, mid))]]
    f["Ｇ"] = [[join(p.arc(0, mid, 1, hh, 45, 360), p.line((0.15, mid)))],
               [p.arc(0, mid, 1, hh, 45, 350), p.line((0.15, mid + 0.05 * H), (1, mid + 0.05 * H), (1, B))]]
    f["Ｈ"] = [[p.line((-0.8, T), (-0.8, B)), p.line((0.8, T), (0.8, B)), p.line((-0.8, mid), (0.8, mid))],
               [p.line((-0.8, T), (-0.8, B)), p.line((-0.8, mid), (0.8, mid)), p.line((0.8, T), (0.8, B))]]
    f["Ｉ"] = [[p.line((0, T), (0, B))],
               [p.line((-0.5, T), (0.5, T)), p.line((0, T), (0, B)), p.line((-0.5, B), (0.5, B))]]
    hookJ = join(p.line((0.5, T), (0.5, B - 0.25 * H)), p.arc(0, B - 0.25 * H, 0.5, 0.25 * H, 0, -180))
    f["Ｊ"] = [[hookJ], [p.line((-0.1, T), (0.9, T)), hookJ]]
    f["Ｋ"] = [[p.line((-0.8, T), (-0.8, B)), p.line((0.8, T), (-0.8, mid + 0.05 * H), (0.85, B))],
               [p.line((-0.8, T), (-0.8, B)), p.line((0.8, T), (-0.8, mid + 0.05 * H)),
                p.line((-0.3, mid - 0.02 * H), (0.85, B))]]
    f["Ｌ"] = [[p.line((-0.7, T), (-0.7, B), (0.8, B))], [p.line((-0.7, T), (-0.7, B)), p.line((-0.7, B), (0.8, B))]]
    f["Ｍ"] = [[p.line((-1, B), (-0.9, T), (0, B - 0.15 * H), (0.9, T), (1, B))],
               [p.line((-1, T), (-1, B)), p.line((-1, T), (0, B - 0.1 * H), (1, T), (1, B))]]
    f["Ｎ"] = [[p.line((-0.8, B), (-0.8, T), (0.8, B), (0.8, T))],
               [p.line((-0.8, T), (-0.8, B)), p.line((-0.8, T), (0.8, B), (0.8, T))]]
    f["Ｏ"] = [[p.arc(0, mid, 1, hh, 90, 450)], [p.arc(0, mid, 1, hh, 90, -270)], [p.arc(0, mid, 1, hh, 110, 480)]]
    bowlP = join(p.line((-0.8, T), (0.2, T)), p.arc(0.2, T + 0.26 * H, 0.6, 0.26 * H, 90, -90), p.line((-0.8, T + 0.52 * H)))
    f["Ｐ"] = [[p.line((-0.8, T), (-0.8, B)), bowlP], [join(p.line((-0.8, B), (-0.8, T)), bowlP)]]
    f["Ｑ"] = [[p.arc(0, mid, 1, hh, 90, 450), p.line((0.2, B - 0.25 * H), (0.95, B))],
               [p.arc(0, mid, 1, hh, 90, -270), p.line((0.3, B - 0.2 * H), (0.8, B))]]
    f["Ｒ"] = [[p.line((-0.8, T), (-0.8, B)), join(bowlP, p.line((-0.1, T + 0.52 * H), (0.85, B)))],
               [join(p.line((-0.8, B), (-0.8, T)), bowlP, p.line((-0.1, T + 0.52 * H), (0.85, B)))]]
    f["Ｓ"] = [[join(p.arc(0, T + 0.25 * H, 0.85, 0.25 * H, 30, 270), p.arc(0, B - 0.25 * H, 0.9, 0.25 * H, 90, -150))],
               [join(p.arc(0, T + 0.24 * H, 0.8, 0.24 * H, 20, 260), p.arc(0, B - 0.26 * H, 0.95, 0.26 * H, 100, -160))]]
    f["Ｔ"] = [[p.line((-0.9, T), (0.9, T)), p.line((0, T), (0, B))],
               [p.line((0, T), (0, B)), p.line((-0.9, T), (0.9, T))]]
    cup = join(p.line((-0.8, T), (-0.8, B - 0.3 * H)), p.arc(0, B - 0.3 * H, 0.8, 0.3 * H, 180, 360), p.line((0.8, T)))
    f["Ｕ"] = [[cup], [join(cup, p.line((0.8, B)))]]
    f["Ｖ"] = [[p.line((-0.9, T), (0, B), (0.9, T))]]
    f["Ｗ"] = [[p.line((-1, T), (-0.5, B), (0, T + 0.25 * H), (0.5, B), (1, T))],
               [p.line((-1, T), (-0.6, B), (0, T)), p.line((0, T), (0.6, B), (1, T))]]
    f["Ｘ"] = [[p.line((-0.8, T), (0.8, B)), p.line((0.8, T), (-0.8, B))],
               [p.line((0.8, T), (-0.8, B)), p.line((-0.8, T), (0.8, B))]]
    f["Ｙ"] = [[p.line((-0.8, T), (0, mid)), p.line((0.8, T), (0, mid), (0, B))],
               [p.line((-0.8, T), (0, mid), (0.8, T)), p.line((0, mid), (0, B))]]
    f["Ｚ"] = [[p.line((-0.8, T), (0.8, T), (-0.8, B), (0.8, B))],
               [p.line((-0.8, T), (0.8, T), (-0.8, B), (0.8, B)), p.line((-0.4, mid), (0.4, mid))]]
    return f


def lower(h):
    p = Pen(h, h.low)
    T, X, B, D = h.T, h.X, h.B, h.D
    d = B - X
    xm, xh = (X + B) / 2, d / 2
    circle = (0, xm, 0.75, xh)
    f = {}
    f["ａ"] = [[p.arc(*circle, 30, 390), p.line((0.75, X), (0.75, B))],
               [join(p.arc(*circle, 20, 380), p.line((0.75, X), (0.75, B), (0.95, B - 0.04)))],
               [p.line((-0.6, X + 0.12 * d), (-0.2, X), (0.4, X), (0.7, X + 0.2 * d), (0.7, B)),
                p.line((0.7, X + 0.45 * d), (-0.2, X + 0.45 * d), (-0.7, X + 0.7 * d), (-0.4, B), (0.2, B), (0.7, B - 0.2 * d))]]
    bowlB = p.arc(0, xm, 0.7, xh, 160, -180)
    f["ｂ"] = [[join(p.line((-0.7, T), (-0.7, B), (-0.7, X + 0.3 * d)), bowlB)],
               [p.line((-0.7, T), (-0.7, B)), join(p.line((-0.7, X + 0.3 * d)), bowlB)]]
    f["ｃ"] = [[p.arc(*circle, 40, 320)], [p.arc(*circle, 50, 310)]]
    f["ｄ"] = [[p.arc(*circle, 30, 390), p.line((0.75, T), (0.75, B))],
               [join(p.arc(*circle, 20, 380), p.line((0.75, T), (0.75, B)))]]
    f["ｅ"] = [[join(p.line((-0.75, xm), (0.75, xm)), p.arc(*circle, 0, 320))]]
    hookF = p.line((0.7, T + 0.05), (0.3, T), (0.0, T + 0.06), (-0.05, T + 0.2))
    f["ｆ"] = [[join(p.line((-0.3, X + 0.2 * d)), p.arc(0.15, T + 0.2, 0.35, 0.2, -60, 190), p.line((-0.05, D - 0.05)),
                     p.arc(0.2, D - 0.12, 0.25, 0.1, 200, 420), p.line((0.5, X + 0.6 * d))), p.line((-0.5, X), (0.45, X))],
               [join(hookF, p.line((-0.05, B))), p.line((-0.5, X), (0.45, X))],
               [join(hookF, p.line((-0.05, B + 0.06), (-0.2, D - 0.02), (-0.45, D - 0.04))), p.line((-0.5, X), (0.45, X))],
               [p.line((-0.5, X), (0.45, X)), join(hookF, p.line((-0.05, B)))]]
    tail = p.arc(0, B + 0.05, 0.7, D - B - 0.05, 0, -160)
    f["ｇ"] = [[p.arc(0, xm, 0.7, xh, 30, 390), join(p.line((0.7, X), (0.7, B + 0.05)), tail)],
               [join(p.arc(0, xm, 0.7, xh, 20, 380), p.line((0.7, X), (0.7, B + 0.05)), tail)],
               [p.arc(0, X + 0.28 * d, 0.55, 0.28 * d, 60, 420),
                p.line((-0.3, X + 0.56 * d), (-0.55, B - 0.04), (0.4, B), (0.75, (B + D) / 2), (0.2, D),
                       (-0.6, D - 0.03), (-0.75, (B + D) / 2 + 0.02), (-0.3, B + 0.02)),
                p.line((0.45, X + 0.06), (0.85, X - 0.01))]]
    arch = p.line((-0.7, X + 0.35 * d), (-0.3, X), (0.3, X), (0.7, X + 0.3 * d), (0.7, B))
    f["ｈ"] = [[join(p.line((-0.7, T), (-0.7, B)), arch)], [p.line((-0.7, T), (-0.7, B)), arch]]
    dot = lambda u, y: p.line((u, y), (u + 0.08, y + 0.02))
    f["ｉ"] = [[p.line((0, X), (0, B)), dot(0, X - 0.13)],
               [p.line((0, X), (0, B - 0.06), (0.15, B), (0.4, B - 0.04)), dot(0, X - 0.13)]]
    f["ｊ"] = [[join(p.line((0.3, X), (0.3, B + 0.1)), p.arc(-0.15, B + 0.1, 0.45, D - B - 0.1, 0, -180)), dot(0.3, X - 0.13)]]
    f["ｋ"] = [[p.line((-0.7, T), (-0.7, B)), p.line((0.65, X), (-0.7, X + 0.6 * d), (0.7, B))],
               [p.line((-0.7, T), (-0.7, B)), p.line((0.65, X), (-0.7, X + 0.6 * d)), p.line((-0.2, X + 0.45 * d), (0.7, B))],
               [join(p.line((-0.7, T), (-0.7, B), (-0.7, X + 0.6 * d), (0.2, X), (0.65, X + 0.2 * d), (0.1, X + 0.55 * d),
                            (-0.6, X + 0.6 * d), (0.1, X + 0.6 * d), (0.7, B)))]]
    f["ｌ"] = [[p.line((0, T), (0, B))], [p.line((0, T), (0, B - 0.08), (0.15, B), (0.4, B - 0.04))]]
    m1 = p.line((-0.9, X + 0.3 * d), (-0.6, X), (-0.15, X), (0, X + 0.3 * d), (0, B))
    m2 = p.line((0, X + 0.3 * d), (0.3, X), (0.75, X), (0.9, X + 0.3 * d), (0.9, B))
    f["ｍ"] = [[join(p.line((-0.9, X), (-0.9, B)), m1, m2)], [p.line((-0.9, X), (-0.9, B)), join(m1, m2)]]
    f["ｎ"] = [[join(p.line((-0.7, X), (-0.7, B)), arch)], [p.line((-0.7, X), (-0.7, B)), arch]]
    f["ｏ"] = [[p.arc(*circle, 90, 450)], [p.arc(*circle, 90, -270)], [p.arc(*circle, 60, 420)]]
    f["ｐ"] = [[join(p.line((-0.7, X), (-0.7, D), (-0.7, X + 0.25 * d)), p.arc(0, xm, 0.7, xh, 160, -160))],
               [p.line((-0.7, X), (-0.7, D)), join(p.line((-0.7, X + 0.25 * d)), p.arc(0, xm, 0.7, xh, 160, -160))]]
    f["ｑ"] = [[p.arc(0, xm, 0.7, xh, 30, 390), p.line((0.7, X), (0.7, D))],
               [p.arc(0, xm, 0.7, xh, 30, 390), p.line((0.7, X), (0.7, D), (0.95, D - 0.07))],
               [join(p.arc(0, xm, 0.7, xh, 20, 380), p.line((0.7, X), (0.7, D)))]]
    f["ｒ"] = [[join(p.line((-0.5, X), (-0.5, B), (-0.5, X + 0.35 * d)), p.line((-0.1, X), (0.55, X + 0.05)))],
               [p.line((-0.5, X), (-0.5, B)), p.line((-0.5, X + 0.35 * d), (-0.1, X), (0.55, X + 0.05))]]
    f["ｓ"] = [[join(p.arc(0, X + 0.25 * d, 0.65, 0.25 * d, 30, 270), p.arc(0, B - 0.25 * d, 0.7, 0.25 * d, 90, -150))]]
    stemT = p.line((-0.1, T + 0.1), (-0.1, B - 0.08), (0.1, B), (0.45, B - 0.05))
    f["ｔ"] = [[stemT, p.line((-0.55, X), (0.45, X))],
               [p.line((-0.55, X), (0.45, X)), stemT],
               [p.line((-0.1, T + 0.1), (-0.1, B)), p.line((-0.55, X), (0.45, X))]]
    cupU = join(p.line((-0.7, X), (-0.7, B - 0.3 * d)), p.arc(0, B - 0.3 * d, 0.7, 0.3 * d, 180, 360), p.line((0.7, X)))
    f["ｕ"] = [[join(cupU, p.line((0.7, B)))], [cupU, p.line((0.7, X), (0.7, B))], [cupU]]
    f["ｖ"] = [[p.line((-0.75, X), (0, B), (0.75, X))],
               [p.line((-0.75, X), (-0.2, B - 0.1 * d), (0, B), (0.2, B - 0.1 * d), (0.75, X))]]
    f["ｗ"] = [[p.line((-1, X), (-0.5, B), (0, X + 0.2 * d), (0.5, B), (1, X))],
               [join(p.line((-0.95, X), (-0.8, B - 0.3 * d)), p.arc(-0.45, B - 0.3 * d, 0.45, 0.3 * d, 180, 360),
                     p.line((0, X + 0.3 * d)), p.arc(0.45, B - 0.3 * d, 0.45, 0.3 * d, 180, 360), p.line((0.95, X)))]]
    f["ｘ"] = [[p.line((-0.7, X), (0.7, B)), p.line((0.7, X), (-0.7, B))],
               [p.line((0.7, X), (-0.7, B)), p.line((-0.7, X), (0.7, B))]]
    f["ｙ"] = [[p.line((-0.7, X), (0, B)), p.line((0.7, X), (-0.5, D))],
               [join(cupU, p.line((0.7, B + 0.05)), tail)],
               [p.line((-0.7, X), (0, B)), join(p.line((0.7, X), (0, B), (-0.2, D - 0.04)), p.line((-0.45, D - 0.06)))]]
    f["ｚ"] = [[p.line((-0.7, X), (0.7, X), (-0.7, B), (0.75, B))],
               [p.line((-0.7, X), (0.7, X), (-0.7, B), (0.75, B)), p.line((-0.35, xm), (0.35, xm))]]
    # Looped stems of fast writing: an ascender drawn up from the left and
    # looped back down its stem, a descender looped back up to the baseline.
    asc, desc = X - T, D - B

    def loop_up(u):
        return join(p.line((u - 0.1, X + 0.3 * d)), p.arc(u + 0.2, T + 0.45 * asc, 0.28, 0.45 * asc, -60, 190),
                    p.line((u, B)))

    def loop_down(u):
        return join(p.line((u, X), (u, B + 0.4 * desc)), p.arc(u - 0.25, B + 0.45 * desc, 0.28, 0.5 * desc, 0, -200),
                    p.line((u + 0.2, B - 0.02)))
    f["ｂ"].append([join(loop_up(-0.7), p.line((-0.7, X + 0.3 * d)), bowlB)])
    f["ｈ"].append([join(loop_up(-0.7), arch)])
    f["ｋ"].append([loop_up(-0.7), p.line((0.65, X), (-0.7, X + 0.6 * d), (0.7, B))])
    f["ｌ"].append([join(loop_up(0), p.line((0.3, B - 0.04)))])
    f["ｇ"].append([p.arc(0, xm, 0.7, xh, 30, 390), loop_down(0.7)])
    f["ｊ"].append([loop_down(0.3), dot(0.3, X - 0.13)])
    f["ｙ"].append([join(cupU, loop_down(0.7))])
    # x as two bows back to back.
    f["ｘ"].append([p.arc(-0.35, xm, 0.35, xh, 120, -120), p.arc(0.35, xm, 0.35, xh, 60, 300)])
    return f


def marks(h):
    """Marks written small, where they sit in a full-width box."""
    p = Pen(h, 0.1)  # u = 1 is 0.1 em
    B = h.B
    f = {}
    tick = lambda u, y, s=1.0: p.line((u, y), (u + 0.25 * s, y + 0.04 * s), (u - 0.1 * s, y + 0.1 * s))
    dot = lambda u, y: p.line((u, y), (u + 0.15, y + 0.02))
    f["，"] = [[tick(-2.6, B - 0.04)], [tick(-2.6, B - 0.03, 0.7)],
               [p.line((-2.3, B - 0.04), (-2.35, B + 0.02), (-2.6, B + 0.08))]]
    f["。"] = [[p.arc(-2.4, B - 0.03, 0.5, 0.05, 90, 450)], [p.arc(-2.4, B - 0.03, 0.4, 0.04, 150, -210)]]
    f["、"] = [[p.line((-2.8, B - 0.08), (-2.1, B))], [p.line((-2.8, B - 0.07), (-2.3, B - 0.03), (-2.0, B + 0.01))]]
    f["；"] = [[dot(-0.5, h.X + 0.05), tick(-0.5, B - 0.05)]]
    f["："] = [[dot(-0.5, h.X + 0.05), dot(-0.5, B - 0.05)]]
    f["！"] = [[p.line((0, h.T), (-0.1, B - 0.18)), dot(-0.15, B - 0.04)]]
    q = Pen(h, h.digit * 0.8)
    H = B - h.T
    f["？"] = [[join(q.arc(0, h.T + 0.22 * H, 0.9, 0.22 * H, 160, -60), q.line((0, h.T + 0.6 * H), (0, B - 0.2 * H))),
               dot(0, B - 0.04)],
              [join(q.arc(0, h.T + 0.25 * H, 0.9, 0.25 * H, 150, -90), q.line((0, B - 0.25 * H))), dot(0, B - 0.04)]]
    f["（"] = [[q.arc(1.4, (h.T + B) / 2, 1.6, (B - h.T) / 2 + 0.04, 120, 240)]]
    f["）"] = [[q.arc(-1.4, (h.T + B) / 2, 1.6, (B - h.T) / 2 + 0.04, 60, -60)]]
    return f


def signs(h):
    """The other marks and signs, each in its usual place and size in a
    full-width box: quotes at the top, the middle dot and the ellipsis on
    the middle line, brackets and signs about as tall as a digit."""
    T, B = h.T, h.B
    H, mid = B - T, (h.T + h.B) / 2
    t = Pen(h, 0.1)  # small marks: u = 1 is 0.1 em
    s = Pen(h, h.cap * 1.3)  # signs: u = 1 is about 0.4 em
    f = {}
    # Opening quotes bend like the top of a 6 (from the upper right round
    # to the lower left), closing ones like the tail of a 9 (from the top
    # round the right to the lower left), a little more than 0.1 em tall.
    qy, ql = T + 0.01, 0.13
    opening = [lambda u: t.arc(u + 0.45, qy + 0.6 * ql, 0.5, 0.6 * ql, 80, 235),
               lambda u: join(t.line((u + 0.35, qy)), t.arc(u + 0.25, qy + 0.55 * ql, 0.45, 0.5 * ql, 100, 230),
                              t.line((u + 0.05, qy + ql))),
               lambda u: t.line((u + 0.4, qy), (u, qy + 0.6 * ql), (u - 0.05, qy + ql))]
    closing = [lambda u: t.arc(u - 0.3, qy + 0.4 * ql, 0.5, 0.6 * ql, 100, -55),
               lambda u: join(t.line((u, qy), (u + 0.2, qy + 0.05)), t.arc(u - 0.15, qy + 0.05, 0.35, ql - 0.05, 0, -80)),
               lambda u: t.line((u, qy), (u + 0.1, qy + 0.4 * ql), (u - 0.3, qy + ql))]
    f["‘"] = [[q(0.3)] for q in opening]
    f["’"] = [[q(-0.1)] for q in closing]
    f["“"] = [[q(-0.9), q(0.6)] for q in opening]
    f["”"] = [[q(-1.0), q(0.5)] for q in closing]
    # Angle brackets: two chevrons, the outer one first; the single
    # comparison signs are one chevron of a digit's height about the middle.
    def chevron(u0, u1, top, bottom, open_right=True):
        a, b = (u1, u0) if open_right else (u0, u1)
        return s.line((a, top), (b, (top + bottom) / 2), (a, bottom))
    f["《"] = [[chevron(-0.45, 0.25, T, B), chevron(-0.05, 0.65, T, B)],
              [chevron(-0.5, 0.1, T + 0.05, B - 0.05), chevron(0.0, 0.6, T + 0.05, B - 0.05)]]
    f["》"] = [[chevron(-0.25, 0.45, T, B, False), chevron(-0.65, 0.05, T, B, False)],
              [chevron(-0.1, 0.5, T + 0.05, B - 0.05, False), chevron(-0.6, 0.0, T + 0.05, B - 0.05, False)]]
    f["＜"] = [[chevron(-0.5, 0.5, mid - 0.25 * H, mid + 0.25 * H)], [chevron(-0.4, 0.45, mid - 0.2 * H, mid + 0.22 * H)]]
    f["＞"] = [[chevron(-0.5, 0.5, mid - 0.25 * H, mid + 0.25 * H, False)],
              [chevron(-0.45, 0.4, mid - 0.2 * H, mid + 0.22 * H, False)]]
    # Dots on the middle line: the middle dot a tap or a tiny tick, the
    # ellipsis three of them.
    taps = [lambda u, y: t.line((u, y), (u + 0.15, y + 0.02)),
            lambda u, y: t.line((u, y), (u + 0.1, y + 0.03), (u + 0.05, y + 0.04)),
            lambda u, y: t.arc(u, y, 0.12, 0.012, 90, 400, step=60)]
    f["·"] = [[tap(-0.1, mid - 0.01)] for tap in taps]
    f["…"] = [[tap(-3.2, mid), tap(-0.1, mid), tap(3.0, mid)] for tap in taps[:2]]
    # Lines: the dash runs the width of the box, the minus half of it, the
    # equals sign two of those, the slash from the upper right down.
    f["—"] = [[s.line((-1.15, mid), (1.15, mid))], [s.line((-1.1, mid - 0.01), (0, mid + 0.005), (1.1, mid - 0.01))]]
    f["－"] = [[s.line((-0.6, mid), (0.6, mid))], [s.line((-0.55, mid - 0.01), (0.6, mid + 0.01))]]
    f["＝"] = [[s.line((-0.6, mid - 0.1 * H), (0.6, mid - 0.1 * H)), s.line((-0.6, mid + 0.1 * H), (0.6, mid + 0.1 * H))],
              [s.line((-0.55, mid - 0.08 * H), (0.55, mid - 0.09 * H)), s.line((-0.6, mid + 0.1 * H), (0.65, mid + 0.09 * H))]]
    f["＋"] = [[s.line((-0.6, mid), (0.6, mid)), s.line((0, mid - 0.3 * H), (0, mid + 0.3 * H))],
              [s.line((0, mid - 0.3 * H), (0, mid + 0.3 * H)), s.line((-0.6, mid), (0.6, mid))]]
    f["／"] = [[s.line((0.5, T), (-0.5, B))], [s.line((0.45, T), (-0.1, mid + 0.05), (-0.55, B))]]
    wave = lambda a, w: s.line(*[(w * (k / 6 - 1), mid + a * math.sin(math.pi * (k / 6 - 1))) for k in range(13)])
    f["～"] = [[wave(0.05, 0.65)], [wave(0.07, 0.55)]]
    # Signs of several strokes, in the orders people use.
    r = 0.2 * H
    f["％"] = [[s.arc(-0.35, T + r, 0.25, r, 90, 450), s.line((0.55, T), (-0.55, B)), s.arc(0.35, B - r, 0.25, r, 90, 450)],
              [s.line((0.55, T), (-0.55, B)), s.arc(-0.35, T + r, 0.25, r, 90, -270), s.arc(0.35, B - r, 0.25, r, 90, -270)],
              [s.arc(-0.35, T + r, 0.25, r, 90, 450), s.arc(0.35, B - r, 0.25, r, 90, 450), s.line((0.55, T), (-0.55, B))]]
    h1, h2, v1, v2 = T + 0.33 * H, T + 0.66 * H, -0.25, 0.25
    bars = [s.line((-0.7, h1), (0.7, h1)), s.line((-0.7, h2), (0.7, h2))]
    posts = [s.line((v1 + 0.1, T), (v1 - 0.1, B)), s.line((v2 + 0.1, T), (v2 - 0.1, B))]
    f["＃"] = [bars + posts, posts + bars, [bars[0], posts[0], posts[1], bars[1]]]
    f["＊"] = [[s.line((0, mid - 0.25 * H), (0, mid + 0.25 * H)), s.line((-0.5, mid - 0.12 * H), (0.5, mid + 0.12 * H)),
               s.line((0.5, mid - 0.12 * H), (-0.5, mid + 0.12 * H))],
              [s.line((-0.5, mid), (0.5, mid)), s.line((-0.35, mid - 0.2 * H), (0.35, mid + 0.2 * H)),
               s.line((0.35, mid - 0.2 * H), (-0.35, mid + 0.2 * H))],
              [s.line((0, mid - 0.25 * H), (0, mid + 0.25 * H)), s.line((-0.5, mid), (0.5, mid)),
               s.line((-0.35, mid - 0.18 * H), (0.35, mid + 0.18 * H)), s.line((0.35, mid - 0.18 * H), (-0.35, mid + 0.18 * H))]]
    # The at sign in one stroke: the small a, then round the outside.
    inner = s.arc(0.05, mid, 0.3, 0.15 * H, 30, 390)
    f["＠"] = [[join(inner, s.line((0.35, mid - 0.1 * H), (0.35, mid + 0.12 * H), (0.55, mid + 0.15 * H)),
                     s.arc(0, mid, 0.75, 0.45 * H, -10, 300))],
              [inner, join(s.line((0.35, mid - 0.15 * H), (0.35, mid + 0.15 * H)), s.arc(0, mid, 0.75, 0.45 * H, -20, 290))]]
    # The ampersand in one stroke: from the lower right up over the small
    # loop, down into the bowl and out to the right.
    def amp(top):
        return join(s.line((0.6, B)), s.line((-0.2, T + 2 * top * H)), s.arc(0.0, T + top * H, 0.3, top * H, 210, -30),
                    s.line((-0.45, B - 0.3 * H)), s.arc(-0.1, B - 0.2 * H, 0.4, 0.2 * H, 160, 350), s.line((0.55, mid)))
    # Or as an open-bowled E with an upright through it.
    eps = join(s.arc(0.1, T + 0.22 * H, 0.45, 0.22 * H, 40, 270), s.arc(0.1, B - 0.28 * H, 0.55, 0.28 * H, 90, 320))
    f["＆"] = [[amp(0.2)], [amp(0.25)], [eps, s.line((0.1, T - 0.04), (0.1, B + 0.04))]]
    # Corner and thick brackets.
    f["「"] = [[s.line((0.5, T), (-0.2, T), (-0.2, mid + 0.05 * H))], [s.line((-0.2, T), (0.5, T)), s.line((-0.2, T), (-0.2, mid))]]
    f["」"] = [[s.line((0.2, mid - 0.05 * H), (0.2, B), (-0.5, B))], [s.line((0.2, mid), (0.2, B)), s.line((-0.5, B), (0.2, B))]]
    f["【"] = [[s.line((0.5, T), (-0.25, T), (-0.25, B), (0.5, B)), s.line((0.35, T + 0.05), (0.0, T + 0.2 * H), (0.0, B - 0.2 * H), (0.35, B - 0.05))],
              [s.line((0.5, T), (-0.25, T), (-0.25, B), (0.5, B)), s.line((-0.1, T + 0.03), (-0.1, B - 0.03))]]
    f["】"] = [[s.line((-0.5, T), (0.25, T), (0.25, B), (-0.5, B)), s.line((-0.35, T + 0.05), (0.0, T + 0.2 * H), (0.0, B - 0.2 * H), (-0.35, B - 0.05))],
              [s.line((-0.5, T), (0.25, T), (0.25, B), (-0.5, B)), s.line((0.1, T + 0.03), (0.1, B - 0.03))]]
    # The yen sign: the Y (its arms first, or an arm run into the stem),
    # then one or two bars.
    yb1, yb2, yc = mid + 0.02, mid + 0.14 * H, T + 0.45 * H
    f["￥"] = [[s.line((-0.6, T), (0, yc)), s.line((0.6, T), (0, yc)), s.line((-0.45, yb1), (0.45, yb1)),
               s.line((-0.45, yb2), (0.45, yb2)), s.line((0, yc), (0, B))],
              [s.line((-0.6, T), (0, yc)), s.line((0.6, T), (0, yc), (0, B)), s.line((-0.45, yb1), (0.45, yb1)),
               s.line((-0.45, yb2), (0.45, yb2))],
              [s.line((-0.6, T), (0, yc)), s.line((0.6, T), (0, yc), (0, B)), s.line((-0.45, yb1 + 0.04), (0.45, yb1 + 0.04))]]
    return f


def forms(hands):
    out = {}
    for h in hands:
        for table in (digits(h), upper(h), lower(h), marks(h), signs(h)):
            for mark, skeletons in table.items():
                out.setdefault(mark, []).extend(skeletons)
    return out


def render(about, table):
    lines = ["{", "  " + json.dumps("about") + ": " + json.dumps(about, ensure_ascii=False) + ","]
    keys = list(table)
    for i, k in enumerate(keys):
        body = json.dumps(table[k], ensure_ascii=False, separators=(", ", ": "))
        lines.append("  " + json.dumps(k, ensure_ascii=False) + ": " + body + ("," if i + 1 < len(keys) else ""))
    lines.append("}")
    return "\n".join(lines) + "\n"


FILES = [
    ("written-forms.json", TRAINING_HANDS,
     "Written forms of digits, letters and marks in twelve hands (source \"forms\"), made by tools/gen_written_forms.py."),
    ("held-out-forms.json", HELD_OUT_HANDS,
     "The same written forms in a third hand, kept for testing only (source \"held-out forms\"), made by tools/gen_written_forms.py."),
]


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for name, hands, about in FILES:
        path = os.path.join(ROOT, "data", name)
        text = render(about, forms(hands))
        if check:
            with open(path, encoding="utf-8") as f:
                if f.read() != text:
                    stale.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        print("out of date (run tools/gen_written_forms.py): " + " ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
