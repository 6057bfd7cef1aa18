// The version text of the window caption.
#include "main/version_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace quarnel {
namespace {

TEST(VersionText, MinorNumberPaddedToTwoDigits) {
  struct Case {
    std::uint16_t major, minor;
    const char* text;
  };
  const Case cases[] = {{1, 23, "1.23"},
                        {1, 5, "1.05"},
                        {2, 123, "2.123"},
                        {1, 0, "1.00"},
                        {0, 9, "0.09"},
                        {10, 10, "10.10"},
                        {65535, 65535, "65535.65535"}};
  for (const Case& c : cases)
    EXPECT_EQ(VersionText(c.major, c.minor), c.text);
}

TEST(VersionText, OfTheProjectVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.0.0", "1.00"},          {"1.23.0.0", "1.23"},        {"2.123", "2.123"},
      {"1.5.7", "1.05"},          {"", "65535.65535"},         {"1", "65535.65535"},
      {"1.", "65535.65535"},      {"1.x", "65535.65535"},      {"a.1", "65535.65535"},
      {"1.70000", "65535.65535"}, {"1.2.3-rc", "65535.65535"}, {"-1.2", "65535.65535"},
  };
  for (const auto& [version, text] : cases)
    EXPECT_EQ(VersionTextOf(version), text) << '"' << version << '"';
}

}  // namespace
}  // namespace quarnel
