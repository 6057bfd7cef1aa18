#include "app/real_filter_cli.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/json_number.h"
#include "app/option_text.h"
#include "common/number_text.h"
#include "filtertf/coupled_resonator.h"
#include "filtertf/preferred_values.h"

namespace quarnel::cli {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool Given(const CLI::Option* option) {
  return option != nullptr && option->count() > 0;
}

// A Q: a number above 0 (SI prefixes read), or "inf" for a lossless part.
std::optional<double> ParseQ(const std::string& text, const char* option, std::string& error) {
  const std::string lower = AsciiLower(text);
  if (lower == "inf" || lower == "infinity") return kInfinity;
  const std::optional<double> q = ParseWholeNumber(text);
  if (!q) {
    error = std::string(option) + ": '" + text + "' is not a number (a Q above 0, or inf)";
    return std::nullopt;
  }
  return *q;
}

// A tolerance in percent, with or without '%', as a fraction.
std::optional<double> ParseTolerance(const std::string& text, const char* option,
                                     std::string& error) {
  std::string number = text;
  if (!number.empty() && number.back() == '%') number.pop_back();
  const std::optional<double> percent = ParseWholeNumber(number);
  if (!percent) {
    error = std::string(option) + ": '" + text + "' is not a percentage (5% or 5)";
    return std::nullopt;
  }
  if (*percent < 0 || *percent > 100) {
    error = std::string(option) + ": the tolerance must lie from 0 to 100 %, got '" + text + "'";
    return std::nullopt;
  }
  return *percent / 100;
}

std::optional<std::int64_t> ParseTrials(const std::string& text, std::string& error) {
  const double n = ParseWholeNumber(text).value_or(0);
  if (!(n >= 1) || n > static_cast<double>(kMaxTrials) || n != std::floor(n)) {
    error = "--trials: the number of trials must be a whole number from 1 to " +
            std::to_string(kMaxTrials) + ", got '" + text + "'";
    return std::nullopt;
  }
  return static_cast<std::int64_t>(n);
}

std::optional<std::uint64_t> ParseSeed(const std::string& text, std::string& error) {
  std::uint64_t seed = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, seed);
  if (text.empty() || r.ec != std::errc() || r.ptr != end) {
    error = "--seed: the seed must be a whole number from 0 to 18446744073709551615, got '" + text +
            "'";
    return std::nullopt;
  }
  return seed;
}

std::string Eng(double v, const char* unit) {
  return FormatEng(v, 0, 4) + unit;
}

// The line that RealFilterJson's marker makes in a dump with an indent of 2:
// the key and a string that no text of the user can make (its quotes would
// be escaped).
constexpr const char* kSpreadMarker = "@@quarnel:monte_carlo.sweep@@";
const std::string kSpreadMarkerLine = std::string("\"sweep\": \"") + kSpreadMarker + "\"";

nlohmann::json SpreadJson(const LossSpread& s) {
  return {{"frequency_hz", s.frequency},      {"loss_min_db", JsonNumber(s.min)},
          {"loss_p5_db", JsonNumber(s.p5)},   {"loss_p50_db", JsonNumber(s.p50)},
          {"loss_p95_db", JsonNumber(s.p95)}, {"loss_max_db", JsonNumber(s.max)}};
}

}  // namespace

const char* const kRealFilterHelp =
    "The filter as built (only after a listing):\n"
    "  --series rounds every L and C to the nearest value of an IEC 60063 series\n"
    "  (logarithmically; a value at the geometric mean of two goes up). --ql and\n"
    "  --qc give the unloaded Q of the inductors and capacitors, constant over\n"
    "  frequency (R = wL/QL in series, G = wC/QC across). --check, --sweep, --spice\n"
    "  and --touchstone then work on that circuit; --check adds the midband loss\n"
    "  that the losses cause. A tolerance (--tolerance, --tol-l, --tol-c, in percent)\n"
    "  runs a Monte Carlo analysis of --trials trials (10000 by default): each part\n"
    "  drawn uniformly within +-tol, or normally with sigma = tol/3 cut at +-tol;\n"
    "  the yield is the share of trials whose every band edge passes the check, with\n"
    "  its 95 % Wilson interval. With --sweep the CSV gains the columns\n"
    "  loss_min_db,loss_p5_db,loss_p50_db,loss_p95_db,loss_max_db (the exact\n"
    "  nearest-rank percentiles of the trials; with a sweep, at most 8000000\n"
    "  trials). The same --seed gives the same result on any number of threads.\n"
    "  --touchstone writes S11, S21, S12, S22 at the sweep's frequencies (or a\n"
    "  decade beyond the band edges at 100 points per decade): Touchstone 1.1 when\n"
    "  source and load resistance are equal, else 2.0 with [Reference]; Z stands\n"
    "  in for an ideal source or an open output.\n";

void AddRealFilterOptions(CLI::App& app, RealFilterArgs& a) {
  a.series = app.add_option("--series", a.series_text,
                            "Round every L and C to a preferred series: E3, E6, E12, E24, E48, "
                            "E96 or E192")
                 ->option_text("E24");
  a.ql = app.add_option("--ql", a.ql_text, "Unloaded Q of every inductor (inf: lossless)")
             ->option_text("Q");
  a.qc = app.add_option("--qc", a.qc_text, "Unloaded Q of every capacitor (inf: lossless)")
             ->option_text("Q");
  a.tolerance = app.add_option("--tolerance", a.tolerance_text,
                               "Tolerance of every part in percent, e.g. 5% (Monte Carlo)")
                    ->option_text("PCT");
  a.tol_l = app.add_option("--tol-l", a.tol_l_text, "Tolerance of the inductors in percent")
                ->option_text("PCT");
  a.tol_c = app.add_option("--tol-c", a.tol_c_text, "Tolerance of the capacitors in percent")
                ->option_text("PCT");
  a.trials = app.add_option("--trials", a.trials_text,
                            "Monte Carlo trials, 1 to 100000000 (default 10000 with a tolerance)")
                 ->option_text("N");
  a.seed = app.add_option("--seed", a.seed_text, "Seed of the Monte Carlo draws (default 1)")
               ->option_text("N");
  a.distribution = app.add_option("--distribution", a.distribution_text,
                                  "Distribution of the parts within their tolerance: uniform "
                                  "(default) or normal (sigma = tol/3)")
                       ->option_text("uniform|normal");
  app.add_option("--touchstone", a.touchstone_file,
                 "After the listing, write the S-parameters of the ladder as a Touchstone file "
                 "(exit status 4 when it cannot be written)")
      ->option_text("FILE");
}

std::optional<RealFilterOptions> ParseRealFilterArgs(const RealFilterArgs& a, std::string& error) {
  RealFilterOptions o;
  if (Given(a.series)) {
    o.series = ParseSeries(a.series_text);
    if (!o.series) {
      error = "--series: '" + a.series_text + "' is not one of E3|E6|E12|E24|E48|E96|E192";
      return std::nullopt;
    }
  }
  const struct {
    const CLI::Option* option;
    const std::string* text;
    const char* name;
    double* target;
  } qs[] = {{a.ql, &a.ql_text, "--ql", &o.q_inductor}, {a.qc, &a.qc_text, "--qc", &o.q_capacitor}};
  for (const auto& q : qs) {
    if (!Given(q.option)) continue;
    const std::optional<double> v = ParseQ(*q.text, q.name, error);
    if (!v) return std::nullopt;
    if (!(*v > 0)) {
      error = std::string(q.name) + ": the Q must be above 0, got '" + *q.text + "'";
      return std::nullopt;
    }
    *q.target = *v;
  }
  bool tolerance_given = false;
  if (Given(a.tolerance)) {
    const std::optional<double> t = ParseTolerance(a.tolerance_text, "--tolerance", error);
    if (!t) return std::nullopt;
    o.tol_inductor = o.tol_capacitor = *t;
    tolerance_given = true;
  }
  const struct {
    const CLI::Option* option;
    const std::string* text;
    const char* name;
    double* target;
  } tols[] = {{a.tol_l, &a.tol_l_text, "--tol-l", &o.tol_inductor},
              {a.tol_c, &a.tol_c_text, "--tol-c", &o.tol_capacitor}};
  for (const auto& t : tols) {
    if (!Given(t.option)) continue;
    const std::optional<double> v = ParseTolerance(*t.text, t.name, error);
    if (!v) return std::nullopt;
    *t.target = *v;
    tolerance_given = true;
  }
  if (Given(a.trials)) {
    const std::optional<std::int64_t> n = ParseTrials(a.trials_text, error);
    if (!n) return std::nullopt;
    o.trials = *n;
  } else if (tolerance_given) {
    o.trials = kDefaultTrials;
  }
  if (Given(a.seed)) {
    const std::optional<std::uint64_t> s = ParseSeed(a.seed_text, error);
    if (!s) return std::nullopt;
    o.seed = *s;
  }
  if (Given(a.distribution)) {
    const std::string d = AsciiLower(a.distribution_text);
    if (d != "uniform" && d != "normal") {
      error = "--distribution: '" + a.distribution_text + "' is not one of uniform|normal";
      return std::nullopt;
    }
    o.distribution =
        d == "uniform" ? ToleranceDistribution::Uniform : ToleranceDistribution::Normal;
  }
  if (const std::optional<std::string> e = RealFilterOptionsError(o)) {
    error = *e;
    return std::nullopt;
  }
  return o;
}

RealFilterRun RunRealFilter(const LadderCircuit& listed, const FilterSpec& spec,
                            const RealFilterOptions& options, bool check,
                            std::span<const double> sweep_frequencies) {
  RealFilterRun run;
  run.real = MakeRealCircuit(listed, options);
  if (check && HasLosses(run.real.circuit)) {
    run.midband = ComputeMidbandLoss(run.real.circuit, spec);
    run.coupled = listed.coupled.has_value();
    if (run.coupled) {
      // Of the listed ladder, which rounding does not detune.
      const MidbandQuality m =
          MidbandQualityOf(listed, run.midband->frequency, options.q_inductor, options.q_capacitor);
      run.listed_midband_loss_db = m.loss.loss_db;
      run.inductor_q_for_1db = m.inductor_q_for_1db;
    }
  }
  if (options.trials > 0)
    run.monte_carlo = RunMonteCarlo(run.real.circuit, spec, options, sweep_frequencies);
  return run;
}

std::vector<std::string> RealFilterLines(const RealFilterRun& run, const RealFilterOptions& o) {
  std::vector<std::string> lines;
  if (o.series) {
    lines.push_back(std::string("Parts rounded to ") + SeriesName(*o.series) + ":");
    for (const RoundedPart& p : run.real.rounded) {
      const char* unit = p.name[0] == 'L' ? "H" : "F";
      lines.push_back("  " + PadLeft(p.name, 5) + PadLeft(Eng(p.exact, unit), 14) + " -> " +
                      PadLeft(Eng(p.preferred, unit), 12) +
                      PadLeft(FormatDecimal(p.deviation_percent, 3), 10) + " %");
    }
  }
  if (HasLosses(run.real.circuit))
    lines.push_back("Part Q: inductors " + QText(o.q_inductor) + ", capacitors " +
                    QText(o.q_capacitor));
  if (run.midband) {
    const MidbandLoss& m = *run.midband;
    lines.push_back("Midband loss at " + FormatEng(m.frequency, 0, 5) +
                    "Hz: " + FormatDecimal(m.loss_db, 6) + " dB, of which the part losses add " +
                    FormatDecimal(m.added_db, 6) + " dB");
    if (run.coupled) {
      // For a narrow band the loss is set by Q times the fractional
      // bandwidth, not by the topology: say what Q the loss asks for.
      lines.push_back(InductorQLine("the listed ladder", run.inductor_q_for_1db, o.q_inductor,
                                    run.listed_midband_loss_db));
    }
  }
  if (run.monte_carlo) {
    const MonteCarloResult& r = *run.monte_carlo;
    lines.push_back("Monte Carlo: " + std::to_string(r.trials) + " trials, seed " +
                    std::to_string(o.seed) + ", " + DistributionName(o.distribution) +
                    ", inductors +-" + FormatDecimal(100 * o.tol_inductor, 3) +
                    " %, capacitors +-" + FormatDecimal(100 * o.tol_capacitor, 3) + " %");
    lines.push_back("Yield " + FormatDecimal(r.yield, 6) + " (95 % interval " +
                    FormatDecimal(r.yield_low, 6) + " to " + FormatDecimal(r.yield_high, 6) +
                    "): " + std::to_string(r.passed) + " of " + std::to_string(r.trials) +
                    " trials pass every band edge");
  }
  return lines;
}

std::string QText(double q) {
  return std::isinf(q) ? std::string("lossless") : FormatDecimal(q, 1);
}

std::string InductorQLine(const std::string& ladder, const std::optional<double>& q_for_1db,
                          double inductor_q, double loss_db) {
  if (!q_for_1db) return "No inductor Q brings the midband loss under 1 dB with these capacitors";
  return "Inductor Q for a midband loss of 1 dB of " + ladder + ": " +
         FormatDecimal(*q_for_1db, 1) + " (with Q " + QText(inductor_q) + " it loses " +
         FormatDecimal(loss_db, 3) + " dB)";
}

nlohmann::json MidbandLossJson(const MidbandLoss& m) {
  return {{"frequency_hz", m.frequency},
          {"loss_db", JsonNumber(m.loss_db)},
          {"lossless_loss_db", JsonNumber(m.lossless_loss_db)},
          {"added_db", JsonNumber(m.added_db)}};
}

nlohmann::json RealFilterJson(const RealFilterRun& run, const RealFilterOptions& o) {
  nlohmann::json parts = nlohmann::json::array();
  for (const RoundedPart& p : run.real.rounded) {
    parts.push_back({{"name", p.name},
                     {"exact", p.exact},
                     {"preferred", p.preferred},
                     {"deviation_percent", p.deviation_percent}});
  }
  nlohmann::json out = {{"series", o.series ? nlohmann::json(SeriesName(*o.series)) : nullptr},
                        {"parts", parts},
                        {"q_inductor", JsonNumber(o.q_inductor)},
                        {"q_capacitor", JsonNumber(o.q_capacitor)}};
  if (run.midband) {
    out["midband_loss"] = MidbandLossJson(*run.midband);
    if (run.coupled)
      out["midband_loss"]["inductor_q_for_1db"] =
          run.inductor_q_for_1db ? nlohmann::json(*run.inductor_q_for_1db) : nullptr;
  }
  if (run.monte_carlo) {
    const MonteCarloResult& r = *run.monte_carlo;
    const nlohmann::json sweep =
        r.sweep.empty() ? nlohmann::json::array() : nlohmann::json(kSpreadMarker);
    out["monte_carlo"] = {{"trials", r.trials},
                          {"passed", r.passed},
                          {"yield", r.yield},
                          {"yield_ci95", {{"low", r.yield_low}, {"high", r.yield_high}}},
                          {"seed", o.seed},
                          {"distribution", DistributionName(o.distribution)},
                          {"tolerance_inductor", o.tol_inductor},
                          {"tolerance_capacitor", o.tol_capacitor},
                          {"sweep", sweep}};
  }
  return out;
}

void WriteJsonLines(const std::string& text, const RealFilterRun* run,
                    const std::function<bool(const std::string&)>& line) {
  const std::size_t at = text.find(kSpreadMarkerLine);
  if (run == nullptr || !run->monte_carlo || at == std::string::npos) {
    line(text);
    return;
  }
  const std::size_t begin = text.rfind('\n', at) + 1;  // the marker's line
  std::size_t end = text.find('\n', at);
  if (end == std::string::npos) end = text.size();
  const std::string indent = text.substr(begin, at - begin);
  const bool comma = text[end - 1] == ',';
  if (begin > 0 && !line(text.substr(0, begin - 1))) return;
  if (!line(indent + "\"sweep\": [")) return;
  const std::vector<LossSpread>& sweep = run->monte_carlo->sweep;
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    // The point as the whole dump indents it: two more than its key.
    std::string point = SpreadJson(sweep[i]).dump(2);
    std::string lines = indent + "  ";
    for (char c : point) {
      lines += c;
      if (c == '\n') lines += indent + "  ";
    }
    if (i + 1 < sweep.size()) lines += ',';
    if (!line(lines)) return;
  }
  std::string rest = indent + "]" + (comma ? "," : "");
  if (end < text.size()) rest += text.substr(end);
  line(rest);
}

}  // namespace quarnel::cli
