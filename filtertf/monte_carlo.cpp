/*
 * Estimates the yield of a ladder filter under part tolerances and, over a sweep, the spread of
 * its loss. Each trial's deviations are drawn from the seed and the trial's index and turned into
 * part values in groups of kGroupLanes lanes, which GroupCheck tests against the spec. Tasks of
 * whole groups run on a WorkTeam; each task adds to its own Counts, and each worker reuses its own
 * WorkerScratch. RunMonteCarlo then fills a KeyBuffer with every trial's loss key over a block of
 * frequencies and picks order statistics from it. YieldEvaluator draws the deviations once, so
 * every candidate it evaluates meets the same trials.
 */
#include "filtertf/monte_carlo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "common/math_constants.h"
#include "filtertf/ladder_kernel.h"
#include "filtertf/monte_carlo_engine.h"
#include "filtertf/two_port.h"

namespace quarnel {
namespace {

using kernel::kGroupLanes;
using kernel::LossKey;
using mc::GroupCheck;
using mc::WorkTeam;

// Fills the per-trial margins, so that a trial left unchecked after a cancel keeps a margin of
// minus infinity.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void CheckOptions(const RealFilterOptions& options) {
  if (const auto error = RealFilterOptionsError(options)) throw std::invalid_argument(*error);
  // With at least one trial there is at least one group, so the thread count below is at least 1
  // and every division by groups or per_task has a nonzero divisor.
  if (options.trials < 1) throw std::invalid_argument("a Monte Carlo run needs trials");
}

// The reported total of the progress: the trials, or a multiple of them
// that moves in steps of at most 0.1 %.
std::int64_t ReportedTotal(std::int64_t trials) {
  // The ceiling division makes the multiple at least 1000: for 3 trials, (1000 + 2) / 3 = 334, so
  // the total is 1002; from 1000 trials on it is the trials themselves.
  return trials >= 1000 ? trials : trials * ((1000 + trials - 1) / trials);
}

// Groups of trials per task: a few tasks per thread, for balance.
std::int64_t GroupsPerTask(std::int64_t groups, int threads) {
  // About eight tasks per thread, clamped to 1…64 groups: for 100 groups on 4 threads, (100 + 31)
  // / 32 = 4 groups per task, which makes 25 tasks.
  return std::clamp<std::int64_t>((groups + 8 * threads - 1) / (8 * threads), 1, 64);
}

// Fills the lanes of a group with the parts of trials first … first + 7 (the
// lanes from `last` on repeat the last trial): part p of trial t is
// nominal[p] · (1 + tolerance[p] · z), z from `deviations(t, z)`.
template <typename Deviations>
void FillGroup(const kernel::LadderKernel& k, std::span<const double> nominal,
               std::span<const double> tolerance, std::int64_t first, std::int64_t last,
               Deviations deviations, std::vector<double>& z, std::vector<double>& values,
               double* group) {
  const std::size_t parts = nominal.size();
  // The vectors are resized rather than recreated, so a worker's scratch keeps its storage from
  // group to group.
  z.resize(parts);
  values.resize(parts);
  for (int lane = 0; lane < kGroupLanes; ++lane) {
    // A lane past the last trial skips the draw, so `values` still holds the previous lane's
    // parts. Lane 0 is always a real trial, because groups are counted by rounding the trials up.
    if (first + lane < last) {
      deviations(first + lane, z);
      for (std::size_t p = 0; p < parts; ++p)
        values[p] = nominal[p] * (1 + tolerance[p] * z[p]);
    }
    k.SetLane(group, lane, values.data());
  }
}

// The keys of a block of the sweep, not cleared (every key is written
// before it is read), on huge pages where the system gives them: a group of
// trials writes one cache line in each row of the block, rows far apart, and
// small pages would cost a page fault and a TLB miss for each.
class KeyBuffer {
 public:
  explicit KeyBuffer(std::size_t count) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    // Rounds up to whole 2 MiB pages, since aligned_alloc wants a size that is a multiple of its
    // alignment: 300000 keys are 2.4 MB, so 4 MiB are taken. A count of 0 still takes one page.
    const std::size_t bytes =
        (std::max<std::size_t>(count, 1) * sizeof(LossKey) + kHuge - 1) / kHuge * kHuge;
    data_ = static_cast<LossKey*>(std::aligned_alloc(kHuge, bytes));
    if (data_ == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: its result is not read, and without huge pages the buffer still works on small
    // ones.
    madvise(data_, bytes, MADV_HUGEPAGE);
#endif
  }
  ~KeyBuffer() {
    // Matches the aligned_alloc of the constructor.
    std::free(data_);
  }
  KeyBuffer(const KeyBuffer&) = delete;
  KeyBuffer& operator=(const KeyBuffer&) = delete;
  LossKey* get() const {
    return data_;
  }

 private:
  LossKey* data_ = nullptr;
};

// What a worker keeps between its tasks.
struct WorkerScratch {
  // The group that the check or the sweep fills when the parts are not kept in the shared array.
  std::vector<double> group;
  std::vector<double> z;
  std::vector<double> values;
  // GroupCheck's own scratch keys, handed back to it on every call.
  std::vector<LossKey> check;
  std::vector<double> omega;
  std::vector<double> inv_omega;
  // Made at a worker's first block of the sweep and kept: every block has at most `block`
  // frequencies, so one buffer of stride · block keys serves them all.
  std::unique_ptr<KeyBuffer> keys;
};

// One per task and written only by its task, so workers never share a counter; they are summed
// after the run.
struct Counts {
  std::int64_t checked = 0;
  std::int64_t passed = 0;
};

}  // namespace

Interval WilsonInterval(std::int64_t passed, std::int64_t trials) {
  // With no trials nothing is known, so the whole range is returned.
  if (trials <= 0) return {0, 1};
  constexpr double z = 1.959963984540054;  // the 97.5 % point of the normal distribution
  const double n = static_cast<double>(trials);
  const double p = static_cast<double>(passed) / n;
  const double z2n = z * z / n;
  // The Wilson score interval. For 0 passes in 10 trials: p = 0, z²/n ≈ 0.384, centre ≈ 0.139 and
  // half-width ≈ 0.139, giving [0, 0.277] with the low bound set to exactly 0.
  const double centre = (p + z2n / 2) / (1 + z2n);
  const double half = z * std::sqrt(p * (1 - p) / n + z2n / (4 * n)) / (1 + z2n);
  // At no pass or every pass the bound on that side is exact.
  const double low = passed == 0 ? 0.0 : std::max(0.0, centre - half);
  const double high = passed == trials ? 1.0 : std::min(1.0, centre + half);
  return {low, high};
}

bool MonteCarloCheckPasses(const LadderCircuit& circuit, const FilterSpec& spec) {
  const kernel::LadderKernel k(circuit);
  const mc::CheckPlan plan = mc::MakeCheckPlan(circuit.prototype_order, spec);
  // Checks the nominal circuit alone: every lane holds the nominal parts, one lane is checked,
  // with no stop function, and only lane 0 is read.
  const GroupCheck check(circuit, k, plan);
  std::vector<double> group(k.GroupSize());
  k.FillNominal(group.data());
  std::vector<LossKey> scratch;
  std::array<GroupCheck::Lane, kGroupLanes> lanes;
  check.Check(group.data(), 1, scratch, {}, lanes);
  return lanes[0].pass;
}

MonteCarloResult RunMonteCarlo(const LadderCircuit& circuit, const FilterSpec& spec,
                               const RealFilterOptions& options,
                               std::span<const double> sweep_frequencies,
                               const MonteCarloControl& control) {
  CheckOptions(options);
  for (double f : sweep_frequencies) {
    // Written as a negation, so that a NaN frequency is rejected as well.
    if (!(f >= 0)) throw std::invalid_argument("sweep frequencies must be 0 or positive");
  }
  // Every trial's key at each frequency of a block is held at once for its exact ranks, which is
  // why the trials are limited here.
  if (!sweep_frequencies.empty() && options.trials > kMaxSweepTrials) {
    throw std::invalid_argument(
        "a Monte Carlo analysis over a sweep keeps every trial's loss at a frequency for its "
        "exact percentiles, so it takes at most " +
        std::to_string(kMaxSweepTrials) + " trials, got " + std::to_string(options.trials));
  }
  const kernel::LadderKernel k(circuit);
  const mc::CheckPlan plan = mc::MakeCheckPlan(circuit.prototype_order, spec);
  const GroupCheck check(circuit, k, plan);
  const std::span<const double> nominal = k.NominalParts();
  std::vector<double> tolerance(k.PartCount());
  for (std::size_t p = 0; p < tolerance.size(); ++p)
    tolerance[p] =
        k.Role(p) == kernel::PartRole::Inductance ? options.tol_inductor : options.tol_capacitor;
  const auto deviations = [&](std::int64_t t, std::vector<double>& z) {
    // The draw gets only the seed, the trial's index and the distribution, so when the parts are
    // not cached the sweep draws a trial from the same arguments as the check did.
    mc::DrawTrial(options.seed, t, options.distribution, z);
  };

  const std::int64_t trials = options.trials;
  const std::int64_t groups = (trials + kGroupLanes - 1) / kGroupLanes;
  // A row of keys per frequency holds whole groups, padding lanes included, so SweepKeys can write
  // all eight lanes of the last group: 20 trials make 3 groups and a stride of 24.
  const std::size_t stride = static_cast<std::size_t>(groups) * kGroupLanes;
  const std::size_t group_size = k.GroupSize();
  const std::size_t points = sweep_frequencies.size();
  const int threads =
      static_cast<int>(std::min<std::int64_t>(mc::ThreadCount(control.threads), groups));
  const std::int64_t per_task = GroupsPerTask(groups, threads);
  const std::int64_t tasks = (groups + per_task - 1) / per_task;
  // Each trial's parts are kept from the check for the sweep where they fit
  // kPartsCacheBytes; else the sweep draws them again.
  const bool cached = points > 0 && static_cast<double>(groups) * static_cast<double>(group_size) *
                                            sizeof(double) <=
                                        static_cast<double>(kPartsCacheBytes);
  const std::unique_ptr<double[]> parts(
      new double[cached ? static_cast<std::size_t>(groups) * group_size : 0]);
  // The sweep's tasks: blocks of frequencies whose keys of every trial fill
  // about kSweepBlockBytes, on as many workers as kSweepBufferBytes holds;
  // where the parts are drawn again, blocks as large as it allows.
  const std::size_t row_bytes = stride * sizeof(LossKey);
  // As many sweep workers as the buffer budget has rows for, at least 1 and at most the threads: a
  // budget of four rows on eight threads gives four workers.
  const int sweep_workers = static_cast<int>(std::clamp<std::int64_t>(
      kSweepBufferBytes / static_cast<std::int64_t>(row_bytes), 1, threads));
  const std::size_t block_bytes = cached ? static_cast<std::size_t>(kSweepBlockBytes)
                                         : static_cast<std::size_t>(kSweepBufferBytes) /
                                               static_cast<std::size_t>(sweep_workers);
  // At least one frequency per block, and at most all of them (or 1 when there is no sweep).
  const std::size_t block =
      std::clamp<std::size_t>(block_bytes / row_bytes, 1, std::max<std::size_t>(points, 1));
  const std::int64_t blocks = static_cast<std::int64_t>((points + block - 1) / block);

  const std::int64_t check_units = plan.Units();
  const std::int64_t n = static_cast<std::int64_t>(points);
  // One unit per trial for each check unit and each frequency, and a quarter unit per frequency
  // and trial for the order statistics; the sweep's AddWork calls add up to these two terms.
  const std::int64_t total_units = trials * (check_units + n) + n * trials / 4;
  WorkTeam team(threads, control.progress, total_units, ReportedTotal(trials));
  std::vector<WorkerScratch> scratch(static_cast<std::size_t>(team.Workers()));
  for (WorkerScratch& s : scratch)
    s.group.resize(group_size);
  std::vector<Counts> counts(static_cast<std::size_t>(tasks));
  // Handed to Check, so that a long check of a group can end early on a cancel.
  const std::function<bool()> stop = [&team] { return team.Stopped(); };

  // The check, once per trial.
  bool complete = team.Run(tasks, [&](std::int64_t task, int worker) {
    WorkerScratch& s = scratch[static_cast<std::size_t>(worker)];
    const std::int64_t g_end = std::min(groups, (task + 1) * per_task);
    for (std::int64_t g = task * per_task; g < g_end; ++g) {
      if (team.Stopped()) return;
      const std::int64_t first = g * kGroupLanes;
      const int lanes = static_cast<int>(std::min<std::int64_t>(kGroupLanes, trials - first));
      // When cached, a group is written into its own slot of the shared array, by the one task
      // that owns that group, for the sweep to read later.
      double* group =
          cached ? parts.get() + static_cast<std::size_t>(g) * group_size : s.group.data();
      FillGroup(k, nominal, tolerance, first, trials, deviations, s.z, s.values, group);
      std::array<GroupCheck::Lane, kGroupLanes> result;
      // A false result means the run was stopped; the group's trials are then not counted, so the
      // yield rests only on fully checked groups.
      if (!check.Check(group, lanes, s.check, stop, result)) return;
      Counts& c = counts[static_cast<std::size_t>(task)];
      c.checked += lanes;
      for (int lane = 0; lane < lanes; ++lane)
        c.passed += result[static_cast<std::size_t>(lane)].pass ? 1 : 0;
      team.AddWork(lanes * check_units);
    }
  });

  // The sweep: a block of frequencies at a time, every trial's loss at them,
  // then their percentiles.
  std::vector<LossSpread> spread(points);
  const LossEvaluator nominal_loss(circuit);
  // The nearest ranks of the 5th, 50th and 95th percentiles, and the ends.
  const std::int64_t ranks[] = {0, mc::NearestRank(0.05, trials), mc::NearestRank(0.5, trials),
                                mc::NearestRank(0.95, trials), trials - 1};
  // The sweep runs only after every check task has finished, so every slot of the shared parts is
  // filled before any sweep task reads it.
  if (complete && points > 0) {
    complete = team.Run(
        blocks,
        [&](std::int64_t task, int worker) {
          WorkerScratch& s = scratch[static_cast<std::size_t>(worker)];
          const std::size_t f0 = static_cast<std::size_t>(task) * block;
          const std::size_t count = std::min(block, points - f0);
          s.omega.resize(count);
          s.inv_omega.resize(count);
          for (std::size_t i = 0; i < count; ++i) {
            const double f = sweep_frequencies[f0 + i];
            // The kernel needs ω above 0 and finite; 1 is put in for 0 and infinity, and those
            // rows are replaced below by the nominal loss.
            s.omega[i] = f == 0 || std::isinf(f) ? 1.0 : kTwoPi * f;
            s.inv_omega[i] = 1.0 / s.omega[i];
          }
          if (!s.keys) s.keys = std::make_unique<KeyBuffer>(stride * block);
          LossKey* keys = s.keys->get();
          for (std::int64_t g = 0; g < groups; ++g) {
            const std::int64_t first = g * kGroupLanes;
            const double* group = parts.get() + static_cast<std::size_t>(g) * group_size;
            if (!cached) {
              FillGroup(k, nominal, tolerance, first, trials, deviations, s.z, s.values,
                        s.group.data());
              group = s.group.data();
            }
            // With keys offset by `first`, the key of trial t at the block's i-th frequency lands
            // at keys[i · stride + t].
            k.SweepKeys(group, s.omega, s.inv_omega, keys + first, stride);
            // Reports progress and looks for a stop once every 16 groups rather than after each
            // one.
            if ((g & 15) == 15) {
              team.AddWork(16 * kGroupLanes * static_cast<std::int64_t>(count));
              if (team.Stopped()) return;
            }
          }
          for (std::size_t j = 0; j < count; ++j) {
            const double f = sweep_frequencies[f0 + j];
            LossSpread& x = spread[f0 + j];
            x.frequency = f;
            if (f == 0 || std::isinf(f)) {
              // Shorts and opens: the loss does not depend on the part values.
              x.min = x.p5 = x.p50 = x.p95 = x.max = nominal_loss.LossDb(f);
            } else {
              LossKey at[5];
              // Only the first `trials` keys of the row are ranked, so the padding lanes, which
              // repeat the last trial, do not weigh in the percentiles.
              mc::OrderStatistics(std::span(keys + j * stride, static_cast<std::size_t>(trials)),
                                  ranks, at);
              x.min = k.LossDb(at[0]);
              x.p5 = k.LossDb(at[1]);
              x.p50 = k.LossDb(at[2]);
              x.p95 = k.LossDb(at[3]);
              x.max = k.LossDb(at[4]);
            }
          }
          // The quarter unit per key that the total set aside for the order statistics.
          team.AddWork(static_cast<std::int64_t>(count) * trials / 4);
        },
        sweep_workers);
  }
  if (complete) team.Finish();

  MonteCarloResult result;
  // After a cancel the yield rests on the trials that were checked, which may be fewer than asked
  // for.
  result.cancelled = team.Cancelled();
  for (const Counts& c : counts) {
    result.trials += c.checked;
    result.passed += c.passed;
  }
  if (result.trials > 0) {
    result.yield = static_cast<double>(result.passed) / static_cast<double>(result.trials);
    const Interval ci = WilsonInterval(result.passed, result.trials);
    result.yield_low = ci.low;
    result.yield_high = ci.high;
  }
  // A partial sweep would mix filled and untouched spreads, so it is returned only when complete.
  if (complete) result.sweep = std::move(spread);
  return result;
}

std::vector<double> NearestRankQuantiles(std::span<const double> values,
                                         std::span<const double> p) {
  if (values.empty()) throw std::logic_error("quantile of no values");
  // Doubles as integers of the same order: negative ones with their
  // magnitude bits turned over.
  std::vector<LossKey> keys(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isnan(values[i])) throw std::invalid_argument("a loss is NaN");
    // Minus zero becomes plus zero, so the two give one key and order as equal.
    const std::int64_t bits = std::bit_cast<std::int64_t>(values[i] == 0 ? 0.0 : values[i]);
    // A negative double has its sign bit set, so its bits are negative as an integer; flipping the
    // other 63 bits keeps the sign and reverses the order of magnitudes, so −2.0 orders below
    // −1.0.
    keys[i] = bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
  }
  const std::int64_t n = static_cast<std::int64_t>(values.size());
  std::vector<std::size_t> order(p.size());
  for (std::size_t j = 0; j < p.size(); ++j)
    order[j] = j;
  // The ranks are handed to OrderStatistics in ascending order; `order` maps each result back to
  // its place in p.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  std::vector<std::int64_t> ranks(p.size());
  for (std::size_t j = 0; j < p.size(); ++j)
    ranks[j] = mc::NearestRank(p[order[j]], n);
  std::vector<LossKey> at(p.size());
  mc::OrderStatistics(keys, ranks, at);
  std::vector<double> out(p.size());
  for (std::size_t j = 0; j < p.size(); ++j) {
    const LossKey key = at[j];
    out[order[j]] =
        std::bit_cast<double>(key < 0 ? key ^ std::numeric_limits<std::int64_t>::max() : key);
  }
  return out;
}

// ---- Common random numbers ----

YieldEvaluator::YieldEvaluator(const LadderCircuit& topology, const FilterSpec& spec,
                               const RealFilterOptions& options)
    : topology_(topology), spec_(spec), options_(options), trials_(options.trials) {
  CheckOptions(options);
  const kernel::LadderKernel k(topology);
  const std::size_t parts = k.PartCount();
  // Divides instead of multiplying, so trials × parts cannot overflow before it is compared.
  if (parts > 0 && trials_ > kMaxYieldDraws / static_cast<std::int64_t>(parts)) {
    throw std::invalid_argument("common random numbers hold at most " +
                                std::to_string(kMaxYieldDraws) + " draws (trials × parts), got " +
                                std::to_string(trials_) + " × " + std::to_string(parts));
  }
  // The parts' names as the listing gives them ("L3", "C3a", …), in the
  // kernel's order of parts.
  for (const Arm& arm : topology.arms)
    ForEachPart(arm, [&](std::string name, const double&) { names_.push_back(std::move(name)); });
  // The stored draws are laid out in the kernel's order of parts, and the names must name the same
  // parts in that order.
  if (names_.size() != parts) throw std::logic_error("the kernel's parts are not the arms'");
  for (std::size_t p = 0; p < parts; ++p) {
    arms_.push_back(k.ArmOfPart(p));
    inductor_.push_back(k.Role(p) == kernel::PartRole::Inductance);
  }
  // Trial t's deviations sit at z_[t · parts …]; they are drawn once here and read by every
  // Evaluate.
  z_.resize(static_cast<std::size_t>(trials_) * parts);
  std::vector<double> z(parts);
  for (std::int64_t t = 0; t < trials_; ++t) {
    mc::DrawTrial(options.seed, t, options.distribution, z);
    std::copy(z.begin(), z.end(),
              z_.begin() + static_cast<std::ptrdiff_t>(t) * static_cast<std::ptrdiff_t>(parts));
  }
  edges_ = DesignBandEdges(spec);
}

YieldEvaluation YieldEvaluator::Evaluate(const LadderCircuit& candidate,
                                         const YieldOptions& how) const {
  if (candidate.arms.size() != topology_.arms.size())
    throw std::invalid_argument("the candidate has another number of arms");
  // The same kinds and placements give the same parts in the same roles, so the stored deviations
  // fit the candidate's parts.
  for (std::size_t a = 0; a < candidate.arms.size(); ++a) {
    if (candidate.arms[a].kind != topology_.arms[a].kind ||
        candidate.arms[a].placement != topology_.arms[a].placement)
      throw std::invalid_argument("the candidate's arm " + std::to_string(a + 1) +
                                  " differs in kind or placement");
  }
  const std::size_t parts = PartCount();
  std::vector<double> tolerance = how.tolerances;
  if (tolerance.empty()) {
    for (std::size_t p = 0; p < parts; ++p)
      tolerance.push_back(inductor_[p] ? options_.tol_inductor : options_.tol_capacitor);
  }
  if (tolerance.size() != parts) throw std::invalid_argument("one tolerance per part is needed");
  for (double tol : tolerance) {
    // Written as a negation, so a NaN tolerance is rejected as well.
    if (!(tol >= 0 && tol <= 1))
      throw std::invalid_argument("a tolerance must lie from 0 to 100 %");
  }

  const kernel::LadderKernel k(candidate);
  const mc::CheckPlan plan = mc::MakeCheckPlan(candidate.prototype_order, spec_);
  const GroupCheck check(candidate, k, plan);
  const std::span<const double> nominal = k.NominalParts();
  // Reads the stored deviations instead of drawing them, so every candidate sees the same trials.
  const auto deviations = [&](std::int64_t t, std::vector<double>& z) {
    std::copy_n(z_.begin() + static_cast<std::ptrdiff_t>(t) * static_cast<std::ptrdiff_t>(parts),
                parts, z.begin());
  };
  const std::int64_t groups = (trials_ + kGroupLanes - 1) / kGroupLanes;
  const int threads =
      static_cast<int>(std::min<std::int64_t>(mc::ThreadCount(how.control.threads), groups));
  const std::int64_t per_task = GroupsPerTask(groups, threads);
  const std::int64_t tasks = (groups + per_task - 1) / per_task;
  const std::int64_t check_units = plan.Units();
  WorkTeam team(threads, how.control.progress, trials_ * check_units, ReportedTotal(trials_));
  std::vector<WorkerScratch> scratch(static_cast<std::size_t>(team.Workers()));
  for (WorkerScratch& s : scratch)
    s.group.resize(k.GroupSize());
  std::vector<Counts> counts(static_cast<std::size_t>(tasks));
  YieldEvaluation out;
  const std::size_t edges = edges_.size();
  if (how.per_trial) {
    out.passes.assign(static_cast<std::size_t>(trials_), 0);
    // A trial that is never checked after a cancel keeps a pass of 0 and margins of minus
    // infinity.
    out.margins.assign(static_cast<std::size_t>(trials_) * edges, -kInfinity);
  }
  const std::function<bool()> stop = [&team] { return team.Stopped(); };
  const bool complete = team.Run(tasks, [&](std::int64_t task, int worker) {
    WorkerScratch& s = scratch[static_cast<std::size_t>(worker)];
    const std::int64_t g_end = std::min(groups, (task + 1) * per_task);
    for (std::int64_t g = task * per_task; g < g_end; ++g) {
      if (team.Stopped()) return;
      const std::int64_t first = g * kGroupLanes;
      const int lanes = static_cast<int>(std::min<std::int64_t>(kGroupLanes, trials_ - first));
      FillGroup(k, nominal, tolerance, first, trials_, deviations, s.z, s.values, s.group.data());
      std::array<GroupCheck::Lane, kGroupLanes> result;
      if (!check.Check(s.group.data(), lanes, s.check, stop, result)) return;
      Counts& c = counts[static_cast<std::size_t>(task)];
      c.checked += lanes;
      for (int lane = 0; lane < lanes; ++lane) {
        const GroupCheck::Lane& r = result[static_cast<std::size_t>(lane)];
        c.passed += r.pass ? 1 : 0;
        if (!how.per_trial) continue;
        // Each trial belongs to one group and so to one task, so the per-trial entries are written
        // without sharing.
        const std::size_t t = static_cast<std::size_t>(first + lane);
        out.passes[t] = r.pass ? 1 : 0;
        std::copy_n(r.margin.begin(), edges,
                    out.margins.begin() + static_cast<std::ptrdiff_t>(t * edges));
      }
      team.AddWork(lanes * check_units);
    }
  });
  // Finish is called only when every task ran to its end.
  if (complete) team.Finish();
  out.cancelled = team.Cancelled();
  for (const Counts& c : counts) {
    out.trials += c.checked;
    out.passed += c.passed;
  }
  if (out.trials > 0) {
    out.yield = static_cast<double>(out.passed) / static_cast<double>(out.trials);
    const Interval ci = WilsonInterval(out.passed, out.trials);
    out.yield_low = ci.low;
    out.yield_high = ci.high;
  }
  return out;
}

}  // namespace quarnel
