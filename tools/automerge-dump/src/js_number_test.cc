#include "automerge_dump/js_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace automerge_dump {
namespace {

struct Case {
  double value;
  const char* expected;  // what Node prints for String(value)
};

// Expected texts were taken from Node 20; they cover each notation branch and its borders.
constexpr Case kCases[] = {
    {0e+0, "0"},
    {1e+0, "1"},
    {-1e+0, "-1"},
    {1e-1, "0.1"},
    {1.5e+0, "1.5"},
    {-2.25e+0, "-2.25"},
    {1e+2, "100"},
    {1e+21, "1e+21"},
    {1e+20, "100000000000000000000"},
    {1.2345678901234568e+20, "123456789012345680000"},
    {1e-7, "1e-7"},
    {1e-6, "0.000001"},
    {1.234e-6, "0.000001234"},
    {5e-324, "5e-324"},
    {1.7976931348623157e+308, "1.7976931348623157e+308"},
    {9.007199254740992e+15, "9007199254740992"},
    {9.007199254740994e+15, "9007199254740994"},
    {-4.228181089274586e+29, "-4.228181089274586e+29"},
    {3.333333333333333e-1, "0.3333333333333333"},
    {1.2345678e+4, "12345.678"},
    {1e+100, "1e+100"},
    {-1e-100, "-1e-100"},
    {5e-7, "5e-7"},
};

TEST(JsNumber, MatchesJavaScriptToString) {
  for (const auto& c : kCases) EXPECT_EQ(js_number(c.value), c.expected) << c.expected;
}

TEST(JsNumber, KeepsNegativeZeroAndNonFiniteValuesApart) {
  EXPECT_EQ(js_number(-0.0), "-0");
  EXPECT_EQ(js_number(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(js_number(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(js_number(-std::numeric_limits<double>::infinity()), "-Infinity");
}

}  // namespace
}  // namespace automerge_dump
