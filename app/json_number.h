// A number for quarnel-calc's JSON output: JSON has no NaN or infinity, so a
// figure that is not finite is written as null.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>

namespace quarnel::cli {

inline nlohmann::json JsonNumber(double v) {
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

}  // namespace quarnel::cli
