// RGB colour spaces by their primaries and white points: white
// points, colour temperature to white point, normalised primary matrices,
// Bradford chromatic adaptation, and converting the values of a 3D LUT from
// one space and white to another. All matrix arithmetic is in single
// precision; matrices act on column vectors (XYZ = NPM * RGB).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lut/color/LUTColorTransferFunction.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

// 3 x 3 single-precision matrix, m[row][column].
struct LUTMatrix3 {
    std::array<std::array<float, 3>, 3> m{};

    static LUTMatrix3 identity();
    static LUTMatrix3 diagonal(float a, float b, float c);
    static LUTMatrix3 fromRows(std::array<std::array<float, 3>, 3> rows) { return {rows}; }
    float at(int row, int column) const { return m[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
    LUTMatrix3 operator*(const LUTMatrix3& other) const;
    std::array<float, 3> operator*(const std::array<float, 3>& v) const;
    float determinant() const;
    // The identity stands in for the inverse of a singular matrix.
    LUTMatrix3 inverse() const;
};

using LUTVector3 = std::array<float, 3>;

class LUTColorSpaceWhitePoint {
  public:
    LUTColorSpaceWhitePoint(double whiteChromaticityX, double whiteChromaticityY, std::string name);
    static LUTColorSpaceWhitePoint whitePointWithWhiteChromaticityX(double x, double y, std::string name);

    double whiteChromaticityX() const { return x_; }
    double whiteChromaticityY() const { return y_; }
    const std::string& name() const { return name_; }
    // (x / y, 1, (1 - x - y) / y), computed in double, returned in single.
    LUTVector3 tristimulusValues() const;

    static std::vector<LUTColorSpaceWhitePoint> knownWhitePoints();
    static std::vector<LUTColorSpaceWhitePoint> knownColorTemperatureWhitePoints();
    static LUTColorSpaceWhitePoint d65WhitePoint();
    static LUTColorSpaceWhitePoint d60WhitePoint();
    static LUTColorSpaceWhitePoint d55WhitePoint();
    static LUTColorSpaceWhitePoint d50WhitePoint();
    static LUTColorSpaceWhitePoint dciWhitePoint();
    static LUTColorSpaceWhitePoint xyzWhitePoint();
    // Nothing outside 1667 ... 25000 K; the name is "%iK".
    static std::optional<LUTColorSpaceWhitePoint> whitePointFromColorTemperature(double kelvin);
    static std::optional<LUTColorSpaceWhitePoint>
    whitePointFromColorTemperature(double kelvin, const std::string& customName);
    // A white point by the name it carries: a known white point, a known
    // colour-temperature white point, or "<kelvin>K". Used to replay the
    // colour-temperature action from its metadata.
    static std::optional<LUTColorSpaceWhitePoint> whitePointWithName(const std::string& name);

  private:
    double x_;
    double y_;
    std::string name_;
};

class LUTColorSpace {
  public:
    // From primaries; forcesNPM false.
    LUTColorSpace(LUTColorSpaceWhitePoint defaultWhitePoint, double redX, double redY, double greenX,
                  double greenY, double blueX, double blueY, double forwardFootlambertCompensation,
                  std::string name);
    // From a given matrix; forcesNPM true, no default white point.
    LUTColorSpace(const LUTMatrix3& npm, double forwardFootlambertCompensation, std::string name);

    static LUTColorSpace LUTColorSpaceWithDefaultWhitePoint(LUTColorSpaceWhitePoint white, double redX,
                                                            double redY, double greenX, double greenY,
                                                            double blueX, double blueY, std::string name,
                                                            double forwardFootlambertCompensation = 1.0);
    static LUTColorSpace LUTColorSpaceWithNPM(const LUTMatrix3& npm, std::string name,
                                              double forwardFootlambertCompensation = 1.0);

    const std::optional<LUTColorSpaceWhitePoint>& defaultWhitePoint() const { return defaultWhitePoint_; }
    double redChromaticityX() const { return redX_; }
    double redChromaticityY() const { return redY_; }
    double greenChromaticityX() const { return greenX_; }
    double greenChromaticityY() const { return greenY_; }
    double blueChromaticityX() const { return blueX_; }
    double blueChromaticityY() const { return blueY_; }
    bool forcesNPM() const { return forcesNPM_; }
    double forwardFootlambertCompensation() const { return forwardFootlambertCompensation_; }
    const LUTMatrix3& npm() const { return npm_; }
    const std::string& name() const { return name_; }

    // The catalogue in its order, new objects on every call: the 22 older
    // spaces first, then the current camera and display gamuts.
    static std::vector<LUTColorSpace> knownColorSpaces();
    // The first known space named exactly `name`.
    static std::optional<LUTColorSpace> knownColorSpaceWithName(const std::string& name);
    static LUTColorSpace rec709ColorSpace();
    static LUTColorSpace dciP3ColorSpace();
    static LUTColorSpace rec2020ColorSpace();
    static LUTColorSpace alexaWideGamutColorSpace();
    static LUTColorSpace sGamut3CineColorSpace();
    static LUTColorSpace sGamutColorSpace();
    static LUTColorSpace bmdFilmColorSpace();
    static LUTColorSpace bmdFilm46ColorSpace();
    static LUTColorSpace redColorColorSpace();
    static LUTColorSpace redColor2ColorSpace();
    static LUTColorSpace redColor3ColorSpace();
    static LUTColorSpace redColor4ColorSpace();
    static LUTColorSpace dragonColorColorSpace();
    static LUTColorSpace dragonColor2ColorSpace();
    static LUTColorSpace canonCinemaGamutColorSpace();
    static LUTColorSpace canonDCIP3PlusColorSpace();
    static LUTColorSpace vGamutColorSpace();
    static LUTColorSpace acesGamutColorSpace();
    static LUTColorSpace dciXYZColorSpace();
    static LUTColorSpace xyzColorSpace();
    static LUTColorSpace adobeRGBColorSpace();
    static LUTColorSpace proPhotoRGBColorSpace();
    static LUTColorSpace acesAP1ColorSpace();
    static LUTColorSpace rec2100ColorSpace();
    static LUTColorSpace p3D65ColorSpace();
    static LUTColorSpace displayP3ColorSpace();
    static LUTColorSpace redWideGamutRGBColorSpace();
    static LUTColorSpace arriWideGamut4ColorSpace();
    static LUTColorSpace veniceSGamut3ColorSpace();
    static LUTColorSpace veniceSGamut3CineColorSpace();
    static LUTColorSpace daVinciWideGamutColorSpace();

    static LUTMatrix3 npmFromColorSpace(const LUTColorSpace& space, const LUTColorSpaceWhitePoint& white);
    static LUTMatrix3 bradfordConeResponseMatrix();
    static LUTMatrix3 bradfordConeResponseMatrixInverse();
    static LUTMatrix3 transformationMatrixFromColorSpace(const LUTColorSpace& source,
                                                         const LUTColorSpaceWhitePoint& sourceWhite,
                                                         const LUTColorSpace& destination,
                                                         const LUTColorSpaceWhitePoint& destinationWhite,
                                                         bool bradfordMatrix);
    // The LUT's values taken as linear light. Raises "ColorSpaceConversionError"
    // for Bradford with a space that forces its NPM.
    static std::shared_ptr<LUT3D> convertLUT3D(const LUT3D& lut, const LUTColorSpace& source,
                                               const LUTColorSpaceWhitePoint& sourceWhite,
                                               const LUTColorSpace& destination,
                                               const LUTColorSpaceWhitePoint& destinationWhite,
                                               bool bradfordMatrix);
    // Decodes with `sourceCurve`, converts as above, encodes with
    // `destinationCurve`: the values of transformedLUTFromLUT to linear,
    // convertLUT3D and transformedLUTFromLUT from linear one after the other,
    // in one pass over the lattice without the two cubes between them.
    static std::shared_ptr<LUT3D>
    convertLUT3D(const LUT3D& lut, const LUTColorSpace& source, const LUTColorSpaceWhitePoint& sourceWhite,
                 const LUTColorTransferFunction& sourceCurve, const LUTColorSpace& destination,
                 const LUTColorSpaceWhitePoint& destinationWhite,
                 const LUTColorTransferFunction& destinationCurve, bool bradfordMatrix);
    // Linearise with the source curve, change the white of the source
    // primaries from one temperature to the other (no Bradford), re-encode.
    static std::shared_ptr<LUT3D>
    convertColorTemperatureFromLUT3D(const LUT3D& lut, const LUTColorSpace& sourceColorSpace,
                                     const LUTColorTransferFunction& sourceTransferFunction,
                                     const LUTColorSpaceWhitePoint& sourceColorTemperature,
                                     const LUTColorSpaceWhitePoint& destinationColorTemperature);

    // The white a conversion uses for this space when none is chosen: its
    // default, or for a matrix space (which ignores whites) the XYZ white.
    LUTColorSpaceWhitePoint defaultWhitePointOrXYZ() const;

  private:
    // Raises "ColorSpaceConversionError" for Bradford with a space that forces its NPM.
    static void checkBradford(const LUTColorSpace& source, const LUTColorSpace& destination, bool bradford);

    std::optional<LUTColorSpaceWhitePoint> defaultWhitePoint_;
    double redX_ = 0, redY_ = 0, greenX_ = 0, greenY_ = 0, blueX_ = 0, blueY_ = 0;
    bool forcesNPM_ = false;
    double forwardFootlambertCompensation_ = 1.0;
    LUTMatrix3 npm_ = LUTMatrix3::identity();
    std::string name_;
};

} // namespace tintwell
