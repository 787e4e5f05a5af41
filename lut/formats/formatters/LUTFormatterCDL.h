// ASC CDL files: a ColorCorrection (.cc), a ColorCorrectionCollection of
// them (.ccc) or a ColorDecisionList whose ColorDecisions hold them (.cdl).
// A correction is a formula, not a table: a slope, offset and power per
// channel (SOPNode) and one saturation with the Rec. 709 luma weights
// (SatNode).
//
// Reading samples the formula: into a cube, or into three curves when the
// saturation is 1 and the channels stay apart. The "asc" style clamps as
// ASC CDL v1.2 does, to [0, 1] after slope and offset and again after the
// saturation; "noClamp" is OpenColorIO's default, which clamps nowhere and
// passes negative values through the power.
//
// Writing goes the other way only for a LUT that still is its correction:
// the reader keeps the numbers in the LUT's passthrough options, and the
// writer checks that the samples it is given are still that correction's.
// Any other table is refused: a table is not a CDL in general, and a CDL
// fitted to one would be a different grade.
#pragma once

#include <string>
#include <vector>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/LUTReaderOptions.h"

namespace tintwell {

class LUTFormatterCDL : public LUTFormatter, public LUTOptionsReader {
  public:
    // The variants name the document's root element.
    static constexpr const char* kVariantColorCorrection = "ColorCorrection";
    static constexpr const char* kVariantCollection = "ColorCorrectionCollection";
    static constexpr const char* kVariantDecisionList = "ColorDecisionList";
    static constexpr const char* kStyleASC = "asc";
    static constexpr const char* kStyleNoClamp = "noClamp";
    // Points per axis of a cube read, entries of curves read, unless the
    // reader option "size" says otherwise.
    static constexpr size_t kDefaultCubeSize = 33;
    static constexpr size_t kDefaultCurveSize = 4096;
    // How far a written LUT's samples may lie from its correction's: float
    // noise of operations that keep the samples, far below any grade.
    static constexpr double kSampleTolerance = 1e-6;

    struct Correction {
        std::string id;
        double slope[3] = {1, 1, 1};
        double offset[3] = {0, 0, 0};
        double power[3] = {1, 1, 1};
        double saturation = 1;
        // kStyleASC or kStyleNoClamp.
        std::string style = kStyleASC;
        LUTColor apply(const LUTColor& input) const;
        // The formula keeps the channels apart.
        bool isPerChannel() const { return saturation == 1; }
    };

    static const LUTFormatterCDL& shared();

    LUTFormatterCDL()
        : LUTFormatter({.formatterID = "cdl",
                        .formatterName = "ASC CDL",
                        .fileExtensions = {"cc", "ccc", "cdl"},
                        .utiString = "org.theasc.cdl",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::Either,
                        .errorNamePrefix = "CDL"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // The formula holds for any inputs and outputs: no bounds.
    Dictionary constantConstraints() const override;

    // "id": the correction of a collection or list to read (its id, or its
    // 0-based position); the first when not given. "size": points per axis
    // of the cube or entries of the curves. "style": kStyleASC (default) or
    // kStyleNoClamp.
    std::vector<std::string> readerOptionKeys() const override;
    LUTPtr LUTFromURLWithReaderOptions(const std::filesystem::path& url,
                                       const LUTReaderOptions& options) const override;
    LUTPtr LUTFromData(const Bytes& data) const override;
    // All raise "CDLParserError".
    LUTPtr LUTFromDataWithReaderOptions(const Bytes& data, const LUTReaderOptions& options) const;
    static Correction correctionFromText(std::string_view text, const LUTReaderOptions& options);
    // The correction sampled over [0, 1], carrying its numbers in its
    // passthrough options under `variant`.
    static LUTPtr LUTOfCorrection(const Correction& correction, size_t size, const std::string& variant);

  protected:
    // Raises "CDLWriterError" for a LUT that does not carry its correction or
    // whose samples are no longer the correction's.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
