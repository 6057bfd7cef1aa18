// The calculation flow that the radio buttons, "定数計算", "Ｔ/π端切換" and
// the Enter key start: selections in, inputs completed, and when they are
// complete, order estimation, diagram choice and synthesis.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "common/checked_math.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/ladder_design.h"
#include "filtertf/synthesis.h"
#include "main/calc_seam.h"
#include "main/design_state.h"

namespace quarnel {

// The radio buttons into the design state; clears the results and shows the
// schematic for the order of the last calculation.
void ReadSelections(DesignState& state, const Selections& selections, CalcSeam& seam);

// The design request of the state: its specification, dual form, forced
// order and load.
DesignRequest RequestOf(const DesignState& state);

// Order estimation with its report (EstimateDesignOrder): the orders go to
// the state (the prototype order n also as the schematic's order), the
// report lines to the seam. Returns the displayed order, or nothing when no
// order is designed: the refusal is then shown as a warning. Throws
// FloatError; the lines written before the fault stay.
std::optional<std::int32_t> ReportOrder(DesignState& state, CalcSeam& seam);

// Synthesis of state.displayed_order (SynthesizeDesignLadder): a refused
// order or ladder is shown as a warning; otherwise the listing lines go to
// the seam, then the warning about unequal terminations. The order that the
// check stopped at becomes the schematic's order, and an accepted one the
// prototype order. Returns the synthesis when it was listed. Throws
// FloatError.
std::optional<Synthesis> ListLadder(DesignState& state, CalcSeam& seam);

// The circuit of the listing that the last synthesis of `state` wrote.
inline LadderCircuit BuildLadderCircuit(const DesignState& state, const Listing& listing) {
  return BuildLadderCircuit(state, state.prototype_order, listing);
}

struct CalcOutcome {
  bool inputs_complete = false;
  std::optional<Listing> listed;    // the listing, when one was written
  std::optional<FloatFault> fault;  // the arithmetic fault that ended the run, if one did
};

// ReadSelections, CompleteInputs(report_blanks), and when the inputs are
// complete order estimation, the diagram choice with the prototype order and
// synthesis with the displayed order. Radio buttons pass report_blanks =
// false, "定数計算" passes true. Never throws an arithmetic fault: one ends
// the run where it occurs, what was written before it stays, and the outcome
// names it.
CalcOutcome Recalculate(DesignState& state, const Selections& selections, CalcSeam& seam,
                        bool report_blanks);

// "Ｔ/π端切換": inverts the dual form; with text in the results box the whole
// calculation of "定数計算" follows, otherwise only the schematic changes.
CalcOutcome ToggleDualLadder(DesignState& state, const Selections& selections, CalcSeam& seam,
                             bool results_have_text);

// Enter in an edit box, before completion runs: a changed stopband frequency
// of LPF/HPF clears Ws; a changed band edge moves its geometric mirror about
// the centre frequency and clears fb (passband edges) and Ws. `box` is the box
// in which Enter was pressed; its text is compared with state.entered_text.
// Throws FloatError when the typed edge is 0 (the mirror divides by it).
void LinkEditedField(DesignState& state, CalcSeam& seam, Field box);

// Enter in the edit box `box`: links the edited field, reads the selections,
// completes the inputs without reporting blanks, calls `move_focus` unless
// `box` is the last box of the form (Z for LPF and HPF, fs2 for BPF and
// BEF), then completes the completed boxes again (their written-back values
// arrive rounded, and a warning of the first completion shows again) and,
// when they are complete, calculates. Throws FloatError when linking fails
// (a band edge of 0); nothing else runs then.
CalcOutcome EnterInField(DesignState& state, const Selections& selections, CalcSeam& seam,
                         Field box, const std::function<void()>& move_focus);

}  // namespace quarnel
