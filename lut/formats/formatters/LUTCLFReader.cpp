/*
 * Parses the XML of a CLF or CTF ProcessList into a ProcessList of Operators, one per step
 * element, in document order. For nodes whose numbers are codes, the readers divide the bit-depth
 * scales out. readProcessList skips descriptive elements, finds each step's reader by element name
 * and checks that each node's inBitDepth equals the outBitDepth of the node before it. Array texts
 * are cut into pieces that are parsed in parallel. ArrayNumbers checks the numbers against the dim
 * before they are placed. Refusals are raised through raisef with the error name and the line
 * where the problem lies.
 */
#include "lut/formats/formatters/LUTCLFReader.h"

#include <algorithm>
#include <cstring>

#include <tbb/parallel_for.h>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/formatters/LUTHalfFloatCurves.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/formats/text/LUTXMLDocument.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTException.h"

namespace tintwell::clf {

namespace {

// What every node reader needs: the document text (for line numbers) and
// the error name.
struct Context {
    std::string_view text;
    const std::string& errorName;

    size_t lineOf(ptrdiff_t offset) const {
        // The offset is clamped into the text, so a negative offset, which pugixml gives when it
        // has none, counts as the start.
        return editorLineNumber(
            text, static_cast<size_t>(std::clamp<ptrdiff_t>(offset, 0, ptrdiff_t(text.size()))));
    }
    size_t lineOf(const pugi::xml_node& node) const { return lineOf(node.offset_debug()); }
};

struct NodeDepths {
    BitDepth in, out;
};

BitDepth bitDepthAttribute(const Context& context, const pugi::xml_node& node, const char* name) {
    // A missing attribute and an unknown depth name both raise; the value is trimmed of blanks
    // before the lookup.
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        raisef(context.errorName, "The %s node (line %i) has no %s.", node.name(), context.lineOf(node),
               name);
    const auto depth = bitDepthNamed(trimmedBlanks(attribute.value()));
    if (!depth)
        raisef(context.errorName,
               "The %s node (line %i) has %s \"%s\"; bit depths are 8i, 10i, 12i, 16i, 16f and 32f.",
               node.name(), context.lineOf(node), name, attribute.value());
    return *depth;
}

// --- numbers ------------------------------------------------------------------

bool isXMLBlank(char c) {
    // The four characters XML counts as whitespace.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct NumberRun {
    std::vector<double> values;
    // Where the first field that is not a number starts, if any.
    const char* badField = nullptr;
};

// The blank-separated numbers of [p, end).
void readNumberRun(const char* p, const char* end, NumberRun& run) {
    // A rough guess of one number per 8 characters, plus 1 so that short texts reserve something.
    run.values.reserve(static_cast<size_t>(end - p) / 8 + 1);
    while (true) {
        while (p < end && isXMLBlank(*p))
            ++p;
        if (p == end) return;
        double value;
        const char* q = readDataField(p, end, value);
        // readDataField gives null for a field that is not a number. The run stops there, keeping
        // the numbers before it, and records where the field starts.
        if (!q) {
            run.badField = p;
            return;
        }
        run.values.push_back(value);
        p = q;
    }
}

// Pieces of about this many characters are read at the same time.
constexpr size_t kPieceLength = 256 * 1024;

// The numbers of an Array's text, in order. Long texts are cut at blanks into
// pieces read in parallel; the earliest piece with a field that is not a
// number names it.
std::vector<NumberRun> readNumberRuns(std::string_view values) {
    std::vector<std::pair<const char*, const char*>> pieces;
    const char* p = values.data();
    const char* end = p + values.size();
    while (p < end) {
        // The cut moves on to a blank so that no number is split between two pieces; a piece may
        // run past kPieceLength by the length of one field. A text of 600,000 characters gives
        // three pieces.
        const char* cut = std::min(p + kPieceLength, end);
        while (cut < end && !isXMLBlank(*cut))
            ++cut;
        pieces.emplace_back(p, cut);
        p = cut;
    }
    // One run per piece, each written by its own task only. An empty text gives no pieces and no
    // runs.
    std::vector<NumberRun> runs(pieces.size());
    tbb::parallel_for(size_t{0}, pieces.size(),
                      [&](size_t k) { readNumberRun(pieces[k].first, pieces[k].second, runs[k]); });
    return runs;
}

// The text of an element: its first text or CDATA child.
pugi::xml_node textChild(const pugi::xml_node& element) {
    for (const pugi::xml_node node : element.children())
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node;
    return {};
}

struct ArrayText {
    pugi::xml_node array;
    std::vector<size_t> dims;
};

// The node's one Array and its dim, each a whole number from 1 up.
ArrayText arrayOf(const Context& context, const pugi::xml_node& node) {
    const pugi::xml_node array = node.child("Array");
    if (!array)
        raisef(context.errorName, "The %s node (line %i) has no Array.", node.name(), context.lineOf(node));
    // child finds the first Array only, so a second one is looked for separately.
    if (array.next_sibling("Array"))
        raisef(context.errorName, "The %s node (line %i) has more than one Array.", node.name(),
               context.lineOf(node));
    // A missing dim reads as empty and gives no sizes, which every node reader's dim check
    // refuses.
    const std::string_view dim = array.attribute("dim").value();
    ArrayText result{array, {}};
    for (const std::string_view field : whitespaceComponents(dim)) {
        const auto value = exactIntegerValue(field);
        // At most four sizes; a fifth raises, and so does any field that is not a whole number
        // from 1 up.
        if (!value || *value < 1 || result.dims.size() == 4)
            raisef(context.errorName, "The %s Array (line %i) has dim \"%s\", which is not a list of sizes.",
                   node.name(), context.lineOf(array), std::string(dim));
        // Before anything is allocated for the numbers.
        if (*value > int64_t(LUT1D::kMaximumSize))
            raisef(context.errorName, "The %s Array (line %i) has dim \"%s\"; sizes above %zu are not read.",
                   node.name(), context.lineOf(array), std::string(dim), LUT1D::kMaximumSize);
        result.dims.push_back(static_cast<size_t>(*value));
    }
    return result;
}

// Raises in every case, so callers can use it as the last step of a failed check.
[[noreturn]] void raiseBadDim(const Context& context, const pugi::xml_node& node, const ArrayText& array,
                              const char* wanted) {
    raisef(context.errorName, "The %s Array (line %i) has dim \"%s\"; it must be %s.", node.name(),
           context.lineOf(array.array), array.array.attribute("dim").value(), wanted);
}

// Exactly `count` numbers from the Array's text, refused before anything is
// allocated when the text is too short to hold them.
// The numbers of an Array, read and checked: exactly the count its dim calls
// for, each a number. Held in the pieces they were read in.
class ArrayNumbers {
  public:
    ArrayNumbers(const Context& context, const pugi::xml_node& node, const ArrayText& array, size_t count);

    // Calls place(first, values, count) for every piece of `count` numbers
    // from index `first`, pieces in parallel.
    template <class Place> void placeRuns(Place place) const {
        // Run k starts at starts_[k] in the whole list. Each call must write only its own indices,
        // because the runs are handled at the same time.
        tbb::parallel_for(size_t{0}, runs_.size(), [&](size_t k) {
            place(starts_[k], runs_[k].values.data(), runs_[k].values.size());
        });
    }
    // Calls place(index, value) for every number, pieces in parallel.
    template <class Place> void placeEach(Place place) const {
        placeRuns([&](size_t first, const double* values, size_t count) {
            for (size_t i = 0; i < count; ++i)
                place(first + i, values[i]);
        });
    }
    // Each number goes to its index, so the pieces' parallel order does not matter.
    std::vector<double> all() const {
        std::vector<double> numbers(count_);
        placeEach([&](size_t index, double value) { numbers[index] = value; });
        return numbers;
    }

  private:
    std::vector<NumberRun> runs_;
    std::vector<size_t> starts_;
    size_t count_;
};

ArrayNumbers::ArrayNumbers(const Context& context, const pugi::xml_node& node, const ArrayText& array,
                           size_t count)
    : count_(count) {
    const pugi::xml_node textNode = textChild(array.array);
    const std::string_view values = textNode ? textNode.value() : std::string_view();
    const std::string dim = array.array.attribute("dim").value();
    // Each number takes a character and a blank after it.
    if (values.size() + 1 < 2 * count)
        raisef(context.errorName,
               "The %s Array (line %i) holds fewer numbers than its dim \"%s\" calls for (%zu).", node.name(),
               context.lineOf(array.array), dim, count);
    runs_ = readNumberRuns(values);
    size_t total = 0;
    for (const NumberRun& run : runs_) {
        starts_.push_back(total);
        total += run.values.size();
        // Runs are checked in text order, so the earliest bad field is the one reported, quoted up
        // to 40 characters. Its line comes from the text node's offset plus the field's place in
        // the text.
        if (run.badField) {
            const char* fieldEnd = run.badField;
            const char* end = values.data() + values.size();
            while (fieldEnd < end && !isXMLBlank(*fieldEnd) && fieldEnd - run.badField < 40)
                ++fieldEnd;
            const ptrdiff_t offset = textNode.offset_debug() + (run.badField - values.data());
            raisef(context.errorName, "Line %i: \"%s\" in the %s Array is not a number.",
                   context.lineOf(offset), std::string(run.badField, fieldEnd), node.name());
        }
    }
    // Too many numbers are refused as well as too few.
    if (total != count)
        raisef(context.errorName,
               "The %s Array (line %i) holds %zu numbers where its dim \"%s\" calls for %zu.", node.name(),
               context.lineOf(array.array), total, dim, count);
}

std::vector<double> arrayNumbers(const Context& context, const pugi::xml_node& node, const ArrayText& array,
                                 size_t count) {
    return ArrayNumbers(context, node, array, count).all();
}

// --- Range --------------------------------------------------------------------

std::optional<double> rangeValue(const Context& context, const pugi::xml_node& node, const char* name,
                                 double scale) {
    const pugi::xml_node element = node.child(name);
    // A missing element gives no value; each value is divided by the scale of its own side.
    if (!element) return std::nullopt;
    const std::string_view text = trimmedBlanks(element.child_value());
    const auto value = exactNumberValue(text);
    if (!value)
        raisef(context.errorName, "Line %i: the Range's %s \"%s\" is not a number.", context.lineOf(element),
               name, std::string(text));
    return *value / scale;
}

OperatorPtr readRange(const Context& context, const pugi::xml_node& node, NodeDepths depths) {
    const double inScale = bitDepthScale(depths.in), outScale = bitDepthScale(depths.out);
    const auto minIn = rangeValue(context, node, "minInValue", inScale);
    const auto maxIn = rangeValue(context, node, "maxInValue", inScale);
    const auto minOut = rangeValue(context, node, "minOutValue", outScale);
    const auto maxOut = rangeValue(context, node, "maxOutValue", outScale);
    // Each in end must come with its out end, so a bound on one side always has its counterpart.
    if (minIn.has_value() != minOut.has_value() || maxIn.has_value() != maxOut.has_value())
        raisef(
            context.errorName,
            "The Range node (line %i) must give minInValue with minOutValue and maxInValue with maxOutValue.",
            context.lineOf(node));
    const std::string_view style = trimmedBlanks(node.attribute("style").value());
    if (!style.empty() && style != "Clamp" && style != "noClamp")
        raisef(context.errorName, "The Range node (line %i) has style \"%s\"; styles are Clamp and noClamp.",
               context.lineOf(node), std::string(style));
    auto range = std::make_unique<RangeOperator>();
    // Both ends map [minIn, maxIn] linearly onto [minOut, maxOut]. minIn 0.1, maxIn 0.9, minOut 0
    // and maxOut 1 give scale 1.25 and offset -0.125.
    if (minIn && maxIn) {
        if (!(*maxIn > *minIn))
            raisef(context.errorName, "The Range node (line %i) has a maxInValue not above its minInValue.",
                   context.lineOf(node));
        range->scale = (*maxOut - *minOut) / (*maxIn - *minIn);
        range->offset = *minOut - range->scale * *minIn;
    } else if (minIn) {
        range->offset = *minOut - *minIn;
    } else if (maxIn) {
        range->offset = *maxOut - *maxIn;
    }
    // An empty style clamps, as Clamp does. With one end only, only that bound is set and the
    // other side stays open.
    if (style != "noClamp") {
        range->lower = minOut;
        range->upper = maxOut;
    }
    return range;
}

// --- Matrix -------------------------------------------------------------------

OperatorPtr readMatrix(const Context& context, const pugi::xml_node& node, NodeDepths depths) {
    const ArrayText array = arrayOf(context, node);
    const auto& dims = array.dims;
    // "3 3" and "3 4" (with offsets); CTF and older CLF add a third 3.
    const bool fits = (dims.size() == 2 || (dims.size() == 3 && dims[2] == 3)) && dims[0] == 3 &&
                      (dims[1] == 3 || dims[1] == 4);
    if (!fits) raiseBadDim(context, node, array, "\"3 3\" or \"3 4\"");
    const size_t columns = dims[1];
    const std::vector<double> numbers = arrayNumbers(context, node, array, 3 * columns);
    const double inScale = bitDepthScale(depths.in), outScale = bitDepthScale(depths.out);
    auto matrix = std::make_unique<MatrixOperator>();
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c)
            matrix->rows[r][c] = numbers[r * columns + c] * inScale / outScale;
        matrix->rows[r][3] = columns == 4 ? numbers[r * columns + 3] / outScale : 0.0;
    }
    return matrix;
}

// --- LUT1D --------------------------------------------------------------------

bool booleanAttribute(const Context& context, const pugi::xml_node& node, const char* name) {
    const std::string_view value = trimmedBlanks(node.attribute(name).value());
    // A missing or empty attribute counts as false; anything other than true or false raises.
    if (value.empty() || value == "false") return false;
    if (value == "true") return true;
    raisef(context.errorName, "The %s node (line %i) has %s \"%s\"; it must be true or false.", node.name(),
           context.lineOf(node), name, std::string(value));
}

LUT1DOperator readCurves(const Context& context, const pugi::xml_node& node, NodeDepths depths) {
    const ArrayText array = arrayOf(context, node);
    const auto& dims = array.dims;
    if (dims.size() != 2 || (dims[1] != 1 && dims[1] != 3) || dims[0] < 2)
        raiseBadDim(context, node, array, "\"<entries> 3\" or \"<entries> 1\", with 2 entries or more");
    const size_t length = dims[0], components = dims[1];
    LUT1DOperator curves;
    curves.halfDomain = booleanAttribute(context, node, "halfDomain");
    const bool rawHalfs = booleanAttribute(context, node, "rawHalfs");
    // A half-domain table has one entry per half-float code, so its length is fixed.
    if (curves.halfDomain && length != kHalfIndexedSize)
        raisef(context.errorName,
               "The %s node (line %i) has a half domain, which takes 65536 entries, not %zu.", node.name(),
               context.lineOf(node), length);
    const std::vector<double> numbers = arrayNumbers(context, node, array, length * components);
    const double outScale = bitDepthScale(depths.out);
    for (size_t c = 0; c < 3; ++c) {
        std::vector<double>& curve = curves.curves[c];
        curve.resize(length);
        for (size_t i = 0; i < length; ++i) {
            // A table with one component feeds the same column to all three channels.
            const double value = numbers[i * components + (components == 3 ? c : 0)];
            if (!rawHalfs) {
                curve[i] = value / outScale;
                continue;
            }
            // Raw halfs are bit patterns, not codes, so they must be whole numbers within 0 to
            // 65535 and are not divided by outScale.
            if (value < 0 || value > 65535 || value != std::floor(value))
                raisef(context.errorName,
                       "The %s node (line %i) holds raw halfs, and %g is not a half's bits.", node.name(),
                       context.lineOf(node), value);
            curve[i] = halfFloatValue(static_cast<uint16_t>(value));
        }
    }
    return curves;
}

OperatorPtr readLUT1D(const Context& context, const pugi::xml_node& node, NodeDepths depths) {
    return std::make_unique<LUT1DOperator>(readCurves(context, node, depths));
}

// --- LUT3D --------------------------------------------------------------------

OperatorPtr readLUT3D(const Context& context, const pugi::xml_node& node, NodeDepths depths) {
    const std::string_view interpolation = trimmedBlanks(node.attribute("interpolation").value());
    if (!interpolation.empty() && interpolation != "trilinear" && interpolation != "tetrahedral")
        raisef(context.errorName,
               "The LUT3D node (line %i) has interpolation \"%s\"; it must be trilinear or tetrahedral.",
               context.lineOf(node), std::string(interpolation));
    const ArrayText array = arrayOf(context, node);
    const auto& dims = array.dims;
    // The three sizes must be equal and the last must be 3. Each size must lie between 2 and
    // LUT3D::kMaximumSize.
    if (dims.size() != 4 || dims[0] != dims[1] || dims[0] != dims[2] || dims[3] != 3 || dims[0] < 2 ||
        dims[0] > LUT3D::kMaximumSize)
        raiseBadDim(context, node, array, "\"n n n 3\" with n from 2 to 256");
    const size_t size = dims[0];
    const ArrayNumbers numbers(context, node, array, 3 * size * size * size);
    const double outScale = bitDepthScale(depths.out);
    auto lattice = std::make_unique<LUT3DOperator>();
    // The points run blue fastest, red slowest: number i is channel i mod 3
    // of point (r, g, b) = (n / S^2, n / S mod S, n mod S), n = i / 3, which
    // the lattice keeps red fastest. Each piece works out where it starts and
    // steps on from there.
    LUTSampleVector samples(3 * size * size * size);
    // Pieces are cut at blanks, not at point boundaries, so each can start at any channel of any
    // point. With size 2 and first = 7: n = 2, channel 1, and r, g, b = 0, 1, 0.
    numbers.placeRuns([&, size](size_t first, const double* values, size_t count) {
        const size_t n = first / 3;
        size_t channel = first % 3, r = n / (size * size), g = n / size % size, b = n % size;
        double* point = &samples[3 * ((b * size + g) * size + r)];
        for (size_t i = 0; i < count; ++i) {
            point[channel] = values[i] / outScale;
            if (++channel < 3) continue;
            channel = 0;
            if (++b == size) {
                b = 0;
                if (++g == size) g = 0, ++r;
            }
            // After the last point r reaches size, and the pointer is not moved past the samples.
            if (r < size) point = &samples[3 * ((b * size + g) * size + r)];
        }
    });
    lattice->lattice = LUTLattice(size, std::move(samples));
    // Trilinear is what the format assumes when the node does not say.
    lattice->trilinear = interpolation != "tetrahedral";
    return lattice;
}

// --- Log ----------------------------------------------------------------------

double numberAttribute(const Context& context, const pugi::xml_node& element, const char* name,
                       double fallback) {
    const pugi::xml_attribute attribute = element.attribute(name);
    // A missing attribute takes the fallback; a present one that is not a number raises.
    if (!attribute) return fallback;
    const std::string_view text = trimmedBlanks(attribute.value());
    const auto value = exactNumberValue(text);
    if (!value)
        raisef(context.errorName, "Line %i: the %s's %s \"%s\" is not a number.", context.lineOf(element),
               element.name(), name, std::string(text));
    return *value;
}

// The channels a parameters element speaks for: the one its "channel"
// attribute names, or all three.
std::vector<size_t> channelsOf(const Context& context, const pugi::xml_node& element) {
    const std::string_view channel = trimmedBlanks(element.attribute("channel").value());
    // No channel attribute means all three channels; the names are case-sensitive.
    if (channel.empty()) return {0, 1, 2};
    if (channel == "R") return {0};
    if (channel == "G") return {1};
    if (channel == "B") return {2};
    raisef(context.errorName, "Line %i: the %s's channel \"%s\" is not R, G or B.", context.lineOf(element),
           element.name(), std::string(channel));
}

template <class Style, size_t N>
Style styleOf(const Context& context, const pugi::xml_node& node,
              const std::pair<const char*, Style> (&styles)[N]) {
    // Exact matches only. A missing style reads as empty and is refused, with the list of accepted
    // names in the message.
    const std::string_view style = trimmedBlanks(node.attribute("style").value());
    for (const auto& [name, value] : styles)
        if (style == name) return value;
    std::string names;
    for (const auto& [name, value] : styles)
        names += (names.empty() ? "" : ", ") + std::string(name);
    raisef(context.errorName, "The %s node (line %i) has style \"%s\"; styles are %s.", node.name(),
           context.lineOf(node), std::string(style), names);
}

OperatorPtr readLog(const Context& context, const pugi::xml_node& node, NodeDepths) {
    using Style = LogOperator::Style;
    static const std::pair<const char*, Style> styles[] = {
        {"log10", Style::Log10},
        {"log2", Style::Log2},
        {"antiLog10", Style::AntiLog10},
        {"antiLog2", Style::AntiLog2},
        {"linToLog", Style::LinToLog},
        {"logToLin", Style::LogToLin},
        {"cameraLinToLog", Style::CameraLinToLog},
        {"cameraLogToLin", Style::CameraLogToLin},
    };
    auto log = std::make_unique<LogOperator>();
    log->style = styleOf(context, node, styles);
    const bool camera = log->style == Style::CameraLinToLog || log->style == Style::CameraLogToLin;
    for (const pugi::xml_node params : node.children("LogParams")) {
        LogOperator::Parameters p;
        // Each LogParams starts from the defaults, so a channel left out by every LogParams keeps
        // base 2 and unit slopes.
        p.base = numberAttribute(context, params, "base", 2.0);
        p.logSideSlope = numberAttribute(context, params, "logSideSlope", 1.0);
        p.logSideOffset = numberAttribute(context, params, "logSideOffset", 0.0);
        p.linSideSlope = numberAttribute(context, params, "linSideSlope", 1.0);
        p.linSideOffset = numberAttribute(context, params, "linSideOffset", 0.0);
        if (params.attribute("linSideBreak"))
            p.linSideBreak = numberAttribute(context, params, "linSideBreak", 0.0);
        if (params.attribute("linearSlope"))
            p.linearSlope = numberAttribute(context, params, "linearSlope", 0.0);
        // The checks keep the log and the division by the slopes defined.
        if (!(p.base > 0.0) || p.base == 1.0 || p.logSideSlope == 0.0 || p.linSideSlope == 0.0)
            raisef(context.errorName,
                   "Line %i: LogParams need a positive base other than 1 and slopes other than 0.",
                   context.lineOf(params));
        // Later LogParams override earlier ones for the same channels.
        for (size_t channel : channelsOf(context, params))
            log->parameters[channel] = p;
    }
    const double base = log->parameters[0].base;
    // A LogParams giving one channel base 10 leaves the others at the default 2, which raises
    // here.
    for (const auto& p : log->parameters)
        if (p.base != base)
            raisef(context.errorName, "The Log node (line %i) gives its channels different bases.",
                   context.lineOf(node));
    // Every channel needs a break, so a camera style needs one LogParams for all channels or one
    // for each channel.
    if (camera)
        for (const auto& p : log->parameters)
            if (!p.linSideBreak)
                raisef(context.errorName, "The Log node (line %i) has a camera style and no linSideBreak.",
                       context.lineOf(node));
    return log;
}

// --- Exponent -----------------------------------------------------------------

OperatorPtr readExponent(const Context& context, const pugi::xml_node& node, NodeDepths) {
    using Style = ExponentOperator::Style;
    struct Named {
        Style style;
        bool reverse;
    };
    static const std::pair<const char*, Named> styles[] = {
        {"basicFwd", {Style::Basic, false}},
        {"basicRev", {Style::Basic, true}},
        {"basicMirrorFwd", {Style::BasicMirror, false}},
        {"basicMirrorRev", {Style::BasicMirror, true}},
        {"basicPassThruFwd", {Style::BasicPassThru, false}},
        {"basicPassThruRev", {Style::BasicPassThru, true}},
        {"monCurveFwd", {Style::MonCurve, false}},
        {"monCurveRev", {Style::MonCurve, true}},
        {"monCurveMirrorFwd", {Style::MonCurveMirror, false}},
        {"monCurveMirrorRev", {Style::MonCurveMirror, true}},
    };
    auto exponent = std::make_unique<ExponentOperator>();
    const Named named = styleOf(context, node, styles);
    exponent->style = named.style, exponent->reverse = named.reverse;
    const bool monCurve = named.style == Style::MonCurve || named.style == Style::MonCurveMirror;
    // CTF calls the node Gamma and its parameter gamma.
    const bool gamma = std::string_view(node.name()) == "Gamma";
    const char* paramsName = gamma ? "GammaParams" : "ExponentParams";
    const char* exponentName = gamma ? "gamma" : "exponent";
    for (const pugi::xml_node params : node.children(paramsName)) {
        const double value = numberAttribute(context, params, exponentName, 1.0);
        const double offset = numberAttribute(context, params, "offset", 0.0);
        // The monitor curve's break is offset / (exponent - 1), which is positive only with an
        // exponent above 1 and an offset above 0.
        if (!(value > 0.0) || (monCurve && !(value > 1.0 && offset > 0.0)))
            raisef(
                context.errorName,
                "Line %i: the %s needs a positive %s (above 1, with an offset above 0, for monCurve styles).",
                context.lineOf(params), paramsName, exponentName);
        for (size_t channel : channelsOf(context, params))
            exponent->exponent[channel] = value, exponent->offset[channel] = offset;
    }
    // A channel no ExponentParams set keeps offset 0, which the monitor curve cannot use.
    if (monCurve)
        for (double offset : exponent->offset)
            if (!(offset > 0.0))
                raisef(context.errorName,
                       "The %s node (line %i) has a monCurve style and a channel without an offset.",
                       node.name(), context.lineOf(node));
    return exponent;
}

// --- ASC CDL ------------------------------------------------------------------

std::array<double, 3> threeNumbers(const Context& context, const pugi::xml_node& parent, const char* name,
                                   double fallback) {
    const pugi::xml_node element = parent.child(name);
    // A missing element gives the fallback for all three channels. A missing SOPNode is a null
    // node, whose children are null too, so its three elements fall back.
    if (!element) return {fallback, fallback, fallback};
    const auto fields = whitespaceComponents(element.child_value());
    std::array<double, 3> values{};
    for (size_t i = 0; i < 3; ++i) {
        // Anything but exactly three number fields raises.
        const auto value =
            i < fields.size() && fields.size() == 3 ? exactNumberValue(fields[i]) : std::nullopt;
        if (!value)
            raisef(context.errorName, "Line %i: the %s \"%s\" is not three numbers.", context.lineOf(element),
                   name, std::string(trimmedBlanks(element.child_value())));
        values[i] = *value;
    }
    return values;
}

OperatorPtr readCDL(const Context& context, const pugi::xml_node& node, NodeDepths) {
    struct Named {
        bool reverse, clamps;
    };
    // Several style names map to the same direction and clamping.
    static const std::pair<const char*, Named> styles[] = {
        {"Fwd", {false, true}},         {"Rev", {true, true}},         {"FwdNoClamp", {false, false}},
        {"RevNoClamp", {true, false}},  {"v1.2_Fwd", {false, true}},   {"v1.2_Rev", {true, true}},
        {"noClampFwd", {false, false}}, {"noClampRev", {true, false}},
    };
    auto cdl = std::make_unique<CDLOperator>();
    const Named named = styleOf(context, node, styles);
    cdl->reverse = named.reverse, cdl->clamps = named.clamps;
    const pugi::xml_node sop = node.child("SOPNode");
    cdl->slope = threeNumbers(context, sop, "Slope", 1.0);
    cdl->offset = threeNumbers(context, sop, "Offset", 0.0);
    cdl->power = threeNumbers(context, sop, "Power", 1.0);
    // Without a SatNode, the saturation stays 1.
    if (const pugi::xml_node saturation = node.child("SatNode").child("Saturation")) {
        const std::string_view text = trimmedBlanks(saturation.child_value());
        const auto value = exactNumberValue(text);
        if (!value)
            raisef(context.errorName, "Line %i: the Saturation \"%s\" is not a number.",
                   context.lineOf(saturation), std::string(text));
        cdl->saturation = *value;
    }
    // The reverse divides by the slope and takes the reciprocal of the power, so both are checked.
    for (size_t c = 0; c < 3; ++c)
        if (!(cdl->power[c] > 0.0) || (cdl->reverse && cdl->slope[c] == 0.0))
            raisef(context.errorName,
                   "The ASC_CDL node (line %i) needs powers above 0 and, reversed, slopes other than 0.",
                   context.lineOf(node));
    if (cdl->reverse && cdl->saturation == 0.0)
        raisef(context.errorName, "The ASC_CDL node (line %i) is reversed and has a saturation of 0.",
               context.lineOf(node));
    return cdl;
}

// --- InverseLUT1D -------------------------------------------------------------

OperatorPtr readInverseLUT1D(const Context& context, const pugi::xml_node& node, NodeDepths depths) {
    // The table maps the out depth to the in depth: its entries are in the
    // codes of what the node takes in.
    auto inverse = std::make_unique<InverseLUT1DOperator>();
    // The depths are swapped, so readCurves divides the entries by the in depth's scale.
    inverse->forward = readCurves(context, node, NodeDepths{depths.out, depths.in});
    if (inverse->forward.halfDomain)
        raisef(context.errorName, "The InverseLUT1D node (line %i) has a half domain, which is not read.",
               context.lineOf(node));
    return inverse;
}

// --- the list -----------------------------------------------------------------

using NodeReader = OperatorPtr (*)(const Context&, const pugi::xml_node&, NodeDepths);

struct NodeRow {
    const char* name;
    NodeReader reader;
};

// Gamma uses the Exponent reader, which reads GammaParams and gamma for a node with that name.
constexpr NodeRow kNodeReaders[] = {
    {"Range", readRange},    {"Matrix", readMatrix}, {"LUT1D", readLUT1D},
    {"LUT3D", readLUT3D},    {"Log", readLog},       {"Exponent", readExponent},
    {"Gamma", readExponent}, {"ASC_CDL", readCDL},   {"InverseLUT1D", readInverseLUT1D},
};

// Elements of a ProcessList that describe it and are not steps.
constexpr const char* kDescriptiveElements[] = {"Description", "InputDescriptor", "OutputDescriptor", "Info"};

bool isDescriptive(std::string_view name) {
    return std::any_of(std::begin(kDescriptiveElements), std::end(kDescriptiveElements),
                       [&](const char* descriptive) { return name == descriptive; });
}

NodeReader readerNamed(std::string_view name) {
    for (const NodeRow& row : kNodeReaders)
        if (name == row.name) return row.reader;
    return nullptr;
}

void appendDescription(ProcessList& list, const pugi::xml_node& element) {
    const std::string_view text = trimmedBlanks(element.child_value());
    if (text.empty()) return;
    if (!list.description.empty()) list.description += '\n';
    list.description += text;
}

} // namespace

ProcessList readProcessList(std::string_view text, const std::string& errorName) {
    pugi::xml_document document;
    parseXMLFileOrRaise(document, text, errorName);
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "ProcessList")
        raisef(errorName, "The root element is \"%s\", not \"ProcessList\".", root.name());
    const Context context{text, errorName};
    ProcessList list;
    list.id = root.attribute("id").value();
    list.name = root.attribute("name").value();
    std::optional<BitDepth> previousOut;
    for (const pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        const std::string_view name = node.name();
        // A Description is kept as text and then skipped like the other descriptive elements.
        if (name == "Description") appendDescription(list, node);
        if (isDescriptive(name)) continue;
        const NodeReader reader = readerNamed(name);
        if (!reader)
            raisef(errorName, "The %s node (line %i) is not supported.", std::string(name),
                   context.lineOf(node));
        const NodeDepths depths{bitDepthAttribute(context, node, "inBitDepth"),
                                bitDepthAttribute(context, node, "outBitDepth")};
        // Each node must take in the depth the node before it gives out.
        if (previousOut && *previousOut != depths.in)
            raisef(errorName, "The %s node (line %i) takes %s in where the node before it gives %s out.",
                   std::string(name), context.lineOf(node), bitDepthName(depths.in),
                   bitDepthName(*previousOut));
        // Checked before adding, so the list never holds more than kMaximumOperatorCount
        // operators.
        if (list.operators.size() == kMaximumOperatorCount)
            raisef(errorName, "The ProcessList holds more than %zu operators.", kMaximumOperatorCount);
        list.operators.push_back(reader(context, node, depths));
        previousOut = depths.out;
    }
    // An empty list is refused, which guarantees previousOut is set on the next line.
    if (list.operators.empty()) raise(errorName, "The ProcessList holds no operator.");
    list.outBitDepth = *previousOut;
    return list;
}

} // namespace tintwell::clf
