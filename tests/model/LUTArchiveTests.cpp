/*
 * Tests the binary archive of LUTs: dataRepresentation writes a CBOR dictionary holding the kind,
 * the size, the bounds, the sample data as binary little-endian doubles, and the metadata,
 * userInfo and passthrough dictionaries. LUTFromDataRepresentation reads it back. The round trip
 * keeps everything except the title and description. Damaged input decodes to nullptr, with one
 * exception: bounds out of order raise LUTCreationError. The damage tests decode a valid record,
 * change one field, re-encode it, and expect nothing back. A parameterized suite runs every damage
 * on both the 3D and the 1D kind.
 */
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "tests/model/LUTTestSupport.h"

using namespace tintwell;

namespace {

// The archive is CBOR, so the tests can decode it into a Dictionary, inspect or damage its fields,
// and encode it again with to_cbor.
Dictionary decodeRecord(const Bytes& data) { return Dictionary::from_cbor(data); }

double doubleAt(const std::vector<uint8_t>& bytes, size_t offset) {
    uint64_t bits = 0;
    // Builds the value byte by byte with the lowest byte first, so the read is little-endian
    // whatever the host order. memcpy then reinterprets the bits as a double.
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

    // The title and description are set above only to show that they do not survive the round
    // trip.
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
    // Each point is 3 doubles, or 24 bytes, and a size-2 cube has 8 points, so the lattice takes
    // 192 bytes. The point (r,g,b) is at index r + 2g + 4b.
    ASSERT_EQ(lattice.size(), 192u);
    // Entries 0, 1, 2 and 4 are the points (0,0,0), (1,0,0), (0,1,0), (0,0,1).
    EXPECT_EQ(doubleAt(lattice, 0), 0.0);
    EXPECT_EQ(doubleAt(lattice, 24), 1.0);
    // Point (0,1,0) has index 2, so it starts at byte 48, and its green, g + 10 = 11, is 8 bytes
    // in.
    EXPECT_EQ(doubleAt(lattice, 48 + 8), 11.0);
    // Point (0,0,1) has index 4, so it starts at byte 96, and its blue, b + 20 = 21, is 16 bytes
    // in.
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
    // Only (1,1,1), at index 7, was set, so all 21 doubles of the first seven points must be zero.
    for (size_t offset = 0; offset < 7 * 24; offset += 8) EXPECT_EQ(doubleAt(lattice, offset), 0.0);
    EXPECT_EQ(doubleAt(lattice, 7 * 24), 0.5);
}

TEST(LUTArchive, DamagedArchivesDecodeToNothing) {
    const auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    Dictionary record = decodeRecord(cube->dataRepresentation());

    auto shortened = record;
    auto bytes = shortened["latticeData"].get_binary();
    // Dropping a single byte leaves the lattice too short for its size.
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
    // 2^40 points per axis could never be backed by the lattice bytes, and decoding must fail
    // without allocating a lattice of that size.
    hugeSize["size"] = uint64_t(1) << 40;
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(hugeSize)), nullptr);

    EXPECT_EQ(LUT::LUTFromDataRepresentation(Bytes{0xff, 0x00, 0x13}), nullptr);
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Bytes{}), nullptr);
    auto truncated = cube->dataRepresentation();
    truncated.resize(truncated.size() / 2);
    // Cutting the bytes in half leaves a CBOR document that cannot be parsed.
    EXPECT_EQ(LUT::LUTFromDataRepresentation(truncated), nullptr);
}

TEST(LUTArchive, MissingUserInfoBecomesEmptyAndNonFiniteSamplesReadAsZero) {
    const auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    Dictionary record = decodeRecord(cube->dataRepresentation());
    record.erase("userInfo");
    auto bytes = record["latticeData"].get_binary();
    const uint64_t nanBits = 0x7ff8000000000000ull;
    // Writes the quiet-NaN pattern, lowest byte first, over the first double, which is the red
    // value of point (0,0,0).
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
    // With a lower bound of 1 and the stored upper bound of 1, the bounds are equal, and this is
    // refused by an exception rather than by nullptr.
    record["inputLowerBound"] = 1.0;
    try {
        LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record));
        FAIL() << "expected LUTCreationError";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "LUTCreationError");
    }
}

// --- damaged and hostile archives ---------------------------------------------

class LUTHostileArchive : public ::testing::TestWithParam<tintwell::testing::HostileArchive> {};

TEST_P(LUTHostileArchive, DecodesToNothing) {
    EXPECT_EQ(LUT::LUTFromDataRepresentation(GetParam().bytes()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, LUTHostileArchive, ::testing::ValuesIn(tintwell::testing::hostileArchives()),
                         [](const auto& info) { return info.param.name; });

namespace {

// The record of a 2-point LUT of the kind, as the encoder writes it.
Dictionary recordOfKind(const std::string& kind) {
    // Only the kind is set here. encodeWithCoder writes the rest of the fields.
    const LUTPtr lut = kind == "LUT3D" ? LUTPtr(LUT3D::LUTIdentityOfSize(2, 0, 1))
                                       : LUTPtr(LUT1D::LUTIdentityOfSize(2, 0, 1));
    Dictionary record = Dictionary::object();
    record["kind"] = kind;
    lut->encodeWithCoder(record);
    return record;
}

// Zeroed sample data of the right length for `size`, so that a case damages
// only the field it names.
void fitSampleData(Dictionary& record, size_t size) {
    if (record["kind"] == "LUT3D") {
        // A 3D record holds size³ points of 24 bytes each, and a 1D record holds three curves of
        // `size` 8-byte doubles. A size of 0 gives empty data.
        record["latticeData"] = Dictionary::binary(Bytes(size * size * size * 24));
        return;
    }
    for (const char* key : {"redCurveData", "greenCurveData", "blueCurveData"})
        record[key] = Dictionary::binary(Bytes(size * 8));
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

struct DamagedRecordCase {
    const char* name;
    void (*damage)(Dictionary& record);

    // Gives gtest a readable name when it prints a failing parameter.
    friend std::ostream& operator<<(std::ostream& out, const DamagedRecordCase& c) { return out << c.name; }
};

const DamagedRecordCase kDamagedRecords[] = {
    {"SizeZero",
     [](Dictionary& r) {
         r["size"] = 0;
         // The data is resized to match the zero size, so only the size makes this record invalid.
         fitSampleData(r, 0);
     }},
    {"SizeAsFloat", [](Dictionary& r) { r["size"] = 2.0; }},
    {"SizeAsHugeFloat", [](Dictionary& r) { r["size"] = 1e300; }},
    {"NegativeSize", [](Dictionary& r) { r["size"] = -2; }},
    {"SizeAboveTheLimit",
     [](Dictionary& r) {
         const size_t limit = r["kind"] == "LUT3D" ? LUT3D::kMaximumSize : LUT1D::kMaximumSize;
         r["size"] = limit + 1;
         // The data is emptied as well, so the record does not have to carry the bytes of a
         // lattice over the limit.
         fitSampleData(r, 0);
     }},
    {"LowerBoundNaN", [](Dictionary& r) { r["inputLowerBound"] = kNaN; }},
    {"UpperBoundNaN", [](Dictionary& r) { r["inputUpperBound"] = kNaN; }},
    {"LowerBoundMinusInfinity", [](Dictionary& r) { r["inputLowerBound"] = -kInfinity; }},
    {"UpperBoundInfinity", [](Dictionary& r) { r["inputUpperBound"] = kInfinity; }},
    {"BoundAsText", [](Dictionary& r) { r["inputUpperBound"] = "1"; }},
    {"BoundMissing", [](Dictionary& r) { r.erase("inputLowerBound"); }},
    {"MetadataNotADictionary", [](Dictionary& r) { r["metadata"] = "camera A"; }},
    {"UserInfoNotADictionary",
     [](Dictionary& r) {
         r["userInfo"] = Dictionary::array({1, 2});
     }},
    {"PassthroughNotADictionary", [](Dictionary& r) { r["passthroughFileOptions"] = 3; }},
    {"SampleDataAsNumbers",
     [](Dictionary& r) {
         for (const char* key : {"latticeData", "redCurveData"})
             if (r.contains(key)) r[key] = Dictionary::array({0.0, 0.5, 1.0});
     }},
    {"SampleDataMissing",
     [](Dictionary& r) {
         r.erase("latticeData");
         // Each kind has only one of these two keys, so erasing both removes exactly one data
         // field.
         r.erase("greenCurveData");
     }},
    // Text that is not UTF-8 cannot be printed or written back out later.
    {"MetadataValueNotUTF8", [](Dictionary& r) { r["metadata"]["camera"] = "\xff\xfe"; }},
    {"MetadataKeyNotUTF8", [](Dictionary& r) { r["metadata"]["\xc3"] = "A"; }},
    {"NestedUserInfoTextNotUTF8",
     [](Dictionary& r) {
         // The bad text is inside a dictionary that sits inside an array, so the UTF-8 check has
         // to reach nested values.
         r["userInfo"]["shots"] = Dictionary::array({"A001", Dictionary{{"take", "\xed\xa0\x80"}}});
     }},
    {"PassthroughKeyNotUTF8",
     [](Dictionary& r) {
         r["passthroughFileOptions"]["cube"] = Dictionary{{"\x80", "Resolve"}};
     }},
};

} // namespace

class LUTDamagedRecord : public ::testing::TestWithParam<std::tuple<std::string, DamagedRecordCase>> {};

TEST_P(LUTDamagedRecord, DecodesToNothing) {
    const auto& [kind, damaged] = GetParam();
    Dictionary record = recordOfKind(kind);
    // The record must decode before it is damaged, so a nullptr afterwards can only come from the
    // damage.
    ASSERT_NE(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record)), nullptr) << "the intact record";
    damaged.damage(record);
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, LUTDamagedRecord,
                         ::testing::Combine(::testing::Values("LUT3D", "LUT1D"),
                                            ::testing::ValuesIn(kDamagedRecords)),
                         [](const auto& info) {
                             // Produces test names such as "LUT3DSizeZero".
                             return std::get<0>(info.param) + std::get<1>(info.param).name;
                         });

TEST(LUTArchive, LimitsOfAValidRecordStillDecode) {
    // A single point, integer-typed bounds and deep but reasonable user info
    // are all a real LUT can carry.
    for (const std::string kind : {"LUT3D", "LUT1D"}) {
        Dictionary record = recordOfKind(kind);
        record["size"] = 1;
        // Size 1 means one 24-byte point for a cube, or three 8-byte curves for a 1D LUT.
        fitSampleData(record, 1);
        record["inputLowerBound"] = -1;
        record["inputUpperBound"] = 2;
        // Non-ASCII UTF-8 text, wrapped in 30 levels of arrays, must still be accepted and come
        // back equal.
        Dictionary nested = "\u00e9t\u00e9";
        for (int level = 0; level < 30; ++level)
            nested = Dictionary::array({nested});
        record["userInfo"]["history"] = nested;
        const LUTPtr decoded = LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record));
        ASSERT_NE(decoded, nullptr) << kind;
        EXPECT_EQ(decoded->size(), 1u);
        EXPECT_EQ(decoded->inputLowerBound(), -1.0);
        EXPECT_EQ(decoded->userInfo()["history"], nested);
    }
}
