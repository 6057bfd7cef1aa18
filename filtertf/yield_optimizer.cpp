#include "filtertf/yield_optimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "filtertf/coupled_resonator.h"
#include "filtertf/monte_carlo_engine.h"
#include "filtertf/synthesis.h"

namespace quarnel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int64_t kDefaultTrials = 10000;
// The progress that a run reports: `done` of kProgressTotal.
constexpr std::int64_t kProgressTotal = 1000;
// The centred designs that the value search starts from.
constexpr std::size_t kStarts = 3;
constexpr std::size_t kRoundingStarts = 2;
// The part lists of the search checked on all the trials.
constexpr std::size_t kFinalists = 4;
// How far below the target the best ideal design of a change may fall for
// the change to be searched.
constexpr double kScreenSlack = 0.2;
// The same for a change of the parts' Q among combined changes.
constexpr double kLossyScreenSlack = 0.6;
// The most combined changes searched in full after their screen.
constexpr int kCombinedSearches = 6;

using ProgressFn = std::function<bool(std::int64_t done, std::int64_t total)>;

// ---- Parts ----

// A part of a circuit: the arm and whether it is the arm's inductor.
struct PartRef {
  std::size_t arm = 0;
  bool inductor = true;
};

std::vector<PartRef> PartsOf(const LadderCircuit& circuit) {
  std::vector<PartRef> parts;
  for (std::size_t a = 0; a < circuit.arms.size(); ++a) {
    const ArmKind kind = circuit.arms[a].kind;
    if (kind != ArmKind::Capacitor) parts.push_back({a, true});
    if (kind != ArmKind::Inductor) parts.push_back({a, false});
  }
  return parts;
}

double PartValue(const LadderCircuit& c, const PartRef& p) {
  return p.inductor ? c.arms[p.arm].inductance : c.arms[p.arm].capacitance;
}

void SetPart(LadderCircuit& c, const PartRef& p, double value) {
  (p.inductor ? c.arms[p.arm].inductance : c.arms[p.arm].capacitance) = value;
}

std::string PartName(const LadderCircuit& c, const PartRef& p) {
  return (p.inductor ? "L" : "C") + ArmId(c.arms[p.arm]);
}

// Whether the search keeps a part at its value: the resonator inductors of
// a coupled ladder, one preferred value bought for every resonator.
bool KeptPart(const LadderCircuit& c, const PartRef& p) {
  return c.coupled && p.inductor && c.arms[p.arm].placement == ArmPlacement::Shunt;
}

// The preferred values of the series from two below `value` to two above
// it (four values, five when `value` is one of them), ascending.
std::vector<double> NeighbourValues(double value, PreferredSeries series) {
  const std::span<const int> table = SeriesTable(series);
  const int digits = SeriesDigits(series);
  const int decade = static_cast<int>(std::floor(std::log10(value)));
  std::vector<double> all;
  for (int d = decade - 2; d <= decade + 2; ++d) {
    const double scale = std::pow(10.0, d - (digits - 1));
    // As RoundToPreferred writes them, to the last bit.
    for (int v : table)
      all.push_back(RoundToPreferred(v * scale, series));
  }
  const double nearest = RoundToPreferred(value, series);
  // The value of `all` that is the rounding, found by its log distance.
  std::size_t at = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (std::fabs(std::log(all[i] / nearest)) < std::fabs(std::log(all[at] / nearest))) at = i;
  }
  all[at] = nearest;
  std::size_t low = at;
  std::size_t high = at;
  if (nearest > value * (1 + 1e-12)) {
    low = at - 1;
  } else if (nearest < value * (1 - 1e-12)) {
    high = at + 1;
  }
  return std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(low - 2),
                             all.begin() + static_cast<std::ptrdiff_t>(high + 3));
}

// The tighter tolerances that parts are sold in, as fractions.
constexpr double kStockTolerances[] = {0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.0025, 0.001};

// The tolerance `steps` steps of kStockTolerances below `tol` (0 stays 0).
double TighterTolerance(double tol, int steps) {
  for (double t : kStockTolerances) {
    if (t < tol * (1 - 1e-9) && --steps == 0) return t;
  }
  return std::min(tol, kStockTolerances[std::size(kStockTolerances) - 1]);
}

// ---- Progress ----

// Reports a run's progress as kProgressTotal steps: the run is cut into
// spans, each expecting some number of evaluations.
class Progress {
 public:
  explicit Progress(const ProgressFn* fn) : fn_(fn) {}

  void Span(double low, double high, double evaluations) {
    low_ = std::max(low, at_);
    high_ = std::max(high, low_);
    expected_ = std::max(evaluations, 1.0);
    done_ = 0;
  }
  // One evaluation's share done: `fraction` of it.
  bool Within(double fraction) {
    return Report(low_ + (high_ - low_) * std::min(1.0, (done_ + fraction) / expected_));
  }
  bool Step() {
    done_ += 1;
    return Within(0);
  }
  bool Cancelled() const { return cancelled_; }
  void Finish() {
    if (fn_ != nullptr && *fn_ && !cancelled_ && reported_ < kProgressTotal)
      (*fn_)(kProgressTotal, kProgressTotal);
  }
  // The part of the run from `low` to `high` as a control's progress.
  MonteCarloControl Sub(int threads, double low, double high) {
    MonteCarloControl c;
    c.threads = threads;
    c.progress = [this, low, high](std::int64_t done, std::int64_t total) {
      return Report(low + (high - low) * static_cast<double>(done) /
                              static_cast<double>(std::max<std::int64_t>(total, 1)));
    };
    return c;
  }

 private:
  bool Report(double share) {
    if (cancelled_) return false;
    at_ = std::max(at_, share);
    const std::int64_t now =
        std::min<std::int64_t>(kProgressTotal - 1, static_cast<std::int64_t>(at_ * kProgressTotal));
    if (fn_ == nullptr || !*fn_ || now <= reported_) return true;
    reported_ = now;
    if (!(*fn_)(now, kProgressTotal)) cancelled_ = true;
    return !cancelled_;
  }

  const ProgressFn* fn_;
  double low_ = 0, high_ = 0, expected_ = 1, done_ = 0, at_ = 0;
  std::int64_t reported_ = 0;
  bool cancelled_ = false;
};

// ---- Scores ----

// A candidate's standing on some draws: the trials passed, then how far
// inside the limits the trials lie (each trial's least margin, in units of
// its edge's scale, cut at 1 and at −kSoftFloor, summed over the trials),
// which also ranks candidates of which no trial passes.
constexpr double kSoftFloor = 30;
struct Score {
  std::int64_t passed = -1;
  double soft = -kInfinity;
  bool operator>(const Score& o) const {
    return passed != o.passed ? passed > o.passed : soft > o.soft + 1e-9;
  }
};

// The candidates of a search, checked on one set of draws.
class Judge {
 public:
  Judge(const YieldEvaluator& draws, const FilterSpec& spec, int threads, Progress& progress)
      : draws_(draws), threads_(threads), progress_(progress) {
    for (const BandEdge& e : draws.Edges())
      scale_.push_back(e.passband ? std::max(spec.ap, 0.01) : std::max(0.05 * spec.as, 0.5));
  }

  // nullopt when cancelled.
  std::optional<Score> Evaluate(const LadderCircuit& candidate,
                                const std::vector<double>& tolerances = {}) {
    YieldOptions how;
    how.per_trial = true;
    how.tolerances = tolerances;
    how.control.threads = threads_;
    how.control.progress = [this](std::int64_t done, std::int64_t total) {
      return progress_.Within(static_cast<double>(done) / static_cast<double>(total));
    };
    const YieldEvaluation e = draws_.Evaluate(candidate, how);
    ++evaluations_;
    if (e.cancelled || !progress_.Step()) return std::nullopt;
    last_ = e;
    Score s;
    s.passed = e.passed;
    s.soft = 0;
    const std::size_t edges = scale_.size();
    for (std::int64_t t = 0; t < e.trials; ++t) {
      double least = 1;
      for (std::size_t k = 0; k < edges; ++k) {
        const double m = e.margins[static_cast<std::size_t>(t) * edges + k] / scale_[k];
        least = std::min(least, std::max(m, -kSoftFloor));
      }
      s.soft += least;
    }
    return s;
  }
  // As Evaluate with the parts' own tolerances, remembered: the value
  // search comes back to many part lists, from one start and from the
  // next, and a part list's score on the same draws never changes.
  std::optional<Score> Recall(const LadderCircuit& candidate) {
    std::vector<double> key = {candidate.source_resistance,
                               candidate.load_resistance.value_or(-1.0), candidate.impedance,
                               candidate.inductor_q, candidate.capacitor_q};
    for (const Arm& a : candidate.arms) {
      key.insert(key.end(), {static_cast<double>(a.placement), static_cast<double>(a.kind),
                             a.inductance, a.capacitance, a.inductance2, a.capacitance2});
    }
    const auto at = remembered_.find(key);
    if (at != remembered_.end()) {
      if (!progress_.Step()) return std::nullopt;
      return at->second;
    }
    const std::optional<Score> s = Evaluate(candidate);
    if (s) remembered_.emplace(std::move(key), *s);
    return s;
  }
  const YieldEvaluation& Last() const { return last_; }
  std::int64_t Evaluations() const { return evaluations_; }
  const YieldEvaluator& Draws() const { return draws_; }

 private:
  const YieldEvaluator& draws_;
  int threads_;
  Progress& progress_;
  std::vector<double> scale_;
  YieldEvaluation last_;
  std::map<std::vector<double>, Score> remembered_;
  std::int64_t evaluations_ = 0;
};

struct Cancelled {};

Score Must(std::optional<Score> s) {
  if (!s) throw Cancelled{};
  return *s;
}

// ---- Designs ----

struct RunContext {
  const FilterSpec& spec;
  bool dual;
  const YieldOptimizationOptions& options;
  int threads;
  bool suggest;
};

// The coupled ladder of `spec` at prototype order n with the resonator
// inductance (the design's default without one), as the listing has it;
// nullopt when its design refuses it.
std::optional<LadderCircuit> CoupledLadder(const FilterSpec& spec, std::int32_t n,
                                           const CoupledLadderChoice& choice,
                                           std::optional<double> inductance) {
  const CoupledResonatorOutcome outcome =
      DesignCoupledResonator(CoupledRequestFor(spec, n, choice.topology, inductance));
  const auto* design = std::get_if<CoupledResonatorDesign>(&outcome);
  if (design == nullptr) return std::nullopt;
  Listing listing;
  listing.arms = design->circuit.arms;
  listing.coupled = design->circuit.coupled;
  LadderCircuit c = BuildLadderCircuit(spec, n, listing);
  NameCoupledArms(c);
  return c;
}

// The listed ladder at prototype order n. Throws std::invalid_argument
// when a coupled ladder of that order is refused.
LadderCircuit ListedLadder(const RunContext& ctx, std::int32_t n) {
  if (!ctx.options.coupled)
    return BuildLadderCircuit(ctx.spec, n, Synthesize(ctx.spec, ctx.dual, n).listing);
  std::optional<LadderCircuit> c =
      CoupledLadder(ctx.spec, n, *ctx.options.coupled, ctx.options.coupled->resonator_inductance);
  if (!c)
    throw std::invalid_argument("no coupled-resonator ladder of " + std::to_string(n) +
                                " resonators with this inductance");
  return *c;
}

// The inductance of the resonators of a coupled ladder.
double ResonatorInductance(const LadderCircuit& c) {
  for (const Arm& arm : c.arms) {
    if (arm.placement == ArmPlacement::Shunt) return arm.inductance;
  }
  throw std::invalid_argument("a coupled ladder without resonators");
}

// The ladder designed for `spec` at order n with Ap scaled by `ap_scale`
// and the passband edge moved outward by the factor 1 + widen, between the
// terminations of `listed`; the Q of the options. A coupled ladder is
// designed around `inductance`; nullopt when refused.
std::optional<LadderCircuit> CentredLadder(const RunContext& ctx, std::int32_t n,
                                           const LadderCircuit& listed, double ap_scale,
                                           double widen, const RealFilterOptions& real,
                                           std::optional<double> inductance) {
  const FilterSpec& spec = ctx.spec;
  FilterSpec s = spec;
  s.ap = spec.ap * ap_scale;
  switch (spec.filter_form) {
    case FilterForm::LPF:
      s.fc = spec.fc * (1 + widen);
      break;
    case FilterForm::HPF:
      s.fc = spec.fc / (1 + widen);
      break;
    case FilterForm::BPF:
      s.fb = spec.fb * (1 + widen);
      break;
    case FilterForm::BEF:
      s.fb = spec.fb / (1 + widen);
      break;
  }
  try {
    std::optional<LadderCircuit> designed;
    if (ctx.options.coupled)
      designed = CoupledLadder(s, n, *ctx.options.coupled, inductance);
    else
      designed = BuildLadderCircuit(s, n, Synthesize(s, ctx.dual, n).listing);
    if (!designed) return std::nullopt;
    LadderCircuit& c = *designed;
    // The terminations are the design's: an even-order equal-ripple ladder
    // synthesized for another Ap would want another load.
    c.source_resistance = listed.source_resistance;
    c.load_resistance = listed.load_resistance;
    c.coupled = listed.coupled;
    c.inductor_q = real.q_inductor;
    c.capacitor_q = real.q_capacitor;
    for (const PartRef& p : PartsOf(c)) {
      const double v = PartValue(c, p);
      if (!std::isfinite(v) || !(v >= kPreferredMin && v <= kPreferredMax)) return std::nullopt;
    }
    return c;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The margins at the band edges of a circuit at its nominal values.
std::vector<double> NominalMargins(const LadderCircuit& c, const FilterSpec& spec) {
  const SpecificationCheck check = CheckSpecification(c, spec);
  std::vector<double> margins;
  for (const EdgeCheck& e : check.edges) {
    margins.push_back(check.maximum.found
                          ? mc::EdgeMargin(e.edge, e.transmission_zero, e.relative_loss_db, spec)
                          : -kInfinity);
  }
  return margins;
}

double WorstMargin(const LadderCircuit& c, const FilterSpec& spec) {
  const std::vector<double> m = NominalMargins(c, spec);
  return m.empty() ? 0 : *std::min_element(m.begin(), m.end());
}

// dB of the worst nominal margin per % of each part, and the parts in the
// order of |sensitivity|, largest first.
std::vector<double> Sensitivities(const LadderCircuit& c, const FilterSpec& spec) {
  const std::vector<PartRef> parts = PartsOf(c);
  std::vector<double> out;
  for (const PartRef& p : parts) {
    LadderCircuit up = c;
    LadderCircuit down = c;
    SetPart(up, p, PartValue(c, p) * 1.01);
    SetPart(down, p, PartValue(c, p) * 0.99);
    const double d = (WorstMargin(up, spec) - WorstMargin(down, spec)) / 2;
    out.push_back(std::isfinite(d) ? d : 0.0);
  }
  return out;
}

std::vector<std::size_t> RankByMagnitude(const std::vector<double>& v) {
  std::vector<std::size_t> order(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return std::fabs(v[a]) > std::fabs(v[b]); });
  return order;
}

// ---- The value search ----

bool SameParts(const LadderCircuit& a, const LadderCircuit& b) {
  const std::vector<PartRef> parts = PartsOf(a);
  return std::all_of(parts.begin(), parts.end(),
                     [&](const PartRef& p) { return PartValue(a, p) == PartValue(b, p); });
}

struct Candidate {
  std::vector<std::size_t> choice;  // index into each part's values
  Score score;
};

// The best preferred values about the ideal values of `centred`: a
// coordinate search in the order of sensitivity, then pairs of the most
// sensitive parts. Returns the best few candidates' circuits, best first.
struct Found {
  LadderCircuit circuit;
  Score score;  // on the search's draws
};

std::vector<Found> SearchValues(const LadderCircuit& centred, const FilterSpec& spec,
                                PreferredSeries series, Judge& judge, Progress& progress,
                                double low, double high) {
  const std::vector<PartRef> parts = PartsOf(centred);
  const std::size_t n = parts.size();
  std::vector<std::vector<double>> values(n);
  Candidate current;
  for (std::size_t p = 0; p < n; ++p) {
    const double ideal = PartValue(centred, parts[p]);
    values[p] =
        KeptPart(centred, parts[p]) ? std::vector<double>{ideal} : NeighbourValues(ideal, series);
    const double nearest = RoundToPreferred(ideal, series);
    std::size_t at = 0;
    for (std::size_t i = 0; i < values[p].size(); ++i)
      if (values[p][i] == nearest) at = i;
    current.choice.push_back(at);
  }
  const auto circuit_of = [&](const std::vector<std::size_t>& choice) {
    LadderCircuit c = centred;
    for (std::size_t p = 0; p < n; ++p)
      SetPart(c, parts[p], values[p][choice[p]]);
    return c;
  };
  progress.Span(low, high, 1 + 3.0 * 4 * static_cast<double>(n) + 24);
  current.score = Must(judge.Recall(circuit_of(current.choice)));
  std::vector<Candidate> seen = {current};
  const auto consider = [&](const std::vector<std::size_t>& choice) {
    Candidate c{choice, Must(judge.Recall(circuit_of(choice)))};
    seen.push_back(c);
    if (c.score > current.score) {
      current = c;
      return true;
    }
    return false;
  };
  std::vector<std::size_t> order = RankByMagnitude(Sensitivities(circuit_of(current.choice), spec));
  std::erase_if(order, [&](std::size_t p) { return values[p].size() < 2; });
  const auto sweep = [&] {
    bool improved = false;
    for (std::size_t p : order) {
      const std::size_t start = current.choice[p];
      for (std::size_t i = 0; i < values[p].size(); ++i) {
        if (i == start) continue;
        std::vector<std::size_t> choice = current.choice;
        choice[p] = i;
        improved = consider(choice) || improved;
      }
    }
    return improved;
  };
  for (int pass = 0; pass < 3 && sweep(); ++pass) {
  }
  // Pairs of the most sensitive parts, each a step up or down together.
  const std::size_t top = std::min<std::size_t>(4, order.size());
  bool improved = false;
  for (std::size_t a = 0; a < top; ++a) {
    for (std::size_t b = a + 1; b < top; ++b) {
      const std::size_t pa = order[a];
      const std::size_t pb = order[b];
      const std::vector<std::size_t> base = current.choice;
      for (int da : {-1, 1}) {
        for (int db : {-1, 1}) {
          const long ia = static_cast<long>(base[pa]) + da;
          const long ib = static_cast<long>(base[pb]) + db;
          if (ia < 0 || ib < 0 || ia >= static_cast<long>(values[pa].size()) ||
              ib >= static_cast<long>(values[pb].size()))
            continue;
          std::vector<std::size_t> choice = base;
          choice[pa] = static_cast<std::size_t>(ia);
          choice[pb] = static_cast<std::size_t>(ib);
          improved = consider(choice) || improved;
        }
      }
    }
  }
  if (improved) sweep();
  // The best distinct candidates.
  std::stable_sort(seen.begin(), seen.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<Found> best;
  std::vector<std::vector<std::size_t>> taken;
  for (const Candidate& c : seen) {
    if (std::find(taken.begin(), taken.end(), c.choice) != taken.end()) continue;
    taken.push_back(c.choice);
    best.push_back({circuit_of(c.choice), c.score});
    if (best.size() == 3) break;
  }
  return best;
}

// The ideal designs of the grid of tighter targets (a smaller Ap, the
// passband edge moved outward), the listed ladder with the parts' Q first.
// A coupled ladder's are designed around the preferred inductance that
// rounding the listed one chooses, the first at the listed targets.
std::vector<LadderCircuit> CentredGrid(const RunContext& ctx, std::int32_t n,
                                       const LadderCircuit& listed, const RealFilterOptions& real) {
  static constexpr double kApScales[] = {1, 0.6, 0.35, 0.2, 0.1};
  static constexpr double kWiden[] = {0, 0.02, 0.05, 0.1, 0.2, 0.3};
  std::vector<LadderCircuit> grid;
  std::optional<double> inductance;
  if (ctx.options.coupled) {
    inductance = ResonatorInductance(MakeRealCircuit(listed, real).circuit);
  } else {
    LadderCircuit first = listed;
    first.inductor_q = real.q_inductor;
    first.capacitor_q = real.q_capacitor;
    grid.push_back(first);
  }
  for (double ap_scale : kApScales) {
    for (double widen : kWiden) {
      if (ap_scale == 1 && widen == 0 && !inductance) continue;
      if (std::optional<LadderCircuit> c =
              CentredLadder(ctx, n, listed, ap_scale, widen, real, inductance))
        grid.push_back(*c);
    }
  }
  return grid;
}

// The centred designs: the grid of tighter targets, judged by the yield of
// their ideal values with the parts' Q, each part's tolerance widened by
// half a step of the series: the rounding to come is an error of that
// size, and at small tolerances the plain tolerances would let many
// designs pass every trial alike, leaving the choice to chance. The best
// `count` distinct ones, best first; then, if not among them, the best by
// the plain tolerances.
std::vector<LadderCircuit> CentredDesigns(const RunContext& ctx, std::int32_t n,
                                          const RealFilterOptions& real,
                                          const LadderCircuit& listed, Judge& judge,
                                          Progress& progress, double low, double high,
                                          std::size_t count) {
  const std::vector<LadderCircuit> grid = CentredGrid(ctx, n, listed, real);
  progress.Span(low, high, 2.0 * static_cast<double>(grid.size()));
  const double half_step =
      std::pow(10.0, 0.5 / static_cast<double>(SeriesTable(*real.series).size())) - 1;
  std::vector<double> widened;
  for (const PartRef& p : PartsOf(listed))
    widened.push_back(
        std::min(1.0, (p.inductor ? real.tol_inductor : real.tol_capacitor) + half_step));
  struct Ranked {
    LadderCircuit circuit;
    Score rounding;
    Score plain;
  };
  std::vector<Ranked> ranked;
  for (const LadderCircuit& c : grid) {
    try {
      ranked.push_back({c, Must(judge.Evaluate(c, widened)), Must(judge.Evaluate(c))});
    } catch (const std::invalid_argument&) {
      // Another topology (cannot happen for one order): not a candidate.
    }
  }
  std::vector<std::size_t> by_rounding(ranked.size());
  for (std::size_t i = 0; i < ranked.size(); ++i)
    by_rounding[i] = i;
  std::vector<std::size_t> by_plain = by_rounding;
  std::stable_sort(by_rounding.begin(), by_rounding.end(), [&](std::size_t a, std::size_t b) {
    return ranked[a].rounding > ranked[b].rounding;
  });
  std::stable_sort(by_plain.begin(), by_plain.end(),
                   [&](std::size_t a, std::size_t b) { return ranked[a].plain > ranked[b].plain; });
  std::vector<std::size_t> chosen;
  const auto take = [&](const std::vector<std::size_t>& from, std::size_t more) {
    for (std::size_t i : from) {
      if (more == 0) return;
      if (std::find(chosen.begin(), chosen.end(), i) != chosen.end()) continue;
      chosen.push_back(i);
      --more;
    }
  };
  take(by_plain, count);
  take(by_rounding, kRoundingStarts);
  std::vector<LadderCircuit> best;
  for (std::size_t i : chosen)
    best.push_back(ranked[i].circuit);
  return best;
}

// The answer's part list: each part's ideal and nearest values those of the
// rounding of the listed ladder (for a coupled ladder, the values of its
// design around the preferred inductance and their rounding).
std::vector<OptimizedPart> PartList(const RealCircuit& rounded, const LadderCircuit& built,
                                    const std::vector<double>& tolerances) {
  std::vector<OptimizedPart> out;
  const std::vector<PartRef> parts = PartsOf(built);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    OptimizedPart o;
    o.name = PartName(built, parts[p]);
    const auto at = std::find_if(rounded.rounded.begin(), rounded.rounded.end(),
                                 [&](const RoundedPart& r) { return r.name == o.name; });
    if (at == rounded.rounded.end()) throw std::logic_error("a part missing from the rounding");
    o.ideal = at->exact;
    o.nearest = at->preferred;
    o.value = PartValue(built, parts[p]);
    o.deviation_pct = 100 * (o.value - o.ideal) / o.ideal;
    o.tolerance_pct = 100 * tolerances[p];
    out.push_back(o);
  }
  return out;
}

std::vector<double> DefaultTolerances(const LadderCircuit& c, const RealFilterOptions& real) {
  std::vector<double> t;
  for (const PartRef& p : PartsOf(c))
    t.push_back(p.inductor ? real.tol_inductor : real.tol_capacitor);
  return t;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : ", ") + names[i];
  return s;
}

std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", 100 * fraction);
  return text;
}

YieldOptimization Optimize(const RunContext& ctx, std::int32_t n, Progress& progress);

// A change of the inputs that a suggestion may name: the options and the
// order of the search that checks it.
struct Change {
  SuggestionKind kind = SuggestionKind::None;
  YieldOptimizationOptions options;
  std::int32_t order = 0;          // prototype order
  std::vector<std::string> parts;  // the parts bought tighter
  double tolerance = 0;            // their tolerance
};

// The parts of `c` whose tolerance differs between two sets of options.
std::vector<std::string> TightenedParts(const LadderCircuit& c, const RealFilterOptions& from,
                                        const RealFilterOptions& to) {
  std::vector<std::string> names;
  for (const PartRef& p : PartsOf(c)) {
    const bool changed =
        p.inductor ? to.tol_inductor != from.tol_inductor : to.tol_capacitor != from.tol_capacitor;
    if (changed) names.push_back(PartName(c, p));
  }
  return names;
}

// `real` with the inductors (which = 1), the capacitors (2) or every part
// (3) bought `steps` stock steps tighter; nullopt when nothing changes.
std::optional<RealFilterOptions> Tighter(const RealFilterOptions& real, int which, int steps) {
  RealFilterOptions t = real;
  if (which == 3) {
    const double to = TighterTolerance(std::max(real.tol_inductor, real.tol_capacitor), steps);
    t.tol_inductor = std::min(real.tol_inductor, to);
    t.tol_capacitor = std::min(real.tol_capacitor, to);
  } else if (which == 1) {
    t.tol_inductor = TighterTolerance(real.tol_inductor, steps);
  } else {
    t.tol_capacitor = TighterTolerance(real.tol_capacitor, steps);
  }
  if (t.tol_inductor == real.tol_inductor && t.tol_capacitor == real.tol_capacitor)
    return std::nullopt;
  return t;
}

// The Q of the parts that changed between `real` and `to`: "inductors Q
// 2600, capacitors Q 4000".
std::string QualityText(const RealFilterOptions& real, const RealFilterOptions& to) {
  std::string text;
  if (to.q_inductor != real.q_inductor) text += "inductors Q " + Percent(to.q_inductor / 100);
  if (to.q_capacitor != real.q_capacitor)
    text += std::string(text.empty() ? "" : ", ") + "capacitors Q " + Percent(to.q_capacitor / 100);
  return text;
}

// What a change of the inputs `real` at prototype order n is made of, in
// the order a suggestion names them: a higher Q, tighter parts, a finer
// series, another order.
std::vector<SuggestionKind> ChangesOf(const Change& c, const RealFilterOptions& real,
                                      std::int32_t n) {
  const RealFilterOptions& to = c.options.real;
  std::vector<SuggestionKind> out;
  if (to.q_inductor != real.q_inductor || to.q_capacitor != real.q_capacitor)
    out.push_back(SuggestionKind::Quality);
  if (!c.parts.empty()) out.push_back(SuggestionKind::Tolerance);
  if (to.series != real.series) out.push_back(SuggestionKind::Series);
  if (c.order != n) out.push_back(SuggestionKind::Order);
  return out;
}

std::string Describe(const Change& c, const RealFilterOptions& real, const FilterSpec& spec,
                     std::int32_t n) {
  std::string tighter;
  if (!c.parts.empty())
    tighter = "buy " + JoinNames(c.parts) + " with a tolerance of " + Percent(c.tolerance) + " %";
  switch (c.kind) {
    case SuggestionKind::Tolerance:
      return tighter;
    case SuggestionKind::Series:
      return std::string("use the series ") + SeriesName(*c.options.real.series);
    case SuggestionKind::Order:
      return "design for order " + std::to_string(DisplayedOrderOf(spec.filter_form, c.order));
    case SuggestionKind::Quality: {
      std::string text = "use parts of a higher Q: " + QualityText(real, c.options.real);
      if (!tighter.empty()) text += ", and " + tighter;
      return text;
    }
    case SuggestionKind::Combined: {
      std::vector<std::string> said;
      for (SuggestionKind k : ChangesOf(c, real, n)) {
        if (k == SuggestionKind::Quality) said.push_back(QualityText(real, c.options.real));
        if (k == SuggestionKind::Tolerance)
          said.push_back("every part " + Percent(c.tolerance) + " %");
        if (k == SuggestionKind::Series)
          said.push_back(std::string("series ") + SeriesName(*c.options.real.series));
        if (k == SuggestionKind::Order)
          said.push_back("order " + std::to_string(DisplayedOrderOf(spec.filter_form, c.order)));
      }
      return "no single change reaches the target; together: " + JoinNames(said);
    }
    case SuggestionKind::None:
      break;
  }
  return {};
}

// Whether an ideal centred design passes `share` of the search's first
// half of the trials with a change's inputs (the grid is checked until one
// does).
bool IdealReaches(const RunContext& ctx, const Change& change, double share, Progress& progress,
                  double low, double high) {
  RealFilterOptions real = change.options.real;
  const std::int64_t trials = real.trials == 0 ? kDefaultTrials : real.trials;
  real.trials = std::clamp<std::int64_t>(change.options.search_trials / 2, 1, trials);
  const LadderCircuit listed = ListedLadder(ctx, change.order);
  const YieldEvaluator draws(listed, ctx.spec, real);
  Judge judge(draws, ctx.spec, ctx.threads, progress);
  const std::vector<LadderCircuit> grid = CentredGrid(ctx, change.order, listed, real);
  progress.Span(low, high, static_cast<double>(grid.size()));
  const double drawn = static_cast<double>(draws.Trials());
  for (const LadderCircuit& c : grid) {
    try {
      if (static_cast<double>(Must(judge.Evaluate(c)).passed) / drawn >= share) return true;
    } catch (const std::invalid_argument&) {
      // Another topology: not a candidate.
    }
  }
  return false;
}

// The series whose rounding is finer than a tolerance: E48 for 2 %, E96
// for 1 % and 0.5 %, E192 below (or `series` when finer).
PreferredSeries SeriesFor(double tolerance, PreferredSeries series) {
  PreferredSeries needed = series;
  if (tolerance <= 0.0025 * (1 + 1e-9)) {
    needed = PreferredSeries::E192;
  } else if (tolerance <= 0.01 * (1 + 1e-9)) {
    needed = PreferredSeries::E96;
  } else if (tolerance <= 0.02 * (1 + 1e-9)) {
    needed = PreferredSeries::E48;
  }
  return std::max(needed, series);
}

// For a coupled ladder of lossy parts: the inductor Q that keeps its
// midband loss at 1 dB and twice that, rounded up to two digits, those
// above the parts' Q.
std::vector<double> MidbandQualities(const YieldOptimization& answer,
                                     const RealFilterOptions& real) {
  std::vector<double> out;
  if (!answer.midband || !answer.midband->listed.inductor_q_for_1db ||
      !std::isfinite(real.q_inductor))
    return out;
  for (double factor : {1.0, 2.0}) {
    const double q = factor * *answer.midband->listed.inductor_q_for_1db;
    const double step = std::pow(10.0, std::floor(std::log10(q)) - 1);
    const double rounded = std::ceil(q / step * (1 - 1e-12)) * step;
    if (rounded > real.q_inductor) out.push_back(rounded);
  }
  return out;
}

bool SameInputs(const Change& a, const Change& b) {
  const RealFilterOptions& x = a.options.real;
  const RealFilterOptions& y = b.options.real;
  return a.order == b.order && x.series == y.series && x.tol_inductor == y.tol_inductor &&
         x.tol_capacitor == y.tol_capacitor && x.q_inductor == y.q_inductor &&
         x.q_capacitor == y.q_capacitor;
}

// The Q (inductors, capacitors) that combined changes try: the parts' own,
// and when their loss alone keeps the ladder from passing, the Q it needs:
// for a coupled ladder the inductor Q for 1 dB of midband loss and twice
// it, otherwise the least of `higher` with which the listed ladder at its
// nominal values passes.
std::vector<std::pair<double, double>> CombinedQualities(
    const RunContext& ctx, std::int32_t n, const YieldOptimization& answer,
    const std::vector<std::pair<double, double>>& higher) {
  const RealFilterOptions& real = ctx.options.real;
  std::vector<std::pair<double, double>> out = {{real.q_inductor, real.q_capacitor}};
  if (!std::isfinite(real.q_inductor) && !std::isfinite(real.q_capacitor)) return out;
  if (answer.midband) {
    for (double q : MidbandQualities(answer, real))
      out.emplace_back(q, real.q_capacitor);
    return out;
  }
  LadderCircuit listed = ListedLadder(ctx, n);
  listed.inductor_q = real.q_inductor;
  listed.capacitor_q = real.q_capacitor;
  if (WorstMargin(listed, ctx.spec) >= 0) return out;
  for (const auto& [q_inductor, q_capacitor] : higher) {
    listed.inductor_q = q_inductor;
    listed.capacitor_q = q_capacitor;
    if (WorstMargin(listed, ctx.spec) >= 0) {
      out.emplace_back(q_inductor, q_capacitor);
      break;
    }
  }
  return out;
}

// Changes combined, grouped by order (the design's first, then the higher
// ones that `orders` lists), each group the cheapest first: every part at
// each tighter stock tolerance (the looser first; none at first) with the
// series that it needs, each with the Q of `qualities` (the lowest
// first). The changes already tried alone (`tried`) are left out.
std::vector<std::vector<Change>> CombinedChanges(
    const RunContext& ctx, std::int32_t n, const YieldOptimization& answer,
    const std::vector<std::int32_t>& orders,
    const std::vector<std::pair<double, double>>& qualities, const std::vector<Change>& tried) {
  const RealFilterOptions& real = ctx.options.real;
  std::vector<std::vector<Change>> groups;
  for (std::int32_t m : orders) {
    std::vector<Change> group;
    std::optional<RealFilterOptions> previous;
    for (int steps = 0;; ++steps) {
      std::optional<RealFilterOptions> tighter = real;
      if (steps > 0) tighter = Tighter(real, 3, steps);
      // Past the tightest stock tolerance nothing changes any more.
      if (!tighter || (previous && tighter->tol_inductor == previous->tol_inductor &&
                       tighter->tol_capacitor == previous->tol_capacitor))
        break;
      previous = tighter;
      const double tolerance = std::max(tighter->tol_inductor, tighter->tol_capacitor);
      tighter->series = SeriesFor(tolerance, *real.series);
      for (const auto& [q_inductor, q_capacitor] : qualities) {
        Change c;
        c.options = ctx.options;
        c.options.real = *tighter;
        c.options.real.q_inductor = q_inductor;
        c.options.real.q_capacitor = q_capacitor;
        c.order = m;
        if (steps > 0) {
          c.parts = TightenedParts(answer.circuit, real, *tighter);
          c.tolerance = tolerance;
        }
        const std::vector<SuggestionKind> made = ChangesOf(c, real, n);
        if (made.empty()) continue;
        // A higher Q with tighter parts is the single change of Q.
        const bool quality_with_parts =
            made == std::vector<SuggestionKind>{SuggestionKind::Quality, SuggestionKind::Tolerance};
        c.kind = made.size() == 1     ? made.front()
                 : quality_with_parts ? SuggestionKind::Quality
                                      : SuggestionKind::Combined;
        const bool again = std::any_of(tried.begin(), tried.end(),
                                       [&](const Change& t) { return SameInputs(t, c); });
        if (!again) group.push_back(c);
      }
    }
    if (!group.empty()) groups.push_back(group);
  }
  return groups;
}

// The smallest change that reaches the target, tried in order: tighter
// tolerances (the capacitors, the inductors, every part; one stock step),
// the next finer series, up to three orders higher, parts of a higher Q
// (alone, then with every part one and two steps tighter), and every part
// two steps tighter. Each is a change of the inputs, and its yield is the
// answer of the same search run with the changed inputs and the same seed:
// what the optimisation gives when the change is made. As most changes fall
// short, each is screened first by its ideal centred designs alone.
std::optional<YieldSuggestion> Suggest(const RunContext& ctx, std::int32_t n,
                                       const YieldOptimization& answer, Progress& progress) {
  const YieldOptimizationOptions& options = ctx.options;
  const RealFilterOptions& real = options.real;
  std::vector<Change> changes;
  const auto add_tolerance = [&](SuggestionKind kind, const YieldOptimizationOptions& from,
                                 int which, int steps) {
    const std::optional<RealFilterOptions> t = Tighter(from.real, which, steps);
    if (!t) return;
    Change c;
    c.kind = kind;
    c.options = from;
    c.options.real = *t;
    c.order = n;
    c.parts = TightenedParts(answer.circuit, real, *t);
    c.tolerance = which == 1   ? t->tol_inductor
                  : which == 2 ? t->tol_capacitor
                               : std::max(t->tol_inductor, t->tol_capacitor);
    if (!c.parts.empty()) changes.push_back(c);
  };
  for (int which : {2, 1, 3})
    add_tolerance(SuggestionKind::Tolerance, options, which, 1);
  const auto at =
      std::find(std::begin(kAllPreferredSeries), std::end(kAllPreferredSeries), *real.series);
  if (at + 1 != std::end(kAllPreferredSeries)) {
    Change c;
    c.kind = SuggestionKind::Series;
    c.options = options;
    c.options.real.series = *(at + 1);
    c.order = n;
    changes.push_back(c);
  }
  // An equal-ripple R-R ladder keeps to odd orders, as even ones need
  // unequal terminations; the end couplings of a coupled ladder transform
  // both ends to Z at any order.
  const bool odd_only = !ctx.options.coupled && ctx.spec.characteristic == Characteristic::TW &&
                        ctx.spec.termination == Termination::RR;
  const std::int32_t highest = ctx.options.coupled ? kMaxCoupledOrder : 60;
  std::vector<std::int32_t> orders = {n};
  for (std::int32_t m = n + 1; m <= n + 3 && m <= highest; ++m) {
    if (odd_only && m % 2 == 0) continue;
    orders.push_back(m);
    Change c;
    c.kind = SuggestionKind::Order;
    c.options = options;
    c.order = m;
    changes.push_back(c);
  }
  // Parts of a higher Q: the droop of lossy parts at the passband edge may
  // be more than the ripple allows. Twice, four and ten times the Q; for a
  // coupled ladder also the inductor Q that keeps its midband loss at 1 dB
  // and twice that (rounded up to two digits), which a narrow band may need
  // far beyond ten times; the lowest inductor Q first.
  std::vector<std::pair<double, double>> qualities;
  if (std::isfinite(real.q_inductor) || std::isfinite(real.q_capacitor)) {
    for (double factor : {2.0, 4.0, 10.0})
      qualities.emplace_back(real.q_inductor * factor, real.q_capacitor * factor);
    for (double rounded : MidbandQualities(answer, real)) {
      const bool again = std::any_of(qualities.begin(), qualities.end(), [&](const auto& t) {
        return std::fabs(t.first / rounded - 1) < 0.05;
      });
      if (!again) qualities.emplace_back(rounded, real.q_capacitor);
    }
    std::stable_sort(qualities.begin(), qualities.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [q_inductor, q_capacitor] : qualities) {
      YieldOptimizationOptions better = options;
      better.real.q_inductor = q_inductor;
      better.real.q_capacitor = q_capacitor;
      Change c;
      c.kind = SuggestionKind::Quality;
      c.options = better;
      c.order = n;
      changes.push_back(c);
      add_tolerance(SuggestionKind::Quality, better, 3, 1);
      add_tolerance(SuggestionKind::Quality, better, 3, 2);
    }
  }
  add_tolerance(SuggestionKind::Tolerance, options, 3, 2);

  // Searches a change: nullopt when it falls short (or its ideal designs
  // fall well short of `screen`: the rounding to preferred values seldom
  // gains much).
  const auto attempt = [&](const Change& change, double screen, double low, double high,
                           bool* searched) -> std::optional<YieldSuggestion> {
    const double span = high - low;
    try {
      if (!IdealReaches(ctx, change, screen, progress, low, low + span / 4)) return std::nullopt;
      *searched = true;
      progress.Span(low + span / 4, high, 1);
      const MonteCarloControl control = progress.Sub(ctx.threads, low + span / 4, high);
      Progress mapped(&control.progress);
      const RunContext sub{ctx.spec, ctx.dual, change.options, ctx.threads, false};
      const YieldOptimization checked = Optimize(sub, change.order, mapped);
      if (checked.cancelled) throw Cancelled{};
      if (!checked.target_reached) return std::nullopt;
      YieldSuggestion s;
      s.kind = change.kind;
      s.changes = ChangesOf(change, real, n);
      const auto has = [&](SuggestionKind k) {
        return std::find(s.changes.begin(), s.changes.end(), k) != s.changes.end();
      };
      s.parts = change.parts;
      s.tolerance_pct = 100 * change.tolerance;
      if (has(SuggestionKind::Series)) s.series = change.options.real.series;
      if (has(SuggestionKind::Order))
        s.order = DisplayedOrderOf(ctx.spec.filter_form, change.order);
      if (has(SuggestionKind::Quality)) {
        s.q_inductor = change.options.real.q_inductor;
        s.q_capacitor = change.options.real.q_capacitor;
      }
      s.yield = checked.yield;
      s.yield_low = checked.yield_low;
      s.yield_high = checked.yield_high;
      s.part_list = checked.parts;
      s.circuit = checked.circuit;
      s.text = Describe(change, real, ctx.spec, n);
      return s;
    } catch (const std::invalid_argument&) {
      return std::nullopt;  // a part beyond the preferred decades
    }
  };
  const double span = 0.2 / static_cast<double>(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const double low = 0.7 + span * static_cast<double>(i);
    bool full = false;
    if (std::optional<YieldSuggestion> s =
            attempt(changes[i], options.target_yield - kScreenSlack, low, low + span, &full))
      return s;
  }
  // No change alone reaches the target: changes combined. The ideal
  // designs of a ladder of lossy parts gain much from the search's choice
  // of values (a coupled ladder is tuned back to its band), so a change of
  // Q is screened loosely; an order whose most generous change (the
  // tightest parts, the highest Q) fails its screen is passed over whole.
  const auto screen_of = [&](const Change& c) {
    const bool new_q = c.options.real.q_inductor != real.q_inductor ||
                       c.options.real.q_capacitor != real.q_capacitor;
    return options.target_yield - (new_q ? kLossyScreenSlack : kScreenSlack);
  };
  const std::vector<std::vector<Change>> groups = CombinedChanges(
      ctx, n, answer, orders, CombinedQualities(ctx, n, answer, qualities), changes);
  const double share = 0.1 / static_cast<double>(std::max<std::size_t>(groups.size(), 1));
  int searched = 0;
  for (std::size_t g = 0; g < groups.size() && searched < kCombinedSearches; ++g) {
    const std::vector<Change>& group = groups[g];
    const double low = 0.9 + share * static_cast<double>(g);
    const double each = share / static_cast<double>(group.size() + 1);
    try {
      if (!IdealReaches(ctx, group.back(), screen_of(group.back()), progress, low, low + each))
        continue;
    } catch (const std::invalid_argument&) {
      continue;  // a part beyond the preferred decades
    }
    for (std::size_t i = 0; i < group.size() && searched < kCombinedSearches; ++i) {
      const double from = low + each * static_cast<double>(i + 1);
      bool full = false;
      if (std::optional<YieldSuggestion> s =
              attempt(group[i], screen_of(group[i]), from, from + each, &full))
        return s;
      if (full) ++searched;
    }
  }
  YieldSuggestion none;
  none.text =
      "no change tried reaches the target (tighter tolerances, a finer series, a "
      "higher order, parts of a higher Q)";
  return none;
}

YieldOptimization Optimize(const RunContext& ctx, std::int32_t n, Progress& progress) {
  const YieldOptimizationOptions& options = ctx.options;
  RealFilterOptions real = options.real;
  if (real.trials == 0) real.trials = kDefaultTrials;
  const PreferredSeries series = *real.series;
  const LadderCircuit listed = ListedLadder(ctx, n);
  const RealCircuit rounded = MakeRealCircuit(listed, real);
  RealFilterOptions search_real = real;
  search_real.trials = std::min(real.trials, std::max<std::int64_t>(options.search_trials, 1));
  const YieldEvaluator search_draws(listed, ctx.spec, search_real);
  const YieldEvaluator full_draws(listed, ctx.spec, real);
  Judge search(search_draws, ctx.spec, ctx.threads, progress);
  Judge full(full_draws, ctx.spec, ctx.threads, progress);

  YieldOptimization out;
  out.target_yield = options.target_yield;
  try {
    const double stop = ctx.suggest ? 0.7 : 1.0;
    const std::vector<LadderCircuit> starts =
        CentredDesigns(ctx, n, real, listed, search, progress, 0, 0.15 * stop, kStarts);
    std::vector<Found> found;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const double share = 0.7 * stop / static_cast<double>(starts.size());
      const double from = 0.15 * stop + share * static_cast<double>(i);
      const std::vector<Found> f =
          SearchValues(starts[i], ctx.spec, series, search, progress, from, from + share);
      found.insert(found.end(), f.begin(), f.end());
    }
    // The finalists: the best distinct part lists of all the starts.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.score > b.score; });
    std::vector<LadderCircuit> candidates;
    for (const Found& f : found) {
      if (candidates.size() == kFinalists) break;
      const bool again =
          std::any_of(candidates.begin(), candidates.end(),
                      [&](const LadderCircuit& c) { return SameParts(c, f.circuit); });
      if (!again) candidates.push_back(f.circuit);
    }
    const LadderCircuit& nearest = rounded.circuit;
    out.nearest_circuit = nearest;
    // The answer on all the draws: the best candidates and the nearest values.
    progress.Span(0.85 * stop, stop, static_cast<double>(candidates.size()) + 1);
    const Score nearest_score = Must(full.Evaluate(nearest));
    const YieldEvaluation nearest_eval = full.Last();
    Score best_score = nearest_score;
    LadderCircuit best = nearest;
    YieldEvaluation best_eval = nearest_eval;
    // A part list that passes in no trial is no answer, however near the
    // limits its trials come: the search's soft score may then have led it
    // far from any useful ladder (a detuned one losing tens of dB), and
    // the nearest values stay.
    for (const LadderCircuit& c : candidates) {
      const Score s = Must(full.Evaluate(c));
      if (s > best_score && s.passed > 0) {
        best_score = s;
        best = c;
        best_eval = full.Last();
      }
    }
    const std::vector<double> tolerances = DefaultTolerances(best, real);
    out.circuit = best;
    out.parts = PartList(rounded, best, tolerances);
    out.trials = best_eval.trials;
    out.passed = best_eval.passed;
    out.yield = best_eval.yield;
    out.yield_low = best_eval.yield_low;
    out.yield_high = best_eval.yield_high;
    out.nearest_passed = nearest_eval.passed;
    out.nearest_yield = nearest_eval.yield;
    out.target_reached = static_cast<double>(out.passed) >=
                         options.target_yield * static_cast<double>(out.trials) - 1e-9;
    const std::vector<double> nominal = NominalMargins(best, ctx.spec);
    const std::vector<BandEdge>& edges = full_draws.Edges();
    for (std::size_t e = 0; e < edges.size(); ++e) {
      EdgeMarginResult m;
      m.edge = edges[e].name;
      m.frequency = edges[e].frequency;
      m.passband = edges[e].passband;
      m.nominal_db = e < nominal.size() ? nominal[e] : -kInfinity;
      m.worst_db = kInfinity;
      for (std::int64_t t = 0; t < best_eval.trials; ++t)
        m.worst_db =
            std::min(m.worst_db, best_eval.margins[static_cast<std::size_t>(t) * edges.size() + e]);
      out.margins.push_back(m);
    }
    const std::vector<double> sensitivity = Sensitivities(best, ctx.spec);
    const std::vector<PartRef> parts = PartsOf(best);
    for (std::size_t p : RankByMagnitude(sensitivity))
      out.sensitivities.push_back({PartName(best, parts[p]), sensitivity[p]});
    if (listed.coupled && HasLosses(best)) {
      MidbandLossNote note;
      const double fo = MidbandFrequency(ctx.spec);
      note.listed = MidbandQualityOf(listed, fo, real.q_inductor, real.q_capacitor);
      note.optimised = MidbandLossAt(best, fo);
      note.fractional_bandwidth = ctx.spec.fb / ctx.spec.fc;
      note.inductor_q = real.q_inductor;
      note.capacitor_q = real.q_capacitor;
      out.midband = note;
    }
    if (ctx.suggest && !out.target_reached) out.suggestion = Suggest(ctx, n, out, progress);
  } catch (const Cancelled&) {
    out.cancelled = true;
  }
  out.evaluations = search.Evaluations() + full.Evaluations();
  return out;
}

}  // namespace

YieldOptimization OptimizeYield(const FilterSpec& spec, std::int32_t order, bool dual,
                                const YieldOptimizationOptions& options) {
  if (const std::optional<std::string> e = RealFilterOptionsError(options.real))
    throw std::invalid_argument(*e);
  if (!options.real.series) throw std::invalid_argument("the optimisation needs a series");
  if (!(options.target_yield > 0 && options.target_yield <= 1))
    throw std::invalid_argument("the target yield must lie above 0 and at most 100 %");
  const RunContext ctx{spec, dual, options, mc::ThreadCount(options.control.threads),
                       options.suggest};
  Progress progress(&options.control.progress);
  YieldOptimization out = Optimize(ctx, order, progress);
  if (!out.cancelled) progress.Finish();
  return out;
}

}  // namespace quarnel
