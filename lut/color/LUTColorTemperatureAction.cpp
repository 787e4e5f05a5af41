// The colour-temperature action of the catalogue ("ConvertColorTemperature").
// It lives with the colour science it runs: the action object is
// of the model's floor, the conversion of this one.
#include "lut/color/LUTColorSpace.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTException.h"

namespace tintwell {

LUTActionPtr LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(
    const LUTColorSpace& sourceColorSpace, const LUTColorTransferFunction& sourceTransferFunction,
    const LUTColorSpaceWhitePoint& sourceColorTemperature,
    const LUTColorSpaceWhitePoint& destinationColorTemperature) {
    OrderedDictionary metadata = OrderedDictionary::object();
    metadata["id"] = "ConvertColorTemperature";
    metadata["sourceColorSpace"] = sourceColorSpace.name();
    metadata["sourceTransferFunction"] = sourceTransferFunction.name();
    metadata["sourceColorTemperature"] = sourceColorTemperature.name();
    metadata["destinationColorTemperature"] = destinationColorTemperature.name();
    return actionWithBlock(
        [space = sourceColorSpace, curve = sourceTransferFunction, from = sourceColorTemperature,
         to = destinationColorTemperature](const LUTPtr& lut) -> LUTPtr {
            const auto* cube = dynamic_cast<const LUT3D*>(lut.get());
            if (!cube) raise("InvalidInputs", "Change Color Temperature needs a 3D LUT.");
            return LUTColorSpace::convertColorTemperatureFromLUT3D(*cube, space, curve, from, to);
        },
        "Change Color Temperature", std::move(metadata));
}

} // namespace tintwell
