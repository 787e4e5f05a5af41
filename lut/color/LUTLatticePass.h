// One pass over every point of a lattice into a new lattice, for the colour
// conversions of whole cubes: the samples are read and written in storage
// order, in parallel ranges, without the per-point function objects and
// index checks of the general point loop.
#pragma once

#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "lut/model/LUT3D.h"

namespace tintwell {

// Each set point of `source` through mapPoint(const double* in, double* out)
// (three channels each); unset points stay unset.
template <class MapPoint> LUTLattice mappedLattice(const LUTLattice& source, const MapPoint& mapPoint) {
    constexpr size_t kPointsPerTask = 4096;
    const size_t points = source.pointCount();
    LUTSampleVector values(points * 3);
    const double* in = source.values().data();
    double* out = values.data();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, points, kPointsPerTask),
                      [&](const tbb::blocked_range<size_t>& range) {
                          for (size_t i = range.begin(); i != range.end(); ++i) {
                              const double* p = in + 3 * i;
                              double* q = out + 3 * i;
                              if (std::isnan(p[0])) {
                                  // The blank lattice's mark: NaN red, zero green and blue.
                                  q[0] = std::numeric_limits<double>::quiet_NaN();
                                  q[1] = q[2] = 0.0;
                                  continue;
                              }
                              mapPoint(p, q);
                          }
                      });
    return LUTLattice(source.size(), std::move(values));
}

} // namespace tintwell
