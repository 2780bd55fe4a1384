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

// Two rows of the alignment (row i in slot i % 2); scratch of every call.
extern ElasticCell g_elasticRows[2][150];

// Distance of the sample to the prototype, at least 1000. Both sets hold
// 1..150 points (endCount) with grid coordinates; neither is modified.
int32_t ElasticDistance(const SegmentSet* prototype, const SegmentSet* sample);

// The same distance over point sequences already read out: point k of the
// prototype is (px[k], py[k]), k < m, and of the sample (sx[k], sy[k]),
// k < n; 1 <= m, n <= 150, coordinates 0..63.
int32_t ElasticPointDistance(const int32_t* px, const int32_t* py, int32_t m, const int32_t* sx,
                             const int32_t* sy, int32_t n);

}  // namespace orvo

#endif  // ORVO_FINE_ELASTIC_H
