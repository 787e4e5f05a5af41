// ARRI look files: the XML document (root element "adicam") an ALEXA camera
// imports its colour settings from: a saturation, a printer-light offset, a
// slope/offset/power node and a tone-map curve of integers (4095 standing
// for 1.0). Reading bakes the whole look into a 64-point cube by running the
// camera's image pipeline on every lattice point. Writing stores a curve as
// the tone map of an otherwise neutral look, so reading a written file does
// not give the curve back: it gives the pipeline run with that tone map.
#pragma once

#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

class LUTFormatterArriLook : public LUTFormatter {
  public:
    static constexpr const char* kVariantArri = "Arri";
    // Entries of the tone map a look file holds, and the integer standing
    // for 1.0 in it.
    static constexpr size_t kToneMapSize = 4096;
    static constexpr double kToneMapMaximum = 4095.0;
    // Points per axis of the cube a look is read as.
    static constexpr size_t kLatticeSize = 64;

    static const LUTFormatterArriLook& shared();

    LUTFormatterArriLook()
        : LUTFormatter({.formatterID = "arriLook",
                        .formatterName = "Arri Look",
                        .fileExtensions = {"xml"},
                        .utiString = "public.xml",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT1D,
                        .errorNamePrefix = "ArriLook"}) {}

    // What a look file sets; the defaults are those of a file that leaves an
    // element out.
    struct Look {
        double saturation = 1.0;
        LUTColor printerLight{0, 0, 0};
        LUTColor slope{1, 1, 1};
        LUTColor offset{0, 0, 0};
        LUTColor power{1, 1, 1};
        // A curve over [0, 1]; k1s1ToneMap() when the file has none.
        LUTPtr toneMap;
    };

    // The cube of kLatticeSize points the camera's pipeline makes of a look.
    static std::shared_ptr<LUT3D> LUTFromLook(const Look& look);
    // The tone map of a look file without one: read once per process from
    // the "ManufacturerLUTs" resource bundle; nothing when it is missing.
    static LUTPtr k1s1ToneMap();

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;
    // A look file keeps one curve of the three, and reading it back runs the
    // camera's pipeline on it.
    bool isDestructiveWithOptions(const Dictionary&) const override { return true; }
    // Beyond the variant, a curve-mixing method and a tone-map size must be
    // ones the format offers.
    bool optionsAreValid(const Dictionary& options) const override;
    // The base steps, then the three curves mixed into one by the
    // "mixCurvesMethod" option: the file holds a single tone map.
    std::vector<LUTActionPtr> conformanceLUTActionsForLUT(const LUT& lut,
                                                          const Dictionary& options) const override;

    // Beyond the extension: the root element's "version" is "1.0", or its
    // "camera" is "alexa".
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // A cube of kLatticeSize points. Raises "ArriLookParserError".
    LUTPtr LUTFromData(const Bytes& data) const override;

  protected:
    // A neutral look whose tone map is the red curve, sampled at
    // kToneMapSize entries when it has another length.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
