/*
 * Implements the cube lookup kernel and the filter that builds it. A kernel copies the lattice
 * colours into three per-channel float tables of at least two points per side. For trilinear
 * lookup it also builds an interleaved pair table. apply chooses the AVX2 path once per process
 * when the processor supports it, and otherwise the scalar samplePixel loop. Both paths map each
 * channel through (value - lower) * inverseRange, clamp it, scale it to lattice coordinates, pick
 * the cell's lower corner, and interpolate trilinearly or tetrahedrally; alpha is carried through.
 * The filter reads its named inputs, builds the kernel eagerly, and appends it to the input image
 * as a row kernel.
 */
#include "lut/preview/LUTCubeFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Gates every vector path. On other architectures only the scalar apply is compiled.
#define TINTWELL_HAS_X86 1
#endif

#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// NaN becomes 0, like a value below the range.
inline float clamp01(float value) {
    // A comparison with NaN is false, so NaN takes the 0 branch.
    const float low = value > 0.0f ? value : 0.0f;
    return low < 1.0f ? low : 1.0f;
}

inline float lerp(float a, float b, float f) {
    return a + f * (b - a);
}

// The lattice cell of one pixel: the index of its lower corner and the
// fractions along each axis.
struct Cell {
    // The flat table index of the cell's lower corner, red stride 1, green n, blue n*n.
    int base;
    float fr, fg, fb;
};

} // namespace

LUTCubeKernel::LUTCubeKernel(size_t size, LUTInterpolation interpolation, double lower, double upper)
    : size_(size), interpolation_(interpolation), lower_(static_cast<float>(lower)),
      inverseRange_(static_cast<float>(1.0 / (upper - lower))) {
    // The negated test also rejects NaN bounds.
    if (!(upper > lower)) raisef("FilterInputError", "The cube's domain %g to %g is empty", lower, upper);
    // A one-point cube becomes a two-point cube of the same colour.
    tableSize_ = static_cast<int>(std::max<size_t>(size, 2));
}

LUTCubeKernel::LUTCubeKernel(size_t size, const Bytes& entries, LUTInterpolation interpolation, double lower,
                             double upper)
    : LUTCubeKernel(size, interpolation, lower, upper) {
    // Checked after the delegating constructor, so an empty domain is reported before a bad size.
    if (size < 1 || size > kMaximumSize)
        raisef("FilterInputError", "A cube of %zu points per side is outside 1 to %zu", size, kMaximumSize);
    // Each point takes a 16-byte stride, and only the first 12 bytes (r, g, b) are read. At most
    // 64^3 * 16 = 4,194,304 bytes are needed.
    if (entries.size() < size * size * size * 16)
        raisef("FilterInputError", "Cube data of %zu bytes is too short for %zu points per side",
               entries.size(), size);
    fillTables(
        [&](size_t index, float* rgb) { std::memcpy(rgb, entries.data() + index * 16, 3 * sizeof(float)); });
}

// Has no upper size limit, unlike the public constructor.
LUTCubeKernel LUTCubeKernel::latticeKernel(const LUT3D& cube, LUTInterpolation interpolation) {
    if (cube.size() < 1) raise("FilterInputError", "A cube without points has nothing to look up");
    LUTCubeKernel kernel(cube.size(), interpolation, cube.latticeInputLowerBound(),
                         cube.latticeInputUpperBound());
    // Affects only lookups; filling ignores it.
    kernel.nonFiniteAsZero_ = true;
    const double* samples = cube.latticeArray().values().data();
    kernel.fillTables([samples](size_t index, float* rgb) {
        for (int c = 0; c < 3; ++c) {
            const double sample = samples[index * 3 + c];
            // NaN samples become 0. Infinite samples pass through as float infinities.
            rgb[c] = std::isnan(sample) ? 0.0f : static_cast<float>(sample);
        }
    });
    return kernel;
}

template <class PointReader> void LUTCubeKernel::fillTables(const PointReader& point) {
    // With size_ 1 and n 2, every min() below picks source 0, so all eight table points get the
    // one colour. For size_ of 2 or more, n equals size_ and the mins change nothing.
    const size_t size = size_, n = static_cast<size_t>(tableSize_);
    red_.resize(n * n * n), green_.resize(n * n * n), blue_.resize(n * n * n);
    for (size_t b = 0; b < n; ++b)
        for (size_t g = 0; g < n; ++g)
            for (size_t r = 0; r < n; ++r) {
                const size_t source =
                    ((std::min(b, size - 1) * size + std::min(g, size - 1)) * size + std::min(r, size - 1));
                float entry[3];
                point(source, entry);
                const size_t k = (b * n + g) * n + r;
                red_[k] = entry[0], green_[k] = entry[1], blue_[k] = entry[2];
            }
    // Tetrahedral lookup reads only the planar tables.
    if (interpolation_ != LUTInterpolation::Trilinear) return;
    // The last point of a row has no next point: lookups never start there.
    redPairs_.assign(n * n * n * 8, 0.0f);
    for (size_t k = 0; k < n * n * n; ++k)
        for (size_t half = 0; half < 2 && k + half < n * n * n; ++half) {
            float* target = &redPairs_[k * 8 + half * 4];
            target[0] = red_[k + half], target[1] = green_[k + half], target[2] = blue_[k + half];
        }
}

// Works in place on r, g and b. pixel[3] is never touched, so alpha passes through.
void LUTCubeKernel::samplePixel(float* pixel) const {
    const int n = tableSize_;
    const float scale = static_cast<float>(n - 1);
    auto axis = [&](float value, float& fraction) {
        if (nonFiniteAsZero_ && !std::isfinite(value)) value = 0.0f;
        const float position = clamp01((value - lower_) * inverseRange_) * scale;
        // Capping the index at n-2 keeps index + 1 inside the table. An input at the top of the
        // domain then lands on the upper corner: for n = 17, position 16 gives index 15 and
        // fraction 1.
        const int index = std::min(static_cast<int>(position), n - 2);
        fraction = position - static_cast<float>(index);
        return index;
    };
    Cell cell{};
    const int ir = axis(pixel[0], cell.fr), ig = axis(pixel[1], cell.fg), ib = axis(pixel[2], cell.fb);
    cell.base = ir + ig * n + ib * n * n;
    const int dr = 1, dg = n, db = n * n;
    const float* tables[3] = {red_.data(), green_.data(), blue_.data()};
    // Lerps along red at the four green/blue corners, then along green, then along blue. The AVX2
    // trilinear loop keeps this exact order.
    if (interpolation_ == LUTInterpolation::Trilinear) {
        for (int c = 0; c < 3; ++c) {
            const float* t = tables[c] + cell.base;
            const float c00 = lerp(t[0], t[dr], cell.fr), c10 = lerp(t[dg], t[dg + dr], cell.fr);
            const float c01 = lerp(t[db], t[db + dr], cell.fr),
                        c11 = lerp(t[db + dg], t[db + dg + dr], cell.fr);
            pixel[c] = lerp(lerp(c00, c10, cell.fg), lerp(c01, c11, cell.fg), cell.fb);
        }
        return;
    }
    // Tetrahedral: walk from the lower corner along the axis with the largest
    // fraction, then the middle one, to the upper corner.
    const float fmax = std::max(std::max(cell.fr, cell.fg), cell.fb);
    const float fmin = std::min(std::min(cell.fr, cell.fg), cell.fb);
    // The median of the three fractions.
    const float fmid = std::max(std::min(cell.fr, cell.fg), std::min(std::max(cell.fr, cell.fg), cell.fb));
    // Ties for the largest fraction prefer red, then green. Ties for the smallest prefer blue,
    // then green, so the walk always visits distinct corners.
    const int first = cell.fr == fmax ? dr : (cell.fg == fmax ? dg : db);
    const int last = cell.fb == fmin ? db : (cell.fg == fmin ? dg : dr);
    const int top = dr + dg + db;
    // For fr = 0.7, fg = 0.2, fb = 0.5, first is red and last is green. The weights are 0.3, 0.2,
    // 0.3 and 0.2 (summing to 1) on corners base, base+1, base+1+n*n and base+top.
    const float w0 = 1.0f - fmax, wa = fmax - fmid, wb = fmid - fmin, w3 = fmin;
    for (int c = 0; c < 3; ++c) {
        const float* t = tables[c] + cell.base;
        // The sum is built in this fixed order so the AVX2 tetrahedral loop, which adds in the
        // same order, gives the same bits.
        float sum = w0 * t[0];
        sum = sum + wa * t[first];
        sum = sum + wb * t[top - last];
        pixel[c] = sum + w3 * t[top];
    }
}

void LUTCubeKernel::applyScalar(const float* in, float* out, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
        float pixel[4];
        // Copying through a local lets `in` and `out` be the same buffer.
        std::memcpy(pixel, in + i * 4, sizeof pixel);
        samplePixel(pixel);
        std::memcpy(out + i * 4, pixel, sizeof pixel);
    }
}

#ifdef TINTWELL_HAS_X86

namespace {

// Eight pixels with each channel in its own register: lane i holds pixel i.
struct Planar8 {
    __m256 r, g, b, a;
};

__attribute__((target("avx2"))) Planar8 loadPixels8(const float* rgba) {
    __m128 p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = _mm_loadu_ps(rgba + 4 * i);
    // Each 4x4 transpose turns four RGBA pixels into four channel vectors. The halves are then
    // joined so pixels 0-3 sit in the low lanes and 4-7 in the high lanes.
    _MM_TRANSPOSE4_PS(p[0], p[1], p[2], p[3]);
    _MM_TRANSPOSE4_PS(p[4], p[5], p[6], p[7]);
    return {_mm256_set_m128(p[4], p[0]), _mm256_set_m128(p[5], p[1]), _mm256_set_m128(p[6], p[2]),
            _mm256_set_m128(p[7], p[3])};
}

__attribute__((target("avx2"))) void storePixels8(float* rgba, const Planar8& v) {
    __m128 lo[4] = {_mm256_castps256_ps128(v.r), _mm256_castps256_ps128(v.g), _mm256_castps256_ps128(v.b),
                    _mm256_castps256_ps128(v.a)};
    __m128 hi[4] = {_mm256_extractf128_ps(v.r, 1), _mm256_extractf128_ps(v.g, 1),
                    _mm256_extractf128_ps(v.b, 1), _mm256_extractf128_ps(v.a, 1)};
    // The inverse of loadPixels8: it splits the lanes back into two groups of four and transposes
    // each into RGBA pixels.
    _MM_TRANSPOSE4_PS(lo[0], lo[1], lo[2], lo[3]);
    _MM_TRANSPOSE4_PS(hi[0], hi[1], hi[2], hi[3]);
    for (int i = 0; i < 4; ++i)
        _mm_storeu_ps(rgba + 4 * i, lo[i]);
    for (int i = 0; i < 4; ++i)
        _mm_storeu_ps(rgba + 16 + 4 * i, hi[i]);
}

// Same operations as the scalar axis(): non-finite values to 0 where asked,
// into the domain, clamp (NaN to 0), scale, truncate, keep the index below
// the last point, fraction.
template <bool NonFiniteAsZero>
__attribute__((target("avx2"))) __m256i axis8(__m256 value, __m256 lower, __m256 inverseRange, __m256 scale,
                                              __m256i maxIndex, __m256& fraction) {
    if constexpr (NonFiniteAsZero) {
        const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), value);
        // An ordered compare is false for NaN as well as for infinities, so the mask zeroes NaN
        // and plus or minus infinity alike.
        value = _mm256_and_ps(value, _mm256_cmp_ps(magnitude, _mm256_set1_ps(INFINITY), _CMP_LT_OQ));
    }
    const __m256 relative = _mm256_mul_ps(_mm256_sub_ps(value, lower), inverseRange);
    // When a NaN is compared, max_ps returns its second operand, so NaN becomes 0 as in clamp01.
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(relative, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    const __m256 position = _mm256_mul_ps(clamped, scale);
    // Positions are non-negative here, so truncation equals floor, matching the scalar cast.
    const __m256i index = _mm256_min_epi32(_mm256_cvttps_epi32(position), maxIndex);
    fraction = _mm256_sub_ps(position, _mm256_cvtepi32_ps(index));
    return index;
}

__attribute__((target("avx2"))) inline __m256 lerp8(__m256 a, __m256 b, __m256 f) {
    return _mm256_add_ps(a, _mm256_mul_ps(f, _mm256_sub_ps(b, a)));
}

__attribute__((target("avx2"))) inline __m128 lerp4(__m128 a, __m128 b, __m128 f) {
    return _mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a)));
}

__attribute__((target("avx2"))) inline __m256 gather(const float* table, __m256i index) {
    return _mm256_i32gather_ps(table, index, 4);
}

// blendv chooses by each lane's sign bit. Compare masks are all ones or all zeros, so whole lanes
// are chosen.
__attribute__((target("avx2"))) inline __m256i select(__m256 mask, __m256i ifTrue, __m256i ifFalse) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(ifFalse), _mm256_castsi256_ps(ifTrue), mask));
}

// The cell of eight pixels: lower-corner table indices and fractions.
struct Cells8 {
    __m256i base;
    __m256 fr, fg, fb;
};

template <bool NonFiniteAsZero>
__attribute__((target("avx2"))) inline Cells8 cells8(const Planar8& v, int n, float lower,
                                                     float inverseRange) {
    const __m256 scale = _mm256_set1_ps(static_cast<float>(n - 1));
    const __m256 low = _mm256_set1_ps(lower), inverse = _mm256_set1_ps(inverseRange);
    const __m256i maxIndex = _mm256_set1_epi32(n - 2);
    Cells8 cells;
    const __m256i ir = axis8<NonFiniteAsZero>(v.r, low, inverse, scale, maxIndex, cells.fr),
                  ig = axis8<NonFiniteAsZero>(v.g, low, inverse, scale, maxIndex, cells.fg),
                  ib = axis8<NonFiniteAsZero>(v.b, low, inverse, scale, maxIndex, cells.fb);
    cells.base = _mm256_add_epi32(_mm256_add_epi32(ir, _mm256_mullo_epi32(ig, _mm256_set1_epi32(n))),
                                  _mm256_mullo_epi32(ib, _mm256_set1_epi32(n * n)));
    return cells;
}

} // namespace

template <bool NonFiniteAsZero>
__attribute__((target("avx2"))) void LUTCubeKernel::applyTetrahedralAVX2(const float* in, float* out,
                                                                         size_t count) const {
    const int n = tableSize_;
    const __m256i dr = _mm256_set1_epi32(1), dg = _mm256_set1_epi32(n), db = _mm256_set1_epi32(n * n);
    const __m256i top = _mm256_set1_epi32(1 + n + n * n);
    const float* tables[3] = {red_.data(), green_.data(), blue_.data()};
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Planar8 v = loadPixels8(in + i * 4);
        const Cells8 cell = cells8<NonFiniteAsZero>(v, n, lower_, inverseRange_);
        const __m256 fr = cell.fr, fg = cell.fg, fb = cell.fb;
        const __m256 fmax = _mm256_max_ps(_mm256_max_ps(fr, fg), fb);
        const __m256 fmin = _mm256_min_ps(_mm256_min_ps(fr, fg), fb);
        const __m256 fmid = _mm256_max_ps(_mm256_min_ps(fr, fg), _mm256_min_ps(_mm256_max_ps(fr, fg), fb));
        // The nested selects reproduce the scalar tie order for `first` and `last`.
        const __m256i first = select(_mm256_cmp_ps(fr, fmax, _CMP_EQ_OQ), dr,
                                     select(_mm256_cmp_ps(fg, fmax, _CMP_EQ_OQ), dg, db));
        const __m256i last = select(_mm256_cmp_ps(fb, fmin, _CMP_EQ_OQ), db,
                                    select(_mm256_cmp_ps(fg, fmin, _CMP_EQ_OQ), dg, dr));
        const __m256 w0 = _mm256_sub_ps(_mm256_set1_ps(1.0f), fmax), wa = _mm256_sub_ps(fmax, fmid),
                     wb = _mm256_sub_ps(fmid, fmin), w3 = fmin;
        const __m256i ia = _mm256_add_epi32(cell.base, first);
        const __m256i ib2 = _mm256_add_epi32(cell.base, _mm256_sub_epi32(top, last));
        const __m256i i3 = _mm256_add_epi32(cell.base, top);
        __m256 result[3];
        for (int c = 0; c < 3; ++c) {
            __m256 sum = _mm256_mul_ps(w0, gather(tables[c], cell.base));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(wa, gather(tables[c], ia)));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(wb, gather(tables[c], ib2)));
            result[c] = _mm256_add_ps(sum, _mm256_mul_ps(w3, gather(tables[c], i3)));
        }
        storePixels8(out + i * 4, {result[0], result[1], result[2], v.a});
    }
    // The count % 8 pixels that remain go through the scalar loop.
    applyScalar(in + i * 4, out + i * 4, count - i);
}

// Each pixel reads its cell as four pairs of points along red (one load
// each), lerps the pairs along red two at a time, the two results along
// green, and those along blue: the scalar loop's operations in its order.
template <bool NonFiniteAsZero>
__attribute__((target("avx2"))) void LUTCubeKernel::applyTrilinearAVX2(const float* in, float* out,
                                                                       size_t count) const {
    const int n = tableSize_;
    const float* pairs = redPairs_.data();
    // The pair table holds 8 floats per point, so the green and blue strides grow by 8.
    const int dg = 8 * n, db = 8 * n * n;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const Planar8 v = loadPixels8(in + i * 4);
        const Cells8 cell = cells8<NonFiniteAsZero>(v, n, lower_, inverseRange_);
        alignas(32) int base[8];
        alignas(32) float fr[8], fg[8], fb[8];
        // Shifting left by 3 multiplies the lower-corner index by 8 to address the pair table.
        _mm256_store_si256(reinterpret_cast<__m256i*>(base), _mm256_slli_epi32(cell.base, 3));
        _mm256_store_ps(fr, cell.fr), _mm256_store_ps(fg, cell.fg), _mm256_store_ps(fb, cell.fb);
        alignas(32) float alpha[8];
        _mm256_store_ps(alpha, v.a);
        for (int p = 0; p < 8; ++p) {
            const float* t = pairs + base[p];
            const __m256 lowG = _mm256_loadu_ps(t), highG = _mm256_loadu_ps(t + dg);
            const __m256 lowB = _mm256_loadu_ps(t + db), highB = _mm256_loadu_ps(t + db + dg);
            const __m256 x = _mm256_set1_ps(fr[p]), y = _mm256_set1_ps(fg[p]);
            // [c00 | c10] and [c01 | c11]: along red at the low and high green.
            const __m256 nearB = lerp8(_mm256_permute2f128_ps(lowG, highG, 0x20),
                                       _mm256_permute2f128_ps(lowG, highG, 0x31), x);
            const __m256 farB = lerp8(_mm256_permute2f128_ps(lowB, highB, 0x20),
                                      _mm256_permute2f128_ps(lowB, highB, 0x31), x);
            // [along green at the low blue | at the high blue].
            const __m256 alongG = lerp8(_mm256_permute2f128_ps(nearB, farB, 0x20),
                                        _mm256_permute2f128_ps(nearB, farB, 0x31), y);
            const __m128 colour =
                lerp4(_mm256_castps256_ps128(alongG), _mm256_extractf128_ps(alongG, 1), _mm_set1_ps(fb[p]));
            // The pair table's fourth slot holds 0, so the input alpha is inserted into lane 3 of
            // the result.
            _mm_storeu_ps(out + 4 * (i + p), _mm_insert_ps(colour, _mm_set_ss(alpha[p]), 0x30));
        }
    }
    applyScalar(in + i * 4, out + i * 4, count - i);
}

// The non-finite choice is made once per call, so the per-pixel loop carries no branch for it.
__attribute__((target("avx2"))) void LUTCubeKernel::applyAVX2(const float* in, float* out,
                                                              size_t count) const {
    if (interpolation_ == LUTInterpolation::Trilinear) {
        if (nonFiniteAsZero_) return applyTrilinearAVX2<true>(in, out, count);
        return applyTrilinearAVX2<false>(in, out, count);
    }
    if (nonFiniteAsZero_) return applyTetrahedralAVX2<true>(in, out, count);
    applyTetrahedralAVX2<false>(in, out, count);
}

void LUTCubeKernel::apply(const float* in, float* out, size_t count) const {
    // Probed once per process, at the first call.
    static const bool hasAVX2 = __builtin_cpu_supports("avx2");
    if (hasAVX2) return applyAVX2(in, out, count);
    applyScalar(in, out, count);
}

#else

void LUTCubeKernel::apply(const float* in, float* out, size_t count) const {
    applyScalar(in, out, count);
}

#endif

// --- the filter ---------------------------------------------------------------

void LUTCubeFilter::setDefaults() {
    // The two-point identity cube: point i has red = bit 0, green = bit 1 and blue = bit 2, which
    // follows the red-fastest order. For example, i = 5 gives (1, 0, 1).
    Bytes identity(8 * 16);
    for (size_t i = 0; i < 8; ++i) {
        const float entry[4] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), 1.0f};
        std::memcpy(identity.data() + i * 16, entry, sizeof entry);
    }
    setValue("inputCubeDimension", 2.0);
    setValue("inputCubeData", std::move(identity));
    setValue("inputInterpolation", 0.0);
    setValue("inputDomainLowerBound", 0.0);
    setValue("inputDomainUpperBound", 1.0);
    if (withColorSpace_) setValue("inputColorSpace", std::string(kDeviceRGBColorSpace));
}

LUTFilterImagePtr LUTCubeFilter::outputImage() const {
    const LUTFilterImagePtr input = inputImage();
    const double dimension = numberInput("inputCubeDimension");
    // Checked as a double before the cast, so NaN and 64.5 are rejected. A fraction such as 2.5
    // passes and truncates to 2.
    if (!(dimension >= 1 && dimension <= LUTCubeKernel::kMaximumSize))
        raisef("FilterInputError", "%s: \"inputCubeDimension\" %f is outside 1 to 64", filterName().c_str(),
               dimension);
    // Any value other than exactly 1 means trilinear.
    const auto interpolation = numberInput("inputInterpolation") == 1.0 ? LUTInterpolation::Tetrahedral
                                                                        : LUTInterpolation::Trilinear;
    // The kernel is built here, so bad cube data raises when the output image is requested, not at
    // render time. The lambda holds the shared pointer for as long as the image keeps its kernel.
    auto kernel = std::make_shared<const LUTCubeKernel>(
        static_cast<size_t>(dimension), dataInput("inputCubeData"), interpolation,
        numberInput("inputDomainLowerBound"), numberInput("inputDomainUpperBound"));
    // The engine's working colour space is the image's own: looking up in
    // it needs no conversion, so the colour space only labels the result.
    auto colorSpace = withColorSpace_ ? colorSpaceInput("inputColorSpace") : input->colorSpace();
    return LUTFilterImage::imageByApplyingKernel(
        input, [kernel](const float* in, float* out, size_t count) { kernel->apply(in, out, count); },
        std::move(colorSpace));
}

} // namespace tintwell
