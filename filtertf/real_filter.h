// The filter as it can be built: parts rounded to a preferred series, lossy
// parts of constant Q, and the tolerances of a Monte Carlo analysis.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/preferred_values.h"

namespace quarnel {

enum class ToleranceDistribution : std::uint8_t {
  Uniform,  // evenly within ±tol
  Normal,   // σ = tol/3, cut at ±tol (parts outside their tolerance are not sold)
};

const char* DistributionName(ToleranceDistribution distribution);  // "uniform", "normal"

inline constexpr std::int64_t kMaxTrials = 100'000'000;

struct RealFilterOptions {
  std::optional<PreferredSeries> series;  // none: the listed values
  double q_inductor = std::numeric_limits<double>::infinity();
  double q_capacitor = std::numeric_limits<double>::infinity();
  double tol_inductor = 0;   // a fraction: 0.05 is ±5 %
  double tol_capacitor = 0;  // a fraction
  ToleranceDistribution distribution = ToleranceDistribution::Uniform;
  std::int64_t trials = 0;  // Monte Carlo trials; 0 runs none
  std::uint64_t seed = 1;
};

// What is wrong with the options, in a sentence ("the inductor Q must be
// above 0, got -1"), or none when they are sound: Q above 0 (infinity is
// lossless), tolerances from 0 to 1, trials from 0 to kMaxTrials.
std::optional<std::string> RealFilterOptionsError(const RealFilterOptions& options);

// The circuit that is built: the listed circuit with its parts rounded to
// the series (when one is chosen) and the Q of the options.
struct RealCircuit {
  LadderCircuit circuit;
  std::vector<RoundedPart> rounded;  // empty without a series
};
RealCircuit MakeRealCircuit(const LadderCircuit& listed, const RealFilterOptions& options);

// The frequency at the middle of the passband: fo for BPF; for LPF, HPF
// and BEF (its lower passband) where the prototype is at half its band
// edge (fc/2 for LPF, 2·fc for HPF).
double MidbandFrequency(const FilterSpec& spec);

// The loss at the midband frequency of the circuit, of the same circuit
// without losses, and what the losses add.
struct MidbandLoss {
  double frequency = 0;  // Hz
  double loss_db = 0;
  double lossless_loss_db = 0;
  double added_db = 0;
};
MidbandLoss ComputeMidbandLoss(const LadderCircuit& circuit, const FilterSpec& spec);
// The same at a frequency given in Hz (the centre fo of a band-pass, say).
MidbandLoss MidbandLossAt(const LadderCircuit& circuit, double frequency);

}  // namespace quarnel
