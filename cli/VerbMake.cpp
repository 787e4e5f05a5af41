// tintwell make: a technical LUT built from an identity cube with the
// library's own colour operations, written through conformance exactly as
// `tintwell convert` writes.
//
//   conversion:    decode --from-curve to linear light, convert --from-space
//                  to --to-space (each at its default white point, Bradford
//                  adaptation with --bradford), encode with --to-curve;
//   white balance: --color-temperature FROM_K TO_K runs the colour-temperature
//                  action in --from-space / --from-curve.
#include <cmath>
#include <ostream>

#include <fmt/format.h>

#include "cli/OutputFile.h"
#include "cli/Tintwell.h"
#include "lut/color/LUTColorSpace.h"
#include "lut/model/LUTAction.h"

namespace tintwell::cli {

namespace {

struct MakeRequest {
    OutputRequest write;
    // As typed, so that a refusal names the value given ("-3", "1e9").
    std::string size;
    std::string fromSpace, fromCurve, toSpace, toCurve;
    bool bradford = false;
    std::vector<double> colorTemperature;
};

std::vector<std::string> spaceNames() {
    std::vector<std::string> names;
    for (const auto& space : LUTColorSpace::knownColorSpaces())
        names.push_back(space.name());
    return names;
}

std::vector<std::string> curveNames() {
    std::vector<std::string> names;
    for (const auto& curve : LUTColorTransferFunction::knownColorTransferFunctions())
        names.push_back(curve.name());
    return names;
}

LUTColorSpace spaceNamed(const std::string& name, const char* option) {
    if (auto space = LUTColorSpace::knownColorSpaceWithName(name)) return *space;
    throw UsageFailure(std::string(option) + ": no colour space is named \"" + name +
                       "\" (names are matched exactly). Known spaces: " + quotedList(spaceNames()) + ".");
}

LUTColorTransferFunction curveNamed(const std::string& name, const char* option) {
    if (auto curve = LUTColorTransferFunction::knownTranferFunctionWithName(name)) return *curve;
    throw UsageFailure(std::string(option) + ": no transfer function is named \"" + name +
                       "\" (names are matched exactly). Known curves: " + quotedList(curveNames()) + ".");
}

LUTColorSpaceWhitePoint temperatureWhite(double kelvin) {
    if (auto white = LUTColorSpaceWhitePoint::whitePointFromColorTemperature(kelvin)) return *white;
    throw UsageFailure(
        fmt::format("ColorTemperatureError: {:g} K lies outside 1667 to 25000 K, where a colour "
                    "temperature has a white point.",
                    kelvin));
}

// The points per axis --size asks for: a whole number in [2, kMaximumSize].
size_t cubeSize(const std::string& text) {
    size_t used = 0;
    long long value = 0;
    bool whole = false;
    try {
        value = std::stoll(text, &used);
        whole = used == text.size();
    } catch (const std::exception&) {
        whole = false;
    }
    if (!whole || value < 2 || value > static_cast<long long>(LUT3D::kMaximumSize))
        throw UsageFailure(
            fmt::format("--size must be a whole number in [2, {}], not {}.", LUT3D::kMaximumSize, text));
    return static_cast<size_t>(value);
}

void require(const std::string& value, const char* option, const char* mode) {
    if (value.empty()) throw UsageFailure(std::string(mode) + " needs " + option + ".");
}

// Each operation below maps every point by its own colour alone, so that the
// cube can be built in place, a piece at a time.
LUT3D::LUTPointwiseOperation conversion(const MakeRequest& request) {
    const char* mode = "A colour-space conversion";
    require(request.fromSpace, "--from-space", mode);
    require(request.fromCurve, "--from-curve", mode);
    require(request.toSpace, "--to-space", mode);
    require(request.toCurve, "--to-curve", mode);
    const LUTColorSpace from = spaceNamed(request.fromSpace, "--from-space");
    const LUTColorSpace to = spaceNamed(request.toSpace, "--to-space");
    const LUTColorTransferFunction fromCurve = curveNamed(request.fromCurve, "--from-curve");
    const LUTColorTransferFunction toCurve = curveNamed(request.toCurve, "--to-curve");
    const bool bradford = request.bradford;
    // Decode, gamut and encode in one pass over each piece.
    return [=](const std::shared_ptr<LUT3D>& piece) -> LUTPtr {
        return LUTColorSpace::convertLUT3D(*piece, from, from.defaultWhitePointOrXYZ(), fromCurve, to,
                                           to.defaultWhitePointOrXYZ(), toCurve, bradford);
    };
}

LUT3D::LUTPointwiseOperation whiteBalance(const MakeRequest& request) {
    const char* mode = "A colour-temperature change";
    if (!request.toSpace.empty() || !request.toCurve.empty() || request.bradford)
        throw UsageFailure("--color-temperature works in one space and curve: give --from-space and "
                           "--from-curve, not --to-space, --to-curve or --bradford.");
    require(request.fromSpace, "--from-space", mode);
    require(request.fromCurve, "--from-curve", mode);
    const LUTColorSpace space = spaceNamed(request.fromSpace, "--from-space");
    const LUTColorTransferFunction curve = curveNamed(request.fromCurve, "--from-curve");
    const LUTColorSpaceWhitePoint from = temperatureWhite(request.colorTemperature[0]);
    const LUTColorSpaceWhitePoint to = temperatureWhite(request.colorTemperature[1]);
    const LUTActionPtr action =
        LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(space, curve, from, to);
    return
        [action](const std::shared_ptr<LUT3D>& piece) { return action->LUTByUsingActionBlockOnLUT(piece); };
}

void runMake(const MakeRequest& request, CommandContext& context) {
    const size_t size = cubeSize(request.size);
    // Every name and the output format are checked before any work is done.
    LUTExportDecision decision = decisionForOutput(request.write);
    const LUT3D::LUTPointwiseOperation operation =
        request.colorTemperature.empty() ? conversion(request) : whiteBalance(request);
    // At 256 points per axis the cube holds 400 MB; a copy per step of the
    // operation would hold several times that.
    const auto lut = LUT3D::LUTIdentityOfSize(size, 0.0, 1.0);
    lut->transformPointsInPlace(operation);
    writeLUTToOutput(decision, lut, request.write, "the LUT made", context.out);
}

void addMakeOptions(CLI::App& verb, CommandContext& context) {
    verb.footer("Examples:\n"
                "  tintwell make logc-to-709.cube --size 33 --from-space \"Alexa Wide Gamut\" \\\n"
                "      --from-curve \"AlexaV3LogC EI 800\" --to-space \"Rec. 709\" --to-curve BT.1886\n"
                "  tintwell make warm.cube --size 33 --color-temperature 5600 3200 \\\n"
                "      --from-space \"Rec. 709\" --from-curve BT.1886\n"
                "Names are matched exactly; see `tintwell colorspaces` and `tintwell curves`.");
    auto request = std::make_shared<MakeRequest>();
    verb.add_option("OUT", request->write.output, "File to write; its extension picks the format")
        ->required();
    verb.add_option("--size", request->size, "Points per axis of the cube built (2 to 256)")->required();
    verb.add_option("--from-space", request->fromSpace, "Colour space of the LUT's input");
    verb.add_option("--from-curve", request->fromCurve, "Transfer function of the LUT's input");
    verb.add_option("--to-space", request->toSpace, "Colour space of the LUT's output");
    verb.add_option("--to-curve", request->toCurve, "Transfer function of the LUT's output");
    verb.add_flag("--bradford", request->bradford,
                  "Adapt between the two spaces' white points with the Bradford transform");
    verb.add_option("--color-temperature", request->colorTemperature,
                    "FROM_K TO_K: change the white balance from one colour temperature to the other (1667 to "
                    "25000 K) in --from-space / --from-curve")
        ->expected(2);
    addOutputOptions(verb, request->write, false);
    verb.callback([request, &context] { runMake(*request, context); });
}

} // namespace

VerbDefinition makeVerb() {
    return {
        "make",
        "Make a technical LUT: a colour-space and transfer-function conversion, or a white-balance change",
        addMakeOptions};
}

} // namespace tintwell::cli
