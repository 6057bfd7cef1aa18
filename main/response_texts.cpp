/*
 * Builds the display strings for the response views: the chart title, frequencies, numeric
 * figures, the delay unit and the cursor read-out line. Infinite values become the ∞ sign rather
 * than digits. FormatEng's output is passed through Trimmed before a unit is appended.
 */
#include "main/response_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/number_text.h"
#include "filtertf/filter_vocabulary.h"

namespace quarnel {

// Strips leading and trailing spaces and tabs, so "  12 k " becomes "12 k". An all-blank string
// gives an empty string.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string TerminationLabel(Termination termination) {
  return TerminationRowOf(termination).window_text;
}

std::string ChartTitle(const ResponseModel& model) {
  // Without a design, a fixed message is returned. With one, the title joins the form,
  // characteristic, termination and order, and adds the yield and trial count when a Monte Carlo
  // result exists; for example, a yield of 0.9734 shows as 97.3.
  if (!model.HasDesign()) return "表示する特性がありません（定数計算をすると表示されます）";
  const DesignState& s = model.State();
  std::string title = std::string(FormRowOf(s.filter_form).window_text) + " " +
                      CharacteristicRowOf(s.characteristic).window_text + " " +
                      TerminationLabel(s.termination) + "  " +
                      std::to_string(DisplayedOrder(model.Circuit())) + "次  損失特性";
  if (const auto& mc = model.MonteCarlo()) {
    title +=
        "  歩留まり " + Figure(100 * mc->yield, 1) + " % (" + std::to_string(mc->trials) + " 回)";
  }
  return title;
}

std::string FrequencyText(double frequency) {
  // A frequency of zero gets its own word, and an infinite one gets the ∞ sign.
  if (frequency == 0) return "直流";
  if (!std::isfinite(frequency)) return "∞";
  return Trimmed(FormatEng(frequency, 0, 5)) + "Hz";
}

std::string Figure(double value, int decimals) {
  // Infinities keep their sign; every other value, NaN included, goes to FormatDecimal.
  if (std::isinf(value)) return value > 0 ? "∞" : "-∞";
  return FormatDecimal(value, decimals);
}

std::string LossFigure(const AnalysisPoint& point) {
  return point.transmission_zero ? "∞" : Figure(point.loss_db, 2);
}

std::string MidbandName(MidbandPlace place) {
  return place == MidbandPlace::LowerPassband ? "下側通過域の中域" : "中域";
}

DelayUnit DelayUnitFor(const PlotSeries& delay) {
  // The unit is chosen from the largest absolute delay. For example, 2.5e-4 s picks µs, so values
  // are multiplied by 1e6 and that one reads 250. An empty or all-zero series stays in seconds.
  double largest = 0;
  for (const double d : delay.y)
    largest = std::max(largest, std::abs(d));
  if (largest >= 1 || largest == 0) return {1.0, "s"};
  if (largest >= 1e-3) return {1e3, "ms"};
  if (largest >= 1e-6) return {1e6, "µs"};
  return {1e9, "ns"};
}

std::string CursorText(const CursorReading& r, const DelayUnit& delay, double resolution) {
  int decimals = 5;
  // For example, f = 1.5e6 gives scale 1e6. A resolution of 0.1 Hz gives ceil(-log10(1e-7)) = 7
  // decimals, and the result is clamped to between 5 and 9.
  if (resolution > 0 && r.frequency > 0) {
    // The prefix's scale: the power of 1000 at or below the frequency.
    const double scale = std::pow(1000.0, std::floor(std::log10(r.frequency) / 3));
    decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(resolution / scale))), 5, 9);
  }
  std::string text = "f = " + Trimmed(FormatEng(r.frequency, 0, decimals)) + "Hz";
  const std::string gap = "   ";
  if (r.ideal_loss) text += gap + "損失 " + Figure(*r.ideal_loss) + " dB";
  if (r.real_loss) text += gap + "実回路 " + Figure(*r.real_loss) + " dB";
  if (r.envelope_low && r.envelope_high) {
    text += gap + "5〜95 % " + Figure(*r.envelope_low) + "〜" + Figure(*r.envelope_high) + " dB";
  }
  if (r.return_loss) text += gap + "反射損失 " + Figure(*r.return_loss) + " dB";
  if (r.group_delay) {
    std::array<char, 32> buffer{};
    // The delay is shown in the chosen unit with four significant digits; for example, 3.2e-6 s
    // with scale 1e6 prints 3.2.
    std::snprintf(buffer.data(), buffer.size(), "%.4g", *r.group_delay * delay.scale);
    text += gap + "群遅延 " + std::string(buffer.data()) + " " + delay.name;
  }
  return text;
}

}  // namespace quarnel
