"""Runs the C++ driver (driver.cpp) and the Python reference side by side on
composed models and inks and reports every difference (see orvo_ref.py).

  python3 tests/reference/compare.py --driver build-ref/ref_driver \
      [--orvo build-ref/bin/orvo] [--models 4] [--inks 120] [--seed 1]
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_ref as ref  # noqa: E402
import model_gen as gen  # noqa: E402

SYNTH_CHARS = "一二三十口日月木水火人大中国我们的是不了在有"
MASKS = [0x6F, 0x106F, 0x03, 0x20, 0x40, 0x0C, 0x10, 0x0, 0x1000, 0x1F, 0x60, 0x10FF]


class Driver:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line, until=("ok", "error")):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        lines = []
        while True:
            out = self.p.stdout.readline()
            if not out:
                raise RuntimeError("driver died on: " + line[:200])
            out = out.rstrip("\n")
            lines.append(out)
            if out.split(" ")[0] in until or out == "end":
                return lines

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def ink_arg(ink):
    return "%d %s" % (len(ink), " ".join("%d %d" % p for p in ink))


def parse_rec(lines):
    res = {}
    for line in lines:
        parts = line.split(" ")
        key, vals = parts[0], parts[1:]
        if key == "codes":
            res["count"] = int(vals[0])
            res["codes"] = [int(v) for v in vals[1:]]
        elif key == "norm":
            v = [int(x) for x in vals]
            res["norm"] = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
        elif key in ("coarse", "fine"):
            v = [int(x) for x in vals]
            res[key] = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
        elif key == "seg":
            res["seg"] = vals[0] if vals else ""
    return res


def codes_agree(lib_codes, groups):
    """lib_codes must run through the tie groups best first, in any order within
    a group; the group cut by the limit of 10 may be used in part."""
    pos = 0
    for _, classes in groups:
        want = sorted(ref.lookup_char_code(c & 0xFFFF) if 0 <= c < ref.CLASS_COUNT else -1
                      for c in classes)
        take = min(len(want), len(lib_codes) - pos)
        got = sorted(lib_codes[pos:pos + take])
        if take == len(want):
            if got != want:
                return False
        else:
            pool = list(want)
            for g in got:
                if g not in pool:
                    return False
                pool.remove(g)
        pos += take
        if pos >= len(lib_codes):
            break
    return pos == len(lib_codes)


class Checker:
    def __init__(self):
        self.cases = 0
        self.diffs = {}
        self.examples = []
        self.nonempty = {}

    def note(self, key):
        self.nonempty[key] = self.nonempty.get(key, 0) + 1

    def diff(self, kind, detail):
        self.diffs[kind] = self.diffs.get(kind, 0) + 1
        if self.diffs[kind] <= 3:
            self.examples.append((kind, detail))

    def check_rec(self, drv, model, ink, mask, user):
        self.cases += 1
        lib = parse_rec(drv.ask("rec %d %s" % (mask, ink_arg(ink))))
        want = ref.recognize(model, ink, mask, user)
        if want is None:
            if lib.get("count") != 0:
                self.diff("refused", (ink[:5], lib.get("count")))
            return lib, want
        detail = {"ink": ink, "mask": mask}
        for key in ("coarse", "fine", "segments"):
            if want[key]:
                self.note(key)
        if len(want["coarse"]) == 100:
            self.note("coarse full")
        if user is not None and mask & 0x1000 and user.coarse.count:
            plain, _, _ = ref.match_coarse(model, want["norm"], 100, mask)
            if [c for c, _ in want["coarse"]] != plain:
                self.note("user coarse records in the list")
        if len(want["fine"]) > 10:
            self.note("fine over 10")
        if len(want["segments"]) == 75:
            self.note("75 segments")
        if any(len(c) > 1 for _, c in want["groups"][:10]):
            self.note("tie in the answer")
        if lib.get("norm") != want["norm"]:
            self.diff("norm", dict(detail, lib=lib.get("norm"), ref=want["norm"]))
            return lib, want
        if lib.get("coarse") != want["coarse"]:
            self.diff("coarse", dict(detail, lib=lib.get("coarse"), ref=want["coarse"]))
        if lib.get("seg") != ref.pack_segment_record(0, want["segments"]).hex():
            self.diff("seg", dict(detail, lib=lib.get("seg"), ref=want["segments"]))
        if lib.get("fine") != want["fine"]:
            self.diff("fine", dict(detail, lib=lib.get("fine"), ref=want["fine"]))
        if lib.get("count") != want["count"] or not codes_agree(lib.get("codes", []), want["groups"]):
            self.diff("codes", dict(detail, lib=lib.get("codes"), ref=want["groups"][:12]))
        return lib, want


def make_bases(rng, orvo, seed):
    bases = []
    if orvo:
        chars = "".join(rng.sample(SYNTH_CHARS, 10))
        for code, ink in gen.synth_inks(orvo, chars, 2, seed, rng.choice(["neat", "normal", "cursive"])):
            bases.append((ref.lookup_class_index(code), ink))
    for _ in range(12):
        bases.append((rng.randrange(0, ref.CLASS_COUNT), gen.random_ink(rng)))
    for _ in range(2):
        bases.append((rng.randrange(0, ref.CLASS_COUNT), gen.dense_ink(rng)))
    return bases


def test_inks(rng, bases, orvo, seed, count):
    inks = [ink for _, ink in bases]
    for _, ink in bases:
        inks.append(gen.jitter_ink(rng, ink, rng.choice([1, 3, 8])))
    if orvo:
        chars = "".join(rng.sample(SYNTH_CHARS, 6))
        inks += [ink for _, ink in gen.synth_inks(orvo, chars, 1, seed + 1000, "cursive")]
    while len(inks) < count:
        inks.append(gen.dense_ink(rng) if rng.random() < 0.1 else gen.random_ink(rng))
    return inks


def adaptation_session(chk, drv, model, rng, bases, inks, folder, tag, rounds):
    paths = [os.path.join(folder, "%s.%s" % (tag, n)) for n in ("fine", "coarse", "ink")]
    for round_ in range(rounds):
        ok = drv.ask("ainit %s %s %s" % tuple(paths))
        if ok != ["ok 1"]:
            chk.diff("ainit", ok)
            return
        ad = ref.Adaptation(model, *paths)
        for step in range(rng.randint(10, 30)):
            r = rng.random()
            if r < 0.55:
                cls, ink = rng.choice(bases)
                if rng.random() < 0.3:
                    ink = gen.jitter_ink(rng, ink, 2)
                if rng.random() < 0.25:
                    cls = rng.choice(bases)[0]
                code = ref.lookup_char_code(cls)
                if rng.random() < 0.05:
                    code = 0x7F81  # not in the code table
                elif rng.random() < 0.05:
                    code |= 0x10000  # only the low 16 bits count
                if rng.random() < 0.05:
                    ink = rng.choice(inks)
                drv.ask("teach %d %s" % (code, ink_arg(ink)))
                before = (ad.coarse.count, ad.fine.count)
                ad.teach(code, ink)
                if rng.random() < 0.3:
                    chk.check_rec(drv, model, ink, rng.choice([0x106F, 0x1060, 0x1020]), ad)
                chk.note("teach stored coarse" if ad.coarse.count != before[0] else "teach no coarse")
                chk.note("teach stored fine" if ad.fine.count != before[1] else "teach no fine")
                chk.cases += 1
            elif r < 0.7:
                k = rng.randint(-1, ad.count())
                drv.ask("del %d" % k)
                ad.delete(k)
                chk.cases += 1
            elif r < 0.85:
                got = drv.ask("count")[0]
                if got != "ok %d" % ad.count():
                    chk.diff("count", (got, ad.count()))
                if ad.count() > 0:
                    k = rng.randrange(ad.count())
                    got = drv.ask("get %d" % k)[0]
                    code, pts = ref.fetch_sample(ad.inks, k)
                    want = "ok %d %s" % (code, " ".join("%d %d" % p for p in pts))
                    if got != want:
                        chk.diff("get", (got[:80], want[:80]))
            else:
                ink = rng.choice([i for _, i in bases] + inks[:20])
                chk.check_rec(drv, model, ink, rng.choice([0x106F, 0x1060, 0x1020, 0x6F]), ad)
        drv.ask("aexit")
        ad.close()
        want = {"fine": ad.fine, "coarse": ad.coarse, "ink": ad.inks}
        for p, name in zip(paths, ("fine", "coarse", "ink")):
            store = want[name]
            lib = open(p, "rb").read() if os.path.exists(p) else None
            exp = store.file_bytes() if (store.modified or lib is not None) else None
            if lib != exp:
                chk.diff("store-" + name, (tag, round_, len(lib or b""), len(exp or b"")))
        chk.cases += 1


def limits_session(chk, drv, model, rng, bases, folder):
    """Stores past 500 samples, and inks past the entry limit."""
    paths = [os.path.join(folder, "limits.%s" % n) for n in ("fine", "coarse", "ink")]
    drv.ask("ainit %s %s %s" % tuple(paths))
    ad = ref.Adaptation(model, *paths)
    taught = 0
    while ad.fine.count < 500 or taught < 530:
        ink = gen.random_ink(rng)
        code = ref.lookup_char_code(rng.randrange(0, ref.CLASS_COUNT))
        drv.ask("teach %d %s" % (code, ink_arg(ink)))
        ad.teach(code, ink)
        taught += 1
    for k in (0, 499, 250, 600):
        drv.ask("del %d" % k)
        ad.delete(k)
    long_ink = [(k % 300, (k * 7) % 300) for k in range(32765)] + [ref.PEN_UP, ref.END]
    longer = [(k % 300, (k * 7) % 300) for k in range(32766)] + [ref.PEN_UP, ref.END]
    for ink in (long_ink, longer):
        drv.ask("teach %d %s" % (ref.lookup_char_code(1410), ink_arg(ink)))
        ad.teach(ref.lookup_char_code(1410), ink)
        chk.check_rec(drv, model, ink, 0x6F, ad)
    got = drv.ask("count")[0]
    if got != "ok %d" % ad.count():
        chk.diff("count", (got, ad.count()))
    drv.ask("aexit")
    ad.close()
    for p, store in zip(paths, (ad.fine, ad.coarse, ad.inks)):
        lib = open(p, "rb").read() if os.path.exists(p) else None
        if lib != store.file_bytes():
            chk.diff("store-limits", (p, len(lib or b""), len(store.file_bytes())))
    chk.note("limits session, %d taught, %d coarse records" % (taught, ad.coarse.count))


def run_on_model(args, chk, folder):
    """Synthetic handwriting of repertoire characters on a real model."""
    model = ref.Model(open(args.model, "rb").read())
    drv = Driver(args.driver)
    if drv.ask("load " + args.model) != ["ok 1"]:
        raise SystemExit("the library refused " + args.model)
    rng = random.Random(args.seed)
    bases = []
    for style in ("neat", "normal", "cursive"):
        chars = "".join(rng.sample(SYNTH_CHARS, 8)) + "0aZ"
        for code, ink in gen.synth_inks(args.orvo, chars, 1, args.seed, style):
            bases.append((ref.lookup_class_index(code), ink))
    inks = [ink for _, ink in bases]
    while len(inks) < args.inks:
        inks.append(gen.random_ink(rng))
    for ink in inks:
        chk.check_rec(drv, model, ink, rng.choice([0x6F, 0x106F, 0x20, 0x0F]), None)
    print("recognitions: %d cases, differences %s" % (chk.cases, chk.diffs), flush=True)
    for s in range(args.sessions):
        adaptation_session(chk, drv, model, rng, bases, inks, folder, "real%d" % s, 2)
    drv.close()
    print("%s: %d cases, differences %s" % (args.model, chk.cases, chk.diffs))
    print("coverage:", chk.nonempty)
    for kind, detail in chk.examples:
        print("---", kind)
        print(repr(detail)[:3000])
    return 1 if chk.diffs else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--orvo", default="")
    ap.add_argument("--models", type=int, default=3)
    ap.add_argument("--inks", type=int, default=80)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--sessions", type=int, default=2)
    ap.add_argument("--limits", action="store_true", help="also fill the stores past 500 samples")
    ap.add_argument("--model", default="", help="an existing model file instead of composed ones")
    args = ap.parse_args()
    chk = Checker()
    folder = tempfile.mkdtemp(prefix="orvo-ref-")
    if args.model:
        return run_on_model(args, chk, folder)
    for mi in range(args.models):
        seed = args.seed * 1000 + mi
        rng = random.Random(seed)
        bases = make_bases(rng, args.orvo, seed)
        plan = gen.compose_model(rng, seed, bases, crowd=rng.choice([0, 0, 400, 1500]))
        image = plan.image()
        path = os.path.join(folder, "model%d.orvo" % mi)
        open(path, "wb").write(image)
        model = ref.Model(image)
        drv = Driver(args.driver)
        if drv.ask("load " + path) != ["ok 1"]:
            print("model %d refused by the library" % mi)
            continue
        inks = test_inks(rng, bases, args.orvo, seed, args.inks)
        for ink in inks:
            chk.check_rec(drv, model, ink, rng.choice(MASKS), None)
        for s in range(args.sessions):
            adaptation_session(chk, drv, model, rng, bases, inks, folder, "m%ds%d" % (mi, s), 2)
        if args.limits and mi == 0:
            limits_session(chk, drv, model, rng, bases, folder)
        drv.ask("unload")
        drv.close()
        print("model %d (scale %d): %d cases so far, differences %s"
              % (mi, plan.scale, chk.cases, chk.diffs), flush=True)
    print("coverage:", chk.nonempty)
    for kind, detail in chk.examples:
        print("---", kind)
        print(repr(detail)[:3000])
    return 1 if chk.diffs else 0


if __name__ == "__main__":
    sys.exit(main())
