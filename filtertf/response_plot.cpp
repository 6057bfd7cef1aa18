/*
 * Builds the data of a response plot from a ladder and its specification: a default range around
 * the design band edges, an analysis grid, curves read from it, the specification mask and values
 * read off a curve. ComputeResponse starts from an even sweep, adds clusters tightening onto each
 * band edge and arm resonance, analyses every frequency, then adds midpoints in up to three passes
 * where neighbouring losses differ by over 1 dB, within a point budget. SeriesValueAt needs x
 * ascending, as the grid is.
 */
#include "filtertf/response_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/math_constants.h"
#include "common/number_text.h"

namespace quarnel {

namespace {

constexpr double kLogMargin = 5.0;      // factor beyond the outer band edges
constexpr double kLinearMargin = 0.5;   // of the span of the edges, on each side
// Twelve distances from 1e-5 to 5e-2 give a step ratio of 5000^(1/11) ≈ 2.17, so around 1 kHz the
// nearest points lie 0.01 Hz away and the farthest 50 Hz.
constexpr int kClusterPoints = 12;      // on each side of a critical frequency
constexpr double kClusterInner = 1e-5;  // relative distance of the nearest point
constexpr double kClusterOuter = 5e-2;  // relative distance of the farthest point
constexpr double kRefineStepDb = 1.0;   // loss change that splits an interval
constexpr int kRefinePasses = 3;
constexpr int kRefineFactor = 4;         // the grid grows to at most this × points
constexpr double kCeilingMarginDb = 60;  // above As for clipped curves

bool Finite(double v) {
  return std::isfinite(v);
}

double Middle(double a, double b, bool logarithmic) {
  // Between 100 and 400 Hz the log midpoint is 200 Hz; a start of 0, possible on a linear range,
  // falls back to the arithmetic mean.
  return logarithmic && a > 0 ? std::sqrt(a * b) : (a + b) / 2;
}

std::vector<double> EdgeFrequencies(const FilterSpec& spec) {
  std::vector<double> f;
  for (const BandEdge& edge : DesignBandEdges(spec)) {
    // Edges that are not finite or not positive are dropped, keeping them out of the range, the
    // clusters and the log margin.
    if (Finite(edge.frequency) && edge.frequency > 0) f.push_back(edge.frequency);
  }
  return f;
}

// The cluster of points around `f` inside the range.
void AddCluster(double f, const PlotRange& range, std::vector<double>& grid) {
  if (!(f >= range.start && f <= range.stop)) return;
  grid.push_back(f);
  const double ratio = std::pow(kClusterOuter / kClusterInner, 1.0 / (kClusterPoints - 1));
  double d = kClusterInner;
  for (int i = 0; i < kClusterPoints; ++i, d *= ratio) {
    // Each distance gives one point below and one above f, so a cluster adds up to 25 points;
    // those outside the range are dropped.
    for (const double g : {f * (1 - d), f * (1 + d)}) {
      if (g >= range.start && g <= range.stop) grid.push_back(g);
    }
  }
}

void SortUnique(std::vector<double>& grid) {
  std::sort(grid.begin(), grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
}

double LossForSteps(const AnalysisPoint& p) {
  return p.transmission_zero ? std::numeric_limits<double>::infinity() : p.loss_db;
}

bool NeedsSplit(const AnalysisPoint& a, const AnalysisPoint& b, bool logarithmic) {
  const double mid = Middle(a.frequency, b.frequency, logarithmic);
  // When no double lies strictly between the two frequencies, the interval is never split, which
  // ends refinement there.
  if (!(mid > a.frequency && mid < b.frequency)) return false;  // no room left
  const double la = LossForSteps(a);
  const double lb = LossForSteps(b);
  // A transmission zero next to a finite loss is split so the curve closes in on the zero; two
  // zeros side by side are not.
  if (!Finite(la) || !Finite(lb)) return Finite(la) != Finite(lb);
  return std::abs(la - lb) > kRefineStepDb;
}

// One refinement pass; false when nothing was added.
bool Refine(const LadderCircuit& circuit, bool logarithmic, std::size_t budget,
            std::vector<AnalysisPoint>& points) {
  std::vector<AnalysisPoint> out;
  out.reserve(points.size() * 2);
  bool added = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    out.push_back(points[i]);
    // A midpoint is added only while the output, counting the points still to copy and the
    // midpoint itself, stays below the budget; with one midpoint per interval a pass at most
    // doubles the points.
    if (i + 1 == points.size() || out.size() + (points.size() - i) >= budget) continue;
    if (NeedsSplit(points[i], points[i + 1], logarithmic)) {
      out.push_back(AnalyzeLadder(
          circuit, Middle(points[i].frequency, points[i + 1].frequency, logarithmic)));
      added = true;
    }
  }
  points = std::move(out);
  return added;
}

std::string Decimals2(double v) {
  return FormatFixed(v, 0, 2);
}

}  // namespace

PlotRange DefaultPlotRange(const FilterSpec& spec, bool logarithmic) {
  const std::vector<double> edges = EdgeFrequencies(spec);
  PlotRange range;
  range.logarithmic = logarithmic;
  if (edges.empty()) {
    range.start = 1;
    range.stop = 1e6;
    return range;
  }
  const auto [lo, hi] = std::minmax_element(edges.begin(), edges.end());
  if (logarithmic) {
    // A band's margin follows its width: a narrow band gets about two band
    // widths on each side, so that it does not shrink to a line in the
    // middle of the plot.
    const double margin =
        IsBandForm(spec.filter_form) ? std::min((*hi / *lo) * (*hi / *lo), kLogMargin) : kLogMargin;
    // Band edges at 900 and 1100 Hz give (1100/900)² ≈ 1.49, a range of about 602 to 1643 Hz; an
    // LPF with edges at 1 and 2 kHz gets the full factor 5, 200 Hz to 10 kHz.
    range.start = *lo / margin;
    range.stop = *hi * margin;
  } else {
    // When all edges coincide the span falls back to that frequency: one edge at 1 kHz gives 500
    // to 1500 Hz.
    const double span = *hi - *lo > 0 ? *hi - *lo : *hi;
    range.start = std::max(0.0, *lo - kLinearMargin * span);
    range.stop = *hi + kLinearMargin * span;
  }
  return range;
}

std::vector<double> CriticalFrequencies(const LadderCircuit& circuit, const FilterSpec& spec) {
  std::vector<double> f = EdgeFrequencies(spec);
  for (const Arm& arm : circuit.arms) {
    const std::vector<double> resonances = ArmResonanceFrequencies(arm);
    f.insert(f.end(), resonances.begin(), resonances.end());
  }
  SortUnique(f);
  return f;
}

ResponseData ComputeResponse(const LadderCircuit& circuit, const FilterSpec& spec,
                             const PlotRange& range, int points) {
  const int n = std::max(points, 2);
  std::vector<double> grid = SweepFrequencies(range.start, range.stop, n, range.logarithmic);
  const std::size_t base = grid.size();
  for (const double f : CriticalFrequencies(circuit, spec))
    AddCluster(f, range, grid);
  SortUnique(grid);

  ResponseData data;
  data.points.reserve(grid.size());
  for (const double f : grid)
    data.points.push_back(AnalyzeLadder(circuit, f));

  // Cluster points keep their full count while the sweep may grow fourfold: 500 sweep points plus
  // two full clusters without duplicates give a grid of 550 and a budget of 50 + 2000 = 2050.
  const std::size_t budget = grid.size() - base + static_cast<std::size_t>(kRefineFactor) * base;
  for (int pass = 0; pass < kRefinePasses; ++pass) {
    if (!Refine(circuit, range.logarithmic, budget, data.points)) break;
  }
  return data;
}

PlotSeries LossSeries(const ResponseData& data, double loss_ceiling_db) {
  PlotSeries s;
  s.x.reserve(data.points.size());
  s.y.reserve(data.points.size());
  for (const AnalysisPoint& p : data.points) {
    s.x.push_back(p.frequency);
    s.y.push_back(p.transmission_zero ? loss_ceiling_db : p.loss_db);
  }
  return s;
}

PlotSeries ReturnLossSeries(const ResponseData& data, double ceiling_db) {
  PlotSeries s;
  for (const AnalysisPoint& p : data.points) {
    if (!p.has_return_loss) continue;
    s.x.push_back(p.frequency);
    s.y.push_back(p.matched ? ceiling_db : p.return_loss_db);
  }
  return s;
}

PlotSeries GroupDelaySeries(const ResponseData& data) {
  PlotSeries s;
  for (const AnalysisPoint& p : data.points) {
    if (!p.has_group_delay) continue;
    s.x.push_back(p.frequency);
    s.y.push_back(p.group_delay_s);
  }
  return s;
}

double LossCeiling(const FilterSpec& spec, const PassbandMaximum& maximum) {
  const double base = maximum.found ? maximum.loss_db : 0.0;
  const double as = Finite(spec.as) ? spec.as : 0.0;
  // A passband maximum of 0.5 dB and As of 40 dB put the ceiling at 100.5 dB; a non-finite As
  // counts as 0.
  return base + as + kCeilingMarginDb;
}

bool SeriesValueAt(const PlotSeries& series, double frequency, bool logarithmic, double& value) {
  const std::vector<double>& x = series.x;
  if (x.empty() || !(frequency >= x.front() && frequency <= x.back())) return false;
  const auto upper = std::lower_bound(x.begin(), x.end(), frequency);
  const std::size_t i = static_cast<std::size_t>(upper - x.begin());
  // i is the first x not below the frequency, so i == 0 can only be an exact hit on x.front(),
  // which the range test allows.
  if (x[i] == frequency || i == 0) {
    value = series.y[i];
    return true;
  }
  const double x0 = x[i - 1];
  const double x1 = x[i];
  const bool use_log = logarithmic && x0 > 0;
  // Between 100 and 1000 Hz, 316.2 Hz gives t ≈ 0.5 on a log axis and about 0.24 on a linear one.
  const double t =
      use_log ? std::log(frequency / x0) / std::log(x1 / x0) : (frequency - x0) / (x1 - x0);
  value = series.y[i - 1] + t * (series.y[i] - series.y[i - 1]);
  return true;
}

std::vector<MaskRegion> SpecificationMask(const FilterSpec& spec, const PassbandMaximum& maximum,
                                          const PlotRange& range) {
  const double base = maximum.found ? maximum.loss_db : 0.0;
  const double pass = base + spec.ap;
  const double stop = base + spec.as;
  const double lo = range.start;
  const double hi = range.stop;
  switch (spec.filter_form) {
    case FilterForm::LPF:
      // No region covers fc to fs, or the matching pairs of the band forms, leaving the transition
      // band free; with a passband maximum of 0.2 dB, Ap 0.5 and As 40, an LPF gets 0.7 dB up to
      // fc and 40.2 dB from fs.
      return {{lo, spec.fc, pass, true}, {spec.fs, hi, stop, false}};
    case FilterForm::HPF:
      return {{lo, spec.fs, stop, false}, {spec.fc, hi, pass, true}};
    case FilterForm::BPF:
      return {{lo, spec.fs1, stop, false},
              {spec.fc1, spec.fc2, pass, true},
              {spec.fs2, hi, stop, false}};
    case FilterForm::BEF:
      return {{lo, spec.fc1, pass, true},
              {spec.fs1, spec.fs2, stop, false},
              {spec.fc2, hi, pass, true}};
  }
  return {};
}

std::string LossText(const AnalysisPoint& point) {
  return point.transmission_zero ? "∞" : Decimals2(point.loss_db);
}

}  // namespace quarnel
