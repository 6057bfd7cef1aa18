// Arbitrary field texts and selections through the whole flow of
// "定数計算": nothing may crash, throw out of the flow, or list a NaN or
// infinite element value.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "main/calc_flow.h"
#include "main/memory_seam.h"

namespace {

// No number shown may be a NaN or an infinity.
class FuzzSeam : public quarnel::MemorySeam {
 public:
  void AppendLine(const std::string& l) override {
    if (l.find("nan") != std::string::npos || l.find("inf") != std::string::npos) std::abort();
    MemorySeam::AppendLine(l);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t selector = data[0];
  quarnel::Selections sel;
  sel.form = static_cast<quarnel::FilterForm>(1 + (selector & 3));
  sel.characteristic = static_cast<quarnel::Characteristic>(1 + ((selector >> 2) & 1));
  sel.termination = static_cast<quarnel::Termination>(1 + ((selector >> 3) % 3));

  // The rest: twelve field texts separated by '|'.
  FuzzSeam seam;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t field = 0, start = 0;
  for (std::size_t i = 0; i <= text.size() && field < quarnel::kAllFields.size(); ++i) {
    if (i == text.size() || text[i] == '|') {
      seam.fields[quarnel::kAllFields[field++]] = text.substr(start, i - start);
      start = i + 1;
    }
  }

  quarnel::DesignState state;
  state.dual_ladder = (selector & 0x80) != 0;
  const quarnel::CalcOutcome out = quarnel::Recalculate(state, sel, seam, true);
  if (out.listed) {
    for (const quarnel::ListingRow& row : out.listed->rows) {
      for (const auto& v : {row.inductance, row.capacitance}) {
        if (v && !std::isfinite(*v)) std::abort();
      }
    }
  }
  return 0;
}
