// The arithmetic of a plot's axes, without any widget: ticks at round numbers
// (steps of 1, 2 or 5 × 10^k; decades with their 2s and 5s on a logarithmic
// axis), their labels with SI prefixes, a second axis whose ticks fall on the
// first one's grid lines, and the clipping of curves to the plotted area for
// devices that do not clip (SVG).
#pragma once

#include <string>
#include <vector>

namespace quarnel {

enum class TickLabelStyle {
  Plain,     // "-0.5", "10", "0"
  SiPrefix,  // "200", "1.5k", "10.7005M"
};

struct AxisTicks {
  std::vector<double> major;        // labelled, ascending, inside the range
  std::vector<std::string> labels;  // one per major tick
  std::vector<double> minor;        // unlabelled, ascending, inside the range
  double step = 0;                  // of the major ticks on a linear scale; 0 on decades
};

// The smallest step of 1, 2 or 5 × 10^k that puts at most `max_ticks` ticks
// (at least 2) on a span; 0 for a span that is not a positive finite number.
double NiceStep(double span, int max_ticks);

// Ticks at the multiples of the NiceStep for the range (low < high), minor
// ticks at a fifth of a step of 1 or 5 and a quarter of a step of 2.
AxisTicks LinearTicks(double low, double high, int max_ticks, TickLabelStyle style);
// The same at the multiples of a given step.
AxisTicks LinearTicksWithStep(double low, double high, double step, TickLabelStyle style);

// Ticks of a logarithmic frequency axis (0 < low < high): over a decade or
// more, the powers of ten with 2 and 5 between them, or every digit, or every
// n-th power of ten, whichever is the richest with at most `max_ticks`
// labels, the other digits as minor ticks; under a decade, round linear steps
// no closer on the screen than a `max_ticks`-th of the axis.
AxisTicks LogTicks(double low, double high, int max_ticks);

// `value` rounded to a multiple of `resolution` and written with as many
// decimals as that takes, trailing zeros dropped; with SiPrefix, scaled into
// one of f p n u m k M G T. Never "-0".
std::string TickLabel(double value, double resolution, TickLabelStyle style);

// The range of a second axis drawn beside a first one: its ticks, multiples
// of a 1-2-5 step, fall on the first axis's ticks (the multiples of
// `first_step`), and the data from `data_low` to `data_high` fits inside.
// The smallest such step is taken.
struct AlignedScale {
  double low = 0;
  double high = 1;
  double step = 0;
};
AlignedScale AlignToGrid(double first_low, double first_high, double first_step, double data_low,
                         double data_high);

// The parts of a polyline inside the rectangle [x_low, x_high] × [y_low,
// y_high], cut where they cross its border; the pieces are separated by a
// NaN point. On a logarithmic x axis the crossings are found in log x, where
// the plot draws straight lines. Points with a NaN coordinate break the line.
struct PlotLine {
  std::vector<double> x;
  std::vector<double> y;
};
PlotLine ClipPolyline(const std::vector<double>& x, const std::vector<double>& y, double x_low,
                      double x_high, double y_low, double y_high, bool log_x);

// A curve that bounds a filled area, cut to [x_low, x_high] (with the values
// at the two ends interpolated) and its values held inside [y_low, y_high]:
// the area between two such curves is the area between the originals inside
// the rectangle.
PlotLine ClampCurve(const std::vector<double>& x, const std::vector<double>& y, double x_low,
                    double x_high, double y_low, double y_high, bool log_x);

}  // namespace quarnel
