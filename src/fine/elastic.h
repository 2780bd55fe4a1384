// Elastic, band-limited alignment of two segment sets read as point
// sequences (point 2k = start of segment k, point 2k+1 = its end).
//
// Rows are the prototype's m points, columns the sample's n points. Each row
// visits a band of at most 10 columns around the diagonal; a cell keeps the
// predecessor path of smallest average cost (DistanceTable, 1000 x length
// scale). Only diagonal steps lengthen a path, and a diagonal step into an
// odd row (a prototype segment end) and an even column (a sample segment
// start) is refused. The distance is the final cell's cost / length.
#ifndef ORVO_FINE_ELASTIC_H
#define ORVO_FINE_ELASTIC_H

#include <cstdint>

#include "fine/segment_record.h"

namespace orvo {

struct ElasticCell {
  int32_t cost;    // accumulated DistanceTable values
  int32_t length;  // 1 + number of diagonal steps
};

// The working rows of one alignment: row i, column j at cells[(i % 2) x
// kColumns + j + 1] (At), with room for the marks the kernel leaves on
// both sides of a band. Scratch that the caller owns (on its stack, or in a
// search record), so that alignments on several threads never share rows;
// after a distance is computed the rows hold the last two rows' band cells,
// cells next to each band (one on the left, at least two on the right) hold
// the empty mark {0, 0}, and every other cell holds that mark or what it held
// before.
struct ElasticRows {
  static constexpr int32_t kColumns = kMaxEndCount + 13;
  ElasticCell cells[2 * kColumns];
  const ElasticCell& At(int32_t row, int32_t column) const { return cells[(row & 1) * kColumns + column + 1]; }
};

// The rows of two alignments measured together (ElasticPointDistancePair),
// cell by cell side by side.
struct ElasticRowPair {
  ElasticCell cells[2 * ElasticRows::kColumns * 2];
  const ElasticCell& At(int lane, int32_t row, int32_t column) const {
    return cells[((row & 1) * ElasticRows::kColumns + column + 1) * 2 + lane];
  }
};

// Distance of the sample to the prototype, at least 1000. Both sets hold
// 1..kMaxEndCount points (endCount) with grid coordinates; neither is
// modified.
// Works in rows of its own.
int32_t ElasticDistance(const SegmentSet* prototype, const SegmentSet* sample);
int32_t ElasticDistance(const SegmentSet* prototype, const SegmentSet* sample, ElasticRows* rows);

// Whether every cross product of the average-cost comparison of an m x n
// alignment stays below 2^31: a cost is below (m + n - 1) x 89101 and a
// length at most min(m, n), and (m + n - 1) x min(m, n) x 89101 < 2^31 =
// 24101.6... x 89101. Then 32-bit products decide as 64-bit ones would.
inline bool ElasticProductsFitInt32(int32_t m, int32_t n) {
  return (m + n - 1) * (m < n ? m : n) <= 24101;  // <= 299 x 150, no overflow
}

// The same distance over point sequences already read out: point k of the
// prototype is (px[k], py[k]), k < m, and of the sample (sx[k], sy[k]),
// k < n; 1 <= m, n <= kMaxEndCount, coordinates 0..63. Works in `rows`.
int32_t ElasticPointDistance(const int32_t* px, const int32_t* py, int32_t m, const int32_t* sx,
                             const int32_t* sy, int32_t n, ElasticRows* rows);

// The same in the rows of a pair (its first half serves).
int32_t ElasticPointDistance(const int32_t* px, const int32_t* py, int32_t m, const int32_t* sx,
                             const int32_t* sy, int32_t n, ElasticRowPair* rows);

// ElasticPointDistance of two prototypes with the same point count m
// against one sample, into distance[0] and distance[1]: the two alignments
// run interleaved, which a processor overlaps. Works in `rows`.
void ElasticPointDistancePair(const int32_t* const px[2], const int32_t* const py[2], int32_t m, const int32_t* sx,
                              const int32_t* sy, int32_t n, ElasticRowPair* rows, int32_t distance[2]);

}  // namespace orvo

#endif  // ORVO_FINE_ELASTIC_H
