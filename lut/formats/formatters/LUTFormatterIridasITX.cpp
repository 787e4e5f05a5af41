#include "lut/formats/formatters/LUTFormatterIridasITX.h"

#include "lut/formats/formatters/LUTFormatterCube.h"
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

// No reader of ITX files takes an input range (OpenColorIO refuses any line
// after LUT_3D_SIZE that is not three numbers), so a file always works over
// 0 to 1: a LUT over other bounds is re-expressed over [0, 1] before it is
// written, as for the image formats. Outputs are free.
Dictionary LUTFormatterIridasITX::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {nullptr, nullptr}}};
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

// A LUT not yet conformed would need a range line no reader takes.
void LUTFormatterIridasITX::refuseInputBoundsOtherThanUnit(const LUT& lut) const {
    if (lut.inputLowerBound() != 0.0 || lut.inputUpperBound() != 1.0)
        raisef(writerErrorName(),
               "Iridas ITX files have no input range: the LUT's inputs %g to %g must be conformed to 0 to 1 "
               "first.",
               lut.inputLowerBound(), lut.inputUpperBound());
}

std::string LUTFormatterIridasITX::writeString(const LUT& lut, const Dictionary&) const {
    refuseInputBoundsOtherThanUnit(lut);
    return cube().stringFromLUT(lut, cubeWritingOptions());
}

Bytes LUTFormatterIridasITX::writeData(const LUT& lut, const Dictionary&) const {
    refuseInputBoundsOtherThanUnit(lut);
    return cube().dataFromLUT(lut, cubeWritingOptions());
}

} // namespace tintwell
