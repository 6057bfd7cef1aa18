// quarnel-calc's command line: its options and what they ask for.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "filtertf/analysis_export.h"
#include "filtertf/filter_types.h"
#include "filtertf/real_filter.h"
#include "main/design_state.h"

namespace quarnel {

// What the command line asks for.
struct CalcOptions {
  Selections selections;
  bool dual = false;
  // --order: the ladder order to design instead of the estimated one (as
  // shown, 2n for BPF and BEF); --rl: the load resistance of an R-R
  // all-pole ladder (Ω).
  std::optional<std::int32_t> order;
  std::optional<double> load;
  // --topology top-c|top-l: a coupled-resonator band-pass ladder (none: the
  // ladder of the band-pass transform); --resonator-l: its resonator
  // inductance (H).
  std::optional<CouplingTopology> topology;
  std::optional<double> resonator_inductance;
  bool json = false;
  bool check = false;
  // --sweep: "F1:F2:N" (logarithmic), "log:F1:F2:N" or "lin:F1:F2:N".
  std::optional<SweepRange> sweep;
  std::optional<std::string> spice_file;
  std::map<Field, std::string> texts;
  // The filter as built: rounded, lossy, with tolerances; `real_asked` when
  // any of it was given.
  RealFilterOptions real;
  bool real_asked = false;
  std::optional<std::string> touchstone_file;
  // --optimize: the part list of the series with the best yield.
  bool optimize = false;
  double target_yield = 0.95;
};

// The options of a command line, or, when it ends there, the text to print
// on stdout (the help or the version) and the exit status. A bad option has
// its message written to `err`.
struct ParsedCommand {
  std::optional<CalcOptions> options;
  std::string printed;
  int status = 0;
};
ParsedCommand ParseCommandLine(const std::vector<std::string>& args, std::ostream& err);

}  // namespace quarnel
