#include "app/calc_run.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "common/checked_math.h"
#include "filtertf/analysis_export.h"

namespace quarnel {
namespace {

// Writes a file through `write`; false when it could not be written.
template <typename Write>
bool WriteFile(const std::string& path, Write write) {
  std::ofstream file(path, std::ios::binary);
  write(file);
  file.close();
  return static_cast<bool>(file);
}

// The frequencies of an AC card: its points per decade (logarithmic) or its
// points in all (linear), from start to stop.
std::vector<double> CardFrequencies(const SpiceSweep& card) {
  if (!card.logarithmic)
    return SweepFrequencies(card.start, card.stop, std::max(card.points, 2), false);
  const double decades = std::log10(card.stop / card.start);
  const int points = std::max(2, static_cast<int>(std::ceil(decades * card.points - 1e-9)) + 1);
  return SweepFrequencies(card.start, card.stop, points, true);
}

std::vector<double> SweepOf(const CalcOptions& options) {
  if (!options.sweep) return {};
  return SweepFrequencies(options.sweep->start, options.sweep->stop, options.sweep->points,
                          options.sweep->logarithmic);
}

}  // namespace

CalcRun RunCalculation(const CalcOptions& options) {
  CalcRun run;
  for (const auto& [field, text] : options.texts)
    run.seam.SetFieldText(field, text);
  run.state.dual_ladder = options.dual;
  run.state.forced_order = options.order;
  run.state.load_resistance = options.load;
  run.state.coupling = options.topology;
  run.state.resonator_inductance = options.resonator_inductance;
  run.outcome = Recalculate(run.state, options.selections, run.seam, true);
  return run;
}

std::optional<std::string> UnexplainedRefusal(const CalcRun& run) {
  if (run.outcome.listed) return std::nullopt;
  if (run.outcome.fault)
    return std::string("the calculation stopped at an arithmetic fault (") +
           FloatFaultMessage(*run.outcome.fault) + ")";
  if (!run.seam.warnings.empty()) return std::nullopt;
  if (!run.outcome.inputs_complete) return std::string("the specification could not be completed");
  return std::string("the calculation refused the specification");
}

std::optional<LadderAnalysis> AnalyseListing(const CalcOptions& options, const CalcRun& run) {
  if (!run.outcome.listed) return std::nullopt;
  LadderAnalysis analysis;
  analysis.frequencies = SweepOf(options);
  try {
    // With --optimize the optimisation runs the Monte Carlo, on its own circuit.
    RealFilterOptions real = options.real;
    if (options.optimize) real.trials = 0;
    analysis.real = cli::RunRealFilter(BuildLadderCircuit(run.state, *run.outcome.listed),
                                       run.state, real, options.check, analysis.frequencies);
    if (options.optimize) {
      YieldOptimizationOptions how;
      how.real = options.real;
      how.target_yield = options.target_yield;
      if (run.state.coupling)
        how.coupled = CoupledLadderChoice{*run.state.coupling, run.state.resonator_inductance};
      analysis.optimization =
          OptimizeYield(run.state, run.state.prototype_order, options.dual, how);
      analysis.real->real.circuit = analysis.optimization->circuit;
      if (analysis.real->midband)
        analysis.real->midband = ComputeMidbandLoss(analysis.optimization->circuit, run.state);
    }
  } catch (const std::invalid_argument& e) {
    analysis.real_error = e.what();
    return analysis;
  }
  analysis.circuit = analysis.real->real.circuit;
  if (options.check) analysis.check = CheckSpecification(analysis.circuit, run.state);
  const SpiceSweep card = NetlistSweep(run.state, options.sweep);
  if (options.touchstone_file) {
    const std::vector<double> frequencies =
        options.sweep ? analysis.frequencies : CardFrequencies(card);
    analysis.touchstone_failed = !WriteFile(*options.touchstone_file, [&](std::ostream& file) {
      WriteTouchstone(file, analysis.circuit, frequencies);
    });
  }
  if (options.spice_file) {
    analysis.netlist_failed = !WriteFile(*options.spice_file, [&](std::ostream& file) {
      WriteSpiceNetlist(file, analysis.circuit, card);
    });
  }
  return analysis;
}

}  // namespace quarnel
