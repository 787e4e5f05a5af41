// The operators of a Common LUT Format ProcessList (and of its Autodesk
// sibling, CTF), as evaluated on one colour. Every operator holds its numbers
// with the bit depths already taken out: it maps normalised values (1.0 for
// the largest code of an integer depth) to normalised values, as OpenColorIO
// evaluates these files in floating point.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "lut/model/LUT3D.h"

namespace tintwell::clf {

enum class BitDepth { UInt8, UInt10, UInt12, UInt16, Float16, Float32 };

// "8i", "10i", "12i", "16i", "16f", "32f"; nothing for any other text.
std::optional<BitDepth> bitDepthNamed(std::string_view name);
const char* bitDepthName(BitDepth depth);
// The stored value that stands for 1.0: 255 for 8i ... 1 for the floats.
double bitDepthScale(BitDepth depth);

class Operator {
  public:
    virtual ~Operator() = default;
    virtual void apply(double* rgb) const = 0;
    // Whether each output channel depends on its own input only: a chain of
    // such operators is three curves.
    virtual bool isPerChannel() const { return false; }
};
using OperatorPtr = std::unique_ptr<Operator>;

// out = in * scale + offset, then held within the bounds it has.
struct RangeOperator final : Operator {
    double scale = 1.0, offset = 0.0;
    std::optional<double> lower, upper;
    void apply(double* rgb) const override;
    bool isPerChannel() const override { return true; }
};

// out = matrix * in + offset (the fourth column).
struct MatrixOperator final : Operator {
    std::array<std::array<double, 4>, 3> rows{};
    void apply(double* rgb) const override;
    bool isPerChannel() const override;
};

// Three curves over inputs 0 to 1, linear between entries, the input held
// within 0 to 1. A half-domain table has 65536 entries, entry i standing
// for the input whose half-float bits are i.
struct LUT1DOperator final : Operator {
    std::array<std::vector<double>, 3> curves;
    bool halfDomain = false;
    void apply(double* rgb) const override;
    bool isPerChannel() const override { return true; }
    double valueAt(size_t channel, double input) const;
};

// The inverse of curves: for each channel the input that a rising (or
// falling) curve maps to the given value, the value held within the
// curve's outputs.
struct InverseLUT1DOperator final : Operator {
    LUT1DOperator forward;
    void apply(double* rgb) const override;
    bool isPerChannel() const override { return true; }
    double inverseAt(size_t channel, double value) const;
};

// A lattice over inputs 0 to 1, each input held within 0 to 1.
struct LUT3DOperator final : Operator {
    LUTLattice lattice;
    bool trilinear = false;
    void apply(double* rgb) const override;
};

// The logarithmic and exponential curves, per channel parameters.
struct LogOperator final : Operator {
    enum class Style { Log10, Log2, AntiLog10, AntiLog2, LinToLog, LogToLin, CameraLinToLog, CameraLogToLin };
    struct Parameters {
        double base = 2.0, logSideSlope = 1.0, logSideOffset = 0.0, linSideSlope = 1.0, linSideOffset = 0.0;
        std::optional<double> linSideBreak, linearSlope;
    };
    Style style = Style::Log10;
    std::array<Parameters, 3> parameters{};
    void apply(double* rgb) const override;
    bool isPerChannel() const override { return true; }
    double valueAt(size_t channel, double input) const;
};

// Power curves: the basic ones, mirrored or passing negatives through, and
// the monitor curves with a linear segment near 0.
struct ExponentOperator final : Operator {
    enum class Style { Basic, BasicMirror, BasicPassThru, MonCurve, MonCurveMirror };
    Style style = Style::Basic;
    bool reverse = false;
    std::array<double, 3> exponent{1, 1, 1}, offset{0, 0, 0};
    void apply(double* rgb) const override;
    bool isPerChannel() const override { return true; }
    double valueAt(size_t channel, double input) const;
};

// ASC CDL: slope, offset, power, then saturation around Rec. 709 luma.
struct CDLOperator final : Operator {
    bool reverse = false;
    bool clamps = true;
    std::array<double, 3> slope{1, 1, 1}, offset{0, 0, 0}, power{1, 1, 1};
    double saturation = 1.0;
    void apply(double* rgb) const override;
    bool isPerChannel() const override { return saturation == 1.0; }
};

} // namespace tintwell::clf
