// The ready-made actions. Each factory records an "id" naming the
// transformation and its parameters, in a fixed key order, so that recipes
// can store and replay them.
#include <fmt/printf.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace {

// Strictness used when collapsing a cube's curves: flat steps are allowed.
constexpr int kMixCurvesStrictness = 1;

OrderedDictionary metadataFromPairs(std::initializer_list<std::pair<const char*, Dictionary>> pairs) {
    Dictionary pairArray = Dictionary::array();
    for (const auto& [key, value] : pairs)
        pairArray.push_back(Dictionary{{key, value}});
    return orderedDictionaryFromPairArray(pairArray);
}

LUTActionPtr makeAction(LUTActionBlock block, const std::string& name,
                        std::initializer_list<std::pair<const char*, Dictionary>> metadata) {
    return LUTAction::actionWithBlock(std::move(block), name, metadataFromPairs(metadata));
}

const LUT3D& requireCube(const LUTPtr& lut, const char* actionName) {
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
    return Dictionary::array({rgb[0], rgb[1], rgb[2]});
}

// The curves a cube is judged by when scaling "curves": its own if it is one.
LUTPtr curvesOf(const LUTPtr& lut) {
    return isLUT1D(*lut) ? lut : LUTAsLUT1D(*lut, lut->size());
}

} // namespace

LUTActionPtr LUTAction::actionWithBypassBlockWithName(const std::string& name) {
    return makeAction([](const LUTPtr& lut) { return lut; }, name, {{"id", "Bypass"}});
}

LUTActionPtr LUTAction::actionWithLUTBySwizzlingWithMethod(int method) {
    const std::string methodName = swizzleMethodName(method);
    return makeAction(
        [method](const LUTPtr& lut) -> LUTPtr {
            if (auto curves = std::dynamic_pointer_cast<LUT1D>(lut))
                return curves->LUT1DBySwizzling1DChannelsWithMethod(method);
            LUTPtr mixed = requireCube(lut, "Mix Curves")
                               .LUT3DBySwizzling1DChannelsWithMethod(method, kMixCurvesStrictness);
            // A cube whose grey axis falls somewhere has no curves to collapse.
            if (!mixed)
                raise("MixCurvesError", "The LUT's curves can't be reversed, so they can't be mixed.");
            return mixed;
        },
        fmt::sprintf("Mix Curves (%s)", methodName), {{"id", "MixCurves"}, {"method", methodName}});
}

LUTActionPtr LUTAction::actionWithLUTByConvertingToLUT3D() {
    return makeAction([](const LUTPtr& lut) { return LUTAsLUT3D(*lut, std::min<size_t>(lut->size(), 64)); },
                      "Convert to 3D", {{"id", "ConvertTo3D"}});
}

LUTActionPtr LUTAction::actionWithLUTByConvertingToLUT1D() {
    return makeAction([](const LUTPtr& lut) { return LUTAsLUT1D(*lut, lut->size()); }, "Convert to 1D",
                      {{"id", "ConvertTo1D"}});
}

LUTActionPtr LUTAction::actionWithLUTByChangingInputLowerBound(double lower, double upper) {
    return makeAction(
        [lower, upper](const LUTPtr& lut) { return lut->LUTByChangingInputLowerBound(lower, upper); },
        fmt::sprintf("Change Input Bounds to [%.3f, %.3f]", lower, upper),
        {{"id", "ChangeInputBounds"}, {"inputLowerBound", lower}, {"inputUpperBound", upper}});
}

LUTActionPtr LUTAction::actionWithLUTByClampingLowerBound(double lower, double upper) {
    return makeAction(
        [lower, upper](const LUTPtr& lut) { return lut->LUTByClampingLowerBound(lower, upper); },
        fmt::sprintf("Clamp LUT to [%.3f, %.3f]", lower, upper),
        {{"id", "Clamp"}, {"lowerBound", lower}, {"upperBound", upper}});
}

LUTActionPtr LUTAction::actionWithLUTByCombiningWithLUT(const LUTPtr& other,
                                                        const std::filesystem::path& lutURL) {
    if (!other) raise("InvalidInputs", "Combine needs a LUT.");
    return makeAction([other](const LUTPtr& lut) { return lut->LUTByCombiningWithLUT(*other); },
                      "Combine with LUT", {{"id", "Combine"}, {"lutPath", lutURL.string()}});
}

LUTActionPtr LUTAction::actionWithLUTByCombiningBehindWithLUT(const LUTPtr& other,
                                                              const std::filesystem::path& lutURL) {
    if (!other) raise("InvalidInputs", "Combine needs a LUT.");
    return makeAction([other](const LUTPtr& lut) { return other->LUTByCombiningWithLUT(*lut); },
                      "Combine Behind LUT", {{"id", "CombineBehind"}, {"lutPath", lutURL.string()}});
}

LUTActionPtr LUTAction::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(double m00, double m01, double m02,
                                                                           double m10, double m11, double m12,
                                                                           double m20, double m21,
                                                                           double m22) {
    return makeAction(
        [=](const LUTPtr& lut) {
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
            return lut->LUTByRemappingValuesWithInputLow(lut->minimumOutputValue(), lut->maximumOutputValue(),
                                                         0, 1, false);
        },
        "Scale Absolute 0 to 1", {{"id", "ScaleTo01"}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingCurvesTo01() {
    return makeAction(
        [](const LUTPtr& lut) {
            const LUTPtr curves = curvesOf(lut);
            return lut->LUTByRemappingValuesWithInputLow(curves->minimumOutputValue(),
                                                         curves->maximumOutputValue(), 0, 1, false);
        },
        "Scale Curves 0 to 1", {{"id", "ScaleCurvesTo01"}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingRGBTo01() {
    return makeAction(
        [](const LUTPtr& lut) {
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
            return lut->LUTByRemappingFromInputLowColor(
                curves->minimumOutputColor(), curves->maximumOutputColor(), LUTColor::colorWithZeroes(),
                LUTColor::colorWithOnes(), false);
        },
        "Scale Curves RGB 0 to 1", {{"id", "ScaleCurvesRGBTo01"}});
}

LUTActionPtr LUTAction::actionWithLUTByScalingLegalToFull() {
    return makeAction(
        [](const LUTPtr& lut) {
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
    return makeAction([size](const LUTPtr& lut) { return lut->LUTByResizingToSize(size); },
                      fmt::sprintf("Resize to %i", static_cast<unsigned long long>(size)),
                      {{"id", "Resize"}, {"size", static_cast<uint64_t>(size)}});
}

LUTActionPtr LUTAction::actionWithLUTByOffsettingWithColor(const LUTColor& offset) {
    return makeAction([offset](const LUTPtr& lut) { return lut->LUTByOffsettingWithColor(offset); },
                      "Offset with " + offset.stringFormattedWithFloatingPointLength(3),
                      {{"id", "Offset"},
                       {"redOffset", offset.red()},
                       {"greenOffset", offset.green()},
                       {"blueOffset", offset.blue()}});
}

LUTActionPtr LUTAction::actionWithLUTByMultiplyingByColor(const LUTColor& factor) {
    return makeAction([factor](const LUTPtr& lut) { return lut->LUTByMultiplyingByColor(factor); },
                      "Multiply with " + factor.stringFormattedWithFloatingPointLength(3),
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

} // namespace tintwell
