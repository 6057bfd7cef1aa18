// Monte Carlo analysis of the tolerances of a ladder's parts: the yield of
// the band-edge check and the spread of the loss over a sweep.
//
// Trial t draws its parts from its own random stream, seeded from the seed
// and t alone, so a run gives the same result bit for bit whatever the
// number of threads (with the same build and C library).
//
// The percentiles over the sweep are streamed: each frequency keeps the
// exact minimum and maximum and a histogram of the loss in bins of
// kLossBinDb (1e-4 dB) up to 10 dB, and of a relative width of
// kLossBinRelative (1e-5) beyond. A percentile is the nearest-rank sample's
// bin centre, clamped to the minimum and maximum, so it lies within
// max(0.5e-4 dB, 0.5e-5·|loss|) of the exact nearest-rank percentile of
// the trials. The memory per frequency grows with the spread of the loss
// over the bin width, not with the number of trials.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/real_filter.h"

namespace quarnel {

inline constexpr double kLossBinDb = 1e-4;
inline constexpr double kLossBinRelative = 1e-5;

// The streamed distribution of a loss in dB; +infinity is a transmission
// zero and ranks above every finite loss.
class LossHistogram {
 public:
  LossHistogram() = default;
  LossHistogram(const LossHistogram&) = delete;
  LossHistogram& operator=(const LossHistogram&) = delete;
  LossHistogram(LossHistogram&&) = default;
  LossHistogram& operator=(LossHistogram&&) = default;

  // Throws std::invalid_argument for NaN.
  void Add(double loss_db);
  void Merge(const LossHistogram& other);
  std::int64_t Count() const { return count_; }
  double Min() const { return min_; }  // +infinity when empty
  double Max() const { return max_; }  // −infinity when empty
  // The p-quantile (0 < p ≤ 1) by nearest rank: the value of rank
  // ceil(p·N) of the N values in ascending order, to the accuracy above.
  // Throws std::logic_error when empty.
  double Quantile(double p) const;

 private:
  static constexpr int kPageBits = 10;
  using Page = std::array<std::uint32_t, std::size_t{1} << kPageBits>;
  std::map<std::int64_t, Page> pages_;
  std::int64_t count_ = 0;
  std::int64_t infinite_ = 0;
  double min_ = std::numeric_limits<double>::infinity();
  double max_ = -std::numeric_limits<double>::infinity();
  double max_finite_ = -std::numeric_limits<double>::infinity();
  std::int64_t last_page_key_ = 0;
  Page* last_page_ = nullptr;
};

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
  // Called now and then from the calling thread with the trials done;
  // returning false cancels the run.
  std::function<bool(std::int64_t done, std::int64_t total)> progress;
};

// `options.trials` trials of `circuit` (the nominal circuit: rounded and
// lossy as wanted), each part drawn around its value with the options'
// tolerance and distribution. Each trial is checked at the design's band
// edges against Ap and As as CheckSpecification does (loss below the
// passband maximum, found on a grid over the passband refined by a
// parabola), and its loss is taken at `sweep_frequencies`.
// Throws std::invalid_argument for options that RealFilterOptionsError
// refuses or no trials.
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

}  // namespace quarnel
