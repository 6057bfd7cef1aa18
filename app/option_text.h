// Option values of quarnel-calc are compared without regard to case
// ("--series E24" is "--series e24"); only ASCII letters fold, as the
// values are ASCII keys.
#pragma once

#include <cctype>
#include <string>

namespace quarnel::cli {

inline std::string AsciiLower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace quarnel::cli
