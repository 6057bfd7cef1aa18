// quarnel-calc's output as text: the results box line for line, the
// warnings, the check and the CSV sweep.
#include "app/calc_text.h"

#include <cmath>
#include <sstream>

#include "app/calc_command.h"
#include "app/optimize_cli.h"
#include "common/number_text.h"
#include "filtertf/analysis_export.h"

namespace quarnel {
namespace {

// "\r\n" line breaks of the warning texts, as a terminal shows them.
std::string UnixLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::string FrequencyText(double f) {
  if (std::isinf(f)) return "infinite frequency";
  return FormatEng(f, 0, 5) + "Hz";
}

// `subject` names the ladder checked: "the listed ladder", or the one built
// of rounded or lossy parts.
std::vector<std::string> CheckLines(const SpecificationCheck& check, const std::string& subject) {
  std::vector<std::string> lines;
  if (!check.maximum.found) {
    lines.push_back("Check of " + subject + ": the passband transmits nothing. FAIL");
    return lines;
  }
  lines.push_back("Check of " + subject + ": loss below the passband maximum (loss " +
                  FormatDecimal(check.maximum.loss_db, 6) + " dB at " +
                  FrequencyText(check.maximum.frequency) + ")");
  for (const EdgeCheck& e : check.edges) {
    std::string line =
        PadLeft(e.edge.name, 4) + "=" + PadLeft(FrequencyText(e.edge.frequency), 14) + "  ";
    line += e.transmission_zero ? std::string("transmission zero")
                                : PadLeft(FormatDecimal(e.relative_loss_db, 6), 14) + " dB";
    line += e.edge.passband ? "  <= Ap " : "  >= As ";
    line += FormatDecimal(e.limit_db, 6) + " dB  " + (e.pass ? "PASS" : "FAIL");
    // The side of the edge is worse inside than at the edge.
    if (e.worst_frequency != e.edge.frequency) {
      line += std::string(e.edge.passband ? "  (largest" : "  (least") + " loss ";
      line += e.worst_transmission_zero ? std::string("transmission zero")
                                        : FormatDecimal(e.worst_relative_loss_db, 6) + " dB";
      line += " at " + FrequencyText(e.worst_frequency) + ")";
    }
    lines.push_back(std::move(line));
  }
  lines.push_back(check.all_pass ? "All band edges PASS." : "Some band edges FAIL.");
  return lines;
}

}  // namespace

void WriteText(const CalcOptions& options, const CalcRun& run,
               const std::optional<LadderAnalysis>& analysis, Output& out, Output& err) {
  Output& text = options.sweep ? err : out;
  for (const std::string& line : run.seam.lines)
    text.Line(line);
  for (const std::string& warning : run.seam.warnings)
    err.Line(UnixLineBreaks(warning));
  if (analysis && analysis->real && options.real_asked) {
    for (const std::string& line : cli::RealFilterLines(*analysis->real, options.real))
      text.Line(line);
  }
  if (analysis && analysis->optimization) {
    for (const std::string& line : cli::OptimizationLines(*analysis->optimization, options.real))
      text.Line(line);
  }
  if (analysis && analysis->check) {
    const bool built = options.real.series || HasLosses(analysis->circuit);
    const std::string subject = built ? "the ladder as built" : "the listed ladder";
    for (const std::string& line : CheckLines(*analysis->check, subject))
      text.Line(line);
  }
  if (!options.sweep || !analysis || !analysis->real) return;
  const std::vector<LossSpread>* spread =
      analysis->real->monte_carlo ? &analysis->real->monte_carlo->sweep : nullptr;
  std::ostringstream line;
  WriteSweepCsvHeader(line, spread != nullptr);
  out.Line(line.str().substr(0, line.str().size() - 1));
  const std::vector<double>& frequencies = analysis->frequencies;
  for (std::size_t i = 0; i < frequencies.size() && !out.failed(); ++i) {
    line.str("");
    WriteSweepCsvLine(line, AnalyzeLadder(analysis->circuit, frequencies[i]),
                      spread ? &(*spread)[i] : nullptr);
    out.Line(line.str().substr(0, line.str().size() - 1));
  }
}

void WriteClosingMessages(const CalcOptions& options, const CalcRun& run,
                          const std::optional<LadderAnalysis>& analysis, Output& err) {
  if (analysis && analysis->netlist_failed)
    err.Line(
        PrintableText("quarnel-calc: cannot write the netlist to '" + *options.spice_file + "'"));
  if (analysis && analysis->touchstone_failed)
    err.Line(PrintableText("quarnel-calc: cannot write the Touchstone file to '" +
                           *options.touchstone_file + "'"));
  if (analysis && analysis->real_error)
    err.Line(PrintableText("quarnel-calc: " + *analysis->real_error));
  if (run.outcome.listed) return;
  if (!options.json) {
    if (const std::optional<std::string> reason = UnexplainedRefusal(run))
      err.Line("quarnel-calc: no element listing: " + *reason);
  }
  if (options.check || options.sweep || options.spice_file || options.touchstone_file ||
      options.real_asked)
    err.Line("quarnel-calc: no element listing, so there is no ladder to analyse");
}

}  // namespace quarnel
