/*
 * Builds the colour science behind LUT conversion: small single-precision 3 x 3 matrices, named
 * white points and white points from colour temperatures, a catalogue of RGB spaces given by
 * primaries or by a fixed matrix, and conversion of a 3D LUT's lattice between spaces. A
 * conversion runs npmFromColorSpace for each side, joins the two matrices (optionally through
 * Bradford adaptation) in transformationMatrixFromColorSpace, then maps every lattice point
 * through that matrix. The curve-aware convertLUT3D either hands the matrix to a single
 * decode-matrix-encode pass or linearises, calls the linear convertLUT3D and re-encodes. Cubes
 * with a shaper are always merged first, because the lattice is read directly. Catalogue lookups
 * build new objects on every call, so nothing is shared between calls.
 */
#include "lut/color/LUTColorSpace.h"

#include <cmath>
#include <regex>

#include <fmt/printf.h>

#include "lut/color/LUTLatticePass.h"
#include "lut/model/LUTException.h"

namespace tintwell {

// --- 3 x 3 single-precision matrices --------------------------------------------

LUTMatrix3 LUTMatrix3::identity() {
    // The identity is also what inverse() returns for a singular matrix, so callers cannot tell
    // the two apart.
    return diagonal(1, 1, 1);
}

// Off-diagonal entries stay zero from the value-initialised array; used both for the identity and
// for scaling each column of a matrix.
LUTMatrix3 LUTMatrix3::diagonal(float a, float b, float c) {
    LUTMatrix3 result;
    result.m[0][0] = a;
    result.m[1][1] = b;
    result.m[2][2] = c;
    return result;
}

// Row i of this times column j of `o`; the sum is written left to right so every entry is rounded
// in the same order.
LUTMatrix3 LUTMatrix3::operator*(const LUTMatrix3& o) const {
    LUTMatrix3 result;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            result.m[i][j] = (m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j]) + m[i][2] * o.m[2][j];
    return result;
}

// Acts on a column vector: result[i] is row i dotted with v, summed in the same order as the
// matrix product.
LUTVector3 LUTMatrix3::operator*(const LUTVector3& v) const {
    LUTVector3 result{};
    for (size_t i = 0; i < 3; ++i)
        result[i] = (m[i][0] * v[0] + m[i][1] * v[1]) + m[i][2] * v[2];
    return result;
}

// Cofactor expansion along the first row, in single precision.
float LUTMatrix3::determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Adjugate over determinant: each r.m[i][j] is the cofactor of m[j][i] divided by det. A zero or
// non-finite determinant gives the identity instead of dividing, so a degenerate set of primaries
// yields an unchanged colour rather than NaNs.
LUTMatrix3 LUTMatrix3::inverse() const {
    const float det = determinant();
    if (det == 0.0f || !std::isfinite(det)) return identity();
    LUTMatrix3 r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// --- white points ------------------------------------------------------------------

LUTColorSpaceWhitePoint::LUTColorSpaceWhitePoint(double x, double y, std::string name)
    : x_(x), y_(y), name_(std::move(name)) {}

// Same as the constructor; takes chromaticity (x, y) and a display name.
LUTColorSpaceWhitePoint LUTColorSpaceWhitePoint::whitePointWithWhiteChromaticityX(double x, double y,
                                                                                  std::string name) {
    return {x, y, std::move(name)};
}

// XYZ of the white scaled to Y = 1. For the XYZ white (1/3, 1/3) this is (1, 1, 1); y = 0 would
// divide by zero.
LUTVector3 LUTColorSpaceWhitePoint::tristimulusValues() const {
    return {static_cast<float>(x_ / y_), 1.0f, static_cast<float>((1.0 - x_ - y_) / y_)};
}

// The named whites below are fixed chromaticity pairs, matched later by their exact name strings.
LUTColorSpaceWhitePoint LUTColorSpaceWhitePoint::d65WhitePoint() {
    return {0.31271, 0.32902, "D65"};
}
LUTColorSpaceWhitePoint LUTColorSpaceWhitePoint::d60WhitePoint() {
    return {0.32168, 0.33767, "D60"};
}
LUTColorSpaceWhitePoint LUTColorSpaceWhitePoint::d55WhitePoint() {
    return {0.33242, 0.34743, "D55"};
}
LUTColorSpaceWhitePoint LUTColorSpaceWhitePoint::d50WhitePoint() {
    return {0.34567, 0.3585, "D50"};
}
LUTColorSpaceWhitePoint LUTColorSpaceWhitePoint::dciWhitePoint() {
    return {0.314, 0.351, "DCI White"};
}
LUTColorSpaceWhitePoint LUTColorSpaceWhitePoint::xyzWhitePoint() {
    return {1.0 / 3.0, 1.0 / 3.0, "XYZ White"};
}

// Searched first by whitePointWithName, in this order.
std::vector<LUTColorSpaceWhitePoint> LUTColorSpaceWhitePoint::knownWhitePoints() {
    return {d65WhitePoint(), d60WhitePoint(), d55WhitePoint(),
            d50WhitePoint(), dciWhitePoint(), xyzWhitePoint()};
}

// Every temperature here lies inside 1667 ... 25000 K, so each optional is engaged and
// dereferencing it is defined.
std::vector<LUTColorSpaceWhitePoint> LUTColorSpaceWhitePoint::knownColorTemperatureWhitePoints() {
    return {*whitePointFromColorTemperature(2900, "Incandescent (2900K)"),
            *whitePointFromColorTemperature(3200, "Tungsten (3200K)"),
            *whitePointFromColorTemperature(4400, "Mixed (4400K)"),
            *whitePointFromColorTemperature(5600, "Daylight (5600K)")};
}

std::optional<LUTColorSpaceWhitePoint> LUTColorSpaceWhitePoint::whitePointFromColorTemperature(double T) {
    // Written so that NaN is refused as well.
    if (!(T >= 1667.0 && T <= 25000.0)) return std::nullopt;
    const double T2 = T * T, T3 = T2 * T;
    const double x = T <= 4000.0 ? -0.2661239e9 / T3 - 0.234358e6 / T2 + 0.8776956e3 / T + 0.17991
                                 : -3.0258469e9 / T3 + 2.1070379e6 / T2 + 0.2226347e3 / T + 0.24039;
    const double x2 = x * x, x3 = x2 * x;
    double y;
    if (T <= 2222.0)
        y = -1.1063814 * x3 - 1.3481102 * x2 + 2.18555832 * x - 0.20219683;
    else if (T <= 4000.0)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.081758 * x3 - 5.8733867 * x2 + 3.75112997 * x - 0.37001483;
    // Built directly, not through the named factory, so the name is always the "%iK" form.
    return LUTColorSpaceWhitePoint(x, y, fmt::sprintf("%iK", static_cast<int>(T)));
}

// Same chromaticity as the plain overload, only the name replaced; a temperature out of range
// still gives nothing.
std::optional<LUTColorSpaceWhitePoint>
LUTColorSpaceWhitePoint::whitePointFromColorTemperature(double kelvin, const std::string& customName) {
    auto white = whitePointFromColorTemperature(kelvin);
    if (!white) return std::nullopt;
    return LUTColorSpaceWhitePoint(white->x_, white->y_, customName);
}

// Tried in order: the known whites, the named temperature presets, then "<digits>K". "Daylight
// (5600K)" matches the preset; "5600K" misses both lists and is recomputed from 5600 K with the
// name "5600K".
std::optional<LUTColorSpaceWhitePoint> LUTColorSpaceWhitePoint::whitePointWithName(const std::string& name) {
    for (auto& white : knownWhitePoints())
        if (white.name() == name) return white;
    for (auto& white : knownColorTemperatureWhitePoints())
        if (white.name() == name) return white;
    // regex_match must cover the whole name, so lower-case "5600k" or extra text fails; at most
    // nine digits keeps the number exact in stod, and a value such as "1000K" still matches but is
    // refused by the range check.
    static const std::regex kelvin("([0-9]{1,9})K");
    std::smatch match;
    if (std::regex_match(name, match, kelvin))
        return whitePointFromColorTemperature(std::stod(match[1].str()));
    return std::nullopt;
}

// --- colour spaces -------------------------------------------------------------------

LUTColorSpace::LUTColorSpace(LUTColorSpaceWhitePoint white, double redX, double redY, double greenX,
                             double greenY, double blueX, double blueY, double compensation, std::string name)
    : defaultWhitePoint_(std::move(white)), redX_(redX), redY_(redY), greenX_(greenX), greenY_(greenY),
      blueX_(blueX), blueY_(blueY), forcesNPM_(false), forwardFootlambertCompensation_(compensation),
      name_(std::move(name)) {}

// A matrix space keeps zero primaries and no default white; npmFromColorSpace returns npm_ without
// looking at a white.
LUTColorSpace::LUTColorSpace(const LUTMatrix3& npm, double compensation, std::string name)
    : forcesNPM_(true), forwardFootlambertCompensation_(compensation), npm_(npm), name_(std::move(name)) {}

// Arguments are reordered into the constructor, which takes the compensation before the name.
LUTColorSpace LUTColorSpace::LUTColorSpaceWithDefaultWhitePoint(LUTColorSpaceWhitePoint white, double redX,
                                                                double redY, double greenX, double greenY,
                                                                double blueX, double blueY, std::string name,
                                                                double compensation) {
    return {std::move(white), redX, redY, greenX, greenY, blueX, blueY, compensation, std::move(name)};
}

LUTColorSpace LUTColorSpace::LUTColorSpaceWithNPM(const LUTMatrix3& npm, std::string name,
                                                  double compensation) {
    return {npm, compensation, std::move(name)};
}

namespace {
using W = LUTColorSpaceWhitePoint;
// Catalogue helper: every primaries-based entry below uses the default compensation of 1.0.
LUTColorSpace primaries(W white, double rx, double ry, double gx, double gy, double bx, double by,
                        const char* name) {
    return LUTColorSpace::LUTColorSpaceWithDefaultWhitePoint(std::move(white), rx, ry, gx, gy, bx, by, name);
}
} // namespace

LUTColorSpace LUTColorSpace::rec709ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.64, 0.33, 0.3, 0.6, 0.15, 0.06, "Rec. 709");
}
LUTColorSpace LUTColorSpace::dciP3ColorSpace() {
    return primaries(W::dciWhitePoint(), 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, "P3");
}
LUTColorSpace LUTColorSpace::rec2020ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.708, 0.292, 0.17, 0.797, 0.131, 0.046, "Rec. 2020");
}
LUTColorSpace LUTColorSpace::alexaWideGamutColorSpace() {
    return primaries(W::d65WhitePoint(), 0.684, 0.313, 0.221, 0.848, 0.0861, -0.102, "Alexa Wide Gamut");
}
LUTColorSpace LUTColorSpace::sGamut3CineColorSpace() {
    return primaries(W::d65WhitePoint(), 0.766, 0.275, 0.225, 0.8, 0.089, -0.087, "S-Gamut3.Cine");
}
LUTColorSpace LUTColorSpace::sGamutColorSpace() {
    return primaries(W::d65WhitePoint(), 0.73, 0.28, 0.14, 0.855, 0.1, -0.05, "S-Gamut/S-Gamut3");
}
LUTColorSpace LUTColorSpace::bmdFilmColorSpace() {
    return primaries(W::d65WhitePoint(), 0.901885370853, 0.24905946764, 0.280038809783, 1.53512925556,
                     0.078873341398, -0.082629719848, "BMDFilm");
}
LUTColorSpace LUTColorSpace::bmdFilm46ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.917516158021, 0.298272910579, 0.298160891341, 1.28327381299,
                     0.075547858116, -0.086065497309, "BMDFilm 4.6K");
}
LUTColorSpace LUTColorSpace::redColorColorSpace() {
    return primaries(W::d65WhitePoint(), 0.682235759294, 0.320973856307, 0.295705729612, 0.613311106957,
                     0.134524597085, 0.03441095692, "REDcolor");
}
LUTColorSpace LUTColorSpace::redColor2ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.878682510476, 0.32496400741, 0.300888714367, 0.679054755791,
                     0.0953986946056, -0.0293793268343, "REDcolor2");
}
LUTColorSpace LUTColorSpace::redColor3ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.701181035906, 0.329014155583, 0.300600304652, 0.683788834269,
                     0.108154455624, -0.00868817578666, "REDcolor3");
}
LUTColorSpace LUTColorSpace::redColor4ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.701180591892, 0.329013699116, 0.300600395529, 0.683788824257,
                     0.145331946229, 0.0516168036226, "REDcolor4");
}
LUTColorSpace LUTColorSpace::dragonColorColorSpace() {
    return primaries(W::d65WhitePoint(), 0.753044222785, 0.327830576682, 0.299570228481, 0.700699321956,
                     0.079642066735, -0.0549379510888, "DRAGONcolor");
}
LUTColorSpace LUTColorSpace::dragonColor2ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.753044491143, 0.327831029513, 0.299570490451, 0.700699415614,
                     0.145011584278, 0.0510971250879, "DRAGONcolor2");
}
LUTColorSpace LUTColorSpace::canonCinemaGamutColorSpace() {
    return primaries(W::d65WhitePoint(), 0.74, 0.27, 0.17, 1.14, 0.08, -0.1, "Canon Cinema Gamut");
}
LUTColorSpace LUTColorSpace::canonDCIP3PlusColorSpace() {
    return primaries(W::dciWhitePoint(), 0.74, 0.27, 0.22, 0.78, 0.09, -0.09, "Canon DCI-P3+");
}
LUTColorSpace LUTColorSpace::vGamutColorSpace() {
    return primaries(W::d65WhitePoint(), 0.73, 0.28, 0.165, 0.84, 0.1, -0.03, "V-Gamut");
}
LUTColorSpace LUTColorSpace::acesGamutColorSpace() {
    return primaries(W::d60WhitePoint(), 0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.077, "ACES Gamut");
}
LUTColorSpace LUTColorSpace::dciXYZColorSpace() {
    // The only catalogue entry built from a matrix and the only one whose compensation differs
    // from 1.0, so converting to or from it takes the scaling path in convertLUT3D.
    return LUTColorSpaceWithNPM(LUTMatrix3::identity(), "DCDM-X'Y'Z'", 0.916555);
}
// Primaries at (1, 0), (0, 1), (0, 0) with the equal-energy white make its NPM the identity (see
// npmFromColorSpace).
LUTColorSpace LUTColorSpace::xyzColorSpace() {
    return primaries(W::xyzWhitePoint(), 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, "CIE-XYZ");
}
LUTColorSpace LUTColorSpace::adobeRGBColorSpace() {
    return primaries(W::d65WhitePoint(), 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, "Adobe RGB");
}
LUTColorSpace LUTColorSpace::proPhotoRGBColorSpace() {
    // ROMM RGB (ISO 22028-2) is defined under D50.
    return primaries(W::d50WhitePoint(), 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, "ProPhoto RGB");
}

// Current camera and display gamuts, each with its maker's published
// primaries.
LUTColorSpace LUTColorSpace::acesAP1ColorSpace() {
    // ACES AP1 (Academy S-2014-004): the primaries of ACEScg, ACEScc and ACEScct.
    return primaries(W::d60WhitePoint(), 0.713, 0.293, 0.165, 0.830, 0.128, 0.044, "ACES AP1");
}
// Same primaries and white as Rec. 2020, so the two give the same matrices and differ only by
// name.
LUTColorSpace LUTColorSpace::rec2100ColorSpace() {
    // ITU-R BT.2100 uses the BT.2020 primaries and D65.
    return primaries(W::d65WhitePoint(), 0.708, 0.292, 0.17, 0.797, 0.131, 0.046, "Rec. 2100");
}
LUTColorSpace LUTColorSpace::p3D65ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, "P3-D65");
}
LUTColorSpace LUTColorSpace::displayP3ColorSpace() {
    // Apple's Display P3: the P3-D65 primaries, used with the sRGB curve.
    return primaries(W::d65WhitePoint(), 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, "Display P3");
}
LUTColorSpace LUTColorSpace::redWideGamutRGBColorSpace() {
    return primaries(W::d65WhitePoint(), 0.780308, 0.304253, 0.121595, 1.493994, 0.095612, -0.084589,
                     "REDWideGamutRGB");
}
LUTColorSpace LUTColorSpace::arriWideGamut4ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.7347, 0.2653, 0.1424, 0.8576, 0.0991, -0.0308,
                     "ARRI Wide Gamut 4");
}
LUTColorSpace LUTColorSpace::veniceSGamut3ColorSpace() {
    return primaries(W::d65WhitePoint(), 0.740464264304292, 0.279364374750660, 0.089241145423286,
                     0.893809528608105, 0.110488236673827, -0.052579333080476, "Venice S-Gamut3");
}
LUTColorSpace LUTColorSpace::veniceSGamut3CineColorSpace() {
    return primaries(W::d65WhitePoint(), 0.775901871567345, 0.274502392854799, 0.188682902773355,
                     0.828684937020288, 0.101337382499301, -0.089187517306263, "Venice S-Gamut3.Cine");
}
LUTColorSpace LUTColorSpace::daVinciWideGamutColorSpace() {
    return primaries(W::d65WhitePoint(), 0.8, 0.313, 0.1682, 0.9877, 0.079, -0.1155, "DaVinci Wide Gamut");
}

// Searched in this order by knownColorSpaceWithName, so where names repeat, the earlier entry
// wins.
std::vector<LUTColorSpace> LUTColorSpace::knownColorSpaces() {
    return {rec709ColorSpace(), dciP3ColorSpace(), rec2020ColorSpace(), alexaWideGamutColorSpace(),
            sGamut3CineColorSpace(), sGamutColorSpace(), bmdFilmColorSpace(), bmdFilm46ColorSpace(),
            redColorColorSpace(), redColor2ColorSpace(), redColor3ColorSpace(), redColor4ColorSpace(),
            dragonColorColorSpace(), dragonColor2ColorSpace(), canonCinemaGamutColorSpace(),
            canonDCIP3PlusColorSpace(), vGamutColorSpace(), acesGamutColorSpace(), dciXYZColorSpace(),
            xyzColorSpace(), adobeRGBColorSpace(), proPhotoRGBColorSpace(),
            // Current gamuts follow the older ones.
            acesAP1ColorSpace(), rec2100ColorSpace(), p3D65ColorSpace(), displayP3ColorSpace(),
            redWideGamutRGBColorSpace(), arriWideGamut4ColorSpace(), veniceSGamut3ColorSpace(),
            veniceSGamut3CineColorSpace(), daVinciWideGamutColorSpace()};
}

// Linear search over a freshly built catalogue; names must match exactly, including case and
// punctuation.
std::optional<LUTColorSpace> LUTColorSpace::knownColorSpaceWithName(const std::string& name) {
    for (auto& space : knownColorSpaces())
        if (space.name() == name) return space;
    return std::nullopt;
}

// value_or returns a copy, so the result does not refer to this space.
LUTColorSpaceWhitePoint LUTColorSpace::defaultWhitePointOrXYZ() const {
    return defaultWhitePoint_.value_or(LUTColorSpaceWhitePoint::xyzWhitePoint());
}

// --- matrices --------------------------------------------------------------------------

LUTMatrix3 LUTColorSpace::npmFromColorSpace(const LUTColorSpace& space,
                                            const LUTColorSpaceWhitePoint& white) {
    // Matrix spaces skip the primaries and the white entirely.
    if (space.forcesNPM_) return space.npm_;
    // Turns chromaticity (x, y) into (x, y, 1 - x - y): a primary's XYZ with an unknown scale
    // still to be found.
    auto column = [](double x, double y) {
        const double z = 1.0 - x - y;
        return LUTVector3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    };
    const LUTVector3 r = column(space.redX_, space.redY_), g = column(space.greenX_, space.greenY_),
                     b = column(space.blueX_, space.blueY_);
    // Primaries as columns, so P times an RGB triple sums the scaled primaries.
    const LUTMatrix3 P = LUTMatrix3::fromRows({{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}});
    const double xw = white.whiteChromaticityX(), yw = white.whiteChromaticityY();
    const LUTVector3 W{static_cast<float>(xw / yw), 1.0f, static_cast<float>((1.0 - xw - yw) / yw)};
    // S holds the scale of each primary that makes RGB (1, 1, 1) land on the white W (Y = 1). For
    // CIE-XYZ, P is the identity and W is (1, 1, 1), so S = (1, 1, 1) and the NPM is the identity.
    const LUTVector3 S = P.inverse() * W;
    // Scales column k of P by S[k], giving the normalised primary matrix that maps RGB to XYZ.
    return P * LUTMatrix3::diagonal(S[0], S[1], S[2]);
}

// Maps XYZ to cone-like responses in which white adaptation is a per-channel gain.
LUTMatrix3 LUTColorSpace::bradfordConeResponseMatrix() {
    return LUTMatrix3::fromRows(
        {{{0.8951f, 0.2664f, -0.1614f}, {-0.7502f, 1.7135f, 0.0367f}, {0.0389f, -0.0685f, 1.0296f}}});
}

LUTMatrix3 LUTColorSpace::bradfordConeResponseMatrixInverse() {
    return LUTMatrix3::fromRows({{{0.9869929f, -0.1470543f, 0.1599627f},
                                  {0.4323053f, 0.5183603f, 0.0492912f},
                                  {-0.0085287f, 0.0400428f, 0.9684867f}}});
}

// Composed right to left on a column vector: source RGB to XYZ by Ns, optionally adapted, then XYZ
// to destination RGB by the inverse of Nd.
LUTMatrix3 LUTColorSpace::transformationMatrixFromColorSpace(const LUTColorSpace& source,
                                                             const LUTColorSpaceWhitePoint& sourceWhite,
                                                             const LUTColorSpace& destination,
                                                             const LUTColorSpaceWhitePoint& destinationWhite,
                                                             bool bradford) {
    // Each NPM is built with the white passed in, not the space's default, so a different white
    // changes the matrix even for the same primaries.
    const LUTMatrix3 Nd = npmFromColorSpace(destination, destinationWhite);
    const LUTMatrix3 Ns = npmFromColorSpace(source, sourceWhite);
    if (!bradford) return Nd.inverse() * Ns;
    const LUTMatrix3 B = bradfordConeResponseMatrix();
    const LUTVector3 Cs = B * sourceWhite.tristimulusValues();
    const LUTVector3 Cd = B * destinationWhite.tristimulusValues();
    // The ratio of destination to source cone responses per channel; equal whites give ratios of 1
    // and D is the identity.
    const LUTMatrix3 D = LUTMatrix3::diagonal(Cd[0] / Cs[0], Cd[1] / Cs[1], Cd[2] / Cs[2]);
    // Into cone space, scale, and back: an XYZ-to-XYZ adaptation placed between the two NPMs.
    const LUTMatrix3 A = bradfordConeResponseMatrixInverse() * D * B;
    return Nd.inverse() * A * Ns;
}

// Bradford needs both whites to shape the matrices; a space that forces its NPM ignores whites, so
// the combination is refused before any matrix is built.
void LUTColorSpace::checkBradford(const LUTColorSpace& source, const LUTColorSpace& destination,
                                  bool bradford) {
    if (bradford && (source.forcesNPM_ || destination.forcesNPM_))
        raise("ColorSpaceConversionError",
              "Can't use the bradford matrix when using a colorspace that forces the NPM.");
}

// Linear-light conversion: every lattice value goes through the matrix, scaled on the way in and
// out when the two spaces' footlambert compensations differ.
std::shared_ptr<LUT3D> LUTColorSpace::convertLUT3D(const LUT3D& lut, const LUTColorSpace& source,
                                                   const LUTColorSpaceWhitePoint& sourceWhite,
                                                   const LUTColorSpace& destination,
                                                   const LUTColorSpaceWhitePoint& destinationWhite,
                                                   bool bradford) {
    // The lattice is read directly: a shaped cube is merged first.
    if (lut.hasShaper())
        return convertLUT3D(*lut.LUT3DByMergingShaper(), source, sourceWhite, destination, destinationWhite,
                            bradford);
    // Checked after the shaper merge, so a refused Bradford request still pays for the merge
    // first.
    checkBradford(source, destination, bradford);
    const LUTMatrix3 M =
        transformationMatrixFromColorSpace(source, sourceWhite, destination, destinationWhite, bradford);
    // The source compensation is undone on the way in and the destination's applied on the way
    // out; from DCDM-X'Y'Z' (0.916555) to Rec. 709 this gives kIn = 1/0.916555 and kOut = 1.
    const double kIn = 1.0 / source.forwardFootlambertCompensation_;
    const double kOut = destination.forwardFootlambertCompensation_;
    // Equal compensations on both sides cancel: DCDM-X'Y'Z' to itself has kIn != 1 but no scaling
    // at all.
    const bool compensate =
        1.0 / source.forwardFootlambertCompensation_ != 1.0 / destination.forwardFootlambertCompensation_;
    // The lambda below applies both factors whenever either is needed; the one equal to 1.0
    // changes nothing except that non-finite values become 0.0.
    const bool scaleIn = compensate && kIn != 1.0, scaleOut = compensate && kOut != 1.0;
    // Straight from the lattice into a new one, with the arithmetic of the
    // colour operations: scaling in double (non-finite becomes 0.0), the
    // matrix in single precision.
    LUTLattice lattice;
    // No scaling: the matrix alone, through the single-precision product object.
    if (!scaleIn && !scaleOut) {
        const LUTSinglePrecisionProduct product(M);
        lattice = mappedLattice(lut.latticeArray(), product);
    } else {
        // Each channel is made finite, scaled in double, made finite again (an overflow to
        // infinity becomes 0.0), then narrowed to float for the matrix.
        lattice = mappedLattice(lut.latticeArray(), [&](const double* in, double* out) {
            const double red = LUTColor::finiteOrZero(LUTColor::finiteOrZero(in[0]) * kIn);
            const double green = LUTColor::finiteOrZero(LUTColor::finiteOrZero(in[1]) * kIn);
            const double blue = LUTColor::finiteOrZero(LUTColor::finiteOrZero(in[2]) * kIn);
            const LUTVector3 v =
                M * LUTVector3{static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue)};
            // The float result is widened, cleaned, scaled by kOut and cleaned again, so no NaN or
            // infinity reaches the new lattice.
            for (size_t c = 0; c < 3; ++c)
                out[c] = LUTColor::finiteOrZero(LUTColor::finiteOrZero(v[c]) * kOut);
        });
    }
    // The new lattice goes into a cube built from `lut` by cubeLike.
    return cubeLike(lut, std::move(lattice));
}

// Curve-aware conversion: decode with the source curve, convert in linear light, encode with the
// destination curve.
std::shared_ptr<LUT3D> LUTColorSpace::convertLUT3D(const LUT3D& lut, const LUTColorSpace& source,
                                                   const LUTColorSpaceWhitePoint& sourceWhite,
                                                   const LUTColorTransferFunction& sourceCurve,
                                                   const LUTColorSpace& destination,
                                                   const LUTColorSpaceWhitePoint& destinationWhite,
                                                   const LUTColorTransferFunction& destinationCurve,
                                                   bool bradford) {
    // Merged first for the same reason as the linear overload.
    if (lut.hasShaper())
        return convertLUT3D(*lut.LUT3DByMergingShaper(), source, sourceWhite, sourceCurve, destination,
                            destinationWhite, destinationCurve, bradford);
    // Checked before either path, so both refuse Bradford with a matrix space.
    checkBradford(source, destination, bradford);
    // The same cancellation test as the linear overload.
    const bool compensates =
        1.0 / source.forwardFootlambertCompensation_ != 1.0 / destination.forwardFootlambertCompensation_;
    // Scalar curves with no scaling are done in one pass over the lattice by convertedCube with
    // the combined matrix.
    if (!compensates && sourceCurve.isScalar() && destinationCurve.isScalar())
        return LUTColorTransferFunction::convertedCube(
            lut, sourceCurve,
            transformationMatrixFromColorSpace(source, sourceWhite, destination, destinationWhite, bradford),
            destinationCurve);
    // Curves of colour functions and footlambert scaling take the three steps.
    const LUTColorTransferFunction linear = LUTColorTransferFunction::linearTransferFunction();
    // Otherwise three steps: decode to linear, convert, encode; this needs two intermediate cubes.
    const LUTPtr linearised = LUTColorTransferFunction::transformedLUTFromLUT(lut, sourceCurve, linear);
    // The cast relies on transformedLUTFromLUT giving back a LUT3D for a LUT3D input; the same
    // holds for the cast on the result.
    const auto converted = convertLUT3D(static_cast<const LUT3D&>(*linearised), source, sourceWhite,
                                        destination, destinationWhite, bradford);
    return std::static_pointer_cast<LUT3D>(
        LUTColorTransferFunction::transformedLUTFromLUT(*converted, linear, destinationCurve));
}

// Rebalances a LUT from one white to another inside the same primaries and curve.
std::shared_ptr<LUT3D> LUTColorSpace::convertColorTemperatureFromLUT3D(
    const LUT3D& lut, const LUTColorSpace& space, const LUTColorTransferFunction& curve,
    const LUTColorSpaceWhitePoint& sourceTemperature, const LUTColorSpaceWhitePoint& destinationTemperature) {
    // A space given by a matrix (DCDM X'Y'Z') has no primaries for a white to
    // act on: changing its white would leave the LUT as it is, which must
    // not pass as done.
    if (space.forcesNPM())
        raisef("ColorSpaceConversionError",
               "Can't change the color temperature in \"%s\": it is defined by a fixed matrix, not by "
               "primaries a white point can act on.",
               space.name());
    // With the same primaries on both sides and no Bradford, the matrix is Nd⁻¹·Ns =
    // diag(Sd)⁻¹·P⁻¹·P·diag(Ss), a gain of Ss[k] / Sd[k] on each channel, up to single-precision
    // rounding. For a matrix space both NPMs are the same, which is why it is refused above.
    return convertLUT3D(lut, space, sourceTemperature, curve, space, destinationTemperature, curve, false);
}

} // namespace tintwell
