#!/usr/bin/python3
"""Font-derived stroke skeletons for the GB2312 Chinese characters.

The stroke data's medians give each character's strokes (count, order,
direction) in one design. This tool moves them onto another font's glyph:
it renders the glyph, thins it to its skeleton, and registers the medians onto
that skeleton with a smooth non-rigid warp (iterated closest points under a
coarse-to-fine Gaussian-smoothed displacement field, matching position and
stroke orientation). Characters whose fit stays poor (medians off the
skeleton, skeleton left uncovered, strokes folded, squashed or zig-zagging) are fitted
again more slowly, and left out when that fails too.

Output: one gzip file per font, <source>.skel.gz beside this script, holding a
UTF-8 text (see FORMAT below). The gzip wrapper is written without a time
stamp or name, but only its text counts: `check` compares texts.

    fit_fonts.py generate [--fonts a,b] [--jobs 10] [--chars TEXT] [-o DIR]
    fit_fonts.py check [--per-font 24]   # regenerate a sample, compare lines
    fit_fonts.py show --font SRC --chars TEXT -o out.png   # picture of fits

Runs with Debian's python3 (numpy, scipy, PIL, skimage, fontTools). The
result is deterministic: every character is fitted on its own from fixed
inputs, in float64, without random numbers or threads.
"""

import argparse
import gzip
import io
import json
import multiprocessing
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import ndimage
from scipy.spatial import cKDTree
from skimage.morphology import skeletonize

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
FORMAT = 1

# source name -> (font file, face name). Only these fonts are used; the order
# is the order the repertoire lists the sources in.
FONTS = {
    "noto-sans": ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC"),
    "noto-serif": ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", "Noto Serif CJK SC"),
    "uming": ("/usr/share/fonts/truetype/arphic/uming.ttc", "AR PL UMing CN"),
    "ukai": ("/usr/share/fonts/truetype/arphic/ukai.ttc", "AR PL UKai CN"),
    "cwtex-kai": ("/usr/share/fonts/truetype/cwtex/cwkai.ttf", "cwTeXKai"),
    "wqy-microhei": ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "WenQuanYi Micro Hei"),
    "gbsn": ("/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf", "AR PL SungtiL GB"),
    "gkai": ("/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf", "AR PL KaitiM GB"),
}
# Sources that only fill in for others: each is fitted for the characters
# that none of the others' committed files has a fit of (the held-out
# Chinese source is then there for more characters).
FILLS = {"gbsn": ["uming"], "gkai": ["uming", "gbsn"]}

RES = 256            # pixels per em; the picture is the unit box of the medians
BASELINE = 900 / 1024  # the medians' box: y runs from 900 (top) to -124
STEP = 2.0           # median resampling step, pixels
REVERSE_WEIGHT = 1.0  # weight of one skeleton pixel's pull on its nearest sample
ORIENT_WEIGHT = 8.0  # pixels of distance one unit of doubled-angle mismatch costs
# (field smoothing sigma px, matching temperature px, iterations), coarse to fine
SCHEDULE = [(64, 16, 4), (40, 10, 4), (26, 7, 4), (16, 5, 4), (10, 3.5, 4), (6, 2.5, 4)]
# A character whose fit is rejected is fitted again from scratch, more slowly
# (then also starting hotter): about a quarter of the rejected ones pass then.
RETRIES = [[(64, 16, 6), (40, 10, 6), (26, 7, 6), (16, 5, 6), (10, 3.5, 6), (6, 2.5, 6)],
           [(96, 24, 6), (64, 16, 6), (40, 10, 6), (26, 7, 6), (16, 5, 6), (10, 3.5, 6), (6, 2.5, 6)]]
OUTLIER = np.exp(-4.5)  # a match is an outlier beyond about three temperatures
QUANT = 256          # stored coordinates: round(v * QUANT), 0..QUANT-1
SIMPLIFY = 0.6       # Douglas-Peucker tolerance, pixels

# Acceptance: a fit stays when all hold.
MAX_FAR_FRACTION = 0.04   # median samples farther than FAR px from the skeleton
FAR = 4.0
MIN_COVERAGE = 0.90       # skeleton pixels within NEAR px of some fitted stroke
NEAR = 5.0
LENGTH_RATIO = (0.5, 2.0)  # fitted / original length of every stroke, give or take
LENGTH_SLACK = 12.0        # pixels
MAX_TURN = 100.0          # degrees a median segment may turn relative to the fit
MAX_WIGGLE = 150.0        # degrees of back-and-forth turning a stored stroke may add


def repertoire_chars():
    """GB2312 level 1 (B0A1..D7F9) and level 2 (D8A1..F7FE), code order."""
    out = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            if lead == 0xD7 and trail > 0xF9:
                continue
            out.append(bytes([lead, trail]).decode("gb2312"))
    return out


def medians_dir():
    env = os.environ.get("ORVO_DATA_DIR")
    return env if env else os.path.join(REPO, ".cache/data/node_modules/hanzi-writer-data")


def load_medians(ch):
    path = os.path.join(medians_dir(), ch + ".json")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        med = json.load(f)["medians"]
    # unit box, y down, then pixels
    return [np.array([[x / 1024 * RES, (900 - y) / 1024 * RES] for x, y in s], float) for s in med]


def open_font(source):
    path, face = FONTS[source]
    for index in range(16):
        font = ImageFont.truetype(path, RES, index=index)
        if font.getname()[0] == face:
            return font, cmap_of(path, index)
    raise SystemExit(f"{path}: no face named {face}")


def cmap_of(path, index):
    from fontTools.ttLib import TTFont
    tt = TTFont(path, fontNumber=index, lazy=True)
    return set(tt.getBestCmap().keys())


def render(font, ch):
    img = Image.new("L", (RES, RES), 0)
    ImageDraw.Draw(img).text((0, RES * BASELINE), ch, font=font, fill=255, anchor="ls")
    return np.asarray(img) >= 128


NEIGHBOURS = [(-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)]


def prune_spurs(sk, glyph):
    """Removes short side branches: a branch from an end pixel to a junction
    that is hardly longer than the stroke is thick there (the marks that
    serifs, corners and stroke ends leave on a skeleton). Isolated pieces stay."""
    sk = sk.copy()
    depth = ndimage.distance_transform_edt(glyph)
    padded = np.pad(sk, 1)
    count = sum(np.roll(np.roll(padded, -dr, 0), -dc, 1) for dr, dc in NEIGHBOURS)[1:-1, 1:-1] * sk
    ends = list(zip(*np.nonzero((count == 1) & sk)))
    h, w = sk.shape
    for r, c in ends:
        path = [(r, c)]
        prev = None
        cur = (r, c)
        junction = None
        while True:
            nxt = [(cur[0] + dr, cur[1] + dc) for dr, dc in NEIGHBOURS
                   if 0 <= cur[0] + dr < h and 0 <= cur[1] + dc < w and sk[cur[0] + dr, cur[1] + dc]
                   and (cur[0] + dr, cur[1] + dc) != prev and (cur[0] + dr, cur[1] + dc) not in path]
            if len(nxt) != 1:
                if len(nxt) > 1:
                    junction = cur
                break
            prev, cur = cur, nxt[0]
            # a pixel with three or more skeleton neighbours is the junction
            n = sum(1 for dr, dc in NEIGHBOURS if 0 <= cur[0] + dr < h and 0 <= cur[1] + dc < w
                    and sk[cur[0] + dr, cur[1] + dc])
            if n >= 3:
                junction = cur
                break
            path.append(cur)
            if len(path) > 64:
                break
        if junction is not None and len(path) <= max(4.0, 2.0 * depth[junction]):
            for q in path:
                sk[q] = False
    return sk


def skeleton_points(glyph):
    """The pruned skeleton picture, and its pixel centres and orientations."""
    sk = prune_spurs(skeletonize(glyph), glyph)
    return sk, orientation(glyph, *np.nonzero(sk))


def orientation(glyph, rows, cols):
    """Pixel centres of (rows, cols) and the doubled-angle stroke orientation there."""
    pts = np.stack([cols + 0.5, rows + 0.5], axis=1)
    # Structure tensor of the glyph: its main axis is across the stroke.
    g = glyph.astype(float)
    gx = ndimage.sobel(g, axis=1)
    gy = ndimage.sobel(g, axis=0)
    s = 3.0
    jxx = ndimage.gaussian_filter(gx * gx, s)[rows, cols]
    jyy = ndimage.gaussian_filter(gy * gy, s)[rows, cols]
    jxy = ndimage.gaussian_filter(gx * gy, s)[rows, cols]
    tr = jxx + jyy + 1e-9
    # doubled angle of the normal is (jxx - jyy, 2 jxy); the stroke runs across it
    orient = -np.stack([(jxx - jyy) / tr, 2 * jxy / tr], axis=1)
    return pts, orient


def resample(stroke, step):
    seg = np.diff(stroke, axis=0)
    length = np.hypot(seg[:, 0], seg[:, 1])
    total = length.sum()
    if total < 1e-9:
        return np.repeat(stroke[:1], 2, axis=0)
    n = max(2, int(np.ceil(total / step)) + 1)
    at = np.linspace(0, total, n)
    cum = np.concatenate([[0], np.cumsum(length)])
    x = np.interp(at, cum, stroke[:, 0])
    y = np.interp(at, cum, stroke[:, 1])
    return np.stack([x, y], axis=1)


def doubled_tangents(p, ids):
    """Doubled-angle unit tangent at every sample, from its stroke neighbours."""
    out = np.zeros_like(p)
    for a, b in ids:
        q = p[a:b]
        d = np.gradient(q, axis=0) if len(q) > 2 else np.repeat(q[1:] - q[:1], len(q), axis=0)
        ang = np.arctan2(d[:, 1], d[:, 0]) * 2
        out[a:b, 0] = np.cos(ang)
        out[a:b, 1] = np.sin(ang)
    return out


def fit(medians, glyph, schedule=SCHEDULE, orient_weight=ORIENT_WEIGHT):
    """Registers the medians onto the glyph's skeleton. Returns (strokes, stats)."""
    sk, (skel_all, _) = skeleton_points(glyph)
    if len(skel_all) < 8:
        return None, {"reason": "empty glyph"}
    # matching uses every other skeleton pixel (one per 2 x 2 cell at most)
    rows, cols = np.nonzero(sk)
    cell = rows // 2 * RES + cols // 2
    _, first = np.unique(cell, return_index=True)
    skel, skel_orient = orientation(glyph, rows[np.sort(first)], cols[np.sort(first)])
    if len(skel) < 8:
        return None, {"reason": "empty glyph"}
    samples = [resample(s, STEP) for s in medians]
    ids, at = [], 0
    for s in samples:
        ids.append((at, at + len(s)))
        at += len(s)
    p0 = np.concatenate(samples)
    # Start: the medians' box onto the skeleton's box (per-axis scale, shift).
    lo0, hi0 = p0.min(0), p0.max(0)
    lo1, hi1 = skel.min(0), skel.max(0)
    scale = np.where(hi0 - lo0 > 4, (hi1 - lo1) / np.maximum(hi0 - lo0, 1e-9), 1.0)
    scale = np.clip(scale, 0.6, 1.6)
    p = (p0 - (lo0 + hi0) / 2) * scale + (lo1 + hi1) / 2
    ref = p.copy()
    sk_feat = np.concatenate([skel, orient_weight * skel_orient], axis=1)
    d2ref = ((ref[:, None, :] - ref[None, :, :]) ** 2).sum(-1)
    for sigma, temp, iterations in schedule:
        kernel = np.exp(-d2ref / (2.0 * sigma * sigma))
        for _ in range(iterations):
            feat = np.concatenate([p, orient_weight * doubled_tangents(p, ids)], axis=1)
            d2 = np.zeros((len(feat), len(sk_feat)))
            for k in range(4):
                d2 += np.subtract.outer(feat[:, k], sk_feat[:, k]) ** 2
            g = np.exp(-d2 / (2.0 * temp * temp))
            # forward: every sample towards its soft nearest skeleton points
            rows = g.sum(1)
            fw = rows / (rows + OUTLIER)
            fwd = (g @ skel) / (rows[:, None] + 1e-300) - p
            # reverse: every skeleton pixel shared among the samples that
            # explain it, so that the strokes spread over the whole glyph
            share = g / (g.sum(0) + OUTLIER)
            rw = share.sum(1)
            rev = share @ skel - rw[:, None] * p
            num = kernel @ (fw[:, None] * fwd + REVERSE_WEIGHT * rev)
            den = kernel @ (fw + REVERSE_WEIGHT * rw) + 1e-9
            p = p + num / den[:, None]
    stats = quality(p, ref, ids, skel_all)
    strokes = [p[a:b] for a, b in ids]
    return strokes, stats


def quality(p, ref, ids, skel):
    dist, _ = cKDTree(skel).query(p)
    far = float((dist > FAR).mean())
    dense = np.concatenate([resample(p[a:b], 1.0) for a, b in ids])
    cover_d, _ = cKDTree(dense).query(skel)
    coverage = float((cover_d <= NEAR).mean())
    worst_ratio, worst_turn, lengths_ok = 1.0, 0.0, True
    k = max(1, int(8 / STEP))      # turn measured over spans of about 8 px
    trim = int(10 / STEP)          # stroke ends (hooks, serifs) do not count
    for a, b in ids:
        s0, s1 = np.diff(ref[a:b], axis=0), np.diff(p[a:b], axis=0)
        l0 = np.hypot(s0[:, 0], s0[:, 1]).sum()
        l1 = np.hypot(s1[:, 0], s1[:, 1]).sum()
        lengths_ok &= LENGTH_RATIO[0] * l0 - LENGTH_SLACK <= l1 <= LENGTH_RATIO[1] * l0 + LENGTH_SLACK
        if l0 > 4 and abs(np.log(max(l1, 1e-9) / l0)) > abs(np.log(worst_ratio)):
            worst_ratio = max(l1, 1e-9) / l0
        lo, hi = a + trim, b - trim
        if hi - lo > k:
            u0 = ref[lo + k:hi] - ref[lo:hi - k]
            u1 = p[lo + k:hi] - p[lo:hi - k]
            cosv = (u0 * u1).sum(1) / (np.hypot(u0[:, 0], u0[:, 1]) * np.hypot(u1[:, 0], u1[:, 1]) + 1e-9)
            worst_turn = max(worst_turn, float(np.degrees(np.arccos(np.clip(cosv.min(), -1, 1)))))
    ok = (far <= MAX_FAR_FRACTION and coverage >= MIN_COVERAGE and lengths_ok
          and worst_turn <= MAX_TURN)
    return {"far": far, "coverage": coverage, "ratio": float(worst_ratio), "turn": worst_turn, "ok": ok}


def simplify(points, tol):
    """Douglas-Peucker; keeps the end points."""
    keep = np.zeros(len(points), bool)
    keep[0] = keep[-1] = True
    stack = [(0, len(points) - 1)]
    while stack:
        a, b = stack.pop()
        if b - a < 2:
            continue
        seg = points[b] - points[a]
        n = np.hypot(seg[0], seg[1])
        rel = points[a + 1:b] - points[a]
        if n < 1e-9:
            d = np.hypot(rel[:, 0], rel[:, 1])
        else:
            d = np.abs(rel[:, 0] * seg[1] - rel[:, 1] * seg[0]) / n
        i = int(np.argmax(d))
        if d[i] > tol:
            m = a + 1 + i
            keep[m] = True
            stack.append((a, m))
            stack.append((m, b))
    return points[keep]


def wiggle(points):
    """Back-and-forth turning of a polyline in degrees: the turning over 6 px
    steps (end steps left out) beyond its net turn. A hook or a bend adds
    little; a stroke that zig-zags across its path adds much."""
    r = resample(points, 6.0)
    if len(r) < 5:
        return 0.0
    d = np.diff(r[1:-1], axis=0)
    turn = np.diff(np.arctan2(d[:, 1], d[:, 0]))
    turn = (turn + np.pi) % (2 * np.pi) - np.pi
    return float(np.degrees(np.abs(turn).sum() - abs(turn.sum())))


def decode(field):
    """A stored stroke back in pixels."""
    b = bytes.fromhex(field)
    return np.array([[b[i], b[i + 1]] for i in range(0, len(b), 2)], float) / QUANT * RES


def encode(strokes):
    """One stroke: its points as pairs of two-digit hex bytes (x then y)."""
    fields = []
    for s in strokes:
        q = simplify(s, SIMPLIFY)
        v = np.clip(np.floor(q / RES * QUANT + 0.5), 0, QUANT - 1).astype(int)
        if len(v) < 2:
            v = np.repeat(v, 2, axis=0)
        fields.append("".join(f"{x:02x}{y:02x}" for x, y in v))
    return fields


_worker_fonts = {}


def fit_line(task):
    """(source, char) -> (char, line or None, stats)."""
    source, ch = task
    if source not in _worker_fonts:
        _worker_fonts[source] = open_font(source)
    font, cmap = _worker_fonts[source]
    med = load_medians(ch)
    if med is None:
        return ch, None, {"reason": "no medians"}
    if ord(ch) not in cmap:
        return ch, None, {"reason": "no glyph"}
    fields, stats = fit_character(med, render(font, ch))
    if fields is None:
        return ch, None, stats
    return ch, ch + "\t" + "\t".join(fields), stats


def fit_character(med, glyph, schedules=None):
    """The stored strokes of the first accepted fit over the schedules (the
    normal one, then the retries), or None; and that fit's figures."""
    for schedule in schedules or [SCHEDULE] + RETRIES:
        strokes, stats = fit(med, glyph, schedule)
        if strokes is None:
            return None, stats
        if not stats["ok"]:
            continue
        fields = encode(strokes)
        stats["wiggle"] = max(wiggle(decode(f)) - wiggle(m) for f, m in zip(fields, med))
        if stats["wiggle"] <= MAX_WIGGLE:
            return fields, stats
        stats["ok"] = False
    return None, stats


def header(source):
    path, face = FONTS[source]
    return [f"# orvo font skeletons {FORMAT}: {source} from {os.path.basename(path)} ({face})",
            "# line: character, then one tab-separated field per stroke in the medians' order:",
            f"# its points as hex byte pairs x y, coordinate = byte / {QUANT} of the unit box, y down"]


def skel_path(directory, source):
    return os.path.join(directory, source + ".skel.gz")


def write_gz(path, text):
    tmp = path + ".tmp"
    with open(tmp, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as gz:
            gz.write(text.encode("utf-8"))
    os.replace(tmp, path)


def read_lines(path):
    with gzip.open(path, "rt", encoding="utf-8") as f:
        return f.read().split("\n")


def chars_of(source, directory):
    """The characters a source is fitted for: all, or for a source that fills
    in for others, those without a line in any of their files in `directory`."""
    chars = repertoire_chars()
    have = set()
    for other in FILLS.get(source, []):
        path = skel_path(directory, other)
        if not os.path.exists(path):
            raise SystemExit(f"{path}: missing; {source} fills in for it, so fit it first")
        have |= {l.split("\t", 1)[0] for l in read_lines(path) if l and not l.startswith("#")}
    return [ch for ch in chars if ch not in have]


def generate(args):
    sources = args.fonts.split(",") if args.fonts else list(FONTS)
    os.makedirs(args.output, exist_ok=True)
    with multiprocessing.Pool(args.jobs) as pool:
        for source in sources:
            chars = list(args.chars) if args.chars else chars_of(source, args.output)
            lines = header(source)
            counts = {"fitted": 0, "rejected": 0, "no glyph": 0, "no medians": 0}
            tasks = [(source, ch) for ch in chars]
            for ch, line, stats in pool.imap(fit_line, tasks, chunksize=8):
                if line is not None:
                    lines.append(line)
                    counts["fitted"] += 1
                elif stats.get("reason") in ("no glyph", "no medians"):
                    counts[stats["reason"]] += 1
                else:
                    counts["rejected"] += 1
            write_gz(skel_path(args.output, source), "\n".join(lines) + "\n")
            tried = counts["fitted"] + counts["rejected"]
            rate = counts["rejected"] / tried if tried else 0.0
            print(f"{source}: {counts} rejected {100 * rate:.1f}% of fitted glyphs", flush=True)


def check(args):
    """Regenerates every n-th character of each committed file and compares."""
    bad = 0
    tasks = []
    committed = {}
    for source in FONTS:
        path = skel_path(HERE, source)
        if not os.path.exists(path):
            continue
        chars = chars_of(source, HERE)
        lines = [l for l in read_lines(path) if l and not l.startswith("#")]
        committed[source] = {l.split("\t", 1)[0]: l for l in lines}
        if read_lines(path)[:3] != header(source):
            print(f"{path}: header differs from the generator's", file=sys.stderr)
            bad += 1
        stride = max(1, len(chars) // args.per_font)
        offset = sum(map(ord, source)) % stride  # a different sample per font
        tasks += [(source, chars[i]) for i in range(offset, len(chars), stride)]
    if not committed:
        print("no committed skeleton files found", file=sys.stderr)
        return 1
    with multiprocessing.Pool(args.jobs) as pool:
        results = pool.map(fit_line, tasks, chunksize=1)
    for (source, _), (ch, line, _) in zip(tasks, results):
        want = committed[source].get(ch)
        if want != line:
            print(f"{skel_path(HERE, source)}: {ch} differs: committed "
                  f"{'absent' if want is None else 'a fit'}, regenerated "
                  f"{'absent' if line is None else 'a fit'}"
                  + (" (coordinates differ)" if want and line else ""), file=sys.stderr)
            bad += 1
    print(f"font skeletons: {len(tasks) - bad} of {len(tasks)} sampled characters reproduced")
    return 1 if bad else 0


def show(args):
    """Glyph (grey), skeleton (dark), medians (blue) and fit (red) per character."""
    font, _ = open_font(args.font)
    tiles = []
    for ch in args.chars:
        glyph = render(font, ch)
        med = load_medians(ch)
        fields, stats = fit_character(med, glyph)
        strokes = [decode(f) for f in fields] if fields else fit(med, glyph)[0]
        img = Image.new("RGB", (RES, RES), "white")
        a = np.array(img)
        a[glyph] = (215, 215, 215)
        a[skeletonize(glyph)] = (255, 170, 0)
        _, (pts, _) = skeleton_points(glyph)
        a[(pts[:, 1]).astype(int), (pts[:, 0]).astype(int)] = (90, 90, 90)
        img = Image.fromarray(a)
        d = ImageDraw.Draw(img)
        for s in med:
            d.line([tuple(x) for x in s], fill=(80, 120, 255), width=1)
        for s in strokes or []:
            d.line([tuple(x) for x in s], fill=(230, 0, 0), width=2)
            d.ellipse([s[0][0] - 3, s[0][1] - 3, s[0][0] + 3, s[0][1] + 3], outline=(0, 150, 0))
        d.text((2, 2), f"{'ok' if stats.get('ok') else 'REJ'} far {stats.get('far', 0):.2f} "
               f"cov {stats.get('coverage', 0):.2f} r {stats.get('ratio', 0):.2f} "
               f"t {stats.get('turn', 0):.0f}", fill=(0, 0, 0))
        tiles.append(img)
    cols = min(len(tiles), 6)
    rows = (len(tiles) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * RES, rows * RES), "white")
    for i, t in enumerate(tiles):
        sheet.paste(t, ((i % cols) * RES, (i // cols) * RES))
    sheet.save(args.output)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    g = sub.add_parser("generate")
    g.add_argument("--fonts", default="")
    g.add_argument("--chars", default="")
    g.add_argument("--jobs", type=int, default=10)
    g.add_argument("-o", "--output", default=HERE)
    c = sub.add_parser("check")
    c.add_argument("--per-font", type=int, default=24)
    c.add_argument("--jobs", type=int, default=2)
    s = sub.add_parser("show")
    s.add_argument("--font", required=True, choices=list(FONTS))
    s.add_argument("--chars", required=True)
    s.add_argument("-o", "--output", required=True)
    args = ap.parse_args()
    if args.cmd == "generate":
        generate(args)
        return 0
    if args.cmd == "check":
        return check(args)
    show(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
