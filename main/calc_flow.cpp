#include "main/calc_flow.h"

#include <cmath>

#include "common/checked_math.h"
#include "common/number_text.h"
#include "filtertf/filter_vocabulary.h"
#include "filtertf/order_estimate.h"
#include "filtertf/synthesis.h"
#include "main/diagram_choice.h"
#include "main/input_completion.h"

namespace quarnel {

void ReadSelections(DesignState& state, const Selections& selections, CalcSeam& seam) {
  state.filter_form = selections.form;
  state.characteristic = selections.characteristic;
  state.termination = selections.termination;
  seam.ClearResults();
  seam.ShowDiagram(ChooseDiagram(state, state.schematic_order));
}

DesignRequest RequestOf(const DesignState& state) {
  DesignRequest request;
  request.spec = state;
  request.dual = state.dual_ladder;
  request.forced_order = state.forced_order;
  request.load = state.load_resistance;
  request.coupling = state.coupling;
  request.resonator_inductance = state.resonator_inductance;
  return request;
}

std::optional<std::int32_t> ReportOrder(DesignState& state, CalcSeam& seam) {
  const OrderStep step = EstimateDesignOrder(RequestOf(state));
  if (step.refusal) {
    seam.ShowWarning(*step.refusal);
    return std::nullopt;
  }
  const OrderEstimate& estimate = step.estimate;
  state.prototype_order = estimate.prototype_order;
  state.displayed_order = estimate.displayed_order;
  state.schematic_order = estimate.prototype_order;
  for (const std::string& line : step.lines)
    seam.AppendLine(line);
  if (estimate.fault) RaiseFloatFault(*estimate.fault);
  return estimate.displayed_order;
}

std::optional<Synthesis> ListLadder(DesignState& state, CalcSeam& seam) {
  LadderStep step = SynthesizeDesignLadder(RequestOf(state), state.displayed_order);
  state.schematic_order = step.checked_order;
  if (step.order_accepted) state.prototype_order = step.checked_order;
  if (step.fault) RaiseFloatFault(*step.fault);
  if (step.refusal) {
    seam.ShowWarning(*step.refusal);
    return std::nullopt;
  }
  for (const std::string& line : step.synthesis->lines)
    seam.AppendLine(line);
  if (step.synthesis->warning) seam.ShowWarning(*step.synthesis->warning);
  return std::move(step.synthesis);
}

namespace {

// Completion, then, when the inputs are complete, order estimation, the
// diagram and synthesis. A fault ends it where it occurs; what was written
// before it stays, and the outcome names it.
CalcOutcome CompleteAndCalculate(DesignState& state, CalcSeam& seam, bool report_blanks) {
  CalcOutcome outcome;
  try {
    CompleteInputs(state, seam, report_blanks);
    outcome.inputs_complete = state.inputs_complete;
    if (!state.inputs_complete) return outcome;
    if (!ReportOrder(state, seam)) return outcome;
    // The schematic follows the parity of the prototype order n.
    seam.ShowDiagram(ChooseDiagram(state, state.prototype_order));
    if (std::optional<Synthesis> s = ListLadder(state, seam))
      outcome.listed = std::move(s->listing);
  } catch (const FloatError& e) {
    outcome.fault = e.fault();
  }
  return outcome;
}

}  // namespace

CalcOutcome Recalculate(DesignState& state, const Selections& selections, CalcSeam& seam,
                        bool report_blanks) {
  ReadSelections(state, selections, seam);
  return CompleteAndCalculate(state, seam, report_blanks);
}

CalcOutcome ToggleDualLadder(DesignState& state, const Selections& selections, CalcSeam& seam,
                             bool results_have_text) {
  state.dual_ladder = !state.dual_ladder;
  if (results_have_text) return Recalculate(state, selections, seam, true);
  seam.ShowDiagram(ChooseDiagram(state, state.schematic_order));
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

CalcOutcome EnterInField(DesignState& state, const Selections& selections, CalcSeam& seam,
                         Field box, const std::function<void()>& move_focus) {
  LinkEditedField(state, seam, box);
  // Complete before the focus moves, so that the next box records its
  // completed text.
  ReadSelections(state, selections, seam);
  CompleteInputs(state, seam, false);
  const bool last_box = box == Field::Fs2 || (box == Field::Z && !IsBandForm(selections.form));
  if (!last_box) move_focus();
  // The selections stand as read; the results box is still empty.
  return CompleteAndCalculate(state, seam, false);
}

}  // namespace quarnel
