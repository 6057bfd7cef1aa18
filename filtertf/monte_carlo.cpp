#include "filtertf/monte_carlo.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/math_constants.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/two_port.h"

namespace quarnel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---- Histogram bins ----

// Losses up to this (dB) fall in bins of kLossBinDb; beyond, in bins of
// the leading 17 bits of the double's significand, whose relative width is
// from 2^-18 to 2^-17.
constexpr double kLinearLimitDb = 10.0;
constexpr std::int64_t kLinearKeys = 100000;  // kLinearLimitDb / kLossBinDb
constexpr int kDroppedBits = 52 - 17;

std::int64_t HighBits(double v) {
  return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(v) >> kDroppedBits);
}

std::int64_t BinKey(double loss) {
  const double a = std::fabs(loss);
  if (a <= kLinearLimitDb) return std::llround(loss / kLossBinDb);
  const std::int64_t k = kLinearKeys + 1 + HighBits(a) - HighBits(kLinearLimitDb);
  return loss < 0 ? -k : k;
}

double BinCentre(std::int64_t key) {
  const std::int64_t a = key < 0 ? -key : key;
  if (a <= kLinearKeys) return static_cast<double>(key) * kLossBinDb;
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(a - kLinearKeys - 1 + HighBits(kLinearLimitDb)) << kDroppedBits) |
      (std::uint64_t{1} << (kDroppedBits - 1));
  const double v = std::bit_cast<double>(bits);
  return key < 0 ? -v : v;
}

// ---- Random streams ----

std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// SplitMix64, started from the seed and the trial number.
class TrialRandom {
 public:
  TrialRandom(std::uint64_t seed, std::uint64_t trial)
      : state_(Mix(seed ^ Mix(trial + 0x632BE59BD9B4E019ULL))) {}
  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    return Mix(state_);
  }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
  // Standard normal cut at ±3 (Marsaglia's polar method; a draw beyond 3 is
  // drawn again).
  double NormalWithin3() {
    for (;;) {
      const double u = 2 * Uniform() - 1;
      const double v = 2 * Uniform() - 1;
      const double s = u * u + v * v;
      if (s >= 1 || s == 0) continue;
      const double z = u * std::sqrt(-2 * std::log(s) / s);
      if (std::fabs(z) <= 3) return z;
    }
  }

 private:
  std::uint64_t state_;
};

double DrawFactor(TrialRandom& random, double tol, ToleranceDistribution distribution) {
  if (distribution == ToleranceDistribution::Uniform) return 1 + tol * (2 * random.Uniform() - 1);
  return 1 + (tol / 3) * random.NormalWithin3();
}

// ---- The check of one trial ----

// The passband grid: θ from 0 (the band edge) to π/2 (the prototype's
// zero frequency), omega = cos θ, which spaces equal-ripple peaks evenly.
struct CheckPlan {
  const FilterSpec* spec = nullptr;
  std::vector<BandEdge> edges;
  int grid = 0;
  int branches = 1;
  std::vector<double> frequencies[2];  // per branch, per grid point

  double Omega(int i) const { return i == grid ? 0.0 : std::cos((kPi / 2) * i / grid); }
};

CheckPlan MakeCheckPlan(const LadderCircuit& circuit, const FilterSpec& spec) {
  CheckPlan plan;
  plan.spec = &spec;
  plan.edges = DesignBandEdges(spec);
  plan.grid = std::max(64, 16 * std::max<std::int32_t>(circuit.prototype_order, 1));
  plan.branches = IsBandForm(spec.filter_form) ? 2 : 1;
  for (int i = 0; i <= plan.grid; ++i) {
    const std::array<double, 2> f = PrototypeToFrequencies(spec, plan.Omega(i));
    plan.frequencies[0].push_back(f[0]);
    plan.frequencies[1].push_back(f[1]);
  }
  return plan;
}

// The smallest loss in the passband: the best grid point, refined by the
// vertex of the parabola through it and its neighbours.
double PassbandMinimumLoss(const LossEvaluator& circuit, const CheckPlan& plan,
                           std::vector<double>& loss) {
  double best = kInfinity;
  loss.resize(static_cast<std::size_t>(plan.grid) + 1);
  for (int b = 0; b < plan.branches; ++b) {
    circuit.LossDb(plan.frequencies[b], loss);
    int best_i = -1;
    double branch_best = kInfinity;
    for (int i = 0; i <= plan.grid; ++i) {
      if (loss[static_cast<std::size_t>(i)] < branch_best) {
        branch_best = loss[static_cast<std::size_t>(i)];
        best_i = i;
      }
    }
    best = std::min(best, branch_best);
    if (best_i <= 0 || best_i >= plan.grid) continue;
    // Two parabolic steps: through the grid point and its neighbours, then
    // through the vertex and two points a quarter step either side.
    const auto loss_at = [&](double theta) {
      return circuit.LossDb(
          PrototypeToFrequencies(*plan.spec, std::cos(theta))[static_cast<std::size_t>(b)]);
    };
    double h = (kPi / 2) / plan.grid;
    double theta = h * best_i;
    double lm = loss[static_cast<std::size_t>(best_i - 1)];
    double l0 = loss[static_cast<std::size_t>(best_i)];
    double lp = loss[static_cast<std::size_t>(best_i + 1)];
    for (int step = 0; step < 2; ++step) {
      const double curvature = lm - 2 * l0 + lp;
      if (!(curvature > 0) || !std::isfinite(curvature)) break;
      const double t = std::clamp(0.5 * (lm - lp) / curvature, -1.0, 1.0);
      theta = std::clamp(theta + t * h, 0.0, kPi / 2);
      l0 = loss_at(theta);
      best = std::min(best, l0);
      if (step == 1) break;
      h /= 4;
      lm = loss_at(std::max(theta - h, 0.0));
      lp = loss_at(std::min(theta + h, kPi / 2));
    }
  }
  return best;
}

bool Passes(const LossEvaluator& circuit, const CheckPlan& plan, std::vector<double>& scratch) {
  const double maximum = PassbandMinimumLoss(circuit, plan, scratch);
  if (std::isinf(maximum)) return false;
  for (const BandEdge& edge : plan.edges) {
    const double loss = circuit.LossDb(edge.frequency);
    if (!EdgePasses(edge, std::isinf(loss), loss - maximum, *plan.spec)) return false;
  }
  return true;
}

// ---- Trials ----

struct Accumulator {
  std::int64_t trials = 0;
  std::int64_t passed = 0;
  std::vector<LossHistogram> sweep;
  // The losses of the block in hand, per frequency; sorted before they
  // enter the histograms, so that neighbouring bins follow each other.
  std::vector<std::vector<double>> pending;

  void Flush() {
    for (std::size_t i = 0; i < pending.size(); ++i) {
      std::sort(pending[i].begin(), pending[i].end());
      for (double loss : pending[i])
        sweep[i].Add(loss);
      pending[i].clear();
    }
  }
};

struct Job {
  const LadderCircuit* circuit;
  const CheckPlan* plan;
  const RealFilterOptions* options;
  std::span<const double> frequencies;
};

// A worker's circuit with the parts of the trial in hand.
struct TrialCircuit {
  LadderCircuit drawn;
  LossEvaluator evaluator;
  std::vector<double> scratch;
  std::vector<double> sweep;

  explicit TrialCircuit(const LadderCircuit& nominal) : drawn(nominal), evaluator(drawn) {}
  TrialCircuit(const TrialCircuit&) = delete;
  TrialCircuit& operator=(const TrialCircuit&) = delete;
};

void RunTrial(const Job& job, std::int64_t trial, TrialCircuit& tc, Accumulator& acc) {
  const RealFilterOptions& o = *job.options;
  TrialRandom random(o.seed, static_cast<std::uint64_t>(trial));
  for (std::size_t a = 0; a < tc.drawn.arms.size(); ++a) {
    const Arm& nominal = job.circuit->arms[a];
    Arm& arm = tc.drawn.arms[a];
    if (nominal.kind != ArmKind::Capacitor)
      arm.inductance = nominal.inductance * DrawFactor(random, o.tol_inductor, o.distribution);
    if (nominal.kind != ArmKind::Inductor)
      arm.capacitance = nominal.capacitance * DrawFactor(random, o.tol_capacitor, o.distribution);
  }
  tc.evaluator.Reload(tc.drawn);
  ++acc.trials;
  if (Passes(tc.evaluator, *job.plan, tc.scratch)) ++acc.passed;
  tc.sweep.resize(job.frequencies.size());
  tc.evaluator.LossDb(job.frequencies, tc.sweep);
  for (std::size_t i = 0; i < job.frequencies.size(); ++i)
    acc.pending[i].push_back(tc.sweep[i]);
}

constexpr std::int64_t kBlockTrials = 256;

}  // namespace

void LossHistogram::Add(double loss_db) {
  if (std::isnan(loss_db)) throw std::invalid_argument("a loss is NaN");
  ++count_;
  min_ = std::min(min_, loss_db);
  max_ = std::max(max_, loss_db);
  if (std::isinf(loss_db) && loss_db > 0) {
    ++infinite_;
    return;
  }
  max_finite_ = std::max(max_finite_, loss_db);
  const std::int64_t key = BinKey(loss_db);
  const std::int64_t page_key = key >> kPageBits;
  if (last_page_ == nullptr || page_key != last_page_key_) {
    last_page_ = &pages_[page_key];
    last_page_key_ = page_key;
  }
  ++(*last_page_)[static_cast<std::size_t>(key & ((std::int64_t{1} << kPageBits) - 1))];
}

void LossHistogram::Merge(const LossHistogram& other) {
  count_ += other.count_;
  infinite_ += other.infinite_;
  min_ = std::min(min_, other.min_);
  max_ = std::max(max_, other.max_);
  max_finite_ = std::max(max_finite_, other.max_finite_);
  for (const auto& [key, page] : other.pages_) {
    Page& mine = pages_[key];
    for (std::size_t i = 0; i < page.size(); ++i)
      mine[i] += page[i];
  }
}

double LossHistogram::Quantile(double p) const {
  if (count_ == 0) throw std::logic_error("quantile of no values");
  const double x = p * static_cast<double>(count_);
  // ceil(p·N), kept from rising by the rounding of p·N (0.05 · 10000).
  std::int64_t rank = static_cast<std::int64_t>(std::ceil(x - x * 1e-12));
  rank = std::clamp<std::int64_t>(rank, 1, count_);
  if (rank > count_ - infinite_) return kInfinity;
  std::int64_t seen = 0;
  for (const auto& [page_key, page] : pages_) {
    for (std::size_t i = 0; i < page.size(); ++i) {
      seen += page[i];
      if (seen >= rank) {
        const std::int64_t key = (page_key << kPageBits) + static_cast<std::int64_t>(i);
        return std::clamp(BinCentre(key), min_, max_finite_);
      }
    }
  }
  return max_finite_;  // not reached
}

Interval WilsonInterval(std::int64_t passed, std::int64_t trials) {
  if (trials <= 0) return {0, 1};
  constexpr double z = 1.959963984540054;  // the 97.5 % point of the normal distribution
  const double n = static_cast<double>(trials);
  const double p = static_cast<double>(passed) / n;
  const double z2n = z * z / n;
  const double centre = (p + z2n / 2) / (1 + z2n);
  const double half = z * std::sqrt(p * (1 - p) / n + z2n / (4 * n)) / (1 + z2n);
  // At no pass or every pass the bound on that side is exact.
  const double low = passed == 0 ? 0.0 : std::max(0.0, centre - half);
  const double high = passed == trials ? 1.0 : std::min(1.0, centre + half);
  return {low, high};
}

bool MonteCarloCheckPasses(const LadderCircuit& circuit, const FilterSpec& spec) {
  const CheckPlan plan = MakeCheckPlan(circuit, spec);
  std::vector<double> scratch;
  return Passes(LossEvaluator(circuit), plan, scratch);
}

MonteCarloResult RunMonteCarlo(const LadderCircuit& circuit, const FilterSpec& spec,
                               const RealFilterOptions& options,
                               std::span<const double> sweep_frequencies,
                               const MonteCarloControl& control) {
  if (const auto error = RealFilterOptionsError(options)) throw std::invalid_argument(*error);
  if (options.trials < 1) throw std::invalid_argument("a Monte Carlo run needs trials");
  for (double f : sweep_frequencies) {
    if (!(f >= 0)) throw std::invalid_argument("sweep frequencies must be 0 or positive");
  }
  const CheckPlan plan = MakeCheckPlan(circuit, spec);
  const Job job{&circuit, &plan, &options, sweep_frequencies};
  const std::int64_t blocks = (options.trials + kBlockTrials - 1) / kBlockTrials;
  int threads = control.threads > 0
                    ? control.threads
                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = static_cast<int>(std::min<std::int64_t>(threads, blocks));

  std::vector<Accumulator> accumulators(static_cast<std::size_t>(threads));
  for (Accumulator& acc : accumulators) {
    acc.sweep.resize(sweep_frequencies.size());
    acc.pending.resize(sweep_frequencies.size());
  }
  std::atomic<std::int64_t> next_block{0};
  std::atomic<std::int64_t> done{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failure_mutex;

  auto work = [&](Accumulator& acc, bool reports) {
    try {
      TrialCircuit tc(circuit);
      for (;;) {
        if (stop.load()) return;
        const std::int64_t block = next_block.fetch_add(1);
        if (block >= blocks) return;
        const std::int64_t first = block * kBlockTrials;
        const std::int64_t last = std::min(options.trials, first + kBlockTrials);
        for (std::int64_t t = first; t < last; ++t)
          RunTrial(job, t, tc, acc);
        acc.Flush();
        const std::int64_t now = done.fetch_add(last - first) + (last - first);
        if (reports && control.progress && !control.progress(now, options.trials)) stop = true;
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t)
    workers.emplace_back(work, std::ref(accumulators[static_cast<std::size_t>(t)]), false);
  work(accumulators[0], true);
  for (std::thread& w : workers)
    w.join();
  if (failure) std::rethrow_exception(failure);

  MonteCarloResult result;
  result.cancelled = done.load() < options.trials;
  std::vector<LossHistogram> sweep(sweep_frequencies.size());
  for (const Accumulator& acc : accumulators) {
    result.trials += acc.trials;
    result.passed += acc.passed;
    for (std::size_t i = 0; i < sweep.size(); ++i)
      sweep[i].Merge(acc.sweep[i]);
  }
  if (result.trials > 0) {
    result.yield = static_cast<double>(result.passed) / static_cast<double>(result.trials);
    const Interval ci = WilsonInterval(result.passed, result.trials);
    result.yield_low = ci.low;
    result.yield_high = ci.high;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      const LossHistogram& h = sweep[i];
      result.sweep.push_back({sweep_frequencies[i], h.Min(), h.Quantile(0.05), h.Quantile(0.5),
                              h.Quantile(0.95), h.Max()});
    }
  }
  return result;
}

}  // namespace quarnel
