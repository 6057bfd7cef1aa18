// The design state: one filter design, shared by completion, order
// estimation, synthesis and the window.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace quarnel {

enum class FilterForm : std::uint8_t { LPF = 1, HPF = 2, BPF = 3, BEF = 4 };
enum class Characteristic : std::uint8_t { WW = 1, TW = 2 };  // maximally flat, equal ripple
enum class Termination : std::uint8_t { RR = 1, RI = 2, ZeroR = 3 };  // R-R, R-∞, 0-R

inline bool IsBandForm(FilterForm f) {
  return f == FilterForm::BPF || f == FilterForm::BEF;
}

// The twelve edit boxes of the specification.
enum class Field : std::uint8_t { Ap, As, Ws, Fc, Fs, Z, Fo, Fb, Fc1, Fc2, Fs1, Fs2 };
inline constexpr std::array<Field, 12> kAllFields = {
    Field::Ap, Field::As, Field::Ws,  Field::Fc,  Field::Fs,  Field::Z,
    Field::Fo, Field::Fb, Field::Fc1, Field::Fc2, Field::Fs1, Field::Fs2};

// Short names of the fields: "ap", "as", "ws", "fc", "fs", "z", "fo", "fb",
// "fc1", "fc2", "fs1", "fs2".
const char* FieldShortName(Field f);

// Element positions 1..200 are entries 0..199; one spare entry.
inline constexpr int kElementSlots = 201;
inline constexpr int kListedPositions = 200;
using ElementArray = std::array<double, kElementSlots>;

struct Selections {
  FilterForm form = FilterForm::LPF;
  Characteristic characteristic = Characteristic::WW;
  Termination termination = Termination::RR;
};

struct DesignState {
  // Selections (radio buttons).
  FilterForm filter_form = FilterForm::LPF;
  Characteristic characteristic = Characteristic::WW;
  Termination termination = Termination::RR;

  // T or π form of a doubly terminated ladder ("Ｔ/π端切換").
  bool dual_ladder = false;
  bool inputs_complete = false;
  // The prototype starts with the shunt capacitor C1 at the source end.
  bool shunt_first = false;

  // Specification; NaN is blank. Fc is the cutoff (LPF, HPF) or the centre
  // frequency fo (BPF, BEF).
  static constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
  double ap = 0, as = 0, ws = 0, fc = 0, fs = 0, fb = 0;
  double fc1 = 0, fc2 = 0, fs1 = 0, fs2 = 0, z = 0;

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
