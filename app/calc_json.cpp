// quarnel-calc's JSON object: fields, lines, warnings, the listing, the
// circuit, the check, the filter as built and the sweep.
#include "app/calc_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/optimize_cli.h"
#include "main/design_json.h"

namespace quarnel {
namespace {

// The same for the JSON member: always a reason when nothing was listed.
nlohmann::json NoListingReason(const CalcRun& run) {
  if (run.outcome.listed) return nullptr;
  if (const std::optional<std::string> reason = UnexplainedRefusal(run)) return *reason;
  return run.outcome.inputs_complete ? "the specification was refused with a warning"
                                     : "the specification is incomplete";
}

// Everything of the JSON object but the sweep.
nlohmann::json ResultJson(const CalcOptions& options, const CalcRun& run,
                          const std::optional<LadderAnalysis>& analysis) {
  nlohmann::json out = CalculationJson(run.state, run.seam, run.outcome);
  out["no_listing_reason"] = NoListingReason(run);
  if (!run.outcome.listed || !analysis) return out;
  // Without the circuit as built (a part beyond the preferred decades) there
  // is no circuit to give.
  if (analysis->real) out["circuit"] = CircuitJson(analysis->circuit);
  if (analysis->check) out["check"] = CheckJson(*analysis->check);
  if (options.real_asked && analysis->real)
    out["real"] = cli::RealFilterJson(*analysis->real, options.real);
  if (analysis->optimization) out["optimization"] = cli::OptimizationJson(*analysis->optimization);
  return out;
}

}  // namespace

void WriteJson(const CalcOptions& options, const CalcRun& run,
               const std::optional<LadderAnalysis>& analysis, Output& out) {
  std::string text = JsonText(ResultJson(options, run, analysis), 2);
  // The Monte Carlo's spread over the sweep is written into it point by point.
  const cli::RealFilterRun* real = analysis && analysis->real ? &*analysis->real : nullptr;
  const auto line = [&out](const std::string& s) {
    out.Line(s);
    return !out.failed();
  };
  if (!options.sweep || !analysis || !analysis->real) {
    cli::WriteJsonLines(text, real, line);
    return;
  }
  // Reopen the object: drop its closing "\n}".
  text.resize(text.size() - 2);
  cli::WriteJsonLines(text + ",\n  \"sweep\": {\n    \"spacing\": \"" +
                          (options.sweep->logarithmic ? "log" : "lin") + "\",\n    \"points\": [",
                      real, line);
  const std::vector<double>& frequencies = analysis->frequencies;
  for (std::size_t i = 0; i < frequencies.size() && !out.failed(); ++i) {
    const std::string point =
        JsonText(SweepPointJson(AnalyzeLadder(analysis->circuit, frequencies[i])), -1);
    out.Line("      " + point + (i + 1 < frequencies.size() ? "," : ""));
  }
  out.Line("    ]\n  }\n}");
}

}  // namespace quarnel
