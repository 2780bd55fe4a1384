// Synthetic handwriting: turns a character's stroke skeleton into an online
// ink that looks like quick tablet writing in screen pixels (y down, integer,
// a character of a few hundred pixels placed somewhere in a pad).
//
// The writing is made in this order, every random choice drawn from one
// seeded generator of our own (so the output is the same on every platform
// and library version):
//   1. writer habits (synth/habits.h): closed strokes started elsewhere,
//      short strokes reversed, neighbours swapped (crossing ones more
//      often), strokes run into the next where their ends meet, one
//      component scaled and shifted, drift, sloppy stroke ends; in the
//      held-out family only, runs of dots written as one (synth/fast_writing.h);
//   2. per-stroke distortion: each stroke is rotated and scaled about its
//      centre and shifted;
//   3. global affine distortion of the whole character about the box centre
//      (rotation, shear, aspect, slant);
//   4. a smooth elastic warp (a sum of low-frequency sine waves), and in the
//      held-out family only, strokes bowed sideways and local bulges and
//      pinches;
//   5. cursive joins: a stroke is run into the next one without pen-up with
//      joinProbability, through a curved connecting path (in the held-out
//      family also shortcuts and wide swings, entry ticks at stroke starts
//      and tails toward the next stroke where the pen lifts); corners are
//      rounded by cornerRounding;
//   6. end hooks: a short flick at a stroke's end with hookProbability;
//   7. the pen's speed along every stroke (slow at the start, the end and at
//      corners, fast on straight runs; in the held-out family also wobbling
//      along the stroke), sampled at a fixed time step, so points lie dense
//      where the pen is slow;
//   8. placement in the pad (a character pushed past its top or left edge
//      moves back inside whole), noise, and rounding to integer pixels; a
//      point that repeats the one before it is dropped.
#ifndef ORVO_TOOLS_SYNTH_SYNTH_H
#define ORVO_TOOLS_SYNTH_SYNTH_H

#include <cstdint>
#include <optional>
#include <string>

#include "common/ink.h"
#include "data/repertoire.h"

namespace orvo::tools {

enum class Style { kNeat, kNormal, kCursive };

// "neat", "normal", "cursive".
const char* StyleName(Style style);
std::optional<Style> StyleFromName(const std::string& name);

// All lengths in "em" are fractions of the character's box side; angles in
// degrees. "sd" marks the standard deviation of a normal deviate, "max" the
// bound of a uniform one in [-max, max].
struct SynthParams {
  // Placement: the side of the character box in pixels, uniform in
  // [sizeMin, sizeMax], and the box's top-left corner in the pad, x and y
  // each uniform in [offsetMin, offsetMax] pixels.
  double sizeMin = 150;
  double sizeMax = 400;
  double offsetMin = 20;
  double offsetMax = 200;

  // Global affine distortion about the box centre.
  double rotationMax = 4;  // degrees
  double shearMax = 0.10;  // x += shear * (y - centre)
  double aspectMax = 0.12; // x scale exp(+a), y scale exp(-a), a uniform
  double scaleSd = 0.04;   // overall scale exp(N(0, scaleSd))

  // Per-stroke distortion about the stroke's centre.
  double strokeShiftSd = 0.02;     // em, x and y independently
  double strokeRotationSd = 3;     // degrees
  double strokeScaleSd = 0.05;     // scale exp(N(0, strokeScaleSd))

  // Elastic warp: displacement of up to warpAmplitude em, made of waves of
  // up to warpFrequency cycles across the box.
  double warpAmplitude = 0.025;
  double warpFrequency = 1.5;

  // Speed model: a straight stroke of one em takes about emTime ms at full
  // speed; the pen starts and stops over accelLength em, and slows to
  // cornerSpeed (a fraction of full speed) at a 90-degree corner. Points are
  // taken every timeStep ms.
  double emTime = 160;
  double accelLength = 0.06;
  double cornerSpeed = 0.3;
  double timeStep = 8;
  double speedSd = 0.15;  // per-stroke speed factor exp(N(0, speedSd))

  // Noise: per-point positional noise, in pixels (before rounding).
  double noiseSd = 0.6;

  // Occasional habits.
  double hookProbability = 0.08;  // a stroke ends in a short flick
  double hookLength = 0.04;       // em
  double joinProbability = 0.05;  // a stroke runs into the next without pen-up
  double swapProbability = 0.03;  // two adjacent strokes change order
  double cornerRounding = 0.2;    // 0 keeps corners sharp, 1 rounds them fully

  // Writer habits on the skeleton (synth/habits.h).
  double loopRestartProbability = 0.3;   // a closed stroke starts elsewhere (either way)
  double reverseShortProbability = 0.05; // a dot or tick is written backwards
  double crossSwapProbability = 0.12;    // two adjacent crossing strokes change order
  double joinTurnProbability = 0.1;      // a stroke runs on into the next where they meet
  double componentProbability = 0.4;     // one side of a gap between components changes
  double componentScaleSd = 0.09;        // its scale exp(N(0, sd)) about its centre
  double componentShiftSd = 0.022;       // em, its shift in x and y
  double driftSd = 0.012;                // em: the last stroke drifts by N(0, sd) per axis
  double closureSd = 0.012;              // em: a stroke's end stops short or overshoots

  // The held-out family: distortions that no training style uses (all 0
  // there), so that a test set can hold a kind of variation out of training.
  double bowSd = 0;          // em: a stroke bows sideways by N(0, bowSd) at its middle
  int bumpCount = 0;         // local bulges or pinches of the whole character
  double bumpAmplitude = 0;  // em: the largest displacement of a bump
  // Fast writing's kinds (synth/fast_writing.h).
  double dotMergeProbability = 0;   // a run of dots (or a dot and the next stroke) as one
  double entryTickProbability = 0;  // the pen comes in at an angle at a stroke's start
  double entryTickLength = 0.025;   // em
  double otherJoinProbability = 0;  // a join takes a shortcut or a wide swing instead
  double tailProbability = 0;       // an unjoined stroke ends in a tail toward the next
  double tailLength = 0.04;         // em
  double speedWobble = 0;           // strength of the speed's variation along a stroke
};

// The settings of each style (placement is the same for all three:
// 150..400 px characters at 20..200 px from the pad's corner; hookLength
// 0.04, accelLength 0.06 and timeStep 8 ms as well):
//
//                     neat    normal  cursive
//   rotationMax       2       4       6
//   shearMax          0.05    0.10    0.18
//   aspectMax         0.06    0.12    0.15
//   scaleSd           0.03    0.04    0.05
//   strokeShiftSd     0.01    0.02    0.03
//   strokeRotationSd  1.5     3       5
//   strokeScaleSd     0.03    0.05    0.08
//   warpAmplitude     0.012   0.025   0.035
//   warpFrequency     1.2     1.5     1.8
//   emTime (ms)       220     160     110
//   cornerSpeed       0.25    0.3     0.45
//   speedSd           0.10    0.15    0.20
//   noiseSd (px)      0.4     0.6     0.8
//   hookProbability   0.03    0.08    0.15
//   joinProbability   0       0.05    0.35
//   swapProbability   0.01    0.03    0.06
//   cornerRounding    0.05    0.2     0.6
//   loopRestart...    0.15    0.3     0.4
//   reverseShort...   0.02    0.05    0.08
//   crossSwap...      0.05    0.12    0.15
//   joinTurn...       0       0.1     0.35
//   component...      0.2     0.4     0.5
//   componentScaleSd  0.05    0.09    0.12
//   componentShiftSd  0.012   0.022   0.03
//   driftSd           0.005   0.012   0.02
//   closureSd         0.005   0.012   0.02
SynthParams ParamsFor(Style style);

// The style's settings for Chinese characters: ParamsFor(style), and in the
// cursive style heavier joins and a looser shape, as fast Chinese writing
// runs most strokes together and lets them wander (digits, letters and
// symbols keep ParamsFor(style)):
//                         cursive
//   joinProbability       0.6
//   joinTurnProbability   0.5
//   cornerRounding        0.75
//   rotationMax           7.8
//   shearMax              0.286
//   aspectMax             0.195
//   warpAmplitude         0.0585
//   strokeShiftSd         0.049
//   strokeRotationSd      9.8
//   strokeScaleSd         0.112
//   componentScaleSd      0.15
//   componentShiftSd      0.04
SynthParams ChineseParamsFor(Style style);

// A distortion setting that training never uses, for test sets: the style's
// settings with 120..450 px characters at 5..260 px, 1.5 times the rotation,
// 1.4 times the warp amplitude and 0.4 more warp frequency, 1.25 times the
// stroke shifts, 1.3 times the noise and a 10 ms time step.
SynthParams TestParamsFor(Style style);

// The held-out family on top of TestParamsFor(style): strokes bowed by
// 0.02 em (sd), bulges or pinches over a radius of 0.15..0.3 em, and fast
// writing's kinds:
//                          neat    normal  cursive
//   bumpCount              2       2       3
//   bumpAmplitude (em)     0.03    0.03    0.04
//   dotMergeProbability    0.05    0.15    0.4
//   entryTickProbability   0.04    0.1     0.2
//   otherJoinProbability   0.5     0.5     0.5
//   tailProbability        0.03    0.1     0.3
//   speedWobble            0.2     0.3     0.45
//   joinProbability        as the style's, cursive 0.45
SynthParams HeldOutParamsFor(Style style);

// The harsh held-out family: HeldOutParamsFor(style) pulled further, for a
// check that flatters less: 1.5 times the rotation, shear, stroke shifts,
// rotations and scales, component changes and bows, 1.3 times the aspect,
// 1.4 times the warp amplitude, one more bump and 1.5 times its amplitude,
// corners 0.15 rounder, 1.6 times the joins (cursive 0.72) and 1.5 times
// the joined turns, dot merges, entry ticks and tails (at most 0.9 each),
// 1.3 times the speed wobble.
SynthParams HarshHeldOutParamsFor(Style style);

// Which of an entry's skeletons to write from: the training ones, or those
// of the held-out sources (the training ones when it has none).
enum class SkeletonSet { kTraining, kHeldOut };

// One ink of the skeleton; the label is left empty. The same skeleton,
// parameters and seed always give the same ink. Throws
// std::invalid_argument when the skeleton has no stroke.
Ink Synthesize(const Skeleton& skeleton, const SynthParams& params, uint64_t seed);

// One ink of a repertoire entry: picks one skeleton of the set from the
// seed, synthesizes it and sets the label to the entry's text.
Ink SynthesizeEntry(const RepertoireEntry& entry, const SynthParams& params, uint64_t seed,
                    SkeletonSet set = SkeletonSet::kTraining);

// A seed for sample `index` of slot `slot` under the run's seed (a hash of
// the three), so that every sample of a run has its own stream.
uint64_t SampleSeed(uint64_t runSeed, int slot, int index);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_SYNTH_SYNTH_H
