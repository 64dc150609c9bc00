/*
 * Pins down how integerValue reads a decimal number from the start of a text: leading white space
 * and one sign are allowed, and whatever follows the digits is ignored.
 */
#include "common/IntegerValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace corvane {
namespace {

struct Case {
    std::string text;
    int expected;
};

class IntegerValueTest : public ::testing::TestWithParam<Case> {};

TEST_P(IntegerValueTest, ReadsTheLeadingDecimalInteger) {
    EXPECT_EQ(integerValue(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// Text without leading digits gives 0, also when a sign is followed by a space or a second sign.
// Values outside int stop at its ends, so 2147483648 gives INT_MAX; leading zeros do not count as
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerValueTest,
    ::testing::Values(Case{"12203", 12203}, Case{"", 0}, Case{"abc", 0}, Case{"25abc", 25},
                      Case{"  \t42", 42}, Case{"\n7", 7}, Case{"+5", 5}, Case{"-5", -5},
                      Case{"- 5", 0}, Case{"+-5", 0}, Case{"-", 0}, Case{" x1", 0}, Case{"007", 7},
                      Case{"3.9", 3}, Case{"1 2", 1}, Case{"2147483647", INT_MAX},
                      Case{"2147483648", INT_MAX}, Case{"99999999999999999999999", INT_MAX},
                      Case{"-2147483648", INT_MIN}, Case{"-2147483649", INT_MIN},
                      Case{"-99999999999999999999", INT_MIN}, Case{"00000000000000000000042", 42}));

}  // namespace
}  // namespace corvane
