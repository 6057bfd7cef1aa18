// quarnel-calc's options for the filter as it is built: parts rounded to a
// preferred series, lossy parts, Monte Carlo tolerances and the Touchstone
// file, with their parsing and their output.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/monte_carlo.h"
#include "filtertf/real_filter.h"

namespace quarnel::cli {

// The option texts as given.
struct RealFilterArgs {
  CLI::Option* series = nullptr;
  CLI::Option* ql = nullptr;
  CLI::Option* qc = nullptr;
  CLI::Option* tolerance = nullptr;
  CLI::Option* tol_l = nullptr;
  CLI::Option* tol_c = nullptr;
  CLI::Option* trials = nullptr;
  CLI::Option* seed = nullptr;
  CLI::Option* distribution = nullptr;
  std::string series_text, ql_text, qc_text, tolerance_text, tol_l_text, tol_c_text;
  std::string trials_text, seed_text, distribution_text;
  std::string touchstone_file;
};

// Registers --series, --ql, --qc, --tolerance, --tol-l, --tol-c, --trials,
// --seed, --distribution and --touchstone.
void AddRealFilterOptions(CLI::App& app, RealFilterArgs& args);

// The help section on them, for the footer.
extern const char* const kRealFilterHelp;

// The options the texts give, or the message for exit status 2 in `error`
// ("--ql: the Q must be above 0, got '0'"). A tolerance without
// --trials runs kDefaultTrials trials.
inline constexpr std::int64_t kDefaultTrials = 10000;
std::optional<RealFilterOptions> ParseRealFilterArgs(const RealFilterArgs& args,
                                                     std::string& error);

// What the analysis of the built filter found.
struct RealFilterRun {
  RealCircuit real;                    // the circuit every analysis uses
  std::optional<MidbandLoss> midband;  // with --check and losses
  // Of a coupled-resonator ladder with `midband`: the inductor Q (with the
  // capacitors' Q) for a midband loss of 1 dB of the listed ladder, absent
  // when none reaches it, and what the listed ladder loses there with the
  // parts' Q (dB).
  bool coupled = false;
  std::optional<double> inductor_q_for_1db;
  double listed_midband_loss_db = 0;
  std::optional<MonteCarloResult> monte_carlo;  // with tolerances or --trials
};

// Rounds and makes lossy the listed circuit, and runs the Monte Carlo
// analysis (its spread at `sweep_frequencies`) when trials are asked.
// Throws std::invalid_argument for a part beyond the preferred decades.
RealFilterRun RunRealFilter(const LadderCircuit& listed, const FilterSpec& spec,
                            const RealFilterOptions& options, bool check,
                            std::span<const double> sweep_frequencies);

// The text lines of the results: rounded parts, losses, midband loss and
// Monte Carlo yield.
std::vector<std::string> RealFilterLines(const RealFilterRun& run,
                                         const RealFilterOptions& options);

// A part's Q as the lines give it: "100.0", or "lossless".
std::string QText(double q);

// The line on the inductor Q that keeps a coupled ladder's midband loss at
// 1 dB: "Inductor Q for a midband loss of 1 dB of <ladder>: …", with what
// the ladder loses with the inductors' Q `inductor_q` (`loss_db`), or that
// none does.
std::string InductorQLine(const std::string& ladder, const std::optional<double>& q_for_1db,
                          double inductor_q, double loss_db);

// The midband loss as a JSON object: frequency_hz, loss_db,
// lossless_loss_db, added_db.
nlohmann::json MidbandLossJson(const MidbandLoss& m);

// The JSON member "real": series, parts, Q, midband loss, Monte Carlo. The
// Monte Carlo's "sweep" (which may hold a million points) is left as a
// marker for WriteJsonLines to fill, unless it is empty.
nlohmann::json RealFilterJson(const RealFilterRun& run, const RealFilterOptions& options);

// Writes `text`, a JSON object holding RealFilterJson's member and dumped
// with an indent of 2, line by line through `line` (which returns false to
// stop); the Monte Carlo sweep of `run` goes in place of its marker point by
// point, as the dump would have written it, so that memory does not grow
// with the sweep.
void WriteJsonLines(const std::string& text, const RealFilterRun* run,
                    const std::function<bool(const std::string&)>& line);

}  // namespace quarnel::cli
