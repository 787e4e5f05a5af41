#include <functional>
#include <numeric>

#include <gtest/gtest.h>

#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/formatters/LUTFormatterKVNDAT.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

const LUTFormatterKVNDAT& dat() {
    return LUTFormatterKVNDAT::shared();
}

// Nests the variant and size under the "kvnDAT" key, the same shape as defaultOptions and
// passthroughFileOptions.
Dictionary optionsFor(const char* variant, int size) {
    return Dictionary{{"kvnDAT", Dictionary{{"fileTypeVariant", variant}, {"lutSize", size}}}};
}
// The writer accepts only 17-point LUTs for v2 and only 64-point LUTs for v1;
// RefusesLUTsThatDoNotFit checks this.
const Dictionary kVersion2 = optionsFor("v2", 17);
const Dictionary kVersion1 = optionsFor("v1 (Legacy)", 64);

// Reads four bytes low byte first, so the v2 payload length 19652 (0x4CC4) is stored as C4 4C 00
// 00. The offset is not bounds-checked: offset + 3 must lie inside data.
uint32_t littleEndianAt(const Bytes& data, size_t offset) {
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
           uint32_t(data[offset + 3]) << 24;
}

// Copies exactly 16 bytes, trailing NULs included, so the tests compare the padding as well as the
// text.
std::string fieldAt(const Bytes& data, size_t offset) {
    return std::string(reinterpret_cast<const char*>(&data[offset]), 16);
}

// A lattice with a different value at every point, inside [0, 1].
std::shared_ptr<LUT3D> gradedLUT(size_t n) {
    // n must be at least 2, since each coordinate divides by n - 1. Red is x squared, green lies
    // between 0.2 and 0.9, and blue is at most 0.95. Every value stays inside the format's [0, 1]
    // output bounds, so nothing is clamped.
    auto lut = LUT3D::LUTOfSize(n, 0, 1);
    for (size_t b = 0; b < n; ++b)
        for (size_t g = 0; g < n; ++g)
            for (size_t r = 0; r < n; ++r) {
                const double x = double(r) / double(n - 1), y = double(g) / double(n - 1),
                             z = double(b) / double(n - 1);
                lut->setColor({x * x, 0.2 + 0.7 * y * (1 - z * 0.3), std::sqrt(z) * 0.95}, r, g, b);
            }
    return lut;
}

// Lookup by ID is case-sensitive: "KVNDAT" finds nothing.
TEST(LUTFormatterKVNDATIdentity, DescribesItself) {
    EXPECT_EQ(dat().formatterID(), "kvnDAT");
    EXPECT_EQ(dat().formatterName(), "KVN DAT 3D LUT");
    EXPECT_EQ(dat().outputType(), LUTFormatterOutputType::LUT3D);
    EXPECT_EQ(dat().defaultOptions(), kVersion2);
    EXPECT_EQ(dat().allOptions()[1]["fileTypeVariant"], "v1 (Legacy)");
    // The v2 entry of allOptions offers one size only, 17.
    EXPECT_EQ(dat().allOptions()[0]["lutSize"], (OrderedDictionary{{"17", 17}}));
    EXPECT_EQ(dat().constantConstraints()["outputBounds"], Dictionary({0, 1}));
    EXPECT_EQ(LUTFormatter::LUTFormatterWithID("kvnDAT"), &dat());
    EXPECT_EQ(LUTFormatter::LUTFormatterWithID("KVNDAT"), nullptr);
}

TEST(LUTFormatterKVNDATWriting, Version2IdentityLayout) {
    const Bytes file = dat().dataFromLUT(*LUT3D::LUTIdentityOfSize(17, 0, 1), kVersion2);
    // 17^3 = 4913 entries at 4 bytes each make a payload of 19652, plus the 128-byte header gives
    // 19780.
    ASSERT_EQ(file.size(), 19780u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x99, 0x02, 0x34, 0x42, 0x00, 0x00, 0x00, 0x02}));
    EXPECT_EQ(littleEndianAt(file, 44), 19652u);
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 132), (Bytes{0, 0, 0, 0}));
    // The last entry is white: all three 10-bit codes are 1023 and the top two bits are clear,
    // giving 0x3FFFFFFF big-endian.
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0x3F, 0xFF, 0xFF, 0xFF}));
    // Entry 1 is red index 1: code round(1023 / 16) = 64 in bits 0-9, big-endian.
    EXPECT_EQ(Bytes(file.begin() + 132, file.begin() + 136), (Bytes{0, 0, 0, 64}));
}

TEST(LUTFormatterKVNDATWriting, Version1IdentityLayout) {
    // 64^3 = 262144 entries at 4 bytes make 1048576, plus the header gives 1048704.
    const Bytes file = dat().dataFromLUT(*LUT3D::LUTIdentityOfSize(64, 0, 1), kVersion1);
    ASSERT_EQ(file.size(), 1048704u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x99, 0x02, 0x34, 0x42, 0x02, 0x00, 0x00, 0x01}));
    EXPECT_EQ(littleEndianAt(file, 44), 1048576u);
    // v1 stores its words little-endian and scales white to 1008 rather than 1023: 1008 | 1008 <<
    // 10 | 1008 << 20 = 0x3F0FC3F0, whose bytes are F0 C3 0F 3F.
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0xF0, 0xC3, 0x0F, 0x3F}));
}

TEST(LUTFormatterKVNDATWriting, ChecksumsCoverHeaderAndPayload) {
    auto lut = gradedLUT(17);
    lut->setTitle("Title");
    const Bytes file = dat().dataFromLUT(*lut, kVersion2);
    // The header sum is the low 8 bits of the sum of bytes 0 to 126, stored in byte 127. Summing
    // from 0u in unsigned arithmetic wraps the same way the stored value does.
    const uint8_t headerSum = static_cast<uint8_t>(std::accumulate(file.begin(), file.begin() + 127, 0u));
    EXPECT_EQ(file[127], headerSum);
    // The payload sum covers every byte from 128 to the end, stored little-endian at offset 40.
    EXPECT_EQ(littleEndianAt(file, 40), std::accumulate(file.begin() + 128, file.end(), 0u));
}

TEST(LUTFormatterKVNDATWriting, TextFieldsAndMetadata) {
    auto lut = LUT3D::LUTIdentityOfSize(17, 0, 1);
    // Setting a title makes the header's text bytes take part in the header sum.
    lut->setTitle("0123456789ABCDEFG"); // 17 bytes: the field keeps 16
    lut->setDescriptionText("short");
    lut->setMetadata(Dictionary{{"version", "1.2"}, {"model", "KV-240"}});
    const Bytes file = dat().dataFromLUT(*lut, kVersion2);
    // The fields lie at offsets 8 (model), 24 (version), 48 (description) and 68 (title), each 16
    // bytes and padded with NULs. The "version" and "model" metadata keys fill their fields and
    // read back as the same dictionary.
    EXPECT_EQ(fieldAt(file, 68), "0123456789ABCDEF");
    EXPECT_EQ(fieldAt(file, 48), std::string("short") + std::string(11, '\0'));
    EXPECT_EQ(fieldAt(file, 24), std::string("1.2") + std::string(13, '\0'));
    EXPECT_EQ(fieldAt(file, 8), std::string("KV-240") + std::string(10, '\0'));
    const LUTPtr back = dat().LUTFromData(file);
    EXPECT_EQ(back->title(), "0123456789ABCDEF");
    EXPECT_EQ(back->descriptionText(), "short");
    EXPECT_EQ(back->metadata(), lut->metadata());
}

TEST(LUTFormatterKVNDATWriting, LongTextIsCutBetweenCharacters) {
    auto lut = LUT3D::LUTIdentityOfSize(17, 0, 1);
    // A cut at 16 bytes would split the two-byte character across bytes 15 and 16, so the whole
    // character is dropped, leaving 15 bytes.
    lut->setTitle("abcdefghijklmno\xC3\xA9"); // 15 ASCII bytes, then a 2-byte character
    const LUTPtr back = dat().LUTFromData(dat().dataFromLUT(*lut, kVersion2));
    EXPECT_EQ(back->title(), "abcdefghijklmno");
}

// The unknown variant "v3" is refused with the options' own dump in the reason.
TEST(LUTFormatterKVNDATWriting, RefusesLUTsThatDoNotFit) {
    struct Case {
        std::shared_ptr<LUT3D> lut;
        Dictionary options;
        std::string reason;
    };
    const Case cases[] = {
        {LUT3D::LUTIdentityOfSize(33, 0, 1), kVersion2, "LUT is not size 17"},
        {LUT3D::LUTIdentityOfSize(17, 0, 1), kVersion1, "LUT is not size 64"},
        {LUT3D::LUTIdentityOfSize(17, 0, 1), optionsFor("v3", 17),
         "Options don't pass the spec: " + optionsFor("v3", 17).dump()},
    };
    for (const auto& c : cases) {
        try {
            dat().dataFromLUT(*c.lut, c.options);
            // ADD_FAILURE, unlike FAIL, does not return from the test, so the remaining cases
            // still run.
            ADD_FAILURE() << c.reason;
        } catch (const LUTException& exception) {
            EXPECT_EQ(exception.name(), "KVNDATWriterError");
            EXPECT_EQ(exception.reason(), c.reason);
        }
    }
}

TEST(LUTFormatterKVNDATWriting, OutOfRangeValuesStayInTheirField) {
    auto lut = LUT3D::LUTIdentityOfSize(17, 0, 1);
    // Red -0.5 is clamped to code 0 and green 2.0 to 1023. Blue 0.5 gives 511.5 and rounds to 512.
    lut->setColor({-0.5, 2.0, 0.5}, 0, 0, 0);
    const Bytes file = dat().dataFromLUT(*lut, kVersion2);
    // v2 words are big-endian: red in bits 0 to 9, green in bits 10 to 19, blue in bits 20 to 29.
    // The last check proves the clamped codes never spill into the top two bits.
    const uint32_t word =
        uint32_t(file[128]) << 24 | uint32_t(file[129]) << 16 | uint32_t(file[130]) << 8 | file[131];
    EXPECT_EQ(word & 0x3FF, 0u);
    EXPECT_EQ((word >> 10) & 0x3FF, 1023u);
    EXPECT_EQ((word >> 20) & 0x3FF, 512u);
    EXPECT_EQ(word >> 30, 0u);
}

TEST(LUTFormatterKVNDATRoundTrip, ValuesWithinOneCodeAndBytesIdentical) {
    struct Case {
        size_t size;
        Dictionary options;
        double tolerance;
    };
    // Both versions round to the nearest code: half a code at most.
    const Case cases[] = {{17, kVersion2, 1.0 / 2046}, {64, kVersion1, 1.0 / 2016 + 1e-9}};
    for (const auto& c : cases) {
        auto lut = gradedLUT(c.size);
        lut->setTitle("Name");
        lut->setDescriptionText("Comment");
        const Bytes file = dat().dataFromLUT(*lut, c.options);
        const LUTPtr back = dat().LUTFromData(file);
        ASSERT_EQ(back->size(), c.size);
        EXPECT_EQ(back->passthroughFileOptions(), c.options);
        EXPECT_EQ(back->title(), "Name");
        EXPECT_EQ(back->descriptionText(), "Comment");
        // No metadata was set, so both fields were written as NULs and read back as empty strings
        // under both keys.
        EXPECT_EQ(back->metadata(), (Dictionary{{"version", ""}, {"model", ""}}));
        // Every 7th entry is checked, decomposed red fastest: k = r + g*n + b*n^2.
        for (size_t k = 0; k < c.size * c.size * c.size; k += 7) {
            const size_t r = k % c.size, g = k / c.size % c.size, b = k / (c.size * c.size);
            const LUTColor a = *lut->colorAtR(r, g, b), z = *back->colorAtR(r, g, b);
            ASSERT_NEAR(a.red(), z.red(), c.tolerance);
            ASSERT_NEAR(a.green(), z.green(), c.tolerance);
            ASSERT_NEAR(a.blue(), z.blue(), c.tolerance);
        }
        // Codes that have already been rounded survive a second write unchanged, so the rewrite
        // must match the file byte for byte.
        EXPECT_EQ(dat().dataFromLUT(*back, back->passthroughFileOptions()), file);
    }
}

// The writer's files hold every claim; each damage shows in its own check
// alone. A header byte and its opposite change keep the header sum, so the
// fields at offsets 40 and 44 can be damaged on their own.
TEST(LUTFormatterKVNDATFileChecks, WrittenFilesHoldAndEachDamageShowsInItsOwnCheck) {
    // A sound v1 file must pass every check, and its payload sum must equal a fresh sum over the
    // payload bytes.
    const Bytes version1 = dat().dataFromLUT(*gradedLUT(64), kVersion1);
    const KVNDATFileChecks sound = fileChecksOfKVNDATData(version1);
    EXPECT_TRUE(sound.allHold());
    EXPECT_EQ(sound.versionPayloadLength, 1048576u);
    EXPECT_EQ(sound.payloadSum, std::accumulate(version1.begin() + 128, version1.end(), 0u));

    struct Case {
        std::string name;
        std::function<void(Bytes&)> damage;
        bool header, payload, length;
    };
    // Raising byte 40 or 44 while lowering byte 20 leaves the sum of bytes 0 to 126 unchanged, so
    // only the stored checksum or length is wrong. "payload byte" changes only the payload sum.
    // "model text" changes the header bytes without compensation, so only the header sum fails.
    const Case cases[] = {
        {"sound", [](Bytes&) {}, true, true, true},
        {"header checksum", [](Bytes& f) { ++f[127]; }, false, true, true},
        {"payload byte", [](Bytes& f) { ++f[4000]; }, true, false, true},
        {"payload checksum", [](Bytes& f) { ++f[40], --f[20]; }, true, false, true},
        {"length field", [](Bytes& f) { ++f[44], --f[20]; }, true, true, false},
        {"model text", [](Bytes& f) { f[8] = 'K'; }, false, true, true},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh v2 file, so damage never carries over from one case to the
        // next.
        Bytes file = dat().dataFromLUT(*gradedLUT(17), kVersion2);
        c.damage(file);
        const KVNDATFileChecks checks = fileChecksOfKVNDATData(file);
        EXPECT_EQ(checks.headerChecksumHolds(), c.header) << c.name;
        EXPECT_EQ(checks.payloadChecksumHolds(), c.payload) << c.name;
        EXPECT_EQ(checks.payloadLengthHolds(), c.length) << c.name;
        // The checks report the stored values as read, whether or not those values hold.
        EXPECT_EQ(checks.headerChecksum, file[127]) << c.name;
        EXPECT_EQ(checks.payloadChecksum, littleEndianAt(file, 40)) << c.name;
        EXPECT_EQ(checks.payloadLength, littleEndianAt(file, 44)) << c.name;
        // The expected length comes from the version word, not from the length field, so it stays
        // 19652 even when the field is damaged.
        EXPECT_EQ(checks.versionPayloadLength, 19652u) << c.name;
    }
}

TEST(LUTFormatterKVNDATReading, VersionWordsAndShortData) {
    Bytes file = dat().dataFromLUT(*LUT3D::LUTIdentityOfSize(17, 0, 1), kVersion2);
    struct Case {
        Bytes data;
        std::string reason;
    };
    Bytes unknownVersion = file;
    // Byte 7 holds the version word; 3 is neither 1 nor 2.
    unknownVersion[7] = 3;
    Bytes versionOneWordInShortFile = file;
    // With the v1 word, the 19780-byte file falls short of the 1048576-byte v1 payload. The
    // payload length is checked against the version, not against the length field.
    versionOneWordInShortFile[7] = 1;
    const Case cases[] = {
        {unknownVersion, "Incompatible Version"},
        {versionOneWordInShortFile, "Data is shorter than its version's payload"},
        {Bytes(file.begin(), file.end() - 1), "Data is shorter than its version's payload"},
        {Bytes(file.begin(), file.begin() + 60), "Data is shorter than the 128-byte header"},
        {Bytes(), "Data is shorter than the 128-byte header"},
    };
    // Short inputs, the empty input included, must fail the header-length check before anything
    // reads the header fields.
    for (const auto& c : cases) {
        try {
            dat().LUTFromData(c.data);
            ADD_FAILURE() << c.reason;
        } catch (const LUTException& exception) {
            EXPECT_EQ(exception.name(), "KVNDATParserError");
            EXPECT_EQ(exception.reason(), c.reason);
        }
        // The file checks refuse what the reader refuses.
        try {
            // Each case must fail the file checks with the same name and reason as the reader.
            fileChecksOfKVNDATData(c.data);
            ADD_FAILURE() << "checks: " << c.reason;
        } catch (const LUTException& exception) {
            EXPECT_EQ(exception.name(), "KVNDATParserError");
            EXPECT_EQ(exception.reason(), c.reason);
        }
    }
}

TEST(LUTFormatterKVNDATReading, TextFieldsThatAreNotUTF8ReadAsEmpty) {
    Bytes file = dat().dataFromLUT(*LUT3D::LUTIdentityOfSize(17, 0, 1), kVersion2);
    // 0xFF is never valid UTF-8, and 0xC3 expects a continuation byte that is not there.
    file[68] = 0xFF; // title
    file[24] = 0xC3; // version text: a lone lead byte
    // Even with a readable model field of "M", the metadata comes back as an empty object once the
    // version field fails to decode.
    file[8] = 'M';
    const LUTPtr lut = dat().LUTFromData(file);
    EXPECT_EQ(lut->title(), "");
    EXPECT_EQ(lut->metadata(), Dictionary::object());
}

TEST(LUTFormatterKVNDATReading, Version1CodesAbove1008ReadAboveOne) {
    Bytes file = dat().dataFromLUT(*LUT3D::LUTIdentityOfSize(64, 0, 1), kVersion1);
    // In a little-endian v1 word, red sits in the low 10 bits, so bytes FF 03 give red the code
    // 0x3FF.
    file[128] = 0xFF; // red code of entry 0 becomes 0x3FF
    file[129] = 0x03;
    const LUTPtr lut = dat().LUTFromData(file);
    // v1 divides by 1008, so code 1023 reads as 1023/1008, about 1.0149.
    EXPECT_NEAR(lut->colorAtR(0, 0, 0)->red(), 1023.0 / 1008.0, 1e-12);
}

TEST(LUTFormatterKVNDATRoundTrip, TextFieldsWithLineBreaksBecomeACubeFileThatReads) {
    // A monitor file's text fields may hold anything, line breaks included.
    auto lut = LUT3D::LUTIdentityOfSize(17, 0, 1);
    lut->setTitle("Warm\nLUT_3D_SIZE");
    lut->setDescriptionText("a\rLUT_1D_SIZE 2");
    const LUTPtr fromDAT = dat().LUTFromData(dat().dataFromLUT(*lut, kVersion2));
    ASSERT_EQ(fromDAT->title(), "Warm\nLUT_3D_SIZE");

    const auto& cube = LUTFormatterCube::shared();
    // The cube writer turns the title's line break into a space and the description's CR into a
    // line end. The embedded keywords stay text, so the size is still read as 17.
    const LUTPtr back = cube.LUTFromString(cube.stringFromLUT(*fromDAT, cube.defaultOptions()));
    EXPECT_EQ(back->title(), "Warm LUT_3D_SIZE");
    EXPECT_EQ(back->descriptionText(), "a\nLUT_1D_SIZE 2\n");
    EXPECT_EQ(back->size(), 17u);
}

} // namespace
} // namespace tintwell
