// ICC profiles: read only and never registered; each lattice point of a
// 33-point identity cube goes from device RGB (lcms2's sRGB) into the
// profile's colour space.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterICCProfile.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

extern char** environ;

namespace tintwell {
namespace {

namespace fs = std::filesystem;
using testing::caughtLUTException;
using testing::sampleFilesFolder;

const LUTFormatterICCProfile& iccProfile() {
    return LUTFormatterICCProfile::shared();
}

Bytes bytesOfSample(const std::string& name) {
    std::ifstream in(sampleFilesFolder("iccProfile") / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An lcms2 built-in profile as the bytes of a file.
Bytes bytesOfProfile(cmsHPROFILE profile) {
    cmsUInt32Number length = 0;
    cmsSaveProfileToMem(profile, nullptr, &length);
    Bytes bytes(length);
    cmsSaveProfileToMem(profile, bytes.data(), &length);
    cmsCloseProfile(profile);
    return bytes;
}

// A grey profile made by lcms2 itself; the profile keeps its own copy of the curve.
Bytes bytesOfLcmsGreyProfile() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 3.0);
    Bytes bytes = bytesOfProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    return bytes;
}

TEST(LUTFormatterICCProfileIdentity, ReadOnlyAndReachedOnlyByName) {
    EXPECT_EQ(iccProfile().formatterID(), "iccProfile");
    EXPECT_EQ(iccProfile().formatterName(), "ICC Profile");
    EXPECT_EQ(iccProfile().fileExtensions(), (std::vector<std::string>{"icc", "icm", "pf", "prof"}));
    EXPECT_EQ(iccProfile().utiString(), "com.apple.colorsync-profile");
    EXPECT_EQ(iccProfile().formatterRole(), LUTFormatterRole::ReadOnly);
    EXPECT_EQ(iccProfile().outputType(), LUTFormatterOutputType::None);

    EXPECT_EQ(LUTFormatter::LUTFormatterWithID("iccProfile"), nullptr);
    EXPECT_EQ(LUTFormatter::LUTFormatterClassWithID("iccProfile"), &iccProfile());
    for (const char* extension : {"icc", "icm", "pf", "prof"})
        EXPECT_TRUE(LUTFormatter::LUTFormattersForFileExtension(extension).empty()) << extension;
}

TEST(LUTFormatterICCProfileIdentity, DetectionNeverOffersItEvenForAProfile) {
    LUTError error;
    EXPECT_EQ(LUT::LUTFromURL(sampleFilesFolder("iccProfile") / "rec2020-gamma24.icc", &error), nullptr);
    EXPECT_EQ(error.errorName(), "LUTFormatterNotFound");
    EXPECT_EQ(error.localizedDescription(), "No suitable reader was found.");
}

TEST(LUTFormatterICCProfileRefusals, WhatIsNotAThreeComponentProfileIsRefusedByName) {
    const std::vector<std::pair<std::string, Bytes>> refused = {
        {"grey", bytesOfSample("grey-gamma22.icc")},
        {"grey, lcms2's own", bytesOfLcmsGreyProfile()},
        {"CMYK", bytesOfSample("cmyk-simple.icc")},
        {"text", bytesOfSample("not-a-profile.icc")},
        {"truncated", bytesOfSample("truncated.icc")},
        {"oversized table", bytesOfSample("oversized-table.icc")},
        {"empty", Bytes{}},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.empty() && name != "empty") << "sample missing";
        const LUTException refusal = caughtLUTException([&] { iccProfile().LUTFromData(bytes); });
        EXPECT_EQ(refusal.name(), "ICCReaderError");
        EXPECT_EQ(refusal.reason(), "ICC Profile couldn't be read.");
    }
}

// The peak resident memory, in KiB, of `tintwell info FILE --reader
// iccProfile` and its exit status. The peak includes this process's size at
// the time of the spawn (the child shares its memory until it starts the
// program), so it is only meaningful compared with another run.
std::pair<long, int> peakMemoryOfReading(const fs::path& file) {
    std::vector<std::string> args{TINTWELL_CLI_PATH, "info", file.string(), "--reader", "iccProfile"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return {-1, -1};
    return {usage.ru_maxrss, WEXITSTATUS(status)};
}

// A table header of a few bytes claiming 255 grid points and 15 channels:
// lcms2 on its own allocates and clears about 480 MB for it before finding
// that the file ends. Refusing it costs no more memory than reading a
// profile.
TEST(LUTFormatterICCProfileRefusals, AnOversizedTableCostsNoMoreMemoryThanAReadingDoes) {
    const auto [usualPeak, usualStatus] =
        peakMemoryOfReading(sampleFilesFolder("iccProfile") / "rec2020-gamma24.icc");
    const auto [hostilePeak, hostileStatus] =
        peakMemoryOfReading(sampleFilesFolder("iccProfile") / "oversized-table.icc");
    ASSERT_EQ(usualStatus, 0);
    EXPECT_EQ(hostileStatus, 1);
    EXPECT_LT(hostilePeak, usualPeak + 64 * 1024) << "peak resident memory in KiB";
}

// The same conversion made directly with lcms2, one colour at a time.
class DirectConversion {
  public:
    explicit DirectConversion(const Bytes& profile)
        : device_(cmsCreate_sRGBProfile()), profile_(cmsOpenProfileFromMem(profile.data(), profile.size())),
          transform_(cmsCreateTransform(device_, TYPE_RGB_DBL, profile_, TYPE_RGB_DBL,
                                        INTENT_RELATIVE_COLORIMETRIC, 0)) {}
    ~DirectConversion() {
        if (transform_) cmsDeleteTransform(transform_);
        cmsCloseProfile(profile_);
        cmsCloseProfile(device_);
    }
    bool ready() const { return transform_ != nullptr; }
    LUTColor operator()(const LUTColor& rgb) const {
        const double in[3] = {rgb.red(), rgb.green(), rgb.blue()};
        double out[3];
        cmsDoTransform(transform_, in, out, 1);
        return {out[0], out[1], out[2]};
    }

  private:
    cmsHPROFILE device_, profile_;
    cmsHTRANSFORM transform_;
};

// Every lattice point holds its own colour's conversion: a point skipped, or
// converted with another point's buffer while the loop runs in parallel,
// differs from the direct conversion.
TEST(LUTFormatterICCProfileCube, EveryPointIsItsOwnColourConverted) {
    for (const char* name : {"rec2020-gamma24.icc", "warm-grade.icc"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = bytesOfSample(name);
        const DirectConversion direct(bytes);
        ASSERT_TRUE(direct.ready());
        const LUTPtr lut = iccProfile().LUTFromData(bytes);
        ASSERT_TRUE(isLUT3D(*lut));
        EXPECT_EQ(lut->size(), 33u);
        EXPECT_EQ(lut->inputLowerBound(), 0.0);
        EXPECT_EQ(lut->inputUpperBound(), 1.0);
        EXPECT_EQ(lut->passthroughFileOptions(), (Dictionary{{"iccProfile", Dictionary::object()}}));
        EXPECT_FALSE(lut->title());
        EXPECT_FALSE(lut->descriptionText());
        EXPECT_TRUE(lut->metadata().empty());
        const auto expected = LUT3D::LUTOfSize(33, 0.0, 1.0);
        testing::forEachPoint(33, [&](size_t r, size_t g, size_t b) {
            expected->setColor(direct({r / 32.0, g / 32.0, b / 32.0}), r, g, b);
        });
        testing::expectSameLattice(*lut, *expected);
    }
}

// Three-component spaces that are not RGB keep their own units: L*a*b* with
// L* from 0 to 100, XYZ with the white's Y at 1 (both relative to the ICC's
// D50 white, onto which relative colorimetric maps sRGB's white).
TEST(LUTFormatterICCProfileCube, LabAndXYZProfilesGiveTheirOwnComponents) {
    struct Case {
        std::string name;
        Bytes profile;
        LUTColor white, red;
        // The published values are given to four significant digits.
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"Lab", bytesOfSample("lab-identity.icm"), {100, 0, 0}, {54.29, 80.81, 69.89}, 0.01},
        {"XYZ",
         bytesOfProfile(cmsCreateXYZProfile()),
         {0.9642, 1.0, 0.8249},
         {0.4361, 0.2225, 0.0139},
         0.0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LUTPtr lut = iccProfile().LUTFromData(c.profile);
        testing::expectColorNear(*lut->colorAtR(32, 32, 32), c.white, c.tolerance);
        testing::expectColorNear(*lut->colorAtR(32, 0, 0), c.red, c.tolerance);
        testing::expectColorNear(*lut->colorAtR(0, 0, 0), {0, 0, 0}, c.tolerance);
    }
}

} // namespace
} // namespace tintwell
