// Any text: ParseNumber never throws, and what FormatEng writes of a finite
// result reads back to a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double v = quarnel::ParseNumber(text);
  if (std::isinf(v)) std::abort();
  if (!std::isnan(v)) {
    const double back = quarnel::ParseNumber(quarnel::FormatEng(v, 0, 5));
    if (std::isnan(back)) std::abort();
    (void)quarnel::FormatFixed(v, 12, 3);
  }
  return 0;
}
