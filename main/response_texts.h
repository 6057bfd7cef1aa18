// The Japanese texts of a response plot made from the model's figures: the
// title, the frequencies, losses and delays as they are read, the names of
// the midband and the line under the cursor. UTF-8; no widget.
#pragma once

#include <string>

#include "filtertf/filter_types.h"
#include "main/response_model.h"

namespace quarnel {

// "R-R", "R-∞", "0-R".
std::string TerminationLabel(Termination termination);

// The text without the spaces and tabs at either end.
std::string Trimmed(const std::string& text);

// "BPF T-W R-∞  8次  損失特性", with the yield of a Monte Carlo run behind it.
std::string ChartTitle(const ResponseModel& model);

// "直流" for 0 Hz, else "1.00000kHz".
std::string FrequencyText(double frequency);

// A loss or another figure with `decimals` decimals, never "-0.00"; "∞" for
// an infinite value.
std::string Figure(double value, int decimals = 2);

// The loss of an analysis point in dB with two decimals, "∞" at a
// transmission zero.
std::string LossFigure(const AnalysisPoint& point);

// "中域" or "下側通過域の中域" (a band-stop's lower passband).
std::string MidbandName(MidbandPlace place);

// A group delay in seconds scaled to s, ms, µs or ns so that the largest of
// a curve reads from 1 to 1000.
struct DelayUnit {
  double scale = 1;  // seconds to the unit
  std::string name = "s";
};
DelayUnit DelayUnitFor(const PlotSeries& delay);

// "f = 1.00000kHz   損失 0.12 dB   実回路 2.11 dB   5〜95 % 1.9〜2.4 dB   群遅延 1.234 ms".
// The frequency has five decimals, more when `resolution` (Hz) needs them.
std::string CursorText(const CursorReading& reading, const DelayUnit& delay, double resolution = 0);

}  // namespace quarnel
