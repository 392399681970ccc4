/*
 * Table-driven checks that hold ScanFloats and ScanInt to the scanf rules, each row pairing a text
 * with exactly the numbers that must come out of it.
 */
#include "imaging/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Numbers read as C's "%f %f %f" reads them: one sign at most, and only
// the numbers before the first that is not one.
TEST(NumberText, FloatsReadAsScanfReadsThem)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        // Expected values are floats widened to double: 12.9f is not the double 12.9, and 1e40
        // becomes infinity although a double could hold it. The exact compare below therefore also
        // checks the rounding to float.
        std::vector<double> numbers;
    } cases[] = {
        { "--5 1 2", {} },
        { "+-5 1 2", {} },
        { "-+5", {} },
        { "- 5", {} },
        { "+", {} },
        { " -5\t+2.5 7", { -5, 2.5, 7 } },
        { "12.9 300.2 -1", { 12.9f, 300.2f, -1 } },
        { "1 --2 3", { 1 } },
        { "4 x 5", { 4 } },
        { "1e40 -1e40 1e-50", { inf, -inf, 0 } },
        { ".5e1 5. 0x10", { 5, 5, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 99, so a slot written beyond the returned count shows up.
        double values[3] = { 99, 99, 99 };
        ASSERT_EQ(ScanFloats(c.text, values), c.numbers.size());
        for (std::size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(values[i], c.numbers[i]) << i;
        for (std::size_t i = c.numbers.size(); i < 3; ++i) EXPECT_EQ(values[i], 99) << "untouched " << i;
    }
}

TEST(NumberText, IntegersReadAsScanfReadsThem)
{
    struct Case {
        const char* text;
        // One above the largest int gives nullopt, not a saturated value.
        std::optional<int> number;
    } cases[] = {
        { "--5", std::nullopt },
        { "+-5", std::nullopt },
        { "-+5", std::nullopt },
        { "", std::nullopt },
        { "x1", std::nullopt },
        { "  +7", 7 },
        { "-12abc", -12 },
        { "729\r", 729 },
        { "-2147483648", std::numeric_limits<int>::min() },
        { "2147483648", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScanInt(c.text), c.number);
    }
}

}
