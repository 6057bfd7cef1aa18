#include "common/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/checked_math.h"

namespace quarnel {
namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

struct ParseCase {
  const char* text;
  double expected;  // NaN: not a number
};

// clang-format off
const ParseCase kParseCases[] = {
    {"1.5k", 1500},
    {"  4.7 u ", 4.7e-6},      // spaces are removed before the scan
    {"\t4 .7u\n", 4.7e-6},
    {"1,000", 1000},
    {"1,5", 15},               // ',' is removed, never a decimal comma
    {"10M", 1e7},
    {"10m", 0.01},
    {"2.2P", 2.2e-12},         // upper-case P is pico
    {"3N", 3e-9},
    {"5U", 5e-6},
    {"1K", 1000},
    {"1g", 1e9},
    {"1G", 1e9},
    {"1t", 1e12},
    {"1T", 1e12},
    {"1e3k", 1e6},             // the exponent belongs to the number part
    {"2e-3", 0.002},
    {"+.5m", 0.0005},
    {"-3.3n", -3.3e-9},
    {"1.5 kHz", 1500},         // only the first suffix letter counts
    {"1k5", 1000},
    {"10 kΩ", 10000},
    {"100Hz", 100},            // H is not a prefix letter
    {"100 Ω", 100},
    {"47ｋ", 47000},           // full-width letters
    {"22Ｍ", 2.2e7},
    {"3ｍ", 0.003},
    {"6.8ｐ", 6.8e-12},
    {"10μ", 1e-5},             // Greek mu
    {"10µ", 10},               // the Latin-1 micro sign is not a prefix
    {"5\tk", 5000},            // control characters before the letter are trimmed
    {"5　k", 5},               // an ideographic space is not trimmed: no prefix
    {"1.", 1},
    {"1e-400", 0},             // below the double range reads as zero
    {"１０ｋ", kNotANumber},          // full-width digits are not number characters
    {"", kNotANumber},
    {"   ", kNotANumber},
    {"k", kNotANumber},
    {"abc", kNotANumber},
    {"Mega", kNotANumber},
    {"1.2.3", kNotANumber},
    {".", kNotANumber},
    {"5E", kNotANumber},
    {"5e+", kNotANumber},
    {"1-2", kNotANumber},
    {"--1", kNotANumber},
    {"1e400", kNotANumber},
    {"1e300T", kNotANumber},          // the multiplication overflows
    {"1e99999999999999999999", kNotANumber},
};
// clang-format on

TEST(ParseNumber, ReadsTypedText) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    const double got = ParseNumber(c.text);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_DOUBLE_EQ(got, c.expected);
    }
  }
}

// Values on a command line: the whole text is the number, with at most one
// prefix letter after it; what ParseNumber skips or drops is refused.
TEST(ParseWholeNumber, TakesTheWholeTextOrNothing) {
  const ParseCase cases[] = {
      {"3", 3},
      {"1k", 1000},
      {"2.2u", 2.2e-6},
      {"10μ", 1e-5},
      {"47ｋ", 47000},
      {"1e4", 1e4},
      {"-5", -5},
      {"+.5m", 5e-4},
      {"1,5", kNotANumber},
      {"2,5", kNotANumber},
      {"1 0", kNotANumber},
      {" 3", kNotANumber},
      {"3 ", kNotANumber},
      {"3abc", kNotANumber},
      {"1/2", kNotANumber},
      {"2x", kNotANumber},
      {"5%", kNotANumber},
      {"1kk", kNotANumber},
      {"1.5 kHz", kNotANumber},
      {"nan", kNotANumber},
      {"１００", kNotANumber},
      {"", kNotANumber},
      {"k", kNotANumber},
      {"1e400", kNotANumber},
  };
  for (const ParseCase& c : cases) {
    const std::optional<double> v = ParseWholeNumber(c.text);
    if (std::isnan(c.expected)) {
      EXPECT_FALSE(v.has_value()) << c.text;
    } else {
      ASSERT_TRUE(v.has_value()) << c.text;
      EXPECT_DOUBLE_EQ(*v, c.expected) << c.text;
    }
  }
}

TEST(ParseNumber, SmallPrefixesDivideLargeOnesMultiply) {
  // Dividing by 1e12 and multiplying by 1e-12 differ in the last bit for
  // some values; the parser divides.
  EXPECT_EQ(ParseNumber("3p"), 3.0 / 1e12);
  EXPECT_EQ(ParseNumber("7n"), 7.0 / 1e9);
  EXPECT_EQ(ParseNumber("0.3k"), 0.3 * 1e3);
}

TEST(ParseNumber, MalformedUtf8AfterTheNumberIsIgnored) {
  EXPECT_EQ(ParseNumber("12\xff"), 12);
  EXPECT_EQ(ParseNumber("12\xe3\x81"), 12);
}

struct FormatCase {
  std::string got;
  const char* expected;
};

TEST(FormatFixed, GroupsPadsAndRounds) {
  const FormatCase cases[] = {
      {FormatFixed(1234567.891, 0, 2), "1,234,567.89"},
      {FormatFixed(-1234567, 0, 0), "-1,234,567"},
      {FormatFixed(123456.789, 0, 1), "123,456.8"},
      {FormatFixed(-1234.5, 10, 1), "  -1,234.5"},
      {FormatFixed(-123.45, 0, 2), "-123.45"},
      {FormatFixed(100, 0, 0), "100"},
      {FormatFixed(1000, 0, 0), "1,000"},
      {FormatFixed(999.7, 6, 0), " 1,000"},
      {FormatFixed(60, 6, 2), " 60.00"},
      {FormatFixed(1.4142, 7, 4), " 1.4142"},
      {FormatFixed(1.234567, 8, 5), " 1.23457"},
      {FormatFixed(12.3456, 7, 4), "12.3456"},
      {FormatFixed(kNotANumber, 8, 2), " ****** "},
      {FormatFixed(kNotANumber, 0, 5), "  "},
      {FormatFixed(kNotANumber, 2, 5), "  "},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(c.got, c.expected);
}

TEST(FormatEng, ChoosesThePrefixBeforeRounding) {
  const FormatCase cases[] = {
      {FormatEng(4.7e-6, 10, 4), "   4.7000u"},
      {FormatEng(3.3e-9, 10, 4), "   3.3000n"},
      {FormatEng(0.000999, 10, 4), " 999.0000u"},
      {FormatEng(1000, 10, 4), "   1.0000k"},
      {FormatEng(1e-9, 10, 4), "   1.0000n"},
      {FormatEng(0, 10, 4), "   0.0000 "},
      {FormatEng(1, 0, 5), "1.00000 "},
      {FormatEng(1500, 0, 5), "1.50000k"},
      {FormatEng(47000, 0, 5), "47.00000k"},
      {FormatEng(12345678.9, 0, 5), "12.34568M"},
      {FormatEng(-0.01, 0, 5), "-10.00000m"},
      {FormatEng(3e-15, 10, 4), "   0.0030p"},
      {FormatEng(5e-13, 10, 4), "   0.5000p"},
      {FormatEng(2.2e15, 10, 4), "2,200.0000T"},
      {FormatEng(999.99999, 10, 4), "1,000.0000 "},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(c.got, c.expected);
}

TEST(FormatEng, NaNIsAnInvalidOperation) {
  try {
    (void)FormatEng(kNotANumber, 10, 4);
    ADD_FAILURE() << "no fault";
  } catch (const FloatError& e) {
    EXPECT_EQ(e.fault(), FloatFault::InvalidOperation);
    EXPECT_STREQ(e.what(), "Invalid floating point operation");
  }
}

TEST(FormatDecimal, ZeroAfterRoundingHasNoSign) {
  EXPECT_EQ(FormatDecimal(-4e-7, 6), "0.000000");
  EXPECT_EQ(FormatDecimal(-0.0, 3), "0.000");
  EXPECT_EQ(FormatDecimal(-6e-7, 6), "-0.000001");
  EXPECT_EQ(FormatDecimal(-1.25, 1), "-1.2");
  EXPECT_EQ(FormatDecimal(1234.5, 0), "1234");
}

TEST(PadLeft, RightJustifiesWithAtMost160Spaces) {
  EXPECT_EQ(PadLeft("7", 2), " 7");
  EXPECT_EQ(PadLeft("12", 2), "12");
  EXPECT_EQ(PadLeft("123", 2), "123");
  EXPECT_EQ(PadLeft(" ", 15), std::string(15, ' '));
  EXPECT_EQ(PadLeft("", 200), std::string(160, ' '));
  EXPECT_EQ(PadLeft("x", -5), "x");
}

// Every value written back into a box reads back as the value it shows.
TEST(NumberText, WrittenValuesReadBack) {
  const double values[] = {1e-13, 3.3e-9, 4.7e-6,     0.012345, 1,      994.98743710662,
                           1500,  47000,  12345678.9, 2.2e11,   7.5e13, -0.01};
  for (double v : values) {
    for (int decimals : {4, 5}) {
      const std::string text = FormatEng(v, 0, decimals);
      SCOPED_TRACE(text);
      const double back = ParseNumber(text);
      EXPECT_NEAR(back, v, std::fabs(v) * 1e-4);
      EXPECT_EQ(ParseNumber(FormatEng(back, 0, decimals)), back);
    }
  }
}

// A locale with ',' as decimal separator must not change any text: with ','
// the parser (which removes every ',') would misread every written value.
// The test command's set-up generates de_DE.UTF-8; without any such locale
// the test is skipped, and says so.
TEST(NumberText, DecimalSeparatorIsAlwaysAPoint) {
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
  int comma_locales = 0;
  for (const char* name : locales) {
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    SCOPED_TRACE(name);
    if (std::string(std::localeconv()->decimal_point) == ",") ++comma_locales;
    EXPECT_EQ(FormatFixed(1234.5, 0, 2), "1,234.50");
    EXPECT_EQ(FormatEng(994.98743710662, 0, 5), "994.98744 ");
    EXPECT_DOUBLE_EQ(ParseNumber("994.98744 "), 994.98744);
  }
  std::setlocale(LC_ALL, "C");
  if (comma_locales == 0)
    GTEST_SKIP() << "no locale with a decimal comma is installed (de_DE.UTF-8, fr_FR.UTF-8)";
}

}  // namespace
}  // namespace quarnel
