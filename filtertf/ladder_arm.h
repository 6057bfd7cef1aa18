// One arm of a ladder: where it sits and the inductors and capacitors it is
// made of.
#pragma once

#include <cstdint>

namespace quarnel {

// A series arm sits in the signal line; a shunt arm goes from the line to
// ground.
enum class ArmPlacement : std::uint8_t { Series, Shunt };

// What an arm is made of. SeriesLC: inductor and capacitor in series;
// ParallelLC: inductor and capacitor in parallel. The two kinds of two
// resonators, which the band-pass and band-stop forms of elliptic ladders
// have, are a series LC branch (inductance, capacitance: its parts "a") and
// a parallel LC tank (inductance2, capacitance2: its parts "b"), joined
// - ResonatorsInParallel: side by side, each from one end of the arm to the
//   other (the band-pass image of a parallel LC tank, or the band-stop image
//   of one);
// - ResonatorsInSeries: one after the other (the band-pass or band-stop
//   image of a series LC).
enum class ArmKind : std::uint8_t {
  Inductor,
  Capacitor,
  SeriesLC,
  ParallelLC,
  ResonatorsInParallel,
  ResonatorsInSeries
};

// True for the kinds of two resonators.
inline bool HasTwoResonators(ArmKind kind) {
  return kind == ArmKind::ResonatorsInParallel || kind == ArmKind::ResonatorsInSeries;
}
// True when the arm has an inductor (its first one) and a capacitor.
inline bool HasInductor(ArmKind kind) {
  return kind != ArmKind::Capacitor;
}
inline bool HasCapacitor(ArmKind kind) {
  return kind != ArmKind::Inductor;
}

struct Arm {
  ArmPlacement placement = ArmPlacement::Series;
  ArmKind kind = ArmKind::Inductor;
  double inductance = 0;   // H; every kind but Capacitor
  double capacitance = 0;  // F; every kind but Inductor
  int number = 0;          // the listing's arm number: the arm's parts are "L"/"C" number
  // The parallel LC tank of the kinds of two resonators (H, F); 0 otherwise.
  double inductance2 = 0;
  double capacitance2 = 0;
};

}  // namespace quarnel
