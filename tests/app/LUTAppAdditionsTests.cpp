/*
 * Checks three groups of helpers: kvn::serializableInfo on 3D and 1D LUTs, the two DAT writer
 * shortcuts, and the value transformers. Most tests build an identity LUT with LUTIdentityOfSize,
 * alter one point or the passthrough options, call the helper, and compare the result with literal
 * values. The DATShortcuts fixture makes a scratch folder before each test and deletes it
 * afterwards, so every write starts in an empty folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QtPrinters.h"

#include "app/KVNValueTransformers.h"
#include "app/LUTAppAdditions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

using tintwell::Dictionary;
using tintwell::LUT3D;

namespace {

// A size-17 identity over 0..1 must give exactly these thirteen keys. The formatter ID and options
// are null because no passthrough options were set.
TEST(SerializableInfo, OfTheLaunchIdentity) {
    const auto lut = LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    const Dictionary info = kvn::serializableInfo(*lut);
    const Dictionary expected = {{"lutType", "3D"},
                                 {"lutSize", 17},
                                 {"inputLowerBound", 0.0},
                                 {"inputUpperBound", 1.0},
                                 {"minimumOutputRed", 0.0},
                                 {"minimumOutputGreen", 0.0},
                                 {"minimumOutputBlue", 0.0},
                                 {"maximumOutputRed", 1.0},
                                 {"maximumOutputGreen", 1.0},
                                 {"maximumOutputBlue", 1.0},
                                 {"isIdentity", true},
                                 {"sourceFormatterID", nullptr},
                                 {"sourceFormatterOptions", nullptr}};
    EXPECT_EQ(info, expected);
}

TEST(SerializableInfo, OfAnAlteredCubeFromAFile) {
    auto lut = LUT3D::LUTIdentityOfSize(5, 0.0, 2.0);
    // On a 0..2 identity, point (4,0,2) is replaced with red -0.25 and green 3.0. That lowers the
    // minimum red below 0 and raises the maximum green past 2, while other untouched points still
    // give a maximum red of 2.
    lut->setColor({-0.25, 3.0, 0.5}, 4, 0, 2);
    // Of the two passthrough entries, the test expects "cube" as the formatter ID and its inner
    // dictionary as the options.
    lut->setPassthroughFileOptions({{"cube", {{"fileTypeVariant", "Resolve"}}}, {"other", 1}});
    const Dictionary info = kvn::serializableInfo(*lut);
    EXPECT_EQ(info.at("inputUpperBound"), 2.0);
    EXPECT_EQ(info.at("minimumOutputRed"), -0.25);
    EXPECT_EQ(info.at("maximumOutputGreen"), 3.0);
    EXPECT_EQ(info.at("maximumOutputRed"), 2.0);
    EXPECT_EQ(info.at("isIdentity"), false);
    EXPECT_EQ(info.at("sourceFormatterID"), "cube");
    EXPECT_EQ(info.at("sourceFormatterOptions"), Dictionary({{"fileTypeVariant", "Resolve"}}));
}

// On a size-3 identity the centre point (1,1,1) holds 0.5. Moving its red by 0.0004 still counts
// as identity, and moving it by 0.001 does not.
TEST(SerializableInfo, IdentityToleratesTinyDifferences) {
    auto lut = LUT3D::LUTIdentityOfSize(3, 0.0, 1.0);
    lut->setColor({0.5004, 0.5, 0.5}, 1, 1, 1);
    EXPECT_EQ(kvn::serializableInfo(*lut).at("isIdentity"), true);
    lut->setColor({0.501, 0.5, 0.5}, 1, 1, 1);
    EXPECT_EQ(kvn::serializableInfo(*lut).at("isIdentity"), false);
}

TEST(SerializableInfo, NamesCurvesOneDimensional) {
    const auto curves = tintwell::LUT1D::LUTIdentityOfSize(4, 0.0, 1.0);
    const Dictionary info = kvn::serializableInfo(*curves);
    EXPECT_EQ(info.at("lutType"), "1D");
    EXPECT_EQ(info.at("lutSize"), 4);
    EXPECT_EQ(info.at("isIdentity"), true);
}

// The shortcuts conform on the way out: a 5-point cube with bounds 0 to 2
// becomes a device cube of the version's size over 0 to 1.
class DATShortcuts : public ::testing::Test {
  protected:
    // The folder has a fixed name under the system temp directory, so it is rebuilt for each test
    // and removed recursively after it.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvn-dat-shortcuts";
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

// Each case pairs a writer with its expected variant string and cube size. The file is read back
// through LUT::LUTFromURL to check the conformed size, bounds, title and variant.
TEST_F(DATShortcuts, WriteEitherVersionConformed) {
    auto lut = LUT3D::LUTIdentityOfSize(5, 0.0, 2.0);
    lut->setTitle("Night");
    const struct {
        bool (*write)(const tintwell::LUT&, const std::filesystem::path&);
        const char* variant;
        size_t size;
    } cases[] = {{kvn::writeKVNDATVersion2ToURL, "v2", 17},
                 {kvn::writeKVNDATVersion1ToURL, "v1 (Legacy)", 64}};
    for (const auto& c : cases) {
        const auto path = folder / (std::string(c.variant) + ".dat");
        ASSERT_TRUE(c.write(*lut, path)) << c.variant;
        const tintwell::LUTPtr read = tintwell::LUT::LUTFromURL(path);
        ASSERT_TRUE(read) << c.variant;
        EXPECT_EQ(read->size(), c.size);
        EXPECT_EQ(read->inputUpperBound(), 1.0);
        EXPECT_EQ(read->title(), std::optional<std::string>("Night"));
        EXPECT_EQ(kvn::sourceFormatterOptionsExposed(*read)->at("fileTypeVariant"), c.variant);
        // Over 0..2 the identity's outputs reach 2; the device range stops at 1.
        EXPECT_EQ(read->maximumOutputColor(), tintwell::LUTColor(1.0, 1.0, 1.0));
    }
    // The 5-point source LUT must still have 5 points after both writes.
    EXPECT_EQ(lut->size(), 5u) << "the receiver is never changed";
}

TEST_F(DATShortcuts, AnswerFalseWhenTheFileCannotBeWritten) {
    const auto lut = LUT3D::LUTIdentityOfSize(2, 0.0, 1.0);
    const auto blocker = folder / "plain-file";
    // A plain file where a folder is expected makes any path beneath it unwritable.
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(kvn::writeKVNDATVersion2ToURL(*lut, blocker / "inside.dat"));
    EXPECT_FALSE(std::filesystem::exists(blocker / "inside.dat"));
}

// An empty optional or a null LUT makes each transformer return a value that tests false.
TEST(ValueTransformers, AnswerNothingForNothing) {
    EXPECT_FALSE(kvn::filenameFromURL(std::nullopt));
    EXPECT_FALSE(kvn::stringLengthIsNotGreaterThanZero(std::nullopt));
    EXPECT_FALSE(kvn::lutIsKVNSource(nullptr));
    EXPECT_FALSE(kvn::lutIsNotKVNSource(nullptr));
}

// Only the LUT with a "kvnDAT" passthrough entry counts as a device source. The "Not" variant
// answers with the integers 1 or 0, not a bool.
TEST(ValueTransformers, SourceTests) {
    auto plain = LUT3D::LUTIdentityOfSize(2, 0.0, 1.0);
    auto device = LUT3D::LUTIdentityOfSize(2, 0.0, 1.0);
    device->setPassthroughFileOptions({{"kvnDAT", {{"fileTypeVariant", "v2"}}}});
    EXPECT_EQ(kvn::lutIsKVNSource(plain), false);
    EXPECT_EQ(kvn::lutIsNotKVNSource(plain), 1);
    EXPECT_EQ(kvn::lutIsKVNSource(device), true);
    EXPECT_EQ(kvn::lutIsNotKVNSource(device), 0);
}

TEST(ValueTransformers, FileNamesAndEmptiness) {
    const struct {
        const char* input;
        const char* name;
    } cases[] = {{"/luts/look.cube", "look.cube"},
                 {"file:///luts/a%20b.cube", "a b.cube"},
                 {"look.cube", "look.cube"},
                 {"/luts/folder/", "folder"}};
    // The cases cover a plain path, a file URL with a percent escape decoded to a space, a bare
    // name, and a trailing slash that yields the last folder name.
    for (const auto& c : cases)
        EXPECT_EQ(kvn::filenameFromURL(QString(c.input)), QString(c.name)) << c.input;
    // A null string counts as empty and gives 1; a one-character string gives 0.
    EXPECT_EQ(kvn::stringLengthIsNotGreaterThanZero(QString()), 1);
    EXPECT_EQ(kvn::stringLengthIsNotGreaterThanZero(QString("a")), 0);
}

// The registry holds exactly four transformers, looked up by name. An invalid QVariant gives an
// invalid result, and a LUTPtr wrapped in a QVariant is accepted.
TEST(ValueTransformers, AreRegisteredByName) {
    const auto& registry = kvn::registeredValueTransformers();
    ASSERT_EQ(registry.size(), 4u);
    EXPECT_EQ(registry.at("FilenameFromURL")(QString("/a/b.cube")).toString(), "b.cube");
    EXPECT_EQ(registry.at("StringLengthIsNotGreaterThanZero")(QString("")).toInt(), 1);
    EXPECT_FALSE(registry.at("LUTIsNotKVNSource")(QVariant()).isValid());
    tintwell::LUTPtr lut = LUT3D::LUTIdentityOfSize(2, 0.0, 1.0);
    EXPECT_EQ(registry.at("LUTIsNotKVNSource")(QVariant::fromValue(lut)).toInt(), 1);
}

} // namespace
