// The synthetic handwriting generator: determinism, the geometry of what it
// writes, the speed model, the occasional habits and the style settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "synth/habits.h"
#include "synth/random.h"
#include "synth/synth.h"

namespace orvo::tools {
namespace {

// A five-stroke character-like skeleton: two horizontals, a vertical with a
// corner, a falling stroke and a dot.
Skeleton TestSkeleton() {
  // Coordinates are fractions of the character square, with y growing downward. The mix of long,
  // bent and very short strokes gives the different habits something to act on.
  Skeleton sk;
  sk.strokes = {{{0.2, 0.2}, {0.8, 0.2}},
                {{0.15, 0.5}, {0.85, 0.5}},
                {{0.5, 0.1}, {0.5, 0.85}, {0.4, 0.8}},
                {{0.45, 0.55}, {0.2, 0.85}},
                {{0.7, 0.65}, {0.73, 0.69}}};
  return sk;
}

// No distortion, no habits, no noise, a fixed place: only the speed model
// and the rounding remain.
SynthParams Plain() {
  SynthParams p;
  // Equal bounds leave nothing to draw, so every skeleton point lands on a known pixel: x = 0.1
  // becomes 50 + 30 = 80 and x = 0.9 becomes 320. The exact values in the tests below rest on
  // this.
  p.sizeMin = p.sizeMax = 300;
  p.offsetMin = p.offsetMax = 50;
  p.rotationMax = p.shearMax = p.aspectMax = p.scaleSd = 0;
  p.strokeShiftSd = p.strokeRotationSd = p.strokeScaleSd = 0;
  p.warpAmplitude = 0;
  p.speedSd = p.noiseSd = 0;
  // Tests switch on one habit at a time over these zeros. A new habit that is on by default must
  // be zeroed here too, or it would disturb the exact pixel checks. The held-out kinds, such as
  // bowSd and tailProbability, are not set here, and the tests rely on their defaults being off.
  p.hookProbability = p.joinProbability = p.swapProbability = 0;
  p.cornerRounding = 0;
  p.loopRestartProbability = p.reverseShortProbability = p.crossSwapProbability = 0;
  p.joinTurnProbability = p.componentProbability = 0;
  p.driftSd = p.closureSd = 0;
  return p;
}

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(Synthesize, SameSeedSameInkOtherSeedOtherInk) {
  for (Style style : {Style::kNeat, Style::kNormal, Style::kCursive}) {
    const SynthParams p = ParamsFor(style);
    // Comparing the JSON lines covers every point of every stroke at once.
    const std::string a = ToJsonLine(Synthesize(TestSkeleton(), p, 42));
    EXPECT_EQ(a, ToJsonLine(Synthesize(TestSkeleton(), p, 42))) << StyleName(style);
    EXPECT_NE(a, ToJsonLine(Synthesize(TestSkeleton(), p, 43))) << StyleName(style);
  }
  // The generator's stream is fixed: the first words of seed 0.
  Random rng(0);
  // The comparisons above would still pass with another generator, as long as it was repeatable.
  // Pinning a raw value catches a change of stream, which would silently alter the ink behind
  // every seed.
  EXPECT_EQ(rng.Next(), 0x99EC5F36CB75F2B4ull);
}

TEST(Synthesize, InksStayInThePadAndKeepTheirStrokes) {
  struct Case {
    SynthParams params;
    const char* name;
    bool strokeCountKept;
  };
  // Only neat writing promises to keep all five strokes. The other settings may join some, so they
  // are held to a range of one to five.
  const Case cases[] = {{ParamsFor(Style::kNeat), "neat", true},
                        {ParamsFor(Style::kNormal), "normal", false},
                        {ParamsFor(Style::kCursive), "cursive", false},
                        {TestParamsFor(Style::kNormal), "test", false},
                        {HeldOutParamsFor(Style::kCursive), "held-out cursive", false},
                        {HarshHeldOutParamsFor(Style::kCursive), "harsh held-out cursive", false},
                        {ChineseParamsFor(Style::kCursive), "Chinese cursive", false}};
  for (const Case& c : cases) {
    // Distortion may push points past the nominal square, so the bound leaves half a character
    // size of room: with offset 50 and size 300 it would be 500.
    const double limit = c.params.offsetMax + 1.5 * c.params.sizeMax;
    for (uint64_t seed = 0; seed < 40; ++seed) {
      const Ink ink = Synthesize(TestSkeleton(), c.params, seed);
      ASSERT_GE(ink.strokes.size(), 1u);
      ASSERT_LE(ink.strokes.size(), 5u);
      if (c.strokeCountKept) EXPECT_EQ(ink.strokes.size(), 5u) << c.name;
      for (const Stroke& s : ink.strokes) {
        // Even the dot, the shortest stroke, must keep two points after rounding to whole pixels.
        ASSERT_GE(s.size(), 2u) << c.name;
        for (size_t i = 0; i < s.size(); ++i) {
          EXPECT_TRUE(s[i].x >= 0 && s[i].y >= 0 && s[i].x < limit && s[i].y < limit)
              << c.name << " seed " << seed << ": " << s[i].x << "," << s[i].y;
          // Slow parts of a stroke yield samples that round to the same pixel. Such repeats must
          // be dropped, which also keeps the distance between neighbours above zero.
          if (i > 0) EXPECT_FALSE(s[i].x == s[i - 1].x && s[i].y == s[i - 1].y) << c.name;
        }
      }
    }
  }
}

TEST(Synthesize, PointsLieDenseWhereThePenIsSlow) {
  Skeleton line;
  line.strokes = {{{0.1, 0.5}, {0.9, 0.5}}};
  const Ink ink = Synthesize(line, Plain(), 1);
  ASSERT_EQ(ink.strokes.size(), 1u);
  const Stroke& s = ink.strokes[0];
  // With fewer points the middle step could be one of the end steps, and the comparison below
  // would mean nothing.
  ASSERT_GE(s.size(), 8u);
  EXPECT_EQ(s.front().x, 80);
  EXPECT_EQ(s.back().x, 320);
  const size_t mid = s.size() / 2;
  // The pen starts and stops slowly: the first and last steps must each be less than a third of
  // the one in the middle.
  EXPECT_LT(Distance(s[0], s[1]) * 3, Distance(s[mid], s[mid + 1]));
  EXPECT_LT(Distance(s[s.size() - 2], s.back()) * 3, Distance(s[mid], s[mid + 1]));

  // A corner slows the pen too: the steps next to the corner are shorter
  // than those halfway along its legs.
  Skeleton corner;
  corner.strokes = {{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}}};
  // The ink is kept in a variable because the next line only refers to its stroke; a reference
  // into a temporary ink would dangle.
  const Ink cornerInk = Synthesize(corner, Plain(), 1);
  const Stroke& c = cornerInk.strokes[0];
  size_t at = 0;
  // Finds the sample nearest the corner, since sampling need not hit it exactly. The corner (0.9,
  // 0.1) lies at pixel (320, 80).
  for (size_t i = 0; i < c.size(); ++i)
    if (Distance(c[i], {320, 80}) < Distance(c[at], {320, 80})) at = i;
  // x = 200 is halfway along the horizontal leg, which runs from 80 to 320. The vertical leg stays
  // at x = 320 and so cannot win.
  size_t leg = 0;
  for (size_t i = 0; i < c.size(); ++i)
    if (std::abs(c[i].x - 200) < std::abs(c[leg].x - 200)) leg = i;
  EXPECT_LT(Distance(c[at], c[at + 1]) * 2, Distance(c[leg], c[leg + 1]));
}

Skeleton Strokes(std::vector<std::vector<std::array<double, 2>>> strokes) {
  Skeleton sk;
  sk.strokes = std::move(strokes);
  return sk;
}

TEST(Synthesize, HabitsChangeTheStrokes) {
  // Plain() writes em point (x, y) at pixel (50 + 300 x, 50 + 300 y).
  const Skeleton cross = Strokes({{{0.2, 0.3}, {0.8, 0.3}}, {{0.5, 0.1}, {0.5, 0.9}}});
  // These two lie at y 140 and y 260, so the first stroke's y tells which one was written first.
  const Skeleton parallel = Strokes({{{0.2, 0.3}, {0.8, 0.3}}, {{0.2, 0.7}, {0.8, 0.7}}});
  // 口: left vertical, top-right turn, bottom (ending where the turn ends).
  const Skeleton mouth =
      Strokes({{{0.2, 0.2}, {0.2, 0.8}}, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}}, {{0.2, 0.8}, {0.8, 0.8}}});
  const Skeleton tick = Strokes({{{0.2, 0.2}, {0.8, 0.2}}, {{0.5, 0.5}, {0.55, 0.56}}});
  const Skeleton sides = Strokes({{{0.2, 0.1}, {0.2, 0.9}}, {{0.8, 0.1}, {0.8, 0.9}}});
  struct Case {
    const char* name;
    const Skeleton* skeleton;
    // A pointer to the field lets each row name the one setting it raises above Plain(), so a
    // change in the ink can only come from that habit.
    double SynthParams::*habit;
    double value;
    std::function<void(const Ink&)> check;
  };
  const Case cases[] = {
      {"neighbours swap", &parallel, &SynthParams::swapProbability, 1,
       [](const Ink& ink) { EXPECT_EQ(ink.strokes[0].front().y, 260); }},
      {"crossing neighbours swap", &cross, &SynthParams::crossSwapProbability, 1,
       [](const Ink& ink) { EXPECT_EQ(ink.strokes[0].front().x, 200); }},
      {"the plain swap leaves crossing strokes", &cross, &SynthParams::swapProbability, 1,
       [](const Ink& ink) { EXPECT_EQ(ink.strokes[0].front().x, 110); }},
      {"cursive join", &cross, &SynthParams::joinProbability, 1,
       [](const Ink& ink) {
         // One stroke is left, running from the start of the horizontal to the foot of the
         // vertical: the order of writing survives the join.
         ASSERT_EQ(ink.strokes.size(), 1u);
         EXPECT_EQ(ink.strokes[0].front().x, 110);
         EXPECT_EQ(ink.strokes[0].back().y, 320);
       }},
      {"joined turn, the bottom written backwards", &mouth, &SynthParams::joinTurnProbability, 1,
       [](const Ink& ink) {
         // The left vertical stays on its own. The turn starts at the top left (110, 110), goes
         // right and down to (290, 290), and then the bottom is followed from right to left,
         // ending at (110, 290).
         ASSERT_EQ(ink.strokes.size(), 2u);
         EXPECT_EQ(ink.strokes[1].front().x, 110);
         EXPECT_EQ(ink.strokes[1].back().x, 110);
         EXPECT_EQ(ink.strokes[1].back().y, 290);
       }},
      {"a tick written backwards", &tick, &SynthParams::reverseShortProbability, 1,
       [](const Ink& ink) {
         EXPECT_EQ(ink.strokes[0].front().x, 110);  // the long stroke keeps its direction
         // The tick's end, 0.55, lies at 50 + 165 = 215 and has become its start.
         EXPECT_EQ(ink.strokes[1].front().x, 215);
       }},
      {"drift", &sides, &SynthParams::driftSd, 0.05,
       [](const Ink& ink) {
         // Drift builds up from stroke to stroke, so the first one is still in its place and the
         // second is not.
         EXPECT_EQ(ink.strokes[0].front().x, 110);
         EXPECT_NE(ink.strokes[1].front().x, 290);
       }},
      {"sloppy ends", &sides, &SynthParams::closureSd, 0.05,
       [](const Ink& ink) {
         EXPECT_EQ(ink.strokes[0].front().y, 80);
         EXPECT_NE(ink.strokes[0].back().y, 320);
       }},
      {"one component changes", &sides, &SynthParams::componentProbability, 1,
       [](const Ink& ink) {
         // A side counts as kept only if both its ends are unmoved. Requiring the two flags to
         // differ means that exactly one side changed, whichever was picked.
         const bool leftKept = ink.strokes[0].front().y == 80 && ink.strokes[0].back().y == 320;
         const bool rightKept = ink.strokes[1].front().y == 80 && ink.strokes[1].back().y == 320;
         EXPECT_NE(leftKept, rightKept);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SynthParams p = Plain();
    p.*c.habit = c.value;
    // The probability only decides whether a component changes; this spread gives the change a
    // size.
    if (c.habit == &SynthParams::componentProbability) p.componentScaleSd = 0.2;
    // All rows share seed 3, so the expectations that a value has moved hold for that one draw. A
    // change in the order in which random numbers are drawn can upset them.
    c.check(Synthesize(*c.skeleton, p, 3));
  }

  // A closed stroke starts at several places and runs both ways.
  const Skeleton loop = Strokes({{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}, {0.2, 0.2}}});
  SynthParams restart = Plain();
  restart.loopRestartProbability = 1;
  std::set<std::pair<int, int>> starts, seconds;
  for (uint64_t seed = 0; seed < 24; ++seed) {
    // The stroke is copied, because the ink it comes from is gone at the end of this statement.
    const Stroke s = Synthesize(loop, restart, seed).strokes[0];
    starts.insert({s.front().x, s.front().y});
    // The offset from the start to the point an eighth of the way along shows which way the pen
    // set off, wherever it began.
    seconds.insert({s[s.size() / 8].x - s.front().x, s[s.size() / 8].y - s.front().y});
    // Moving the starting point must not open the loop: it still ends on the pixel where it began.
    EXPECT_EQ(s.front().x, s.back().x);
    EXPECT_EQ(s.front().y, s.back().y);
  }
  EXPECT_GE(starts.size(), 3u);
  EXPECT_GE(seconds.size(), 4u);  // four corners, two directions

  SynthParams hook = Plain();
  hook.hookProbability = 1;
  hook.hookLength = 0.06;
  const Ink hooked = Synthesize(cross, hook, 3);
  ASSERT_EQ(hooked.strokes.size(), 2u);
  // The horizontal ends off its line, and short of or past its end.
  const Point end = hooked.strokes[0].back();
  // The undisturbed horizontal would end at y = 50 + 300 x 0.3 = 140.
  EXPECT_GT(std::abs(end.y - 140), 5) << end.x << "," << end.y;
}

TEST(Synthesize, GapsBetweenComponents) {
  using synth::FindGap;
  using synth::Line;
  const std::vector<Line> leftRight = {{{0.1, 0.1}, {0.1, 0.9}}, {{0.1, 0.5}, {0.4, 0.5}}, {{0.6, 0.1}, {0.9, 0.9}}};
  const std::vector<Line> mouth = {{{0.2, 0.2}, {0.2, 0.8}}, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}}, {{0.2, 0.8}, {0.8, 0.8}}};
  // The left part reaches x = 0.4 and the right part begins at 0.6, so the split falls in the
  // middle, 0.5.
  EXPECT_DOUBLE_EQ(FindGap(leftRight, true, 0.02), 0.5);
  // A negative result means no gap. Looked at by height, all three lines overlap around y = 0.5.
  EXPECT_LT(FindGap(leftRight, false, 0.02), 0);
  // The turn spans the whole width and height of 口, so nothing divides it either way.
  EXPECT_LT(FindGap(mouth, true, 0.02), 0);
  EXPECT_LT(FindGap(mouth, false, 0.02), 0);
  // The space from 0.15 to 0.3 is wide enough, but its middle is too near one side to part two
  // components.
  EXPECT_LT(FindGap({{{0.1, 0.1}, {0.15, 0.9}}, {{0.3, 0.1}, {0.9, 0.9}}}, true, 0.02), 0);  // 0.225: off centre
  // They meet at (0.5, 0.3), inside both lines.
  EXPECT_TRUE(synth::Cross({{0.2, 0.3}, {0.8, 0.3}}, {{0.5, 0.1}, {0.5, 0.9}}));
  EXPECT_FALSE(synth::Cross({{0.2, 0.3}, {0.8, 0.3}}, {{0.2, 0.7}, {0.8, 0.7}}));
}

TEST(Synthesize, HeldOutFamilyBowsAndBulges) {
  Skeleton line;
  line.strokes = {{{0.1, 0.5}, {0.9, 0.5}}};
  // Largest distance of a point from the straight line y = 200 (0.5 em).
  auto offLine = [&](const SynthParams& p, uint64_t seed) {
    int worst = 0;
    const Ink ink = Synthesize(line, p, seed);
    // The largest distance is taken along the whole stroke, so it does not matter where or to
    // which side it bends.
    for (const Point& q : ink.strokes[0]) worst = std::max(worst, std::abs(q.y - 200));
    return worst;
  };
  SynthParams bow = Plain(), bumps = Plain();
  bow.bowSd = 0.05;
  bumps.bumpCount = 3;
  bumps.bumpAmplitude = 0.05;
  int bowed = 0, bulged = 0;
  for (uint64_t seed = 0; seed < 20; ++seed) {
    // With everything off the line must be perfectly straight, so whatever is counted below comes
    // from the one setting changed.
    EXPECT_EQ(offLine(Plain(), seed), 0);
    // The comparison adds 0 or 1, so this counts seeds. Three pixels are a hundredth of the
    // character size.
    bowed += offLine(bow, seed) >= 3;
    bulged += offLine(bumps, seed) >= 3;
    // A bow leaves the stroke's ends in place.
    const Stroke s = Synthesize(line, bow, seed).strokes[0];
    // The ends are checked for every seed, not just for the strongly bowed ones.
    EXPECT_EQ(s.front().y, 200);
    EXPECT_EQ(s.back().y, 200);
  }
  // The amounts are random and some come out close to zero, so 14 of 20 seeds is asked for rather
  // than all.
  EXPECT_GE(bowed, 14);
  EXPECT_GE(bulged, 14);
  // Off in every training style; on in the held-out setting only.
  for (Style style : {Style::kNeat, Style::kNormal, Style::kCursive}) {
    // The test variant is checked along with the training style: if either took on one of these
    // kinds, the held-out setting would no longer be writing of a sort unseen in training.
    for (const SynthParams& p : {ParamsFor(style), TestParamsFor(style)}) {
      EXPECT_EQ(p.bowSd, 0);
      EXPECT_EQ(p.bumpCount, 0);
      EXPECT_EQ(p.dotMergeProbability, 0);
      EXPECT_EQ(p.entryTickProbability, 0);
      EXPECT_EQ(p.otherJoinProbability, 0);
      EXPECT_EQ(p.tailProbability, 0);
      EXPECT_EQ(p.speedWobble, 0);
    }
    const SynthParams held = HeldOutParamsFor(style);
    EXPECT_GT(held.bowSd, 0);
    EXPECT_GT(held.bumpCount, 0);
    EXPECT_GT(held.dotMergeProbability, 0);
    EXPECT_GT(held.entryTickProbability, 0);
    EXPECT_GT(held.otherJoinProbability, 0);
    EXPECT_GT(held.tailProbability, 0);
    EXPECT_GT(held.speedWobble, 0);
  }
}

TEST(Synthesize, HeldOutFastWritingKinds) {
  // Plain() writes em point (x, y) at pixel (50 + 300 x, 50 + 300 y).
  // Three dots down the left (a water radical) and a long horizontal.
  const Skeleton water = Strokes({{{0.1, 0.1}, {0.15, 0.15}},
                                  {{0.1, 0.28}, {0.15, 0.33}},
                                  {{0.1, 0.48}, {0.2, 0.42}},
                                  {{0.3, 0.5}, {0.9, 0.5}}});
  // A tick ending next to the start of a horizontal.
  const Skeleton tickThenLine = Strokes({{{0.3, 0.2}, {0.35, 0.28}}, {{0.3, 0.35}, {0.9, 0.35}}});
  const Skeleton line = Strokes({{{0.1, 0.5}, {0.9, 0.5}}});
  const Skeleton parallel = Strokes({{{0.2, 0.3}, {0.8, 0.3}}, {{0.2, 0.7}, {0.8, 0.7}}});
  struct Case {
    const char* name;
    const Skeleton* skeleton;
    double SynthParams::*kind;
    std::function<void(const Ink&)> check;
  };
  const Case cases[] = {
      {"a run of dots as one stroke", &water, &SynthParams::dotMergeProbability,
       [](const Ink& ink) {
         // The three dots become one stroke and the long horizontal stays apart, still starting at
         // x = 140.
         ASSERT_EQ(ink.strokes.size(), 2u);
         EXPECT_EQ(ink.strokes[0].front().y, 80);
         EXPECT_EQ(ink.strokes[0].back().y, 176);
         EXPECT_EQ(ink.strokes[1].front().x, 140);
       }},
      {"a tick run on into the next stroke", &tickThenLine, &SynthParams::dotMergeProbability,
       [](const Ink& ink) {
         // The tick's start, y = 110, and the line's end, x = 320, are both kept.
         ASSERT_EQ(ink.strokes.size(), 1u);
         EXPECT_EQ(ink.strokes[0].front().y, 110);
         EXPECT_EQ(ink.strokes[0].back().x, 320);
       }},
      {"an entry tick", &line, &SynthParams::entryTickProbability,
       [](const Ink& ink) {
         ASSERT_EQ(ink.strokes.size(), 1u);
         // Only the entry is disturbed. The rest of the stroke still ends exactly where the
         // skeleton does.
         EXPECT_GE(std::abs(ink.strokes[0].front().y - 200), 2);
         EXPECT_EQ(ink.strokes[0].back().x, 320);
         EXPECT_EQ(ink.strokes[0].back().y, 200);
       }},
      {"a lift tail toward the next stroke, none after the last", &parallel, &SynthParams::tailProbability,
       [](const Ink& ink) {
         ASSERT_EQ(ink.strokes.size(), 2u);
         // The first line lies at y = 140 and the next stroke starts at y = 260. The tail must
         // visibly leave the line yet stop before the halfway point, 200, so that it cannot be
         // mistaken for a join.
         EXPECT_GT(ink.strokes[0].back().y, 143);
         EXPECT_LT(ink.strokes[0].back().y, 200);
         EXPECT_EQ(ink.strokes[1].front().x, 110);
         EXPECT_EQ(ink.strokes[1].back().x, 290);
         EXPECT_EQ(ink.strokes[1].back().y, 260);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SynthParams p = Plain();
    p.*c.kind = 1;
    c.check(Synthesize(*c.skeleton, p, 3));
  }
  // Dots far from each other stay apart.
  SynthParams merge = Plain();
  merge.dotMergeProbability = 1;
  // The probability is 1, so only the distance between the dots can be what keeps them apart.
  EXPECT_EQ(Synthesize(Strokes({{{0.1, 0.1}, {0.15, 0.15}}, {{0.8, 0.8}, {0.85, 0.85}}}), merge, 3).strokes.size(), 2u);

  // Joins of another path: a horizontal joined to a vertical below and left
  // of its right end. A shortcut cuts the horizontal short of x = 290, a
  // swing overshoots past it; both appear over the seeds.
  const Skeleton turn = Strokes({{{0.2, 0.3}, {0.8, 0.3}}, {{0.7, 0.4}, {0.7, 0.9}}});
  SynthParams join = Plain();
  join.joinProbability = 1;
  // This only selects the path of a join, so joinProbability has to be 1 as well or there would be
  // no join to shape.
  join.otherJoinProbability = 1;
  int cut = 0, overshot = 0;
  for (uint64_t seed = 0; seed < 24; ++seed) {
    const Ink ink = Synthesize(turn, join, seed);
    ASSERT_EQ(ink.strokes.size(), 1u);
    int right = 0;
    for (const Point& q : ink.strokes[0]) right = std::max(right, q.x);
    // One pixel of play on either side of 290 keeps rounding from counting as a cut or an
    // overshoot.
    cut += right < 289;
    overshot += right > 291;
    // Whatever the path between them, the outer ends of the two joined strokes do not move.
    EXPECT_EQ(ink.strokes[0].front().x, 110);
    EXPECT_EQ(ink.strokes[0].back().y, 320);
  }
  EXPECT_GE(cut, 4);
  EXPECT_GE(overshot, 4);

  // A wobbling pen leaves uneven steps where the even pen leaves even ones
  // (the middle of a straight stroke, where the even pen is at full speed).
  auto unevenness = [&](double wobble) {
    SynthParams p = Plain();
    p.speedWobble = wobble;
    const Stroke s = Synthesize(line, p, 4).strokes[0];
    double lo = 1e9, hi = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      // Only steps between x = 140 and 260 count. Nearer the ends, at 80 and 320, the pen is
      // speeding up or slowing down, and even a steady pen has uneven steps there.
      if (s[i].x < 140 || s[i + 1].x > 260) continue;
      lo = std::min(lo, Distance(s[i], s[i + 1]));
      hi = std::max(hi, Distance(s[i], s[i + 1]));
    }
    // The shortest step is never zero, because neighbouring points are never the same pixel.
    return hi / lo;
  };
  // Rounding to whole pixels makes even steps differ a little, so the ratio is not held to exactly
  // 1.
  EXPECT_LT(unevenness(0), 1.3);
  EXPECT_GT(unevenness(0.6), 1.6);
}

TEST(Synthesize, CursiveDistortsMoreThanNeat) {
  // Mean distance of the strokes' first points from where an undistorted
  // pen would start them, relative to the character size, and the mean
  // stroke count.
  auto measure = [](const SynthParams& style, double* strokes) {
    double sum = 0;
    int n = 0;
    *strokes = 0;
    for (uint64_t seed = 0; seed < 60; ++seed) {
      SynthParams p = style;
      // Size and place are set to those of Plain(), so the distances measure distortion only, and
      // dividing by 300 gives a fraction of the character size.
      p.sizeMin = p.sizeMax = 300;
      p.offsetMin = p.offsetMax = 50;
      // With these joins and swaps off, stroke i of the ink can be held against stroke i of the
      // plain one. The mean stroke count below uses the unchanged style, since there the joins are
      // the point.
      p.joinProbability = 0;
      p.swapProbability = 0;
      p.scaleSd = 0;
      const Ink ink = Synthesize(TestSkeleton(), p, seed);
      const Ink plain = Synthesize(TestSkeleton(), Plain(), seed);
      for (size_t i = 0; i < ink.strokes.size(); ++i, ++n)
        sum += Distance(ink.strokes[i].front(), plain.strokes[i].front()) / 300;
      *strokes += Synthesize(TestSkeleton(), style, seed).strokes.size() / 60.0;
    }
    return sum / n;
  };
  double neatStrokes, normalStrokes, cursiveStrokes;
  const double neat = measure(ParamsFor(Style::kNeat), &neatStrokes);
  const double normal = measure(ParamsFor(Style::kNormal), &normalStrokes);
  const double cursive = measure(ParamsFor(Style::kCursive), &cursiveStrokes);
  EXPECT_LT(neat, normal);
  EXPECT_LT(normal, cursive);
  // Neat must still distort something, on average over 0.6 of a pixel at size 300, while cursive
  // must stay legible, under 45 pixels.
  EXPECT_GT(neat, 0.002);
  EXPECT_LT(cursive, 0.15);
  // Sixty additions of 5 / 60 need not give exactly 5.
  EXPECT_NEAR(neatStrokes, 5.0, 1e-9);
  EXPECT_LT(cursiveStrokes, normalStrokes);
}

TEST(Synthesize, ChineseCursiveRunsMoreStrokesTogether) {
  // Neat and normal Chinese writing is the style's own; cursive joins more.
  for (Style style : {Style::kNeat, Style::kNormal})
    for (uint64_t seed = 0; seed < 5; ++seed)
      EXPECT_EQ(ToJsonLine(Synthesize(TestSkeleton(), ChineseParamsFor(style), seed)),
                ToJsonLine(Synthesize(TestSkeleton(), ParamsFor(style), seed)));
  size_t chinese = 0, other = 0;
  for (uint64_t seed = 0; seed < 80; ++seed) {
    chinese += Synthesize(TestSkeleton(), ChineseParamsFor(Style::kCursive), seed).strokes.size();
    other += Synthesize(TestSkeleton(), ParamsFor(Style::kCursive), seed).strokes.size();
  }
  // Over 80 inks this asks for a quarter of a stroke fewer per ink on average. The margin is added
  // on the left because subtracting unsigned totals could wrap around.
  EXPECT_LT(chinese + 20, other);
}

TEST(Synthesize, EntriesAndSeeds) {
  // A skeleton without strokes is refused with an exception; no empty ink is returned.
  EXPECT_THROW(Synthesize(Skeleton{}, ParamsFor(Style::kNormal), 1), std::invalid_argument);
  RepertoireEntry entry;
  entry.utf8 = "十";
  Skeleton a, b;
  a.strokes = {{{0.1, 0.5}, {0.9, 0.5}}};
  b.strokes = {{{0.5, 0.1}, {0.5, 0.9}}, {{0.1, 0.5}, {0.9, 0.5}}};
  entry.skeletons = {a, b};
  std::set<size_t> strokeCounts;
  for (uint64_t seed = 0; seed < 20; ++seed) {
    // Neat writing keeps the number of strokes, so the count alone tells whether the skeleton of
    // one stroke or that of two was used.
    const Ink ink = SynthesizeEntry(entry, ParamsFor(Style::kNeat), seed);
    EXPECT_EQ(ink.label, "十");
    strokeCounts.insert(ink.strokes.size());
  }
  EXPECT_EQ(strokeCounts.size(), 2u);  // both skeletons are used
  // The held-out set falls back to the training skeletons when it is empty.
  EXPECT_EQ(ToJsonLine(SynthesizeEntry(entry, ParamsFor(Style::kNeat), 5, SkeletonSet::kHeldOut)),
            ToJsonLine(SynthesizeEntry(entry, ParamsFor(Style::kNeat), 5)));
  Skeleton three;
  three.strokes = {{{0.1, 0.2}, {0.9, 0.2}}, {{0.1, 0.5}, {0.9, 0.5}}, {{0.1, 0.8}, {0.9, 0.8}}};
  entry.heldOutSkeletons = {three};
  for (uint64_t seed = 0; seed < 5; ++seed) {
    EXPECT_EQ(SynthesizeEntry(entry, ParamsFor(Style::kNeat), seed, SkeletonSet::kHeldOut).strokes.size(), 3u);
    // Adding held-out skeletons must not let them into the default set, whose inks still have one
    // or two strokes.
    EXPECT_LE(SynthesizeEntry(entry, ParamsFor(Style::kNeat), seed).strokes.size(), 2u);
  }
  std::set<uint64_t> seeds;
  for (int slot = 0; slot < 50; ++slot)
    for (int index = 0; index < 20; ++index) seeds.insert(SampleSeed(7, slot, index));
  // 50 slots x 20 indices with no collision, so no two samples of one run share a seed.
  EXPECT_EQ(seeds.size(), 1000u);
  EXPECT_NE(SampleSeed(7, 0, 0), SampleSeed(8, 0, 0));
  EXPECT_EQ(StyleFromName("cursive"), Style::kCursive);
  EXPECT_FALSE(StyleFromName("messy").has_value());
}

TEST(SynthCommand, WritesLabelledLinesAndReportsErrors) {
  // These rows come before the check for installed data, so they also run on machines without it.
  // Exit code 2 is for bad or conflicting options, 3 for stroke data that cannot be found.
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } errors[] = {
      {{"synth", "--chars", "永", "--data", "/nonexistent/stroke-data"}, 3},
      {{"synth", "--chars", "永", "--style", "messy"}, 2},
      {{"synth", "--group", "kanji"}, 2},
      {{"synth"}, 2},
      {{"synth", "--chars", "永", "--held-out", "--test-variant"}, 2},
  };
  for (const auto& e : errors) {
    const test::CliResult r = test::RunCli(e.args);
    EXPECT_EQ(r.exitCode, e.exitCode) << e.args.back() << ": " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  if (!DataAvailable(DataPaths::Default())) GTEST_SKIP() << "stroke data not installed (scripts/fetch-data)";
  // Half-width letters stand for their full-width forms; a character
  // outside the repertoire is reported and the others are still written.
  const test::CliResult r = test::RunCli({"synth", "--chars", "永a€", "--count", "2", "--seed", "4"});
  // Exit code 1 marks a partial success: some characters were written and at least one was
  // refused.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("€"), std::string::npos) << r.err;
  std::vector<std::string> labels;
  size_t start = 0;
  // Only text ended by a newline is taken as a line, so a last line without one would be missing
  // from the labels.
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const auto j = nlohmann::json::parse(r.out.substr(start, end - start));
    labels.push_back(j["label"]);
    EXPECT_FALSE(j["strokes"].empty());
  }
  // Inks come grouped by character in the order asked for, two of each, and € leaves no line at
  // all.
  EXPECT_EQ(labels, (std::vector<std::string>{"永", "永", "ａ", "ａ"}));
  // The held-out set's inks are other inks of the same characters.
  const test::CliResult held = test::RunCli({"synth", "--chars", "永a", "--count", "2", "--seed", "4", "--held-out"});
  EXPECT_EQ(held.exitCode, 0) << held.err;
  EXPECT_EQ(std::count(held.out.begin(), held.out.end(), '\n'), 4);
  // Both outputs hold four inks of the same characters, so it is the strokes that must differ.
  EXPECT_NE(held.out, r.out);
}

}  // namespace
}  // namespace orvo::tools
