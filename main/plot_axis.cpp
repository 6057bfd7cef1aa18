#include "main/plot_axis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quarnel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMaxGeneratedTicks = 10000;

bool Finite(double v) {
  return std::isfinite(v);
}

// The power of ten at or below `value` (> 0).
double Decade(double value) {
  return std::pow(10.0, std::floor(std::log10(value) + 1e-9));
}

// The 1-2-5 number after `step`.
double NextNiceStep(double step) {
  const double decade = Decade(step);
  const double m = step / decade;
  if (m < 1.5) return 2 * decade;
  if (m < 3.5) return 5 * decade;
  return 10 * decade;
}

// The smallest 1-2-5 number at or above `value` (> 0).
double NiceAtLeast(double value) {
  const double decade = Decade(value);
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * decade >= value * (1 - 1e-9)) return m * decade;
  }
  return 10 * decade;
}

std::string Stripped(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0')
    text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string Fixed(double value, int decimals) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", std::clamp(decimals, 0, 15), value);
  return Stripped(buffer.data());
}

int DecimalsFor(double resolution) {
  return std::max(0, static_cast<int>(std::ceil(-std::log10(resolution) - 1e-9)));
}

// Minor ticks between multiples of `major_step`.
std::vector<double> MinorTicks(double low, double high, double major_step) {
  const double m = major_step / Decade(major_step);
  const int parts = std::abs(m - 2) < 0.5 ? 4 : 5;
  const double step = major_step / parts;
  std::vector<double> minor;
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  if (!(last - first < kMaxGeneratedTicks)) return minor;
  for (double k = first; k <= last; ++k) {
    if (std::fmod(std::abs(k), parts) == 0) continue;
    minor.push_back(k * step);
  }
  return minor;
}

// A candidate set of labelled frequencies on a logarithmic axis.
struct LogCandidate {
  std::vector<double> ticks;
  std::vector<double> resolutions;  // per tick, for its label
  std::vector<double> minor;
  double step = 0;
};

// Every mantissa of `mantissas` × 10^k inside the range; every `stride`-th
// power of ten when the mantissas are {1}.
LogCandidate DecadeCandidate(double low, double high, const std::vector<double>& mantissas,
                             const std::vector<double>& minor_mantissas, int stride = 1) {
  LogCandidate c;
  const int first = static_cast<int>(std::floor(std::log10(low))) - 1;
  const int last = static_cast<int>(std::ceil(std::log10(high))) + 1;
  for (int k = first; k <= last; ++k) {
    const double power = std::pow(10.0, k);
    const bool labelled_decade = ((k % stride) + stride) % stride == 0;
    for (const double m : mantissas) {
      const double f = m * power;
      if (!labelled_decade || f < low * (1 - 1e-12) || f > high * (1 + 1e-12)) continue;
      c.ticks.push_back(f);
      c.resolutions.push_back(power);
    }
    for (const double m : minor_mantissas) {
      const double f = m * power;
      if (m == 1 && labelled_decade) continue;
      if (f >= low && f <= high) c.minor.push_back(f);
    }
  }
  return c;
}

LogCandidate LinearCandidate(double low, double high, double step) {
  LogCandidate c;
  c.step = step;
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  if (!(last - first < kMaxGeneratedTicks)) return c;
  for (double k = first; k <= last; ++k) {
    c.ticks.push_back(k * step);
    c.resolutions.push_back(step);
  }
  c.minor = MinorTicks(low, high, step);
  return c;
}

// The closest two labels and the widest unlabelled stretch (the ends
// included), in decades.
struct Spacing {
  double closest = std::numeric_limits<double>::infinity();
  double widest = 0;
};

Spacing SpacingOf(const std::vector<double>& ticks, double low, double high) {
  Spacing s;
  double previous = low;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const double gap = std::log10(ticks[i] / previous);
    if (i > 0) s.closest = std::min(s.closest, gap);
    s.widest = std::max(s.widest, gap);
    previous = ticks[i];
  }
  s.widest = std::max(s.widest, std::log10(high / previous));
  return s;
}

}  // namespace

double NiceStep(double span, int max_ticks) {
  if (!Finite(span) || !(span > 0)) return 0;
  return NiceAtLeast(span / (std::max(max_ticks, 2) - 1));
}

std::string TickLabel(double value, double resolution, TickLabelStyle style) {
  if (!Finite(value)) return value > 0 ? "∞" : value < 0 ? "-∞" : "";
  const double r = Finite(resolution) && resolution > 0 ? resolution : 1.0;
  const double q = std::round(value / r);
  if (q == 0) return "0";
  const double v = q * r;
  if (style == TickLabelStyle::Plain) return Fixed(v, DecimalsFor(r));
  static constexpr std::array<const char*, 10> kPrefixes = {"f", "p", "n", "u", "m",
                                                            "",  "k", "M", "G", "T"};
  const int group =
      std::clamp(static_cast<int>(std::floor(std::log10(std::abs(v)) / 3 + 1e-12)), -5, 4);
  const double scale = std::pow(10.0, 3 * group);
  return Fixed(v / scale, DecimalsFor(r / scale)) + kPrefixes[static_cast<std::size_t>(group + 5)];
}

AxisTicks LinearTicksWithStep(double low, double high, double step, TickLabelStyle style) {
  AxisTicks ticks;
  ticks.step = step;
  if (!Finite(low) || !Finite(high) || !(high > low) || !Finite(step) || !(step > 0)) return ticks;
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  if (!(last - first < kMaxGeneratedTicks)) return ticks;
  for (double k = first; k <= last; ++k) {
    ticks.major.push_back(k * step);
    ticks.labels.push_back(TickLabel(k * step, step, style));
  }
  ticks.minor = MinorTicks(low, high, step);
  return ticks;
}

AxisTicks LinearTicks(double low, double high, int max_ticks, TickLabelStyle style) {
  return LinearTicksWithStep(low, high, NiceStep(high - low, max_ticks), style);
}

AxisTicks LogTicks(double low, double high, int max_ticks) {
  AxisTicks out;
  if (!(low > 0) || !Finite(high) || !(high > low)) return out;
  const int most = std::max(max_ticks, 2);
  const double decades = std::log10(high / low);
  const double average = decades / most;

  static const std::vector<double> kDigits = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  static const std::vector<double> kOneTwoFive = {1, 2, 5};
  static const std::vector<double> kOne = {1};
  std::vector<LogCandidate> candidates;
  candidates.push_back(DecadeCandidate(low, high, kDigits, {}));
  candidates.push_back(DecadeCandidate(low, high, kOneTwoFive, {3, 4, 6, 7, 8, 9}));
  candidates.push_back(DecadeCandidate(low, high, kOne, decades <= 2 * most ? kDigits : kOne));
  for (const int stride : {2, 3, 5, 10, 20, 50}) {
    if (decades / stride < 2 * most)
      candidates.push_back(DecadeCandidate(low, high, kOne, kOne, stride));
  }
  if (decades < 1.5) {
    double step = NiceStep(high - low, most);
    for (int i = 0; i < 8; ++i, step = NextNiceStep(step))
      candidates.push_back(LinearCandidate(low, high, step));
  }

  // The richest set that fits: at most `most` labels, none closer than 0.4
  // of the average spacing; of those, the one with the narrowest unlabelled
  // stretch, then the one with more labels.
  const LogCandidate* best = nullptr;
  Spacing best_spacing;
  for (const LogCandidate& c : candidates) {
    if (c.ticks.size() < 2 || c.ticks.size() > static_cast<std::size_t>(most)) continue;
    const Spacing s = SpacingOf(c.ticks, low, high);
    if (s.closest < 0.4 * average) continue;
    if (best == nullptr || s.widest < best_spacing.widest * (1 - 1e-9) ||
        (s.widest <= best_spacing.widest * (1 + 1e-9) && c.ticks.size() > best->ticks.size())) {
      best = &c;
      best_spacing = s;
    }
  }
  if (best == nullptr) {
    // A range too short for two labels: the one round value inside, if any.
    const LogCandidate c = LinearCandidate(low, high, NiceStep(high - low, 2));
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
      out.major.push_back(c.ticks[i]);
      out.labels.push_back(TickLabel(c.ticks[i], c.resolutions[i], TickLabelStyle::SiPrefix));
    }
    out.step = c.step;
    return out;
  }
  for (std::size_t i = 0; i < best->ticks.size(); ++i) {
    out.major.push_back(best->ticks[i]);
    out.labels.push_back(TickLabel(best->ticks[i], best->resolutions[i], TickLabelStyle::SiPrefix));
  }
  out.minor = best->minor;
  std::sort(out.minor.begin(), out.minor.end());
  out.step = best->step;
  return out;
}

AlignedScale AlignToGrid(double first_low, double first_high, double first_step, double data_low,
                         double data_high) {
  AlignedScale scale;
  if (!Finite(first_low) || !Finite(first_high) || !(first_high > first_low) ||
      !Finite(first_step) || !(first_step > 0))
    return scale;
  if (!Finite(data_low) || !Finite(data_high) || data_high < data_low) {
    data_low = 0;
    data_high = 1;
  }
  if (!(data_high > data_low)) {
    const double half = data_low != 0 ? 0.1 * std::abs(data_low) : 0.5;
    data_low -= half;
    data_high += half;
  }
  const double intervals = (first_high - first_low) / first_step;
  const double a = first_low / first_step;
  const double b = first_high / first_step;
  double step = NiceAtLeast((data_high - data_low) / intervals);
  for (int i = 0; i < 60; ++i, step = NextNiceStep(step)) {
    const double m = std::floor(data_low / step - a + 1e-9);
    const double low = (m + a) * step;
    const double high = (m + b) * step;
    if (high >= data_high - 1e-9 * step && low <= data_low + 1e-9 * step) {
      scale.low = low;
      scale.high = high;
      scale.step = step;
      return scale;
    }
  }
  return scale;
}

namespace {

// Liang–Barsky: the part [t0, t1] of the segment from (x0, y0) to (x1, y1)
// inside the rectangle; false when none.
bool ClipSegment(double x0, double y0, double x1, double y1, double left, double right,
                 double bottom, double top, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const std::array<double, 4> p = {-dx, dx, -dy, dy};
  const std::array<double, 4> q = {x0 - left, right - x0, y0 - bottom, top - y0};
  for (std::size_t i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  return t0 <= t1;
}

double ToAxis(double x, bool log_x) {
  if (!log_x) return x;
  return x > 0 ? std::log10(x) : kNaN;
}

double FromAxis(double u, bool log_x) {
  return log_x ? std::pow(10.0, u) : u;
}

}  // namespace

PlotLine ClipPolyline(const std::vector<double>& x, const std::vector<double>& y, double x_low,
                      double x_high, double y_low, double y_high, bool log_x) {
  PlotLine out;
  const std::size_t n = std::min(x.size(), y.size());
  const double left = ToAxis(x_low, log_x);
  const double right = ToAxis(x_high, log_x);
  bool pen_down = false;  // the last point written continues the line
  const auto cut = [&out] {
    if (!out.x.empty() && !std::isnan(out.x.back())) {
      out.x.push_back(kNaN);
      out.y.push_back(kNaN);
    }
  };
  const auto put = [&out](double px, double py) {
    out.x.push_back(px);
    out.y.push_back(py);
  };
  if (n == 1) {
    const double u = ToAxis(x[0], log_x);
    if (u >= left && u <= right && y[0] >= y_low && y[0] <= y_high) put(x[0], y[0]);
    return out;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double u0 = ToAxis(x[i], log_x);
    const double u1 = ToAxis(x[i + 1], log_x);
    double t0 = 0;
    double t1 = 1;
    if (!Finite(u0) || !Finite(u1) || !Finite(y[i]) || !Finite(y[i + 1]) ||
        !ClipSegment(u0, y[i], u1, y[i + 1], left, right, y_low, y_high, t0, t1)) {
      pen_down = false;
      continue;
    }
    if (!pen_down || t0 > 0) {
      cut();
      if (t0 == 0) {
        put(x[i], y[i]);
      } else {
        put(FromAxis(u0 + t0 * (u1 - u0), log_x), y[i] + t0 * (y[i + 1] - y[i]));
      }
    }
    if (t1 == 1) {
      put(x[i + 1], y[i + 1]);
      pen_down = true;
    } else {
      put(FromAxis(u0 + t1 * (u1 - u0), log_x), y[i] + t1 * (y[i + 1] - y[i]));
      pen_down = false;
    }
  }
  return out;
}

PlotLine ClampCurve(const std::vector<double>& x, const std::vector<double>& y, double x_low,
                    double x_high, double y_low, double y_high, bool log_x) {
  PlotLine out;
  const std::size_t n = std::min(x.size(), y.size());
  const double left = ToAxis(x_low, log_x);
  const double right = ToAxis(x_high, log_x);
  const auto clamp = [y_low, y_high](double v) {
    return std::isnan(v) ? v : std::clamp(v, y_low, y_high);
  };
  const auto between = [&](std::size_t i, double u_edge) {
    const double u0 = ToAxis(x[i], log_x);
    const double u1 = ToAxis(x[i + 1], log_x);
    const double t = (u_edge - u0) / (u1 - u0);
    const double v = Finite(y[i]) && Finite(y[i + 1]) ? y[i] + t * (y[i + 1] - y[i])
                                                      : (t < 0.5 ? y[i] : y[i + 1]);
    out.x.push_back(FromAxis(u_edge, log_x));
    out.y.push_back(clamp(v));
  };
  for (std::size_t i = 0; i < n; ++i) {
    const double u = ToAxis(x[i], log_x);
    if (!Finite(u)) continue;
    if (u >= left && u <= right) {
      out.x.push_back(x[i]);
      out.y.push_back(clamp(y[i]));
    }
    if (i + 1 == n) break;
    const double u_next = ToAxis(x[i + 1], log_x);
    if (!Finite(u_next)) continue;
    if (u < left && u_next > left) between(i, left);
    if (u < right && u_next > right) between(i, right);
  }
  return out;
}

}  // namespace quarnel
