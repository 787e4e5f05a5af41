// Sony Imageworks matrix files (.spimtx): twelve numbers, three rows of a
// 3x3 matrix each followed by an offset. The offsets are in 16-bit code
// values: a row "1 0 0 6553.5" adds 0.1 to red, as OpenColorIO applies it.
// The numbers may be laid out over the lines in any way; there must be
// exactly twelve.
//
// A file reads as a cube over inputs 0 to 1 of kReadCubeSize points; a cube
// interpolates an affine map exactly, so nothing is lost inside that domain.
// A LUT can be written only when it is such a map: a cube whose every point
// lies within kAffineTolerance of the map fitted through its corners, or
// curves that are each a straight line (a diagonal matrix).
#pragma once

#include <array>
#include <optional>

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterSpiMtx : public LUTFormatter {
  public:
    static constexpr const char* kVariantImageworks = "Imageworks";
    static constexpr size_t kReadCubeSize = 33;
    // What the file's offsets are divided by.
    static constexpr double kOffsetScale = 65535.0;
    // The largest departure from the fitted map a written LUT may show, for
    // outputs within [-1, 1]; relative to the largest output magnitude
    // beyond. Below one 16-bit step (1.5e-5), and above what six-decimal
    // text leaves in a cube read from a file.
    static constexpr double kAffineTolerance = 1e-5;

    // output = matrix * input + offset, offsets in output units.
    struct AffineMap {
        std::array<std::array<double, 3>, 3> matrix{};
        std::array<double, 3> offset{};
        LUTColor apply(const LUTColor& input) const;
    };

    static const LUTFormatterSpiMtx& shared();

    LUTFormatterSpiMtx()
        : LUTFormatter({.formatterID = "spimtx",
                        .formatterName = "Sony Imageworks Matrix",
                        .fileExtensions = {"spimtx"},
                        .utiString = "com.imageworks.spimtx",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::Either,
                        .errorNamePrefix = "SpiMtx"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // A map holds for any inputs and outputs: no bounds.
    Dictionary constantConstraints() const override;

    // All raise "SpiMtxParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

    // The map read from a file's text; raises "SpiMtxParserError".
    static AffineMap affineMapFromText(std::string_view text);
    // A cube of `size` points over [0, 1] applying the map.
    static LUTPtr LUTOfAffineMap(const AffineMap& map, size_t size);
    // The map the LUT applies, or nothing when it applies none within
    // kAffineTolerance; `departure` tells by how much and where it departs
    // most, and the tolerance its outputs were held to.
    struct Departure {
        double distance = 0;
        LUTColor input;
        double tolerance = 0;
    };
    static std::optional<AffineMap> affineMapOfLUT(const LUT& lut, Departure* departure = nullptr);

  protected:
    // Raises "SpiMtxWriterError" for a LUT that is no affine map.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
