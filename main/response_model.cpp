/*
 * Builds everything the model shows from a design and its real-part options. SetDesign builds the
 * ideal ladder and its check, then hands over to SetRealParts, which builds the real ladder and
 * calls Recompute. Recompute samples every curve over a widened data range, sets the loss ceiling
 * before RebuildEnvelope clamps the Monte Carlo spread to it, and pairs the ideal and real edge
 * checks. Job builders copy what a background run needs. RunOptimizationJob maps the progress of
 * its two stages onto one scale. The free helpers place a window beside another and fix up file
 * names.
 */
#include "main/response_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "common/number_text.h"
#include "filtertf/analysis_export.h"
#include "filtertf/coupled_resonator.h"
#include "filtertf/filter_vocabulary.h"
#include "filtertf/preferred_values.h"
#include "filtertf/two_port.h"
#include "main/calc_flow.h"
#include "main/plot_axis.h"

namespace quarnel {

namespace {

constexpr double kBelowPassbandDb = 5;  // loss axis below the passband maximum
constexpr double kAboveStopbandDb = 20;
constexpr double kLossStepDb = 10;
// A linear 1–2 kHz range widens to 0.5–2.5 kHz, twice the span, which is why Recompute doubles the
// point count.
constexpr double kDataMargin = 0.5;       // of the shown span, on each side
constexpr double kPassbandMargin = 0.05;  // of the passband's span, on each side

// The shown range widened by kDataMargin of its span on each side (in log
// frequency on a logarithmic axis), not below 0 Hz.
PlotRange Widened(const PlotRange& range) {
  PlotRange wide = range;
  if (range.logarithmic) {
    // The margin is taken on the ratio of the ends, so 100 Hz–10 kHz gives ratio 10^0.5 ≈ 3.16 and
    // about 31.6 Hz–31.6 kHz. The start stays above 0 while the range's start is.
    const double ratio = std::pow(range.stop / range.start, kDataMargin);
    wide.start = range.start / ratio;
    wide.stop = range.stop * ratio;
  } else {
    const double span = range.stop - range.start;
    // Only the linear start is clamped, so a range starting near 0 Hz grows less on the left than
    // on the right.
    wide.start = std::max(0.0, range.start - kDataMargin * span);
    wide.stop = range.stop + kDataMargin * span;
  }
  return wide;
}

// Turns SeriesValueAt's flag-and-out-parameter result into an optional, empty where that call
// reports false.
std::optional<double> ValueAt(const PlotSeries& series, double frequency, bool logarithmic) {
  double value = 0;
  if (!SeriesValueAt(series, frequency, logarithmic, value)) return std::nullopt;
  return value;
}

// The smallest and largest values of a curve from `low` to `high`.
void ExtendOver(const PlotSeries& s, double low, double high, double& min, double& max) {
  for (std::size_t i = 0; i < s.x.size(); ++i) {
    // Points outside [low, high] and non-finite values such as NaN are skipped, so min and max
    // stay as passed in when no point qualifies.
    if (s.x[i] < low || s.x[i] > high || !std::isfinite(s.y[i])) continue;
    min = std::min(min, s.y[i]);
    max = std::max(max, s.y[i]);
  }
}

// Drops any leading spaces from FormatEng's text; text of spaces only gives an empty string.
std::string EngText(double value) {
  std::string s = FormatEng(value, 0, 5);
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

void ResponseModel::SetDesign(const DesignState& state, const std::optional<Listing>& listing) {
  // The old spread and circuit are dropped first, so a listing that is absent or fails to build
  // leaves no design rather than the previous one.
  monte_carlo_.reset();
  circuit_.reset();
  state_ = state;
  try {
    if (listing) {
      circuit_ = BuildLadderCircuit(state, *listing);
      ideal_check_ = CheckSpecification(*circuit_, state_);
    }
  } catch (const std::exception&) {
    // A ladder that cannot be analysed is not plotted.
    circuit_.reset();
  }
  // Without a design the range falls back to a 1–10 placeholder, but it keeps the chosen axis
  // kind.
  range_ = HasDesign() ? DefaultPlotRange(state_, range_.logarithmic)
                       : PlotRange{1, 10, range_.logarithmic};
  // Re-derives the real circuit for the new design with the options already chosen; SetRealParts
  // also runs Recompute, so SetDesign does not call it itself.
  SetRealParts(real_options_);
}

void ResponseModel::SetLogarithmic(bool logarithmic) {
  range_.logarithmic = logarithmic;
  // A range valid on a linear axis may start at 0, so the range goes back to the default for the
  // new axis kind.
  ResetRange();
}

void ResponseModel::ResetRange() {
  if (HasDesign()) range_ = DefaultPlotRange(state_, range_.logarithmic);
  Recompute();
}

bool ResponseModel::SetRange(double start, double stop) {
  // A NaN or infinite end, a negative start, or a 0 start on a logarithmic axis is rejected. The
  // negated comparison also rejects a NaN stop and stop equal to start, so (0, 1000) passes only
  // on a linear axis.
  if (!std::isfinite(start) || !std::isfinite(stop) || start < 0 ||
      (range_.logarithmic && start <= 0) || !(stop > start))
    return false;
  range_.start = start;
  range_.stop = stop;
  Recompute();
  return true;
}

void ResponseModel::SetPoints(int points) {
  // Zero or negative counts become 2, the fewest a sweep can have.
  points_ = std::max(points, 2);
  Recompute();
}

void ResponseModel::SetRealParts(const std::optional<RealFilterOptions>& options) {
  // A spread or an optimisation belongs to the earlier real parts, so both go before the new
  // circuit is built.
  monte_carlo_.reset();
  optimization_.reset();
  real_options_ = options;
  real_circuit_.reset();
  real_check_.reset();
  // A real circuit needs both a design and options. Otherwise it stays empty and Recompute leaves
  // real_loss empty.
  if (HasDesign() && real_options_) {
    try {
      real_circuit_ = MakeRealCircuit(*circuit_, *real_options_).circuit;
      real_check_ = CheckSpecification(*real_circuit_, state_);
    } catch (const std::exception&) {
      // A part beyond the preferred decades: no real circuit to show.
      real_circuit_.reset();
      real_check_.reset();
    }
  }
  Recompute();
}

void ResponseModel::Recompute() {
  curves_ = {};
  check_ = {};
  data_range_ = range_;
  // Without a design the curves and check stay empty and the data range equals the shown range.
  if (!HasDesign()) return;
  data_range_ = Widened(range_);
  // The data range is twice the shown span (linear or log), so doubling keeps points_ across the
  // shown part; 2000 becomes 4000.
  const int points = static_cast<int>(points_ * (1 + 2 * kDataMargin));

  // Losses at transmission zeros are drawn at this ceiling. It must be stored before
  // RebuildEnvelope, which clamps the spread to curves_.loss_ceiling.
  const double ceiling = LossCeiling(state_, ideal_check_.maximum);
  curves_.loss_ceiling = ceiling;
  const ResponseData data = ComputeResponse(*circuit_, state_, data_range_, points);
  curves_.ideal_loss = LossSeries(data, ceiling);
  curves_.return_loss = ReturnLossSeries(data, ceiling);
  curves_.group_delay = GroupDelaySeries(data);
  curves_.mask = SpecificationMask(state_, ideal_check_.maximum, data_range_);
  for (const BandEdge& edge : DesignBandEdges(state_)) {
    // Only band edges inside the widened data range are kept for drawing.
    if (edge.frequency >= data_range_.start && edge.frequency <= data_range_.stop)
      curves_.edges.push_back(edge);
  }
  if (real_circuit_) {
    curves_.real_loss =
        LossSeries(ComputeResponse(*real_circuit_, state_, data_range_, points), ceiling);
  }
  RebuildEnvelope();

  check_.ideal_pass = ideal_check_.all_pass;
  check_.ideal_maximum = ideal_check_.maximum;
  // Ideal and real edge checks are paired by index. A real figure is attached only where the real
  // check has that index.
  for (std::size_t i = 0; i < ideal_check_.edges.size(); ++i) {
    const EdgeCheck& e = ideal_check_.edges[i];
    EdgeFigures f;
    f.name = e.edge.name;
    f.frequency = e.edge.frequency;
    f.passband = e.edge.passband;
    f.limit_db = e.limit_db;
    f.ideal = e;
    if (real_check_ && i < real_check_->edges.size()) f.real = real_check_->edges[i];
    check_.edges.push_back(std::move(f));
  }
  // A band-stop has two passbands, and its midband loss is taken in the lower one.
  check_.midband_place =
      state_.filter_form == FilterForm::BEF ? MidbandPlace::LowerPassband : MidbandPlace::Passband;
  check_.midband_frequency = MidbandFrequency(state_);
  check_.ideal_midband = AnalyzeLadder(*circuit_, check_.midband_frequency);
  if (real_check_) {
    check_.real_pass = real_check_->all_pass;
    check_.real_maximum = real_check_->maximum;
    check_.real_midband = AnalyzeLadder(*real_circuit_, check_.midband_frequency);
  }
  // The 1 dB inductor Q is computed only for a coupled ladder with a finite inductor Q chosen.
  // Otherwise it stays absent.
  if (circuit_->coupled && real_options_ && std::isfinite(real_options_->q_inductor)) {
    check_.inductor_q_for_1db =
        MidbandQualityOf(*circuit_, check_.midband_frequency, real_options_->q_inductor,
                         real_options_->q_capacitor)
            .inductor_q_for_1db;
  }
}

std::vector<PartRow> ResponseModel::Parts() const {
  std::vector<PartRow> rows;
  if (!HasDesign()) return rows;
  const std::optional<PreferredSeries> series =
      real_options_ ? real_options_->series : std::nullopt;
  std::vector<RoundedPart> parts;
  // Rounding to the series throws for a part beyond the preferred decades. The table then lists
  // the parts without a series.
  try {
    parts = CircuitParts(*circuit_, series);
  } catch (const std::exception&) {
    // A part beyond the preferred decades: the listed values alone.
    parts = CircuitParts(*circuit_, std::nullopt);
  }
  for (const RoundedPart& p : parts) {
    // The unit comes from the first letter of the name: "L…" is henries, anything else (an empty
    // name too) farads.
    const std::string unit = !p.name.empty() && p.name.front() == 'L' ? "H" : "F";
    PartRow row;
    row.name = p.name;
    row.listed = EngText(p.exact) + unit;
    if (series) {
      const double digits = SeriesDigits(*series);
      // One step in the series' last digit: for 910 µH with 2 digits, floor(log10 9.1e-4) = −4 and
      // resolution 10^(−4−1) = 10 µH. The 1e-9 keeps an exact power of ten such as 1e-3 from
      // flooring a decade low.
      const double resolution =
          std::pow(10.0, std::floor(std::log10(p.preferred) + 1e-9) - (digits - 1));
      row.preferred = TickLabel(p.preferred, resolution, TickLabelStyle::SiPrefix) + unit;
    } else {
      row.preferred = row.listed;
    }
    row.deviation = FormatDecimal(p.deviation_percent, 2);
    // The optimised column is filled only with both an optimisation and a series, matched to the
    // part by name.
    if (optimization_ && series) {
      for (const OptimizedPart& o : optimization_->parts) {
        if (o.name != p.name) continue;
        const double digits = SeriesDigits(*series);
        const double resolution =
            std::pow(10.0, std::floor(std::log10(o.value) + 1e-9) - (digits - 1));
        row.optimized = TickLabel(o.value, resolution, TickLabelStyle::SiPrefix) + unit;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

PlotView ResponseModel::DefaultView() const {
  PlotView view;
  view.f_low = range_.start;
  view.f_high = range_.stop;
  const double base = ideal_check_.maximum.found && HasDesign() ? ideal_check_.maximum.loss_db : 0;
  const double as = std::isfinite(state_.as) ? state_.as : 0;
  // With a passband maximum of 0.5 dB and As 40 dB, the axis runs from floor(−4.5/10)·10 = −10 to
  // ceil(60.5/10)·10 = 70 dB.
  view.loss_low = std::floor((base - kBelowPassbandDb) / kLossStepDb) * kLossStepDb;
  view.loss_high = std::ceil((base + as + kAboveStopbandDb) / kLossStepDb) * kLossStepDb;
  // Guards against an empty or inverted axis.
  if (!(view.loss_high > view.loss_low)) view.loss_high = view.loss_low + kLossStepDb;
  return view;
}

PlotView ResponseModel::PassbandView() const {
  PlotView view = DefaultView();
  if (!HasDesign()) return view;
  double low = range_.start;
  double high = range_.stop;
  const bool log = range_.logarithmic;
  // LPF and HPF keep the shown range on their open side. BEF keeps both ends, and its two
  // passbands are read below fc1 and above fc2 in the lambda.
  switch (state_.filter_form) {
    case FilterForm::LPF:
      high = state_.fc;
      break;
    case FilterForm::HPF:
      low = state_.fc;
      break;
    case FilterForm::BPF:
      low = state_.fc1;
      high = state_.fc2;
      break;
    case FilterForm::BEF:
      break;
  }
  // The loss over the passband of every loss curve shown.
  double min = std::numeric_limits<double>::infinity();
  double max = -min;
  const auto over = [&](const PlotSeries& s) {
    if (state_.filter_form == FilterForm::BEF) {
      ExtendOver(s, range_.start, state_.fc1, min, max);
      ExtendOver(s, state_.fc2, range_.stop, min, max);
    } else {
      ExtendOver(s, low, high, min, max);
    }
  };
  over(curves_.ideal_loss);
  over(curves_.real_loss);
  // No finite point in the passband (or no curves) leaves the default view.
  if (!(max >= min)) return view;
  const double base = ideal_check_.maximum.found ? ideal_check_.maximum.loss_db : min;
  // Raises the top to at least the ripple limit, so the Ap line stays in view even when the curves
  // sit below it.
  max = std::max(max, base + state_.ap);
  // The pad is 10 % of the loss spread, at least 0.05 dB: a 0–1 dB spread shows −0.1 to 1.1 dB.
  const double pad = std::max(0.1 * (max - min), 0.05);
  view.loss_low = min - pad;
  view.loss_high = max + pad;
  if (state_.filter_form != FilterForm::BEF) {
    // The log margin is a ratio: 1–2 kHz gives 2^0.05 ≈ 1.035 on each side. LPF keeps the shown
    // start and HPF the shown stop.
    if (log && low > 0) {
      const double ratio = std::pow(high / low, kPassbandMargin);
      view.f_low = state_.filter_form == FilterForm::LPF ? range_.start : low / ratio;
      view.f_high = state_.filter_form == FilterForm::HPF ? range_.stop : high * ratio;
    } else {
      const double margin = kPassbandMargin * (high - low);
      view.f_low =
          state_.filter_form == FilterForm::LPF ? range_.start : std::max(0.0, low - margin);
      view.f_high = state_.filter_form == FilterForm::HPF ? range_.stop : high + margin;
    }
  }
  return view;
}

CursorReading ResponseModel::ReadingAt(double frequency) const {
  CursorReading r;
  r.frequency = frequency;
  if (!HasDesign()) return r;
  // Curves are sampled over the data range, so they are read with its axis kind.
  const bool log = data_range_.logarithmic;
  r.ideal_loss = ValueAt(curves_.ideal_loss, frequency, log);
  r.real_loss = ValueAt(curves_.real_loss, frequency, log);
  r.envelope_low = ValueAt(curves_.envelope_low, frequency, log);
  r.envelope_high = ValueAt(curves_.envelope_high, frequency, log);
  r.return_loss = ValueAt(curves_.return_loss, frequency, log);
  r.group_delay = ValueAt(curves_.group_delay, frequency, log);
  return r;
}

MonteCarloJob ResponseModel::MonteCarloJobFor(const ToleranceChoice& tolerances) const {
  if (!HasDesign()) throw std::invalid_argument("no design");
  MonteCarloJob job;
  // Without real options the run varies the listed parts with default options. Percent becomes a
  // fraction here: 5 gives 0.05.
  job.options = real_options_.value_or(RealFilterOptions{});
  job.options.tol_inductor = tolerances.inductor_percent / 100;
  job.options.tol_capacitor = tolerances.capacitor_percent / 100;
  job.options.distribution = tolerances.distribution;
  job.options.trials = tolerances.trials;
  job.options.seed = tolerances.seed;
  // The option check runs before the trials check, so its reason is the one reported when both
  // fail.
  if (const std::optional<std::string> error = RealFilterOptionsError(job.options))
    throw std::invalid_argument(*error);
  if (job.options.trials < 1) throw std::invalid_argument("a Monte Carlo run needs trials");
  // Rounding to the series may throw here, in the caller's thread, before any run starts.
  job.nominal = MakeRealCircuit(*circuit_, job.options).circuit;
  job.spec = state_;
  job.frequencies =
      SweepFrequencies(range_.start, range_.stop, kEnvelopePoints, range_.logarithmic);
  return job;
}

OptimizationJob ResponseModel::OptimizationJobFor(const ToleranceChoice& tolerances) const {
  if (!real_options_ || !real_options_->series)
    throw std::invalid_argument("歩留まり最適化には標準値系列を選んでください。");
  // The search synthesises its centred designs as W-W and T-W ladders with
  // their own terminations.
  if ((state_.characteristic != Characteristic::WW &&
       state_.characteristic != Characteristic::TW) ||
      state_.load_resistance)
    throw std::invalid_argument(
        "歩留まり最適化は W-W と T-W の梯子 (負荷抵抗の指定なし) だけを扱います。");
  // Reuses the Monte Carlo checks and takes its options and frequencies. Its nominal circuit is
  // not used.
  const MonteCarloJob mc = MonteCarloJobFor(tolerances);
  OptimizationJob job;
  job.spec = state_;
  job.order = circuit_->prototype_order;
  job.dual = state_.dual_ladder;
  job.options.real = mc.options;
  // A coupled ladder keeps its topology and the resonator inductance asked.
  if (state_.coupling)
    job.options.coupled = CoupledLadderChoice{*state_.coupling, state_.resonator_inductance};
  job.frequencies = mc.frequencies;
  return job;
}

OptimizationOutcome RunOptimizationJob(const OptimizationJob& job,
                                       const MonteCarloControl& control) {
  OptimizationOutcome out;
  // Both parts report on one scale of 1000; two reports of a part can fall
  // on the same step of it, and the caller sees each step once.
  const auto last = std::make_shared<std::int64_t>(-1);
  const auto part = [&control, last](std::int64_t low, std::int64_t high) {
    MonteCarloControl c;
    c.threads = control.threads;
    if (control.progress) {
      c.progress = [&control, last, low, high](std::int64_t done, std::int64_t total) {
        // Optimisation reports map onto 0–900 and envelope reports onto 900–1000: 50 of 100 in the
        // first stage gives 450. A zero total counts as 1.
        const std::int64_t now = low + (high - low) * done / std::max<std::int64_t>(total, 1);
        // A repeated or earlier step is swallowed and the work continues.
        if (now <= *last) return true;
        *last = now;
        return control.progress(now, 1000);
      };
    }
    return c;
  };
  YieldOptimizationOptions options = job.options;
  options.control = part(0, 900);
  out.optimization = OptimizeYield(job.spec, job.order, job.dual, options);
  // A cancelled optimisation skips the envelope run.
  if (out.optimization.cancelled) {
    out.cancelled = true;
    return out;
  }
  RealFilterOptions real = job.options.real;
  // The envelope runs with the same real options, and so the same trials and seed, on the
  // optimised circuit.
  out.envelope =
      RunMonteCarlo(out.optimization.circuit, job.spec, real, job.frequencies, part(900, 1000));
  out.cancelled = out.envelope.cancelled;
  return out;
}

void ResponseModel::SetOptimization(std::optional<OptimizationOutcome> outcome) {
  // None, or no design, restores the rounded real circuit; SetRealParts also drops any spread and
  // optimisation.
  if (!outcome || !HasDesign()) {
    SetRealParts(real_options_);
    return;
  }
  // The optimisation's envelope becomes the shown spread, and Recompute redraws it with the
  // optimised real loss.
  monte_carlo_ = std::move(outcome->envelope);
  optimization_ = std::move(outcome->optimization);
  real_circuit_ = optimization_->circuit;
  real_check_ = CheckSpecification(*real_circuit_, state_);
  Recompute();
}

void ResponseModel::SetMonteCarlo(std::optional<MonteCarloResult> result) {
  monte_carlo_ = std::move(result);
  RebuildEnvelope();
}

void ResponseModel::RebuildEnvelope() {
  curves_.envelope_low = {};
  curves_.envelope_high = {};
  if (!monte_carlo_ || !HasDesign()) return;
  for (const LossSpread& s : monte_carlo_->sweep) {
    // A logarithmic axis cannot place a frequency of 0 or below, so such spread points are
    // skipped.
    if (data_range_.logarithmic && !(s.frequency > 0)) continue;
    curves_.envelope_low.x.push_back(s.frequency);
    // Spread values are clamped to the same ceiling as the loss curves.
    curves_.envelope_low.y.push_back(std::min(s.p5, curves_.loss_ceiling));
    curves_.envelope_high.x.push_back(s.frequency);
    curves_.envelope_high.y.push_back(std::min(s.p95, curves_.loss_ceiling));
  }
}

std::string ResponseModel::FileStem() const {
  if (!HasDesign()) return "response";
  return std::string(FormRowOf(state_.filter_form).key) + "-" +
         CharacteristicRowOf(state_.characteristic).key + "-" +
         TerminationRowOf(state_.termination).key + "-" + std::to_string(DisplayedOrder(*circuit_));
}

void ResponseModel::WriteData(std::ostream& out, DataFileFormat format) const {
  if (!HasDesign()) throw std::invalid_argument("there is no design to write");
  // Rounding throws for a part beyond the preferred decades.
  const LadderCircuit circuit =
      real_options_ ? MakeRealCircuit(*circuit_, *real_options_).circuit : *circuit_;
  // The file covers the shown range with points_ frequencies, not the widened data range.
  const std::vector<double> frequencies =
      SweepFrequencies(range_.start, range_.stop, points_, range_.logarithmic);
  switch (format) {
    case DataFileFormat::Csv: {
      std::vector<AnalysisPoint> points;
      points.reserve(frequencies.size());
      for (const double f : frequencies)
        points.push_back(AnalyzeLadder(circuit, f));
      WriteSweepCsv(out, points);
      break;
    }
    case DataFileFormat::Touchstone:
      WriteTouchstone(out, circuit, frequencies);
      break;
    case DataFileFormat::Spice:
      WriteSpiceNetlist(out, circuit, NetlistSweep(state_, std::nullopt));
      break;
  }
}

std::optional<ScreenSpot> SpotBeside(const ScreenBox& main, int width, int height,
                                     const ScreenBox& work_area) {
  // The top is lifted so the window's bottom fits the area, but never above its top. With an area
  // 0–1080, height 400 and main.top 900, top becomes 680.
  const int top = std::max(work_area.top, std::min(main.top, work_area.bottom - height));
  // The right side is tried first; right and bottom lie just outside, so an exact fit is allowed.
  if (main.right + width <= work_area.right) return ScreenSpot{main.right, top};
  if (main.left - width >= work_area.left) return ScreenSpot{main.left - width, top};
  return std::nullopt;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // The name is what follows the last '/'. A name with a dot neither first nor last keeps its path
  // ("plot.png"). ".bashrc" gets the extension appended.
  if (name.empty() || (dot != std::string::npos && dot > 0 && dot + 1 < name.size())) return path;
  // A trailing dot is replaced: "plot." becomes "plot.png".
  if (dot != std::string::npos && dot + 1 == name.size())
    return path.substr(0, path.size() - 1) + extension;
  return path + extension;
}

const char* FileExtension(PlotFileFormat format) {
  switch (format) {
    case PlotFileFormat::Png:
      return ".png";
    case PlotFileFormat::Svg:
      return ".svg";
    case PlotFileFormat::Pdf:
      return ".pdf";
  }
  // Reached only for a value outside the enumerators; the empty extension then appends nothing.
  return "";
}

const char* FileExtension(DataFileFormat format) {
  switch (format) {
    case DataFileFormat::Csv:
      return ".csv";
    case DataFileFormat::Touchstone:
      return ".s2p";
    case DataFileFormat::Spice:
      return ".cir";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

}  // namespace quarnel
