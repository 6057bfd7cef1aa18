#include "common/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "common/checked_math.h"

namespace quarnel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsControlOrSpace(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsControlOrSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsControlOrSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decodes the first UTF-8 code point of `s`; nullopt for a malformed sequence.
std::optional<char32_t> FirstCodePoint(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (s.size() < static_cast<std::size_t>(extra) + 1) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

// The two prefix lists, read in groups of eight: the letter at 1-based place q
// stands for slot (q - 1) mod 8; a repeated letter counts at its first place.
constexpr std::u32string_view kHalfWidthPrefixes = U"pnumkMgtPNUmKMGT";
constexpr std::u32string_view kFullWidthPrefixes =
    U"ｐｎｕｍｋＭｇｔＰＮＵｍＫＭＧＴＰＮμｍＫＭＧＴ";

std::optional<int> PrefixSlot(char32_t c) {
  for (std::u32string_view list : {kHalfWidthPrefixes, kFullWidthPrefixes}) {
    const std::size_t q = list.find(c);
    if (q != std::u32string_view::npos) return static_cast<int>(q % 8);
  }
  return std::nullopt;
}

// Strict text-to-double: [sign] digits with at most one '.' and at least one
// digit, then optionally 'E'/'e', [sign], at least one digit. A magnitude
// beyond the double range fails; one below it reads as zero.
std::optional<double> ConvertNumber(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t mantissa_begin = i;
  std::size_t digits = 0;
  bool seen_point = false;
  // Decimal magnitude bookkeeping, for telling overflow from underflow.
  long long first_nonzero_exponent = 0;
  bool seen_nonzero = false;
  long long integer_digits = 0;
  long long fraction_position = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      ++digits;
      if (seen_point)
        ++fraction_position;
      else
        ++integer_digits;
      if (c != '0' && !seen_nonzero) {
        seen_nonzero = true;
        first_nonzero_exponent = seen_point ? 1 - fraction_position : integer_digits;
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < s.size()) {
    if (s[i] != 'E' && s[i] != 'e') return std::nullopt;
    ++i;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponent_negative = s[i] == '-';
      ++i;
    }
    if (i == s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (!IsDigit(s[i])) return std::nullopt;
      if (exponent < 100000000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (!seen_nonzero) return negative ? -0.0 : 0.0;

  // from_chars takes no leading '+'; give it the number without its sign.
  std::string_view body = s.substr(mantissa_begin);
  double value = 0.0;
  const auto [ptr, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // The leading significant digit's place as a power of ten, plus one.
    const long long magnitude = first_nonzero_exponent + exponent;
    if (magnitude > 0) return std::nullopt;  // beyond the largest double
    value = 0.0;                             // below the smallest: underflow
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

double ParseNumber(std::string_view text) noexcept {
  try {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : Trim(text)) {
      if (c != ',' && c != ' ') cleaned.push_back(c);
    }
    std::string_view rest(cleaned);
    std::size_t n = 0;
    while (n < rest.size() && IsNumberChar(rest[n]))
      ++n;
    const std::string_view number = rest.substr(0, n);
    const std::string_view suffix = Trim(rest.substr(n));

    const std::optional<double> converted = ConvertNumber(number);
    if (!converted) return kNaN;
    if (suffix.empty()) return *converted;

    const std::optional<char32_t> letter = FirstCodePoint(suffix);
    if (!letter) return *converted;
    const std::optional<int> slot = PrefixSlot(*letter);
    if (!slot) return *converted;
    // The smaller prefixes divide and the larger ones multiply: dividing by
    // 1e12 is not the same double operation as multiplying by 1e-12.
    static constexpr std::array<double, 8> kPowers = {1e12, 1e9, 1e6, 1e3, 1e3, 1e6, 1e9, 1e12};
    const Real value(*converted);
    const Real scaled = *slot < 4 ? value / kPowers[static_cast<std::size_t>(*slot)]
                                  : value * kPowers[static_cast<std::size_t>(*slot)];
    return scaled.value();
  } catch (...) {
    return kNaN;
  }
}

std::string FormatPlain(double value, int width, int decimals) {
  std::string text;
  if (std::isnan(value)) {
    text = "NAN";
  } else {
    // Large enough for the widest fixed double (309 digits) and 400 decimals.
    std::array<char, 800> buffer{};
    const int places = decimals < 0 ? 0 : (decimals > 400 ? 400 : decimals);
    const auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, places);
    text = ec == std::errc() ? std::string(buffer.data(), ptr) : std::string("?");
  }
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::string FormatFixed(double value, int width, int decimals) {
  if (std::isnan(value)) {
    std::string stars = " ";
    while (static_cast<int>(stars.size()) < width - 1)
      stars.push_back('*');
    stars.push_back(' ');
    return stars;
  }
  std::string text = FormatPlain(value, 0, decimals);
  // p: 1-based position of the decimal separator (or just behind the last
  // digit when there are no decimals).
  const long long len = static_cast<long long>(text.size());
  const long long p = decimals != 0 ? len - decimals : len + 1;
  const long long groups = value >= 0 ? (p - 2) / 3 : (p - 3) / 3;
  for (long long i = 1; i <= groups; ++i) {
    text.insert(static_cast<std::size_t>(p - 3 * i - 1), 1, ',');
  }
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::string FormatEng(double value, int width, int decimals) {
  static constexpr std::array<const char*, 9> kLetters = {"p", "n", "u", "m", " ",
                                                          "k", "M", "G", "T"};
  static constexpr std::array<double, 9> kScales = {1e-12, 1e-9, 1e-6, 1e-3, 1.0,
                                                    1e3,   1e6,  1e9,  1e12};
  std::size_t k = 4;
  const Real v(value);
  if (!(v == 0.0)) {
    const Real magnitude = Abs(v);
    k = 0;
    // An ordered comparison: a NaN value raises the invalid operation here.
    while (k < 8 && magnitude >= kScales[k + 1])
      ++k;
  }
  return FormatFixed(value / kScales[k], width - 1, decimals) + kLetters[k];
}

std::string PadLeft(std::string_view text, int width) {
  static constexpr int kMaxPadding = 160;
  long long count = static_cast<long long>(width) - static_cast<long long>(text.size());
  if (count < 0) count = 0;
  if (count > kMaxPadding) count = kMaxPadding;
  std::string out(static_cast<std::size_t>(count), ' ');
  out.append(text);
  return out;
}

}  // namespace quarnel
