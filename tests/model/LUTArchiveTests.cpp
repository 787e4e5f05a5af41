#include <cstring>

#include <gtest/gtest.h>

#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

using namespace tintwell;

namespace {

Dictionary decodeRecord(const Bytes& data) { return Dictionary::from_cbor(data); }

double doubleAt(const std::vector<uint8_t>& bytes, size_t offset) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

} // namespace

TEST(LUTArchive, RoundTripKeepsEverythingButTitleAndDescription) {
    auto cube = LUT3D::LUTIdentityOfSize(9, -0.25, 1.25);
    cube->setColor(LUTColor(-3.5, 0.125, 7), 2, 4, 8);
    cube->setTitle("Title");
    cube->setDescriptionText("Description");
    cube->metadata()["shot"] = "A001";
    cube->userInfo()["note"] = Dictionary{{"nested", 3}};
    cube->passthroughFileOptions()["cube"] = Dictionary{{"fileTypeVariant", "Resolve"}};

    const LUTPtr decoded = LUT::LUTFromDataRepresentation(cube->dataRepresentation());
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<LUT3D>(decoded), nullptr);
    EXPECT_EQ(decoded->size(), 9u);
    EXPECT_EQ(decoded->inputLowerBound(), -0.25);
    EXPECT_EQ(decoded->inputUpperBound(), 1.25);
    EXPECT_EQ(decoded->metadata(), cube->metadata());
    EXPECT_EQ(decoded->userInfo(), cube->userInfo());
    EXPECT_EQ(decoded->passthroughFileOptions(), cube->passthroughFileOptions());
    EXPECT_FALSE(decoded->title().has_value());
    EXPECT_FALSE(decoded->descriptionText().has_value());
    EXPECT_TRUE(decoded->equalsLUT(*cube));
    EXPECT_EQ(decoded->colorAtR(2, 4, 8)->red(), -3.5);
}

TEST(LUTArchive, LatticeDataLayoutIsRedFastestLittleEndian) {
    auto cube = LUT3D::LUTOfSize(2, 0, 1);
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) { cube->setColor(LUTColor(r, g + 10, b + 20), r, g, b); });
    const Dictionary record = decodeRecord(cube->dataRepresentation());
    EXPECT_EQ(record["kind"], "LUT3D");
    const auto& lattice = record["latticeData"].get_binary();
    ASSERT_EQ(lattice.size(), 192u);
    // Entries 0, 1, 2 and 4 are the points (0,0,0), (1,0,0), (0,1,0), (0,0,1).
    EXPECT_EQ(doubleAt(lattice, 0), 0.0);
    EXPECT_EQ(doubleAt(lattice, 24), 1.0);
    EXPECT_EQ(doubleAt(lattice, 48 + 8), 11.0);
    EXPECT_EQ(doubleAt(lattice, 96 + 16), 21.0);
    EXPECT_EQ(record["size"], 2);
    EXPECT_TRUE(record.contains("metadata") && record.contains("userInfo") &&
                record.contains("passthroughFileOptions"));
}

TEST(LUTArchive, UnsetPointsAreWrittenAsZeros) {
    auto cube = LUT3D::LUTOfSize(2, 0, 1);
    cube->setColor(LUTColor(0.5, 0.5, 0.5), 1, 1, 1);
    const Dictionary record = decodeRecord(cube->dataRepresentation());
    const auto& lattice = record["latticeData"].get_binary();
    for (size_t offset = 0; offset < 7 * 24; offset += 8) EXPECT_EQ(doubleAt(lattice, offset), 0.0);
    EXPECT_EQ(doubleAt(lattice, 7 * 24), 0.5);
}

TEST(LUTArchive, DamagedArchivesDecodeToNothing) {
    const auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    Dictionary record = decodeRecord(cube->dataRepresentation());

    auto shortened = record;
    auto bytes = shortened["latticeData"].get_binary();
    bytes.pop_back();
    shortened["latticeData"] = Dictionary::binary(bytes);
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(shortened)), nullptr);

    auto unknownKind = record;
    unknownKind["kind"] = "LUT4D";
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(unknownKind)), nullptr);

    auto missingSize = record;
    missingSize.erase("size");
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(missingSize)), nullptr);

    // A size far beyond what the lattice data could hold must not allocate.
    auto hugeSize = record;
    hugeSize["size"] = uint64_t(1) << 40;
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(hugeSize)), nullptr);

    EXPECT_EQ(LUT::LUTFromDataRepresentation(Bytes{0xff, 0x00, 0x13}), nullptr);
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Bytes{}), nullptr);
    auto truncated = cube->dataRepresentation();
    truncated.resize(truncated.size() / 2);
    EXPECT_EQ(LUT::LUTFromDataRepresentation(truncated), nullptr);
}

TEST(LUTArchive, MissingUserInfoBecomesEmptyAndNonFiniteSamplesReadAsZero) {
    const auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    Dictionary record = decodeRecord(cube->dataRepresentation());
    record.erase("userInfo");
    auto bytes = record["latticeData"].get_binary();
    const uint64_t nanBits = 0x7ff8000000000000ull;
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(nanBits >> (8 * i));
    record["latticeData"] = Dictionary::binary(bytes);
    const LUTPtr decoded = LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record));
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->userInfo().is_object() && decoded->userInfo().empty());
    ASSERT_TRUE(decoded->colorAtR(0, 0, 0).has_value());
    EXPECT_EQ(decoded->colorAtR(0, 0, 0)->red(), 0.0);
}

TEST(LUTArchive, UnorderedBoundsRaiseLUTCreationError) {
    Dictionary record = decodeRecord(LUT3D::LUTIdentityOfSize(2, 0, 1)->dataRepresentation());
    record["inputLowerBound"] = 1.0;
    try {
        LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record));
        FAIL() << "expected LUTCreationError";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "LUTCreationError");
    }
}
