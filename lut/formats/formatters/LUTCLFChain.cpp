/*
 * Evaluates a ProcessList's operator chain into one LUT1D or LUT3D by sending evenly spaced
 * colours through every operator in order. naturalSizeOfChain picks the size from the chain's
 * tables. domainOfChain finds the input range by undoing the per-channel affine steps that lead to
 * the first table's interval. LUTFromChain ties these together: it gives curves when isCurvesChain
 * holds and a cube otherwise. A lone lattice of matching size is moved out of the chain rather
 * than resampled, so that chain must not be applied again after the call.
 */
#include "lut/formats/formatters/LUTCLFChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <tbb/parallel_for.h>

#include "lut/formats/formatters/LUTHalfFloatCurves.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell::clf {

namespace {

// Curves over a half domain, and inverse tables (whose inputs fall unevenly,
// at their entries' values), are sampled evenly at this many entries.
constexpr size_t kUnevenCurveSize = 4096;

// Null when the operator is of another kind; the kind tests below are chains of these casts.
template <class Kind> const Kind* as(const OperatorPtr& op) {
    return dynamic_cast<const Kind*>(op.get());
}

// The three table kinds. Any other step that is not a Range or a diagonal Matrix, met before one
// of these, makes channelDomain give up.
bool isTable(const OperatorPtr& op) {
    return as<LUT1DOperator>(op) || as<InverseLUT1DOperator>(op) || as<LUT3DOperator>(op);
}

// What a table holds a channel's input within; nothing for a half-domain
// table, which takes every input.
std::optional<EvaluationDomain> inputIntervalOf(const OperatorPtr& op, size_t channel) {
    // A plain LUT1D takes 0 to 1, the EvaluationDomain default.
    if (const auto* curves = as<LUT1DOperator>(op))
        return curves->halfDomain ? std::nullopt : std::optional<EvaluationDomain>(EvaluationDomain{});
    if (const auto* inverse = as<InverseLUT1DOperator>(op)) {
        if (inverse->forward.halfDomain) return std::nullopt;
        const auto& curve = inverse->forward.curves[channel];
        // The inverse's inputs are the forward curve's outputs, so its interval runs from the
        // smallest entry to the largest: entries 0.1, 0.6, 0.4 give 0.1 to 0.6. A flat curve gives
        // no interval.
        const auto [low, high] = std::minmax_element(curve.begin(), curve.end());
        if (!(*high > *low)) return std::nullopt;
        return EvaluationDomain{*low, *high};
    }
    if (as<LUT3DOperator>(op)) return EvaluationDomain{};
    return std::nullopt;
}

// The input of one channel that the affine steps ahead of the first table
// bring to the ends of its interval, or to the ends of a range that clamps
// both ends.
std::optional<EvaluationDomain> channelDomain(const std::vector<OperatorPtr>& chain, size_t channel) {
    // The affine steps seen so far, composed: a channel input x reaches the next operator as x *
    // scale + offset.
    double scale = 1.0, offset = 0.0;
    for (const OperatorPtr& op : chain) {
        if (const auto* range = as<RangeOperator>(op)) {
            // The range is applied after the running map, so (x * s + o) * rs + ro becomes the new
            // scale and offset.
            scale *= range->scale, offset = offset * range->scale + range->offset;
            // Beyond the inputs a range clamps at both ends, nothing after it
            // changes.
            if (range->lower && range->upper && scale > 0.0)
                return EvaluationDomain{(*range->lower - offset) / scale, (*range->upper - offset) / scale};
            continue;
        }
        // Only a diagonal matrix keeps the channel alone; its diagonal entry scales the channel
        // and its fourth column adds to it.
        if (const auto* matrix = as<MatrixOperator>(op); matrix && matrix->isPerChannel()) {
            const double m = matrix->rows[channel][channel];
            scale *= m, offset = offset * m + matrix->rows[channel][3];
            continue;
        }
        // A Log, Exponent, CDL or mixing matrix before the first table is not affine, so no input
        // range can be carried back through it.
        if (!isTable(op)) return std::nullopt;
        const auto interval = inputIntervalOf(op, channel);
        // A zero or negative total scale would collapse or swap the two ends.
        if (!interval || !(scale > 0.0)) return std::nullopt;
        // A Range of scale 2 and offset 0.5 before a LUT1D gives (0 - 0.5) / 2 = -0.25 to (1 -
        // 0.5) / 2 = 0.25.
        return EvaluationDomain{(interval->lower - offset) / scale, (interval->upper - offset) / scale};
    }
    // A chain with no table and no Range clamping both ends ends here.
    return std::nullopt;
}

// Twelve significant digits: the domain a file means ("-0.25"), not the
// rounding of the steps that lead to it.
double meantValue(double value) {
    char text[32];
    // Printing at twelve significant digits and parsing back turns a value such as
    // -0.2500000000000001 into -0.25.
    std::snprintf(text, sizeof text, "%.12g", value);
    return std::strtod(text, nullptr);
}

// Only called for a curves chain, where every step is per-channel, so one grey input x through the
// chain gives all three curves at once. Sample i is at lower + (upper - lower) * i / (size - 1),
// so size must be 2 or more.
LUTPtr curvesFromChain(const std::vector<OperatorPtr>& chain, size_t size, EvaluationDomain domain) {
    LUT1D::Curve red(size), green(size), blue(size);
    for (size_t i = 0; i < size; ++i) {
        const double x = domain.lower + (domain.upper - domain.lower) * double(i) / double(size - 1);
        double rgb[3] = {x, x, x};
        for (const OperatorPtr& op : chain)
            op->apply(rgb);
        red[i] = rgb[0], green[i] = rgb[1], blue[i] = rgb[2];
    }
    return LUT1D::LUT1DWithRedCurve(std::move(red), std::move(green), std::move(blue), domain.lower,
                                    domain.upper);
}

LUTPtr cubeFromChain(const std::vector<OperatorPtr>& chain, size_t size, EvaluationDomain domain) {
    LUTSampleVector samples(3 * size * size * size);
    const double step = (domain.upper - domain.lower) / double(size - 1);
    // Each blue slice is filled by its own task and writes only its own samples; the index ((b *
    // size + g) * size + r) * 3 keeps red fastest. Operators are applied through their const
    // apply.
    tbb::parallel_for(size_t{0}, size, [&](size_t b) {
        for (size_t g = 0; g < size; ++g)
            for (size_t r = 0; r < size; ++r) {
                double rgb[3] = {domain.lower + step * double(r), domain.lower + step * double(g),
                                 domain.lower + step * double(b)};
                for (const OperatorPtr& op : chain)
                    op->apply(rgb);
                double* point = &samples[((b * size + g) * size + r) * 3];
                point[0] = rgb[0], point[1] = rgb[1], point[2] = rgb[2];
            }
    });
    return std::make_shared<LUT3D>(size, domain.lower, domain.upper, LUTLattice(size, std::move(samples)));
}

} // namespace

// Every step per-channel and at least one LUT1D or InverseLUT1D. An empty chain fails the second
// test, and a chain of only Range, diagonal Matrix, Log and Exponent steps is per-channel but
// still gives a cube.
bool isCurvesChain(const std::vector<OperatorPtr>& chain) {
    const bool perChannel =
        std::all_of(chain.begin(), chain.end(), [](const OperatorPtr& op) { return op->isPerChannel(); });
    const bool holdsCurves = std::any_of(chain.begin(), chain.end(), [](const OperatorPtr& op) {
        return as<LUT1DOperator>(op) || as<InverseLUT1DOperator>(op);
    });
    return perChannel && holdsCurves;
}

EvaluationDomain domainOfChain(const std::vector<OperatorPtr>& chain) {
    std::optional<EvaluationDomain> domain;
    // The union of the three channels' ranges, so every channel's reachable inputs are covered. A
    // channel with no range gives the 0 to 1 default for all three.
    for (size_t channel = 0; channel < 3; ++channel) {
        const auto mine = channelDomain(chain, channel);
        if (!mine) return {};
        domain = domain ? EvaluationDomain{std::min(domain->lower, mine->lower),
                                           std::max(domain->upper, mine->upper)}
                        : *mine;
    }
    // All three channels returned a range here, so domain is set.
    const EvaluationDomain meant{meantValue(domain->lower), meantValue(domain->upper)};
    // A non-finite or empty range falls back to 0 to 1.
    if (!std::isfinite(meant.lower) || !std::isfinite(meant.upper) || !(meant.upper > meant.lower)) return {};
    return meant;
}

size_t naturalSizeOfChain(const std::vector<OperatorPtr>& chain) {
    size_t curves = 0, cube = 0;
    for (const OperatorPtr& op : chain) {
        if (const auto* table = as<LUT1DOperator>(op))
            curves = std::max(curves, table->halfDomain ? kUnevenCurveSize : table->curves[0].size());
        if (const auto* inverse = as<InverseLUT1DOperator>(op))
            curves = std::max({curves, kUnevenCurveSize, inverse->forward.curves[0].size()});
        if (const auto* lattice = as<LUT3DOperator>(op)) cube = std::max(cube, lattice->lattice.size());
    }
    // The size is that of the longest table in the chain; for a cube it is the largest lattice
    // size.
    if (isCurvesChain(chain)) return curves;
    return cube ? cube : kDefaultCubeSize;
}

LUTPtr LUTFromChain(std::vector<OperatorPtr>& chain, std::optional<size_t> chosenSize) {
    // A chosen size overrides the natural one. For a lone lattice, choosing its own size still
    // lets it be moved.
    const size_t size = chosenSize.value_or(naturalSizeOfChain(chain));
    if (chain.size() == 1) {
        // A lone lattice is the LUT itself at its own size.
        if (auto* lattice = dynamic_cast<LUT3DOperator*>(chain[0].get());
            lattice && lattice->lattice.size() == size)
            return std::make_shared<LUT3D>(size, 0.0, 1.0, std::move(lattice->lattice));
        // Half-domain curves alone keep their uneven sampling's detail.
        if (const auto* curves = as<LUT1DOperator>(chain[0]); curves && curves->halfDomain && !chosenSize)
            return LUT1DFromHalfIndexedCurves({curves->curves.begin(), curves->curves.end()}, 0.0);
    }
    // Reached only after the lone-table cases, which keep their table's own domain.
    const EvaluationDomain domain = domainOfChain(chain);
    if (isCurvesChain(chain)) return curvesFromChain(chain, size, domain);
    return cubeFromChain(chain, size, domain);
}

} // namespace tintwell::clf
