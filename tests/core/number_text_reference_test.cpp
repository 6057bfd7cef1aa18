// The number formatting compared byte for byte with a plain reference built
// on snprintf, over random values of every decade, rounding ties and their
// neighbours, prefix crossings and the extremes of the double range.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "common/checked_math.h"
#include "common/number_text.h"

namespace quarnel {
namespace {

// Left-pads with spaces up to `width`; longer text is returned whole, and width 0 leaves it
// unchanged.
std::string Padded(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// 2048 bytes hold the 309 integer digits of the largest double plus any decimals the tests use.
std::string PrintfFixed(double value, int decimals) {
  std::vector<char> buffer(2048);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  return buffer.data();
}

// Reference for FormatPlain: printf's fixed text, with NaN written as "NAN", padded to the width.
std::string ReferencePlain(double value, int width, int decimals) {
  return Padded(std::isnan(value) ? "NAN" : PrintfFixed(value, decimals), width);
}

// Reference for FormatFixed: a NaN becomes width − 2 stars between two spaces, and the integer
// digits are grouped by thousands with the sign kept outside, so -1234567.5 at 1 decimal gives
// "-1,234,567.5".
std::string ReferenceFixed(double value, int width, int decimals) {
  if (std::isnan(value)) return " " + std::string(width > 2 ? width - 2 : 0, '*') + " ";
  std::string text = PrintfFixed(value, decimals);
  std::string sign;
  if (text.front() == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  // With 0 decimals, or for "inf", there is no point; std::min turns npos into the text's length,
  // so the whole text counts as the integer part.
  const std::size_t point = std::min(text.find('.'), text.size());
  const std::string integer = text.substr(0, point);
  std::string grouped;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // A comma goes before digit i when the digits left are a multiple of three: for "1234", i = 1
    // leaves 3, giving "1,234".
    if (i > 0 && (integer.size() - i) % 3 == 0) grouped += ',';
    grouped += integer[i];
  }
  return Padded(sign + grouped + text.substr(point), width);
}

// Reference for FormatEng: chooses the largest scale not above |value|, clamped to p…T, with zero
// on the blank unit. For 4.7e-6 the loop stops at k = 2, giving "4.7000u" at 4 decimals. The
// letter takes one column, so the number gets width − 1.
std::string ReferenceEng(double value, int width, int decimals) {
  const char* letters[] = {"p", "n", "u", "m", " ", "k", "M", "G", "T"};
  const double scales[] = {1e-12, 1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9, 1e12};
  int k = 4;
  if (value != 0.0) {
    k = 0;
    while (k < 8 && std::fabs(value) >= scales[k + 1])
      ++k;
  }
  return ReferenceFixed(value / scales[k], width - 1, decimals) + letters[k];
}

// 120 is wider than the formatter's own buffer.
constexpr std::array<int, 4> kWidths = {0, 7, 10, 120};

// `write` into a range of exactly the text's length gives the text; into one
// character less it reports that the text does not fit.
template <typename Write>
void ExpectWritesExactly(Write write, const std::string& expected) {
  // A buffer exactly as long as the expected text; fits.ptr marks where writing ended.
  std::vector<char> buffer(expected.size());
  const std::to_chars_result fits = write(buffer.data(), buffer.data() + buffer.size());
  ASSERT_EQ(fits.ec, std::errc());
  EXPECT_EQ(std::string(buffer.data(), fits.ptr), expected);
  if (expected.empty()) return;
  // Empty text is skipped above because its range cannot be shortened by one.
  const std::to_chars_result short_by_one = write(buffer.data(), buffer.data() + buffer.size() - 1);
  EXPECT_EQ(short_by_one.ec, std::errc::value_too_large);
}

// Twenty decimals and the %a hex form show the exact double that failed.
std::string Describe(double value, int width, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return PrintfFixed(value, 20) + " (" + text + "), width " + std::to_string(width) +
         ", decimals " + std::to_string(decimals);
}

// Compares all three formats for `value` at `decimals`, with every width.
void ExpectMatchesReference(double value, int decimals) {
  for (int width : kWidths) {
    EXPECT_EQ(FormatFixed(value, width, decimals), ReferenceFixed(value, width, decimals))
        << Describe(value, width, decimals);
    EXPECT_EQ(FormatPlain(value, width, decimals), ReferencePlain(value, width, decimals))
        << Describe(value, width, decimals);
    // The Eng reference gives NaN no text, so NaN is compared only in the fixed and plain forms.
    if (!std::isnan(value)) {
      EXPECT_EQ(FormatEng(value, width, decimals), ReferenceEng(value, width, decimals))
          << Describe(value, width, decimals);
    }
  }
}

void ExpectToCharsMatchesReference(double value, int width, int decimals) {
  SCOPED_TRACE(Describe(value, width, decimals));
  ExpectWritesExactly([&](char* f, char* l) { return FixedToChars(f, l, value, width, decimals); },
                      ReferenceFixed(value, width, decimals));
  ExpectWritesExactly([&](char* f, char* l) { return PlainToChars(f, l, value, width, decimals); },
                      ReferencePlain(value, width, decimals));
  if (!std::isnan(value)) {
    ExpectWritesExactly([&](char* f, char* l) { return EngToChars(f, l, value, width, decimals); },
                        ReferenceEng(value, width, decimals));
  }
}

// Checks six values: the value, the adjacent doubles above and below, and the negatives of all
// three.
void ExpectMatchesWithNeighbours(double value, int decimals) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double v : {value, std::nextafter(value, kInf), std::nextafter(value, -kInf)}) {
    ExpectMatchesReference(v, decimals);
    ExpectMatchesReference(-v, decimals);
  }
}

// A fixed seed makes each run draw the same values: mantissas in [1, 10) times 10^-25…10^25, with
// 0 to 12 decimals and a random sign.
TEST(NumberTextReference, RandomValuesOfEveryDecade) {
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> decade(-25, 25);
  std::uniform_int_distribution<int> places(0, 12);
  for (int i = 0; i < 6000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, decade(random));
    ExpectMatchesReference(random() % 2 == 0 ? value : -value, places(random));
  }
}

TEST(NumberTextReference, RandomBitPatterns) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> places(0, 10);
  for (int i = 0; i < 1000; ++i) {
    // Reinterpreting 64 random bits reaches subnormals, infinities, NaNs and the largest
    // exponents.
    const double value = std::bit_cast<double>(random());
    ExpectMatchesReference(value, places(random));
  }
}

TEST(NumberTextReference, ExactTiesRoundToEven) {
  // (2t + 1) / 2^(d + 1) times 10^d is an odd number of halves: a tie at d
  // decimals.
  std::mt19937_64 random(11);
  for (int d = 0; d <= 10; ++d) {
    std::uniform_int_distribution<std::int64_t> t(0, (std::int64_t{1} << (d + 12)));
    for (int i = 0; i < 150; ++i) {
      // With d = 1 and t = 2 this is 5/4 = 1.25, a tie at one decimal; a power-of-two denominator
      // keeps the value exact.
      const double tie = std::ldexp(2.0 * static_cast<double>(t(random)) + 1.0, -(d + 1));
      ExpectMatchesWithNeighbours(tie, d);
    }
  }
  for (double tie : {0.5, 1.5, 2.5, 0.125, 0.375, 999.5, 1234.5, 0.03125})
    for (int d = 0; d <= 5; ++d)
      ExpectMatchesWithNeighbours(tie, d);
}

TEST(NumberTextReference, DecimalHalfwayPointsAndPrefixCrossings) {
  std::mt19937_64 random(3);
  std::uniform_int_distribution<std::int64_t> digits(0, 99999999);
  for (int d = 0; d <= 9; ++d) {
    for (int i = 0; i < 150; ++i) {
      // x.xxxx5 at d decimals: the nearest doubles lie just either side.
      const double halfway = (static_cast<double>(digits(random)) + 0.5) / std::pow(10.0, d);
      ExpectMatchesWithNeighbours(halfway, d);
    }
  }
  // Where the scaled value reaches 2^24, and the last halves below it.
  for (int d = 0; d <= 9; ++d) {
    const double unit = std::pow(10.0, d);
    for (double scaled : {16777216.0, 16777215.5, 16777214.5, 8388607.5})
      ExpectMatchesWithNeighbours(scaled / unit, d);
  }
  for (int power = -15; power <= 15; ++power) {
    const double scale = std::pow(10.0, power);
    // Bases just below 1, 10, 100 and 1000, where rounding carries into an extra digit, checked
    // across every decade from 1e-15 to 1e15.
    for (double base : {999.99995, 999.999995, 999.5, 0.99999995, 1.0, 1000.0, 9.99995, 99.99995})
      for (int d : {0, 2, 4, 5})
        ExpectMatchesWithNeighbours(base * scale, d);
  }
}

TEST(NumberTextReference, ExtremesAndSpecialValues) {
  // Covers zero, the smallest subnormal and normal doubles, integers where doubles stop holding
  // every integer, the largest finite double, infinity and NaN.
  const double values[] = {0.0,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           1e-300,
                           1e-13,
                           4503599627370496.0,  // 2^52
                           9007199254740992.0,  // 2^53
                           1.8446744073709552e19,
                           1e15,
                           1.8446744073709552e15,  // 2^64 / 10^4
                           1e22,
                           1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double value : values)
    for (int d = 0; d <= 12; ++d)
      ExpectMatchesWithNeighbours(value, d);
}

TEST(NumberTextReference, WritingIntoARange) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> decade(-25, 25);
  std::uniform_int_distribution<int> places(0, 12);
  for (int i = 0; i < 500; ++i) {
    const double value = mantissa(random) * std::pow(10.0, decade(random));
    ExpectToCharsMatchesReference(i % 2 == 0 ? value : -value, kWidths[i % kWidths.size()],
                                  places(random));
  }
  // -0.0 prints as "-0.0000", so the minus sign must survive; a width of 400 is wider than the
  // formatter's buffer.
  for (double value : {0.0, -0.0, 1e300, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
    for (int width : {0, 2, 8, 400})
      ExpectToCharsMatchesReference(value, width, 4);
}

// The three appends add "   4.7000u" (Eng, width 10), then "H", then "   1,234.5" (Fixed, width
// 10), then "2.500" (Plain, exactly width 5).
TEST(NumberTextReference, AppendingExtendsTheText) {
  std::string line = "L 1=";
  AppendEng(line, 4.7e-6, 10, 4);
  line += "H";
  AppendFixed(line, 1234.5, 10, 1);
  AppendPlain(line, 2.5, 5, 3);
  EXPECT_EQ(line, "L 1=   4.7000uH   1,234.52.500");
}

}  // namespace
}  // namespace quarnel
