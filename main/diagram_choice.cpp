#include "diagram_choice.h"

namespace quarnel {

DiagramChoice ChooseDiagram(FilterForm form, Characteristic characteristic, Termination termination,
                            bool dual_ladder, std::int32_t order) {
  DiagramChoice choice;
  choice.tp_button = termination == Termination::RR;
  choice.band_boxes = IsBandForm(form);

  const int form_index = static_cast<int>(form) - 1;  // 0 LPF … 3 BEF
  static constexpr int kSketches[4][2] = {{18, 19}, {22, 23}, {26, 27}, {30, 31}};
  choice.sketch = kSketches[form_index][characteristic == Characteristic::TW ? 1 : 0];

  // With a resistor at both ends the ladder begins with a shunt arm; its dual
  // form, and the 0-R ladder, begin with a series arm; the R-∞ ladder ends
  // with a shunt arm at the open output.
  const bool odd = (static_cast<std::uint32_t>(order) & 1U) != 0;
  const bool dual = dual_ladder && termination == Termination::RR;
  bool series_first_picture;
  if (odd) {
    series_first_picture = termination == Termination::ZeroR || dual;
  } else {
    series_first_picture = termination != Termination::RR || dual;
  }
  // Odd orders: Image1 … Image8; even orders: Image9 … Image16; two per form.
  choice.schematic = (odd ? 1 : 9) + 2 * form_index + (series_first_picture ? 1 : 0);
  return choice;
}

}  // namespace quarnel
