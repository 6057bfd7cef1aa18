// Ladder synthesis: the normalized low-pass prototypes, frequency and
// impedance scaling to LPF/HPF/BPF/BEF, and the element listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/checked_math.h"
#include "filtertf/filter_types.h"
#include "filtertf/ladder_arm.h"

namespace quarnel {

// Messages of the synthesis driver.
inline constexpr const char* kOrderTooLarge = "次数が大きすぎます。";
inline constexpr const char* kBandOrderOdd = "BPF, BEF の次数は偶数であること。";
inline constexpr const char* kOrderInvalid = "次数が不正。";
// A characteristic without a prototype for the selected termination.
inline constexpr const char* kNoPrototype =
    "この振幅特性では、この終端条件の回路を設計できません。";

// Prototype values of order n (1..400) for |ap| dB, placed by the prototype
// layout into the arrays (which the caller has cleared). PrototypeTWRR also
// sets load_ratio for even n.
struct Ladder {
  ElementArray l{};
  ElementArray c{};
  double load_ratio = 0;
};
void PrototypeWWRR(Ladder& ladder, std::int32_t n, double ap);
void PrototypeWWRI(Ladder& ladder, std::int32_t n, double ap);
void PrototypeWW0R(Ladder& ladder, std::int32_t n, double ap);
void PrototypeTWRR(Ladder& ladder, std::int32_t n, double ap);
void PrototypeTWRI(Ladder& ladder, std::int32_t n, double ap);
void PrototypeTW0R(Ladder& ladder, std::int32_t n, double ap);

// True when the prototype of this termination and order starts with the
// shunt capacitor C1 at the source end.
bool PrototypeShuntFirst(Termination termination, std::int32_t n);

// True when the ladder as listed and drawn starts with a series arm at the
// source: a series-first prototype, or the dual form of an R-R ladder (which
// also covers the R-R ladder turned end for end).
bool LadderStartsWithSeriesArm(Termination termination, std::int32_t n, bool dual_ladder);

// How one normalized prototype element (g, at 1 Ω and 1 rad/s) becomes
// parts of the form, for impedance z (Ω), cutoff or centre frequency fc and
// bandwidth fb (Hz): one part for LPF and HPF, a resonator for BPF and BEF.
// A value that underflows to 0 raises FloatError (Underflow): 0 means "no
// element".
struct ResonatorValues {
  double l = 0;  // H
  double c = 0;  // F
};
class ElementScaling {
 public:
  ElementScaling(double z, double fc, double fb);
  double LowPassInductance(double g) const;             // of an inductor: g·z/ω
  double LowPassCapacitance(double g) const;            // of a capacitor: g/(z·ω)
  double HighPassCapacitance(double g) const;           // of an inductor: 1/(g·z·ω)
  double HighPassInductance(double g) const;            // of a capacitor: z/(g·ω)
  ResonatorValues BandPassOfInductor(double g) const;   // a series LC
  ResonatorValues BandPassOfCapacitor(double g) const;  // a parallel LC
  ResonatorValues BandStopOfInductor(double g) const;   // a parallel LC
  ResonatorValues BandStopOfCapacitor(double g) const;  // a series LC

 private:
  Real z_;
  Real w_;   // 2π·fc
  Real wb_;  // 2π·fb
};

// Scaling in place (n is the prototype order).
void ScaleLPF(Ladder& ladder, std::int32_t n, double z, double fc);
void ScaleHPF(Ladder& ladder, std::int32_t n, double z, double fc);
void ScaleBPF(Ladder& ladder, std::int32_t n, double z, double fo, double fb, bool shunt_first);
void ScaleBEF(Ladder& ladder, std::int32_t n, double z, double fo, double fb, bool shunt_first);

// One line of the element listing: the inductance and capacitance listed
// under `number`; absent elements are nullopt.
struct ListingRow {
  int number = 0;
  std::optional<double> inductance;   // H
  std::optional<double> capacitance;  // F
};

// What the listing shows: the rows in the order written, and the load
// resistance when the ends are unequal. `reversed` marks the ladder turned
// end for end (even-order T-W with R-R in its dual form); `dual` the dual
// (series-first) form of a doubly terminated ladder.
//
// A ladder synthesized as a circuit (filtertf/ladder_design.h) is listed by
// its arms instead, numbered 1, 2, … from the source, one line per arm with
// its parts "L k" and "C k"; an arm of two resonators takes two lines, its
// series LC "L ka", "C ka" and its parallel LC "L kb", "C kb". `rows` is then
// empty, and `load` the load resistance when it is not the source's.
struct Listing {
  std::optional<double> load;  // Ω
  std::vector<ListingRow> rows;
  bool dual = false;
  bool reversed = false;
  std::vector<Arm> arms;  // H, F; a listing of arms when not empty
  // What a coupled-resonator ladder's arms were designed for; absent for
  // every other listing.
  std::optional<CoupledOrigin> coupled;
};

Listing ListElements(const Ladder& ladder, double z, bool dual_ladder, Termination termination);
std::vector<std::string> ListingLines(const Listing& listing);

// Text of the warning about unequal terminations for a form.
std::string UnequalTerminationWarning(FilterForm form);

// The prototype order n for a displayed ladder order (n, or 2n for BPF and
// BEF), or the message that refuses it. `order` is where the check stopped:
// the displayed order when it is refused as too large or odd, n otherwise.
struct OrderCheck {
  std::int32_t order = 0;
  std::optional<std::string_view> refusal;
};
OrderCheck CheckOrder(FilterForm form, std::int32_t displayed_order);

// A synthesized ladder: the scaled element arrays, their listing and its
// lines, and the warning about unequal terminations when it applies.
struct Synthesis {
  std::int32_t order = 0;  // prototype order n
  bool shunt_first = false;
  Ladder ladder;
  Listing listing;
  std::vector<std::string> lines;
  std::optional<std::string> warning;
};

// Computes the prototype of order n (1..400) for the specification, scales
// it to the form, and lists it (in its dual form when `dual_ladder`).
// Arithmetic faults propagate as FloatError; a characteristic without a
// prototype for the termination (kNoPrototype) is std::invalid_argument.
Synthesis Synthesize(const FilterSpec& spec, bool dual_ladder, std::int32_t n);

}  // namespace quarnel
