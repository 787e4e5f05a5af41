// One pass over every point of a lattice into a new lattice, for the colour
// conversions of whole cubes: the samples are read and written in storage
// order, in parallel ranges, without the per-point function objects and
// index checks of the general point loop.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "lut/color/LUTColorSpace.h"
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

// Points in a run of mappedLatticeByRuns.
inline constexpr size_t kLatticeRunPoints = 256;

// As mappedLattice, for maps whose steps go faster each over a run of points
// than all of them point after point (independent steps overlap in the
// processor): mapRun(in, out, count) maps `count` <= kLatticeRunPoints
// consecutive points. Unset points are mapped too (their red is NaN), then
// marked unset again.
template <class MapRun> LUTLattice mappedLatticeByRuns(const LUTLattice& source, const MapRun& mapRun) {
    constexpr size_t kPointsPerTask = 4096;
    const size_t points = source.pointCount();
    LUTSampleVector values(points * 3);
    const double* in = source.values().data();
    double* out = values.data();
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, points, kPointsPerTask), [&](const tbb::blocked_range<size_t>& range) {
            for (size_t first = range.begin(); first < range.end(); first += kLatticeRunPoints) {
                const size_t count = std::min(kLatticeRunPoints, range.end() - first);
                mapRun(in + 3 * first, out + 3 * first, count);
                for (size_t i = first; i < first + count; ++i)
                    if (std::isnan(in[3 * i])) {
                        out[3 * i] = std::numeric_limits<double>::quiet_NaN();
                        out[3 * i + 1] = out[3 * i + 2] = 0.0;
                    }
            }
        });
    return LUTLattice(source.size(), std::move(values));
}

// A cube of `source`'s size, bounds and meta properties holding `lattice`.
inline std::shared_ptr<LUT3D> cubeLike(const LUT3D& source, LUTLattice lattice) {
    auto cube = std::make_shared<LUT3D>(source.size(), source.inputLowerBound(), source.inputUpperBound(),
                                        std::move(lattice));
    cube->copyMetaPropertiesFromLUT(source);
    return cube;
}

// LUTMatrix3's product of a colour, operation for operation, with the colour
// rule (non-finite is 0.0) on the way in and out. With SSE2 the three rows
// run side by side in one register: lane i computes
// (m[i][0] r + m[i][1] g) + m[i][2] b in single precision, as the rows do.
class LUTSinglePrecisionProduct {
  public:
    explicit LUTSinglePrecisionProduct(const LUTMatrix3& matrix) : matrix_(matrix) {
#if defined(__SSE2__)
        for (int column = 0; column < 3; ++column)
            columns_[column] =
                _mm_setr_ps(matrix.at(0, column), matrix.at(1, column), matrix.at(2, column), 0.0f);
#endif
    }

    void operator()(const double* in, double* out) const {
#if defined(__SSE2__)
        const __m128d zero = _mm_setzero_pd();
        // x - x is 0 for finite x and NaN otherwise.
        __m128d redGreen = _mm_loadu_pd(in);
        redGreen = _mm_and_pd(redGreen, _mm_cmpeq_pd(_mm_sub_pd(redGreen, redGreen), zero));
        __m128d blue = _mm_load_sd(in + 2);
        blue = _mm_and_pd(blue, _mm_cmpeq_sd(_mm_sub_sd(blue, blue), zero));
        const __m128 channels = _mm_movelh_ps(_mm_cvtpd_ps(redGreen), _mm_cvtpd_ps(blue));
        const __m128 r = _mm_shuffle_ps(channels, channels, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 g = _mm_shuffle_ps(channels, channels, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 b = _mm_shuffle_ps(channels, channels, _MM_SHUFFLE(2, 2, 2, 2));
        __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(columns_[0], r), _mm_mul_ps(columns_[1], g)),
                              _mm_mul_ps(columns_[2], b));
        v = _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps()));
        _mm_storeu_pd(out, _mm_cvtps_pd(v));
        _mm_store_sd(out + 2, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
#else
        const LUTVector3 v = matrix_ * LUTVector3{static_cast<float>(LUTColor::finiteOrZero(in[0])),
                                                  static_cast<float>(LUTColor::finiteOrZero(in[1])),
                                                  static_cast<float>(LUTColor::finiteOrZero(in[2]))};
        for (size_t c = 0; c < 3; ++c)
            out[c] = LUTColor::finiteOrZero(v[c]);
#endif
    }

  private:
    LUTMatrix3 matrix_;
#if defined(__SSE2__)
    __m128 columns_[3];
#endif
};

} // namespace tintwell
