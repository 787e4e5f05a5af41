#include "cli/ActionFlags.h"

#include <gtest/gtest.h>

namespace tintwell::cli {
namespace {

LUTActionParameter number(const std::string& key) {
    return {key, LUTActionParameterType::Number, {}};
}

LUTActionParameter color(const std::string& key) {
    return {key, LUTActionParameterType::Color, {}};
}

struct PlaceholderCase {
    std::string displayName;
    std::vector<LUTActionParameter> parameters;
    std::string expected;
};

// The help of each action flag: the display name's printf conversions
// replaced by the flag's value placeholders, one each, or all together in
// a single conversion; any other mismatch keeps the name as it is.
TEST(ActionFlagHelp, ConversionsOfTheDisplayNameBecomePlaceholders) {
    const std::vector<PlaceholderCase> cases = {
        {"Resize to %i", {number("size")}, "Resize to SIZE"},
        {"Bounds %.3f to %.3f",
         {number("lowerBound"), number("upperBound")},
         "Bounds LOWER_BOUND to UPPER_BOUND"},
        {"Offset %@", {color("offset")}, "Offset (OFFSET_R, OFFSET_G, OFFSET_B)"},
        {"Gain %-+ #08.2f done", {number("gain")}, "Gain GAIN done"},
        {"Invert", {}, "Invert"},
        // "% o" reads as a conversion too, so two conversions meet one value.
        {"100%% of %s", {number("name")}, "100%% of %s"},
        {"Two %i %i", {number("a"), number("b"), number("c")}, "Two %i %i"},
        {"Trailing %", {number("x")}, "Trailing %"},
        {"Width %3", {number("x")}, "Width %3"},
    };
    for (const PlaceholderCase& c : cases) {
        SCOPED_TRACE(c.displayName);
        LUTActionCatalogueEntry entry;
        entry.actionID = "test";
        entry.displayName = c.displayName;
        entry.parameters = c.parameters;
        EXPECT_EQ(actionDisplayNameWithPlaceholders(entry), c.expected);
    }
}

} // namespace
} // namespace tintwell::cli
