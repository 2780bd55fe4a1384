"""Independent implementation of the recognizer's rules, in plain Python 3.

Written without looking at the library's sources, from the rules alone, so
that running both side by side on the same models and inks shows every
place where the library deviates. Standard library only; integer arithmetic
throughout, with 32-bit wrapping and truncating division made explicit where
the library works in int32.

Modules of this folder:
  orvo_ref.py      this file: the pipeline, fusion, and the three user stores
  model_gen.py     composes small random but valid model images
  compare.py       runs the C++ driver (driver.cpp) and this file side by side
  make_vectors.py  writes tests/vectors/*.txt, replayed by
                   tests/adapt/vectors_test.cpp

Regenerating the committed vectors (from the repository root):
  cmake -S . -B build-ref && cmake --build build-ref --target orvo_static orvo_cli
  c++ -std=c++17 -O2 -Iinclude -Isrc tests/reference/driver.cpp \
      build-ref/liborvo_static.a -o build-ref/ref_driver
  python3 tests/reference/make_vectors.py --driver build-ref/ref_driver \
      --orvo build-ref/bin/orvo
make_vectors.py runs every vector through the library as well and stops on
the first disagreement. The output is deterministic: unchanged rules give
byte-identical files. A wider side-by-side run, on composed models or on a
real model file:
  python3 tests/reference/compare.py --driver build-ref/ref_driver \
      --orvo build-ref/bin/orvo --models 6 --inks 150 --sessions 2 [--limits]
  python3 tests/reference/compare.py --driver build-ref/ref_driver \
      --orvo build-ref/bin/orvo --model models/default.orvo --inks 150
"""

import os
import re

# ---------------------------------------------------------------------------
# Integer helpers


def i32(v):
    return ((v + 0x80000000) & 0xFFFFFFFF) - 0x80000000


def i16(v):
    return ((v + 0x8000) & 0xFFFF) - 0x8000


def tdiv(a, b):
    """Signed division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def isqrt(n):
    x = int(n ** 0.5) if n < (1 << 50) else 1 << ((n.bit_length() + 1) // 2)
    while x * x > n:
        x -= 1
    while (x + 1) * (x + 1) <= n:
        x += 1
    return x


# ---------------------------------------------------------------------------
# Constant tables

CLASS_COUNT = 10836
SQUARE_TABLE = [(k - 255) ** 2 for k in range(511)] + [0]
DISTANCE_TABLE = [[isqrt(1000000 * (a * a + b * b + 1)) for b in range(64)] for a in range(64)]


def _load_class_codes():
    codes = []
    for lead in range(0xA1, 0xF8):
        for trail in range(0xA1, 0xFF):
            codes.append(lead | (trail << 8))
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "..", "src", "core", "class_code_extension.cpp")
    text = open(path).read()
    # The extension list follows the grid rows in the data file.
    body = text[text.index("#define ORVO_GRID_ROW"):]
    body = body[body.index("\n\n"):]
    ext = re.findall(r"\{0x([0-9A-Fa-f]{2}),\s*0x([0-9A-Fa-f]{2})\}", body)
    for lead, trail in ext:
        codes.append(int(lead, 16) | (int(trail, 16) << 8))
    assert len(codes) == CLASS_COUNT, len(codes)
    return codes


CLASS_CODES = _load_class_codes()
_CODE_INDEX = {}
for _i, _c in enumerate(CLASS_CODES):
    _CODE_INDEX.setdefault(_c, _i)


def lookup_class_index(code):
    return _CODE_INDEX.get(code & 0xFFFF, -1)


def lookup_char_code(cls):
    return CLASS_CODES[cls]


# ---------------------------------------------------------------------------
# Ink: a list of (x, y) tuples, markers included.

PEN_UP = (-1, 0)
END = (-1, -1)


def ink_extent(ink):
    minx = maxx = ink[0][0]
    miny = maxy = ink[0][1]
    n = 0
    for (x, y) in ink:
        n += 1
        if x == -1 and y == -1:
            break
        if x < minx:
            minx = x
        elif x > maxx:
            maxx = x
        if y < miny:
            miny = y
        elif y > maxy:
            maxy = y
    # Formed exactly and saturated at 2^31 - 1: the ink format's coordinates
    # (0..32767) keep D below 2^31, and the threshold below is formed in 64
    # bits, so that a large ink far from the origin still thins by its size.
    d = min((maxx - minx) ** 2 + (maxy - miny) ** 2, 0x7FFFFFFF)
    return d, n


def thin_ink(ink, d):
    t = 16 * d // 10000
    out = []
    last = (-1, 0)
    start = True
    k = 0
    while True:
        p = ink[k]
        if p[0] == -1 and p[1] == -1:
            break
        if p == PEN_UP:
            out.append(p)
            last = p
            start = True
            k += 1
            continue
        dx = i16(p[0] - last[0])
        dy = i16(p[1] - last[1])
        d2 = i32(dx * dx + dy * dy)
        nxt = ink[k + 1]
        if d2 > t or nxt == PEN_UP:
            out.append(p)
            last = p
        elif start:
            out.append(p)
            last = p
            start = False
        k += 1
    out.append(END)
    return out


def normalize_ink(ink, W=64, H=64):
    """Returns the normalized ink (a new list)."""
    minx = miny = 32767
    maxx = maxy = -1
    for (x, y) in ink:
        if y == -1:
            break
        if x == -1:
            continue
        minx = min(minx, x)
        maxx = max(maxx, x)
        miny = min(miny, y)
        maxy = max(maxy, y)
    w = maxx - minx + 1
    h = maxy - miny + 1
    if w < 0:
        w = 0
    if h < 0:
        h = 0
    if h > 2 * w:
        w = h - w
    elif w > 2 * h:
        h = w - h
    offx = w - maxx - minx
    offy = h - maxy - miny
    # First pass.
    out = []
    npts = 0
    last = (-1, -1)
    for (x, y) in ink:
        if y == -1:
            break
        if x == -1:
            if npts == 1:
                out.pop()
            elif npts >= 2:
                out.append(PEN_UP)
            npts = 0
            last = PEN_UP
            continue
        X = i16((offx + 2 * x) >> 1)
        Y = i16((offy + 2 * y) >> 1)
        if (X, Y) == last:
            continue
        out.append((X, Y))
        npts += 1
        last = (X, Y)
    out.append(END)
    if w == 0:
        return out
    col = [1] * w
    row = [1] * h
    prev = None
    for (x, y) in out:
        if y == -1:
            break
        if x == -1:
            if prev is not None:
                col[prev[0]] += 1
                row[prev[1]] += 1
            prev = None
            continue
        if prev is not None:
            px, py = prev
            step = 1 if x > px else -1
            k = px
            while k != x:
                col[k] += 1
                k += step
            step = 1 if y > py else -1
            k = py
            while k != y:
                row[k] += 1
                k += step
        prev = (x, y)
    for k in range(1, w):
        col[k] += col[k - 1]
    for k in range(1, h):
        row[k] += row[k - 1]

    def mapc(v, n, sums, size):
        if v == 0:
            return 0
        if v == n - 1:
            return size - 1
        q = tdiv(i32((sums[v] - sums[0]) * (10 * size - 10)), sums[n - 1] - sums[0])
        return tdiv(q + 5, 10)

    res = []
    last = (-1, -1)
    for (x, y) in out:
        if y == -1:
            break
        if x == -1:
            res.append(PEN_UP)
            last = PEN_UP
            continue
        p = (i16(mapc(x, w, col, W)), i16(mapc(y, h, row, H)))
        if p == last:
            continue
        res.append(p)
        last = p
    res.append(END)
    return res


def prepare_ink(ink):
    d, _ = ink_extent(ink)
    return normalize_ink(thin_ink(ink, d))


# ---------------------------------------------------------------------------
# Coarse stage

_DIR_BIT = {(1, 0): 0x01, (1, 1): 0x02, (0, 1): 0x04, (-1, 1): 0x08,
            (-1, 0): 0x10, (-1, -1): 0x20, (0, -1): 0x40, (1, -1): 0x80}


def draw_direction_raster(ink):
    r = bytearray(4096)
    k = 0
    while True:
        p = ink[k]
        if p[1] == -1:
            break
        q = ink[k + 1]
        if p[0] != -1 and q[0] != -1:
            last = ink[k + 2][0] == -1
            _draw_segment(r, p, q, last)
        k += 1
    return r


def _draw_segment(r, p, q, last):
    dx = abs(q[0] - p[0])
    dy = abs(q[1] - p[1])
    sx = -1 if q[0] < p[0] else 1
    sy = -1 if q[1] < p[1] else 1
    cx, cy = p
    if dx >= dy:
        major, minor = dx, dy
        straight = _DIR_BIT[(sx, 0)]
        end = q[0] if last else q[0] - sx
        smaj = sx
    else:
        major, minor = dy, dx
        straight = _DIR_BIT[(0, sy)]
        end = q[1] if last else q[1] - sy
        smaj = sy
    diag = _DIR_BIT[(sx, sy)]
    err = major // 2
    xmajor = dx >= dy
    m = cx if xmajor else cy
    while (m <= end) if smaj > 0 else (m >= end):
        err += minor
        if err < major:
            r[cy * 64 + cx] |= straight
        else:
            err -= major
            r[cy * 64 + cx] |= diag
            if xmajor:
                cy += sy
            else:
                cx += sx
        if xmajor:
            cx += sx
            m = cx
        else:
            cy += sy
            m = cy


def _scan_line(r, sx, sy, dx, dy, cells, slot, f):
    n = 0
    x, y = sx, sy
    first = -1
    while n < cells:
        if r[y * 64 + x]:
            first = n
            break
        n += 1
        x += dx
        y += dy
    if first < 0:
        return
    v = r[y * 64 + x]
    for k in range(8):
        if v & (1 << k):
            f[slot + 32 * k] += 1
    prev_zero = False
    n += 1
    x += dx
    y += dy
    while n < cells:
        v = r[y * 64 + x]
        if v and prev_zero:
            for k in range(8):
                if v & (1 << k):
                    f[slot + 256 + 32 * k] += 1
            return
        prev_zero = v == 0
        n += 1
        x += dx
        y += dy


def extract_peripheral_features(r):
    f = [0] * 1024
    for i in range(64):
        g = i >> 3
        _scan_line(r, 0, i, 1, 0, 32, g, f)
        _scan_line(r, i, 0, 0, 1, 32, 8 + g, f)
        _scan_line(r, 63, i, -1, 0, 32, 16 + g, f)
        _scan_line(r, i, 63, 0, -1, 32, 24 + g, f)
    for j in range(64):
        L = 32 - (j >> 1)
        S = (j >> 1) + 1
        g = j >> 4
        b = 512
        _scan_line(r, 0, j, 1, 1, L, b + 3 - g, f)
        _scan_line(r, j, 0, 1, 1, L, b + 4 + g, f)
        _scan_line(r, j, 0, -1, 1, S, b + 8 + g, f)
        _scan_line(r, 63, j, -1, 1, L, b + 12 + g, f)
        _scan_line(r, j, 63, -1, -1, S, b + 16 + g, f)
        _scan_line(r, 63, j, -1, -1, S, b + 23 - g, f)
        _scan_line(r, 0, j, 1, -1, S, b + 24 + g, f)
        _scan_line(r, j, 63, 1, -1, L, b + 28 + g, f)
    return f


def compute_peripheral_features(ink):
    return extract_peripheral_features(draw_direction_raster(ink))


def project_features(matrix, feats):
    """matrix: list of 65536 int16 weights, element o*1024+i."""
    acc = [0] * 64
    for i, fv in enumerate(feats):
        if fv == 0:
            continue
        for o in range(64):
            acc[o] += matrix[o * 1024 + i] * fv
    out = []
    for o in range(64):
        v = i32(acc[o]) >> 14
        v = max(-128, min(127, v))
        out.append(v + 383)
    return out


COARSE_REJECT = 4161600
_COARSE_LIMITS = [4573, 4923, 6405, 7367, 8048, 9308, 10101, 12022]
GROUPS = [(0x01, 10), (0x02, 26), (0x04, 26), (0x08, 35), (0x20, 3755), (0x40, 3018)]


def coarse_distance(tbytes, proj):
    s = 0
    for b in range(8):
        for d in range(8 * b, 8 * b + 8):
            s += SQUARE_TABLE[proj[d] - tbytes[d]]
        if s > _COARSE_LIMITS[b]:
            return COARSE_REJECT
    return s


def insert_candidate(cls, dist, classes, dists, count, cap):
    classes.append(None)
    dists.append(None)
    i = count
    while i > 0 and dists[i - 1] > dist:
        classes[i] = classes[i - 1]
        dists[i] = dists[i - 1]
        i -= 1
    classes[i] = cls
    dists[i] = dist
    if count < cap:
        return count + 1
    del classes[cap:]
    del dists[cap:]
    return count


class Model:
    FINE_START = 174452
    FINE_END = 757488
    COARSE_START = 757492

    def __init__(self, image):
        self.image = bytes(image)
        im = self.image
        self.offsets = [int.from_bytes(im[32 + 4 * k:36 + 4 * k], "little", signed=True)
                        for k in range(CLASS_COUNT)]
        self.matrix = [int.from_bytes(im[43376 + 2 * k:43378 + 2 * k], "little", signed=True)
                       for k in range(65536)]
        self.coarse = []  # (class, bytes) per slot
        pos = self.COARSE_START
        for _ in range(6870):
            cls = int.from_bytes(im[pos:pos + 2], "little", signed=True)
            self.coarse.append((cls, im[pos + 3:pos + 67]))
            pos += 67
        # The groups each class has a template in (user records take part
        # by these; a class without any template counts as GB2).
        self.class_groups = {}
        slot = 0
        for bit, size in GROUPS:
            for s in range(slot, slot + size):
                c = self.coarse[s][0] & 0xFFFF
                if c < CLASS_COUNT:
                    self.class_groups.setdefault(c, set()).add(bit)
            slot += size

    def record_takes_part(self, cls, mask):
        groups = self.class_groups.get(cls)
        if groups is None:
            return bool(mask & 0x40)
        return any(mask & bit for bit in groups)


def match_coarse(model, ink, cap, mask, user_coarse=None):
    """user_coarse: the coarse store's data, or None (adaptation closed)."""
    proj = project_features(model.matrix, compute_peripheral_features(ink))
    classes, dists = [], []
    count = 0
    slot = 0
    for bit, size in GROUPS:
        if mask & bit:
            for s in range(slot, slot + size):
                cls, tb = model.coarse[s]
                d = coarse_distance(tb, proj)
                if d < COARSE_REJECT:
                    count = insert_candidate(cls, d, classes, dists, count, cap)
        slot += size
    if (mask & 0x1000) and user_coarse is not None:
        for pos in range(0, len(user_coarse) - 66, 67):
            cls = user_coarse[pos] | (user_coarse[pos + 1] << 8)
            if cls >= CLASS_COUNT or not model.record_takes_part(cls, mask):
                continue
            d = coarse_distance(user_coarse[pos + 3:pos + 67], proj)
            if d < COARSE_REJECT:
                count = insert_unique_candidate(cls, d, classes, dists, count, cap)
    return classes[:count], dists[:count], proj


# ---------------------------------------------------------------------------
# Angles

TANGENT = [None, 1, 3, 5, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 24, 26, 28, 30, 32, 34, 36, 38,
           40, 42, 44, 46, 48, 50, 53, 55, 57, 60, 62, 64, 67, 70, 72, 75, 78, 80, 83, 86, 90,
           93, 96, 100]
SECANT = [10] * 18 + [11] * 12 + [12] * 7 + [13] * 6 + [14] * 3
H, V, LF, RF, REV, REM = 1, 2, 4, 8, 22, 23


def atan_degrees(r):
    if r <= 0:
        return 0
    if r >= 100:
        return 45
    for k in range(1, 46):
        if TANGENT[k] > r:
            return k
    return 45


def move_direction(x1, y1, x2, y2):
    dx = x2 - x1
    dy = y2 - y1
    if dx == 0:
        return 0 if dy == 0 else (90 if dy > 0 else 270)
    if dy == 0:
        return 0 if dx > 0 else 180
    ax, ay = abs(dx), abs(dy)
    if ax > ay:
        t = atan_degrees(ay * 100 // ax)
    else:
        t = 90 - atan_degrees(ax * 100 // ay)
    if dx > 0 and dy > 0:
        return t
    if dx < 0 and dy > 0:
        return 180 - t
    if dx < 0 and dy < 0:
        return 180 + t
    return 360 - t


def vertex_angle(ax, ay, mx, my, bx, by):
    g = move_direction(mx, my, ax, ay) - move_direction(mx, my, bx, by)
    if g < 0:
        g += 360
    return 360 - g if g > 180 else g


def segment_length(x1, y1, x2, y2):
    ax, ay = abs(x2 - x1), abs(y2 - y1)
    if ax == 0:
        return ay
    if ay == 0:
        return ax
    if ax > ay:
        return ax * SECANT[atan_degrees(ay * 100 // ax)] // 10
    return ay * SECANT[atan_degrees(ax * 100 // ay)] // 10


def direction_code(x1, y1, x2, y2):
    h = 360 - move_direction(x1, y1, x2, y2)
    if h <= 70 or h > 340:
        return H
    if h > 285:
        return RF
    if h > 250:
        return V
    if h > 190:
        return LF
    return REV


# ---------------------------------------------------------------------------
# Stroke polygons


def _sq(p, q):
    return (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2


def find_split_point(st, s, e):
    A, B = st[s], st[e]
    f = _sq(A, B)
    cands = [k for k in range(s + 1, e) if _sq(st[k], A) > 36 and _sq(st[k], B) > 36]
    dmax, best = 0, None
    for k in cands:
        P = st[k]
        d = abs((P[0] - A[0]) * (B[1] - A[1]) - (P[1] - A[1]) * (B[0] - A[0]))
        if best is None or d > dmax:
            dmax, best = d, k
    if dmax > 0 and f > 36 and (40 * dmax // 10 >= f or (dmax // 10) ** 2 > 36 * (f // 100)):
        return best
    gmax, best = -1, None
    for k in cands:
        g = max(_sq(st[k], A), _sq(st[k], B))
        if g > gmax:
            gmax, best = g, k
    if best is not None and gmax > 3 * f // 2:
        return best
    total = 0
    for k in range(s + 1, e):
        Q, P, N = st[k - 1], st[k], st[k + 1]
        turn = 180 - vertex_angle(Q[0], Q[1], P[0], P[1], N[0], N[1])
        if (P[0] - Q[0]) * (N[1] - P[1]) - (P[1] - Q[1]) * (N[0] - P[0]) < 0:
            total -= turn
        else:
            total += turn
        if _sq(P, A) > 18 and _sq(P, B) > 18 and abs(total) > 135:
            return k
    return None


def reduce_stroke(ink, base):
    """Reduces the stroke starting at ink[base] in place."""
    k = 0
    while ink[base + k][0] != -1:
        k += 1
    if k < 3:
        return
    st = ink  # addressed through base
    view = _StrokeView(ink, base)
    last = k - 1
    start, end, w = 0, last, 1
    while True:
        sp = find_split_point(view, start, end)
        if sp is not None:
            end = sp
            continue
        view[w] = view[end]
        w += 1
        if end == last:
            break
        start, end = end, last
    view[w] = PEN_UP


class _StrokeView:
    def __init__(self, ink, base):
        self.ink, self.base = ink, base

    def __getitem__(self, i):
        return self.ink[self.base + i]

    def __setitem__(self, i, v):
        self.ink[self.base + i] = v


# ---------------------------------------------------------------------------
# Segments and merging


class Seg:
    __slots__ = ("code", "x1", "y1", "x2", "y2", "length", "heading")

    def __init__(self, p, q):
        self.x1, self.y1 = p
        self.x2, self.y2 = q
        self.code = direction_code(self.x1, self.y1, self.x2, self.y2)
        self.recompute()

    def recompute(self):
        self.length = segment_length(self.x1, self.y1, self.x2, self.y2)
        self.heading = 360 - move_direction(self.x1, self.y1, self.x2, self.y2)


def _absorb_next(E, L, recode=False):
    E.x2, E.y2 = L.x2, L.y2
    E.recompute()
    if recode:
        E.code = direction_code(E.x1, E.y1, E.x2, E.y2)
    L.code = REM


def _absorb_prev(E, L):
    L.x1, L.y1 = E.x1, E.y1
    L.recompute()
    E.code = REM


def _compact(segs):
    kept = [s for s in segs if s.code != REM]
    changed = len(kept) != len(segs)
    segs[:] = kept
    return changed


def _pair_action(E, L, n):
    cE, cL = E.code, L.code
    if cE == REM or cL == REM:
        return None
    J = vertex_angle(E.x1, E.y1, L.x1, L.y1, L.x2, L.y2)
    LE, LL, hE, hL = E.length, L.length, E.heading, L.heading
    if cE == REV and cL == LF and hE > 135 and J > 100:
        return "prev"
    if cE == REV or cL == REV:
        return None
    if J < 60:
        return None
    if LL > 10 * LE or LE > 10 * LL:
        return "nextre"
    if cE == cL and cE != LF:
        return "next"
    if cE == cL == LF:
        if J > 160:
            return "nextre"
        if hE > hL:
            return "next"
        if LL > 6 * LE or LE > 6 * LL:
            return "nextre"
        return None
    pair = (cE, cL)
    if n == 2:
        if J > 160:
            return "nextre"
        if pair == (H, RF):
            if LL > 4 * LE:
                return "prev"
            if LE > 4 * LL:
                return "next"
        if pair == (V, LF):
            return "next" if LE > 8 * LL else "prev"
        if pair == (V, RF) and LL > 2 * LE:
            return "prev"
        if pair == (LF, V) and LL > 4 * LE:
            return "prev"
        if pair == (RF, H):
            if J <= 90:
                return "drop"
            if 3 * LE < LL:
                return "prev"
            if hE > 290:
                return "next"
        if pair == (RF, V):
            if LL > 6 * LE:
                return "prev"
            if 3 * LL < LE:
                return "next"
        if pair == (RF, LF):
            if 5 * LE < LL:
                return "prev"
            if 5 * LL < LE:
                return "next"
        return None
    if J > 160:
        return "nextre"
    if LL > 6 * LE or LE > 6 * LL:
        return "nextre"
    if pair == (H, RF):
        if J <= 90:
            return None
        if 5 * LE < LL:
            return "prev"
        if 5 * LL < LE:
            return "next"
        return None
    if pair == (V, LF):
        return "prev"
    if pair == (V, RF):
        return "prev" if LL > 2 * LE else None
    if pair == (LF, V):
        if 3 * LL < LE:
            return "next"
        if 3 * LE < LL:
            return "prev"
        return None
    if pair == (RF, H):
        if J <= 90:
            return None
        if 3 * LE < LL:
            return "prev"
        if 3 * LL < LE:
            return "next"
        return None
    if pair == (RF, V):
        return "next" if 3 * LL < LE else None
    return None


def merge_pairs(segs):
    n = len(segs)
    if n == 1:
        return False
    for i in range(n - 1):
        E, L = segs[i], segs[i + 1]
        a = _pair_action(E, L, n)
        if a == "next":
            _absorb_next(E, L)
            break
        if a == "nextre":
            _absorb_next(E, L, True)
            break
        if a == "prev":
            _absorb_prev(E, L)
            break
        if a == "drop":
            L.code = REM
    return _compact(segs)


def merge_middles(segs):
    n = len(segs)
    if n == 1:
        return False
    for i in range(n):
        M = segs[i]
        if M.code == REV:
            continue
        P = segs[i - 1] if i > 0 else None
        N = segs[i + 1] if i < n - 1 else None
        if P is not None and P.code in (REV, REM):
            P = None
        if N is not None and N.code in (REV, REM):
            N = None
        aP = vertex_angle(P.x1, P.y1, M.x1, M.y1, M.x2, M.y2) if P else None
        aN = vertex_angle(M.x1, M.y1, N.x1, N.y1, N.x2, N.y2) if N else None
        act = None
        if P and N and P.code == H and M.code == RF and N.code in (V, LF):
            act = "P" if aP > aN else "N"
        elif P and N and P.code == V and M.code == RF and N.code == H:
            act = "N" if M.length < 2 * P.length else None
        elif P is None or N is None:
            act = None
        elif 3 * M.length < P.length and 3 * M.length < N.length:
            if P.length < N.length:
                act = "P" if aP > 100 else None
            elif P.length > N.length:
                act = "N" if aN > 100 else None
        else:
            if aP > 150:
                act = "P"
            elif aN > 150:
                act = "N"
        if act == "P":
            _absorb_next(P, M)
        elif act == "N":
            _absorb_prev(M, N)
    return _compact(segs)


MAX_SEGMENTS = 75


def extract_segments(ink):
    """ink: list (rewritten in place). Returns a list of (x1, y1, x2, y2)."""
    out = []
    k = 0
    start = 0
    while True:
        p = ink[k]
        if p[1] == -1:
            break
        if p[0] == -1:
            _take_stroke(ink, start, out)
            start = k + 1
        k += 1
    return out


def _take_stroke(ink, base, out):
    if len(out) >= 74:
        return False
    if ink[base][0] == -1 or ink[base + 1][0] == -1:
        return False
    reduce_stroke(ink, base)
    segs = []
    k = base
    while ink[k + 1][0] != -1:
        if len(out) + len(segs) >= MAX_SEGMENTS:
            break
        segs.append(Seg(ink[k], ink[k + 1]))
        k += 1
    while True:
        while merge_pairs(segs):
            pass
        if not merge_middles(segs):
            break
    if len(segs) == 1:
        if segs[0].length < 2:
            return True
        if segs[0].code == REV and segs[0].heading < 100:
            segs[0].code = H
    for s in segs:
        if s.code != REV:
            out.append((s.x1, s.y1, s.x2, s.y2))
    return True


def build_segment_set(ink):
    return extract_segments(list(ink))


def pack_segment_record(cls, segs):
    b = bytearray([cls & 0xFF, (cls >> 8) & 0xFF, 2 * len(segs)])
    for (x1, y1, x2, y2) in segs:
        v = x1 | (y1 << 6) | (x2 << 12) | (y2 << 18)
        b += bytes([v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF])
    return bytes(b)


def unpack_segment_record(buf, pos):
    cls = int.from_bytes(buf[pos:pos + 2], "little", signed=True)
    m = buf[pos + 2]
    segs = []
    for k in range(m // 2):
        b = buf[pos + 3 + 3 * k:pos + 6 + 3 * k]
        v = b[0] | (b[1] << 8) | (b[2] << 16)
        segs.append((v & 63, (v >> 6) & 63, (v >> 12) & 63, (v >> 18) & 63))
    return cls, m, segs, pos + 3 + 3 * (m // 2)


# ---------------------------------------------------------------------------
# Elastic matching and the fine search


def _points(segs):
    pts = []
    for (x1, y1, x2, y2) in segs:
        pts.append((x1, y1))
        pts.append((x2, y2))
    return pts


def elastic_distance(proto, sample):
    p, s = _points(proto), _points(sample)
    m, n = len(p), len(s)
    ratio = n * 256 // m
    prev = None
    plo = phi = 0
    for i in range(m):
        centre = ((i + 1) * ratio + 16) // 256
        lo = max(0, centre - 6)
        hi = min(n, centre + 4)
        cur = {}
        pi = p[i]
        for j in range(lo, hi):
            sj = s[j]
            d = DISTANCE_TABLE[abs(pi[0] - sj[0])][abs(pi[1] - sj[1])]
            if i == 0 and j == 0:
                cur[j] = (d, 1)
                continue
            cc, cl = 89101, 1
            if i > 0 and plo <= j - 1 < phi and (i % 2 == 0 or j % 2 == 1):
                pc, pl = prev[j - 1]
                cc, cl = i32(pc + d), pl + 1
            if i > 0 and j < phi:
                pc, pl = prev[j]
                nc, nl = i32(pc + d), pl
                if i32(nc * cl) < i32(cc * nl):
                    cc, cl = nc, nl
            if j > lo:
                pc, pl = cur[j - 1]
                nc, nl = i32(pc + d), pl
                if i32(nc * cl) < i32(cc * nl):
                    cc, cl = nc, nl
            cur[j] = (cc, cl)
        prev, plo, phi = cur, lo, hi
    c, l = prev[n - 1]
    return tdiv(c, l)


def insert_unique_candidate(cls, dist, classes, dists, count, cap):
    if dist < 0:
        return count
    if count == 0:
        classes[:] = [cls]
        dists[:] = [dist]
        return 1
    cls16 = cls & 0xFFFF
    q = None
    for k in range(count):
        if classes[k] & 0xFFFF == cls16:
            q = k
            break
    if q is not None:
        if dists[q] <= dist:
            return count
        pos = q
        while pos > 0 and dists[pos - 1] > dist:
            classes[pos] = classes[pos - 1]
            dists[pos] = dists[pos - 1]
            pos -= 1
        classes[pos] = cls
        dists[pos] = dist
        return count
    classes.append(None)
    dists.append(None)
    pos = count
    while pos > 0 and dists[pos - 1] > dist:
        classes[pos] = classes[pos - 1]
        dists[pos] = dists[pos - 1]
        pos -= 1
    classes[pos] = cls
    dists[pos] = dist
    if count < cap:
        return count + 1
    del classes[cap:]
    del dists[cap:]
    return count


def _length_rule_skips(m, n):
    return abs(m - n) > min(m, n, 10)


def fine_match(model, ink, coarse_classes, cap, mask, user_fine=None):
    """ink is consumed (a copy is taken). user_fine: the fine store data, or None."""
    sample = build_segment_set(ink)
    n = 2 * len(sample)
    if n == 0:
        return [], [], sample
    classes, dists = [], []
    count = 0
    im = model.image
    for k in coarse_classes:
        off = model.offsets[k] if 0 <= k < CLASS_COUNT else -1
        if off == -1:
            continue
        pos = Model.FINE_START + off
        key = im[pos:pos + 2]
        while pos + 3 <= Model.FINE_END and im[pos:pos + 2] == key:
            m = im[pos + 2]
            size = 3 + m + m // 2
            if pos + size > Model.FINE_END:
                break
            if not _length_rule_skips(m, n):
                cls, _, segs, _ = unpack_segment_record(im, pos)
                d = elastic_distance(segs, sample)
                count = insert_unique_candidate(cls, d, classes, dists, count, cap)
            pos += size
    if (mask & 0x1000) and user_fine is not None:
        for k in coarse_classes:
            pos = 0
            while pos < len(user_fine):
                cls, m, segs, nxt = unpack_segment_record(user_fine, pos)
                if cls & 0xFFFF == k & 0xFFFF and not _length_rule_skips(m, n):
                    d = elastic_distance(segs, sample)
                    count = insert_unique_candidate(cls, d, classes, dists, count, cap)
                pos = nxt
    return classes[:count], dists[:count], sample


# ---------------------------------------------------------------------------
# Fusion

SCORE_SCALE = 53687091
FINE_WEIGHT = 25000


def coarse_score(d):
    return SCORE_SCALE // max(d, 1)


def fine_score(f):
    f = max(f, 1)
    return i32((SCORE_SCALE // f) * FINE_WEIGHT) // f


def fuse_scores(cc, cd, fc, fd):
    """The unsorted working set: list of (class, score)."""
    work = []
    for k in range(len(cc)):
        s = coarse_score(cd[k])
        for j in range(len(fc)):
            if fc[j] & 0xFFFF == cc[k] & 0xFFFF:
                s += fine_score(fd[j])
                break
        work.append((cc[k], s))
    cset = set(c & 0xFFFF for c in cc)
    for j in range(len(fc)):
        if fc[j] & 0xFFFF not in cset:
            work.append((fc[j], fine_score(fd[j])))
    return work


def tie_groups(work):
    """Groups of equal score, best first: list of (score, sorted list of classes)."""
    by = {}
    for c, s in work:
        by.setdefault(s, []).append(c)
    return [(s, sorted(by[s])) for s in sorted(by, reverse=True)]


# ---------------------------------------------------------------------------
# Recognition


def strictly_first(work, t):
    """The fused working set has class t strictly first: every entry of the
    best score is t's, and that score is not shared by ten or more entries
    (the answer holds ten, so such a tie could hide another class)."""
    if not work:
        return False
    best = max(s for _, s in work)
    top = [c & 0xFFFF for c, s in work if s == best]
    return all(c == t & 0xFFFF for c in top) and len(top) < 10


def recognize(model, ink, mask, user=None):
    """Returns a dict with everything the side-by-side check compares, or None
    when the call is refused (result 0, output not written). user: an open
    Adaptation whose stores take part, or None."""
    if len(ink) > 32767:
        return None
    norm = prepare_ink(ink)
    user_fine = user.fine.data if user is not None else None
    user_coarse = user.coarse.data if user is not None else None
    cc, cd, proj = match_coarse(model, norm, 100, mask, user_coarse)
    fc, fd, sample = fine_match(model, list(norm), cc, 100, mask, user_fine)
    work = fuse_scores(cc, cd, fc, fd)
    return {"norm": norm, "coarse": list(zip(cc, cd)), "fine": list(zip(fc, fd)),
            "segments": sample, "groups": tie_groups(work), "count": min(10, len(work))}


# ---------------------------------------------------------------------------
# User stores


class Store:
    def __init__(self, path):
        self.path = path
        self.modified = False
        self.count = 0
        self.data = b""
        if os.path.exists(path):
            raw = open(path, "rb").read()
            self.count = int.from_bytes(raw[32:36], "little", signed=True)
            self.data = raw[36:]

    def close(self):
        if self.modified:
            with open(self.path, "wb") as f:
                f.write(bytes(32) + (self.count & 0xFFFFFFFF).to_bytes(4, "little") + self.data)

    def file_bytes(self):
        return bytes(32) + (self.count & 0xFFFFFFFF).to_bytes(4, "little") + self.data


MAX_USER_SAMPLES = 500


def coarse_bytes(model, norm):
    proj = project_features(model.matrix, compute_peripheral_features(norm))
    return bytes((p + 1) & 0xFF for p in proj)


def add_coarse_sample(store, model, code, norm):
    cls = lookup_class_index(code) & 0xFFFF
    fb = coarse_bytes(model, norm)
    if store.count >= MAX_USER_SAMPLES:
        store.data = store.data[67:]
        store.count -= 1
        store.modified = True
    store.data += bytes([cls & 0xFF, cls >> 8, 1]) + fb
    store.count += 1
    store.modified = True


def remove_coarse_sample(store, model, code, norm):
    cls = lookup_class_index(code) & 0xFFFF
    fb = coarse_bytes(model, norm)
    pos = 0
    while pos + 3 <= len(store.data):
        size = 3 + 64 * store.data[pos + 2]
        rc = store.data[pos] | (store.data[pos + 1] << 8)
        if rc == cls and store.data[pos + 3:pos + 67] == fb:
            store.data = store.data[:pos] + store.data[pos + size:]
            store.count -= 1
            store.modified = True
            return 1
        pos += size
    return 0


def ink_word_count(ink):
    for k, p in enumerate(ink):
        if p == END:
            return 2 * (k + 1)
    raise ValueError("ink without end marker")


def _ink_offset(ink_store, k):
    return int.from_bytes(ink_store.data[4 * k:4 * k + 4], "little", signed=True)


def _ink_words(ink_store, k):
    off = _ink_offset(ink_store, k)
    return int.from_bytes(ink_store.data[off + 2:off + 6], "little", signed=True)


def delete_sample(fine, inks, k):
    if k < 0 or k >= fine.count:
        return 1
    pos = 0
    for _ in range(k):
        e = fine.data[pos + 2]
        pos += 3 + e + e // 2
    e = fine.data[pos + 2]
    fine.data = fine.data[:pos] + fine.data[pos + 3 + e + e // 2:]
    fine.count -= 1
    fine.modified = True
    n = inks.count
    recs = []
    for i in range(n):
        off = _ink_offset(inks, i)
        w = _ink_words(inks, i)
        recs.append(inks.data[off:off + 6 + 2 * w])
    del recs[k]
    _write_ink_store(inks, recs)
    return 1


def _write_ink_store(inks, recs):
    n = len(recs)
    index = bytearray()
    off = 4 * n
    for r in recs:
        index += (off).to_bytes(4, "little")
        off += len(r)
    inks.data = bytes(index) + b"".join(recs)
    inks.count = n
    inks.modified = True


def add_fine_sample(fine, inks, code, norm, host_ink):
    cls = lookup_class_index(code) & 0xFFFF
    if fine.count >= MAX_USER_SAMPLES:
        delete_sample(fine, inks, 0)
    segs = build_segment_set(norm)
    if not segs:
        return 0
    fine.data += pack_segment_record(cls, segs)
    fine.count += 1
    fine.modified = True
    words = bytearray()
    for (x, y) in host_ink[:ink_word_count(host_ink) // 2]:
        words += (x & 0xFFFF).to_bytes(2, "little") + (y & 0xFFFF).to_bytes(2, "little")
    rec = bytes([cls & 0xFF, cls >> 8]) + (len(words) // 2).to_bytes(4, "little") + bytes(words)
    recs = []
    for i in range(inks.count):
        off = _ink_offset(inks, i)
        recs.append(inks.data[off:off + 6 + 2 * _ink_words(inks, i)])
    recs.append(rec)
    _write_ink_store(inks, recs)
    return 1


def fetch_sample(inks, k):
    """Returns (code, ink points) or (0xA1A1, None)."""
    if k < 0 or k >= inks.count:
        return 0xA1A1, None
    off = _ink_offset(inks, k)
    w = _ink_words(inks, k)
    cls = int.from_bytes(inks.data[off:off + 2], "little", signed=True)
    raw = inks.data[off + 6:off + 6 + 2 * w]
    vals = [int.from_bytes(raw[2 * i:2 * i + 2], "little", signed=True) for i in range(w)]
    pts = [(vals[2 * i], vals[2 * i + 1]) for i in range(w // 2)]
    return lookup_char_code(cls), pts


class Adaptation:
    """The adaptation flow over three stores, as the exported functions run it."""

    def __init__(self, model, fine_path, coarse_path, ink_path):
        self.model = model
        self.fine = Store(fine_path)
        self.coarse = Store(coarse_path)
        self.inks = Store(ink_path)

    def teach(self, code, ink):
        if len(ink) > 32767:
            return
        t = lookup_class_index(code)
        if t < 0:
            return
        norm = prepare_ink(ink)
        # Both decisions come from one recognition over the stores as they
        # are, with every group and the user's samples.
        cc, cd, _ = match_coarse(self.model, norm, 100, 0x10FF, self.coarse.data)
        fc, fd, _ = fine_match(self.model, list(norm), cc, 100, 0x10FF, self.fine.data)
        work = fuse_scores(cc, cd, fc, fd)
        if t not in [c & 0xFFFF for c in cc]:
            add_coarse_sample(self.coarse, self.model, code, norm)
        if not strictly_first(work, t):
            add_fine_sample(self.fine, self.inks, code, norm, ink)

    def count(self):
        return self.fine.count

    def delete(self, k):
        if k < 0 or k >= self.inks.count:
            return
        code, pts = fetch_sample(self.inks, k)
        delete_sample(self.fine, self.inks, k)
        remove_coarse_sample(self.coarse, self.model, code, prepare_ink(pts))

    def close(self):
        self.fine.close()
        self.coarse.close()
        self.inks.close()
