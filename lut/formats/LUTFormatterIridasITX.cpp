#include "lut/formats/LUTFormatterIridasITX.h"

#include "lut/formats/LUTFormatterCube.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

const LUTFormatterCube& cube() {
    return LUTFormatterCube::shared();
}

// OpenColorIO reads no ITX file after a byte-order mark: refused by name
// rather than left to whatever the Cube reader makes of the first line.
void refuseByteOrderMark(std::string_view firstText) {
    if (firstText.starts_with("\xEF\xBB\xBF"))
        raise(LUTFormatterIridasITX::shared().parserErrorName(),
              "The file starts with a UTF-8 byte-order mark, which Iridas ITX files don't have.");
}

const Dictionary& cubeWritingOptions() {
    static const Dictionary options{
        {"cube", Dictionary{{"fileTypeVariant", LUTFormatterCube::kVariantResolveLegacy}}}};
    return options;
}

} // namespace

const LUTFormatterIridasITX& LUTFormatterIridasITX::shared() {
    static const LUTFormatterIridasITX formatter;
    return formatter;
}

Dictionary LUTFormatterIridasITX::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantIridas}}});
}

Dictionary LUTFormatterIridasITX::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantIridas}}}};
}

Dictionary LUTFormatterIridasITX::constantConstraints() const {
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

LUTPtr LUTFormatterIridasITX::LUTFromURL(const std::filesystem::path& url) const {
    // Straight from a large buffer, as the Cube reader reads.
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

// The Cube reader's LUT, recorded as read from an ITX file.
LUTPtr LUTFormatterIridasITX::asReadFromITX(LUTPtr lut) const {
    lut->setPassthroughFileOptions(
        Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantIridas}}}});
    return lut;
}

LUTPtr LUTFormatterIridasITX::LUTFromString(std::string_view text) const {
    refuseByteOrderMark(text);
    return asReadFromITX(cube().LUTFromString(text));
}

LUTPtr LUTFormatterIridasITX::LUTFromLines(const Lines& lines) const {
    if (!lines.empty()) refuseByteOrderMark(lines.front());
    return asReadFromITX(cube().LUTFromLines(lines));
}

std::string LUTFormatterIridasITX::writeString(const LUT& lut, const Dictionary&) const {
    return cube().stringFromLUT(lut, cubeWritingOptions());
}

Bytes LUTFormatterIridasITX::writeData(const LUT& lut, const Dictionary&) const {
    return cube().dataFromLUT(lut, cubeWritingOptions());
}

} // namespace tintwell
