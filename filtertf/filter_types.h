// The vocabulary of a filter design that synthesis and analysis share: the
// form, characteristic and termination, the element arrays of the ladder, and
// the completed specification.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace quarnel {

enum class FilterForm : std::uint8_t { LPF = 1, HPF = 2, BPF = 3, BEF = 4 };
// Maximally flat (W-W, Butterworth), equal ripple (T-W, Chebyshev), elliptic
// (Cauer), maximally flat delay (Bessel, Thomson) and the steepest monotonic
// roll-off (Legendre, Papoulis' optimum L).
enum class Characteristic : std::uint8_t { WW = 1, TW = 2, Elliptic = 3, Bessel = 4, Legendre = 5 };
enum class Termination : std::uint8_t { RR = 1, RI = 2, ZeroR = 3 };  // R-R, R-∞, 0-R

inline bool IsBandForm(FilterForm f) {
  return f == FilterForm::BPF || f == FilterForm::BEF;
}

// The ladder order shown to the user for prototype order n: n, or 2n for BPF
// and BEF (each prototype element becomes a resonator of two parts).
inline std::int64_t DisplayedOrderOf(FilterForm form, std::int64_t n) {
  return IsBandForm(form) ? 2 * n : n;
}

struct Selections {
  FilterForm form = FilterForm::LPF;
  Characteristic characteristic = Characteristic::WW;
  Termination termination = Termination::RR;
};

// Element positions 1..200 are entries 0..199; one spare entry.
inline constexpr int kElementSlots = 201;
inline constexpr int kListedPositions = 200;
using ElementArray = std::array<double, kElementSlots>;

// The specification of a design once its inputs are complete. Frequencies in
// Hz, Z in Ω, Ap and As in dB; NaN is blank. Fc is the cutoff (LPF, HPF) or
// the centre frequency fo (BPF, BEF).
struct FilterSpec {
  FilterForm filter_form = FilterForm::LPF;
  Characteristic characteristic = Characteristic::WW;
  Termination termination = Termination::RR;

  static constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
  double ap = 0, as = 0, ws = 0, fc = 0, fs = 0, fb = 0;
  double fc1 = 0, fc2 = 0, fs1 = 0, fs2 = 0, z = 0;
};

}  // namespace quarnel
