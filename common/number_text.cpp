#include "common/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    // The text without its separators, copied only when it has some.
    std::string_view rest = Trim(text);
    std::string cleaned;
    if (rest.find_first_of(", ") != std::string_view::npos) {
      cleaned.reserve(rest.size());
      for (char c : rest) {
        if (c != ',' && c != ' ') cleaned.push_back(c);
      }
      rest = cleaned;
    }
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

std::optional<double> ParseWholeNumber(std::string_view text) noexcept {
  std::size_t n = 0;
  while (n < text.size() && IsNumberChar(text[n]))
    ++n;
  const std::string_view suffix = text.substr(n);
  if (!suffix.empty()) {
    const std::optional<char32_t> letter = FirstCodePoint(suffix);
    if (!letter || !PrefixSlot(*letter)) return std::nullopt;
    // The letter must be all that follows, in its shortest encoding.
    const std::size_t length = *letter < 0x80 ? 1 : *letter < 0x800 ? 2 : *letter < 0x10000 ? 3 : 4;
    if (length != suffix.size()) return std::nullopt;
  }
  const double value = ParseNumber(text);
  if (std::isnan(value)) return std::nullopt;
  return value;
}

namespace {

// Fixed notation of a double whose rounded value fits 64 bits, computed
// exactly from its binary form: value = m · 2^e, the digits are
// m · 10^decimals · 2^e rounded half to even, as std::to_chars rounds.
constexpr int kMaxFastDecimals = 9;
constexpr std::array<std::uint64_t, kMaxFastDecimals + 1> kPowersOfTen = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// |value| · 10^decimals rounded half to even into `q`; false when the exact
// path does not take the value (too many decimals, not finite, 2^52 and
// above, or a result beyond 64 bits).
bool ExactScaledDigits(double value, int decimals, std::uint64_t& q) {
  if (decimals < 0 || decimals > kMaxFastDecimals || !std::isfinite(value)) return false;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;  // subnormal
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  if (e >= 0) return false;  // 2^52 and above: the general path
  __extension__ using U128 = unsigned __int128;
  const U128 scaled = U128{m} * kPowersOfTen[static_cast<std::size_t>(decimals)];  // < 2^83
  const int shift = -e;
  if (shift < 64) {
    // The usual case: the bits shifted out fit one word. Half to even,
    // without a branch on the digits.
    const U128 whole = scaled >> shift;
    const std::uint64_t rest = static_cast<std::uint64_t>(scaled) << (64 - shift);
    const std::uint64_t half = std::uint64_t{1} << 63;
    const auto low = static_cast<std::uint64_t>(whole);
    const U128 rounded = whole + (static_cast<unsigned>(rest > half) |
                                  (static_cast<unsigned>(rest == half) & low & 1));
    if ((rounded >> 64) != 0) return false;
    q = static_cast<std::uint64_t>(rounded);
    return true;
  }
  U128 r = 0;
  if (shift < 100) {
    r = scaled >> shift;
    // The bits shifted out, moved to the top, where a half is the top bit
    // alone.
    const U128 rest = scaled << (128 - shift);
    const U128 half = U128{1} << 127;
    r += static_cast<unsigned>(rest > half) | (static_cast<unsigned>(rest == half) & (r & 1));
  }  // else scaled < 2^83 is far below half a unit: r stays 0
  if ((r >> 64) != 0) return false;
  q = static_cast<std::uint64_t>(r);
  return true;
}

// "00" … "99": two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the `count` low digits of `digits`, zero-filled, backwards so that
// they end just before `end`; returns the start. Inlined, so that a count
// known where it is called unrolls.
[[gnu::always_inline]] inline char* WriteDigitsBackwards(char* end, std::uint64_t digits,
                                                         int count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    const std::size_t pair = 2 * static_cast<std::size_t>(digits % 100);
    end[0] = kDigitPairs[pair];
    end[1] = kDigitPairs[pair + 1];
    digits /= 100;
  }
  if (count == 1) *--end = static_cast<char>('0' + digits % 10);
  return end;
}

int DigitCount(std::uint64_t digits) {
  int count = 1;
  for (; digits >= 1000; digits /= 1000)
    count += 3;
  return count + (digits >= 10 ? 1 : 0) + (digits >= 100 ? 1 : 0);
}

// Writes `digits`, `count` of them (DigitCount), with a ',' between groups
// of three when `grouped`, backwards so that they end just before `end`;
// returns the start.
[[gnu::noinline]] char* WriteIntegerBackwards(char* end, std::uint64_t digits, int count,
                                              bool grouped) {
  if (grouped) {
    for (; count > 3; count -= 3) {
      end = WriteDigitsBackwards(end, digits % 1000, 3);
      *--end = ',';
      digits /= 1000;
    }
  }
  return WriteDigitsBackwards(end, digits, count);
}

// Writes `count` spaces from `first` (padding ≤ 8 that the text then
// fills up to eight characters at once); returns their end.
char* WritePadding(char* first, long long count, long long text_length) {
  if (count <= 8 && count + text_length >= 8) {
    // Eight spaces at once; the text overwrites those past the padding.
    std::memcpy(first, "        ", 8);
    return first + count;
  }
  for (long long i = 0; i < count; ++i)
    *first++ = ' ';
  return first;
}

// The fixed text of q / 10^kDecimals (q from ExactScaledDigits), grouped or
// plain, right-justified to `width`, then `suffix`: the division by a
// constant and the unrolled digits of the decimals cost less than the rest
// of the number.
template <int kDecimals>
std::to_chars_result ExactTextToChars(char* first, char* last, bool negative, std::uint64_t q,
                                      int width, bool grouped, std::string_view suffix) {
  constexpr std::uint64_t kUnit = kPowersOfTen[kDecimals];
  const std::uint64_t integer = q / kUnit;
  const std::uint64_t fraction = q % kUnit;
  const int digits =
      integer < 1000 ? 1 + (integer >= 10 ? 1 : 0) + (integer >= 100 ? 1 : 0) : DigitCount(integer);
  const long long length = (negative ? 1 : 0) + digits + (grouped ? (digits - 1) / 3 : 0) +
                           (kDecimals > 0 ? 1 + kDecimals : 0);
  const long long padding = width > length ? width - length : 0;
  const auto suffix_length = static_cast<long long>(suffix.size());
  if (last - first < padding + length + suffix_length) return {last, std::errc::value_too_large};
  first = WritePadding(first, padding, length);
  char* end = first + length;
  if constexpr (kDecimals > 0) {
    end = WriteDigitsBackwards(end, fraction, kDecimals);
    *--end = '.';
  }
  if (integer < 10) {
    *--end = static_cast<char>('0' + integer);
  } else if (integer < 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * integer], 2);
  } else if (integer < 1000) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (integer % 100)], 2);
    *--end = static_cast<char>('0' + integer / 100);
  } else {
    end = WriteIntegerBackwards(end, integer, digits, grouped);
  }
  if (negative) *--end = '-';
  first += length;
  for (char c : suffix)
    *first++ = c;
  return {first, std::errc()};
}

// "%.<decimals>f" by std::to_chars, for what the exact path does not take.
std::string ToCharsFixed(double value, int decimals) {
  // Large enough for the widest fixed double (309 digits) and 400 decimals.
  std::array<char, 800> buffer;
  const int places = decimals < 0 ? 0 : (decimals > 400 ? 400 : decimals);
  const auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, places);
  return ec == std::errc() ? std::string(buffer.data(), ptr) : std::string("?");
}

// FormatFixed's text for values the exact path does not take.
std::string GeneralFixed(double value, int decimals) {
  std::string text = ToCharsFixed(value, decimals);
  // p: 1-based position of the decimal separator (or just behind the last
  // digit when there are no decimals).
  const long long len = static_cast<long long>(text.size());
  const long long p = decimals != 0 ? len - decimals : len + 1;
  const long long groups = value >= 0 ? (p - 2) / 3 : (p - 3) / 3;
  for (long long i = 1; i <= groups; ++i) {
    text.insert(static_cast<std::size_t>(p - 3 * i - 1), 1, ',');
  }
  return text;
}

// Writes `text` right-justified to `width`, then `suffix`, into
// [first, last); std::errc::value_too_large when it does not fit.
std::to_chars_result WritePadded(char* first, char* last, std::string_view text, int width,
                                 std::string_view suffix) {
  const auto length = static_cast<long long>(text.size());
  const long long padding = width > length ? width - length : 0;
  const long long room = last - first;
  if (room < padding + length + static_cast<long long>(suffix.size())) {
    return {last, std::errc::value_too_large};
  }
  first = std::fill_n(first, padding, ' ');
  first = std::copy(text.begin(), text.end(), first);
  first = std::copy(suffix.begin(), suffix.end(), first);
  return {first, std::errc()};
}

// The text of a value the exact path does not take, written as
// FixedTextToChars writes it; out of line, so that the exact path stays small.
[[gnu::noinline]] std::to_chars_result GeneralTextToChars(char* first, char* last, double value,
                                                          int width, int decimals, bool grouped,
                                                          std::string_view suffix) {
  const std::string text = grouped ? GeneralFixed(value, decimals) : ToCharsFixed(value, decimals);
  return WritePadded(first, last, text, width, suffix);
}

// |value| · 10^kDecimals rounded half to even into `q`, from its double
// estimate t: below 2^24, t is off the exact product by at most 2^-29, so
// that its rounding is the exact one unless t is within 2^-27 of a half,
// which the exact path then decides. False also for what the estimate does
// not take (t from 2^24 on, infinities, NaN, or arithmetic in a wider
// format than double).
template <int kDecimals>
bool EstimatedScaledDigits(double value, std::uint64_t& q) {
#if FLT_EVAL_METHOD == 0
  constexpr double kScale = static_cast<double>(kPowersOfTen[kDecimals]);  // exact
  const double t = std::fabs(value) * kScale;
  if (!(t < 0x1p24)) return false;
  const double rounded = (t + 0x1p52) - 0x1p52;  // half to even below 2^52
  if (!(std::fabs(t - rounded) < 0.5 - 0x1p-27)) return false;
  q = static_cast<std::uint64_t>(rounded);
  return true;
#else
  (void)value;
  (void)q;
  return false;
#endif
}

// One function per count of decimals, out of line: inlined into the
// dispatch, all of them would make it save and restore every register.
template <int kDecimals>
[[gnu::noinline]] std::to_chars_result FixedTextOf(char* first, char* last, double value, int width,
                                                   bool grouped, std::string_view suffix) {
  std::uint64_t q = 0;
  if (!EstimatedScaledDigits<kDecimals>(value, q) && !ExactScaledDigits(value, kDecimals, q))
    return GeneralTextToChars(first, last, value, width, kDecimals, grouped, suffix);
  return ExactTextToChars<kDecimals>(first, last, std::signbit(value), q, width, grouped, suffix);
}

// The fixed text of a value that is not NaN, grouped or plain,
// right-justified, then `suffix`.
std::to_chars_result FixedTextToChars(char* first, char* last, double value, int width,
                                      int decimals, bool grouped, std::string_view suffix) {
  switch (decimals) {
    case 0:
      return FixedTextOf<0>(first, last, value, width, grouped, suffix);
    case 1:
      return FixedTextOf<1>(first, last, value, width, grouped, suffix);
    case 2:
      return FixedTextOf<2>(first, last, value, width, grouped, suffix);
    case 3:
      return FixedTextOf<3>(first, last, value, width, grouped, suffix);
    case 4:
      return FixedTextOf<4>(first, last, value, width, grouped, suffix);
    case 5:
      return FixedTextOf<5>(first, last, value, width, grouped, suffix);
    case 6:
      return FixedTextOf<6>(first, last, value, width, grouped, suffix);
    case 7:
      return FixedTextOf<7>(first, last, value, width, grouped, suffix);
    case 8:
      return FixedTextOf<8>(first, last, value, width, grouped, suffix);
    case 9:
      return FixedTextOf<9>(first, last, value, width, grouped, suffix);
    default:
      return GeneralTextToChars(first, last, value, width, decimals, grouped, suffix);
  }
}

std::to_chars_result StarsToChars(char* first, char* last, int width) {
  const std::string stars(width > 2 ? static_cast<std::size_t>(width) - 2 : 0, '*');
  return WritePadded(first, last, " " + stars + " ", 0, {});
}

// Appends what `write` writes, through a buffer on the stack for ordinary
// texts and through one of the text's own size when it is longer.
template <typename Write>
void AppendWritten(std::string& out, Write write) {
  std::array<char, 96> buffer;
  std::to_chars_result r = write(buffer.data(), buffer.data() + buffer.size());
  if (r.ec == std::errc()) {
    out.append(buffer.data(), r.ptr);
    return;
  }
  std::string long_text(64, '\0');
  do {
    long_text.resize(long_text.size() * 4);
    r = write(long_text.data(), long_text.data() + long_text.size());
  } while (r.ec != std::errc());
  out.append(long_text.data(), r.ptr);
}

constexpr std::array<double, 9> kEngScales = {1e-12, 1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9, 1e12};
constexpr std::string_view kEngLetters = "pnum kMGT";

// The prefix of a value: the index into kEngScales and kEngLetters.
std::size_t EngPrefix(double value) {
  // Choosing the prefix is an ordered comparison: NaN is an invalid operation.
  if (std::isnan(value)) RaiseFloatFault(FloatFault::InvalidOperation);
  if (value == 0.0) return 4;
  const double magnitude = std::fabs(value);
  std::size_t k = 0;
  while (k < 8 && magnitude >= kEngScales[k + 1])
    ++k;
  return k;
}

// The usual value of a listing: four decimals, below 1000 after rounding (no
// group separator), written as FixedTextToChars writes it with `letter` as
// its suffix, right-justified to `width`; nullptr where the general path
// decides (another value, or too little room).
char* ShortFourDecimals(char* first, char* last, double scaled, int width, char letter) {
  std::uint64_t q = 0;
  if (!EstimatedScaledDigits<4>(scaled, q) || q >= 10000000) return nullptr;
  const auto digits = static_cast<std::uint32_t>(q);
  const std::uint32_t integer = digits / 10000;
  const std::uint32_t fraction = digits % 10000;
  const bool negative = std::signbit(scaled);
  const long long length =
      (negative ? 1 : 0) + 1 + (integer >= 10 ? 1 : 0) + (integer >= 100 ? 1 : 0) + 5;  // ".dddd"
  const long long padding = width > length ? width - length : 0;
  if (last - first < padding + length + 1) return nullptr;
  first = WritePadding(first, padding, length);
  char* end = first + length;
  std::memcpy(end - 2, &kDigitPairs[2 * (fraction % 100)], 2);
  std::memcpy(end - 4, &kDigitPairs[2 * (fraction / 100)], 2);
  end[-5] = '.';
  char* p = end - 5;
  if (integer >= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (integer % 100)], 2);
    *--p = static_cast<char>('0' + integer / 100);
  } else if (integer >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * integer], 2);
  } else {
    *--p = static_cast<char>('0' + integer);
  }
  if (negative) *--p = '-';
  *end = letter;
  return end + 1;
}

}  // namespace

std::to_chars_result PlainToChars(char* first, char* last, double value, int width, int decimals) {
  if (std::isnan(value)) return WritePadded(first, last, "NAN", width, {});
  return FixedTextToChars(first, last, value, width, decimals, false, {});
}

std::to_chars_result FixedToChars(char* first, char* last, double value, int width, int decimals) {
  if (std::isnan(value)) return StarsToChars(first, last, width);
  return FixedTextToChars(first, last, value, width, decimals, true, {});
}

std::to_chars_result EngToChars(char* first, char* last, double value, int width, int decimals) {
  const std::size_t k = EngPrefix(value);
  const double scaled = value / kEngScales[k];
  if (decimals == 4) {
    if (char* end = ShortFourDecimals(first, last, scaled, width - 1, kEngLetters[k]))
      return {end, std::errc()};
  }
  return FixedTextToChars(first, last, scaled, width - 1, decimals, true, kEngLetters.substr(k, 1));
}

void AppendPlain(std::string& out, double value, int width, int decimals) {
  AppendWritten(out, [&](char* first, char* last) {
    return PlainToChars(first, last, value, width, decimals);
  });
}

void AppendFixed(std::string& out, double value, int width, int decimals) {
  AppendWritten(out, [&](char* first, char* last) {
    return FixedToChars(first, last, value, width, decimals);
  });
}

void AppendEng(std::string& out, double value, int width, int decimals) {
  AppendWritten(out, [&](char* first, char* last) {
    return EngToChars(first, last, value, width, decimals);
  });
}

std::string FormatPlain(double value, int width, int decimals) {
  std::string text;
  AppendPlain(text, value, width, decimals);
  return text;
}

std::string FormatDecimal(double value, int decimals) {
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
  return FormatPlain(value, 0, decimals);
}

std::string FormatFixed(double value, int width, int decimals) {
  std::string text;
  AppendFixed(text, value, width, decimals);
  return text;
}

std::string FormatEng(double value, int width, int decimals) {
  std::string text;
  AppendEng(text, value, width, decimals);
  return text;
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
