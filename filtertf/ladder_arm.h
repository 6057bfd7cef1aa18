// One arm of a ladder: where it sits and the inductors and capacitors it is
// made of.
#pragma once

#include <cstdint>
#include <optional>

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
  // A coupling of a coupled-resonator ladder is named by the two resonators
  // it joins, "C 1-2" or "L 1-2": `number` is the one on the source's side
  // and `coupled_to` the other; an end coupling joins a resonator to the
  // source (0) or the load (n + 1): "C 0-1", "C 4-5". Absent for every
  // other arm.
  std::optional<int> coupled_to = std::nullopt;
};

// top-C: series coupling capacitors; top-L: series coupling inductors
// (filtertf/coupled_resonator.h).
enum class CouplingTopology : std::uint8_t { TopC, TopL };

// What a coupled-resonator ladder was designed for, so that it can be
// designed again around another resonator inductance (its parts rounded to
// a preferred series: filtertf/preferred_values.h).
struct CoupledOrigin {
  CouplingTopology topology = CouplingTopology::TopC;
  double ap = 0;   // dB
  double fc1 = 0;  // Hz, the passband edges
  double fc2 = 0;
};

}  // namespace quarnel
