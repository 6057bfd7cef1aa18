// Completion and validation of the typed specification.
#pragma once

#include "main/calc_seam.h"
#include "main/design_state.h"

namespace quarnel {

// Reads the boxes of the selected form into the state, derives what follows
// from them, writes each derived value back as FormatEng(value, 0, 5), and
// sets state.inputs_complete. Blank fields are reported (" was blank") only
// when report_blanks is set; "Must be Ws>1.0" and "fc1 = fc2" always. An
// arithmetic fault ends it silently, keeping what was written so far.
void CompleteInputs(DesignState& state, CalcSeam& seam, bool report_blanks);

}  // namespace quarnel
