// The TITLE line of the Cube-like text formats (Cube, Nucoda CMS, Iridas
// ITX): a title is written between double quotes as it stands, quotes inside
// it included, and read up to the last quote of its line, so that any title
// reads back whole. OpenColorIO skips a TITLE line whatever it holds, so such
// files still apply the same there.
#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/formatters/LUTFormatterIridasITX.h"
#include "lut/formats/formatters/LUTFormatterNucodaCMS.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

const LUTFormatter* const kFormatters[] = {&LUTFormatterCube::shared(), &LUTFormatterNucodaCMS::shared(),
                                           &LUTFormatterIridasITX::shared()};

const char* const kTitles[] = {
    "Say \"cheese\"",      // quoted word inside
    "\"Quoted\"",          // quotes at both ends
    "12\" monitor",        // one quote
    "\"",                  // nothing but a quote
    "A \"\" B \"",         // empty quotes, and a last one
    "Night \"blue\" v2.0", // words after the quotes
};

TEST(TitleLines, TitlesHoldingQuotesReadBackWhole) {
    const auto lut = cubeFrom(3, 0, 1, twisted);
    for (const LUTFormatter* formatter : kFormatters)
        for (const char* title : kTitles) {
            SCOPED_TRACE(formatter->formatterID() + ": " + title);
            lut->setTitle(title);
            const Bytes data = formatter->dataFromLUT(*lut, formatter->defaultOptions());
            const std::string text(data.begin(), data.end());
            EXPECT_NE(text.find("TITLE \"" + std::string(title) + "\"\n"), std::string::npos);
            LUTError error;
            const LUTPtr back = LUT::LUTFromData(data, formatter->formatterID(), &error);
            ASSERT_NE(back, nullptr) << error.localizedDescription();
            EXPECT_EQ(back->title(), title);
            EXPECT_TRUE(back->equalsLUT(*lut));
        }
}

// Lines written by others: the title ends at the last quote; what follows
// it is not the title's.
TEST(TitleLines, ATitleEndsAtTheLastQuoteOfItsLine) {
    const std::string data = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const struct {
        std::string header;
        std::string title;
    } cases[] = {
        {"TITLE \"plain\"\n", "plain"},
        {"TITLE \"B\" trailing\n", "B"},
        {"TITLE \"a \"b\" c\" v1\n", "a \"b\" c"},
        {"TITLE \"A\"\nTITLE \"\"B\"\"\n", "A\"B\""},
        {"TITLE \"unclosed\n", ""},
    };
    for (const auto& c : cases) {
        const std::string text = c.header + data;
        for (const char* id : {"cube", "iridasITX"}) {
            LUTError error;
            const LUTPtr lut = LUT::LUTFromData(Bytes(text.begin(), text.end()), id, &error);
            ASSERT_NE(lut, nullptr) << id << ": " << error.localizedDescription();
            EXPECT_EQ(lut->title(), c.title) << id << ": " << c.header;
        }
    }
}

#ifdef TINTWELL_HAVE_OPENCOLORIO

class TitleLinesOCIOCrossCheck : public testing::TemporaryFolderTest {};

// OpenColorIO reads Cube and ITX files whose title holds quotes, and applies
// them as we read them.
TEST_F(TitleLinesOCIOCrossCheck, FilesWithQuotedTitlesApplyTheSameInOpenColorIO) {
    auto lut = cubeFrom(5, 0, 1, twisted);
    const std::vector<LUTColor> inputs = {{0, 0, 0}, {1, 1, 1}, {0.2, 0.7, 0.4}, {0.9, 0.1, 0.55}};
    int fileNumber = 0;
    for (const LUTFormatter* formatter : {kFormatters[0], kFormatters[2]})
        for (const char* title : kTitles) {
            SCOPED_TRACE(formatter->formatterID() + ": " + title);
            lut->setTitle(title);
            const auto path =
                write("titled" + std::to_string(fileNumber++) + "." + formatter->fileExtensions()[0],
                      formatter->dataFromLUT(*lut, formatter->defaultOptions()));
            const LUTPtr back = LUT::LUTFromURL(path);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->title(), title);
            std::vector<LUTColor> theirs;
            ASSERT_NO_THROW(theirs = testing::ocioOutputs(path, inputs, OCIO::INTERP_TETRAHEDRAL));
            for (size_t i = 0; i < inputs.size(); ++i)
                testing::expectColorNear(theirs[i], back->colorAtColor(inputs[i]), 4e-6);
        }
}

#endif

} // namespace
} // namespace tintwell
