// Runs a specification through the calculation flow of "定数計算", as the
// window would, and keeps what it produced.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "filtertf/ladder_circuit.h"
#include "main/calc_flow.h"
#include "main/calc_seam.h"
#include "main/design_state.h"
#include "main/memory_seam.h"

namespace quarnel::test_support {

struct DesignRun {
  DesignState state;
  MemorySeam seam;
  CalcOutcome outcome;
  std::optional<LadderCircuit> circuit;  // when a listing was written
};

// The band design of the overview as typed: Ap 0.5, As 40, fo 1k, fb 200,
// Ws 3, Z 50.
inline std::map<Field, std::string> OverviewBandFields() {
  return {{Field::Ap, "0.5"}, {Field::As, "40"}, {Field::Fo, "1k"},
          {Field::Fb, "200"}, {Field::Ws, "3"},  {Field::Z, "50"}};
}

// The choices beyond the main window's: the dual form, a forced order (as
// shown) and a load resistance.
struct DesignChoices {
  bool dual = false;
  std::optional<std::int32_t> order;
  std::optional<double> load;
  // A coupled-resonator ladder and its resonator inductance (H).
  std::optional<CouplingTopology> coupling = std::nullopt;
  std::optional<double> resonator_inductance = std::nullopt;
};

// `fields` as typed, with the choices.
inline DesignRun RunDesign(const Selections& selections, const std::map<Field, std::string>& fields,
                           const DesignChoices& choices) {
  DesignRun run;
  run.seam.fields = fields;
  run.state.dual_ladder = choices.dual;
  run.state.forced_order = choices.order;
  run.state.load_resistance = choices.load;
  run.state.coupling = choices.coupling;
  run.state.resonator_inductance = choices.resonator_inductance;
  run.outcome = Recalculate(run.state, selections, run.seam, true);
  if (run.outcome.listed) run.circuit = BuildLadderCircuit(run.state, *run.outcome.listed);
  return run;
}

// `fields` as typed; `dual` is the state of "Ｔ/π端切換".
inline DesignRun RunDesign(const Selections& selections, const std::map<Field, std::string>& fields,
                           bool dual = false) {
  return RunDesign(selections, fields, DesignChoices{dual, std::nullopt, std::nullopt});
}

}  // namespace quarnel::test_support
