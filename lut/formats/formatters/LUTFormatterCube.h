// Cube LUT text files, 1D or 3D. The reader takes the keyword dialects of the
// common grading applications and records which of the four writing styles
// ("Resolve", "Resolve Legacy", "Iridas/Adobe", "High Precision") the file
// resembles; the writer produces those four styles.
#pragma once

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/io/LUTStreamedWriting.h"

namespace tintwell {

class LUTFormatterCube : public LUTFormatter, public LUTStreamedWriter {
  public:
    static constexpr const char* kVariantResolve = "Resolve";
    static constexpr const char* kVariantResolveLegacy = "Resolve Legacy";
    static constexpr const char* kVariantIridasAdobe = "Iridas/Adobe";
    static constexpr const char* kVariantHighPrecision = "High Precision";

    static const LUTFormatterCube& shared();

    LUTFormatterCube()
        : LUTFormatter({.formatterID = "cube",
                        .formatterName = "Cube LUT",
                        .fileExtensions = {"cube"},
                        .utiString = "com.blackmagicdesign.cube",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::Either,
                        .errorNamePrefix = "Cube"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;
    // The variants written with Resolve's range keywords keep a cube's 1D
    // shaper; Iridas/Adobe has it merged.
    bool holdsShaperWithOptions(const Dictionary& options) const override;

    // All raise "CubeParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

    // A 256-point cube's text is larger than its lattice: files are written
    // a few megabytes at a time. Raises "CubeWriterError".
    void writeLUTToSink(const LUT& lut, const Dictionary& options, const LUTByteSink& sink) const override;

  protected:
    // Both raise "CubeWriterError".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
    Bytes writeData(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
