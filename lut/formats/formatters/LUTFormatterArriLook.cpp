#include "lut/formats/formatters/LUTFormatterArriLook.h"

#include <algorithm>
#include <cmath>

#include "lut/color/LUTResourceBundles.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTIntegerText.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/formats/text/LUTXMLDocument.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "ArriLookParserError";

// The camera's pipeline: its display gamma, the camera-gamut-to-Rec. 709
// matrix (column-major parameter order) and the luma weights of Rec. 709.
constexpr double kGamma = 2.4;
constexpr double kMatrix[9] = {1.485007,  -0.033732, 0.010776,  -0.401216, 1.282887,
                               -0.122018, -0.083791, -0.249155, 1.111242};
constexpr double kLumaR = 0.2126, kLumaG = 0.7152, kLumaB = 0.0722;

LUTColor poweredColor(const LUTColor& c, double exponent) {
    // A channel made negative by the matrix or the saturation has no real
    // power; the colour stores the NaN as 0.
    return {std::pow(c.red(), exponent), std::pow(c.green(), exponent), std::pow(c.blue(), exponent)};
}

LUTColor lookColor(const LUTFormatterArriLook::Look& look, const LUTColor& identity) {
    LUTColor c = identity.colorByAddingColor(look.printerLight).clamped01();
    c = look.toneMap->colorAtColor(c);
    c = poweredColor(c, kGamma);
    c = c.colorByApplyingColorMatrixColumnMajorM00(kMatrix[0], kMatrix[1], kMatrix[2], kMatrix[3], kMatrix[4],
                                                   kMatrix[5], kMatrix[6], kMatrix[7], kMatrix[8]);
    c = c.colorByChangingSaturation(look.saturation, kLumaR, kLumaG, kLumaB);
    c = poweredColor(c, 1.0 / kGamma);
    c = c.colorByApplyingRedSlope(look.slope.red(), look.offset.red(), look.power.red(), look.slope.green(),
                                  look.offset.green(), look.power.green(), look.slope.blue(),
                                  look.offset.blue(), look.power.blue());
    return c.clamped01();
}

// --- reading the document -------------------------------------------------------

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Calls `visit` with every piece of the text between blanks and line ends.
template <class Visit> void forEachPiece(std::string_view text, Visit visit) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start) visit(text.substr(start, i - start));
    }
}

// The element named `name` below `parent`. A repeated element would be a
// second value for one parameter, and which one counts a guess: refused.
pugi::xml_node onlyChild(const pugi::xml_node& parent, const std::string& name) {
    const pugi::xml_node child = parent.child(name.c_str());
    if (child && child.next_sibling(name.c_str()))
        raisef(kParserError, "The look has more than one \"%s\" element.", name);
    return child;
}

// The element at a dotted path below the root ("SOPNode.Slope").
pugi::xml_node elementAt(const pugi::xml_node& root, std::string_view path) {
    pugi::xml_node node = root;
    for (size_t start = 0; node && start <= path.size();) {
        const size_t dot = std::min(path.find('.', start), path.size());
        node = onlyChild(node, std::string(path.substr(start, dot - start)));
        start = dot + 1;
    }
    return node;
}

std::string_view textOf(const pugi::xml_node& element) {
    return trimmedBlanks(element.text().get());
}

// A look parameter as a number. NaN or an infinity would reach every
// point of the cube through the pipeline and come out as 0, an all-black LUT
// that looks like a successful read, so it is refused here.
double finiteNumber(std::string_view text, const char* path) {
    const double value = numberValue(text);
    if (!std::isfinite(value))
        raisef(kParserError, "\"%s\" holds %s, not a finite number.", path, std::string(text));
    return value;
}

double numberAt(const pugi::xml_node& root, const char* path, double absent) {
    const pugi::xml_node element = elementAt(root, path);
    return element ? finiteNumber(textOf(element), path) : absent;
}

LUTColor tripleAt(const pugi::xml_node& root, const char* path, const LUTColor& absent) {
    const pugi::xml_node element = elementAt(root, path);
    if (!element) return absent;
    double values[3] = {};
    size_t count = 0;
    forEachPiece(textOf(element), [&](std::string_view piece) {
        if (count < 3) values[count] = finiteNumber(piece, path);
        ++count;
    });
    if (count < 3)
        raisef(kParserError, "\"%s\" holds %i numbers, not three.", path, static_cast<long long>(count));
    return {values[0], values[1], values[2]};
}

// The tone map's entries, checked against its "rows" attribute. Entries
// beyond the announced count are only looked at, never stored, so a rows
// value or an entry list of any length costs no more memory than a curve
// can have.
LUTPtr toneMapOf(const pugi::xml_node& element) {
    const pugi::xml_attribute rowsAttribute = element.attribute("rows");
    // A missing rows value counts as 0 (and no entry list matches it); one
    // that is there must be an integer: "5abc" is not 5.
    const std::string_view rowsText = trimmedBlanks(rowsAttribute.value());
    const auto rowsValue = rowsText.empty() ? std::optional<int64_t>(0) : exactIntegerValue(rowsText);
    if (!rowsValue)
        raisef(kParserError, "The tone map's rows value \"%s\" is not an integer.", rowsAttribute.value());
    // A tone map is one curve: one column, whatever else the file claims.
    if (const pugi::xml_attribute cols = element.attribute("cols");
        cols && exactIntegerValue(cols.value()) != 1)
        raisef(kParserError, "The tone map's cols value \"%s\" is not 1.", cols.value());
    const int64_t rows = *rowsValue;
    if (rows > static_cast<int64_t>(LUT1D::kMaximumSize))
        raisef(kParserError,
               "The tone map's rows value \"%s\" is more than the %llu entries a curve can hold.",
               rowsAttribute.value(), static_cast<unsigned long long>(LUT1D::kMaximumSize));
    LUT1D::Curve curve;
    curve.reserve(static_cast<size_t>(std::max<int64_t>(rows, 0)));
    int64_t count = 0;
    forEachPiece(element.text().get(), [&](std::string_view piece) {
        // Entries are read by their integer part ("2047.9" is 2047), as
        // looks have always been read.
        if (!stringIsNumber(piece)) raisef(kParserError, "NaN detected in LUT: \"%s\"", std::string(piece));
        if (count++ < rows)
            curve.push_back(static_cast<double>(integerValue(piece)) / LUTFormatterArriLook::kToneMapMaximum);
    });
    if (count != rows) raise(kParserError, "Number of tonemap lines != rows value!");
    if (rows < 2) raise(kParserError, "A tone map needs at least 2 entries.");
    return LUT1D::LUT1DWith1DCurve(curve, 0, 1);
}

LUTPtr defaultToneMap() {
    LUTPtr toneMap = LUTFormatterArriLook::k1s1ToneMap();
    if (!toneMap)
        raisef(kParserError, "The look has no tone map, and the default one can't be loaded: %s",
               k1s1ToneMapProblem());
    return toneMap;
}

LUTFormatterArriLook::Look lookOfDocument(const pugi::xml_node& root) {
    LUTFormatterArriLook::Look look;
    const pugi::xml_node toneMapElement = onlyChild(root, "ToneMapLut");
    look.toneMap = toneMapElement ? toneMapOf(toneMapElement) : defaultToneMap();
    look.saturation = numberAt(root, "Saturation", look.saturation);
    look.printerLight = tripleAt(root, "PrinterLight", look.printerLight);
    look.slope = tripleAt(root, "SOPNode.Slope", look.slope);
    look.offset = tripleAt(root, "SOPNode.Offset", look.offset);
    look.power = tripleAt(root, "SOPNode.Power", look.power);
    return look;
}

bool isLookRoot(const pugi::xml_node& root) {
    return std::string_view(root.attribute("version").value()) == "1.0" ||
           std::string_view(root.attribute("camera").value()) == "alexa";
}

} // namespace

const LUTFormatterArriLook& LUTFormatterArriLook::shared() {
    static const LUTFormatterArriLook formatter;
    return formatter;
}

std::shared_ptr<LUT3D> LUTFormatterArriLook::LUTFromLook(const Look& look) {
    auto cube = LUT3D::LUTOfSize(kLatticeSize, 0, 1);
    LUT3D& target = *cube;
    // Every point is computed from its own identity colour and written once.
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(lookColor(look, target.identityColorAtR(r, g, b)), r, g, b);
    });
    return cube;
}

LUTPtr LUTFormatterArriLook::k1s1ToneMap() {
    return tintwell::k1s1ToneMap();
}

// --- description ----------------------------------------------------------------

Dictionary LUTFormatterArriLook::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantArri},
                                         {"mixCurvesMethod", LUT1D::LUT1DSwizzleChannelsMethods()},
                                         {"lutSize", OrderedDictionary{{"4096", kToneMapSize}}}}});
}

Dictionary LUTFormatterArriLook::defaultOptions() const {
    return Dictionary{
        {formatterID(),
         Dictionary{{"fileTypeVariant", kVariantArri}, {"mixCurvesMethod", 0}, {"lutSize", kToneMapSize}}}};
}

Dictionary LUTFormatterArriLook::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {0, 1}}};
}

bool LUTFormatterArriLook::optionsAreValid(const Dictionary& options) const {
    if (!LUTFormatter::optionsAreValid(options)) return false;
    const Dictionary& given = options.at(formatterID());
    const Dictionary spec = allOptions()[0];
    for (const char* key : {"mixCurvesMethod", "lutSize"}) {
        if (!given.contains(key)) continue;
        const auto value = integerOption(given, key);
        const Dictionary& choices = spec.at(key);
        if (!value || std::none_of(choices.begin(), choices.end(),
                                   [&](const Dictionary& choice) { return choice.get<int64_t>() == *value; }))
            return false;
    }
    return true;
}

std::vector<LUTActionPtr> LUTFormatterArriLook::conformanceLUTActionsForLUT(const LUT& lut,
                                                                            const Dictionary& options) const {
    std::vector<LUTActionPtr> steps = LUTFormatter::conformanceLUTActionsForLUT(lut, options);
    const auto method = integerOption(options.at(formatterID()), "mixCurvesMethod").value_or(0);
    steps.push_back(LUTAction::actionWithLUTBySwizzlingWithMethod(static_cast<int>(method)));
    return steps;
}

// --- reading ----------------------------------------------------------------------

bool LUTFormatterArriLook::isValidReaderForURL(const std::filesystem::path& url) const {
    if (!LUTFormatter::isValidReaderForURL(url)) return false;
    pugi::xml_document document;
    return isLookRoot(rootElementOfFileHead(document, url));
}

LUTPtr LUTFormatterArriLook::LUTFromData(const Bytes& data) const {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    pugi::xml_document document;
    parseXMLFileOrRaise(document, text, kParserError);
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.attribute("version").value()) != "1.0")
        raise(kParserError, "Arri Look Version not 1.0");
    auto lut = LUTFromLook(lookOfDocument(root));
    lut->setPassthroughFileOptions(
        Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantArri}}}});
    return lut;
}

// --- writing ----------------------------------------------------------------------

namespace {

constexpr const char* kNeutralLookHead =
    "<!-- ARRI Digital Camera Look File -->\n"
    "<!-- This XML format is used to import color settings into the camera(\"look file\")-->\n"
    "<adicam version=\"1.0\" camera=\"alexa\">\n"
    "\t<Saturation>\n\t\t1.000000\n\t</Saturation>\n"
    "\t<PrinterLight>\n\t\t0.000000 0.000000 0.000000\n\t</PrinterLight>\n"
    "\t<SOPNode>\n"
    "\t\t<Slope>1.000000 1.000000 1.000000</Slope>\n"
    "\t\t<Offset>0.000000 0.000000 0.000000</Offset>\n"
    "\t\t<Power>1.000000 1.000000 1.000000</Power>\n"
    "\t</SOPNode>\n"
    "\t<ToneMapLut rows=\"4096\" cols=\"1\">\n";
constexpr const char* kNeutralLookTail = "\t</ToneMapLut>\n</adicam>";

// The red curve at the tone map's length. Conformance hands over a mixed
// curve of that length already; any other LUT is sampled to it rather than
// read past its end.
LUT1D::Curve toneMapCurveOf(const LUT& lut) {
    const auto* curves = dynamic_cast<const LUT1D*>(&lut);
    LUTPtr sampled;
    if (!curves || curves->size() != LUTFormatterArriLook::kToneMapSize) {
        sampled = LUTAsLUT1D(lut, LUTFormatterArriLook::kToneMapSize);
        curves = dynamic_cast<const LUT1D*>(sampled.get());
    }
    return curves->rgbCurveArray()[0];
}

} // namespace

std::string LUTFormatterArriLook::writeString(const LUT& lut, const Dictionary&) const {
    std::string text = kNeutralLookHead;
    for (double entry : toneMapCurveOf(lut)) {
        text += '\t';
        appendRoundedInteger(text, entry, kToneMapMaximum);
        text += '\n';
    }
    return text + kNeutralLookTail;
}

} // namespace tintwell
