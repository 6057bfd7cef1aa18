// The design state: one filter design, shared by completion, order
// estimation, synthesis and the window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "filtertf/filter_types.h"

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
  bool inputs_complete = false;
  // The prototype starts with the shunt capacitor C1 at the source end.
  bool shunt_first = false;

  // Text of the Fs or band-edge box when it last received the focus.
  std::string entered_text;

  // Ladder order: prototype order n, or the displayed order just before
  // synthesis.
  std::int32_t order = 0;
  // Load over source resistance when the ends cannot be equal; 0 otherwise.
  double load_ratio = 0;
  ElementArray l_values{};
  ElementArray c_values{};

  // Order report figures; they keep their values between calculations.
  double reported_as = 0, reported_ws = 0, reported_ap = 0;
};

}  // namespace quarnel
