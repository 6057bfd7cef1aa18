// The parts of the Monte Carlo analysis that its entry points share: the
// random draws of a trial, the team of threads that runs the work with
// progress and cancel, the band-edge check of a group of trials, and the
// exact order statistics of the losses at a frequency.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_kernel.h"
#include "filtertf/real_filter.h"

namespace quarnel::mc {

using kernel::kGroupLanes;
using kernel::LossKey;

// ---- Draws ----

// The deviations of the parts of trial `trial`, one per part in draw order:
// z in [−1, 1] (uniform, or normal with σ = 1/3 cut at ±1), from a random
// stream that depends on the seed and the trial alone. A part is then drawn
// as value · (1 + tol · z).
void DrawTrial(std::uint64_t seed, std::int64_t trial, ToleranceDistribution distribution,
               std::span<double> z);

// ---- Work ----

using ProgressFunction = std::function<bool(std::int64_t done, std::int64_t total)>;

// Worker threads that run the tasks of one phase after another, while the
// calling thread reports progress about every 50 ms: `total_units` of work
// in all, reported as a share of `reported_total`. Returning false from the
// progress function cancels.
class WorkTeam {
 public:
  WorkTeam(int threads, const ProgressFunction& progress, std::int64_t total_units,
           std::int64_t reported_total);
  ~WorkTeam();
  WorkTeam(const WorkTeam&) = delete;
  WorkTeam& operator=(const WorkTeam&) = delete;

  int Workers() const { return static_cast<int>(threads_.size()); }
  // Runs task(i, worker) for i from 0 to count − 1 on the first
  // `max_workers` workers (0: all). Returns false when the run was
  // cancelled; rethrows the first exception of a task or of the progress
  // function.
  bool Run(std::int64_t count, const std::function<void(std::int64_t, int)>& task,
           int max_workers = 0);
  // From the tasks: work done, and whether to stop now.
  void AddWork(std::int64_t units) { done_.fetch_add(units, std::memory_order_relaxed); }
  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_; }
  // The last report, all of the work, unless cancelled.
  void Finish();

 private:
  void Work(int worker);
  void Report(bool final);

  const ProgressFunction& progress_;
  const std::int64_t total_units_;
  const std::int64_t reported_total_;
  std::int64_t reported_ = 0;
  bool cancelled_ = false;

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::int64_t generation_ = 0;
  bool quit_ = false;
  int busy_ = 0;
  const std::function<void(std::int64_t, int)>* task_ = nullptr;
  std::int64_t count_ = 0;
  int active_ = 0;
  std::atomic<std::int64_t> next_{0};
  std::atomic<std::int64_t> done_{0};
  std::atomic<bool> stop_{false};
  std::exception_ptr failure_;
};

// The number of threads a control asks for: 0 is every core.
int ThreadCount(int asked);

// ---- The check ----

// The passband grid: θ from 0 (the band edge) to π/2 (the prototype's zero
// frequency), omega = cos θ, which spaces equal-ripple peaks evenly; per
// branch (the two sides of a band form) and per grid point, the frequency
// and its ω. The check finds the passband maximum (the smallest loss) at
// the best grid point refined by two parabolic steps, and measures the
// band edges against it as CheckSpecification does: each by the worst point
// of its side (the largest loss of a passband, the smallest of a stopband,
// which dips between the notches of an elliptic ladder), on a grid of the
// side's angle refined by two parabolic steps.
struct CheckPlan {
  const FilterSpec* spec = nullptr;
  std::vector<BandEdge> edges;
  int grid = 0;
  int branches = 1;
  std::array<std::vector<double>, 2> frequency;
  std::array<std::vector<double>, 2> omega;  // 1 at 0 Hz and infinity
  std::array<std::vector<double>, 2> inv_omega;
  std::vector<double> edge_omega;
  std::vector<double> edge_inv_omega;
  // Per edge, its side at t = i·π/(2·side_intervals), i = 1 … side_intervals.
  int side_intervals = 0;
  std::vector<BandEdgeSide> sides;
  std::vector<std::vector<double>> side_frequency;
  std::vector<std::vector<double>> side_omega;  // 1 at 0 Hz and infinity
  std::vector<std::vector<double>> side_inv_omega;

  // Lane-evaluations of the check of one trial, roughly.
  std::int64_t Units() const;
};
CheckPlan MakeCheckPlan(std::int32_t prototype_order, const FilterSpec& spec);

// The check of the circuits of one kernel (one topology, termination and
// Q; the part values in the lanes). The loss at 0 Hz and at infinity does
// not depend on the part values; it is found once from the nominal circuit.
class GroupCheck {
 public:
  GroupCheck(const LadderCircuit& nominal, const kernel::LadderKernel& kernel,
             const CheckPlan& plan);

  struct Lane {
    bool pass = false;
    std::array<double, 4> margin{};  // per band edge, dB; ≥ 0 where it passes
  };
  // The first `lanes` lanes of `group`, with a thread's `scratch`. `stop`
  // is asked now and then; when it says yes the result is incomplete and
  // false is returned.
  bool Check(const double* group, int lanes, std::vector<LossKey>& scratch,
             const std::function<bool()>& stop, std::array<Lane, kGroupLanes>& out) const;

 private:
  double LossAt(LossKey key) const { return kernel_->LossDb(key); }
  // Makes worst[lane] (the loss at edge e) the worst loss of the edge's side.
  bool WorstOnSides(const double* group, int lanes, std::size_t e, std::vector<LossKey>& scratch,
                    std::array<double, kGroupLanes>& worst) const;

  LadderCircuit nominal_;  // for the loss at 0 Hz and at infinity
  const kernel::LadderKernel* kernel_;
  const CheckPlan* plan_;
  std::array<std::vector<std::pair<std::size_t, LossKey>>, 2> fixed_grid_;
  std::vector<std::pair<std::size_t, LossKey>> fixed_edges_;
  std::vector<std::vector<std::pair<std::size_t, LossKey>>> fixed_sides_;
};

// The margin at an edge: how far (dB) the edge's loss relative to the
// passband maximum lies inside its limit; negative where it fails.
double EdgeMargin(const BandEdge& edge, bool zero, double relative_db, const FilterSpec& spec);

// ---- Order statistics ----

// out[j] = the value of 0-based rank ranks[j] of `keys` in ascending order
// (ranks ascending, each below keys.size()). `keys` is reordered.
void OrderStatistics(std::span<LossKey> keys, std::span<const std::int64_t> ranks,
                     std::span<LossKey> out);

// The 0-based nearest rank of the p-quantile of n values: ceil(p·n) − 1,
// kept from rising by the rounding of p·n (0.05 · 10000), within [0, n).
std::int64_t NearestRank(double p, std::int64_t n);

}  // namespace quarnel::mc
