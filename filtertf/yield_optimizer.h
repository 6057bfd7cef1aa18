// The part list with the best yield: from a design, a preferred series, the
// parts' Q and tolerances, the search for the preferred values that pass
// the band-edge check in the most Monte Carlo trials, and, when even those
// fall short of a target yield, the smallest change that reaches it.
//
// The search has two stages. First the centred designs: the ladder is
// synthesized again for targets tighter than the design's (a smaller Ap,
// the passband edge moved outward, so that the stopband edge moves inward
// relative to it); the three whose ideal values, with the parts' Q and
// tolerances, pass in the most trials are kept, and the two that stand
// best the rounding to come (each tolerance widened by half a step of the
// series); the droop of lossy parts at the passband edge is part of those
// yields. Then the preferred values, from each of these starts: each part
// takes one of its neighbouring values of the series (two on each side of
// the centred value), one part at a time in the order of their
// sensitivity, then pairs of the most sensitive parts, as long as the
// candidate improves: more trials passed, or as many and the trials lying
// deeper inside the limits (so that the search moves towards the mask
// even where no trial passes). Every candidate is checked on the same
// draws (YieldEvaluator, common random numbers), and the search uses a
// first share of the trials; the few best candidates and the nearest-value
// part list are then checked on all of them, so the answer's yield is
// never below the nearest-value yield of the same draws (and when none
// passes in any trial, the answer is the nearest values). Everything
// depends on the seed alone, not on the number of threads.
//
// A coupled-resonator ladder (filtertf/coupled_resonator.h) is searched the
// same way, with its own centred designs: the coupled ladder designed again
// for each tighter target around the one preferred resonator inductance that
// rounding the listed ladder chooses (RoundCoupledCircuit), a design that is
// refused at a target being no candidate. The resonator inductors stay one
// value bought for every resonator; the search chooses the coupling and
// tuning capacitors (and the coupling inductors of top-L). With lossy parts
// the answer says what the optimised ladder loses at fo and the inductor Q
// that brings that under 1 dB: for a narrow band the parts' Q times the
// fractional bandwidth sets the loss and the rounding of the passband, which
// no choice of values removes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filtertf/coupled_resonator.h"
#include "filtertf/filter_types.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/monte_carlo.h"
#include "filtertf/preferred_values.h"
#include "filtertf/real_filter.h"

namespace quarnel {

// A coupled-resonator ladder in place of the band-pass transform's: its
// topology and the resonator inductance asked for (H; the design's default
// without one), as the listing was designed.
struct CoupledLadderChoice {
  CouplingTopology topology = CouplingTopology::TopC;
  std::optional<double> resonator_inductance;
};

struct YieldOptimizationOptions {
  // The series (required), Q, tolerances, distribution, trials (0: 10000)
  // and seed of the answer's Monte Carlo.
  RealFilterOptions real;
  double target_yield = 0.95;
  // Trials of the search's comparisons: the first ones of the answer's.
  std::int64_t search_trials = 1000;
  // Below the target, search the smallest change that reaches it (several
  // more searches; see YieldSuggestion).
  bool suggest = true;
  // Threads and progress (as RunMonteCarlo's; `total` is fixed for a run,
  // `done` rises to it); returning false cancels.
  MonteCarloControl control;
  // A coupled-resonator ladder (a BPF of an all-pole characteristic, R-R).
  std::optional<CoupledLadderChoice> coupled;
};

// One part of the answer's list, in the order of RoundCircuit.
struct OptimizedPart {
  std::string name;          // "L3", "C3"
  double ideal = 0;          // the listed value of the design
  double value = 0;          // the preferred value chosen
  double deviation_pct = 0;  // 100·(value − ideal)/ideal
  double tolerance_pct = 0;  // the part's tolerance
  double nearest = 0;        // the nearest preferred value to the ideal
};

// The margin of a band edge (dB; positive inside the limit): of the circuit
// at its nominal values, and the least over the trials.
struct EdgeMarginResult {
  std::string edge;  // "fc", "fs", "fc1", …
  double frequency = 0;
  bool passband = true;
  double nominal_db = 0;
  double worst_db = 0;
};

// How much a 1 % rise of a part's value moves the worst nominal margin
// (the least over the band edges), dB per %.
struct PartSensitivity {
  std::string name;
  double db_per_pct = 0;
};

// Combined: several of the others at once (YieldSuggestion::changes).
enum class SuggestionKind : std::uint8_t { None, Tolerance, Series, Order, Quality, Combined };

// The smallest change found that reaches the target, always a change of the
// inputs: tighter tolerances for the capacitors, the inductors or every
// part (the named parts), a finer series, a higher order, or parts of a
// higher Q, with tighter parts too (tried in that order, then every part
// two steps tighter). When none of these reaches it, changes combined,
// the cheapest first: the Q that the loss needs, every part tighter with
// the series that the tolerance needs, and a higher order. Its yield and
// part list are those that the optimisation gives with the changed inputs
// and the same seed (the same search run with them): what the user gets by
// making the change.
struct YieldSuggestion {
  SuggestionKind kind = SuggestionKind::None;
  // What the change is made of: {kind}, {Quality, Tolerance} for a higher
  // Q with tighter parts, and for Combined each of its changes (Quality,
  // Tolerance, Series, Order, in that order); empty for None. The fields
  // below that belong to a kind hold its change.
  std::vector<SuggestionKind> changes;
  std::string text;                       // one sentence, in English
  std::vector<std::string> parts;         // Tolerance: the parts to buy tighter
  double tolerance_pct = 0;               // their tolerance
  std::optional<PreferredSeries> series;  // Series
  std::int32_t order = 0;                 // Order: the displayed order
  double q_inductor = 0;                  // Quality: the parts' Q
  double q_capacitor = 0;
  double yield = 0;  // of the optimisation with the change
  double yield_low = 0;
  double yield_high = 0;
  std::vector<OptimizedPart> part_list;  // the part list it gives
  LadderCircuit circuit;                 // the circuit that reaches it
};

// The midband loss of a coupled ladder built with lossy parts: of the
// listed ladder, with the inductor Q for 1 dB there in all (MidbandQualityOf,
// the figures of the check), and of the optimised circuit.
struct MidbandLossNote {
  MidbandQuality listed;
  MidbandLoss optimised;
  double fractional_bandwidth = 0;  // fb/fo
  double inductor_q = 0;            // the parts' Q
  double capacitor_q = 0;
};

struct YieldOptimization {
  bool cancelled = false;
  std::vector<OptimizedPart> parts;
  LadderCircuit circuit;          // the optimised circuit, lossy as the options say
  LadderCircuit nearest_circuit;  // the listed circuit rounded to the nearest values
  std::int64_t trials = 0;
  std::int64_t passed = 0;
  double yield = 0;
  double yield_low = 0;
  double yield_high = 0;
  std::int64_t nearest_passed = 0;
  double nearest_yield = 0;  // the same draws
  double target_yield = 0;
  bool target_reached = false;
  std::vector<EdgeMarginResult> margins;
  std::vector<PartSensitivity> sensitivities;  // largest |db_per_pct| first
  std::optional<YieldSuggestion> suggestion;   // when the target is not reached
  std::optional<MidbandLossNote> midband;      // a coupled ladder of lossy parts
  std::int64_t evaluations = 0;                // candidates checked
};

// The listed ladder of `spec` at prototype order n (dual: the dual form of
// an R-R ladder; options.coupled: the coupled-resonator ladder), optimised
// as above. Throws std::invalid_argument for options that
// RealFilterOptionsError refuses, no series, a target outside (0, 1], parts
// beyond the preferred decades, and a coupled ladder that its design
// refuses.
YieldOptimization OptimizeYield(const FilterSpec& spec, std::int32_t order, bool dual,
                                const YieldOptimizationOptions& options);

}  // namespace quarnel
