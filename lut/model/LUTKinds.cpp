/*
 * Tells LUT kinds apart by dynamic type and converts between curves and cubes, resizing when the
 * input is already the wanted kind or neither.
 */
#include "lut/model/LUTKinds.h"

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

bool isLUT1D(const LUT& lut) {
    return dynamic_cast<const LUT1D*>(&lut) != nullptr;
}

bool isLUT3D(const LUT& lut) {
    return dynamic_cast<const LUT3D*>(&lut) != nullptr;
}

LUTPtr LUTAsLUT3D(const LUT& lut, size_t size) {
    if (const auto* curves = dynamic_cast<const LUT1D*>(&lut)) return curves->LUT3DOfSize(size);
    return lut.LUTByResizingToSize(size);
}

LUTPtr LUTAsLUT1D(const LUT& lut, size_t size) {
    // A cube is first reduced to its curves, which are then resized.
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut)) return cube->LUT1D()->LUTByResizingToSize(size);
    return lut.LUTByResizingToSize(size);
}

} // namespace tintwell
