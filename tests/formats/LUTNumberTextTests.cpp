/*
 * Checks the text number helpers. `fixedText` must match `snprintf` "%.*f" exactly, on chosen ties
 * and special values and on 200000 seeded random values. `numberValue` and `integerValue` read
 * only the leading number of a text. A negative precision must throw a named LUTException without
 * touching the output.
 */
#include <cmath>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "lut/formats/text/LUTNumberText.h"
#include "tests/model/LUTTestSupport.h"

namespace tintwell {
namespace {

// Reference formatting from the C library. 512 bytes holds the widest case tested, 1e20 with 12
// decimals.
std::string printfText(double value, int precision) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
    return buffer;
}

TEST(LUTNumberTextFixed, MatchesPrintfOnTiesAndSpecialValues) {
    // Exact binary ties (k / 2^m with one decimal too many) are where a
    // naive "multiply and round" formatter goes wrong.
    const double values[] = {0.0,    -0.0,    0.5,     1.5,    2.5,    0.00048828125,  -0.00048828125,
                             0.0625, 1.0 / 3, -1e-13,  1e-300, 5e-324, 999999.9999999, -123456.5,
                             1e6,    1e20,    -2.5e15, 0.1,    0.7,    4.35,           1.0000005};
    for (int precision : {0, 1, 6, 10, 12})
        for (double value : values)
            EXPECT_EQ(fixedText(value, precision), printfText(value, precision))
                << value << " %." << precision;
}

TEST(LUTNumberTextFixed, MatchesPrintfOnManyRandomValues) {
    // The fixed seed makes every run test the same values.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-4.0, 4.0);
    std::uniform_int_distribution<int> bits(1, 40);
    for (int i = 0; i < 200000; ++i) {
        double value = spread(random);
        // Every other value is a short dyadic fraction, rich in exact ties.
        if (i % 2) value = std::ldexp(std::round(std::ldexp(value, 12)), -bits(random));
        for (int precision : {6, 10, 12})
            ASSERT_EQ(fixedText(value, precision), printfText(value, precision)) << std::hexfloat << value;
    }
}

TEST(LUTNumberTextReading, LeadingNumberOrZero) {
    struct Case {
        std::string_view text;
        double value;
    };
    // Reading stops where the text can no longer continue a number. "1-2" gives 1, "12e" drops the
    // exponent without digits, and "-" or "e5" gives 0.
    const Case cases[] = {{"0.25", 0.25}, {"-1.5e-3", -0.0015}, {"1.5.2", 1.5}, {"1-2", 1.0}, {"-", 0.0},
                          {"", 0.0},      {"e5", 0.0},          {".5", 0.5},    {"7.", 7.0},  {"12e", 12.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numberValue(c.text), c.value) << c.text;
}

TEST(LUTNumberTextReading, IntegerStopsAtFirstNonDigitAndSaturates) {
    EXPECT_EQ(integerValue("33"), 33);
    EXPECT_EQ(integerValue("33.9"), 33);
    EXPECT_EQ(integerValue("-5"), -5);
    EXPECT_EQ(integerValue("e"), 0);
    // A value beyond the int64 range saturates at its maximum.
    EXPECT_EQ(integerValue("99999999999999999999999"), std::numeric_limits<int64_t>::max());
}

TEST(LUTNumberTextFixed, NegativePrecisionIsANamedError) {
    std::string text;
    const LUTException single = testing::caughtLUTException([&] { appendFixed(text, 1.5, -1); });
    EXPECT_EQ(single.name(), "InvalidInputs");
    EXPECT_NE(single.reason().find("-1"), std::string::npos) << single.reason();
    EXPECT_EQ(testing::caughtLUTException([&] {
                  appendFixedList(text, {0.25, 1.5}, -3);
              }).name(),
              "InvalidInputs");
    // Neither call appended anything before throwing, even for the list.
    EXPECT_EQ(text, "");
}

} // namespace
} // namespace tintwell
