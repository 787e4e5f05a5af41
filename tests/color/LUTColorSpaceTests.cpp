// Colour spaces, white points and the colour-temperature action,
// with the matrices the standards publish.
#include <cmath>

#include <gtest/gtest.h>

#include "lut/color/LUTColorSpace.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTException.h"

using namespace tintwell;

namespace {

using Space = LUTColorSpace;
using White = LUTColorSpaceWhitePoint;
using TF = LUTColorTransferFunction;

using Rows = std::array<std::array<double, 3>, 3>;

// Takes the largest absolute gap over all nine entries, so a single number summarises how far a
// computed matrix is from a published one; it is reported, not asserted, per entry.
double maximumDifference(const LUTMatrix3& m, const Rows& expected) {
    double worst = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::fabs(m.at(r, c) - expected[size_t(r)][size_t(c)]));
    return worst;
}

// Checks each of the nine entries on its own and tags a failure with the label and the row and
// column, so one bad entry names itself instead of hiding in a maximum.
void expectMatrixNear(const LUTMatrix3& m, const Rows& expected, double tolerance, const std::string& what) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.at(r, c), expected[size_t(r)][size_t(c)], tolerance)
                << what << " [" << r << "][" << c << "]";
}

// Target for round trips, for matrices that should not move colour at all, and for spaces that
// force their NPM.
const Rows kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// D65 as ITU-R BT.709 and BT.2020 state it; the catalogue's D65 is
// (0.31271, 0.32902).
White publishedD65() {
    // The third field is only a label; the NPM tests read just the two chromaticities.
    return {0.3127, 0.3290, "D65 (BT.709)"};
}

// ITU-R BT.709-6 primaries and white give this NPM (SMPTE RP 177 method).
const Rows kRec709NPM{{{0.4123908, 0.3575843, 0.1804808},
                       {0.2126390, 0.7151687, 0.0721923},
                       {0.0193308, 0.1191948, 0.9505322}}};
// ITU-R BT.2020-2 (as listed in ITU-R BT.2087).
const Rows kRec2020NPM{{{0.6369580, 0.1446169, 0.1688810},
                        {0.2627002, 0.6779981, 0.0593017},
                        {0.0000000, 0.0280727, 1.0609851}}};
// SMPTE ST 2065-1:2012, ACES AP0 under the ACES white (0.32168, 0.33767).
const Rows kACESAP0NPM{{{0.9525523959, 0.0000000000, 0.0000936786},
                        {0.3439664498, 0.7281660966, -0.0721325464},
                        {0.0000000000, 0.0000000000, 1.0088251844}}};

// Single precision, a few units in the last place of values near 1.
constexpr double kSingle = 2e-6;

} // namespace

// The catalogue order is part of the contract: indices are used below (21 for ProPhoto RGB, 23
// onward for the D65 spaces), so inserting a space anywhere but the end shifts them.
TEST(LUTColorSpace, CatalogueHasTheOlderSpacesFirstThenTheCurrentOnes) {
    const std::vector<std::string> names{"Rec. 709",
                                         "P3",
                                         "Rec. 2020",
                                         "Alexa Wide Gamut",
                                         "S-Gamut3.Cine",
                                         "S-Gamut/S-Gamut3",
                                         "BMDFilm",
                                         "BMDFilm 4.6K",
                                         "REDcolor",
                                         "REDcolor2",
                                         "REDcolor3",
                                         "REDcolor4",
                                         "DRAGONcolor",
                                         "DRAGONcolor2",
                                         "Canon Cinema Gamut",
                                         "Canon DCI-P3+",
                                         "V-Gamut",
                                         "ACES Gamut",
                                         "DCDM-X'Y'Z'",
                                         "CIE-XYZ",
                                         "Adobe RGB",
                                         "ProPhoto RGB",
                                         "ACES AP1",
                                         "Rec. 2100",
                                         "P3-D65",
                                         "Display P3",
                                         "REDWideGamutRGB",
                                         "ARRI Wide Gamut 4",
                                         "Venice S-Gamut3",
                                         "Venice S-Gamut3.Cine",
                                         "DaVinci Wide Gamut"};
    const auto spaces = Space::knownColorSpaces();
    // Compare sizes first so the index loop cannot run past the shorter list.
    ASSERT_EQ(spaces.size(), names.size());
    for (size_t i = 0; i < spaces.size(); ++i)
        EXPECT_EQ(spaces[i].name(), names[i]);
    // ROMM RGB (ISO 22028-2) is a D50 space.
    EXPECT_EQ(spaces[21].defaultWhitePoint()->name(), "D50");
    EXPECT_EQ(Space::acesAP1ColorSpace().defaultWhitePoint()->name(), "D60");
    // Index 23 is Rec. 2100; every space from there to the end of the list must default to D65.
    for (size_t i = 23; i < spaces.size(); ++i)
        EXPECT_EQ(spaces[i].defaultWhitePoint()->name(), "D65") << spaces[i].name();
    EXPECT_EQ(Space::dciP3ColorSpace().defaultWhitePoint()->name(), "DCI White");
    EXPECT_EQ(Space::acesGamutColorSpace().defaultWhitePoint()->name(), "D60");
    EXPECT_EQ(Space::xyzColorSpace().defaultWhitePoint()->name(), "XYZ White");
    const Space dcdm = Space::dciXYZColorSpace();
    // DCDM X'Y'Z' uses a fixed matrix, so it carries no default white, zero primaries and a
    // luminance compensation factor instead.
    EXPECT_TRUE(dcdm.forcesNPM());
    EXPECT_FALSE(dcdm.defaultWhitePoint());
    EXPECT_EQ(dcdm.forwardFootlambertCompensation(), 0.916555);
    EXPECT_EQ(dcdm.redChromaticityX(), 0.0);
    // Lookup is by exact name: the full "S-Gamut/S-Gamut3" is found, a prefix is not, and a
    // lower-case spelling is not.
    ASSERT_TRUE(Space::knownColorSpaceWithName("S-Gamut/S-Gamut3"));
    EXPECT_FALSE(Space::knownColorSpaceWithName("S-Gamut"));
    EXPECT_FALSE(Space::knownColorSpaceWithName("rec. 709"));
}

TEST(LUTColorSpace, WhitePoints) {
    const auto whites = White::knownWhitePoints();
    // Six named whites, with D65 first and the equal-energy XYZ white last at x = 1/3.
    ASSERT_EQ(whites.size(), 6u);
    EXPECT_EQ(whites[0].name(), "D65");
    EXPECT_EQ(whites[5].name(), "XYZ White");
    EXPECT_EQ(whites[5].whiteChromaticityX(), 1.0 / 3.0);
    const auto temperatures = White::knownColorTemperatureWhitePoints();
    ASSERT_EQ(temperatures.size(), 4u);
    EXPECT_EQ(temperatures[1].name(), "Tungsten (3200K)");
    // The tungsten entry must hold exactly the chromaticity that the temperature curve gives at
    // 3200 K, not a separately rounded table value.
    EXPECT_EQ(temperatures[1].whiteChromaticityX(),
              White::whitePointFromColorTemperature(3200)->whiteChromaticityX());
    const LUTVector3 xyz = White::d65WhitePoint().tristimulusValues();
    // Tristimulus values normalise Y to 1: X = x / y and Z = (1 - x - y) / y, so for the
    // catalogue's D65 X ≈ 0.9504 and Z ≈ 1.0889.
    EXPECT_FLOAT_EQ(xyz[0], static_cast<float>(0.31271 / 0.32902));
    EXPECT_EQ(xyz[1], 1.0f);
    EXPECT_FLOAT_EQ(xyz[2], static_cast<float>((1 - 0.31271 - 0.32902) / 0.32902));
    White copy = whites[0];
    EXPECT_EQ(copy.name(), "D65");
}

TEST(LUTColorSpace, ColorTemperatureToWhitePoint) {
    const auto white = White::whitePointFromColorTemperature(6504);
    ASSERT_TRUE(white);
    // The curve at 6504 K gives x ≈ 0.31343, not D65's 0.3127, because it does not follow the
    // daylight chromaticities; the temperature is not interchangeable with D65.
    EXPECT_NEAR(white->whiteChromaticityX(), 0.31343, 1e-5);
    EXPECT_NEAR(white->whiteChromaticityY(), 0.32360, 1e-5);
    EXPECT_EQ(white->name(), "6504K");
    // The accepted range is 1667 K to 25000 K inclusive; a hair outside either end, or NaN, gives
    // no white point even when a name is supplied.
    EXPECT_FALSE(White::whitePointFromColorTemperature(1666.9));
    EXPECT_FALSE(White::whitePointFromColorTemperature(25000.1));
    EXPECT_FALSE(White::whitePointFromColorTemperature(std::nan("")));
    EXPECT_FALSE(White::whitePointFromColorTemperature(1000, "Candle"));
    EXPECT_TRUE(White::whitePointFromColorTemperature(25000));
    EXPECT_TRUE(White::whitePointFromColorTemperature(1667));
    // The generated name uses the whole kelvins, so 3200.9 is labelled "3200K".
    EXPECT_EQ(White::whitePointFromColorTemperature(3200.9)->name(), "3200K");
    // 4000 K: the low-temperature x formula and the middle y formula.
    const double T = 4000, x = -0.2661239e9 / (T * T * T) - 0.234358e6 / (T * T) + 0.8776956e3 / T + 0.17991;
    const double y = -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867;
    // Exact double equality pins both the branch choice at the boundary and the coefficients.
    EXPECT_DOUBLE_EQ(White::whitePointFromColorTemperature(4000)->whiteChromaticityX(), x);
    EXPECT_DOUBLE_EQ(White::whitePointFromColorTemperature(4000)->whiteChromaticityY(), y);
    EXPECT_EQ(White::whitePointFromColorTemperature(5600, "Daylight")->name(), "Daylight");
    // Names as the colour-temperature action records them.
    EXPECT_EQ(White::whitePointWithName("D60")->whiteChromaticityX(), 0.32168);
    EXPECT_EQ(White::whitePointWithName("Tungsten (3200K)")->name(), "Tungsten (3200K)");
    EXPECT_EQ(White::whitePointWithName("4300K")->name(), "4300K");
    EXPECT_FALSE(White::whitePointWithName("900K"));
    EXPECT_FALSE(White::whitePointWithName("warm"));
}

TEST(LUTColorSpace, NPMsOfThePart) {
    const LUTMatrix3 rec709 = Space::npmFromColorSpace(Space::rec709ColorSpace(), White::d65WhitePoint());
    // Only the first two rows are checked loosely here, to four decimals; the exact comparison
    // follows in the next test.
    EXPECT_NEAR(rec709.at(0, 0), 0.4124, 1e-4);
    EXPECT_NEAR(rec709.at(0, 1), 0.3576, 1e-4);
    EXPECT_NEAR(rec709.at(0, 2), 0.1805, 1e-4);
    EXPECT_NEAR(rec709.at(1, 0), 0.2126, 1e-4);
    EXPECT_NEAR(rec709.at(1, 1), 0.7152, 1e-4);
    EXPECT_NEAR(rec709.at(1, 2), 0.0722, 1e-4);
    expectMatrixNear(Space::npmFromColorSpace(Space::xyzColorSpace(), White::xyzWhitePoint()), kIdentity,
                     kSingle, "CIE-XYZ");
    for (const White& white : White::knownWhitePoints())
        expectMatrixNear(Space::npmFromColorSpace(Space::dciXYZColorSpace(), white), kIdentity, 0.0, "DCDM");
}

// The standards' matrices, within single precision, under the whites the
// standards state.
TEST(LUTColorSpace, NPMsMatchThePublishedMatrices) {
    // Under the standards' own D65 the computed NPMs must agree to single precision with the
    // published tables.
    expectMatrixNear(Space::npmFromColorSpace(Space::rec709ColorSpace(), publishedD65()), kRec709NPM, kSingle,
                     "Rec. 709");
    expectMatrixNear(Space::npmFromColorSpace(Space::rec2020ColorSpace(), publishedD65()), kRec2020NPM,
                     kSingle, "Rec. 2020");
    // The ACES white is the catalogue's D60 exactly.
    expectMatrixNear(Space::npmFromColorSpace(Space::acesGamutColorSpace(), White::d60WhitePoint()),
                     kACESAP0NPM, kSingle, "ACES AP0");
    // The catalogue's D65 (0.31271, 0.32902) is not the standards' (0.3127, 0.3290);
    // the catalogue's Rec. 709 and Rec. 2020 NPMs differ from the published
    // ones by this much (see the closing note of issue 15).
    const double d709 = maximumDifference(
        Space::npmFromColorSpace(Space::rec709ColorSpace(), White::d65WhitePoint()), kRec709NPM);
    const double d2020 = maximumDifference(
        Space::npmFromColorSpace(Space::rec2020ColorSpace(), White::d65WhitePoint()), kRec2020NPM);
    // The measured gaps go into the test report as properties, so a change in the catalogue white
    // or the NPM arithmetic shows up there even while the bounds still pass.
    RecordProperty("rec709_npm_difference_with_part_d65", std::to_string(d709));
    RecordProperty("rec2020_npm_difference_with_part_d65", std::to_string(d2020));
    // Both gaps must stay below 2e-4, roughly the size of the white-point difference, so a larger
    // drift means the primaries or the method changed.
    EXPECT_LT(d709, 2e-4);
    EXPECT_LT(d2020, 2e-4);
    std::printf(
        "Catalogue D65 against BT.709/BT.2020 D65: NPM entries differ by at most %.3g (709), %.3g (2020)\n",
        d709, d2020);
}

// The makers publish their gamuts' NPMs; each row gives the white the
// maker computed with (the catalogue's D65 differs from BT.709's by about
// 1e-4, which is why those are tested under the published white).
TEST(LUTColorSpace, CurrentGamutsMatchTheirPublishedNPMs) {
    // Each row pairs a space with the white its maker's matrix was computed under, the expected
    // NPM, and a label printed on failure.
    struct Case {
        Space space;
        White white;
        Rows npm;
        const char* source;
    };
    const Case cases[] = {
        {Space::acesAP1ColorSpace(), White::d60WhitePoint(),
         Rows{{{0.6624541811, 0.1340042065, 0.1561876870},
               {0.2722287168, 0.6740817658, 0.0536895174},
               {-0.0055746495, 0.0040607335, 1.0103391003}}},
         "Academy S-2014-004"},
        {Space::arriWideGamut4ColorSpace(), publishedD65(),
         Rows{{{0.704858320407232, 0.129760295170463, 0.115837311473977},
               {0.254524176404027, 0.781477732712002, -0.036001909116029},
               {0.0, 0.0, 1.089057750759878}}},
         "ARRI LogC4 specification"},
        {Space::daVinciWideGamutColorSpace(), publishedD65(),
         Rows{{{0.70062239, 0.14877482, 0.10105872},
               {0.27411851, 0.87363190, -0.14775041},
               {-0.09896291, -0.13789533, 1.32591599}}},
         "Blackmagic DaVinci Wide Gamut"},
        {Space::redWideGamutRGBColorSpace(), publishedD65(),
         Rows{{{0.735275, 0.068609, 0.146571},
               {0.286694, 0.842979, -0.129673},
               {-0.079681, -0.347343, 1.516082}}},
         "RED REDWideGamutRGB white paper (six decimals)"},
        {Space::p3D65ColorSpace(), publishedD65(),
         Rows{{{0.4865709, 0.2656677, 0.1982173},
               {0.2289746, 0.6917385, 0.0792869},
               {0.0, 0.0451134, 1.0439444}}},
         "SMPTE EG 432-1 (P3-D65)"},
        {Space::displayP3ColorSpace(), publishedD65(),
         Rows{{{0.4865709, 0.2656677, 0.1982173},
               {0.2289746, 0.6917385, 0.0792869},
               {0.0, 0.0451134, 1.0439444}}},
         "Display P3 = P3-D65 primaries"},
        {Space::rec2100ColorSpace(), publishedD65(), kRec2020NPM, "BT.2100 = BT.2020 primaries"},
        {Space::proPhotoRGBColorSpace(), White::d50WhitePoint(),
         Rows{{{0.7976749, 0.1351917, 0.0313534}, {0.2880402, 0.7118741, 0.0000857}, {0.0, 0.0, 0.8252100}}},
         "ISO 22028-2 ROMM RGB (seven decimals, D50 rounded)"},
    };
    // The tolerance is 3e-5, looser than single precision, because several published tables are
    // rounded to six or seven decimals.
    for (const Case& c : cases)
        expectMatrixNear(Space::npmFromColorSpace(c.space, c.white), c.npm, 3e-5, c.source);
    // ProPhoto's own white is D50, so its default NPM is the ROMM one.
    expectMatrixNear(Space::npmFromColorSpace(Space::proPhotoRGBColorSpace(),
                                              *Space::proPhotoRGBColorSpace().defaultWhitePoint()),
                     cases[7].npm, 3e-5, "ProPhoto under its default white");
}

TEST(LUTColorSpace, MatrixHelpers) {
    // The second row is twice the first, so the determinant is zero; the expected result shows
    // that inversion then returns the identity rather than infinities.
    const LUTMatrix3 singular = LUTMatrix3::fromRows({{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}});
    expectMatrixNear(singular.inverse(), kIdentity, 0.0, "singular");
    const LUTMatrix3 m = Space::npmFromColorSpace(Space::rec2020ColorSpace(), White::d65WhitePoint());
    // Multiplying a real NPM by its inverse checks the inverse to single precision.
    expectMatrixNear(m * m.inverse(), kIdentity, kSingle, "inverse");
    // The Bradford cone matrix and its inverse must round-trip within 1e-6.
    expectMatrixNear(Space::bradfordConeResponseMatrixInverse() * Space::bradfordConeResponseMatrix(),
                     kIdentity, 1e-6, "Bradford");
}

TEST(LUTColorSpace, TransformationMatrices) {
    const Space rec709 = Space::rec709ColorSpace();
    const White d65 = White::d65WhitePoint();
    // Converting a space to itself gives the identity whether or not Bradford adaptation is
    // requested, since adapting between identical whites changes nothing.
    expectMatrixNear(Space::transformationMatrixFromColorSpace(rec709, d65, rec709, d65, false), kIdentity,
                     kSingle, "same space");
    expectMatrixNear(Space::transformationMatrixFromColorSpace(rec709, d65, rec709, d65, true), kIdentity,
                     kSingle, "Bradford between identical whites");
    // Bradford keeps white white: (1, 1, 1) under D65 in Rec. 709 becomes
    // (1, 1, 1) under the P3 white in P3.
    const LUTMatrix3 toP3 = Space::transformationMatrixFromColorSpace(rec709, d65, Space::dciP3ColorSpace(),
                                                                      White::dciWhitePoint(), true);
    // Feeding RGB white through the matrix shows whether the source white lands on the destination
    // white: each channel must be within 1e-5 of 1.
    const LUTVector3 white = toP3 * LUTVector3{1, 1, 1};
    for (float v : white)
        EXPECT_NEAR(v, 1.0, 1e-5);
    // Without Bradford the D65 white seen through the DCI white is not neutral.
    const LUTVector3 unadapted = Space::transformationMatrixFromColorSpace(
                                     rec709, d65, Space::dciP3ColorSpace(), White::dciWhitePoint(), false) *
                                 LUTVector3{1, 1, 1};
    // Without adaptation the red and blue channels of the converted white must differ by more than
    // 0.01, which shows the whites really differ.
    EXPECT_GT(std::fabs(unadapted[0] - unadapted[2]), 0.01);
}

TEST(LUTColorSpace, ConvertingALUT) {
    // A lattice of 5 points per axis over 0 to 1, so index 4 is 1.0 and index 0 is 0.
    auto cube = LUT3D::LUTIdentityOfSize(5, 0, 1);
    cube->setTitle("technical");
    const Space rec709 = Space::rec709ColorSpace(), rec2020 = Space::rec2020ColorSpace();
    const White d65 = White::d65WhitePoint();
    // Same space and white both ways: every lattice colour must come back within single precision,
    // and the title is carried over to the new cube.
    const auto same = Space::convertLUT3D(*cube, rec709, d65, rec709, d65, false);
    EXPECT_EQ(same->title(), "technical");
    for (size_t r = 0; r < 5; ++r)
        for (size_t g = 0; g < 5; ++g)
            for (size_t b = 0; b < 5; ++b) {
                const LUTColor in = *cube->colorAtR(r, g, b), out = *same->colorAtR(r, g, b);
                EXPECT_NEAR(out.red(), in.red(), kSingle);
                EXPECT_NEAR(out.green(), in.green(), kSingle);
                EXPECT_NEAR(out.blue(), in.blue(), kSingle);
            }
    const auto wide = Space::convertLUT3D(*cube, rec709, d65, rec2020, d65, false);
    const LUTMatrix3 M = Space::transformationMatrixFromColorSpace(rec709, d65, rec2020, d65, false);
    // Lattice point (4, 0, 0) is pure red (1, 0, 0), so its output must be exactly the first
    // column of the conversion matrix.
    const LUTColor red = *wide->colorAtR(4, 0, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(red.red()), M.at(0, 0));
    EXPECT_FLOAT_EQ(static_cast<float>(red.green()), M.at(1, 0));
    EXPECT_FLOAT_EQ(static_cast<float>(red.blue()), M.at(2, 0));
    EXPECT_NEAR(red.red(), 0.6274, 1e-3); // BT.2087's 709-to-2020 matrix, first column
    EXPECT_NEAR(red.green(), 0.0691, 1e-3);
    EXPECT_NEAR(red.blue(), 0.0164, 1e-3);
}

TEST(LUTColorSpace, FootlambertCompensationOfDCDM) {
    // Three points per axis, so (2, 2, 2) is RGB (1, 1, 1).
    auto cube = LUT3D::LUTIdentityOfSize(3, 0, 1);
    const Space dcdm = Space::dciXYZColorSpace(), xyz = Space::xyzColorSpace();
    const White e = White::xyzWhitePoint();
    const auto out = Space::convertLUT3D(*cube, dcdm, e, xyz, e, false);
    // Leaving DCDM divides by the compensation factor, so 1 becomes 1 / 0.916555 ≈ 1.0910;
    // entering DCDM multiplies by it instead.
    EXPECT_NEAR(out->colorAtR(2, 2, 2)->red(), 1.0 / 0.916555, 1e-6);
    const auto in = Space::convertLUT3D(*cube, xyz, e, dcdm, e, false);
    EXPECT_NEAR(in->colorAtR(2, 2, 2)->green(), 0.916555, 1e-6);
    const auto both = Space::convertLUT3D(*cube, dcdm, e, dcdm, e, false);
    // DCDM to DCDM applies the factor both ways, so they cancel and 1 stays 1.
    EXPECT_NEAR(both->colorAtR(2, 2, 2)->blue(), 1.0, 1e-7);
}

TEST(LUTColorSpace, BradfordWithAMatrixSpaceIsRefused) {
    auto cube = LUT3D::LUTIdentityOfSize(3, 0, 1);
    // Both directions are tried, DCDM as source and DCDM as destination; either one with Bradford
    // must throw.
    for (const auto& [from, to] : {std::pair{Space::dciXYZColorSpace(), Space::rec709ColorSpace()},
                                   std::pair{Space::rec709ColorSpace(), Space::dciXYZColorSpace()}}) {
        try {
            // DCDM has no default white, so the OrXYZ variant supplies one and the call reaches
            // the Bradford check instead of failing earlier.
            Space::convertLUT3D(*cube, from, from.defaultWhitePointOrXYZ(), to, to.defaultWhitePointOrXYZ(),
                                true);
            // Reaching this line means no exception was thrown, which counts as a failure.
            ADD_FAILURE() << "no error";
        } catch (const LUTException& exception) {
            EXPECT_EQ(exception.name(), "ColorSpaceConversionError");
            EXPECT_EQ(exception.reason(),
                      "Can't use the bradford matrix when using a colorspace that forces the NPM.");
        }
    }
}

TEST(LUTColorSpace, ColorTemperatureConversion) {
    // Nine points per axis, so index 4 is the 0.5 grey.
    auto cube = LUT3D::LUTIdentityOfSize(9, 0, 1);
    const Space rec709 = Space::rec709ColorSpace();
    const TF bt1886 = TF::bt1886TransferFunction();
    const White daylight = *White::whitePointFromColorTemperature(5600);
    const White tungsten = *White::whitePointFromColorTemperature(3200);
    const auto unchanged = Space::convertColorTemperatureFromLUT3D(*cube, rec709, bt1886, daylight, daylight);
    // Converting between identical temperatures must leave every lattice point within 1e-5 of the
    // identity.
    EXPECT_LT(unchanged->maximumAbsoluteError(*cube).maximumValue(), 1e-5);
    // Grey shot under daylight, shown as if the display's white were tungsten:
    // the warmer reference makes the same light look bluer.
    const auto cooled = Space::convertColorTemperatureFromLUT3D(*cube, rec709, bt1886, daylight, tungsten);
    const LUTColor grey = *cooled->colorAtR(4, 4, 4);
    // Grey 0.5 must lose red and gain blue when the destination reference is warmer.
    EXPECT_LT(grey.red(), 0.5);
    EXPECT_GT(grey.blue(), 0.5);
    // And back again.
    const auto restored =
        Space::convertColorTemperatureFromLUT3D(*cooled, rec709, bt1886, tungsten, daylight);
    // Converting back with the whites swapped must restore the grey's red to within 1e-4.
    EXPECT_NEAR(restored->colorAtR(4, 4, 4)->red(), 0.5, 1e-4);
}

// DCDM X'Y'Z' is a fixed matrix: a white cannot act on it, and changing
// its white used to return the LUT unchanged as if it had been done.
TEST(LUTColorSpace, ColorTemperatureInAMatrixSpaceIsRefused) {
    auto cube = LUT3D::LUTIdentityOfSize(5, 0, 1);
    const White from = *White::whitePointFromColorTemperature(5600),
                to = *White::whitePointFromColorTemperature(3200);
    try {
        // Any transfer function is refused for DCDM; the error is raised by the space, not by the
        // curve.
        Space::convertColorTemperatureFromLUT3D(*cube, Space::dciXYZColorSpace(),
                                                TF::gammaTransferFunctionWithGamma(2.6), from, to);
        ADD_FAILURE() << "DCDM X'Y'Z' was accepted";
    } catch (const LUTException& exception) {
        EXPECT_EQ(exception.name(), "ColorSpaceConversionError");
        // The reason text must name the refused space so the caller can tell which input failed.
        EXPECT_NE(exception.reason().find("DCDM-X'Y'Z'"), std::string::npos) << exception.reason();
    }
    // Every space built from primaries takes the change and moves grey.
    for (const Space& space : Space::knownColorSpaces()) {
        // Spaces that force their NPM are skipped here because they throw, as shown above.
        if (space.forcesNPM()) continue;
        const auto changed =
            Space::convertColorTemperatureFromLUT3D(*cube, space, TF::linearTransferFunction(), from, to);
        // Every other catalogue space must move at least one lattice point by more than 1e-3, so
        // no space silently returns the cube unchanged.
        EXPECT_GT(changed->maximumAbsoluteError(*cube).maximumValue(), 1e-3) << space.name();
    }
}

TEST(LUTColorSpace, ColorTemperatureAction) {
    const Space rec709 = Space::rec709ColorSpace();
    const TF bt1886 = TF::bt1886TransferFunction();
    // Entry 3 of the temperature whites is the daylight white named "Daylight (5600K)" in the
    // description below.
    const White from = White::knownColorTemperatureWhitePoints()[3],
                to = *White::whitePointFromColorTemperature(3200);
    const LUTActionPtr action =
        LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(rec709, bt1886, from, to);
    EXPECT_EQ(action->actionName(), "Change Color Temperature");
    EXPECT_EQ(action->actionID(), "ConvertColorTemperature");
    std::vector<std::string> keys;
    // The metadata keys must come in exactly this order, with "id" first.
    for (const auto& [key, value] : action->actionMetadata().items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "sourceColorSpace", "sourceTransferFunction",
                                              "sourceColorTemperature", "destinationColorTemperature"}));
    // The description is the action name, a colon and newline, then one "key: value" line per
    // metadata entry except "id", using each value's display name.
    EXPECT_EQ(action->description(),
              "Change Color Temperature: \nsourceColorSpace: Rec. 709\nsourceTransferFunction: "
              "BT.1886\nsourceColorTemperature: Daylight (5600K)\ndestinationColorTemperature: "
              "3200K");
    auto cube = LUT3D::LUTIdentityOfSize(9, 0, 1);
    cube->setTitle("shot");
    // The action must produce the same cube as calling the conversion directly, and keep the
    // input's title.
    const LUTPtr result = action->LUTByUsingActionBlockOnLUT(cube);
    EXPECT_TRUE(result->equalsLUT(*Space::convertColorTemperatureFromLUT3D(*cube, rec709, bt1886, from, to)));
    EXPECT_EQ(result->title(), "shot");
    // Applying the action again to the same cube must return the very same object, not a fresh
    // equal one.
    EXPECT_EQ(action->LUTByUsingActionBlockOnLUT(cube).get(), result.get());
    try {
        // A 1D LUT is rejected with InvalidInputs, since the conversion needs a 3D cube.
        action->LUTByUsingActionBlockOnLUT(LUT1D::LUTIdentityOfSize(16, 0, 1));
        ADD_FAILURE() << "a curve was accepted";
    } catch (const LUTException& exception) {
        EXPECT_EQ(exception.name(), "InvalidInputs");
    }
}
