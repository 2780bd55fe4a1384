"""Writes the committed test vectors tests/vectors/*.txt from the Python
reference (see orvo_ref.py for how to regenerate them). Every vector is also
run through the library by the C++ driver first, and the script stops if the
two disagree, so the files only ever hold behaviour both sides share.

  python3 tests/reference/make_vectors.py --driver build-ref/ref_driver \
      --orvo build-ref/bin/orvo

File format (one record a line, fields separated by spaces):
  projection <seed> <scale>        weights of the 32-bit LCG of model_gen.py
  coarse <slot> <class> <hex>      a coarse template's 64 feature bytes
  fine <hex>                       a packed fine record (class runs in order)
  case <mask>                      a recognition; then:
    ink <n> <x y>*n                the host ink, markers included
    norm <x y>*                    the normalized ink, end marker included
    coarselist <class dist>*       the coarse candidates
    finelist <class dist>*         the fine candidates
    seg <hex>                      the sample's packed segment record (class 0)
    answer <count> <score:code,code...>*   the answer as tie groups, best first
  open                             OrvoInitAdaptation over three fresh paths
                                   (kept across a later open: reopening)
  teach <code> <n> <x y>*n         OrvoCharacterAdaptation
  delete <k>                       OrvoDeleteAdaptationCharacter
  count <n>                        OrvoGetAdaptationCharacterNumber
  sample <k> <code> <word>*        OrvoGetAdaptationCharacter(k) and its ink
  close                            OrvoExitAdaptation; then:
    store <fine|coarse|ink> <hex>  the file's bytes, or "-" for no file
"""

import argparse
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvo_ref as ref  # noqa: E402
import model_gen as gen  # noqa: E402
import compare as cmp  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "vectors")

FIXED_INKS = [
    [ref.END],
    [ref.PEN_UP, ref.END],
    [(5, 7), ref.PEN_UP, ref.END],
    [(9, 9), (9, 9), (9, 9), ref.PEN_UP, ref.END],
    [(0, 0), (1, 1), ref.PEN_UP, (0, 1), ref.PEN_UP, ref.END],
    [(32767, 32767), (0, 0), ref.PEN_UP, ref.END],
    [(32000, 100), (32767, 30000), (100, 32767), ref.PEN_UP, ref.END],
    [(3, 3), (3, 30), ref.PEN_UP, ref.END],
    [(100, 100), (200, 100), (200, 100), (300, 100), ref.PEN_UP, ref.END],
    [(10, 10), (50, 10), ref.PEN_UP, (30, 5), (30, 55), ref.END],
]


def ink_text(ink):
    return "%d %s" % (len(ink), " ".join("%d %d" % p for p in ink))


def pairs(seq):
    return " ".join("%d %d" % p for p in seq)


def answer_text(want):
    count = want["count"]
    out, covered = [], 0
    for score, classes in want["groups"]:
        if covered >= count:
            break
        out.append("%d:%s" % (score, ",".join(str(ref.lookup_char_code(c)) for c in classes)))
        covered += len(classes)
    return "answer %d %s" % (count, " ".join(out))


class Writer:
    def __init__(self, drv, chk, model):
        self.lines, self.drv, self.chk, self.model = [], drv, chk, model

    def case(self, ink, mask, user=None):
        _, want = self.chk.check_rec(self.drv, self.model, ink, mask, user)
        self.lines.append("case %d" % mask)
        self.lines.append("ink " + ink_text(ink))
        if want is None:
            self.lines.append("answer 0")
            return
        self.lines.append("norm " + pairs(want["norm"]))
        self.lines.append("coarselist " + pairs(want["coarse"]))
        self.lines.append("finelist " + pairs(want["fine"]))
        self.lines.append("seg " + ref.pack_segment_record(0, want["segments"]).hex())
        self.lines.append(answer_text(want))


def model_lines(plan):
    lines = ["projection %d %d" % (plan.seed, plan.scale)]
    for slot in sorted(plan.coarse):
        cls, b = plan.coarse[slot]
        lines.append("coarse %d %d %s" % (slot, cls, b.hex()))
    for rec in plan.fine:
        lines.append("fine " + rec.hex())
    return lines


def recognition_file(drv, chk, rng, orvo, seed, name, crowd, extra):
    bases = cmp.make_bases(rng, orvo, seed)
    plan = gen.compose_model(rng, seed, bases, coarse_slots=160, crowd=crowd, crowd_bases=2)
    model = load(drv, plan)
    w = Writer(drv, chk, model)
    w.lines = model_lines(plan)
    inks = list(FIXED_INKS) + [ink for _, ink in bases]
    inks += [gen.jitter_ink(rng, ink, rng.choice([1, 3, 8])) for _, ink in rng.sample(bases, 8)]
    inks += [gen.random_ink(rng) for _ in range(extra)]
    for k, ink in enumerate(inks):
        w.case(ink, cmp.MASKS[k % len(cmp.MASKS)])
    return plan, model, bases, w


def load(drv, plan):
    image = plan.image()
    path = os.path.join(tempfile.gettempdir(), "orvo-vectors-model.orvo")
    open(path, "wb").write(image)
    if drv.ask("load " + path) != ["ok 1"]:
        raise SystemExit("the library refused a composed model")
    return ref.Model(image)


def adaptation_lines(w, rng, bases, folder):
    """Two rounds over the same three files: fresh stores, then reopened ones."""
    paths = [os.path.join(folder, "vec.%s" % n) for n in ("fine", "coarse", "ink")]
    for p in paths:
        if os.path.exists(p):
            os.remove(p)
    drv, model, chk = w.drv, w.model, w.chk
    for round_ in range(2):
        w.lines.append("open")
        drv.ask("ainit %s %s %s" % tuple(paths))
        ad = ref.Adaptation(model, *paths)
        for step in range(16):
            r = rng.random()
            if r < 0.6:
                cls, ink = rng.choice(bases)
                if rng.random() < 0.3:
                    cls = rng.choice(bases)[0]
                code = ref.lookup_char_code(cls)
                if step == 3 and round_ == 0:
                    code = 0x7F81  # not in the code table: not taught
                elif step == 5:
                    code |= 0x30000  # only the low 16 bits count
                w.lines.append("teach %d %s" % (code, ink_text(ink)))
                drv.ask("teach %d %s" % (code, ink_text(ink)))
                ad.teach(code, ink)
                if rng.random() < 0.5:
                    # The taught writing again, as it was or slightly moved:
                    # the user's coarse records take part in the coarse list.
                    again = ink if rng.random() < 0.5 else gen.jitter_ink(rng, ink, 2)
                    w.case(again, rng.choice([0x106F, 0x1060, 0x1020, 0x1003]), ad)
            elif r < 0.75:
                k = rng.randint(-1, ad.count())
                w.lines.append("delete %d" % k)
                drv.ask("del %d" % k)
                ad.delete(k)
            elif r < 0.85:
                w.lines.append("count %d" % ad.count())
                if ad.count():
                    k = rng.randrange(ad.count())
                    code, pts = ref.fetch_sample(ad.inks, k)
                    w.lines.append("sample %d %d %s" % (k, code, pairs(pts)))
            else:
                w.case(rng.choice(bases)[1], rng.choice([0x106F, 0x6F]), ad)
        drv.ask("aexit")
        ad.close()
        w.lines.append("close")
        for name, p in zip(("fine", "coarse", "ink"), paths):
            data = open(p, "rb").read().hex() if os.path.exists(p) else "-"
            store = {"fine": ad.fine, "coarse": ad.coarse, "ink": ad.inks}[name]
            exp = store.file_bytes().hex() if os.path.exists(p) or store.modified else "-"
            if data != exp:
                raise SystemExit("store %s differs from the reference" % name)
            w.lines.append("store %s %s" % (name, data))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--orvo", default="")
    args = ap.parse_args()
    chk = cmp.Checker()
    drv = cmp.Driver(args.driver)
    folder = tempfile.mkdtemp(prefix="orvo-vectors-")
    os.makedirs(OUT, exist_ok=True)
    for name, seed, crowd, extra, teach in (("plain", 71, 0, 14, True),
                                            ("crowded", 72, 240, 10, False)):
        rng = random.Random(seed)
        plan, model, bases, w = recognition_file(drv, chk, rng, args.orvo, seed, name, crowd, extra)
        if teach:
            adaptation_lines(w, rng, bases, folder)
        drv.ask("unload")
        if chk.diffs:
            for kind, detail in chk.examples:
                print("---", kind, repr(detail)[:2000])
            raise SystemExit("library and reference disagree: %s" % chk.diffs)
        path = os.path.join(OUT, "%s.txt" % name)
        open(path, "w").write("\n".join(w.lines) + "\n")
        print("%s: %d lines, %d bytes; coverage %s" % (path, len(w.lines), os.path.getsize(path),
                                                      chk.nonempty))
    drv.close()


if __name__ == "__main__":
    main()
