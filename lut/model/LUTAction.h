// A named, self-describing LUT-to-LUT transformation. Conformance builds its
// plan as a list of actions and recipes store such lists, so every action
// carries metadata whose "id" names the transformation and whose other keys
// hold its parameters.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lut/model/Dictionary.h"
#include "lut/model/LUT.h"

namespace tintwell {

class LUTAction;
class LUTColorSpace;
class LUTColorSpaceWhitePoint;
class LUTColorTransferFunction;
using LUTActionPtr = std::shared_ptr<LUTAction>;
// Takes the input LUT and returns the transformed one; must not change its
// argument.
using LUTActionBlock = std::function<LUTPtr(const LUTPtr&)>;

class LUTAction {
  public:
    static constexpr const char* kUntitledActionName = "Untitled Action";

    // Raises "LUTActionInitError" when the metadata is missing or has no "id".
    static LUTActionPtr actionWithBlock(LUTActionBlock block, std::optional<std::string> actionName,
                                        std::optional<OrderedDictionary> actionMetadata);
    LUTAction(LUTActionBlock block, std::optional<std::string> actionName,
              std::optional<OrderedDictionary> actionMetadata);

    // Runs the block, or answers the cached result when `lut` is the very
    // object of the previous run. Either way the result carries the input's
    // title, description, metadata, user info and passthrough options.
    LUTPtr LUTByUsingActionBlockOnLUT(const LUTPtr& lut);

    const std::string& actionName() const { return actionName_; }
    const OrderedDictionary& actionMetadata() const { return actionMetadata_; }
    std::string actionID() const { return actionMetadata_.at("id").get<std::string>(); }
    const LUTPtr& cachedInLUT() const { return cachedInLUT_; }
    const LUTPtr& cachedOutLUT() const { return cachedOutLUT_; }

    // "<name>: " followed by actionDetails().
    std::string description() const;
    // "\n<key>: <value>" for every metadata key except "id", in order.
    std::string actionDetails() const;
    // Shares the function, copies name and metadata, takes over the cache.
    LUTActionPtr copy() const;

    // --- catalogue ------------------------------------------------------------
    static LUTActionPtr actionWithBypassBlockWithName(const std::string& name);
    static LUTActionPtr actionWithLUTBySwizzlingWithMethod(int method);
    static LUTActionPtr actionWithLUTByConvertingToLUT3D();
    static LUTActionPtr actionWithLUTByConvertingToLUT1D();
    static LUTActionPtr actionWithLUTByChangingInputLowerBound(double lower, double upper);
    static LUTActionPtr actionWithLUTByClampingLowerBound(double lower, double upper);
    static LUTActionPtr actionWithLUTByCombiningWithLUT(const LUTPtr& lut,
                                                        const std::filesystem::path& lutURL);
    static LUTActionPtr actionWithLUTByCombiningBehindWithLUT(const LUTPtr& lut,
                                                              const std::filesystem::path& lutURL);
    static LUTActionPtr actionWithLUT3DByApplyingColorMatrixColumnMajorM00(double m00, double m01, double m02,
                                                                           double m10, double m11, double m12,
                                                                           double m20, double m21,
                                                                           double m22);
    static LUTActionPtr actionWithLUTByRemappingValuesWithInputLow(double inputLow, double inputHigh,
                                                                   double outputLow, double outputHigh);
    static LUTActionPtr actionWithLUTByRemappingValuesWithInputLowColor(const LUTColor& inputLow,
                                                                        const LUTColor& inputHigh,
                                                                        const LUTColor& outputLow,
                                                                        const LUTColor& outputHigh);
    static LUTActionPtr actionWithLUTByScalingTo01();
    static LUTActionPtr actionWithLUTByScalingCurvesTo01();
    static LUTActionPtr actionWithLUTByScalingRGBTo01();
    static LUTActionPtr actionWithLUTByScalingCurvesRGBTo01();
    static LUTActionPtr actionWithLUTByScalingLegalToFull();
    static LUTActionPtr actionWithLUTByScalingFullToLegal();
    static LUTActionPtr actionWithLUTByResizingToSize(size_t size);
    static LUTActionPtr actionWithLUTByOffsettingWithColor(const LUTColor& offset);
    static LUTActionPtr actionWithLUTByMultiplyingByColor(const LUTColor& factor);
    static LUTActionPtr actionWithLUT3DBySwappingReadOrder();
    // "ConvertColorTemperature": the white balance of a cube in its
    // own encoding moved from one colour temperature to another. The metadata
    // holds the name of each argument. Defined with the colour science
    // (lut/color/LUTColorTemperatureAction.cpp), which builds on this floor.
    static LUTActionPtr actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(
        const LUTColorSpace& sourceColorSpace, const LUTColorTransferFunction& sourceTransferFunction,
        const LUTColorSpaceWhitePoint& sourceColorTemperature,
        const LUTColorSpaceWhitePoint& destinationColorTemperature);

    // The 10-bit video legal range as fractions of full scale.
    static constexpr double kLegalLow = 64.0 / 1023.0;
    static constexpr double kLegalHigh = 940.0 / 1023.0;

  private:
    std::shared_ptr<const LUTActionBlock> block_;
    std::string actionName_;
    OrderedDictionary actionMetadata_;
    LUTPtr cachedInLUT_;
    LUTPtr cachedOutLUT_;
};

// A metadata value as the descriptions print it: text as is, numbers in their
// shortest form (0, 1, 0.25), anything else as JSON.
std::string actionValueText(const Dictionary& value);

} // namespace tintwell
