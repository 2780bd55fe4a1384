// The synthetic handwriting's random numbers: xoshiro256** seeded through
// splitmix64, with uniform and normal deviates computed here (never the
// standard library's distributions, whose output differs between library
// versions), so that a seed gives the same ink everywhere.
#ifndef ORVO_TOOLS_SYNTH_RANDOM_H
#define ORVO_TOOLS_SYNTH_RANDOM_H

#include <cmath>
#include <cstdint>

namespace orvo::tools {

// One step of splitmix64: advances `state` and returns a well-mixed word.
inline uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Random {
 public:
  explicit Random(uint64_t seed) {
    for (uint64_t& word : s_) word = SplitMix64(seed);
  }

  uint64_t Next() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }

  // Uniform in [0, 1), 53 bits.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [lo, hi).
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // Uniform in [-bound, bound).
  double Symmetric(double bound) { return Uniform(-bound, bound); }
  // True with probability p.
  bool Chance(double p) { return Uniform() < p; }
  // Uniform integer in [0, n), n > 0.
  uint64_t Below(uint64_t n) { return Next() % n; }

  // Standard normal deviate (Box-Muller; one value per call).
  double Normal() {
    const double u1 = 1.0 - Uniform();  // (0, 1]
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }
  double Normal(double sd) { return sd * Normal(); }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
};

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_SYNTH_RANDOM_H
