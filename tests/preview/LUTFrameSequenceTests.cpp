// Frame patterns, ranges and the frames found on disk, as `tintwell apply`
// and the Python module's apply_frames take them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "lut/model/LUTException.h"
#include "lut/preview/LUTFrameSequence.h"

using namespace tintwell;
namespace fs = std::filesystem;

namespace {

// printf's own formatting of the same patterns is the reference.
TEST(LUTFrameSequence, PatternsNameFramesAsPrintfDoes) {
    // The patterns cover zero padding, unpadded %d, a pattern at the start of the name, width
    // padding with spaces, a frame wider than its padding and a negative frame.
    const struct {
        const char* pattern;
        long frame;
    } cases[] = {{"shot.%04d.exr", 7},  {"shot.%04d.exr", 12345}, {"shot.%d.png", 0},   {"shot.%d.png", 1001},
                 {"%03d_plate.tif", 5}, {"a/b/c.%4d.dpx", 42},    {"neg.%04d.exr", -3}, {"x%1dy.jpg", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto pattern = LUTFramePatternOf(c.pattern);
        ASSERT_TRUE(pattern);
        char expected[256];
        std::snprintf(expected, sizeof expected, c.pattern, c.frame);
        // "%4d" pads with spaces in printf; frame names pad with zeros.
        std::string name = expected;
        std::replace(name.begin(), name.end(), ' ', '0');
        // For "neg.%04d.exr" and frame -3, printf gives "neg.-003.exr": the sign counts toward the
        // width of 4.
        EXPECT_EQ(pattern->pathOfFrame(c.frame), fs::path(name));
    }
}

TEST(LUTFrameSequence, NamesWithoutAPatternHaveNone) {
    // The names are a literal frame number, a lone percent sign, a non-integer conversion, a
    // pattern in a folder part and an empty name.
    for (const char* name : {"shot.0001.exr", "100%.png", "shot.%s.exr", "dir%04d/shot.exr", ""})
        EXPECT_FALSE(LUTFramePatternOf(name)) << name;
}

TEST(LUTFrameSequence, RangesAreFirstToLastInclusive) {
    const struct {
        const char* text;
        long first, last;
    } good[] = {
        {"1001-1100", 1001, 1100}, {"7", 7, 7}, {" 3 - 5 ", 3, 5}, {"-5--1", -5, -1}, {"-2-2", -2, 2}};
    for (const auto& c : good)
        EXPECT_EQ(LUTFrameRangeOf(c.text), std::make_pair(c.first, c.last)) << c.text;
    // Unreadable, reversed, too long to be a number, and more frames than
    // any sequence holds (a typing slip that would make billions of paths).
    for (const char* text :
         {"", "1-", "a-b", "1..5", "9-3", "1-2-3", "99999999999999999999-1", "0-1000000", "1-999999999999"}) {
        try {
            LUTFrameRangeOf(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "FrameRangeError") << text;
        }
    }
    // One to one million is exactly 1000000 frames and is accepted. "0-1000000", one frame more,
    // is refused above.
    EXPECT_EQ(LUTFrameRangeOf("1-1000000"), std::make_pair(1L, 1000000L));
}

TEST(LUTFrameSequence, FramesOnDiskAreThoseOfThePatternInFrameOrder) {
    // The process id keeps the scratch folders of concurrent runs apart. remove_all clears any
    // folder left by an earlier run with the same id.
    const fs::path folder = fs::temp_directory_path() / ("tintwell-frames-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name :
         {"shot.0010.png", "shot.0002.png", "shot.12345.png", "shot.002.png", "shot.0001.tif", "shot.7.png",
          "shot.0.png", "other.0003.png", "shot.00x1.png", "shot.99999999999999999999.png"})
        std::ofstream(folder / name) << "x";
    auto frames = [&](const char* pattern) {
        std::vector<long> numbers;
        for (const auto& [frame, path] : LUTFramesOnDisk(*LUTFramePatternOf(folder / pattern))) {
            EXPECT_EQ(path.parent_path(), folder);
            numbers.push_back(frame);
        }
        return numbers;
    };
    // Frames come out in numeric order. shot.002 has too few digits for %04d, and shot.7, shot.0,
    // the .tif file, the other prefix, the non-digit name and the 20-digit name are all skipped.
    EXPECT_EQ(frames("shot.%04d.png"), (std::vector<long>{2, 10, 12345}));
    // Plain %d takes only unpadded numbers, so shot.0002 and shot.0010 are left out.
    EXPECT_EQ(frames("shot.%d.png"), (std::vector<long>{0, 7, 12345}));
    // shot.002 and shot.0002 both read as frame 2, so the frame appears twice.
    EXPECT_EQ(frames("shot.%03d.png"), (std::vector<long>{2, 2, 10, 12345}));
    EXPECT_TRUE(frames("none.%04d.png").empty());
    fs::remove_all(folder);
    // Once the folder is removed, reading it throws FrameSequenceError, and the reason names the
    // folder.
    try {
        LUTFramesOnDisk(*LUTFramePatternOf(folder / "shot.%04d.png"));
        ADD_FAILURE() << "a missing folder was read";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "FrameSequenceError");
        EXPECT_NE(e.reason().find(folder.string()), std::string::npos) << e.reason();
    }
}

} // namespace
