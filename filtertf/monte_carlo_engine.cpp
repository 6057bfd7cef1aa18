#include "filtertf/monte_carlo_engine.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>

#include "common/math_constants.h"
#include "filtertf/two_port.h"

namespace quarnel::mc {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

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

// A frequency where the kernel has no place (0 Hz, infinity).
bool OutsideKernel(double f) {
  return f == 0 || std::isinf(f);
}

double OmegaOf(double f) {
  return OutsideKernel(f) ? 1.0 : kTwoPi * f;
}

// One lane's search of the worst point of a side, on the angle theta in
// [0, pi/2]: the step h and the values at theta - h, theta and theta + h.
struct Refinement {
  bool active = false;
  double h = 0, theta = 0, lm = 0, l0 = 0, lp = 0;
};

// A parabolic step of every active lane: the vertex of the parabola through
// its three values (at most one step away) goes into `theta`. A lane whose
// values do not curve upward stops. False when no lane is left.
template <std::size_t N>
bool ParabolicStep(std::array<Refinement, N>& r, std::size_t lane_count,
                   std::array<double, N>& theta) {
  bool any = false;
  for (std::size_t lane = 0; lane < lane_count; ++lane) {
    Refinement& x = r[lane];
    if (!x.active) continue;
    const double curvature = x.lm - 2 * x.l0 + x.lp;
    if (!(curvature > 0) || !std::isfinite(curvature)) {
      x.active = false;
      continue;
    }
    const double t = std::clamp(0.5 * (x.lm - x.lp) / curvature, -1.0, 1.0);
    x.theta = std::clamp(x.theta + t * x.h, 0.0, kPi / 2);
    theta[lane] = x.theta;
    any = true;
  }
  return any;
}

// The next three points of every lane: a quarter of the step either side of
// the vertex, within [0, pi/2].
template <std::size_t N>
void QuarterSteps(std::array<Refinement, N>& r, std::size_t lane_count,
                  std::array<double, N>& below, std::array<double, N>& above) {
  for (std::size_t lane = 0; lane < lane_count; ++lane) {
    Refinement& x = r[lane];
    x.h /= 4;
    below[lane] = std::max(x.theta - x.h, 0.0);
    above[lane] = std::min(x.theta + x.h, kPi / 2);
  }
}

// Two parabolic steps of every lane: through its grid point and neighbours,
// then through the vertex and two points a quarter step either side of it.
// `values_at(theta)` gives each active lane's value at its own angle;
// `keep(lane, value)` sees the value at each vertex.
template <std::size_t N, typename ValuesAt, typename Keep>
void TwoParabolicSteps(std::array<Refinement, N>& r, std::size_t lane_count,
                       const ValuesAt& values_at, const Keep& keep) {
  for (int step = 0; step < 2; ++step) {
    std::array<double, N> theta{};
    if (!ParabolicStep(r, lane_count, theta)) return;
    const std::array<double, N> at_vertex = values_at(theta);
    for (std::size_t lane = 0; lane < lane_count; ++lane) {
      if (!r[lane].active) continue;
      r[lane].l0 = at_vertex[lane];
      keep(lane, at_vertex[lane]);
    }
    if (step == 1) return;
    std::array<double, N> below{};
    std::array<double, N> above{};
    QuarterSteps(r, lane_count, below, above);
    const std::array<double, N> at_below = values_at(below);
    const std::array<double, N> at_above = values_at(above);
    for (std::size_t lane = 0; lane < lane_count; ++lane) {
      r[lane].lm = at_below[lane];
      r[lane].lp = at_above[lane];
    }
  }
}

}  // namespace

void DrawTrial(std::uint64_t seed, std::int64_t trial, ToleranceDistribution distribution,
               std::span<double> z) {
  TrialRandom random(seed, static_cast<std::uint64_t>(trial));
  for (double& x : z) {
    x = distribution == ToleranceDistribution::Uniform ? 2 * random.Uniform() - 1
                                                       : random.NormalWithin3() / 3;
  }
}

// ---- Work ----

int ThreadCount(int asked) {
  return asked > 0 ? asked : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

WorkTeam::WorkTeam(int threads, const ProgressFunction& progress, std::int64_t total_units,
                   std::int64_t reported_total)
    : progress_(progress),
      total_units_(std::max<std::int64_t>(total_units, 1)),
      reported_total_(reported_total) {
  for (int w = 0; w < std::max(threads, 1); ++w)
    threads_.emplace_back([this, w] { Work(w); });
}

WorkTeam::~WorkTeam() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_)
    t.join();
}

void WorkTeam::Work(int worker) {
  std::int64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
    }
    while (worker < active_ && !Stopped()) {
      const std::int64_t i = next_.fetch_add(1);
      if (i >= count_) break;
      try {
        (*task_)(i, worker);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
      }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) idle_.notify_all();
  }
}

bool WorkTeam::Run(std::int64_t count, const std::function<void(std::int64_t, int)>& task,
                   int max_workers) {
  if (Stopped()) return false;
  if (count <= 0) return true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    active_ = max_workers > 0 ? std::min(max_workers, Workers()) : Workers();
    next_ = 0;
    busy_ = Workers();
    ++generation_;
  }
  wake_.notify_all();
  std::unique_lock<std::mutex> lock(mutex_);
  while (busy_ > 0) {
    if (!progress_) {
      idle_.wait(lock, [&] { return busy_ == 0; });
      break;
    }
    // The first report as soon as there is work done, then about every 50 ms.
    const auto wait = reported_ == 0 ? std::chrono::milliseconds(1) : std::chrono::milliseconds(50);
    idle_.wait_for(lock, wait, [&] { return busy_ == 0; });
    if (busy_ == 0) break;
    lock.unlock();
    Report(false);
    lock.lock();
  }
  task_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
  return !Stopped();
}

void WorkTeam::Report(bool final) {
  if (!progress_ || Stopped()) return;
  const std::int64_t done = std::min(done_.load(std::memory_order_relaxed), total_units_);
  // Whole steps of the reported total; all of it only at the end.
  std::int64_t now = final ? reported_total_
                           : static_cast<std::int64_t>(static_cast<double>(done) /
                                                       static_cast<double>(total_units_) *
                                                       static_cast<double>(reported_total_));
  if (!final) now = std::min(now, reported_total_ - 1);
  if (now <= reported_) return;
  reported_ = now;
  bool go = true;
  try {
    go = progress_(now, reported_total_);
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    go = false;
  }
  if (!go && !final) {
    cancelled_ = true;
    stop_ = true;
  }
}

void WorkTeam::Finish() {
  Report(true);
  if (failure_) std::rethrow_exception(failure_);
}

// ---- The check ----

std::int64_t CheckPlan::Units() const {
  return branches * (grid + 1 + 4) +
         static_cast<std::int64_t>(edges.size()) * (1 + side_intervals + 4);
}

CheckPlan MakeCheckPlan(std::int32_t prototype_order, const FilterSpec& spec) {
  CheckPlan plan;
  plan.spec = &spec;
  plan.edges = DesignBandEdges(spec);
  plan.grid = std::max(64, 16 * std::max<std::int32_t>(prototype_order, 1));
  plan.branches = IsBandForm(spec.filter_form) ? 2 : 1;
  for (int i = 0; i <= plan.grid; ++i) {
    const double omega = i == plan.grid ? 0.0 : std::cos((kPi / 2) * i / plan.grid);
    const std::array<double, 2> f = PrototypeToFrequencies(spec, omega);
    for (std::size_t b = 0; b < 2; ++b) {
      plan.frequency[b].push_back(f[b]);
      plan.omega[b].push_back(OmegaOf(f[b]));
      plan.inv_omega[b].push_back(1.0 / plan.omega[b].back());
    }
  }
  plan.side_intervals = ChecksWholeSides(spec) ? SideScanIntervals(spec, prototype_order) : 0;
  for (const BandEdge& edge : plan.edges) {
    plan.edge_omega.push_back(OmegaOf(edge.frequency));
    plan.edge_inv_omega.push_back(1.0 / plan.edge_omega.back());
    plan.sides.emplace_back(spec, edge);
    std::vector<double> f, omega, inv_omega;
    for (int i = 1; i <= plan.side_intervals; ++i) {
      f.push_back(plan.sides.back().Frequency((kPi / 2) * i / plan.side_intervals));
      omega.push_back(OmegaOf(f.back()));
      inv_omega.push_back(1.0 / omega.back());
    }
    plan.side_frequency.push_back(std::move(f));
    plan.side_omega.push_back(std::move(omega));
    plan.side_inv_omega.push_back(std::move(inv_omega));
  }
  return plan;
}

double EdgeMargin(const BandEdge& edge, bool zero, double relative_db, const FilterSpec& spec) {
  if (edge.passband) return zero ? -kInfinity : spec.ap + kCheckToleranceDb - relative_db;
  return zero ? kInfinity : relative_db - (spec.as - kCheckToleranceDb);
}

GroupCheck::GroupCheck(const LadderCircuit& nominal, const kernel::LadderKernel& kernel,
                       const CheckPlan& plan)
    : nominal_(nominal), kernel_(&kernel), plan_(&plan) {
  const LossEvaluator evaluator(nominal_);
  for (std::size_t b = 0; b < 2; ++b) {
    for (std::size_t i = 0; i < plan.frequency[b].size(); ++i) {
      const double f = plan.frequency[b][i];
      if (OutsideKernel(f)) fixed_grid_[b].emplace_back(i, kernel.KeyOfLossDb(evaluator.LossDb(f)));
    }
  }
  for (std::size_t e = 0; e < plan.edges.size(); ++e) {
    const double f = plan.edges[e].frequency;
    if (OutsideKernel(f)) fixed_edges_.emplace_back(e, kernel.KeyOfLossDb(evaluator.LossDb(f)));
    fixed_sides_.emplace_back();
    for (std::size_t i = 0; i < plan.side_frequency[e].size(); ++i) {
      const double fi = plan.side_frequency[e][i];
      if (OutsideKernel(fi))
        fixed_sides_[e].emplace_back(i, kernel.KeyOfLossDb(evaluator.LossDb(fi)));
    }
  }
}

bool GroupCheck::Check(const double* group, int lanes, std::vector<LossKey>& scratch,
                       const std::function<bool()>& stop,
                       std::array<Lane, kGroupLanes>& out) const {
  const CheckPlan& plan = *plan_;
  const FilterSpec& spec = *plan.spec;
  const std::size_t points = static_cast<std::size_t>(plan.grid) + 1;
  const std::size_t lane_count = static_cast<std::size_t>(lanes);
  scratch.resize(points * kGroupLanes);
  // Grid points per call of the kernel: about 2^18 arm steps, so that a
  // long ladder still looks at `stop` often.
  const std::size_t piece = std::max<std::size_t>(
      16, (std::size_t{1} << 18) / std::max<std::size_t>(kernel_->PartCount(), 1));
  std::array<double, kGroupLanes> best;
  best.fill(kInfinity);

  for (std::size_t b = 0; b < static_cast<std::size_t>(plan.branches); ++b) {
    for (std::size_t first = 0; first < points; first += piece) {
      const std::size_t n = std::min(piece, points - first);
      kernel_->SweepKeys(group, std::span(plan.omega[b]).subspan(first, n),
                         std::span(plan.inv_omega[b]).subspan(first, n),
                         scratch.data() + first * kGroupLanes, kGroupLanes);
      if (stop && stop()) return false;
    }
    for (const auto& [i, key] : fixed_grid_[b])
      std::fill_n(scratch.data() + i * kGroupLanes, kGroupLanes, key);

    // The best grid point of each lane, and the losses about it.
    std::array<Refinement, kGroupLanes> r;
    LossKey least[kGroupLanes];
    std::int64_t least_row[kGroupLanes];
    kernel::LeastKeys(scratch.data(), points, least, least_row);
    for (std::size_t lane = 0; lane < lane_count; ++lane) {
      const LossKey branch_best = least[lane];
      best[lane] = std::min(best[lane], LossAt(branch_best));
      if (least_row[lane] <= 0 || static_cast<std::size_t>(least_row[lane]) + 1 >= points) continue;
      const std::size_t best_i = static_cast<std::size_t>(least_row[lane]);
      Refinement& x = r[lane];
      x.active = true;
      x.h = (kPi / 2) / plan.grid;
      x.theta = x.h * static_cast<double>(best_i);
      x.lm = LossAt(scratch[(best_i - 1) * kGroupLanes + lane]);
      x.l0 = LossAt(branch_best);
      x.lp = LossAt(scratch[(best_i + 1) * kGroupLanes + lane]);
    }

    // The loss of each active lane at its own angle.
    const auto losses_at = [&](const std::array<double, kGroupLanes>& theta) {
      std::array<double, kGroupLanes> loss{};
      double omega[kGroupLanes];
      double inv_omega[kGroupLanes];
      std::array<double, kGroupLanes> f{};
      for (std::size_t lane = 0; lane < kGroupLanes; ++lane) {
        f[lane] = lane < lane_count && r[lane].active
                      ? PrototypeToFrequencies(spec, std::cos(theta[lane]))[b]
                      : 0.0;
        omega[lane] = OmegaOf(f[lane]);
        inv_omega[lane] = 1.0 / omega[lane];
      }
      LossKey keys[kGroupLanes];
      kernel_->PointKeys(group, omega, inv_omega, lanes, keys);
      for (std::size_t lane = 0; lane < lane_count; ++lane) {
        if (!r[lane].active) continue;
        loss[lane] = OutsideKernel(f[lane]) ? LadderLossDb(nominal_, f[lane]) : LossAt(keys[lane]);
      }
      return loss;
    };
    TwoParabolicSteps(r, lane_count, losses_at, [&](std::size_t lane, double loss) {
      best[lane] = std::min(best[lane], loss);
    });
  }

  // The band edges against the passband maximum, each by the worst point
  // of its side.
  const std::size_t edges = plan.edges.size();
  LossKey edge_keys[4 * kGroupLanes];
  kernel_->SweepKeys(group, plan.edge_omega, plan.edge_inv_omega, edge_keys, kGroupLanes);
  for (const auto& [e, key] : fixed_edges_)
    std::fill_n(edge_keys + e * kGroupLanes, kGroupLanes, key);
  std::array<std::array<double, kGroupLanes>, 4> worst{};
  for (std::size_t e = 0; e < edges; ++e) {
    for (std::size_t lane = 0; lane < lane_count; ++lane)
      worst[e][lane] = LossAt(edge_keys[e * kGroupLanes + lane]);
    if (!WorstOnSides(group, lanes, e, scratch, worst[e])) return false;
    if (stop && stop()) return false;
  }
  for (std::size_t lane = 0; lane < lane_count; ++lane) {
    Lane& o = out[lane];
    const double maximum = best[lane];
    o.pass = !std::isinf(maximum);
    for (std::size_t e = 0; e < edges; ++e) {
      if (std::isinf(maximum)) {
        o.margin[e] = -kInfinity;
        continue;
      }
      const BandEdge& edge = plan.edges[e];
      const double l = worst[e][lane];
      const bool zero = std::isinf(l);
      const double relative = zero ? 0.0 : l - maximum;
      o.margin[e] = EdgeMargin(edge, zero, relative, spec);
      if (!EdgePasses(edge, zero, relative, spec)) o.pass = false;
    }
  }
  return true;
}

bool GroupCheck::WorstOnSides(const double* group, int lanes, std::size_t e,
                              std::vector<LossKey>& scratch,
                              std::array<double, kGroupLanes>& worst) const {
  const CheckPlan& plan = *plan_;
  const BandEdgeSide& side = plan.sides[e];
  const bool passband = plan.edges[e].passband;
  const std::size_t points = plan.side_omega[e].size();
  const std::size_t lane_count = static_cast<std::size_t>(lanes);
  if (points == 0) return true;
  scratch.resize(std::max(scratch.size(), points * kGroupLanes));
  kernel_->SweepKeys(group, plan.side_omega[e], plan.side_inv_omega[e], scratch.data(),
                     kGroupLanes);
  for (const auto& [i, key] : fixed_sides_[e])
    std::fill_n(scratch.data() + i * kGroupLanes, kGroupLanes, key);
  // Worse is larger in a passband and smaller in a stopband: the search
  // minimizes the badness, the loss with the passband's sign turned.
  const double sign = passband ? -1.0 : 1.0;
  const double h = (kPi / 2) / plan.side_intervals;
  // The values of each lane's Refinement are its badness.
  std::array<Refinement, kGroupLanes> r;
  for (std::size_t lane = 0; lane < lane_count; ++lane) {
    const double edge_badness = sign * worst[lane];
    // The worst grid point (keys order as losses do).
    std::size_t at = 0;
    LossKey key = scratch[lane];
    for (std::size_t i = 1; i < points; ++i) {
      const LossKey k = scratch[i * kGroupLanes + lane];
      if (passband ? k > key : k < key) {
        key = k;
        at = i;
      }
    }
    const double b = sign * LossAt(key);
    if (b < sign * worst[lane]) worst[lane] = sign * b;
    // A transmission zero, and the far end, stand as scanned.
    if (!std::isfinite(b) || at + 1 >= points) continue;
    Refinement& x = r[lane];
    x.active = true;
    x.h = h;
    x.theta = h * static_cast<double>(at + 1);
    x.lm = at == 0 ? edge_badness : sign * LossAt(scratch[(at - 1) * kGroupLanes + lane]);
    x.l0 = b;
    x.lp = sign * LossAt(scratch[(at + 1) * kGroupLanes + lane]);
  }
  const auto badness_at = [&](const std::array<double, kGroupLanes>& theta) {
    std::array<double, kGroupLanes> badness{};
    double omega[kGroupLanes];
    double inv_omega[kGroupLanes];
    std::array<double, kGroupLanes> f{};
    for (std::size_t lane = 0; lane < kGroupLanes; ++lane) {
      f[lane] = lane < lane_count && r[lane].active ? side.Frequency(theta[lane]) : 0.0;
      omega[lane] = OmegaOf(f[lane]);
      inv_omega[lane] = 1.0 / omega[lane];
    }
    LossKey keys[kGroupLanes];
    kernel_->PointKeys(group, omega, inv_omega, lanes, keys);
    for (std::size_t lane = 0; lane < lane_count; ++lane) {
      if (!r[lane].active) continue;
      badness[lane] =
          sign * (OutsideKernel(f[lane]) ? LadderLossDb(nominal_, f[lane]) : LossAt(keys[lane]));
    }
    return badness;
  };
  // Two parabolic steps, as for the passband maximum.
  TwoParabolicSteps(r, lane_count, badness_at, [&](std::size_t lane, double badness) {
    if (badness < sign * worst[lane]) worst[lane] = sign * badness;
  });
  return true;
}

// ---- Order statistics ----

std::int64_t NearestRank(double p, std::int64_t n) {
  const double x = p * static_cast<double>(n);
  const std::int64_t rank = static_cast<std::int64_t>(std::ceil(x - x * 1e-12));
  return std::clamp<std::int64_t>(rank, 1, n) - 1;
}

namespace {

struct Wanted {
  std::int64_t rank;
  std::size_t out;
};

// Radix selection: the keys fall in buckets of equal width between their
// least and greatest (about as many buckets as keys, at most 2^11); the
// buckets that hold a wanted rank are gathered and selected in again, with
// fewer bits of width each time.
void Select(std::span<LossKey> keys, std::span<Wanted> wanted, std::span<LossKey> out) {
  if (wanted.empty()) return;
  if (keys.size() <= 64) {
    std::sort(keys.begin(), keys.end());
    for (const Wanted& w : wanted)
      out[w.out] = keys[static_cast<std::size_t>(w.rank)];
    return;
  }
  LossKey lo = 0;
  LossKey hi = 0;
  kernel::KeyRange(keys, lo, hi);
  // The ends, and every rank of a range of one value, are known now.
  const std::int64_t last = static_cast<std::int64_t>(keys.size()) - 1;
  std::vector<Wanted> rest;
  for (const Wanted& w : wanted) {
    if (w.rank == 0 || lo == hi)
      out[w.out] = lo;
    else if (w.rank == last)
      out[w.out] = hi;
    else
      rest.push_back(w);
  }
  if (rest.empty()) return;

  const int bits = std::clamp(static_cast<int>(std::bit_width(keys.size())) - 1, 4, 11);
  const std::uint64_t range = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  const int shift = std::max(0, static_cast<int>(std::bit_width(range)) - bits);
  const std::size_t buckets = static_cast<std::size_t>(range >> shift) + 1;
  const auto bucket = [lo, shift](LossKey k) {
    return static_cast<std::size_t>(
        (static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(lo)) >> shift);
  };
  // Counts in two tables, so that runs of one bucket do not wait on each
  // other's stores.
  std::vector<std::uint32_t> count(2 * buckets, 0);
  std::size_t i = 0;
  for (; i + 2 <= keys.size(); i += 2) {
    ++count[2 * bucket(keys[i])];
    ++count[2 * bucket(keys[i + 1]) + 1];
  }
  if (i < keys.size()) ++count[2 * bucket(keys[i])];
  // The bucket of each wanted rank (ranks ascending), and where it starts.
  std::vector<std::size_t> of(rest.size());
  std::vector<std::int64_t> begins(rest.size());
  std::size_t b = 0;
  std::int64_t start = 0;
  for (std::size_t j = 0; j < rest.size(); ++j) {
    for (;;) {
      const std::int64_t in = count[2 * b] + count[2 * b + 1];
      if (start + in > rest[j].rank) break;
      start += in;
      ++b;
    }
    of[j] = b;
    begins[j] = start;
  }
  // Gather the distinct buckets wanted, one after another.
  std::vector<std::size_t> targets;
  std::vector<std::size_t> offset = {0};
  std::vector<std::uint8_t> mark(buckets, 0);
  for (std::size_t j = 0; j < rest.size(); ++j) {
    if (mark[of[j]] != 0) continue;
    targets.push_back(of[j]);
    mark[of[j]] = static_cast<std::uint8_t>(targets.size());
    offset.push_back(offset.back() + count[2 * of[j]] + count[2 * of[j] + 1]);
  }
  std::vector<LossKey> gathered(offset.back());
  std::vector<std::size_t> fill(offset.begin(), offset.end() - 1);
  for (LossKey k : keys) {
    const std::uint8_t m = mark[bucket(k)];
    if (m != 0) gathered[fill[m - 1]++] = k;
  }
  std::size_t j = 0;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    const std::size_t first = j;
    while (j < rest.size() && of[j] == targets[t]) {
      rest[j].rank -= begins[j];
      ++j;
    }
    Select(std::span(gathered).subspan(offset[t], offset[t + 1] - offset[t]),
           std::span(rest).subspan(first, j - first), out);
  }
}

}  // namespace

void OrderStatistics(std::span<LossKey> keys, std::span<const std::int64_t> ranks,
                     std::span<LossKey> out) {
  std::vector<Wanted> wanted(ranks.size());
  for (std::size_t j = 0; j < ranks.size(); ++j)
    wanted[j] = {ranks[j], j};
  Select(keys, wanted, out);
}

}  // namespace quarnel::mc
