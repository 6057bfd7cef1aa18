#include "main/version_text.h"

#include <charconv>
#include <optional>

namespace quarnel {
namespace {

constexpr std::uint16_t kUnreadable = 0xFFFF;

// Reads one decimal number of at most 16 bits from the front of `text` and
// removes it.
std::optional<std::uint16_t> TakeNumber(std::string_view& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr == text.data() || value > 0xFFFF) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string VersionText(std::uint16_t major, std::uint16_t minor) {
  std::string minor_text = std::to_string(minor);
  if (minor_text.size() < 2) minor_text.insert(0, 2 - minor_text.size(), '0');
  return std::to_string(major) + "." + minor_text;
}

std::string VersionTextOf(std::string_view version) {
  std::string_view rest = version;
  const std::optional<std::uint16_t> major = TakeNumber(rest);
  std::optional<std::uint16_t> minor;
  if (major && !rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    minor = TakeNumber(rest);
  }
  // Whatever follows the minor number must be further ".number" parts.
  while (minor && !rest.empty()) {
    if (rest.front() != '.') {
      minor.reset();
      break;
    }
    rest.remove_prefix(1);
    if (!TakeNumber(rest)) minor.reset();
  }
  if (!minor) return VersionText(kUnreadable, kUnreadable);
  return VersionText(*major, *minor);
}

}  // namespace quarnel
