/*
 * Reads and writes Apple Color files by handing the work to the shared Pandora formatter. On
 * reading, the LUT the Pandora reader returns has its passthrough options replaced by this
 * formatter's, keeping only the bit depth Pandora recorded. On writing, this formatter's
 * integerMaxOutput is repackaged as Pandora options and the Pandora writer produces the text.
 */
#include "lut/formats/formatters/LUTFormatterAppleColor.h"

#include "lut/formats/formatters/LUTFormatterPandora.h"

namespace tintwell {

namespace {

constexpr const char* kOptionsKey = "appleColor";

// The Pandora reader's LUT under this formatter's name, with the bit depth
// the file stated.
LUTPtr asAppleColorLUT(LUTPtr lut) {
    if (!lut) return lut;
    // Taken before the options are replaced below, because the replacement drops the "pandora"
    // entry; whatever value sits there is carried over as it is.
    const Dictionary maximum = lut->passthroughFileOptions()["pandora"]["integerMaxOutput"];
    // The whole dictionary is replaced, so only the appleColor entry remains on the LUT.
    lut->setPassthroughFileOptions(
        Dictionary{{kOptionsKey, Dictionary{{"fileTypeVariant", LUTFormatterAppleColor::kVariantApple},
                                            {"integerMaxOutput", maximum}}}});
    return lut;
}

} // namespace

const LUTFormatterAppleColor& LUTFormatterAppleColor::shared() {
    static const LUTFormatterAppleColor formatter;
    return formatter;
}

Dictionary LUTFormatterAppleColor::allOptions() const {
    return Dictionary::array({Dictionary{
        {"fileTypeVariant", kVariantApple},
        {"integerMaxOutput", OrderedDictionary{{"16-bit", 65535}, {"12-bit", 4095}, {"10-bit", 1023}}}}});
}

Dictionary LUTFormatterAppleColor::defaultOptions() const {
    return Dictionary{
        {kOptionsKey, Dictionary{{"fileTypeVariant", kVariantApple}, {"integerMaxOutput", 65535}}}};
}

Dictionary LUTFormatterAppleColor::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {0, 1}}};
}

LUTPtr LUTFormatterAppleColor::LUTFromURL(const std::filesystem::path& url) const {
    // The Pandora reader's own way in reads large files without a copy.
    return asAppleColorLUT(LUTFormatterPandora::shared().LUTFromURL(url));
}

LUTPtr LUTFormatterAppleColor::LUTFromData(const Bytes& data) const {
    return asAppleColorLUT(LUTFormatterPandora::shared().LUTFromData(data));
}

std::string LUTFormatterAppleColor::writeString(const LUT& lut, const Dictionary& options) const {
    // Stays null unless the options hold an appleColor object; a missing key inside that object
    // gives an empty dictionary instead.
    Dictionary maximum = nullptr;
    if (options.is_object() && options.contains(kOptionsKey) && options.at(kOptionsKey).is_object())
        maximum = options.at(kOptionsKey).value("integerMaxOutput", Dictionary());
    const auto& pandora = LUTFormatterPandora::shared();
    // Keyed by Pandora's own formatter ID with the Pandora variant, so the Pandora writer finds
    // its options.
    return pandora.stringFromLUT(
        lut, Dictionary{
                 {pandora.formatterID(), Dictionary{{"fileTypeVariant", LUTFormatterPandora::kVariantPandora},
                                                    {"integerMaxOutput", maximum}}}});
}

} // namespace tintwell
