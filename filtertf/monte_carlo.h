// Monte Carlo analysis of the tolerances of a ladder's parts: the yield of
// the band-edge check and the spread of the loss over a sweep.
//
// Trial t draws its parts from its own random stream, seeded from the seed
// and t alone, so a run gives the same result bit for bit whatever the
// number of threads (with the same build, C library and instruction set;
// another instruction set may move a figure in its last bits). The losses
// are found by the SIMD kernel of ladder_kernel.h, many trials at once.
//
// The percentiles over the sweep are exact nearest-rank percentiles of the
// trials. The band-edge check runs first, once per trial, and keeps each
// trial's parts where they fit kPartsCacheBytes; the sweep then takes blocks
// of frequencies, each with the loss of every trial at its frequencies
// (about kSweepBlockBytes, at most kSweepBufferBytes for all threads
// together), whose percentiles are selected before the next block. Trials
// whose parts were not kept are drawn again from their streams. The memory
// is flat in the number of frequencies and of trials; a sweep takes at most
// kMaxSweepTrials trials.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/real_filter.h"

namespace quarnel {

// The memory of the sweep's blocks: each, and all of them together (the
// losses of every trial at one frequency at least, so the most trials that
// a sweep can take); the parts kept from the check.
inline constexpr std::int64_t kSweepBlockBytes = std::int64_t{1} << 20;
inline constexpr std::int64_t kSweepBufferBytes = std::int64_t{64} << 20;
inline constexpr std::int64_t kMaxSweepTrials = 8'000'000;
inline constexpr std::int64_t kPartsCacheBytes = std::int64_t{32} << 20;

// The loss over the trials at one frequency (dB; +infinity at a
// transmission zero).
struct LossSpread {
  double frequency = 0;  // Hz
  double min = 0;
  double p5 = 0;
  double p50 = 0;
  double p95 = 0;
  double max = 0;
};

struct MonteCarloResult {
  std::int64_t trials = 0;  // trials run
  std::int64_t passed = 0;  // trials whose every band edge passed
  double yield = 0;         // passed / trials
  double yield_low = 0;     // 95 % confidence interval (Wilson score)
  double yield_high = 0;
  std::vector<LossSpread> sweep;  // at the frequencies asked, in order
  bool cancelled = false;         // stopped by the progress callback
};

struct MonteCarloControl {
  int threads = 0;  // 0: every core
  // Called from the calling thread as soon as some work is done, then about
  // every 50 ms while it goes on (never twice with the same `done`), and
  // once at the end with done == total; returning false cancels the run
  // within about as long. `total` is the number of trials (a multiple of it
  // below 1000 trials), `done` the work done in those units: a share of the
  // trials' checks and of their sweep, whatever the order, the sweep or the
  // number of trials.
  std::function<bool(std::int64_t done, std::int64_t total)> progress;
};

// `options.trials` trials of `circuit` (the nominal circuit: rounded and
// lossy as wanted), each part drawn around its value with the options'
// tolerance and distribution. Each trial is checked at the design's band
// edges against Ap and As as CheckSpecification does (loss below the
// passband maximum, found on a grid over the passband refined by a
// parabola), and its loss is taken at `sweep_frequencies`. A cancelled run
// returns the yield of the trials checked so far and no sweep.
// Throws std::invalid_argument for options that RealFilterOptionsError
// refuses, no trials, and more than kMaxSweepTrials with a sweep.
MonteCarloResult RunMonteCarlo(const LadderCircuit& circuit, const FilterSpec& spec,
                               const RealFilterOptions& options,
                               std::span<const double> sweep_frequencies,
                               const MonteCarloControl& control = {});

// The pass or fail of one circuit by the Monte Carlo check.
bool MonteCarloCheckPasses(const LadderCircuit& circuit, const FilterSpec& spec);

// The 95 % Wilson score interval of a proportion of `passed` in `trials`.
struct Interval {
  double low = 0;
  double high = 0;
};
Interval WilsonInterval(std::int64_t passed, std::int64_t trials);

// The nearest-rank p-quantiles of `values`, one per p (0 < p ≤ 1): the
// value of rank ceil(p·N) of the N values in ascending order, as the Monte
// Carlo sweep takes them. +infinity ranks above every
// finite value. Throws std::invalid_argument for a NaN and
// std::logic_error for no values.
std::vector<double> NearestRankQuantiles(std::span<const double> values, std::span<const double> p);

// ---- Common random numbers ----
//
// A search for the best part values compares many circuits of one topology
// (the same arms, kinds, placements and part count; other values, another
// termination or Q). A YieldEvaluator draws the parts' deviations once, from
// the seed, and checks every candidate on those same draws, so that a
// difference of yield between two candidates is a difference of the
// circuits, not of the noise. The draws are RunMonteCarlo's: a candidate's
// yield is RunMonteCarlo's for the same circuit, options and seed.
//
//   const YieldEvaluator draws(nearest, spec, options);  // drawn once
//   for (const LadderCircuit& candidate : candidates)
//     results.push_back(draws.Evaluate(candidate));      // the same draws
//
// Evaluate checks the band edges alone (no sweep), on every core unless
// its control says otherwise, with the progress and cancel of
// RunMonteCarlo; it changes nothing in the evaluator, so several may run at
// once. YieldOptions::per_trial gives each trial's outcome and margins, for
// paired comparisons and sensitivities; YieldOptions::tolerances tries other
// tolerances on the same draws.

// What Evaluate computes besides the yield.
struct YieldOptions {
  // The tolerance of each part (fractions, in the evaluator's part order);
  // empty: the options' tolerance of inductors and capacitors.
  std::vector<double> tolerances;
  // Fill YieldEvaluation::passes and margins.
  bool per_trial = false;
  MonteCarloControl control;
};

struct YieldEvaluation {
  std::int64_t trials = 0;  // trials checked
  std::int64_t passed = 0;
  double yield = 0;
  double yield_low = 0;  // 95 % Wilson interval
  double yield_high = 0;
  bool cancelled = false;
  // With per_trial, for every trial: 1 when it passed, and its margin at
  // each band edge (Edges() order; trial-major, margins[t·edges + e]): the
  // dB by which its loss relative to the passband maximum lies inside the
  // edge's limit; negative where the edge fails, +infinity for a
  // transmission zero in the stopband, −infinity for one in the passband
  // and at every edge of a trial whose passband transmits nothing.
  std::vector<std::uint8_t> passes;
  std::vector<double> margins;
};

inline constexpr std::int64_t kMaxYieldDraws = std::int64_t{1} << 24;  // trials × parts

class YieldEvaluator {
 public:
  // Draws options.trials trials (options.seed, options.distribution) for
  // the parts of `topology`, to be checked against `spec`. Throws
  // std::invalid_argument as RunMonteCarlo does and for more than
  // kMaxYieldDraws draws.
  YieldEvaluator(const LadderCircuit& topology, const FilterSpec& spec,
                 const RealFilterOptions& options);

  std::int64_t Trials() const { return trials_; }
  // The parts in draw order: arm by arm from the source, inductor before
  // capacitor. PartName gives "L3", "C3" after the arm's number.
  std::size_t PartCount() const { return names_.size(); }
  const std::string& PartName(std::size_t part) const { return names_[part]; }
  std::size_t PartArm(std::size_t part) const { return arms_[part]; }
  bool IsInductor(std::size_t part) const { return inductor_[part]; }
  // The deviation z of a part in a trial, in [−1, 1]: the part is drawn as
  // value · (1 + tolerance · z).
  double Deviation(std::int64_t trial, std::size_t part) const {
    return z_[static_cast<std::size_t>(trial) * names_.size() + part];
  }
  const std::vector<BandEdge>& Edges() const { return edges_; }

  // The yield of `candidate` on the draws. Throws std::invalid_argument
  // when its arms differ from the topology's in number, kind or placement,
  // or the tolerances are not one per part from 0 to 1.
  YieldEvaluation Evaluate(const LadderCircuit& candidate, const YieldOptions& how = {}) const;

 private:
  LadderCircuit topology_;
  FilterSpec spec_;
  RealFilterOptions options_;
  std::int64_t trials_ = 0;
  std::vector<std::string> names_;
  std::vector<std::size_t> arms_;
  std::vector<bool> inductor_;
  std::vector<double> z_;
  std::vector<BandEdge> edges_;
};

}  // namespace quarnel
