#include "calc_flow.h"

#include <cmath>

#include "checked_math.h"
#include "diagram_choice.h"
#include "input_completion.h"
#include "number_text.h"
#include "order_estimation.h"
#include "synthesis.h"

namespace quarnel {

void ReadSelections(DesignState& state, const Selections& selections, CalcSeam& seam) {
  state.filter_form = selections.form;
  state.characteristic = selections.characteristic;
  state.termination = selections.termination;
  seam.ClearResults();
  seam.ShowDiagram(ChooseDiagram(state, state.order));
}

std::optional<Listing> RunCalculation(DesignState& state, CalcSeam& seam) {
  try {
    const std::int32_t displayed = EstimateOrder(state, seam);
    // The schematic follows the parity of the prototype order n.
    seam.ShowDiagram(ChooseDiagram(state, state.order));
    state.order = displayed;
    return Synthesize(state, seam);
  } catch (const FloatError&) {
    // The run ends at the faulting step; what was shown so far stays.
    return std::nullopt;
  }
}

CalcOutcome Recalculate(DesignState& state, const Selections& selections, CalcSeam& seam,
                        bool report_blanks) {
  CalcOutcome outcome;
  try {
    ReadSelections(state, selections, seam);
    CompleteInputs(state, seam, report_blanks);
    outcome.inputs_complete = state.inputs_complete;
    if (state.inputs_complete) outcome.listed = RunCalculation(state, seam);
  } catch (const FloatError&) {
  }
  return outcome;
}

CalcOutcome ToggleDualLadder(DesignState& state, const Selections& selections, CalcSeam& seam,
                             bool results_have_text) {
  state.dual_ladder = !state.dual_ladder;
  if (results_have_text) return Recalculate(state, selections, seam, true);
  seam.ShowDiagram(ChooseDiagram(state, state.order));
  return {};
}

void LinkEditedField(DesignState& state, CalcSeam& seam, Field box) {
  const std::string text = seam.FieldText(box);
  if (text == state.entered_text) return;
  const double v = ParseNumber(text);
  if (std::isnan(v)) return;

  if (box == Field::Fs) {
    // Ws is derived again from the frequencies instead of moving fs back.
    seam.SetFieldText(Field::Ws, "");
    return;
  }
  struct Link {
    Field box;
    Field mirror;
    bool clears_fb;
  };
  static constexpr Link kLinks[] = {{Field::Fc1, Field::Fc2, true},
                                    {Field::Fc2, Field::Fc1, true},
                                    {Field::Fs1, Field::Fs2, false},
                                    {Field::Fs2, Field::Fs1, false}};
  for (const Link& link : kLinks) {
    if (link.box != box) continue;
    if (std::isnan(state.fc)) return;  // no centre frequency: edges stay
    const Real mirror = Real(state.fc) * state.fc / v;
    seam.SetFieldText(link.mirror, FormatEng(mirror.value(), 0, 5));
    if (link.clears_fb) seam.SetFieldText(Field::Fb, "");
    seam.SetFieldText(Field::Ws, "");
    return;
  }
}

}  // namespace quarnel
