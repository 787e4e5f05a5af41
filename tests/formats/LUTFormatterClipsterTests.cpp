#include <fstream>

#include <gtest/gtest.h>

#include "lut/formats/formatters/LUTFormatterClipster.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

const LUTFormatterClipster& clipster() {
    return LUTFormatterClipster::shared();
}

// Copies the characters byte for byte, so non-ASCII bytes such as the one in the UTF-8 case pass
// through unchanged.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Writer options nest under the "clipster" key; the default maximum 65535 matches `BitDepth='16'`,
// since 2^16 - 1 = 65535.
Dictionary clipsterOptions(int size, int maximum = 65535) {
    return Dictionary{
        {"clipster",
         Dictionary{{"fileTypeVariant", "Clipster"}, {"integerMaxOutput", maximum}, {"lutSize", size}}}};
}

// A 2-point identity as the writer lays it out, blue fastest.
const std::string kTwoPointValues =
    "0 0 0\n0 0 65535\n0 65535 0\n0 65535 65535\n65535 0 0\n65535 0 65535\n65535 65535 0\n65535 65535 65535";
// The exact bytes the writer emits for a titled 2-point identity; the last triple runs straight
// into `</values>` with no newline.
const std::string kTwoPointFile =
    "<LUT3D name='Two' N='2' BitDepth='16'>\n<values>\n" + kTwoPointValues + "</values>\n</LUT3D>";

// `attributes` must start with a space, and `values` is inserted verbatim with no trailing
// newline.
std::string document(const std::string& attributes, const std::string& values) {
    return "<LUT3D" + attributes + ">\n<values>\n" + values + "</values>\n</LUT3D>";
}

TEST(LUTFormatterClipsterIdentity, DescribesItself) {
    EXPECT_EQ(clipster().formatterID(), "clipster");
    EXPECT_EQ(clipster().nameWithExtensions(), "DVS Clipster 3D LUT (.xml, .txt)");
    EXPECT_EQ(clipster().utiString(), "public.xml");
    EXPECT_EQ(clipster().outputType(), LUTFormatterOutputType::LUT3D);
    EXPECT_EQ(clipster().defaultOptions().dump(),
              R"({"clipster":{"fileTypeVariant":"Clipster","integerMaxOutput":65535,"lutSize":17}})");
    EXPECT_EQ(clipster().allOptions().dump(),
              R"([{"fileTypeVariant":"Clipster","integerMaxOutput":{"16-bit":65535},"lutSize":{"17":17}}])");
}

TEST(LUTFormatterClipsterIdentity, TheFormatsOfThisFamilySitAtTheirRegistryPositions) {
    // The registry's fixed order of all its formats; those registered must
    // appear in it in this order.
    const std::vector<std::string> order = {
        "3dl",           "appleColor",    "arriLook",  "clipster",    "cms",      "cube",
        "resolveDAT",    "davinciDAVLUT", "discreet",  "kvnDAT",      "haldCLUT", "ilut",
        "iridasITX",     "nucoda",        "olut",      "pansonicVLT", "pandora",  "quantel",
        "unwrappedCube", "clf",           "ctf",       "csp",         "spi1d",    "spi3d",
        "spimtx",        "houdini",       "truelight", "nukeVF",      "cdl",      "iridasLook"};
    // Ids are collected in the order the registry yields them, so the loop below checks that
    // order.
    std::vector<std::string> registered;
    for (const LUTFormatter* formatter : LUTFormatter::registry())
        registered.push_back(formatter->formatterID());
    for (const char* id : {"clipster", "discreet", "ilut", "olut", "pansonicVLT"})
        EXPECT_NE(std::find(registered.begin(), registered.end(), id), registered.end()) << id;
    // An id missing from `order` gets `order.size()`, which sorts after every listed id.
    auto position = [&](const std::string& id) {
        return std::find(order.begin(), order.end(), id) - order.begin();
    };
    // Strictly increasing positions for each adjacent pair mean the registered formats follow
    // `order` without repeats.
    for (size_t i = 1; i < registered.size(); ++i)
        EXPECT_LT(position(registered[i - 1]), position(registered[i]))
            << registered[i - 1] << " " << registered[i];
}

TEST(LUTFormatterClipsterReading, BlueFastestTitleAndOptions) {
    // With `BitDepth='10'` the divisor is 2^10 - 1 = 1023. The last triple checks that 511.9 reads
    // as 511/1023, dropping the fraction, and that -1 stays negative.
    const std::string values = "0 0 0\n0 0 1023\n0 1023 0\n0 1023 1023\n1023 0 0\n1023 0 1023\n1023 1023 0\n"
                               "511.9 256 -1";
    const LUTPtr lut = clipster().LUTFromData(
        bytesOf(document(" name='Grade &amp; &apos;look&apos;' N='2' BitDepth='10'", values)));
    EXPECT_EQ(lut->title(), "Grade & 'look'");
    // The passthrough options record the size and the maximum taken from the file, so a rewrite
    // reproduces its `BitDepth`.
    EXPECT_EQ(lut->passthroughFileOptions().dump(),
              R"({"clipster":{"fileTypeVariant":"Clipster","lutSize":2,"integerMaxOutput":1023}})");
    // Blue varies fastest: the second triple is the entry at r=0, g=0, b=1.
    EXPECT_EQ(*lut->colorAtR(0, 0, 1), LUTColor(0, 0, 1));
    EXPECT_EQ(*lut->colorAtR(0, 1, 0), LUTColor(0, 1, 0));
    EXPECT_EQ(*lut->colorAtR(1, 0, 0), LUTColor(1, 0, 0));
    const LUTColor last = *lut->colorAtR(1, 1, 1);
    EXPECT_DOUBLE_EQ(last.red(), 511 / 1023.0);
    EXPECT_DOUBLE_EQ(last.green(), 256 / 1023.0);
    EXPECT_DOUBLE_EQ(last.blue(), -1 / 1023.0);
}

TEST(LUTFormatterClipsterReading, CommentsOtherLinesAndLineEndsInValuesAreSkipped) {
    std::string values = kTwoPointValues;
    // Puts a comment, a blank CRLF line and a two-number line before the third triple; all are
    // skipped and the eight triples still fill the lattice.
    values.insert(values.find("0 65535 0"), "# corner\r\n\r\n1 2\r\n");
    const LUTPtr lut = clipster().LUTFromData(bytesOf(document(" N='2' BitDepth='16'", values)));
    EXPECT_TRUE(lut->equalsLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1)));
    // With no `name` attribute the title stays empty rather than becoming an empty string.
    EXPECT_FALSE(lut->title().has_value());
}

TEST(LUTFormatterClipsterReading, AByteOrderMarkDeclarationAndCDATAAreAccepted) {
    // Starts with a byte order mark, then an XML declaration and a comment, and wraps the values
    // in CDATA.
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- baked -->\n"
                             "<LUT3D N='2' BitDepth='16'><values><![CDATA[" +
                             kTwoPointValues + "]]></values></LUT3D>\n";
    const LUTPtr lut = clipster().LUTFromData(bytesOf(text));
    EXPECT_TRUE(lut->equalsLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1)));
}

TEST(LUTFormatterClipsterWriting, LayoutOfAnIdentity) {
    const auto lut = LUT3D::LUTIdentityOfSize(2, 0, 1);
    lut->setTitle("Two");
    EXPECT_EQ(clipster().stringFromLUT(*lut, clipsterOptions(2)), kTwoPointFile);
    const LUTPtr back = clipster().LUTFromData(bytesOf(kTwoPointFile));
    // Reading and rewriting with the passthrough options gives the same bytes, so no option is
    // lost on reading.
    EXPECT_EQ(clipster().stringFromLUT(*back, back->passthroughFileOptions()), kTwoPointFile);
}

TEST(LUTFormatterClipsterWriting, ALUTOfAnotherSizeIsSampledAtTheOptionsSize) {
    // A 5-point identity sampled at size 2 gives the same corner values, and a missing title is
    // written as `name=''`.
    const std::string text = clipster().stringFromLUT(*LUT3D::LUTIdentityOfSize(5, 0, 1), clipsterOptions(2));
    EXPECT_EQ(text,
              "<LUT3D name='' N='2' BitDepth='16'>\n<values>\n" + kTwoPointValues + "</values>\n</LUT3D>");
}

TEST(LUTFormatterClipsterWriting, AnyTitleKeepsTheDocumentWellFormed) {
    // The titles hold quotes, ampersands, angle brackets, control characters and text that looks
    // like an entity. Each must come back unchanged, so the writer escapes it and the reader
    // decodes it exactly once.
    for (const std::string title :
         {"it's", "a \"b\" & <c>", "two\nlines\r\tand a tab", "&lt; not an entity"}) {
        auto lut = LUT3D::LUTIdentityOfSize(2, 0, 1);
        lut->setTitle(title);
        LUTError error;
        const LUTPtr back =
            LUT::LUTFromData(clipster().dataFromLUT(*lut, clipsterOptions(2)), "clipster", &error);
        ASSERT_NE(back, nullptr) << title << ": " << error.localizedDescription();
        EXPECT_EQ(back->title(), title);
    }
}

TEST(LUTFormatterClipsterWriting, OptionsOutsideTheChoicesAreRefused) {
    const auto lut = LUT3D::LUTIdentityOfSize(2, 0, 1);
    // An unknown variant, size 1, maximum 0 and size 300 each must throw a `LUTException`;
    // returning a string is a failure.
    for (const Dictionary& options : {Dictionary{{"clipster", Dictionary{{"fileTypeVariant", "DVS"}}}},
                                      clipsterOptions(1), clipsterOptions(2, 0), clipsterOptions(300)}) {
        try {
            clipster().stringFromLUT(*lut, options);
            ADD_FAILURE() << options.dump();
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "ClipsterWriterError");
        }
    }
}

TEST(LUTFormatterClipsterReading, ErrorsThroughTheOpenEntry) {
    const std::string sixteen = " N='2' BitDepth='16'";
    std::string badLine = kTwoPointValues;
    badLine.replace(badLine.find("0 65535 0"), 9, "0 x 0");
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"", "The file is not well-formed XML: No document element found (line 1)."},
        {"0 0 0\n1 1 1\n", "The file is not well-formed XML: No document element found (line 3)."},
        {kTwoPointFile.substr(0, kTwoPointFile.size() - 3),
         "The file is not well-formed XML: Start-end tags mismatch (line 11)."},
        {"<LUT3D N='2' BitDepth='16'>\n<values>\n0 0 0</value>\n</LUT3D>",
         "The file is not well-formed XML: Start-end tags mismatch (line 3)."},
        // Entities defined in a document type are never expanded.
        {"<!DOCTYPE LUT3D [<!ENTITY a \"0 0 0\n\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n" +
             document(sixteen, "&b;&b;&b;"),
         "Document type declarations are not allowed."},
        {"<!DOCTYPE LUT3D SYSTEM \"file:///etc/passwd\">" + document(sixteen, kTwoPointValues),
         "Document type declarations are not allowed."},
        {"<ArriLook><values/></ArriLook>", "The root element is not \"LUT3D\"."},
        {document(" BitDepth='16'", kTwoPointValues), "Invalid LUT size \"\" (2 to 256 only)."},
        {document(" N='1' BitDepth='16'", "0 0 0"), "Invalid LUT size \"1\" (2 to 256 only)."},
        {document(" N='257' BitDepth='16'", kTwoPointValues), "Invalid LUT size \"257\" (2 to 256 only)."},
        {document(" N='99999999999999999999' BitDepth='16'", kTwoPointValues),
         "Invalid LUT size \"99999999999999999999\" (2 to 256 only)."},
        {document(" N='two' BitDepth='16'", kTwoPointValues), "Invalid LUT size \"two\" (2 to 256 only)."},
        {document(" N='2'", kTwoPointValues), "Invalid bit depth \"\" (1 to 32 only)."},
        {document(" N='2' BitDepth='0'", kTwoPointValues), "Invalid bit depth \"0\" (1 to 32 only)."},
        {document(" N='2' BitDepth='64'", kTwoPointValues), "Invalid bit depth \"64\" (1 to 32 only)."},
        {document(sixteen, badLine), "NaN detected at line 5"},
        {document(sixteen, "0 0 0\n0 0 nan\n" + kTwoPointValues), "NaN detected at line 4"},
        {document(sixteen, kTwoPointValues.substr(0, kTwoPointValues.rfind('\n'))), "Incomplete data lines."},
        {"<LUT3D N='2' BitDepth='16'/>", "Incomplete data lines."},
        // Checked before anything is allocated.
        {document(" N='256' BitDepth='16'", kTwoPointValues), "Incomplete data lines."},
        {document(sixteen, kTwoPointValues + "\n1 1 1"), "More data lines than the LUT size allows"},
        {"<LUT3D name='caf\xE9' N='2' BitDepth='16'><values>" + kTwoPointValues + "</values></LUT3D>",
         "The file is not UTF-8 text."},
    };
    // Each case must fail through the generic entry, return null and set both the Clipster error
    // name and the exact message.
    for (const auto& c : cases) {
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "clipster", &error), nullptr) << c.text;
        EXPECT_EQ(error.errorName(), "ClipsterParserError") << c.text;
        EXPECT_EQ(error.localizedDescription(), c.reason) << c.text;
    }
}

class ClipsterDetection : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pid and test name make the folder unique per process and test, so concurrent runs do
        // not share files.
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("tintwell-clipster-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const std::string& name, const std::string& content) const {
        const auto path = folder_ / name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(ClipsterDetection, TheRootElementDecides) {
    struct Case {
        std::string name;
        std::string content;
        bool claimed;
    };
    // Claiming depends on an `.xml` or `.txt` extension, in any case, and on a `LUT3D` root. A
    // file cut at 60 bytes is still claimed; a `LUT3D` nested under another root is not.
    const Case cases[] = {
        {"lut.xml", kTwoPointFile, true},
        {"lut.txt", kTwoPointFile, true},
        {"LUT.TXT", kTwoPointFile, true},
        {"lut.cube", kTwoPointFile, false},
        // A damaged Clipster file is still this reader's to refuse.
        {"cut.xml", kTwoPointFile.substr(0, 60), true},
        {"look.xml", "<?xml version=\"1.0\"?>\n<adx><LUT3D N='2'/></adx>", false},
        {"quantel.txt", "0 0 0\n0 0 1023\n", false},
        {"empty.txt", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipster().isValidReaderForURL(write(c.name, c.content)), c.claimed) << c.name;
    // A path that does not exist is not claimed.
    EXPECT_FALSE(clipster().isValidReaderForURL(folder_ / "missing.xml"));
}

TEST_F(ClipsterDetection, OpeningADamagedFileNamesTheClipsterError) {
    LUTError error;
    // Because the reader claims the cut file by detection, the failure carries the Clipster error
    // name and the formatter's display name.
    EXPECT_EQ(LUT::LUTFromURL(write("cut.xml", kTwoPointFile.substr(0, 60)), &error), nullptr);
    EXPECT_EQ(error.errorName(), "ClipsterParserError");
    EXPECT_EQ(error.lutFormatterName(), "DVS Clipster 3D LUT");
    // The same `error` object is reused; only a non-null result is checked here.
    const LUTPtr lut = LUT::LUTFromURL(write("whole.txt", kTwoPointFile), &error);
    ASSERT_NE(lut, nullptr) << error.localizedDescription();
    EXPECT_EQ(lut->title(), "Two");
}

} // namespace
} // namespace tintwell
