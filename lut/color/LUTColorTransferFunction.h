// Transfer functions: a named pair of functions that decode encoded values
// (a camera log curve, a display gamma, a perceptual quantiser) to linear light
// and encode them back, the catalogue of named curves with their exact
// constants, and re-encoding of colours and whole LUTs from one
// curve to another through linear light.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lut/model/LUT.h"

namespace tintwell {

class LUT3D;
class LUTColorSpace;
struct LUTMatrix3;

enum LUTColorTransferFunctionType : int64_t {
    LUTColorTransferFunctionTypeLog = 0,
    LUTColorTransferFunctionTypeDisplay = 1,
    LUTColorTransferFunctionTypeLinear = 2,
};

// A copyable value: copies share nothing mutable (the functions are pure and
// the BMDFilm resource LUTs they read are immutable).
class LUTColorTransferFunction {
  public:
    using ColorBlock = std::function<LUTColor(double red, double green, double blue)>;
    using ScalarBlock = std::function<double(double)>;

    LUTColorTransferFunction(ColorBlock transformedToLinear, ColorBlock linearToTransformed, std::string name,
                             int64_t type);

    static LUTColorTransferFunction LUTColorTransferFunctionWithTransformedToLinearBlock(
        ColorBlock transformedToLinear, ColorBlock linearToTransformed, std::string name, int64_t type);
    // Applies the scalar functions to red, green and blue separately.
    static LUTColorTransferFunction LUTColorTransferFunctionWithTransformedToLinearBlock1D(
        ScalarBlock transformedToLinear, ScalarBlock linearToTransformed, std::string name, int64_t type);
    // Kept for callers of the expression-string form; always gives nothing.
    static std::optional<LUTColorTransferFunction> LUTColorTransferFunctionWithExpressionStrings(
        const std::string& redLinearToTransformed, const std::string& greenLinearToTransformed,
        const std::string& blueLinearToTransformed, const std::string& redTransformedToLinear,
        const std::string& greenTransformedToLinear, const std::string& blueTransformedToLinear,
        const std::string& name, int64_t type);

    const ColorBlock& transformedToLinearBlock() const { return transformedToLinear_; }
    const ColorBlock& linearToTransformedBlock() const { return linearToTransformed_; }
    const std::string& name() const { return name_; }
    int64_t transferFunctionType() const { return type_; }
    // False for curves that keep a known offset instead of mapping their
    // reference black and white to exactly 0 and 1 ("Cineon", "REDLogFilm":
    // code 685/1023 decodes to 0.989, not 1.0, because files rely on it).
    bool isNormalized() const { return normalized_; }
    void setNormalized(bool normalized) { normalized_ = normalized; }
    // Whether re-encoding a large cube may evaluate the scalar functions
    // through LUTCurveTable approximations (within LUTCurveTable::kTolerance)
    // rather than call them for every sample. Only for pure functions that
    // are smooth between a few cuts: the catalogue's curves say yes, curves
    // made by callers no unless they ask.
    bool tabulatesLattices() const { return tabulatesLattices_; }
    void setTabulatesLattices(bool tabulates) { tabulatesLattices_ = tabulates; }

    LUTColor transformedToLinearFromColor(const LUTColor& color) const;
    LUTColor linearToTransformedFromColor(const LUTColor& color) const;
    // True when both types are equal or either is Linear.
    bool isCompatibleWithTransferFunction(const LUTColorTransferFunction& other) const;

    // Decodes with `from`, encodes with `to`.
    static LUTColor transformedColorFromColor(const LUTColor& color, const LUTColorTransferFunction& from,
                                              const LUTColorTransferFunction& to);
    // A new LUT of the same kind, size and bounds, with the source's meta
    // properties, every point re-encoded (in parallel for a cube). Cubes of
    // kTabulatedFromPoints points or more re-encode through tables of curves
    // that tabulate (see tabulatesLattices).
    static LUTPtr transformedLUTFromLUT(const LUT& lut, const LUTColorTransferFunction& from,
                                        const LUTColorTransferFunction& to);

    // --- the catalogue ------------------------------------------------------
    // The catalogue in its order, new objects on every call: the 21 older
    // curves first, then the current camera, ACES and HDR curves.
    static std::vector<LUTColorTransferFunction> knownColorTransferFunctions();
    // The first catalogue entry named exactly `name` ("Tranfer" is the catalogue's own spelling).
    static std::optional<LUTColorTransferFunction> knownTranferFunctionWithName(const std::string& name);

    static LUTColorTransferFunction linearTransferFunction();
    // "Gamma %g"; exactly 1.0 passes values through.
    static LUTColorTransferFunction gammaTransferFunctionWithGamma(double gamma);
    // The catalogue's "BT.1886": the Rec. 709 camera curve with exponent 2.2,
    // bridged where its two pieces fail to meet.
    static LUTColorTransferFunction bt1886TransferFunction();
    // "BT.1886 EOTF": the display curve of ITU-R BT.1886 with zero black, a
    // pure 2.4 power.
    static LUTColorTransferFunction bt1886EOTFTransferFunction();
    // "BT.709 OETF": the camera curve of ITU-R BT.709, exponent 0.45.
    static LUTColorTransferFunction bt709OETFTransferFunction();
    static LUTColorTransferFunction sRGBTransferFunction();
    static LUTColorTransferFunction phantomLog1Normalized();
    static LUTColorTransferFunction phantomLog2Normalized();
    static LUTColorTransferFunction cineonTransferFunction();
    // "Dolby PQ (%lu nits)": `maxNits` decodes to 1.0.
    static LUTColorTransferFunction dolbyPQST2084WithMaxNits(uint64_t maxNits);
    static LUTColorTransferFunction redLogFilmTransferFunction();
    static LUTColorTransferFunction vLogTransferFunction();
    static LUTColorTransferFunction JPLogTransferFunction();
    // "AlexaV3LogC EI %i", parameters derived from the exposure index.
    static LUTColorTransferFunction alexaLogCV3TransferFunctionWithEI(double exposureIndex);
    static LUTColorTransferFunction canonLogTransferFunction();
    static LUTColorTransferFunction canonLog2TransferFunction();
    static LUTColorTransferFunction proTuneTransferFunction();
    static LUTColorTransferFunction sLogTransferFunction();
    static LUTColorTransferFunction sLog2TransferFunction();
    static LUTColorTransferFunction sLog3TransferFunction();
    // Blackmagic Film Generation 5, computed from its published formula.
    static LUTColorTransferFunction bmdFilmTransferFunction();
    static LUTColorTransferFunction bmdFilm4KTransferFunction();
    static LUTColorTransferFunction bmdFilm46KTransferFunction();

    // Current camera, ACES and HDR curves.
    static LUTColorTransferFunction hlgTransferFunction();
    static LUTColorTransferFunction acesCCTransferFunction();
    static LUTColorTransferFunction acesCCTTransferFunction();
    static LUTColorTransferFunction redLog3G10TransferFunction();
    static LUTColorTransferFunction arriLogC4TransferFunction();
    static LUTColorTransferFunction canonLog3TransferFunction();
    static LUTColorTransferFunction daVinciIntermediateTransferFunction();
    static LUTColorTransferFunction appleLogTransferFunction();
    static LUTColorTransferFunction fLogTransferFunction();
    static LUTColorTransferFunction fLog2TransferFunction();
    static LUTColorTransferFunction nLogTransferFunction();

    // The LogC version 3 parameters derived from an exposure index.
    struct LogCParameters {
        double cut, a, b, c, d, e, f;
    };
    static LogCParameters logCParametersForEI(double exposureIndex);

    static constexpr size_t kTabulatedFromPoints = 32768;

  private:
    // LUTColorSpace converts whole technical LUTs in one pass with the curves'
    // lattice evaluators.
    friend class LUTColorSpace;
    bool isScalar() const { return scalarToLinear_ && scalarFromLinear_; }
    // Decodes with `from`, applies `matrix` as convertLUT3D does, encodes with
    // `to`; both curves scalar, the cube without a shaper.
    static std::shared_ptr<LUT3D> convertedCube(const LUT3D& cube, const LUTColorTransferFunction& from,
                                                const LUTMatrix3& matrix, const LUTColorTransferFunction& to);

    struct Tables;
    struct ChannelCurve;
    ChannelCurve decoderForLattice(bool tabulated) const;
    ChannelCurve encoderForLattice(bool tabulated) const;
    static LUTPtr reencodedCube(const LUT3D& cube, const LUTColorTransferFunction& from,
                                const LUTColorTransferFunction& to);

    ColorBlock transformedToLinear_;
    ColorBlock linearToTransformed_;
    // Set for curves made from scalar functions; re-encoding a LUT calls them
    // directly.
    ScalarBlock scalarToLinear_;
    ScalarBlock scalarFromLinear_;
    std::string name_;
    int64_t type_ = LUTColorTransferFunctionTypeLinear;
    bool normalized_ = true;
    bool tabulatesLattices_ = false;
    // Both scalar functions return their argument (Linear, Gamma 1).
    bool passesThrough_ = false;
    // Built on first use and shared by copies, whose functions are the same.
    std::shared_ptr<Tables> tables_;
};

} // namespace tintwell
