// The response of a listed design, without any widget: the ideal circuit and
// the one that can be built (preferred values, part Q), the frequency range
// and the curves on it, the specification mask, the check of the band edges
// of both circuits with the midband loss, the Monte Carlo spread, the views
// of the plot, the reading of every curve at a frequency, the parts, and what
// the exports write. The response window and any other window that plots a
// design share it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/monte_carlo.h"
#include "filtertf/real_filter.h"
#include "filtertf/response_plot.h"
#include "filtertf/synthesis.h"
#include "filtertf/yield_optimizer.h"
#include "main/design_state.h"

namespace quarnel {

enum class RightAxisCurve : std::uint8_t { None, ReturnLoss, GroupDelay };
enum class PlotFileFormat : std::uint8_t { Png, Svg, Pdf };
enum class DataFileFormat : std::uint8_t { Csv, Touchstone, Spice };

// What the plot shows: a frequency range (Hz) and a loss range (dB).
struct PlotView {
  double f_low = 1;
  double f_high = 10;
  double loss_low = 0;
  double loss_high = 1;
  friend bool operator==(const PlotView&, const PlotView&) = default;
};

// The band edge of one check line, for the ideal and the real circuit.
struct EdgeFigures {
  std::string name;  // "fc", "fs1", …
  double frequency = 0;
  bool passband = true;  // against Ap, else against As
  double limit_db = 0;
  EdgeCheck ideal;
  std::optional<EdgeCheck> real;
};

// Where the midband loss is taken: the middle of the one passband, or of the
// lower of a band-stop's two passbands.
enum class MidbandPlace : std::uint8_t { Passband, LowerPassband };

struct CheckFigures {
  std::vector<EdgeFigures> edges;
  bool ideal_pass = false;
  std::optional<bool> real_pass;
  PassbandMaximum ideal_maximum;
  std::optional<PassbandMaximum> real_maximum;
  MidbandPlace midband_place = MidbandPlace::Passband;
  double midband_frequency = 0;
  AnalysisPoint ideal_midband;
  std::optional<AnalysisPoint> real_midband;
  // A coupled-resonator ladder built with lossy inductors: the inductor Q
  // (with the capacitors' Q) for a midband loss of 1 dB of the listed
  // ladder, as quarnel-calc --check gives it; absent otherwise, or when no
  // Q reaches it.
  std::optional<double> inductor_q_for_1db;
};

// The curves in the data range. Losses at a transmission zero are drawn at
// the ceiling; the group delay is in seconds.
struct ResponseCurves {
  PlotSeries ideal_loss;
  PlotSeries real_loss;  // empty without a real circuit
  PlotSeries return_loss;
  PlotSeries group_delay;
  std::vector<MaskRegion> mask;
  std::vector<BandEdge> edges;  // those inside the data range
  PlotSeries envelope_low;      // 5 % and 95 % of the Monte Carlo trials
  PlotSeries envelope_high;
  double loss_ceiling = 0;
};

// The values of the curves at one frequency; absent where a curve is not
// shown (no real circuit, no Monte Carlo run) or does not reach.
struct CursorReading {
  double frequency = 0;
  std::optional<double> ideal_loss;
  std::optional<double> real_loss;
  std::optional<double> envelope_low;
  std::optional<double> envelope_high;
  std::optional<double> return_loss;
  std::optional<double> group_delay;  // seconds
};

// One row of the parts table, as it is shown.
struct PartRow {
  std::string name;       // "L1", "C2"
  std::string listed;     // the listed value, "12.34500mH"
  std::string preferred;  // as the series writes it, "910uH"; the listed value without one
  std::string deviation;  // percent, two decimals, never "-0.00"
  std::string optimized;  // the part list with the best yield; empty without one
};

// The tolerances of a Monte Carlo run as chosen in a window.
struct ToleranceChoice {
  double inductor_percent = 5;
  double capacitor_percent = 5;
  ToleranceDistribution distribution = ToleranceDistribution::Uniform;
  std::int64_t trials = 1000;
  std::uint64_t seed = 1;
};

// Everything a Monte Carlo run needs, copied so that it can run on another
// thread while the model changes.
struct MonteCarloJob {
  LadderCircuit nominal;
  FilterSpec spec;
  RealFilterOptions options;
  std::vector<double> frequencies;
};

// Everything a yield optimisation needs, copied for another thread, and
// the frequencies of the Monte Carlo envelope of its answer.
struct OptimizationJob {
  FilterSpec spec;
  std::int32_t order = 0;  // prototype order
  bool dual = false;
  YieldOptimizationOptions options;
  std::vector<double> frequencies;
};

// The answer and the Monte Carlo spread of its circuit (the same trials
// and seed) over the job's frequencies.
struct OptimizationOutcome {
  YieldOptimization optimization;
  MonteCarloResult envelope;
  bool cancelled = false;
};

// Runs the job: the optimisation, nine tenths of the progress, then the
// envelope. `control` as RunMonteCarlo's; a cancel sets `cancelled`.
OptimizationOutcome RunOptimizationJob(const OptimizationJob& job,
                                       const MonteCarloControl& control);

class ResponseModel {
 public:
  // The number of frequencies of the Monte Carlo spread over the range.
  static constexpr int kEnvelopePoints = 400;

  // The design of the last calculation and its listing; without a listing,
  // or with one that cannot be analysed, there is no design. The range goes
  // back to its default and any Monte Carlo result is dropped.
  void SetDesign(const DesignState& state, const std::optional<Listing>& listing);
  bool HasDesign() const { return circuit_.has_value(); }
  const DesignState& State() const { return state_; }
  const LadderCircuit& Circuit() const { return *circuit_; }

  // The frequency axis: logarithmic or linear; a change resets the range.
  void SetLogarithmic(bool logarithmic);
  bool Logarithmic() const { return range_.logarithmic; }
  // The range that shows every band edge with a margin (DefaultPlotRange).
  void ResetRange();
  // A range typed or zoomed to; false (and nothing changes) unless
  // 0 ≤ start < stop (0 < start on a logarithmic axis).
  bool SetRange(double start, double stop);
  const PlotRange& Range() const { return range_; }
  // The range over which the curves are computed: the shown range with half
  // of it on each side, so that a pan does not run off the curves at once.
  const PlotRange& DataRange() const { return data_range_; }
  // The base number of points over the shown range.
  void SetPoints(int points);
  int Points() const { return points_; }

  // The parts as they are built: series and Q; none for the ideal parts. A
  // change drops the Monte Carlo result.
  void SetRealParts(const std::optional<RealFilterOptions>& options);
  const std::optional<RealFilterOptions>& RealParts() const { return real_options_; }
  bool HasRealCircuit() const { return real_circuit_.has_value(); }

  const ResponseCurves& Curves() const { return curves_; }
  const CheckFigures& Check() const { return check_; }
  std::vector<PartRow> Parts() const;

  // The default loss axis: from a little below the passband to well above
  // As, in steps of 10 dB.
  PlotView DefaultView() const;
  // The passband in detail: for LPF, HPF and BPF its frequencies with a
  // small margin; for BEF the whole range (it has two passbands); the loss
  // axis around the ripple of the curves shown there.
  PlotView PassbandView() const;

  // Every curve at `frequency`: the losses, the spread, and the return
  // loss and group delay of the ideal circuit.
  CursorReading ReadingAt(double frequency) const;

  // The run for the chosen tolerances, on the real circuit's nominal parts
  // (the listed ones without a series or Q) at kEnvelopePoints frequencies
  // spaced over the shown range as the axis is. Throws std::invalid_argument
  // with the reason for tolerances or trials out of bounds, and for a part
  // beyond the preferred decades.
  MonteCarloJob MonteCarloJobFor(const ToleranceChoice& tolerances) const;
  void SetMonteCarlo(std::optional<MonteCarloResult> result);
  const std::optional<MonteCarloResult>& MonteCarlo() const { return monte_carlo_; }

  // The yield optimisation of the design for the chosen series, Q and
  // tolerances (target 95 %). Throws std::invalid_argument with the reason
  // (in Japanese) without a series, and as MonteCarloJobFor does.
  OptimizationJob OptimizationJobFor(const ToleranceChoice& tolerances) const;
  // Its answer: the real circuit becomes the optimised one (curves, check
  // and envelope), the parts gain their optimised values. A new design or
  // other real parts drop it.
  void SetOptimization(std::optional<OptimizationOutcome> outcome);
  const std::optional<YieldOptimization>& Optimization() const { return optimization_; }

  // "bpf-tw-rr-8": form, characteristic, termination and displayed order;
  // "response" without a design.
  std::string FileStem() const;
  // The data file of the shown range (`points` of the fields, spaced as the
  // axis) for the circuit shown (the real one when there is one), as
  // quarnel-calc writes it. Throws std::invalid_argument for a part beyond
  // the preferred decades.
  void WriteData(std::ostream& out, DataFileFormat format) const;

 private:
  void Recompute();
  void RebuildEnvelope();

  DesignState state_;
  std::optional<LadderCircuit> circuit_;
  std::optional<LadderCircuit> real_circuit_;
  std::optional<RealFilterOptions> real_options_;
  SpecificationCheck ideal_check_;
  std::optional<SpecificationCheck> real_check_;
  PlotRange range_;
  PlotRange data_range_;
  int points_ = 2000;
  ResponseCurves curves_;
  CheckFigures check_;
  std::optional<MonteCarloResult> monte_carlo_;
  std::optional<YieldOptimization> optimization_;
};

// A window's place on the screen: right and bottom lie just outside.
struct ScreenBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Where a window of the given outer size opens beside `main` inside
// `work_area`: to its right, else to its left, its top level with the main
// window's (moved up as far as the area needs); none when neither side has
// room.
struct ScreenSpot {
  int left = 0;
  int top = 0;
  friend bool operator==(const ScreenSpot&, const ScreenSpot&) = default;
};
std::optional<ScreenSpot> SpotBeside(const ScreenBox& main, int width, int height,
                                     const ScreenBox& work_area);

// The name of a file as the user typed it, with `extension` (".png")
// appended when its last part has none.
std::string WithExtension(const std::string& path, const std::string& extension);
const char* FileExtension(PlotFileFormat format);
const char* FileExtension(DataFileFormat format);

}  // namespace quarnel
