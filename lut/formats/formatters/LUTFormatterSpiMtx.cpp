/*
 * Reads and writes Imageworks matrix files: twelve numbers, three rows of three coefficients each
 * followed by a scaled offset. Reading turns the numbers into an AffineMap and samples that map
 * onto a cube over 0 to 1 with kReadCubeSize points per side, so what comes back is a lattice, not
 * the map itself. Writing goes the other way. affineMapOfLUT fits a map through a cube's corners,
 * or through the ends of a 1D LUT's curves, and DepartureMeter checks every entry against that
 * map. Only a LUT within tolerance is written. Offsets are multiplied by kOffsetScale when written
 * and divided by it when read.
 */
#include "lut/formats/formatters/LUTFormatterSpiMtx.h"

#include <algorithm>
#include <cmath>

#include "lut/formats/formatters/LUTImageworksText.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "SpiMtxParserError";
constexpr const char* kWriterError = "SpiMtxWriterError";
constexpr size_t kNumberCount = 12;
constexpr int kCoefficientDecimals = 9;
constexpr int kOffsetDecimals = 6;

using AffineMap = LUTFormatterSpiMtx::AffineMap;
using Departure = LUTFormatterSpiMtx::Departure;

// The file's numbers in order; stops at one more than a matrix holds.
std::vector<std::string_view> numberFields(std::string_view text) {
    // Fields are gathered across lines, so the twelve numbers may be split over any number of
    // lines in any layout.
    std::vector<std::string_view> fields;
    LUTLineCursor cursor(text);
    while (auto line = cursor.next())
        for (std::string_view field : whitespaceComponents(*line)) {
            fields.push_back(field);
            // Stopping at the thirteenth field bounds the work on a large non-matrix file. The
            // caller reports a count below twelve itself.
            if (fields.size() > kNumberCount)
                raise(kParserError, "The file holds more than twelve numbers, the three rows of a matrix and "
                                    "their offsets.");
        }
    return fields;
}

// Tracks the largest departure of a LUT's entries from a fitted map.
class DepartureMeter {
  public:
    void measure(const LUTColor& input, const double* actual, const LUTColor& predicted) {
        const double wanted[3] = {predicted.red(), predicted.green(), predicted.blue()};
        for (size_t k = 0; k < 3; ++k) {
            // A NaN entry makes distance NaN, so the comparison below is false and the entry
            // replaces the current largest.
            const double distance = std::fabs(actual[k] - wanted[k]);
            // NaN (a point never set) counts as the worst departure.
            if (!(distance <= largest_.distance))
                largest_ = {std::isnan(distance) ? INFINITY : distance, input};
            largestOutput_ = std::max(largestOutput_, std::fabs(actual[k]));
        }
    }
    // The tolerance scales with the largest output magnitude once that passes 1. An entry of 1000
    // allows 1000 times kAffineTolerance; outputs within ±1 get kAffineTolerance itself.
    double tolerance() const { return LUTFormatterSpiMtx::kAffineTolerance * std::max(1.0, largestOutput_); }
    bool withinTolerance() const { return largest_.distance <= tolerance(); }
    // Tolerance is attached here so that a caller reporting the departure has both numbers in one
    // value.
    Departure largest() const {
        Departure found = largest_;
        found.tolerance = tolerance();
        return found;
    }

  private:
    Departure largest_{};
    double largestOutput_ = 0;
};

double inputAt(const LUT& lut, size_t index) {
    const double span = lut.inputUpperBound() - lut.inputLowerBound();
    // The inputs are evenly spaced from lower to upper bound. For bounds 0 to 1 and size 5, index
    // 2 gives 0.5.
    return lut.inputLowerBound() + span * static_cast<double>(index) / static_cast<double>(lut.size() - 1);
}

// Each output channel along each input axis, from the corners at the ends of
// the axes: exact for an affine cube.
AffineMap mapThroughCorners(const LUT3D& cube) {
    const size_t last = cube.size() - 1;
    const LUTLattice& lattice = cube.latticeArray();
    const double* origin = lattice.pointer(0, 0, 0);
    // These are the far corners along the red, green and blue axes, with the lattice indexed red
    // first.
    const double* ends[3] = {lattice.pointer(last, 0, 0), lattice.pointer(0, last, 0),
                             lattice.pointer(0, 0, last)};
    const double span = cube.inputUpperBound() - cube.inputLowerBound();
    AffineMap map;
    for (size_t k = 0; k < 3; ++k) {
        for (size_t axis = 0; axis < 3; ++axis)
            map.matrix[k][axis] = (ends[axis][k] - origin[k]) / span;
        // The offset makes the map give the origin's value at input (lower, lower, lower). In the
        // -1 to 1 identity example, -1 - (-1)(1 + 0 + 0) = 0.
        map.offset[k] =
            origin[k] - cube.inputLowerBound() * (map.matrix[k][0] + map.matrix[k][1] + map.matrix[k][2]);
    }
    return map;
}

void measureCube(const LUT3D& cube, const AffineMap& map, DepartureMeter& meter) {
    const size_t n = cube.size();
    // Red runs fastest, so among equal departures the one with the lowest blue, then green, then
    // red index is reported.
    for (size_t b = 0; b < n; ++b)
        for (size_t g = 0; g < n; ++g)
            for (size_t r = 0; r < n; ++r) {
                const LUTColor input(inputAt(cube, r), inputAt(cube, g), inputAt(cube, b));
                meter.measure(input, cube.latticeArray().pointer(r, g, b), map.apply(input));
            }
}

// A straight line per curve, through its ends: a diagonal matrix.
AffineMap mapThroughEnds(const LUT1D& curves) {
    const auto rgb = curves.rgbCurveArray();
    const double span = curves.inputUpperBound() - curves.inputLowerBound();
    AffineMap map;
    for (size_t k = 0; k < 3; ++k) {
        // Only the diagonal is set, so each output channel depends on its own input alone. The
        // slope is the rise of that curve from its first entry to its last over the input span.
        map.matrix[k][k] = (rgb[k].back() - rgb[k].front()) / span;
        map.offset[k] = rgb[k].front() - curves.inputLowerBound() * map.matrix[k][k];
    }
    return map;
}

void measureCurves(const LUT1D& curves, const AffineMap& map, DepartureMeter& meter) {
    const auto rgb = curves.rgbCurveArray();
    for (size_t i = 0; i < curves.size(); ++i) {
        const double x = inputAt(curves, i);
        const double actual[3] = {rgb[0][i], rgb[1][i], rgb[2][i]};
        // A 1D LUT maps gray to gray, so each sample is measured at the input (x, x, x).
        meter.measure(LUTColor(x, x, x), actual, map.apply(LUTColor(x, x, x)));
    }
}

// Fixed decimals, with a value that rounds to zero written "0.000...", never
// "-0.000...": a coefficient fitted as -1e-17 from a cube read back must
// give the same text as the 0 it stands for.
void appendFixedWithoutNegativeZero(std::string& text, double value, int decimals) {
    const size_t start = text.size();
    appendFixed(text, value, decimals);
    // For example, -1e-17 at nine decimals gives "-0.000000000", and only '0' and '.' follow the
    // sign, so the sign is removed. "-0.000000001" keeps it.
    if (text[start] == '-' && text.find_first_not_of("0.", start + 1) == std::string::npos)
        text.erase(start, 1);
}

} // namespace

LUTColor AffineMap::apply(const LUTColor& input) const {
    const double in[3] = {input.red(), input.green(), input.blue()};
    double out[3];
    for (size_t k = 0; k < 3; ++k)
        out[k] = matrix[k][0] * in[0] + matrix[k][1] * in[1] + matrix[k][2] * in[2] + offset[k];
    return LUTColor(out[0], out[1], out[2]);
}

const LUTFormatterSpiMtx& LUTFormatterSpiMtx::shared() {
    static const LUTFormatterSpiMtx formatter;
    return formatter;
}

Dictionary LUTFormatterSpiMtx::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantImageworks}}});
}

Dictionary LUTFormatterSpiMtx::defaultOptions() const {
    return imageworksFileOptions(formatterID());
}

Dictionary LUTFormatterSpiMtx::constantConstraints() const {
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

LUTPtr LUTFormatterSpiMtx::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

AffineMap LUTFormatterSpiMtx::affineMapFromText(std::string_view text) {
    // withoutByteOrderMark gives a view into text, so each field's position in text yields its
    // editor line for the error below.
    const auto fields = numberFields(withoutByteOrderMark(text));
    if (fields.size() < kNumberCount)
        raisef(kParserError,
               "The file holds %zu numbers where a matrix file holds twelve, the three rows of a matrix and "
               "their offsets.",
               fields.size());
    double values[kNumberCount];
    for (size_t i = 0; i < kNumberCount; ++i) {
        const auto value = exactNumberValue(fields[i]);
        if (!value)
            raisef(kParserError, "Line %zu: \"%s\" is not a finite number.",
                   editorLineNumber(text, static_cast<size_t>(fields[i].data() - text.data())),
                   std::string(fields[i]));
        values[i] = *value;
    }
    AffineMap map;
    for (size_t k = 0; k < 3; ++k) {
        for (size_t axis = 0; axis < 3; ++axis)
            map.matrix[k][axis] = values[4 * k + axis];
        // Division undoes the multiplication by kOffsetScale in writeString, so a written map
        // reads back with the same offsets.
        map.offset[k] = values[4 * k + 3] / kOffsetScale;
    }
    return map;
}

LUTPtr LUTFormatterSpiMtx::LUTOfAffineMap(const AffineMap& map, size_t size) {
    auto cube = LUT3D::LUTOfSize(size, 0, 1);
    LUT3D& target = *cube;
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        // Each lattice point receives the map applied to that point's own identity input, so the
        // cube reproduces the map exactly at its points.
        target.setColor(map.apply(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return cube;
}

std::optional<AffineMap> LUTFormatterSpiMtx::affineMapOfLUT(const LUT& lut, Departure* departure) {
    DepartureMeter meter;
    std::optional<AffineMap> map;
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut)) {
        map = mapThroughCorners(*cube);
        measureCube(*cube, *map, meter);
    } else if (const auto* curves = dynamic_cast<const LUT1D*>(&lut)) {
        map = mapThroughEnds(*curves);
        measureCurves(*curves, *map, meter);
    } else {
        return std::nullopt;
    }
    // The departure is filled in even when the fit fails, so the writer can name the worst point.
    // For other LUT kinds it is left untouched.
    if (departure) *departure = meter.largest();
    if (!meter.withinTolerance()) return std::nullopt;
    return map;
}

LUTPtr LUTFormatterSpiMtx::LUTFromString(std::string_view text) const {
    LUTPtr lut = LUTOfAffineMap(affineMapFromText(text), kReadCubeSize);
    lut->setPassthroughFileOptions(imageworksFileOptions(formatterID()));
    return lut;
}

LUTPtr LUTFormatterSpiMtx::LUTFromLines(const Lines& lines) const {
    if (lines.empty()) raise(kParserError, "The file is empty or is not text.");
    return LUTFromString(textOfLines(lines));
}

std::string LUTFormatterSpiMtx::writeString(const LUT& lut, const Dictionary&) const {
    // Other LUT kinds are refused here, before the fit. affineMapOfLUT would return no map for
    // them without filling in the departure that the message below reports.
    if (!dynamic_cast<const LUT3D*>(&lut) && !dynamic_cast<const LUT1D*>(&lut))
        raise(kWriterError,
              "Sony Imageworks matrix files hold only 1D or 3D LUTs that are a matrix and offset.");
    Departure departure;
    const auto map = affineMapOfLUT(lut, &departure);
    if (!map)
        raisef(kWriterError,
               "A matrix file holds a matrix and offset only, and this LUT is none: at input (%g, %g, %g) it "
               "departs from the map through its corners by %g, more than the tolerance of %g.",
               departure.input.red(), departure.input.green(), departure.input.blue(), departure.distance,
               departure.tolerance);
    std::string text;
    for (size_t k = 0; k < 3; ++k) {
        for (size_t axis = 0; axis < 3; ++axis) {
            appendFixedWithoutNegativeZero(text, map->matrix[k][axis], kCoefficientDecimals);
            text += ' ';
        }
        // The offset gets fewer decimals than the coefficients because it is written multiplied by
        // kOffsetScale.
        appendFixedWithoutNegativeZero(text, map->offset[k] * kOffsetScale, kOffsetDecimals);
        text += '\n';
    }
    return text;
}

} // namespace tintwell
