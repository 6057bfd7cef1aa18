// The design state: one filter design, shared by completion, order
// estimation, synthesis and the window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_arm.h"

namespace quarnel {

// The twelve edit boxes of the specification.
enum class Field : std::uint8_t { Ap, As, Ws, Fc, Fs, Z, Fo, Fb, Fc1, Fc2, Fs1, Fs2 };
inline constexpr std::array<Field, 12> kAllFields = {
    Field::Ap, Field::As, Field::Ws,  Field::Fc,  Field::Fs,  Field::Z,
    Field::Fo, Field::Fb, Field::Fc1, Field::Fc2, Field::Fs1, Field::Fs2};

// Short names of the fields: "ap", "as", "ws", "fc", "fs", "z", "fo", "fb",
// "fc1", "fc2", "fs1", "fs2".
const char* FieldShortName(Field f);

// The specification (selections of the radio buttons and the values of the
// boxes) and what the flow keeps between steps.
struct DesignState : FilterSpec {
  // T or π form of a doubly terminated ladder ("Ｔ/π端切換").
  bool dual_ladder = false;
  // Beyond the main window: the ladder order to design instead of the
  // estimated one (as shown, 2n for BPF and BEF), and the load resistance
  // (Ω) of an R-R all-pole ladder when it is not Z (filtertf/ladder_design.h).
  std::optional<std::int32_t> forced_order;
  std::optional<double> load_resistance;
  // A coupled-resonator band-pass ladder instead of the transformed one,
  // and its resonator inductance (H; none for the default).
  std::optional<CouplingTopology> coupling;
  std::optional<double> resonator_inductance;
  bool inputs_complete = false;

  // Text of the Fs or band-edge box when it last received the focus.
  std::string entered_text;

  // The orders of the last estimate: the prototype order n and the ladder
  // order shown for it (n, or 2n for BPF and BEF), which synthesis checks.
  std::int32_t prototype_order = 0;
  std::int32_t displayed_order = 0;
  // The order whose parity picks the schematic when the selections or the
  // dual form change before a new estimate: the prototype order of the last
  // calculation, or the displayed order that its synthesis refused; 0 before
  // the first one.
  std::int32_t schematic_order = 0;
};

}  // namespace quarnel
