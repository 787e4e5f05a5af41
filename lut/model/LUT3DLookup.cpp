#include "lut/model/LUT3DLookup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TINTWELL_HAS_X86 1
#endif

#include "lut/model/LUT1D.h"
#include "lut/model/LUTHelpers.h"

namespace tintwell {

// --- one colour at a time ----------------------------------------------------------

namespace {

// One axis of a trilinear lookup: the two lattice indices around the input
// and the fraction between them.
struct AxisPosition {
    size_t low, high;
    double fraction;
};

AxisPosition axisPosition(double index, size_t top) {
    const auto low = static_cast<size_t>(std::floor(index));
    const size_t high = low < top ? low + 1 : top;
    return {low, high, index - static_cast<double>(low)};
}

// The lattice index of one channel, as LUT3D::colorAtColor computes it: over
// the lattice's own domain, which for a cube with a 1D shaper is the range of
// the shaper's outputs.
double latticeIndex(const LUT3D& cube, double value) {
    const double top = static_cast<double>(cube.size() - 1);
    const double lower = cube.latticeInputLowerBound(), upper = cube.latticeInputUpperBound();
    const double clamped = clampValue(LUTColor::finiteOrZero(value), lower, upper);
    return clampValue(remapValue(clamped, lower, upper, 0.0, top), 0.0, top);
}

} // namespace

LUTColor LUT3DTrilinearColorAtColor(const LUT3D& cube, const LUTColor& color) {
    if (cube.size() < 2) return cube.colorAtColor(color);
    // The shaper comes first, as in LUT3D::colorAtColor.
    const LUTColor shaped = cube.hasShaper() ? cube.shaper()->colorAtColor(color) : color;
    const size_t top = cube.size() - 1;
    const AxisPosition x = axisPosition(latticeIndex(cube, shaped.red()), top);
    const AxisPosition y = axisPosition(latticeIndex(cube, shaped.green()), top);
    const AxisPosition z = axisPosition(latticeIndex(cube, shaped.blue()), top);
    const LUTLattice& lattice = cube.latticeArray();
    double result[3];
    for (int c = 0; c < 3; ++c) {
        // Unset points read as 0, as in the tetrahedral lookup.
        auto at = [&](size_t ri, size_t gi, size_t bi) {
            const double value = lattice.pointer(ri, gi, bi)[c];
            return std::isnan(value) ? 0.0 : value;
        };
        auto alongRed = [&](size_t gi, size_t bi) {
            return at(x.low, gi, bi) + x.fraction * (at(x.high, gi, bi) - at(x.low, gi, bi));
        };
        auto alongGreen = [&](size_t bi) {
            const double low = alongRed(y.low, bi);
            return low + y.fraction * (alongRed(y.high, bi) - low);
        };
        const double low = alongGreen(z.low);
        result[c] = low + z.fraction * (alongGreen(z.high) - low);
    }
    return {result[0], result[1], result[2]};
}

// --- many pixels at once ---------------------------------------------------------
//
// The lattice positions and weights of four pixels at a time are worked out
// in vector registers; each pixel's corners are then read as whole points
// (red, green and blue in one load) and weighted in one vector. Every lane
// performs the scalar definitions' operations in their order, so the results
// are the same bits. RGBA float pixels are read and written in place; other
// layouts, and cubes with a shaper, go through a block of channel planes.

namespace {

constexpr size_t kBlockPixels = 64;

struct Block {
    alignas(32) double red[kBlockPixels];
    alignas(32) double green[kBlockPixels];
    alignas(32) double blue[kBlockPixels];
    // Red, green, blue and an unused lane per pixel.
    alignas(32) double results[kBlockPixels * 4];
};

// What the vector code needs of the cube.
struct Geometry {
    const double* samples;
    double lower, upper, top, size;
    // Inputs are divided by the domain's width; a power of two (the usual
    // width of 1) is multiplied by its exact reciprocal instead, which rounds
    // the same.
    double range;
    bool exactReciprocal;
    bool checkUnset;
    LUT3DInterpolation interpolation;
};

bool isPowerOfTwo(double value) {
    int exponent;
    return std::isnormal(value) && std::frexp(value, &exponent) == 0.5 && std::isnormal(1.0 / value);
}

bool hasUnsetSamples(const LUTLattice& lattice) {
    return std::any_of(lattice.values().begin(), lattice.values().end(),
                       [](double v) { return std::isnan(v); });
}

[[maybe_unused]] bool processorHasAVX2() {
#ifdef TINTWELL_HAS_X86
    static const bool hasAVX2 = __builtin_cpu_supports("avx2");
    return hasAVX2;
#else
    return false;
#endif
}

} // namespace

#ifdef TINTWELL_HAS_X86

namespace {

struct Constants {
    __m256d zero, one, three, top, lower, upper, divisor, infinity, sign;
    __m256d strideG, strideB, size;
    __m256i firstThreeLanes;
};

__attribute__((target("avx2"))) Constants constantsFor(const Geometry& geometry) {
    return {_mm256_setzero_pd(),
            _mm256_set1_pd(1.0),
            _mm256_set1_pd(3.0),
            _mm256_set1_pd(geometry.top),
            _mm256_set1_pd(geometry.lower),
            _mm256_set1_pd(geometry.upper),
            _mm256_set1_pd(geometry.exactReciprocal ? 1.0 / geometry.range : geometry.range),
            _mm256_set1_pd(INFINITY),
            _mm256_set1_pd(-0.0),
            _mm256_set1_pd(3.0 * geometry.size),
            _mm256_set1_pd(3.0 * geometry.size * geometry.size),
            _mm256_set1_pd(geometry.size),
            _mm256_setr_epi64x(-1, -1, -1, 0)};
}

// finiteOrZero, lane by lane.
__attribute__((target("avx2"))) inline __m256d finiteOrZero4(__m256d value, const Constants& k) {
    const __m256d magnitude = _mm256_andnot_pd(k.sign, value);
    return _mm256_and_pd(value, _mm256_cmp_pd(magnitude, k.infinity, _CMP_LT_OQ));
}

// The lattice index of four inputs, as latticeIndex: finite, clamped to the
// lattice's domain, remapped onto 0..top with remapValue's operations and
// clamped again. remapValue's final "+ 0.0" only turns -0 into +0, which the
// clamp at 0 does as well.
template <bool ExactReciprocal>
__attribute__((target("avx2"))) inline __m256d latticeIndex4(__m256d value, const Constants& k) {
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(finiteOrZero4(value, k), k.lower), k.upper);
    const __m256d scaled = _mm256_mul_pd(k.top, _mm256_sub_pd(clamped, k.lower));
    const __m256d index =
        ExactReciprocal ? _mm256_mul_pd(scaled, k.divisor) : _mm256_div_pd(scaled, k.divisor);
    return _mm256_min_pd(_mm256_max_pd(index, k.zero), k.top);
}

// The red, green and blue of the point at `offset`, unset (NaN) samples read
// as 0 when the lattice may have any; the fourth lane is not read and holds 0.
template <bool CheckUnset>
__attribute__((target("avx2"))) inline __m256d point(const double* samples, int offset, const Constants& k) {
    const __m256d value = _mm256_maskload_pd(samples + offset, k.firstThreeLanes);
    if constexpr (!CheckUnset) return value;
    return _mm256_andnot_pd(_mm256_cmp_pd(value, value, _CMP_UNORD_Q), value);
}

__attribute__((target("avx2"))) inline __m256d lerp4(__m256d low, __m256d high, __m256d fraction) {
    return _mm256_add_pd(low, _mm256_mul_pd(fraction, _mm256_sub_pd(high, low)));
}

// mask ? ifTrue : ifFalse
__attribute__((target("avx2"))) inline __m256d choose(__m256d mask, __m256d ifTrue, __m256d ifFalse) {
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}

__attribute__((target("avx2"))) inline __m256d greater(__m256d a, __m256d b) {
    return _mm256_cmp_pd(a, b, _CMP_GT_OQ);
}

__attribute__((target("avx2"))) inline void storeOffsets(__m256d offsets, int* out) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(offsets));
}

// The sample offset of lattice point (r, g, b): ((b * size + g) * size + r) * 3.
__attribute__((target("avx2"))) inline __m256d pointOffset(__m256d r, __m256d g, __m256d b,
                                                           const Constants& k) {
    return _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(b, k.size), g), k.size), r),
                         k.three);
}

// The offset from a lower index to the upper one along an axis whose points
// lie `stride` samples apart: none at the last point.
__attribute__((target("avx2"))) inline __m256d stepAbove(__m256d low, __m256d stride, const Constants& k) {
    return _mm256_and_pd(_mm256_cmp_pd(low, k.top, _CMP_LT_OQ), stride);
}

// LUTLattice::tetrahedral for four pixels at lattice indices (ir, ig, ib).
// Its six cases walk from the lower corner along the axis with the largest
// fraction, then the middle one; the weights are the differences of the
// sorted fractions. The axis choices follow its comparisons exactly, so ties
// pick the same corners.
template <bool CheckUnset>
__attribute__((target("avx2"))) inline void
tetrahedral4(__m256d ir, __m256d ig, __m256d ib, const double* samples, const Constants& k, double* results) {
    const __m256d r0 = _mm256_floor_pd(ir), g0 = _mm256_floor_pd(ig), b0 = _mm256_floor_pd(ib);
    const __m256d x = _mm256_sub_pd(ir, r0), y = _mm256_sub_pd(ig, g0), z = _mm256_sub_pd(ib, b0);
    // Upper corners are the ceilings: on a lattice point both corners coincide.
    const __m256d stepR = _mm256_mul_pd(_mm256_sub_pd(_mm256_ceil_pd(ir), r0), k.three);
    const __m256d stepG = _mm256_mul_pd(_mm256_sub_pd(_mm256_ceil_pd(ig), g0), k.strideG);
    const __m256d stepB = _mm256_mul_pd(_mm256_sub_pd(_mm256_ceil_pd(ib), b0), k.strideB);
    const __m256d xy = greater(x, y), xz = greater(x, z), yz = greater(y, z), zy = greater(z, y),
                  zx = greater(z, x);
    const __m256d first = choose(xy, choose(xz, stepR, stepB), choose(zy, stepB, stepG));
    const __m256d last = choose(xy, choose(yz, stepB, stepG), choose(zy, stepR, choose(zx, stepR, stepB)));
    const __m256d base = pointOffset(r0, g0, b0, k);
    const __m256d top = _mm256_add_pd(base, _mm256_add_pd(_mm256_add_pd(stepR, stepG), stepB));
    alignas(16) int lowOffsets[4], firstOffsets[4], secondOffsets[4], topOffsets[4];
    storeOffsets(base, lowOffsets);
    storeOffsets(_mm256_add_pd(base, first), firstOffsets);
    storeOffsets(_mm256_sub_pd(top, last), secondOffsets);
    storeOffsets(top, topOffsets);
    const __m256d largest = _mm256_max_pd(_mm256_max_pd(x, y), z);
    const __m256d smallest = _mm256_min_pd(_mm256_min_pd(x, y), z);
    const __m256d middle = _mm256_max_pd(_mm256_min_pd(x, y), _mm256_min_pd(_mm256_max_pd(x, y), z));
    alignas(32) double w0[4], wa[4], wb[4], w3[4];
    _mm256_store_pd(w0, _mm256_sub_pd(k.one, largest));
    _mm256_store_pd(wa, _mm256_sub_pd(largest, middle));
    _mm256_store_pd(wb, _mm256_sub_pd(middle, smallest));
    _mm256_store_pd(w3, smallest);
    for (int p = 0; p < 4; ++p) {
        __m256d sum = _mm256_mul_pd(_mm256_set1_pd(w0[p]), point<CheckUnset>(samples, lowOffsets[p], k));
        sum = _mm256_add_pd(
            sum, _mm256_mul_pd(_mm256_set1_pd(wa[p]), point<CheckUnset>(samples, firstOffsets[p], k)));
        sum = _mm256_add_pd(
            sum, _mm256_mul_pd(_mm256_set1_pd(wb[p]), point<CheckUnset>(samples, secondOffsets[p], k)));
        sum = _mm256_add_pd(
            sum, _mm256_mul_pd(_mm256_set1_pd(w3[p]), point<CheckUnset>(samples, topOffsets[p], k)));
        // The colour the scalar lookup returns is made finite.
        _mm256_store_pd(results + 4 * p, finiteOrZero4(sum, k));
    }
}

// LUT3DTrilinearColorAtColor for four pixels at lattice indices (ir, ig, ib):
// the upper index is one above the lower one except at the last point, where
// both are the last point.
template <bool CheckUnset>
__attribute__((target("avx2"))) inline void
trilinear4(__m256d ir, __m256d ig, __m256d ib, const double* samples, const Constants& k, double* results) {
    const __m256d r0 = _mm256_floor_pd(ir), g0 = _mm256_floor_pd(ig), b0 = _mm256_floor_pd(ib);
    alignas(32) double fr[4], fg[4], fb[4];
    _mm256_store_pd(fr, _mm256_sub_pd(ir, r0));
    _mm256_store_pd(fg, _mm256_sub_pd(ig, g0));
    _mm256_store_pd(fb, _mm256_sub_pd(ib, b0));
    alignas(16) int base[4], stepR[4], stepG[4], stepB[4];
    storeOffsets(pointOffset(r0, g0, b0, k), base);
    storeOffsets(stepAbove(r0, k.three, k), stepR);
    storeOffsets(stepAbove(g0, k.strideG, k), stepG);
    storeOffsets(stepAbove(b0, k.strideB, k), stepB);
    for (int p = 0; p < 4; ++p) {
        const __m256d x = _mm256_set1_pd(fr[p]), y = _mm256_set1_pd(fg[p]), z = _mm256_set1_pd(fb[p]);
        const int o = base[p], dr = stepR[p], dg = stepG[p], db = stepB[p];
#define TINTWELL_CORNER(offset) point<CheckUnset>(samples, offset, k)
        const __m256d c00 = lerp4(TINTWELL_CORNER(o), TINTWELL_CORNER(o + dr), x);
        const __m256d c10 = lerp4(TINTWELL_CORNER(o + dg), TINTWELL_CORNER(o + dg + dr), x);
        const __m256d c01 = lerp4(TINTWELL_CORNER(o + db), TINTWELL_CORNER(o + db + dr), x);
        const __m256d c11 = lerp4(TINTWELL_CORNER(o + db + dg), TINTWELL_CORNER(o + db + dg + dr), x);
#undef TINTWELL_CORNER
        const __m256d result = lerp4(lerp4(c00, c10, y), lerp4(c01, c11, y), z);
        _mm256_store_pd(results + 4 * p, finiteOrZero4(result, k));
    }
}

// Four pixels' red, green and blue (any finite or non-finite values) to
// their results, four doubles per pixel.
template <LUT3DInterpolation Interpolation, bool CheckUnset, bool ExactReciprocal>
__attribute__((target("avx2"))) inline void lookUp4(__m256d red, __m256d green, __m256d blue,
                                                    const double* samples, const Constants& k,
                                                    double* results) {
    const __m256d ir = latticeIndex4<ExactReciprocal>(red, k), ig = latticeIndex4<ExactReciprocal>(green, k),
                  ib = latticeIndex4<ExactReciprocal>(blue, k);
    if constexpr (Interpolation == LUT3DInterpolation::Trilinear)
        trilinear4<CheckUnset>(ir, ig, ib, samples, k, results);
    else
        tetrahedral4<CheckUnset>(ir, ig, ib, samples, k, results);
}

template <LUT3DInterpolation Interpolation, bool CheckUnset, bool ExactReciprocal>
__attribute__((target("avx2"))) void lookUpPlanes(Block& block, size_t count, const Geometry& geometry) {
    const Constants k = constantsFor(geometry);
    for (size_t i = 0; i < count; i += 4)
        lookUp4<Interpolation, CheckUnset, ExactReciprocal>(
            _mm256_load_pd(block.red + i), _mm256_load_pd(block.green + i), _mm256_load_pd(block.blue + i),
            geometry.samples, k, block.results + 4 * i);
}

// Whole groups of four RGBA float pixels, alpha copied through; answers how
// many pixels were done.
template <LUT3DInterpolation Interpolation, bool CheckUnset, bool ExactReciprocal>
__attribute__((target("avx2"))) size_t lookUpRGBAFloat(const float* in, float* out, size_t count,
                                                       const Geometry& geometry) {
    const Constants k = constantsFor(geometry);
    const size_t whole = count / 4 * 4;
    for (size_t i = 0; i < whole; i += 4) {
        const float* source = in + 4 * i;
        __m128 pixels[4], planes[4];
        for (int p = 0; p < 4; ++p)
            pixels[p] = planes[p] = _mm_loadu_ps(source + 4 * p);
        _MM_TRANSPOSE4_PS(planes[0], planes[1], planes[2], planes[3]);
        alignas(32) double results[16];
        lookUp4<Interpolation, CheckUnset, ExactReciprocal>(
            _mm256_cvtps_pd(planes[0]), _mm256_cvtps_pd(planes[1]), _mm256_cvtps_pd(planes[2]),
            geometry.samples, k, results);
        for (int p = 0; p < 4; ++p) {
            const __m128 colour = _mm256_cvtpd_ps(_mm256_load_pd(results + 4 * p));
            _mm_storeu_ps(out + 4 * (i + p), _mm_blend_ps(colour, pixels[p], 0b1000));
        }
    }
    return whole;
}

// Every combination of interpolation and flags, compiled once each.
struct Kernels {
    void (*planes)(Block&, size_t, const Geometry&);
    size_t (*rgbaFloat)(const float*, float*, size_t, const Geometry&);
};

template <LUT3DInterpolation Interpolation, bool CheckUnset, bool ExactReciprocal>
constexpr Kernels kernelsOf{&lookUpPlanes<Interpolation, CheckUnset, ExactReciprocal>,
                            &lookUpRGBAFloat<Interpolation, CheckUnset, ExactReciprocal>};

const Kernels& kernelsFor(const Geometry& geometry) {
    constexpr auto S = LUT3DInterpolation::Tetrahedral, T = LUT3DInterpolation::Trilinear;
    static constexpr Kernels table[8] = {kernelsOf<S, false, false>, kernelsOf<S, false, true>,
                                         kernelsOf<S, true, false>,  kernelsOf<S, true, true>,
                                         kernelsOf<T, false, false>, kernelsOf<T, false, true>,
                                         kernelsOf<T, true, false>,  kernelsOf<T, true, true>};
    const int which = (geometry.interpolation == T ? 4 : 0) + (geometry.checkUnset ? 2 : 0) +
                      (geometry.exactReciprocal ? 1 : 0);
    return table[which];
}

} // namespace

#endif

namespace {

// The block's channel planes, through the shaper when the cube has one, and
// padded with zeros to a whole number of vectors.
template <class Sample>
size_t loadBlock(const LUT3D& cube, const Sample* in, size_t count, size_t channels, Block& block) {
    for (size_t i = 0; i < count; ++i) {
        const Sample* pixel = in + i * channels;
        block.red[i] = pixel[0], block.green[i] = pixel[1], block.blue[i] = pixel[2];
    }
    if (cube.hasShaper()) {
        const LUT1D& shaper = *cube.shaper();
        for (size_t i = 0; i < count; ++i) {
            const LUTColor shaped =
                shaper.colorAtColor(LUTColor(block.red[i], block.green[i], block.blue[i]));
            block.red[i] = shaped.red(), block.green[i] = shaped.green(), block.blue[i] = shaped.blue();
        }
    }
    const size_t padded = (count + 3) / 4 * 4;
    for (size_t i = count; i < padded; ++i)
        block.red[i] = block.green[i] = block.blue[i] = 0.0;
    return padded;
}

template <class Sample>
void storeBlock(const Block& block, const Sample* in, Sample* out, size_t count, size_t channels) {
    for (size_t i = 0; i < count; ++i) {
        Sample* pixel = out + i * channels;
        const double* result = block.results + 4 * i;
        pixel[0] = static_cast<Sample>(result[0]);
        pixel[1] = static_cast<Sample>(result[1]);
        pixel[2] = static_cast<Sample>(result[2]);
        if (channels == 4) pixel[3] = in[i * channels + 3];
    }
}

} // namespace

LUT3DLookup::LUT3DLookup(const LUT3D& cube, LUT3DInterpolation interpolation, size_t pixelCount)
    : cube_(cube), interpolation_(interpolation) {
    // Sample offsets are 32-bit in the vector code: the largest lattice has
    // 3 * 256^3 samples, well within them.
    vectorised_ = processorHasAVX2() && cube.size() >= 2;
    // Looking for unset points costs about as much as looking up one pixel
    // per point; it pays only when there are at least that many pixels.
    const LUTLattice& lattice = cube.latticeArray();
    checkUnset_ = !vectorised_ || pixelCount < lattice.pointCount() || hasUnsetSamples(lattice);
}

LUTColor LUT3DLookup::colorAtColor(const LUTColor& color) const {
    if (interpolation_ == LUT3DInterpolation::Trilinear) return LUT3DTrilinearColorAtColor(cube_, color);
    return cube_.colorAtColor(color);
}

template <class Sample>
void LUT3DLookup::apply(const Sample* in, Sample* out, size_t count, size_t channels) const {
    size_t done = 0;
#ifdef TINTWELL_HAS_X86
    if (vectorised_) {
        const double lower = cube_.latticeInputLowerBound(), upper = cube_.latticeInputUpperBound();
        const Geometry geometry{cube_.latticeArray().values().data(),
                                lower,
                                upper,
                                static_cast<double>(cube_.size() - 1),
                                static_cast<double>(cube_.size()),
                                upper - lower,
                                isPowerOfTwo(upper - lower),
                                checkUnset_,
                                interpolation_};
        const Kernels& kernels = kernelsFor(geometry);
        if constexpr (std::is_same_v<Sample, float>)
            if (channels == 4 && !cube_.hasShaper()) done = kernels.rgbaFloat(in, out, count, geometry);
        Block block;
        for (; done < count; done += std::min(kBlockPixels, count - done)) {
            const size_t pixels = std::min(kBlockPixels, count - done);
            const Sample* source = in + done * channels;
            const size_t padded = loadBlock(cube_, source, pixels, channels, block);
            kernels.planes(block, padded, geometry);
            storeBlock(block, source, out + done * channels, pixels, channels);
        }
    }
#endif
    for (size_t i = done; i < count; ++i) {
        const Sample* pixel = in + i * channels;
        const LUTColor color = colorAtColor(LUTColor(pixel[0], pixel[1], pixel[2]));
        Sample* target = out + i * channels;
        target[0] = static_cast<Sample>(color.red());
        target[1] = static_cast<Sample>(color.green());
        target[2] = static_cast<Sample>(color.blue());
        if (channels == 4) target[3] = pixel[3];
    }
}

template void LUT3DLookup::apply<float>(const float*, float*, size_t, size_t) const;
template void LUT3DLookup::apply<double>(const double*, double*, size_t, size_t) const;

} // namespace tintwell
