// What the analysis tests share: the programs they run, as the build found
// them (empty when one is missing), infinity and 2π.
#pragma once

#include <limits>
#include <string>

#include "common/math_constants.h"

namespace quarnel {

inline const std::string kCalc = QUARNEL_CALC_PATH;
inline const std::string kPython = QUARNEL_SYSTEM_PYTHON;
inline const std::string kNgspice = QUARNEL_NGSPICE_PATH;

inline constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace quarnel
