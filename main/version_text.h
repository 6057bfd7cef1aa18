// The version shown in the window caption.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel {

// "major.minor", the minor number padded with "0" to at least two digits:
// (1, 5) gives "1.05", (2, 123) gives "2.123".
std::string VersionText(std::uint16_t major, std::uint16_t minor);

// VersionText of the first two numbers of a "major.minor[.patch[.tweak]]"
// version; a version that cannot be read (missing numbers, other characters,
// a number above 65535) gives "65535.65535".
std::string VersionTextOf(std::string_view version);

}  // namespace quarnel
