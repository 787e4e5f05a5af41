/*
 * Reads and writes Panasonic VLT cubes. Both read paths find the first line of three numbers and
 * feed every later line to one entry reader, which refuses anything else. cubeFromEntries then
 * divides the integers by 4095 into a 17-point lattice kept in file order. writeString resamples
 * any other LUT to 17 points and prints rounded integers after a fixed header.
 */
#include "lut/formats/formatters/LUTFormatterPanasonicVLT.h"

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTIntegerText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "PanasonicVLUTParserError";
// 17^3 = 4913 entries, one data line for each.
constexpr size_t kEntries =
    LUTFormatterPanasonicVLT::kSize * LUTFormatterPanasonicVLT::kSize * LUTFormatterPanasonicVLT::kSize;

// Every line from the first data line on must be an entry: three numbers
// split by single separators.
LUTDataLineReader entryReader(LineNumbering lineNumberOf) {
    return LUTDataLineReader({.fieldCount = 3,
                              .errorName = kParserError,
                              .refusesOtherLines = true,
                              .invalidLineReason = "Invalid line. (%i:%s)"},
                             kEntries, std::move(lineNumberOf));
}

// The file's size line is not read: the cube always has 17 points, stored in
// the file's own order (red fastest).
LUTPtr cubeFromEntries(const std::string& formatterID, LUTDataLineReader& reader) {
    // Fewer than 4913 entries leave lattice points unset, so they are refused before the lattice
    // is built.
    if (reader.count() < kEntries) raise(kParserError, "Incomplete data lines.");
    LUTSampleVector samples = reader.takeSamples();
    // For example, 4095 becomes 1.0 and 0 stays 0.
    for (double& sample : samples)
        sample /= LUTFormatterPanasonicVLT::kMaximumOutput;
    auto lut = std::make_shared<LUT3D>(LUTFormatterPanasonicVLT::kSize, 0.0, 1.0,
                                       LUTLattice(LUTFormatterPanasonicVLT::kSize, std::move(samples)));
    // Reading always records version 1.0 and size 17, the only values allOptions offers.
    lut->setPassthroughFileOptions(
        Dictionary{{formatterID, Dictionary{{"fileTypeVariant", LUTFormatterPanasonicVLT::kVariantVersion1},
                                            {"lutSize", LUTFormatterPanasonicVLT::kSize}}}});
    return lut;
}

} // namespace

const LUTFormatterPanasonicVLT& LUTFormatterPanasonicVLT::shared() {
    static const LUTFormatterPanasonicVLT formatter;
    return formatter;
}

Dictionary LUTFormatterPanasonicVLT::allOptions() const {
    return Dictionary::array(
        {Dictionary{{"fileTypeVariant", kVariantVersion1}, {"lutSize", OrderedDictionary{{"17", 17}}}}});
}

Dictionary LUTFormatterPanasonicVLT::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantVersion1}, {"lutSize", kSize}}}};
}

Dictionary LUTFormatterPanasonicVLT::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {0, 1}}};
}

LUTPtr LUTFormatterPanasonicVLT::LUTFromString(std::string_view text) const {
    // Everything before the first line of three numbers is treated as header and not checked.
    const auto sections = sectionsAtFirstDataLine(text, 3);
    if (!sections) raise(kParserError, "Couldn't find start of LUT data lines.");
    LUTDataLineReader reader = entryReader(editorLineNumbering(text));
    reader.readSection(sections->data);
    return cubeFromEntries(formatterID(), reader);
}

LUTPtr LUTFormatterPanasonicVLT::LUTFromLines(const Lines& lines) const {
    const size_t firstDataLine = indexOfFirstDataLine(lines, 3, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    size_t current = firstDataLine;
    // Messages name `current`, captured by reference, plus one: the 1-based index of the line
    // being read.
    LUTDataLineReader reader = entryReader([&current](std::string_view) { return current + 1; });
    for (; current < lines.size(); ++current)
        reader.readLine(lines[current]);
    return cubeFromEntries(formatterID(), reader);
}

std::string LUTFormatterPanasonicVLT::writeString(const LUT& lut, const Dictionary&) const {
    // The header announces 17 points: a LUT of another size or kind is
    // sampled at 17.
    LUTPtr converted;
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    // A LUT3D of any other size, or a LUT of another kind, is resampled so the data matches the
    // "LUT_3D_SIZE 17" header.
    if (!cube || cube->size() != kSize) {
        converted = LUTAsLUT3D(lut, kSize);
        cube = dynamic_cast<const LUT3D*>(converted.get());
    }
    std::string text = "# panasonic vlt file version 1.0\n# source vlt file \"\"\nLUT_3D_SIZE 17\n\n";
    const LUTSampleVector& values = cube->latticeArray().values();
    // Storage order is the file's order: red fastest.
    text += joinedLinesInParallel(kEntries, [&values](std::string& line, size_t entry) {
        // Each entry's three channels are consecutive in the lattice's values.
        const double* p = values.data() + 3 * entry;
        for (int channel = 0; channel < 3; ++channel) {
            if (channel != 0) line += ' ';
            // A point never set is written as black.
            appendRoundedInteger(line, std::isnan(p[0]) ? 0.0 : p[channel] * kMaximumOutput);
        }
    });
    return text;
}

} // namespace tintwell
