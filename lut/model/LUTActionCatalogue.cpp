// The ready-made actions. Each factory records an "id" naming the
// transformation and its parameters, in a fixed key order, so that recipes
// can store and replay them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/printf.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTActionCatalogue.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace {

// Display names; those with parameters are printf templates the factories
// fill in, and the catalogue shows them as they are.
constexpr const char* kMixCurvesName = "Mix Curves (%s)";
constexpr const char* kChangeInputBoundsName = "Change Input Bounds to [%.3f, %.3f]";
constexpr const char* kClampName = "Clamp LUT to [%.3f, %.3f]";
constexpr const char* kResizeName = "Resize to %i";
constexpr const char* kOffsetName = "Offset with %s";
constexpr const char* kMultiplyName = "Multiply with %s";

// Strictness used when collapsing a cube's curves: flat steps are allowed.
constexpr int kMixCurvesStrictness = 1;

// Turns the pairs into an array of one-key objects so that orderedDictionaryFromPairArray receives
// them in the order written, which is the order the record keeps.
OrderedDictionary metadataFromPairs(std::initializer_list<std::pair<const char*, Dictionary>> pairs) {
    Dictionary pairArray = Dictionary::array();
    for (const auto& [key, value] : pairs)
        pairArray.push_back(Dictionary{{key, value}});
    return orderedDictionaryFromPairArray(pairArray);
}

// Every factory below builds its action through here: the block does the work, the name is shown
// to the user, and the pairs become the action's recorded metadata.
LUTActionPtr makeAction(LUTActionBlock block, const std::string& name,
                        std::initializer_list<std::pair<const char*, Dictionary>> metadata) {
    return LUTAction::actionWithBlock(std::move(block), name, metadataFromPairs(metadata));
}

// Parameters that cannot make sense are refused when the action is made, so
// that no recipe, flag or script can run an action that silently empties or
// ignores a LUT. `id` names the action in the message, as for a record.
void refuseParameter(const char* id, const std::string& key, const std::string& wanted) {
    // raiseActionParameterError reads "id" from the metadata it is given, so a metadata holding
    // only the id is enough for the message at creation time.
    raiseActionParameterError(metadataFromPairs({{"id", id}}), key, wanted);
}

// Values are checked in the order given and the first non-finite one raises. The message shows the
// value as fmt prints it, for example "nan" or "inf", so no later value is reported.
void requireFiniteNumbers(const char* id, std::initializer_list<std::pair<const char*, double>> values) {
    for (const auto& [key, value] : values)
        if (!std::isfinite(value))
            refuseParameter(id, key, "a finite number, not " + fmt::format("{}", value));
}

// Takes one key per channel so each channel can be named on its own. Offset passes "redOffset",
// "greenOffset" and "blueOffset", while ScaleOutputRGB passes the same key three times because its
// colour is recorded as one parameter.
void requireFiniteColor(const char* id, const char* const keys[3], const LUTColor& color) {
    requireFiniteNumbers(id, {{keys[0], color.red()}, {keys[1], color.green()}, {keys[2], color.blue()}});
}

// A remap divides by the width of its input range: an empty one sends every
// value to the same place (or nowhere).
void requireInputRange(const char* id, const char* key, double low, double high) {
    // The callers have already checked both ends are finite, so only equal ends reach this
    // refusal: low 0.2 and high 0.2 are refused, low 0.2 and high 0.1 pass as a reversed range.
    if (!(low != high))
        refuseParameter(id, key, fmt::format("a value other than the low end of the input range ({})", low));
}

// The scale-to-0..1 actions take the input range from the LUT itself: a LUT
// whose outputs are all one value has no range to scale.
void requireOutputSpread(const char* id, double low, double high) {
    // Runs when the action is applied, not when it is made, because the range comes from the LUT.
    // Equal ends are refused: a LUT whose outputs are all 0.5 gives low 0.5 and high 0.5.
    if (!(low < high))
        raisef("ActionParameterError",
               "The action \"%s\" needs a LUT whose outputs span a range; every output of this one is %s.",
               id, fmt::format("{}", low));
}

// Each channel must have its own spread. The first flat channel raises, so a LUT whose red output
// is always 0 fails even when green and blue vary.
void requireChannelSpread(const char* id, const LUTColor& low, const LUTColor& high) {
    requireOutputSpread(id, low.red(), high.red());
    requireOutputSpread(id, low.green(), high.green());
    requireOutputSpread(id, low.blue(), high.blue());
}

const LUT3D& requireCube(const LUTPtr& lut, const char* actionName) {
    // The returned reference points into the caller's LUT, so it is valid only while that LUTPtr
    // is held, as it is for the length of each block below.
    const auto* cube = dynamic_cast<const LUT3D*>(lut.get());
    if (!cube) raisef("InvalidInputs", "%s needs a 3D LUT.", actionName);
    return *cube;
}

std::string swizzleMethodName(int method) {
    const OrderedDictionary methods = LUT1D::LUT1DSwizzleChannelsMethods();
    for (const auto& [name, number] : methods.items())
        if (number.is_number_integer() && number.get<int>() == method) return name;
    return "Unknown";
}

Dictionary colorArray(const LUTColor& color) {
    const auto rgb = color.rgbArray();
    // Three plain numbers in red, green, blue order, which is the shape color() reads back when a
    // recipe is replayed.
    return Dictionary::array({rgb[0], rgb[1], rgb[2]});
}

// The curves a cube is judged by when scaling "curves": its own if it is one.
LUTPtr curvesOf(const LUTPtr& lut) {
    // For a cube this builds curves at the cube's own size. Only the range is taken from them; the
    // remap is still applied to the original LUT, so a cube stays a cube.
    return isLUT1D(*lut) ? lut : LUTAsLUT1D(*lut, lut->size());
}

} // namespace

LUTActionPtr LUTAction::actionWithBypassBlockWithName(const std::string& name) {
    // The block hands back the same LUT pointer it receives; no new LUT is built.
    return makeAction([](const LUTPtr& lut) { return lut; }, name, {{"id", "Bypass"}});
}

LUTActionPtr LUTAction::actionWithLUTBySwizzlingWithMethod(int method) {
    // The method name is resolved once, here, for both the display name and the record, not each
    // time the action runs.
    const std::string methodName = swizzleMethodName(method);
    return makeAction(
        [method](const LUTPtr& lut) -> LUTPtr {
            // Curves are swizzled directly. Any other LUT must be a cube, and requireCube raises
            // InvalidInputs for anything else.
            if (auto curves = std::dynamic_pointer_cast<LUT1D>(lut))
                return curves->LUT1DBySwizzling1DChannelsWithMethod(method);
            LUTPtr mixed = requireCube(lut, "Mix Curves")
                               .LUT3DBySwizzling1DChannelsWithMethod(method, kMixCurvesStrictness);
            // A cube whose grey axis falls somewhere has no curves to collapse.
            if (!mixed)
                raise("MixCurvesError", "The LUT's curves can't be reversed, so they can't be mixed.");
            // Reached only when the cube's swizzle produced a LUT; a null result has already
            // raised MixCurvesError.
            return mixed;
        },
        fmt::sprintf(kMixCurvesName, methodName), {{"id", "MixCurves"}, {"method", methodName}});
}

LUTActionPtr LUTAction::actionWithLUTByConvertingToLUT3D() {
    // The cube's size is the LUT's size capped at 64: a 1D LUT of size 1024 becomes a 64-point
    // cube, while one of size 33 stays at 33.
    return makeAction([](const LUTPtr& lut) { return LUTAsLUT3D(*lut, std::min<size_t>(lut->size(), 64)); },
                      "Convert to 3D", {{"id", "ConvertTo3D"}});
}

LUTActionPtr LUTAction::actionWithLUTByConvertingToLUT1D() {
    return makeAction([](const LUTPtr& lut) { return LUTAsLUT1D(*lut, lut->size()); }, "Convert to 1D",
                      {{"id", "ConvertTo1D"}});
}

LUTActionPtr LUTAction::actionWithLUTByChangingInputLowerBound(double lower, double upper) {
    requireFiniteNumbers("ChangeInputBounds", {{"inputLowerBound", lower}, {"inputUpperBound", upper}});
    // With both bounds finite, this refuses equal and crossed bounds alike: 0 to 1 passes, 1 to 1
    // and 1 to 0 are refused, with the blame put on inputUpperBound.
    if (!(lower < upper))
        refuseParameter("ChangeInputBounds", "inputUpperBound",
                        fmt::format("a number above inputLowerBound ({}), not {}", lower, upper));
    return makeAction(
        [lower, upper](const LUTPtr& lut) { return lut->LUTByChangingInputLowerBound(lower, upper); },
        fmt::sprintf(kChangeInputBoundsName, lower, upper),
        {{"id", "ChangeInputBounds"}, {"inputLowerBound", lower}, {"inputUpperBound", upper}});
}

LUTActionPtr LUTAction::actionWithLUTByClampingLowerBound(double lower, double upper) {
    // Infinite bounds leave a side open; NaN or crossed bounds would flatten
    // every value.
    if (std::isnan(lower)) refuseParameter("Clamp", "lowerBound", "a number, not NaN");
    if (std::isnan(upper)) refuseParameter("Clamp", "upperBound", "a number, not NaN");
    // Only NaN and crossed bounds are refused. Equal bounds pass, and an infinite bound passes
    // too: lower -inf with upper 1 limits only the top.
    if (lower > upper)
        refuseParameter("Clamp", "upperBound",
                        fmt::format("a number no lower than lowerBound ({}), not {}", lower, upper));
    return makeAction(
        [lower, upper](const LUTPtr& lut) { return lut->LUTByClampingLowerBound(lower, upper); },
        fmt::sprintf(kClampName, lower, upper),
        {{"id", "Clamp"}, {"lowerBound", lower}, {"upperBound", upper}});
}

LUTActionPtr LUTAction::actionWithLUTByCombiningWithLUT(const LUTPtr& other,
                                                        const std::filesystem::path& lutURL) {
    // The opened LUT is captured by shared pointer, so it lives as long as the action does. lutURL
    // is used only for the record that replay reads back.
    if (!other) raise("InvalidInputs", "Combine needs a LUT.");
    return makeAction([other](const LUTPtr& lut) { return lut->LUTByCombiningWithLUT(*other); },
                      "Combine with LUT", {{"id", "Combine"}, {"lutPath", lutURL.string()}});
}

LUTActionPtr LUTAction::actionWithLUTByCombiningBehindWithLUT(const LUTPtr& other,
                                                              const std::filesystem::path& lutURL) {
    if (!other) raise("InvalidInputs", "Combine needs a LUT.");
    // The operands are the reverse of Combine's: here the captured LUT is the receiver and the
    // incoming LUT is the argument.
    return makeAction([other](const LUTPtr& lut) { return other->LUTByCombiningWithLUT(*lut); },
                      "Combine Behind LUT", {{"id", "CombineBehind"}, {"lutPath", lutURL.string()}});
}

LUTActionPtr LUTAction::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(double m00, double m01, double m02,
                                                                           double m10, double m11, double m12,
                                                                           double m20, double m21,
                                                                           double m22) {
    // The matrix is applied in single precision (as the GPU filters apply
    // it): an entry beyond the largest float would be infinite.
    constexpr double kLargestFloat = std::numeric_limits<float>::max();
    const std::pair<const char*, double> entries[] = {{"m00", m00}, {"m01", m01}, {"m02", m02},
                                                      {"m10", m10}, {"m11", m11}, {"m12", m12},
                                                      {"m20", m20}, {"m21", m21}, {"m22", m22}};
    double largestEntry = 0.0;
    for (const auto& [key, value] : entries) {
        // Each entry is checked on its own so that the message names the exact key, such as "m12",
        // that is not finite.
        requireFiniteNumbers("ApplyColorMatrix", {{key, value}});
        if (std::fabs(value) > kLargestFloat)
            refuseParameter("ApplyColorMatrix", key,
                            fmt::format("a number single precision holds (at most {:g} in size), not {}",
                                        kLargestFloat, value));
        // Only the largest magnitude is kept; the bound applied later needs no more than that.
        largestEntry = std::max(largestEntry, std::fabs(value));
    }
    return makeAction(
        [=](const LUTPtr& lut) {
            // Each output is a sum of three single-precision products: when
            // that can pass the largest float the result would hold
            // infinities (stored as 0).
            const double largestValue =
                std::max(std::fabs(lut->minimumOutputValue()), std::fabs(lut->maximumOutputValue()));
            // Checked when the action runs, because it depends on the LUT. Entries up to 2 on
            // values up to 1e38 give 6e38, which is beyond the largest float (about 3.4e38), so
            // the action is refused. The check also runs before requireCube, so a non-cube with
            // such values gets this error instead of the 3D one.
            if (3.0 * largestEntry * largestValue > kLargestFloat)
                raisef("ActionParameterError",
                       "The action \"ApplyColorMatrix\" would carry this LUT's values past the largest "
                       "number single precision holds (entries up to %s on values up to %s).",
                       fmt::format("{}", largestEntry), fmt::format("{}", largestValue));
            return requireCube(lut, "Apply Color Matrix")
                .LUT3DByApplyingColorMatrixColumnMajorM00(m00, m01, m02, m10, m11, m12, m20, m21, m22);
        },
        "Apply Color Matrix",
        {{"id", "ApplyColorMatrix"},
         {"m00", m00},
         {"m01", m01},
         {"m02", m02},
         {"m10", m10},
         {"m11", m11},
         {"m12", m12},
         {"m20", m20},
         {"m21", m21},
         {"m22", m22}});
}

LUTActionPtr LUTAction::actionWithLUTByRemappingValuesWithInputLow(double inputLow, double inputHigh,
                                                                   double outputLow, double outputHigh) {
    requireFiniteNumbers("ScaleOutput", {{"inputLow", inputLow},
                                         {"inputHigh", inputHigh},
                                         {"outputLow", outputLow},
                                         {"outputHigh", outputHigh}});
    // An equal low and high is blamed on inputHigh.
    requireInputRange("ScaleOutput", "inputHigh", inputLow, inputHigh);
    return makeAction(
        [=](const LUTPtr& lut) {
            return lut->LUTByRemappingValuesWithInputLow(inputLow, inputHigh, outputLow, outputHigh, false);
        },
        "Scale Output",
        {{"id", "ScaleOutput"},
         {"inputLow", inputLow},
         {"inputHigh", inputHigh},
         {"outputLow", outputLow},
         {"outputHigh", outputHigh}});
}

LUTActionPtr LUTAction::actionWithLUTByRemappingValuesWithInputLowColor(const LUTColor& inputLow,
                                                                        const LUTColor& inputHigh,
                                                                        const LUTColor& outputLow,
                                                                        const LUTColor& outputHigh) {
    // One key per colour, repeated, because each colour is recorded as one three-number parameter
    // and not as three separate keys.
    static const char* const inputLowKeys[3] = {"inputLowColor", "inputLowColor", "inputLowColor"};
    static const char* const inputHighKeys[3] = {"inputHighColor", "inputHighColor", "inputHighColor"};
    static const char* const outputLowKeys[3] = {"outputLowColor", "outputLowColor", "outputLowColor"};
    static const char* const outputHighKeys[3] = {"outputHighColor", "outputHighColor", "outputHighColor"};
    requireFiniteColor("ScaleOutputRGB", inputLowKeys, inputLow);
    requireFiniteColor("ScaleOutputRGB", inputHighKeys, inputHigh);
    requireFiniteColor("ScaleOutputRGB", outputLowKeys, outputLow);
    requireFiniteColor("ScaleOutputRGB", outputHighKeys, outputHigh);
    // One equal channel is enough to refuse: inputLow (0,0,0) with inputHigh (1,0,1) fails on
    // green.
    if (inputLow.red() == inputHigh.red() || inputLow.green() == inputHigh.green() ||
        inputLow.blue() == inputHigh.blue())
        refuseParameter("ScaleOutputRGB", "inputHighColor",
                        "a colour that differs from inputLowColor in every channel");
    return makeAction(
        [=](const LUTPtr& lut) {
            return lut->LUTByRemappingFromInputLowColor(inputLow, inputHigh, outputLow, outputHigh, false);
        },
        "Scale Output RGB",
        {{"id", "ScaleOutputRGB"},
         {"inputLowColor", colorArray(inputLow)},
         {"inputHighColor", colorArray(inputHigh)},
         {"outputLowColor", colorArray(outputLow)},
         {"outputHighColor", colorArray(outputHigh)}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingTo01() {
    return makeAction(
        [](const LUTPtr& lut) {
            // The LUT's own output range becomes the input range. For outputs spanning 0.1 to 0.9,
            // 0.1 maps to 0, 0.5 to 0.5 and 0.9 to 1.
            requireOutputSpread("ScaleTo01", lut->minimumOutputValue(), lut->maximumOutputValue());
            return lut->LUTByRemappingValuesWithInputLow(lut->minimumOutputValue(), lut->maximumOutputValue(),
                                                         0, 1, false);
        },
        "Scale Absolute 0 to 1", {{"id", "ScaleTo01"}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingCurvesTo01() {
    return makeAction(
        [](const LUTPtr& lut) {
            const LUTPtr curves = curvesOf(lut);
            requireOutputSpread("ScaleCurvesTo01", curves->minimumOutputValue(),
                                curves->maximumOutputValue());
            // The range comes from the curves but the remap is applied to the LUT passed in, not
            // to the curves.
            return lut->LUTByRemappingValuesWithInputLow(curves->minimumOutputValue(),
                                                         curves->maximumOutputValue(), 0, 1, false);
        },
        "Scale Curves 0 to 1", {{"id", "ScaleCurvesTo01"}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingRGBTo01() {
    return makeAction(
        [](const LUTPtr& lut) {
            // Each channel is stretched by its own range, so channels with different spreads all
            // end at 0 and 1.
            requireChannelSpread("ScaleRGBTo01", lut->minimumOutputColor(), lut->maximumOutputColor());
            return lut->LUTByRemappingFromInputLowColor(lut->minimumOutputColor(), lut->maximumOutputColor(),
                                                        LUTColor::colorWithZeroes(),
                                                        LUTColor::colorWithOnes(), false);
        },
        "Scale Absolute RGB 0 to 1", {{"id", "ScaleRGBTo01"}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingCurvesRGBTo01() {
    return makeAction(
        [](const LUTPtr& lut) {
            const LUTPtr curves = curvesOf(lut);
            requireChannelSpread("ScaleCurvesRGBTo01", curves->minimumOutputColor(),
                                 curves->maximumOutputColor());
            return lut->LUTByRemappingFromInputLowColor(
                curves->minimumOutputColor(), curves->maximumOutputColor(), LUTColor::colorWithZeroes(),
                LUTColor::colorWithOnes(), false);
        },
        "Scale Curves RGB 0 to 1", {{"id", "ScaleCurvesRGBTo01"}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingLegalToFull() {
    return makeAction(
        [](const LUTPtr& lut) {
            // kLegalLow and kLegalHigh come from the included headers. This is the inverse of Full
            // to Legal below, with the same two bounds swapped to the output side.
            return lut->LUTByRemappingValuesWithInputLow(kLegalLow, kLegalHigh, 0, 1, false);
        },
        "Legal to Full", {{"id", "ScaleLegalToFull"}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingFullToLegal() {
    return makeAction(
        [](const LUTPtr& lut) {
            return lut->LUTByRemappingValuesWithInputLow(0, 1, kLegalLow, kLegalHigh, false);
        },
        "Full to Legal", {{"id", "ScaleFullToLegal"}});
}

LUTActionPtr LUTAction::actionWithLUTByResizingToSize(size_t size) {
    // The size is widened for the "%i" template, and the record stores it as an unsigned 64-bit
    // number, the form sizeParameter reads back. No check is made on the size here.
    return makeAction([size](const LUTPtr& lut) { return lut->LUTByResizingToSize(size); },
                      fmt::sprintf(kResizeName, static_cast<unsigned long long>(size)),
                      {{"id", "Resize"}, {"size", static_cast<uint64_t>(size)}});
}

LUTActionPtr LUTAction::actionWithLUTByOffsettingWithColor(const LUTColor& offset) {
    static const char* const keys[3] = {"redOffset", "greenOffset", "blueOffset"};
    requireFiniteColor("Offset", keys, offset);
    // The display name rounds to three decimals, but the record keeps the full doubles, so a
    // replayed action uses exactly the same offset.
    return makeAction([offset](const LUTPtr& lut) { return lut->LUTByOffsettingWithColor(offset); },
                      fmt::sprintf(kOffsetName, offset.stringFormattedWithFloatingPointLength(3)),
                      {{"id", "Offset"},
                       {"redOffset", offset.red()},
                       {"greenOffset", offset.green()},
                       {"blueOffset", offset.blue()}});
}

LUTActionPtr LUTAction::actionWithLUTByMultiplyingByColor(const LUTColor& factor) {
    static const char* const keys[3] = {"redMultiply", "greenMultiply", "blueMultiply"};
    requireFiniteColor("Multiply", keys, factor);
    return makeAction([factor](const LUTPtr& lut) { return lut->LUTByMultiplyingByColor(factor); },
                      fmt::sprintf(kMultiplyName, factor.stringFormattedWithFloatingPointLength(3)),
                      {{"id", "Multiply"},
                       {"redMultiply", factor.red()},
                       {"greenMultiply", factor.green()},
                       {"blueMultiply", factor.blue()}});
}

LUTActionPtr LUTAction::actionWithLUT3DBySwappingReadOrder() {
    return makeAction(
        [](const LUTPtr& lut) { return requireCube(lut, "Swap Read Order").LUT3DBySwappingReadOrder(); },
        "Swap Read Order", {{"id", "SwapReadOrder"}});
}

// --- the catalogue as data ----------------------------------------------------

namespace {

using Type = LUTActionParameterType;
using Parameters = std::vector<LUTActionParameter>;

double number(const OrderedDictionary& metadata, const std::string& key) {
    const auto found = metadata.find(key);
    // Missing keys, strings, booleans and non-finite numbers all raise, and the message names the
    // key.
    if (found == metadata.end() || !found->is_number() || !std::isfinite(found->get<double>()))
        raiseActionParameterError(metadata, key, "a finite number");
    return found->get<double>();
}

size_t sizeParameter(const OrderedDictionary& metadata, const std::string& key) {
    const auto found = metadata.find(key);
    // Accepts only whole, non-negative numbers below 9e15: 3 and 3.0 pass, while 2.5, -1 and "3"
    // are refused.
    const bool whole = found != metadata.end() && found->is_number() && found->get<double>() >= 0 &&
                       found->get<double>() < 9.0e15 &&
                       std::floor(found->get<double>()) == found->get<double>();
    if (!whole) raiseActionParameterError(metadata, key, "a whole number of at least 0");
    // An unsigned JSON integer is read directly; any other accepted number is a whole double and
    // is converted.
    return found->is_number_unsigned() ? found->get<size_t>() : static_cast<size_t>(found->get<double>());
}

LUTColor color(const OrderedDictionary& metadata, const std::string& key) {
    const auto found = metadata.find(key);
    const auto finite = [](const Dictionary& value) {
        return value.is_number() && std::isfinite(value.get<double>());
    };
    // The value must be an array of exactly three finite numbers. An array of four, or one holding
    // a string, is refused before any element is read.
    if (found == metadata.end() || !found->is_array() || found->size() != 3 ||
        !std::all_of(found->begin(), found->end(), finite))
        raiseActionParameterError(metadata, key, "three finite numbers");
    return {(*found)[0].get<double>(), (*found)[1].get<double>(), (*found)[2].get<double>()};
}

LUTColor colorOfKeys(const OrderedDictionary& metadata, const char* red, const char* green,
                     const char* blue) {
    // Each channel is read as its own number, so a missing "greenOffset" is reported under that
    // key.
    return {number(metadata, red), number(metadata, green), number(metadata, blue)};
}

std::string text(const OrderedDictionary& metadata, const std::string& key) {
    return LUTActionTextParameter(metadata, key);
}

std::vector<std::string> swizzleMethodNames() {
    const OrderedDictionary methods = LUT1D::LUT1DSwizzleChannelsMethods();
    std::vector<std::string> names;
    for (const auto& [name, number] : methods.items())
        names.push_back(name);
    return names;
}

int swizzleMethodNamed(const OrderedDictionary& metadata, const std::string& key) {
    const std::string name = text(metadata, key);
    const OrderedDictionary methods = LUT1D::LUT1DSwizzleChannelsMethods();
    // On an unknown name the message lists every accepted name in table order, quoted and
    // comma-separated, for example "one of \"A\", \"B\"".
    if (!methods.contains(name)) {
        std::string offered;
        for (const auto& method : swizzleMethodNames())
            offered += (offered.empty() ? "\"" : ", \"") + method + "\"";
        raiseActionParameterError(metadata, key, "one of " + offered);
    }
    return methods[name].get<int>();
}

LUTPtr openLUTAtPath(const std::string& path) {
    LUTError error;
    // The loader reports failure through the error object. Its name becomes the raised error, and
    // the path is put in front of the description.
    LUTPtr lut = LUT::LUTFromURL(path, &error);
    if (!lut) raise(error.errorName(), path + ": " + error.localizedDescription());
    return lut;
}

LUTPtr openNamedLUT(const OrderedDictionary& metadata, const LUTActionLUTOpener& open) {
    const std::string path = text(metadata, "lutPath");
    // A caller-supplied opener replaces loading from disk. If that opener returns null, the
    // generic error below is raised, because the opener gives no reason.
    LUTPtr lut = open ? open(path) : openLUTAtPath(path);
    if (!lut) raisef("ActionParameterError", "%s: the LUT could not be opened.", path);
    return lut;
}

// An entry whose action takes no parameters is named by the action itself.
LUTActionCatalogueEntry plainEntry(const std::string& actionID, LUTActionPtr (*factory)()) {
    // The factory is called once while the catalogue is built, only to read the action's name. The
    // stored maker ignores the metadata and calls the factory again each time.
    return {actionID,
            factory()->actionName(),
            {},
            [factory](const OrderedDictionary&, const LUTActionLUTOpener&) { return factory(); }};
}

std::vector<LUTActionCatalogueEntry> makeCatalogue() {
    using Metadata = const OrderedDictionary&;
    using Open = const LUTActionLUTOpener&;
    // Shared by both combine entries, which differ only in the order they combine.
    const LUTActionParameter pathParameter{"lutPath", Type::Path, {}};
    auto numbers = [](std::initializer_list<const char*> keys) {
        Parameters parameters;
        for (const char* key : keys)
            parameters.push_back({key, Type::Number, {}});
        return parameters;
    };
    // For entries with parameters, the display name is the factory's template, shown unfilled.
    std::vector<LUTActionCatalogueEntry> entries{
        {"Bypass",
         "Bypass",
         {},
         [](Metadata, Open) { return LUTAction::actionWithBypassBlockWithName("Bypass"); }},
        {"MixCurves",
         kMixCurvesName,
         {{"method", Type::Choice, swizzleMethodNames()}},
         [](Metadata m, Open) {
             // The method is recorded by name, and swizzleMethodNamed turns it back into the
             // number the factory takes.
             return LUTAction::actionWithLUTBySwizzlingWithMethod(swizzleMethodNamed(m, "method"));
         }},
        plainEntry("ConvertTo3D", &LUTAction::actionWithLUTByConvertingToLUT3D),
        plainEntry("ConvertTo1D", &LUTAction::actionWithLUTByConvertingToLUT1D),
        {"ChangeInputBounds", kChangeInputBoundsName, numbers({"inputLowerBound", "inputUpperBound"}),
         [](Metadata m, Open) {
             // The numbers are read from the record and then passed through the factory, so a
             // replayed record meets the same refusals as a newly made action.
             return LUTAction::actionWithLUTByChangingInputLowerBound(number(m, "inputLowerBound"),
                                                                      number(m, "inputUpperBound"));
         }},
        {"Clamp", kClampName, numbers({"lowerBound", "upperBound"}),
         [](Metadata m, Open) {
             return LUTAction::actionWithLUTByClampingLowerBound(number(m, "lowerBound"),
                                                                 number(m, "upperBound"));
         }},
        {"Combine",
         "Combine with LUT",
         {pathParameter},
         [](Metadata m, Open open) {
             // The LUT is opened before the factory is called, so a bad path fails the whole
             // replay. The path is recorded again as the text read from the metadata.
             return LUTAction::actionWithLUTByCombiningWithLUT(openNamedLUT(m, open), text(m, "lutPath"));
         }},
        {"CombineBehind",
         "Combine Behind LUT",
         {pathParameter},
         [](Metadata m, Open open) {
             return LUTAction::actionWithLUTByCombiningBehindWithLUT(openNamedLUT(m, open),
                                                                     text(m, "lutPath"));
         }},
        {"ApplyColorMatrix", "Apply Color Matrix",
         numbers({"m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"}),
         [](Metadata m, Open) {
             return LUTAction::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(
                 number(m, "m00"), number(m, "m01"), number(m, "m02"), number(m, "m10"), number(m, "m11"),
                 number(m, "m12"), number(m, "m20"), number(m, "m21"), number(m, "m22"));
         }},
        {"ScaleOutput", "Scale Output", numbers({"inputLow", "inputHigh", "outputLow", "outputHigh"}),
         [](Metadata m, Open) {
             return LUTAction::actionWithLUTByRemappingValuesWithInputLow(
                 number(m, "inputLow"), number(m, "inputHigh"), number(m, "outputLow"),
                 number(m, "outputHigh"));
         }},
        {"ScaleOutputRGB",
         "Scale Output RGB",
         {{"inputLowColor", Type::Color, {}},
          {"inputHighColor", Type::Color, {}},
          {"outputLowColor", Type::Color, {}},
          {"outputHighColor", Type::Color, {}}},
         [](Metadata m, Open) {
             // These colours are read with color(), which matches the three-number arrays
             // colorArray wrote.
             return LUTAction::actionWithLUTByRemappingValuesWithInputLowColor(
                 color(m, "inputLowColor"), color(m, "inputHighColor"), color(m, "outputLowColor"),
                 color(m, "outputHighColor"));
         }},
        plainEntry("ScaleTo01", &LUTAction::actionWithLUTByScalingTo01),
        plainEntry("ScaleCurvesTo01", &LUTAction::actionWithLUTByScalingCurvesTo01),
        plainEntry("ScaleRGBTo01", &LUTAction::actionWithLUTByScalingRGBTo01),
        plainEntry("ScaleCurvesRGBTo01", &LUTAction::actionWithLUTByScalingCurvesRGBTo01),
        plainEntry("ScaleLegalToFull", &LUTAction::actionWithLUTByScalingLegalToFull),
        plainEntry("ScaleFullToLegal", &LUTAction::actionWithLUTByScalingFullToLegal),
        {"Resize",
         kResizeName,
         {{"size", Type::Size, {}}},
         [](Metadata m, Open) { return LUTAction::actionWithLUTByResizingToSize(sizeParameter(m, "size")); }},
        {"Offset", kOffsetName, numbers({"redOffset", "greenOffset", "blueOffset"}),
         [](Metadata m, Open) {
             // Offset and Multiply store their channels under separate keys, so colorOfKeys
             // rebuilds the colour from three numbers rather than from an array.
             return LUTAction::actionWithLUTByOffsettingWithColor(
                 colorOfKeys(m, "redOffset", "greenOffset", "blueOffset"));
         }},
        {"Multiply", kMultiplyName, numbers({"redMultiply", "greenMultiply", "blueMultiply"}),
         [](Metadata m, Open) {
             return LUTAction::actionWithLUTByMultiplyingByColor(
                 colorOfKeys(m, "redMultiply", "greenMultiply", "blueMultiply"));
         }},
        plainEntry("SwapReadOrder", &LUTAction::actionWithLUT3DBySwappingReadOrder),
    };
    // Added after the built-in entries, and lookup takes the first match, so a repeated ID
    // resolves to the built-in action.
    for (auto& entry : colorScienceCatalogueEntries())
        entries.push_back(std::move(entry));
    return entries;
}

} // namespace

void raiseActionParameterError(const OrderedDictionary& metadata, const std::string& key,
                               const std::string& wanted) {
    // at("id") requires an "id" key holding a string. LUTActionFromMetadata checks both before any
    // maker runs, and refuseParameter supplies one.
    raisef("ActionParameterError", "The action \"%s\" needs \"%s\" as %s.",
           metadata.at("id").get<std::string>(), key, wanted);
}

std::string LUTActionTextParameter(const OrderedDictionary& metadata, const std::string& key) {
    const auto found = metadata.find(key);
    // Missing keys and non-string values both raise, and the message names the key.
    if (found == metadata.end() || !found->is_string()) raiseActionParameterError(metadata, key, "a string");
    return found->get<std::string>();
}

const std::vector<LUTActionCatalogueEntry>& LUTActionCatalogue() {
    // Built once, on first use; C++ makes that first initialisation thread-safe. The vector is
    // never changed afterwards, so pointers into it stay valid for the life of the program.
    static const std::vector<LUTActionCatalogueEntry> entries = makeCatalogue();
    return entries;
}

const LUTActionCatalogueEntry* LUTActionCatalogueEntryWithID(const std::string& actionID) {
    // A linear scan that returns the first entry with the ID, or null when none matches.
    for (const auto& entry : LUTActionCatalogue())
        if (entry.actionID == actionID) return &entry;
    return nullptr;
}

LUTActionPtr LUTActionFromMetadata(const OrderedDictionary& metadata, const LUTActionLUTOpener& open) {
    // The checks run in order: the metadata must be an object, it must have an "id", the id must
    // be a string, and the id must be known. Only then does the entry's maker read the other
    // parameters.
    if (!metadata.is_object() || !metadata.contains("id"))
        raise("LUTActionInitError", "Action metadata doesn't contain an ID.");
    if (!metadata["id"].is_string()) raise("LUTActionInitError", "An action's ID must be a string.");
    const std::string actionID = metadata["id"].get<std::string>();
    const LUTActionCatalogueEntry* entry = LUTActionCatalogueEntryWithID(actionID);
    if (!entry) raisef("UnknownActionError", "No action has the ID \"%s\".", actionID);
    return entry->make(metadata, open);
}

std::string hyphenatedLowercaseName(const std::string& name) {
    // Characters are widened through unsigned char because the <cctype> functions need values that
    // fit in unsigned char.
    const auto at = [&](size_t i) { return static_cast<unsigned char>(name[i]); };
    std::string result;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i > 0) {
            // A hyphen goes before the first digit after a letter, but not between digits: "To01"
            // becomes "to-01".
            const bool digitAfterLetter = std::isdigit(at(i)) && std::isalpha(at(i - 1));
            const bool wordAfterLower = std::isupper(at(i)) && std::islower(at(i - 1));
            // The last capital of an acronym starts the next word: "RGBTo".
            const bool acronymEnds = std::isupper(at(i)) && std::isupper(at(i - 1)) && i + 1 < name.size() &&
                                     std::islower(at(i + 1));
            // Traced on "ScaleCurvesRGBTo01": hyphens go before C and R (each a capital after a
            // lower-case letter), before T (the end of the acronym "RGB") and before 0 (a digit
            // after a letter). The result is "scale-curves-rgb-to-01".
            if (digitAfterLetter || wordAfterLower || acronymEnds) result += '-';
        }
        result += static_cast<char>(std::tolower(at(i)));
    }
    return result;
}

} // namespace tintwell
