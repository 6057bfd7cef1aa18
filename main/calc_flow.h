// The calculation flow that the radio buttons, "定数計算", "Ｔ/π端切換" and
// the Enter key start: selections in, inputs completed, and when they are
// complete, order estimation, diagram choice and synthesis.
#pragma once

#include <cstdint>
#include <optional>

#include "calc_seam.h"
#include "design_state.h"
#include "synthesis.h"

namespace quarnel {

// The radio buttons into the design state; clears the results and shows the
// schematic for the order of the last calculation.
void ReadSelections(DesignState& state, const Selections& selections, CalcSeam& seam);

// Order estimation, diagram choice with the prototype order, then synthesis
// with the displayed order. An arithmetic fault ends the run where it occurs
// and is dropped; what was already written stays. Returns the element
// listing when it was written.
std::optional<Listing> RunCalculation(DesignState& state, CalcSeam& seam);

struct CalcOutcome {
  bool inputs_complete = false;
  std::optional<Listing> listed;     // the listing, when one was written
  std::int32_t displayed_order = 0;  // as the report shows it, once estimated
};

// ReadSelections, CompleteInputs(report_blanks), and RunCalculation when the
// inputs are complete. Radio buttons pass report_blanks = false, "定数計算"
// passes true. Never throws an arithmetic fault.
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

}  // namespace quarnel
