// What the response window plots, without any widget: the frequency range
// around the band edges, a frequency grid that is dense where the response
// changes fast, the curves of loss, return loss and group delay on it, the
// specification mask and the figures of the band-edge check.
#pragma once

#include <string>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"

namespace quarnel {

// A frequency range in Hz; start > 0 for a logarithmic axis.
struct PlotRange {
  double start = 0;
  double stop = 0;
  bool logarithmic = true;
};

// The range that shows every band edge with a margin. On a logarithmic axis:
// a factor of 5 below the lowest and above the highest edge for LPF and HPF;
// for BPF and BEF the square of the ratio of the outer edges, up to 5 (about
// two band widths on each side of a narrow band).
// On a linear axis: the span of the edges plus half of it on each side (not
// below 0).
PlotRange DefaultPlotRange(const FilterSpec& spec, bool logarithmic);

// Frequencies where the response changes fast: the band edges and the
// resonances of the LC arms (the transmission zeros and poles of the ladder),
// every one of an arm of two resonators (ArmResonanceFrequencies).
std::vector<double> CriticalFrequencies(const LadderCircuit& circuit, const FilterSpec& spec);

// The frequency grid of a plot: `points` points spread over the range, a
// cluster of points closing in on every critical frequency inside it (and the
// frequency itself), then, in up to three passes, the midpoints of the
// intervals across which the loss changes by more than 1 dB. Sorted, without
// duplicates, at most 4·points + the clusters. Also returns the analysis at
// every grid frequency.
struct ResponseData {
  std::vector<AnalysisPoint> points;
};
ResponseData ComputeResponse(const LadderCircuit& circuit, const FilterSpec& spec,
                             const PlotRange& range, int points);

// One curve as x/y pairs; points where the quantity does not exist are left
// out. The values are those of the analysis, except that a transmission zero
// (infinite loss) and a perfect match (infinite return loss) are drawn at the
// ceiling given.
struct PlotSeries {
  std::vector<double> x;
  std::vector<double> y;
};
PlotSeries LossSeries(const ResponseData& data, double loss_ceiling_db);
PlotSeries ReturnLossSeries(const ResponseData& data, double ceiling_db);
PlotSeries GroupDelaySeries(const ResponseData& data);  // y in seconds

// Where a transmission zero is drawn: the passband maximum plus As and
// 60 dB, well above the loss axis.
double LossCeiling(const FilterSpec& spec, const PassbandMaximum& maximum);

// The value of a curve at `frequency`: linear interpolation between the two
// neighbouring points (in log frequency on a logarithmic axis); false outside
// the curve.
bool SeriesValueAt(const PlotSeries& series, double frequency, bool logarithmic, double& value);

// A forbidden region of the specification: from `f_low` to `f_high` the loss
// must not rise above `limit_db` (a passband region) or fall below it (a
// stopband region). Limits are relative to the passband maximum: its loss
// plus Ap or As. A region at the end of the range reaches the range's end.
struct MaskRegion {
  double f_low = 0;
  double f_high = 0;
  double limit_db = 0;
  bool passband = true;
};
std::vector<MaskRegion> SpecificationMask(const FilterSpec& spec, const PassbandMaximum& maximum,
                                          const PlotRange& range);

// The loss at a point as text with two decimals ("∞" at a zero).
std::string LossText(const AnalysisPoint& point);

}  // namespace quarnel
