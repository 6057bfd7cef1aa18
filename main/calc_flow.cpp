#include "main/calc_flow.h"

#include <cmath>

#include "common/checked_math.h"
#include "common/number_text.h"
#include "filtertf/synthesis.h"
#include "main/diagram_choice.h"
#include "main/input_completion.h"
#include "main/order_estimation.h"

namespace quarnel {

void ReadSelections(DesignState& state, const Selections& selections, CalcSeam& seam) {
  state.filter_form = selections.form;
  state.characteristic = selections.characteristic;
  state.termination = selections.termination;
  seam.ClearResults();
  seam.ShowDiagram(ChooseDiagram(state, state.order));
}

std::int32_t ReportOrder(DesignState& state, CalcSeam& seam) {
  const std::int32_t displayed = EstimateOrder(state);
  seam.AppendLine(OrderLine(displayed, state.reported_as));
  if (displayed > kLargestReportedOrder) return displayed;
  for (const std::string& line : TradeoffLines(state))
    seam.AppendLine(line);
  return displayed;
}

std::optional<Listing> ListLadder(DesignState& state, CalcSeam& seam) {
  const OrderCheck check = CheckOrder(state.filter_form, state.order);
  state.order = check.order;
  if (check.refusal) {
    seam.ShowWarning(std::string(*check.refusal));
    return std::nullopt;
  }
  state.l_values.fill(0.0);
  state.c_values.fill(0.0);
  state.load_ratio = 0;
  Synthesis s = Synthesize(state, state.dual_ladder, check.order);
  state.shunt_first = s.shunt_first;
  state.l_values = s.ladder.l;
  state.c_values = s.ladder.c;
  state.load_ratio = s.ladder.load_ratio;
  for (const std::string& line : s.lines)
    seam.AppendLine(line);
  if (s.warning) seam.ShowWarning(*s.warning);
  return std::move(s.listing);
}

namespace {

// Order estimation, the diagram, synthesis; a fault ends it where it occurs.
std::optional<Listing> RunCalculationSteps(DesignState& state, CalcSeam& seam) {
  const std::int32_t displayed = ReportOrder(state, seam);
  // The schematic follows the parity of the prototype order n.
  seam.ShowDiagram(ChooseDiagram(state, state.order));
  state.order = displayed;
  return ListLadder(state, seam);
}

}  // namespace

CalcOutcome Recalculate(DesignState& state, const Selections& selections, CalcSeam& seam,
                        bool report_blanks) {
  CalcOutcome outcome;
  try {
    ReadSelections(state, selections, seam);
    CompleteInputs(state, seam, report_blanks);
    outcome.inputs_complete = state.inputs_complete;
    if (state.inputs_complete) outcome.listed = RunCalculationSteps(state, seam);
  } catch (const FloatError& e) {
    outcome.fault = e.fault();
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

CalcOutcome EnterInField(DesignState& state, const Selections& selections, CalcSeam& seam,
                         Field box, const std::function<void()>& move_focus) {
  LinkEditedField(state, seam, box);
  // Complete before the focus moves, so that the next box records its
  // completed text.
  ReadSelections(state, selections, seam);
  CompleteInputs(state, seam, false);
  const bool last_box = box == Field::Fs2 || (box == Field::Z && !IsBandForm(selections.form));
  if (!last_box) move_focus();
  return Recalculate(state, selections, seam, false);
}

}  // namespace quarnel
