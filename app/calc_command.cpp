// quarnel-calc: the calculation of the window, from the command line.
//
// It fills the twelve specification fields with the texts given, runs the
// same flow as "定数計算", and prints the results box line for line on
// stdout; warning texts go to stderr. With --json it prints one JSON object
// instead, for scripts.
//
// After a listing it can also analyse the listed ladder: --check measures the
// loss at the band edges against Ap and As, --sweep prints its response as a
// CSV table, and --spice writes it as a SPICE netlist.
//
// The command line is read in calc_options, run in calc_run, and written in
// calc_text or calc_json.
#include "app/calc_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/calc_json.h"
#include "app/calc_options.h"
#include "app/calc_output.h"
#include "app/calc_run.h"
#include "app/calc_text.h"

namespace quarnel {
namespace {

int ExitStatus(const CalcRun& run, const std::optional<LadderAnalysis>& analysis) {
  if (!run.outcome.listed) return kCalcNotListed;
  if (analysis && analysis->real_error) return kCalcUsageError;
  if (analysis && (analysis->netlist_failed || analysis->touchstone_failed))
    return kCalcNetlistNotWritten;
  if (analysis && analysis->check && !analysis->check->all_pass) return kCalcCheckFailed;
  if (analysis && analysis->optimization && !analysis->optimization->target_reached)
    return kCalcCheckFailed;
  return kCalcListed;
}

// A failed write on stdout ends with its own status: with a message, unless
// the reader went away (a broken pipe), where Unix tools end quietly.
int OutputFailureStatus(const Output& out, Output& err) {
  if (out.error() != EPIPE) {
    std::string message = "quarnel-calc: cannot write to stdout";
    if (out.error() != 0) message += std::string(": ") + std::strerror(out.error());
    err.Line(message);
  }
  err.Flush();
  return kCalcOutputNotWritten;
}

// Whether the `length` bytes at `s` start with a well-formed UTF-8 sequence
// of a character that is no control character; its length then.
std::size_t PrintableSequence(const unsigned char* s, std::size_t length) {
  const unsigned char b = s[0];
  if (b >= 0x20 && b < 0x7f) return 1;
  std::size_t need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (b >= 0xc2 && b <= 0xdf) {
    need = 2;
  } else if (b >= 0xe0 && b <= 0xef) {
    need = 3;
    if (b == 0xe0) low = 0xa0;
    if (b == 0xed) high = 0x9f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    need = 4;
    if (b == 0xf0) low = 0x90;
    if (b == 0xf4) high = 0x8f;
  } else {
    return 0;  // a C0 control, DEL, or no lead byte
  }
  if (length < need || s[1] < low || s[1] > high) return 0;
  for (std::size_t i = 2; i < need; ++i)
    if (s[i] < 0x80 || s[i] > 0xbf) return 0;
  if (b == 0xc2 && s[1] < 0xa0) return 0;  // a C1 control, U+0080 to U+009F
  return need;
}

}  // namespace

std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = PrintableSequence(bytes + i, text.size() - i);
    if (n > 0) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", bytes[i]);
    out += escaped;
    ++i;
  }
  return out;
}

int RunCalcCommand(const std::vector<std::string>& args, std::ostream& out_stream,
                   std::ostream& err_stream) {
  Output out(out_stream);
  Output err(err_stream);
  const ParsedCommand parsed = ParseCommandLine(args, err_stream);
  if (!parsed.options) {
    // The help or the version fail on stdout as the results do.
    if (parsed.printed.empty()) return parsed.status;
    out.Text(parsed.printed);
    out.Flush();
    if (out.failed()) return OutputFailureStatus(out, err);
    return parsed.status;
  }
  const CalcOptions& options = *parsed.options;

  const CalcRun run = RunCalculation(options);
  const std::optional<LadderAnalysis> analysis = AnalyseListing(options, run);

  if (options.json)
    WriteJson(options, run, analysis, out);
  else
    WriteText(options, run, analysis, out, err);
  out.Flush();
  WriteClosingMessages(options, run, analysis, err);
  if (out.failed()) return OutputFailureStatus(out, err);
  err.Flush();
  return ExitStatus(run, analysis);
}

int RunCalcCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  return RunCalcCommand(args, out, err);
}

}  // namespace quarnel
