/*
 * Reads and writes ASC CDL XML, where a file holds slope, offset, power and saturation rather than
 * a table. Reading first checks the reader option keys and the UTF-8 encoding, then parses the
 * XML. It collects the ColorCorrection elements the root's kind allows, picks one by id or by
 * position, reads and range-checks its numbers, and takes the style from the options. The result
 * is baked into curves or into a cube, and the correction is stored in the LUT's passthrough
 * options under "cdl". Writing accepts only a LUT that carries such a correction and whose samples
 * still match Correction::apply within kSampleTolerance; it then prints that correction in the
 * chosen root variant.
 */
#include "lut/formats/formatters/LUTFormatterCDL.h"

#include <algorithm>
#include <cmath>

#include "lut/formats/formatters/LUTImageworksText.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTXMLDocument.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// The error names used when parsing and when writing.
constexpr const char* kParserError = "CDLParserError";
constexpr const char* kWriterError = "CDLWriterError";
// Rec. 709 luma, as ASC CDL v1.2 weighs the saturation.
constexpr double kLuma[3] = {0.2126, 0.7152, 0.0722};
// Written on the root element only.
constexpr const char* kNamespace = "urn:ASC:CDL:v1.2";

using Correction = LUTFormatterCDL::Correction;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits on runs of blanks, so leading, trailing or doubled blanks never produce empty pieces: "
// 1.0  0.9\n1 " gives "1.0", "0.9" and "1".
std::vector<std::string_view> blankSeparatedPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start) pieces.push_back(text.substr(start, i - start));
    }
    return pieces;
}

// --- finding the correction -------------------------------------------------

std::string nameOf(const pugi::xml_node& correction) {
    // A missing id attribute reads as empty text in pugixml and is treated the same as an empty
    // id.
    const char* id = correction.attribute("id").value();
    return *id ? fmt::sprintf("ColorCorrection \"%s\"", id) : std::string("ColorCorrection");
}

// A repeated element would be a second value for one parameter, and which
// one counts a guess: refused.
pugi::xml_node onlyChild(const pugi::xml_node& parent, const char* name, const std::string& where) {
    // Gives a null node when the element is absent, and callers decide whether that is an error.
    const pugi::xml_node child = parent.child(name);
    if (child && child.next_sibling(name))
        raisef(kParserError, "The %s has more than one \"%s\" element.", where, name);
    return child;
}

// The corrections of the document in order, and the variant its root names.
std::vector<pugi::xml_node> correctionsOf(const pugi::xml_node& root, std::string& variant) {
    // A ColorCorrection root is the only correction. A collection contributes its direct
    // ColorCorrection children, and a decision list contributes those one level under each
    // ColorDecision. Other children are ignored, and variant is set only once the document has
    // passed these checks.
    const std::string_view rootName = root.name();
    std::vector<pugi::xml_node> corrections;
    if (rootName == LUTFormatterCDL::kVariantColorCorrection) {
        corrections.push_back(root);
    } else if (rootName == LUTFormatterCDL::kVariantCollection) {
        for (const pugi::xml_node correction : root.children("ColorCorrection"))
            corrections.push_back(correction);
    } else if (rootName == LUTFormatterCDL::kVariantDecisionList) {
        for (const pugi::xml_node decision : root.children("ColorDecision"))
            for (const pugi::xml_node correction : decision.children("ColorCorrection"))
                corrections.push_back(correction);
    } else {
        raisef(kParserError,
               "The root element is \"%s\", not ColorCorrection, ColorCorrectionCollection or "
               "ColorDecisionList.",
               root.name());
    }
    // A collection or decision list with no corrections in it is refused.
    if (corrections.empty()) raisef(kParserError, "The %s holds no ColorCorrection.", root.name());
    variant = root.name();
    return corrections;
}

std::string idList(const std::vector<pugi::xml_node>& corrections) {
    std::string list;
    for (size_t i = 0; i < corrections.size(); ++i) {
        const char* id = corrections[i].attribute("id").value();
        // For a first correction with id "a" and a second one without an id, this gives "\"a\", #1
        // (no id)".
        list += (i ? ", " : "") + (*id ? fmt::sprintf("\"%s\"", id) : fmt::sprintf("#%zu (no id)", i));
    }
    return list;
}

// By id first; an id that none has but that is a position counts as one,
// as OpenColorIO takes it.
pugi::xml_node chosenCorrection(const std::vector<pugi::xml_node>& corrections,
                                const LUTReaderOptions& options) {
    // With no id option, the first correction is chosen. An id match wins over a position, so a
    // correction whose id is "1" beats the second element. With three corrections and none with
    // the id "2", the option "2" picks the third; a negative or out-of-range position raises.
    const auto wanted = options.find("id");
    if (wanted == options.end()) return corrections.front();
    for (const pugi::xml_node correction : corrections)
        if (wanted->second == correction.attribute("id").value()) return correction;
    const auto position = exactIntegerValue(wanted->second);
    if (position && *position >= 0 && static_cast<uint64_t>(*position) < corrections.size())
        return corrections[static_cast<size_t>(*position)];
    raisef(kParserError, "No ColorCorrection has the id \"%s\"; the file holds %s.", wanted->second,
           idList(corrections));
}

// --- reading the numbers ----------------------------------------------------

double numberOf(std::string_view piece, const std::string& where, const char* element) {
    // Any piece that exactNumberValue rejects raises an error naming the element and its text.
    const auto value = exactNumberValue(piece);
    if (!value)
        raisef(kParserError, "The %s's %s holds \"%s\", not a number.", where, element, std::string(piece));
    return *value;
}

void readNumbers(const pugi::xml_node& parent, const char* element, double* values, size_t count,
                 const std::string& where) {
    // Both a missing element and a repeated one raise, and the count must be exact: a Slope
    // holding two or four numbers is refused.
    const pugi::xml_node node = onlyChild(parent, element, where);
    if (!node) raisef(kParserError, "The %s's %s has no %s.", where, parent.name(), element);
    const auto pieces = blankSeparatedPieces(node.text().get());
    if (pieces.size() != count)
        raisef(kParserError, "The %s's %s holds %zu numbers, not %zu.", where, element, pieces.size(), count);
    for (size_t i = 0; i < count; ++i)
        values[i] = numberOf(pieces[i], where, element);
}

// OpenColorIO's rules: a negative slope or saturation and a power that is
// not above 0 make no grade.
void checkRanges(const Correction& correction, const std::string& where) {
    // Zero slopes and a zero saturation pass, but a power must be strictly above 0. Because the
    // check runs after both nodes are read, the Correction's own values for a node the file left
    // out are checked as well.
    for (size_t k = 0; k < 3; ++k) {
        if (correction.slope[k] < 0)
            raisef(kParserError, "The %s's Slope %g is negative; slopes are 0 or more.", where,
                   correction.slope[k]);
        if (correction.power[k] <= 0)
            raisef(kParserError, "The %s's Power %g is not above 0.", where, correction.power[k]);
    }
    if (correction.saturation < 0)
        raisef(kParserError, "The %s's Saturation %g is negative; saturations are 0 or more.", where,
               correction.saturation);
}

Correction correctionOfElement(const pugi::xml_node& element) {
    const std::string where = nameOf(element);
    Correction correction;
    correction.id = element.attribute("id").value();
    // Either node may be absent but not both, and the absent node leaves the Correction's own
    // values in place. When both SatNode and SATNode appear, only SatNode is read.
    const pugi::xml_node sop = onlyChild(element, "SOPNode", where);
    // Files of the first CDL versions spell it in capitals.
    pugi::xml_node sat = onlyChild(element, "SatNode", where);
    if (!sat) sat = onlyChild(element, "SATNode", where);
    if (!sop && !sat) raisef(kParserError, "The %s has neither a SOPNode nor a SatNode.", where);
    if (sop) {
        readNumbers(sop, "Slope", correction.slope, 3, where);
        readNumbers(sop, "Offset", correction.offset, 3, where);
        readNumbers(sop, "Power", correction.power, 3, where);
    }
    if (sat) readNumbers(sat, "Saturation", &correction.saturation, 1, where);
    checkRanges(correction, where);
    return correction;
}

// --- reader options -----------------------------------------------------------

void checkOptionKeys(const LUTReaderOptions& options) {
    // An unknown key raises instead of being ignored.
    for (const auto& [key, value] : options)
        if (key != "id" && key != "size" && key != "style")
            raisef(kParserError, "Unknown reader option \"%s\"; the ASC CDL reader takes id, size and style.",
                   key);
}

// The style comes only from the reader options, never from the file, and it defaults to asc.
std::string styleOption(const LUTReaderOptions& options) {
    const auto style = options.find("style");
    if (style == options.end()) return LUTFormatterCDL::kStyleASC;
    if (style->second != LUTFormatterCDL::kStyleASC && style->second != LUTFormatterCDL::kStyleNoClamp)
        raisef(kParserError, "Unknown style \"%s\"; styles are asc (clamps to [0, 1]) and noClamp.",
               style->second);
    return style->second;
}

// Checked before the samples are allocated.
size_t sizeOption(const LUTReaderOptions& options, bool curves) {
    const size_t fallback = curves ? LUTFormatterCDL::kDefaultCurveSize : LUTFormatterCDL::kDefaultCubeSize;
    const size_t maximum = curves ? LUT1D::kMaximumSize : LUT3D::kMaximumSize;
    const auto given = options.find("size");
    if (given == options.end()) return fallback;
    const auto size = exactIntegerValue(given->second);
    if (!size || *size < 2 || static_cast<uint64_t>(*size) > maximum)
        raisef(kParserError, "Invalid size \"%s\" for %s (2 to %zu only).", given->second,
               curves ? "curves" : "a cube", maximum);
    return static_cast<size_t>(*size);
}

// Stores everything carriedCorrection reads back when the LUT is written.
Dictionary optionsOfCorrection(const Correction& c, const std::string& variant) {
    return Dictionary{{"fileTypeVariant", variant},
                      {"id", c.id},
                      {"slope", {c.slope[0], c.slope[1], c.slope[2]}},
                      {"offset", {c.offset[0], c.offset[1], c.offset[2]}},
                      {"power", {c.power[0], c.power[1], c.power[2]}},
                      {"saturation", c.saturation},
                      {"style", c.style}};
}

} // namespace

// --- the formula ----------------------------------------------------------------

LUTColor Correction::apply(const LUTColor& input) const {
    // The steps run in this order: slope and offset, then power, then saturation around Rec. 709
    // luma. The asc style clamps before the power and again after saturation. For example, slope 3
    // and offset -0.1 turn 0.5 into 1.4, which asc clamps to 1; noClamp keeps 1.4 and leaves
    // negatives negative. Saturation 1 leaves the values unchanged, and saturation 0 gives every
    // channel the luma, which is 0.2126 for pure red.
    const bool clamps = style == LUTFormatterCDL::kStyleASC;
    double v[3] = {input.red(), input.green(), input.blue()};
    for (size_t k = 0; k < 3; ++k) {
        v[k] = v[k] * slope[k] + offset[k];
        if (clamps)
            v[k] = std::pow(std::clamp(v[k], 0.0, 1.0), power[k]);
        else if (v[k] >= 0) // a negative value has no real power: it passes
            v[k] = std::pow(v[k], power[k]);
    }
    const double luma = kLuma[0] * v[0] + kLuma[1] * v[1] + kLuma[2] * v[2];
    for (double& value : v) {
        value = luma + saturation * (value - luma);
        if (clamps) value = std::clamp(value, 0.0, 1.0);
    }
    return {v[0], v[1], v[2]};
}

// Built once, on the first call.
const LUTFormatterCDL& LUTFormatterCDL::shared() {
    static const LUTFormatterCDL formatter;
    return formatter;
}

Dictionary LUTFormatterCDL::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantColorCorrection}},
                              Dictionary{{"fileTypeVariant", kVariantCollection}},
                              Dictionary{{"fileTypeVariant", kVariantDecisionList}}});
}

Dictionary LUTFormatterCDL::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantColorCorrection}}}};
}

Dictionary LUTFormatterCDL::constantConstraints() const {
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

// --- reading ----------------------------------------------------------------------

std::vector<std::string> LUTFormatterCDL::readerOptionKeys() const {
    // The same three keys that checkOptionKeys accepts.
    return {"id", "size", "style"};
}

LUTPtr LUTFormatterCDL::LUTFromURLWithReaderOptions(const std::filesystem::path& url,
                                                    const LUTReaderOptions& options) const {
    // The keys are checked before the file is read, so a bad option fails without any file access.
    checkOptionKeys(options);
    return LUTFromDataWithReaderOptions(bytesOfFile(url), options);
}

LUTPtr LUTFormatterCDL::LUTFromData(const Bytes& data) const {
    // With no options, the reader takes the first correction, the asc style and the default size.
    return LUTFromDataWithReaderOptions(data, {});
}

namespace {

struct ChosenCorrection {
    Correction correction;
    std::string variant;
};

ChosenCorrection correctionOfDocument(std::string_view text, const LUTReaderOptions& options) {
    checkOptionKeys(options);
    // The id is kept as text in the LUT's options.
    if (!isValidUTF8(text)) raise(kParserError, "The file is not UTF-8 text.");
    // A document with no element gives a null root, which is refused next.
    pugi::xml_document document;
    parseXMLFileOrRaise(document, text, kParserError);
    const pugi::xml_node root = document.document_element();
    if (!root) raise(kParserError, "The file holds no XML element.");
    ChosenCorrection chosen;
    const auto corrections = correctionsOf(root, chosen.variant);
    chosen.correction = correctionOfElement(chosenCorrection(corrections, options));
    chosen.correction.style = styleOption(options);
    return chosen;
}

} // namespace

Correction LUTFormatterCDL::correctionFromText(std::string_view text, const LUTReaderOptions& options) {
    return correctionOfDocument(text, options).correction;
}

LUTPtr LUTFormatterCDL::LUTFromDataWithReaderOptions(const Bytes& data,
                                                     const LUTReaderOptions& options) const {
    // Views the bytes in place for the length of the call, without copying them.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const ChosenCorrection chosen = correctionOfDocument(text, options);
    // The size can be checked only once the correction is known, because isPerChannel decides
    // whether curves or a cube is baked.
    return LUTOfCorrection(chosen.correction, sizeOption(options, chosen.correction.isPerChannel()),
                           chosen.variant);
}

LUTPtr LUTFormatterCDL::LUTOfCorrection(const Correction& correction, size_t size,
                                        const std::string& variant) {
    LUTPtr lut;
    if (correction.isPerChannel()) {
        LUT1D::Curve red(size), green(size), blue(size);
        for (size_t i = 0; i < size; ++i) {
            // Inputs run evenly from 0 to 1 inclusive, so size 5 gives 0, 0.25, 0.5, 0.75 and 1.
            // Each grey input gives one entry on every curve.
            const double x = static_cast<double>(i) / static_cast<double>(size - 1);
            const LUTColor y = correction.apply(LUTColor(x, x, x));
            red[i] = y.red(), green[i] = y.green(), blue[i] = y.blue();
        }
        lut = LUT1D::LUT1DWithRedCurve(std::move(red), std::move(green), std::move(blue), 0, 1);
    } else {
        // Every lattice point of a cube over [0, 1] is replaced by the correction applied to its
        // identity colour.
        auto cube = LUT3D::LUTOfSize(size, 0, 1);
        LUT3D& target = *cube;
        cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
            target.setColor(correction.apply(target.identityColorAtR(r, g, b)), r, g, b);
        });
        lut = cube;
    }
    // carriedCorrection looks under the "cdl" key, and sourceOf reports that key.
    lut->setPassthroughFileOptions(Dictionary{{"cdl", optionsOfCorrection(correction, variant)}});
    return lut;
}

// --- writing ----------------------------------------------------------------------

namespace {

// True only for an array of exactly three numbers.
bool isTriple(const Dictionary& value) {
    return value.is_array() && value.size() == 3 &&
           std::all_of(value.begin(), value.end(), [](const Dictionary& v) { return v.is_number(); });
}

// The correction a LUT read from a CDL carries; nothing when it carries
// none, or not in the form the reader leaves.
std::optional<Correction> carriedCorrection(const LUT& lut) {
    // Gives nothing unless the slope, offset, power and saturation are all present and well
    // formed. A missing id becomes empty, and any style other than noClamp becomes asc.
    const Dictionary& passthrough = lut.passthroughFileOptions();
    if (!passthrough.is_object() || !passthrough.contains("cdl")) return std::nullopt;
    const Dictionary& carried = passthrough.at("cdl");
    if (!carried.is_object() || !isTriple(carried.value("slope", Dictionary())) ||
        !isTriple(carried.value("offset", Dictionary())) || !isTriple(carried.value("power", Dictionary())) ||
        !carried.value("saturation", Dictionary()).is_number())
        return std::nullopt;
    Correction correction;
    for (size_t k = 0; k < 3; ++k) {
        correction.slope[k] = carried.at("slope")[k].get<double>();
        correction.offset[k] = carried.at("offset")[k].get<double>();
        correction.power[k] = carried.at("power")[k].get<double>();
    }
    correction.saturation = carried.at("saturation").get<double>();
    correction.id = carried.value("id", std::string());
    correction.style = carried.value("style", std::string(LUTFormatterCDL::kStyleASC));
    if (correction.style != LUTFormatterCDL::kStyleNoClamp) correction.style = LUTFormatterCDL::kStyleASC;
    return correction;
}

std::string sourceOf(const LUT& lut) {
    const Dictionary& passthrough = lut.passthroughFileOptions();
    // The first passthrough key names the formatter the LUT was read with, which makes the error
    // say where an uncarried LUT came from.
    if (passthrough.is_object() && !passthrough.empty()) return "read as " + passthrough.begin().key();
    return "made here";
}

// How far a sample lies from the correction's output, relative to outputs
// beyond 1; an unset sample lies infinitely far.
double departure(const std::optional<LUTColor>& actual, const LUTColor& wanted) {
    // Dividing by the larger of 1 and the largest wanted magnitude makes the gap absolute for
    // outputs up to 1 and relative beyond 1. For wanted (2, 0, 0) and actual (2.1, 0, 0) the
    // departure is 0.1 / 2 = 0.05.
    if (!actual) return INFINITY;
    const double d =
        std::max({std::fabs(actual->red() - wanted.red()), std::fabs(actual->green() - wanted.green()),
                  std::fabs(actual->blue() - wanted.blue())});
    return d / std::max({1.0, std::fabs(wanted.red()), std::fabs(wanted.green()), std::fabs(wanted.blue())});
}

// Raises for the sample that departs most from the correction, when any
// departs beyond the tolerance.
void checkSamplesAreTheCorrections(const LUT& lut, const Correction& correction) {
    // worst starts at 0, so a sample is recorded only when it departs at all, and an unset sample,
    // being infinite, always becomes the worst.
    double worst = 0;
    LUTColor worstInput;
    auto measure = [&](const LUTColor& input, const std::optional<LUTColor>& actual) {
        const double d = departure(actual, correction.apply(input));
        if (d > worst) worst = d, worstInput = input;
    };
    // Every lattice point of a cube is compared with the correction applied to that point's
    // identity colour.
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut)) {
        const size_t n = cube->size();
        for (size_t b = 0; b < n; ++b)
            for (size_t g = 0; g < n; ++g)
                for (size_t r = 0; r < n; ++r)
                    measure(cube->identityColorAtR(double(r), double(g), double(b)), cube->colorAtR(r, g, b));
    } else if (const auto* curves = dynamic_cast<const LUT1D*>(&lut)) {
        // Three curves cannot hold a correction that mixes channels, so such a correction is
        // refused before any sample is measured.
        if (!correction.isPerChannel())
            raisef(kWriterError,
                   "The LUT's correction has a saturation of %g, which mixes the channels, but the LUT is "
                   "three curves, which can't.",
                   correction.saturation);
        for (size_t i = 0; i < curves->size(); ++i)
            measure(curves->identityColorAtR(double(i), double(i), double(i)), curves->colorAtR(i, i, i));
    } else {
        raise(kWriterError, "ASC CDL files hold only corrections read as 1D or 3D LUTs.");
    }
    // Only the worst point is reported, so its input tells where the LUT was edited.
    if (worst > LUTFormatterCDL::kSampleTolerance)
        raisef(
            kWriterError,
            "The LUT was read from a CDL but has been changed since: at input (%g, %g, %g) it departs from "
            "the correction by %g. Only an unchanged correction can be written as a CDL.",
            worstInput.red(), worstInput.green(), worstInput.blue(), worst);
}

// Writes the three values separated by spaces in their shortest text form, for example "<Slope>1
// 0.5 2</Slope>".
void appendTriple(std::string& text, const std::string& indent, const char* element, const double* values) {
    text += indent + "<" + element + ">";
    for (size_t k = 0; k < 3; ++k) {
        if (k) text += ' ';
        appendShortestNumber(text, values[k]);
    }
    text += std::string("</") + element + ">\n";
}

// The correction's element at `indent`, with `attributes` (a namespace, for
// a root) before its id.
std::string correctionElement(const Correction& c, const std::string& indent, const std::string& attributes) {
    const std::string in1 = indent + "    ", in2 = indent + "        ";
    // An empty id leaves the attribute out, and a non-empty id is XML-escaped. Both SOPNode and
    // SatNode are always written, even when the file that was read had only one of them.
    std::string text = indent + "<ColorCorrection" + attributes;
    if (!c.id.empty()) text += " id=\"" + escapedXMLText(c.id) + "\"";
    text += ">\n" + in1 + "<SOPNode>\n";
    appendTriple(text, in2, "Slope", c.slope);
    appendTriple(text, in2, "Offset", c.offset);
    appendTriple(text, in2, "Power", c.power);
    text += in1 + "</SOPNode>\n" + in1 + "<SatNode>\n" + in2 + "<Saturation>";
    appendShortestNumber(text, c.saturation);
    text += "</Saturation>\n" + in1 + "</SatNode>\n" + indent + "</ColorCorrection>\n";
    return text;
}

std::string documentOf(const Correction& c, const std::string& variant) {
    // The namespace goes on whichever element is the root. Any variant other than the collection
    // or the decision list writes a single ColorCorrection root.
    const std::string ns = std::string(" xmlns=\"") + kNamespace + "\"";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (variant == LUTFormatterCDL::kVariantCollection)
        return head + "<ColorCorrectionCollection" + ns + ">\n" + correctionElement(c, "    ", "") +
               "</ColorCorrectionCollection>\n";
    if (variant == LUTFormatterCDL::kVariantDecisionList)
        return head + "<ColorDecisionList" + ns + ">\n    <ColorDecision>\n" +
               correctionElement(c, "        ", "") + "    </ColorDecision>\n</ColorDecisionList>\n";
    return head + correctionElement(c, "", ns);
}

} // namespace

std::string LUTFormatterCDL::writeString(const LUT& lut, const Dictionary& options) const {
    const auto correction = carriedCorrection(lut);
    if (!correction)
        raisef(
            kWriterError,
            "An ASC CDL holds a slope, offset, power and saturation, not a table, and this LUT (%s) carries "
            "no correction: only a LUT read from a CDL file can be written as one.",
            sourceOf(lut));
    checkSamplesAreTheCorrections(lut, *correction);
    // The variant comes from this formatter's entry in the options and defaults to a single
    // ColorCorrection. The style is not part of the written document.
    const std::string variant = options.at(formatterID()).value("fileTypeVariant", kVariantColorCorrection);
    return documentOf(*correction, variant);
}

} // namespace tintwell
