#include "main/diagram_choice.h"

#include "filtertf/synthesis.h"

namespace quarnel {

DiagramChoice ChooseDiagram(FilterForm form, Characteristic characteristic, Termination termination,
                            bool dual_ladder, std::int32_t order) {
  DiagramChoice choice;
  choice.tp_button = termination == Termination::RR;
  choice.band_boxes = IsBandForm(form);

  const int form_index = static_cast<int>(form) - 1;  // 0 LPF … 3 BEF
  static constexpr int kSketches[4][2] = {{18, 19}, {22, 23}, {26, 27}, {30, 31}};
  choice.sketch = kSketches[form_index][characteristic == Characteristic::TW ? 1 : 0];

  const bool odd = (static_cast<std::uint32_t>(order) & 1U) != 0;
  const bool series_first = LadderStartsWithSeriesArm(termination, order, dual_ladder);
  // Odd orders: Image1 … Image8; even orders: Image9 … Image16; two per form,
  // the shunt-first picture before the series-first one.
  choice.schematic = (odd ? 1 : 9) + 2 * form_index + (series_first ? 1 : 0);
  return choice;
}

}  // namespace quarnel
