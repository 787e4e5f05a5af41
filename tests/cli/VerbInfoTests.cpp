#include <sstream>

#include <gtest/gtest.h>

#include "cli/Tintwell.h"
#include "lut/model/LUT3D.h"

using namespace tintwell;

namespace {

std::shared_ptr<LUT3D> cubeWithOutliers() {
    auto cube = LUT3D::LUTIdentityOfSize(5, 0.0, 1.0);
    cube->setColor(LUTColor(1.25, 0.5, 0.5), 2, 3, 4);
    cube->setColor(LUTColor(0.5, -0.125, 0.5), 4, 0, 1);
    return cube;
}

} // namespace

TEST(VerbInfo, JsonListsTheOutputExtremesAsArrays) {
    std::ostringstream out;
    cli::printLUTInfo(*cubeWithOutliers(), true, out);
    const Dictionary info = Dictionary::parse(out.str());
    EXPECT_EQ(info["minimumOutputColor"], Dictionary::parse("[0.0, -0.125, 0.0]"));
    EXPECT_EQ(info["maximumOutputColor"], Dictionary::parse("[1.25, 1.0, 1.0]"));
}

TEST(VerbInfo, PlainTextShowsTheExtremesAsColours) {
    std::ostringstream out;
    cli::printLUTInfo(*cubeWithOutliers(), false, out);
    EXPECT_NE(out.str().find("Minimum output: (0.000000, -0.125000, 0.000000)\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Maximum output: (1.250000, 1.000000, 1.000000)\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Size: 5\n"), std::string::npos);
}
