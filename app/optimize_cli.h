// quarnel-calc's --optimize: the yield optimisation's run, its text lines
// and its JSON member.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "filtertf/yield_optimizer.h"

namespace quarnel::cli {

// The help section on --optimize and --target-yield, for the footer.
extern const char* const kOptimizeHelp;

// The lines printed after the listing: the part list, the yields, the
// margins, the sensitivities and the suggestion.
std::vector<std::string> OptimizationLines(const YieldOptimization& o,
                                           const RealFilterOptions& options);

// The JSON member "optimization".
nlohmann::json OptimizationJson(const YieldOptimization& o);

}  // namespace quarnel::cli
