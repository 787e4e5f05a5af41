// Small builders shared by the LUT model tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell::testing {

using ColorFunction = std::function<LUTColor(const LUTColor& input)>;

// A cube whose point (r, g, b) holds function(input colour of that point).
inline std::shared_ptr<LUT3D> cubeFrom(size_t size, double lower, double upper,
                                       const ColorFunction& function) {
    auto cube = LUT3D::LUTOfSize(size, lower, upper);
    for (size_t r = 0; r < size; ++r)
        for (size_t g = 0; g < size; ++g)
            for (size_t b = 0; b < size; ++b)
                cube->setColor(function(cube->identityColorAtR(r, g, b)), r, g, b);
    return cube;
}

// A smooth mapping with cross-channel terms, so order and interpolation
// mistakes show.
// A name each text parameter of the action catalogue knows.
inline std::string sampleTextParameter(const std::string& key) {
    static const std::map<std::string, std::string> names = {{"sourceColorSpace", "Rec. 709"},
                                                             {"sourceTransferFunction", "BT.1886"},
                                                             {"sourceColorTemperature", "Daylight (5600K)"},
                                                             {"destinationColorTemperature", "3200K"}};
    return names.at(key);
}

inline LUTColor twisted(const LUTColor& c) {
    return {c.red() * c.red() * 0.8 + 0.1 * c.blue(), std::sqrt(std::fabs(c.green())) * 0.9 + 0.05 * c.red(),
            0.3 + 0.6 * c.blue() * c.green()};
}

inline LUTColor gamma22(const LUTColor& c) {
    return {std::pow(c.red(), 2.2), std::pow(c.green(), 2.2), std::pow(c.blue(), 2.2)};
}

// A curve i -> (i / (size - 1))^exponent.
inline LUT1D::Curve powerCurve(size_t size, double exponent) {
    LUT1D::Curve curve(size);
    for (size_t i = 0; i < size; ++i)
        curve[i] = std::pow(static_cast<double>(i) / double(size - 1), exponent);
    return curve;
}

// Runs `body` and returns the named exception it raised.
template <class Body> LUTException caughtLUTException(Body body) {
    try {
        body();
    } catch (const LUTException& exception) {
        return exception;
    }
    ADD_FAILURE() << "expected a LUTException";
    return LUTException("", "");
}

// Every point of the two cubes holds bit-identical colours.
inline void expectSameLattice(const LUT& actual, const LUT& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    const size_t n = actual.size();
    for (size_t r = 0; r < n; ++r)
        for (size_t g = 0; g < n; ++g)
            for (size_t b = 0; b < n; ++b) {
                const LUTColor a = actual.colorAtR(r, g, b).value();
                const LUTColor e = expected.colorAtR(r, g, b).value();
                ASSERT_EQ(a.rgbArray(), e.rgbArray()) << "at (" << r << ", " << g << ", " << b << ")";
            }
}

inline void giveMetaProperties(LUT& lut) {
    lut.setTitle("Night grade");
    lut.setDescriptionText("warm shadows");
    lut.metadata()["camera"] = "A";
    lut.userInfo()["note"] = 7;
    lut.passthroughFileOptions()["cube"] = {{"fileTypeVariant", "Resolve"}};
}

inline void expectMetaPropertiesOf(const LUT& actual, const LUT& source) {
    EXPECT_EQ(actual.title(), source.title());
    EXPECT_EQ(actual.descriptionText(), source.descriptionText());
    EXPECT_EQ(actual.metadata(), source.metadata());
    EXPECT_EQ(actual.userInfo(), source.userInfo());
    EXPECT_EQ(actual.passthroughFileOptions(), source.passthroughFileOptions());
}

} // namespace tintwell::testing

namespace tintwell::testing {

inline void expectColorNear(const LUTColor& actual, const LUTColor& expected, double tolerance) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

// Calls check(r, g, b) for every point of a cube of `size` points per axis.
inline void forEachPoint(size_t size, const std::function<void(size_t, size_t, size_t)>& check) {
    for (size_t r = 0; r < size; ++r)
        for (size_t g = 0; g < size; ++g)
            for (size_t b = 0; b < size; ++b)
                check(r, g, b);
}

} // namespace tintwell::testing

namespace tintwell::testing {

// Bytes that every archive reader must turn down without crashing or
// throwing: nesting deep enough to exhaust a recursive parser's stack, and
// container lengths that no input of this size can hold. The bytes are made
// when a test asks for them, the nested ones being megabytes long.
struct HostileArchive {
    std::string name;
    std::function<Bytes()> bytes;
};

inline std::vector<HostileArchive> hostileArchives() {
    auto nested = [](Bytes level, Bytes innermost) {
        return [=] {
            constexpr size_t kLevels = 1000000;
            Bytes bytes;
            bytes.reserve(kLevels * level.size() + innermost.size());
            for (size_t i = 0; i < kLevels; ++i)
                bytes.insert(bytes.end(), level.begin(), level.end());
            bytes.insert(bytes.end(), innermost.begin(), innermost.end());
            return bytes;
        };
    };
    // A head with an 8-byte length of 2^63.
    auto withLength = [](uint8_t head) { return [=] { return Bytes{head, 0x80, 0, 0, 0, 0, 0, 0, 0}; }; };
    return {
        {"NestedArrays", nested({0x81}, {0xf6})},
        {"NestedIndefiniteArrays", nested({0x9f}, {})},
        {"NestedMaps", nested({0xa1, 0x61, 'a'}, {0xf6})},
        {"NestedIndefiniteTexts", nested({0x7f}, {})},
        // Lengths of 2^63.
        {"ArrayOfTwoToThe63Items", withLength(0x9b)},
        {"MapOfTwoToThe63Pairs", withLength(0xbb)},
    };
}

} // namespace tintwell::testing
