// quarnel-calc's run: the calculation of the window on the options' texts,
// and the analysis of the listed ladder with the files it writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/calc_options.h"
#include "app/real_filter_cli.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/yield_optimizer.h"
#include "main/calc_flow.h"
#include "main/design_state.h"
#include "main/memory_seam.h"

namespace quarnel {

struct CalcRun {
  MemorySeam seam;
  DesignState state;
  CalcOutcome outcome;
};

// The flow of "定数計算" on the fields and selections of the options.
CalcRun RunCalculation(const CalcOptions& options);

// Why no listing was produced, or nothing when one was or when the flow
// showed a warning that says it.
std::optional<std::string> UnexplainedRefusal(const CalcRun& run);

// What the analysis of the listed ladder found; the sweep's points are
// analysed while they are written.
struct LadderAnalysis {
  std::vector<double> frequencies;  // of --sweep; none without it
  LadderCircuit circuit;            // as built: rounded and lossy when asked
  std::optional<SpecificationCheck> check;
  bool netlist_failed = false;
  bool touchstone_failed = false;
  std::optional<cli::RealFilterRun> real;
  std::optional<std::string> real_error;          // a part beyond the preferred decades
  std::optional<YieldOptimization> optimization;  // with --optimize; `circuit` is its circuit
};

// The analysis of the listing that `run` produced, with the --spice and
// --touchstone files written; nothing without a listing.
std::optional<LadderAnalysis> AnalyseListing(const CalcOptions& options, const CalcRun& run);

}  // namespace quarnel
