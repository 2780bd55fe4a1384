// The pair and middle merging passes. Each rule table is read top down and the
// first row whose codes match and whose condition holds decides; kAny matches
// every code (an absent neighbour included).
#include "fine/merge_rules.h"

#include <cstdint>

#include "fine/angles.h"

namespace orvo {

void AbsorbNext(Segment* e, Segment* l) {
  SetSegmentEnds(e, e->x1, e->y1, l->x2, l->y2);
  l->code = kSegRemoved;
}

void AbsorbNextRecode(Segment* e, Segment* l) {
  AbsorbNext(e, l);
  e->code = static_cast<uint8_t>(DirectionCode(e->x1, e->y1, e->x2, e->y2));
}

void AbsorbPrev(Segment* e, Segment* l) {
  SetSegmentEnds(l, e->x1, e->y1, l->x2, l->y2);
  e->code = kSegRemoved;
}

void DropNext(Segment* /*e*/, Segment* l) { l->code = kSegRemoved; }

bool CompactSegments(Segment* segments, int* n) {
  if (*n <= 0) {
    *n = 0;
    return false;
  }
  int kept = 0;
  for (int i = 0; i < *n; ++i) {
    if (segments[i].code == kSegRemoved) continue;
    if (kept != i) segments[kept] = segments[i];
    ++kept;
  }
  const bool removed = kept != *n;
  *n = kept;
  return removed;
}

namespace {

constexpr uint8_t kAny = 0;  // matches every code; no segment carries 0
constexpr uint8_t kAbsent = 0xFF;  // code of a missing middle-rule neighbour
constexpr uint8_t H = kSegHorizontal;
constexpr uint8_t V = kSegVertical;
constexpr uint8_t LF = kSegLeftFalling;
constexpr uint8_t RF = kSegRightFalling;
constexpr uint8_t Rev = kSegReverse;
constexpr uint8_t Rem = kSegRemoved;

inline bool CodeMatches(uint8_t pattern, uint8_t code) { return pattern == kAny || pattern == code; }

// ---- Pair rules ------------------------------------------------------------

// What the pair rules see of E (earlier) and L (later). Lengths are grid
// units below 100, so every product in the conditions fits easily in int32.
struct PairView {
  uint8_t cE, cL;
  int32_t LE, LL;  // lengths
  int32_t hE, hL;  // headings
  int32_t J;       // angle at the joint: 180 straight on, small for a fold
  int n;           // segments of the stroke
};

enum class PairAction : uint8_t {
  kNone,
  kAbsorbNext,
  kAbsorbNextRecode,
  kAbsorbPrev,
  kDropNext,
  kTwoSegmentTable,   // go on with the rules for two-segment strokes
  kLongerStrokeTable  // go on with the rules for strokes of three or more
};

using PairTest = bool (*)(const PairView&);

struct PairRule {
  uint8_t codeE;
  uint8_t codeL;
  PairTest when;
  PairAction action;
};

using A = PairAction;
constexpr bool Always(const PairView&) { return true; }

// Every pair.
const PairRule kEveryPairRules[] = {
    {Rem, kAny, Always, A::kNone},
    {kAny, Rem, Always, A::kNone},
    {Rev, LF, [](const PairView& p) { return p.hE > 135 && p.J > 100; }, A::kAbsorbPrev},
    {Rev, kAny, Always, A::kNone},
    {kAny, Rev, Always, A::kNone},
    {kAny, kAny, [](const PairView& p) { return p.J < 60; }, A::kNone},
    {kAny, kAny, [](const PairView& p) { return p.LL > 10 * p.LE || p.LE > 10 * p.LL; }, A::kAbsorbNextRecode},
    {kAny, kAny, [](const PairView& p) { return p.cE == p.cL && p.cE != LF; }, A::kAbsorbNext},
    {LF, LF, [](const PairView& p) { return p.J > 160; }, A::kAbsorbNextRecode},
    {LF, LF, [](const PairView& p) { return p.hE > p.hL; }, A::kAbsorbNext},
    {LF, LF, [](const PairView& p) { return p.LL > 6 * p.LE || p.LE > 6 * p.LL; }, A::kAbsorbNextRecode},
    {LF, LF, Always, A::kNone},
    // From here on the two codes differ.
    {kAny, kAny, [](const PairView& p) { return p.n == 2; }, A::kTwoSegmentTable},
    {kAny, kAny, [](const PairView& p) { return p.n >= 3; }, A::kLongerStrokeTable},
};

// Two-segment strokes whose codes differ.
const PairRule kTwoSegmentRules[] = {
    {kAny, kAny, [](const PairView& p) { return p.J > 160; }, A::kAbsorbNextRecode},
    {H, RF, [](const PairView& p) { return p.LL > 4 * p.LE; }, A::kAbsorbPrev},
    {H, RF, [](const PairView& p) { return p.LE > 4 * p.LL; }, A::kAbsorbNext},
    {V, LF, [](const PairView& p) { return p.LE > 8 * p.LL; }, A::kAbsorbNext},
    {V, LF, Always, A::kAbsorbPrev},
    {V, RF, [](const PairView& p) { return p.LL > 2 * p.LE; }, A::kAbsorbPrev},
    {LF, V, [](const PairView& p) { return p.LL > 4 * p.LE; }, A::kAbsorbPrev},
    {RF, H, [](const PairView& p) { return p.J <= 90; }, A::kDropNext},
    {RF, H, [](const PairView& p) { return 3 * p.LE < p.LL; }, A::kAbsorbPrev},
    {RF, H, [](const PairView& p) { return p.hE > 290; }, A::kAbsorbNext},
    {RF, V, [](const PairView& p) { return p.LL > 6 * p.LE; }, A::kAbsorbPrev},
    {RF, V, [](const PairView& p) { return 3 * p.LL < p.LE; }, A::kAbsorbNext},
    {RF, LF, [](const PairView& p) { return 5 * p.LE < p.LL; }, A::kAbsorbPrev},
    {RF, LF, [](const PairView& p) { return 5 * p.LL < p.LE; }, A::kAbsorbNext},
};

// Strokes of three or more segments whose codes differ.
const PairRule kLongerStrokeRules[] = {
    {kAny, kAny, [](const PairView& p) { return p.J > 160; }, A::kAbsorbNextRecode},
    {kAny, kAny, [](const PairView& p) { return p.LL > 6 * p.LE || p.LE > 6 * p.LL; }, A::kAbsorbNextRecode},
    {H, RF, [](const PairView& p) { return p.J <= 90; }, A::kNone},
    {H, RF, [](const PairView& p) { return 5 * p.LE < p.LL; }, A::kAbsorbPrev},
    {H, RF, [](const PairView& p) { return 5 * p.LL < p.LE; }, A::kAbsorbNext},
    {V, LF, Always, A::kAbsorbPrev},
    {V, RF, [](const PairView& p) { return p.LL > 2 * p.LE; }, A::kAbsorbPrev},
    {LF, V, [](const PairView& p) { return 3 * p.LL < p.LE; }, A::kAbsorbNext},
    {LF, V, [](const PairView& p) { return 3 * p.LE < p.LL; }, A::kAbsorbPrev},
    {RF, H, [](const PairView& p) { return p.J <= 90; }, A::kNone},
    {RF, H, [](const PairView& p) { return 3 * p.LE < p.LL; }, A::kAbsorbPrev},
    {RF, H, [](const PairView& p) { return 3 * p.LL < p.LE; }, A::kAbsorbNext},
    {RF, V, [](const PairView& p) { return 3 * p.LL < p.LE; }, A::kAbsorbNext},
};

template <int N>
PairAction FirstPairRule(const PairRule (&rules)[N], const PairView& p) {
  for (const PairRule& rule : rules) {
    if (CodeMatches(rule.codeE, p.cE) && CodeMatches(rule.codeL, p.cL) && rule.when(p)) return rule.action;
  }
  return PairAction::kNone;  // no row applies
}

PairAction DecidePair(const Segment& e, const Segment& l, int n) {
  const PairView p = {e.code, l.code, e.length, l.length, e.heading, l.heading,
                      VertexAngle(e.x1, e.y1, l.x1, l.y1, l.x2, l.y2), n};
  const PairAction action = FirstPairRule(kEveryPairRules, p);
  if (action == PairAction::kTwoSegmentTable) return FirstPairRule(kTwoSegmentRules, p);
  if (action == PairAction::kLongerStrokeTable) return FirstPairRule(kLongerStrokeRules, p);
  return action;
}

// ---- Middle rules ----------------------------------------------------------

// What the middle rules see of a segment M and its neighbours P (before) and
// N (after). A neighbour that does not exist, or is reverse or removed, is
// absent: its code is kAbsent and its length and joint angle are 0.
struct MiddleView {
  uint8_t cP, cM, cN;
  int32_t LP, LM, LN;
  int32_t aP;  // angle at the joint of P and M
  int32_t aN;  // angle at the joint of M and N
};

enum class MiddleAction : uint8_t { kNone, kIntoP, kIntoN };

using MiddleTest = bool (*)(const MiddleView&);
using MiddleChoice = MiddleAction (*)(const MiddleView&);

struct MiddleRule {
  uint8_t codeP;
  uint8_t codeM;
  uint8_t codeN;
  MiddleTest when;
  MiddleChoice choose;
};

using M = MiddleAction;
constexpr bool AlwaysM(const MiddleView&) { return true; }

// Into the side whose joint is straighter.
constexpr MiddleAction IntoStraighterJoint(const MiddleView& v) { return v.aP > v.aN ? M::kIntoP : M::kIntoN; }

const MiddleRule kMiddleRules[] = {
    {H, RF, V, AlwaysM, IntoStraighterJoint},
    {H, RF, LF, AlwaysM, IntoStraighterJoint},
    {V, RF, H, AlwaysM, [](const MiddleView& v) { return v.LM < 2 * v.LP ? M::kIntoN : M::kNone; }},
    {kAny, kAny, kAny, [](const MiddleView& v) { return v.cP == kAbsent || v.cN == kAbsent; },
     [](const MiddleView&) { return M::kNone; }},
    // M short against both neighbours: into the shorter one over a joint
    // that is not too sharp.
    {kAny, kAny, kAny, [](const MiddleView& v) { return 3 * v.LM < v.LP && 3 * v.LM < v.LN; },
     [](const MiddleView& v) {
       if (v.LP < v.LN) return v.aP > 100 ? M::kIntoP : M::kNone;
       if (v.LP > v.LN) return v.aN > 100 ? M::kIntoN : M::kNone;
       return M::kNone;
     }},
    {kAny, kAny, kAny, AlwaysM,
     [](const MiddleView& v) {
       if (v.aP > 150) return M::kIntoP;
       if (v.aN > 150) return M::kIntoN;
       return M::kNone;
     }},
};

MiddleAction DecideMiddle(const MiddleView& v) {
  for (const MiddleRule& rule : kMiddleRules) {
    if (CodeMatches(rule.codeP, v.cP) && CodeMatches(rule.codeM, v.cM) && CodeMatches(rule.codeN, v.cN) &&
        rule.when(v)) {
      return rule.choose(v);
    }
  }
  return MiddleAction::kNone;
}

inline bool PresentNeighbour(const Segment& s) { return s.code != Rev && s.code != Rem; }

}  // namespace

bool MergePairs(Segment* segments, int* n) {
  if (*n == 1) return false;
  for (int i = 0; i + 1 < *n; ++i) {
    Segment* e = &segments[i];
    Segment* l = &segments[i + 1];
    const PairAction action = DecidePair(*e, *l, *n);
    if (action == PairAction::kDropNext) {
      DropNext(e, l);
      continue;  // the next pair starts with a removed segment and yields nothing
    }
    if (action == PairAction::kAbsorbNext) {
      AbsorbNext(e, l);
    } else if (action == PairAction::kAbsorbNextRecode) {
      AbsorbNextRecode(e, l);
    } else if (action == PairAction::kAbsorbPrev) {
      AbsorbPrev(e, l);
    } else {
      continue;
    }
    break;  // at most one join per call
  }
  return CompactSegments(segments, n);
}

bool MergeMiddles(Segment* segments, int* n) {
  if (*n == 1) return false;
  for (int i = 0; i < *n; ++i) {
    Segment* m = &segments[i];
    if (m->code == Rev) continue;
    Segment* p = i > 0 && PresentNeighbour(segments[i - 1]) ? &segments[i - 1] : nullptr;
    Segment* next = i + 1 < *n && PresentNeighbour(segments[i + 1]) ? &segments[i + 1] : nullptr;
    MiddleView v = {kAbsent, m->code, kAbsent, 0, m->length, 0, 0, 0};
    if (p != nullptr) {
      v.cP = p->code;
      v.LP = p->length;
      v.aP = VertexAngle(p->x1, p->y1, m->x1, m->y1, m->x2, m->y2);
    }
    if (next != nullptr) {
      v.cN = next->code;
      v.LN = next->length;
      v.aN = VertexAngle(m->x1, m->y1, next->x1, next->y1, next->x2, next->y2);
    }
    const MiddleAction action = DecideMiddle(v);
    if (action == MiddleAction::kIntoP) {
      AbsorbNext(p, m);
    } else if (action == MiddleAction::kIntoN) {
      AbsorbPrev(m, next);
    }
  }
  return CompactSegments(segments, n);
}

}  // namespace orvo
