// Discreet 1D LUT text files (.lut): a "LUT:" line giving the channel count
// and the number of entries, then one integer per line, every red entry
// first, then green, then blue (a mono file holds one curve). The "Discreet"
// flavour may put the integer range on the "LUT:" line; the "Nuke" flavour
// writes a comment header whose "Ouput Scale" line gives the integer that
// stands for 1.0.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterDiscreet1DLUT : public LUTFormatter {
  public:
    static constexpr const char* kVariantDiscreet = "Discreet";
    static constexpr const char* kVariantNuke = "Nuke";

    static const LUTFormatterDiscreet1DLUT& shared();

    LUTFormatterDiscreet1DLUT()
        : LUTFormatter({.formatterID = "discreet",
                        .formatterName = "Discreet 1D LUT",
                        .fileExtensions = {"lut"},
                        .utiString = "com.discreet.lut",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT1D,
                        .errorNamePrefix = "Discreet1D"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // The base check, then the content: Houdini also names its files ".lut"
    // (LUTFormatterHoudini::startsLikeHoudiniLUT), and those are not ours.
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    bool storesIntegerOutputsWithOptions(const Dictionary& options) const override;
    // The base steps, then, for a mono file, the average of the three curves.
    // A 65536-entry table keeps the curves' domain and length (they are
    // sampled at every half float when written); the Nuke flavour gets a
    // length of nukeTableLength.
    std::vector<LUTActionPtr> conformanceLUTActionsForLUT(const LUT& lut,
                                                          const Dictionary& options) const override;

    // The smallest of 256, 1024 and 4096 that holds `size` entries, else 4096:
    // the lengths readers map to an input depth.
    static size_t nukeTableLength(size_t size);

    // Raises "Discreet1DParserError". A table of 65536 entries is indexed by
    // half floats and comes back re-sampled evenly (LUTHalfFloatCurves.h);
    // a third "LUT:" field of "65536f" means half-float entries.
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // Raises "Discreet1DWriterError".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
