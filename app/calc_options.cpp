// quarnel-calc's command line: the options, their help, and the values
// they give.
#include "app/calc_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <span>
#include <sstream>

#include "app/calc_command.h"
#include "app/optimize_cli.h"
#include "app/option_text.h"
#include "app/real_filter_cli.h"
#include "common/number_text.h"
#include "filtertf/coupled_resonator.h"
#include "filtertf/filter_vocabulary.h"
#include "main/quarnel_version.h"

namespace quarnel {
namespace {

struct FieldOption {
  Field field;
  const char* help;
};
constexpr FieldOption kFieldOptions[] = {
    {Field::Ap, "Ap(dB): passband ripple (T-W) or attenuation at the passband edge (W-W)"},
    {Field::As, "As(dB): stopband attenuation"},
    {Field::Ws, "Ws: selectivity (fs/fc, fc/fs, or ratio of band widths)"},
    {Field::Fc, "fc(Hz): cutoff frequency (LPF, HPF)"},
    {Field::Fs, "fs(Hz): stopband edge (LPF, HPF)"},
    {Field::Z, "Z(ohm): circuit impedance"},
    {Field::Fo, "fo(Hz): centre frequency (BPF, BEF)"},
    {Field::Fb, "fb(Hz): passband width (BPF) or stopband width (BEF)"},
    {Field::Fc1, "fc1(Hz): lower passband edge (BPF, BEF)"},
    {Field::Fc2, "fc2(Hz): upper passband edge (BPF, BEF)"},
    {Field::Fs1, "fs1(Hz): lower stopband edge (BPF, BEF)"},
    {Field::Fs2, "fs2(Hz): upper stopband edge (BPF, BEF)"},
};

std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char ch : text) {
    if (ch == ':')
      parts.emplace_back();
    else
      parts.back().push_back(ch);
  }
  return parts;
}

// A frequency of the range, or an error text.
std::optional<double> ParseSweepFrequency(const std::string& text, const char* name,
                                          std::string& error) {
  const double f = ParseNumber(text);
  if (std::isnan(f)) {
    error = std::string("the ") + name + " '" + text + "' is not a number";
    return std::nullopt;
  }
  if (!(f > 0)) {
    error = std::string("the ") + name + " must be above 0 Hz, got '" + text + "'";
    return std::nullopt;
  }
  return f;
}

// The number of points, or an error text.
std::optional<int> ParseSweepPoints(const std::string& count, std::string& error) {
  bool digits = !count.empty() && count.size() <= 7;
  for (char ch : count)
    digits = digits && ch >= '0' && ch <= '9';
  const long points = digits ? std::stol(count) : 0;
  if (points < 2 || points > kCalcMaxSweepPoints) {
    error = "the number of points must be a whole number from 2 to " +
            std::to_string(kCalcMaxSweepPoints) + ", got '" + count + "'";
    return std::nullopt;
  }
  return static_cast<int>(points);
}

// The request, or an error text.
std::optional<SweepRange> ParseSweep(const std::string& text, std::string& error) {
  std::vector<std::string> parts = SplitColons(text);
  SweepRange request;
  if (parts.size() == 4) {
    if (parts[0] == "lin") {
      request.logarithmic = false;
    } else if (parts[0] != "log") {
      error = "the spacing '" + parts[0] + "' is neither lin nor log";
      return std::nullopt;
    }
    parts.erase(parts.begin());
  }
  if (parts.size() != 3) {
    error = "expected F1:F2:N, log:F1:F2:N or lin:F1:F2:N, got '" + text + "'";
    return std::nullopt;
  }
  const std::optional<double> start = ParseSweepFrequency(parts[0], "start frequency", error);
  if (!start) return std::nullopt;
  const std::optional<double> stop = ParseSweepFrequency(parts[1], "stop frequency", error);
  if (!stop) return std::nullopt;
  if (!(*start < *stop)) {
    error = "the range " + parts[0] + " to " + parts[1] +
            " is empty or reversed: the start frequency must be below the stop frequency";
    return std::nullopt;
  }
  const std::optional<int> points = ParseSweepPoints(parts[2], error);
  if (!points) return std::nullopt;
  request.start = *start;
  request.stop = *stop;
  request.points = *points;
  return request;
}

// The largest ladder order that any characteristic lists (W-W and T-W; the
// others refuse far below it).
constexpr std::int32_t kLargestOrder = 400;

// --order's value, or an error text.
std::optional<std::int32_t> ParseOrder(const std::string& text, std::string& error) {
  bool digits = !text.empty() && text.size() <= 4;
  for (char ch : text)
    digits = digits && ch >= '0' && ch <= '9';
  const long order = digits ? std::stol(text) : 0;
  if (order < 1 || order > kLargestOrder) {
    error = "--order: the order must be a whole number from 1 to " + std::to_string(kLargestOrder) +
            ", got '" + text + "'";
    return std::nullopt;
  }
  return static_cast<std::int32_t>(order);
}

// --rl's value, or an error text.
std::optional<double> ParseLoad(const std::string& text, std::string& error) {
  const std::optional<double> r = ParseWholeNumber(text);
  if (!r) {
    error = "--rl: '" + text + "' is not a resistance (ohms, SI prefixes read: 100, 1.5k)";
    return std::nullopt;
  }
  if (!(*r > 0) || !std::isfinite(*r)) {
    error = "--rl: the load resistance must be above 0 ohm, got '" + text + "'";
    return std::nullopt;
  }
  return *r;
}

// The keys of --topology.
struct TopologyRow {
  const char* key;
  const char* description;
  std::optional<CouplingTopology> value;
};
constexpr TopologyRow kTopologyRows[] = {
    {"ladder", "the band-pass transform of the prototype", std::nullopt},
    {"top-c", "shunt resonators joined by series capacitors", CouplingTopology::TopC},
    {"top-l", "shunt resonators joined by series inductors", CouplingTopology::TopL},
};

// --resonator-l's value, or an error text.
std::optional<double> ParseResonatorInductance(const std::string& text, std::string& error) {
  const std::optional<double> l = ParseWholeNumber(text);
  if (!l) {
    error =
        "--resonator-l: '" + text + "' is not an inductance (henries, SI prefixes read: 1u, 470n)";
    return std::nullopt;
  }
  if (!(*l > 0) || !std::isfinite(*l)) {
    error = "--resonator-l: the inductance must be above 0 H, got '" + text + "'";
    return std::nullopt;
  }
  return *l;
}

// What --topology and --resonator-l cannot be combined with, as a message
// naming the option; nothing when the combination is sound.
std::optional<std::string> TopologyConflict(const CalcOptions& options) {
  const Selections& s = options.selections;
  if (!options.topology) {
    if (options.resonator_inductance)
      return std::string(
          "--resonator-l: the resonator inductance is for coupled-resonator ladders "
          "(--topology top-c or top-l)");
    return std::nullopt;
  }
  if (s.form != FilterForm::BPF)
    return std::string(
               "--topology: coupled-resonator ladders are band-pass filters (--form "
               "bpf), not ") +
           FormRowOf(s.form).key;
  if (s.termination != Termination::RR)
    return std::string(
               "--topology: coupled-resonator ladders have resistors at both ends (--term "
               "rr), not ") +
           TerminationRowOf(s.termination).key;
  if (s.characteristic == Characteristic::Elliptic)
    return std::string(
        "--topology: coupled-resonator ladders take the all-pole approximations (ww, tw, "
        "bessel, legendre), not elliptic");
  if (options.load)
    return std::string(
        "--topology: coupled-resonator ladders are Z at both ends; --rl is for "
        "the ladder topology");
  if (options.order && *options.order > 2 * kMaxCoupledOrder)
    return "--order: coupled-resonator ladders go up to order " +
           std::to_string(2 * kMaxCoupledOrder) + " (" + std::to_string(kMaxCoupledOrder) +
           " resonators), got " + std::to_string(*options.order);
  return std::nullopt;
}

// What --order and --rl cannot be combined with, as a message naming the
// option; nothing when the combination is sound.
std::optional<std::string> DesignOptionConflict(const CalcOptions& options) {
  const Selections& s = options.selections;
  const CharacteristicRow& row = CharacteristicRowOf(s.characteristic);
  if (options.load) {
    if (s.termination != Termination::RR)
      return std::string(
                 "--rl: a load resistance is for ladders with resistors at both ends "
                 "(--term rr), not ") +
             TerminationRowOf(s.termination).key;
    if (!row.any_load)
      return std::string("--rl: ") + row.key +
             " ladders have equal terminations; a load resistance is for ww, tw, bessel "
             "and legendre";
  }
  if (options.order) {
    if (IsBandForm(s.form) && *options.order % 2 != 0)
      return "--order: BPF and BEF ladders have an even order (two parts per prototype "
             "element), got " +
             std::to_string(*options.order);
    const bool as_circuit =
        options.load || PrototypeFor(s.characteristic, s.termination) == nullptr;
    const std::int64_t highest = DisplayedOrderOf(s.form, row.circuit_max_order);
    if (as_circuit && *options.order > highest)
      return std::string("--order: ") + row.key +
             (options.load ? " ladders with a load resistance" : " ladders") + " of " +
             FormRowOf(s.form).text + " go up to order " + std::to_string(highest) + ", got " +
             std::to_string(*options.order);
  }
  return std::nullopt;
}

// An option whose value is the key of one of `rows` (any case); the value of
// that row lands in `target`. Its help is `what`, the rows' keys with their
// descriptions, and the default.
template <typename Row, typename Value>
void AddChoice(CLI::App& app, const std::string& name, std::span<const Row> rows, Value& target,
               const std::string& what) {
  std::vector<std::string> keys;
  std::string listed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    keys.emplace_back(rows[i].key);
    // "a (x) or b (y)" for two; "a (x), b (y), c (z)" for more.
    if (i > 0) listed += rows.size() == 2 ? " or " : ", ";
    listed += std::string(rows[i].key) + " (" + rows[i].description + ")";
  }
  std::sort(keys.begin(), keys.end());
  std::string names;
  for (const std::string& key : keys)
    names += (names.empty() ? "" : "|") + key;
  const std::string help = what + ": " + listed + ". Default " +
                           std::string(std::find_if(rows.begin(), rows.end(), [&](const Row& row) {
                                         return row.value == target;
                                       })->key);
  auto find = [rows](const std::string& text) {
    const std::string key = cli::AsciiLower(text);
    return std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return key == row.key; });
  };
  app.add_option_function<std::string>(
         name, [find, &target](const std::string& text) { target = find(text)->value; }, help)
      ->check(CLI::Validator(
          [find, rows, names](std::string& text) -> std::string {
            if (find(text) != rows.end()) return {};
            return "'" + text + "' is not one of " + names;
          },
          "", ""))
      ->option_text(names);
}

void DescribeProgram(CLI::App& app) {
  app.description(
      "Quarnel: passive LC ladder filter calculator.\n"
      "Completes the specification, estimates the order, synthesizes the ladder\n"
      "and prints the results box, line for line, on stdout. Warnings go to stderr.\n"
      "Field values are texts exactly as typed into the window: SI prefix letters\n"
      "(p n u m k M G T, also full-width, and μ) are read; '.' is the decimal separator.");
  app.footer(
      "Approximations:\n"
      "  ww and tw are the window's two. elliptic (Cauer) has equal ripple Ap in the\n"
      "  passband and at least the As it reaches from fs on, with notches in the\n"
      "  stopband. An even elliptic order is the modified function that a ladder\n"
      "  realizes: for R-R (type C) the highest notch pair moves to infinity and the\n"
      "  lowest reflection zero to DC, so that both ends are Z; for R-inf and 0-R\n"
      "  (type B) only the notch pair moves. The order estimate uses the same\n"
      "  function. bessel (maximally flat delay) and legendre (the steepest monotonic\n"
      "  roll-off) are Ap down at fc, as ww is. The elliptic ladder has two forms:\n"
      "  parallel LC tanks in the series arms between shunt capacitors, or (--dual,\n"
      "  R-R) series LC to ground between series inductors; R-inf and 0-R have one.\n"
      "  elliptic goes up to order 25, bessel and legendre up to 20 (twice that for\n"
      "  BPF and BEF), as do ww and tw with --rl. --rl gives an R-R ladder of ww, tw,\n"
      "  bessel or legendre its own load (the source stays Z); the loss that a load\n"
      "  the ladder cannot match costs at every frequency is the line 'Flat loss='.\n"
      "  Their listing numbers the arms from the source, one line per arm with its\n"
      "  parts L k and C k (a series arm: L, C, or the series or parallel LC of the\n"
      "  form; a shunt arm likewise); an arm of two resonators (the BPF and BEF forms\n"
      "  of an elliptic LC arm) takes two lines, its series LC L ka, C ka and its\n"
      "  parallel LC L kb, C kb.\n"
      "\n"
      "Analysis of the listed ladder (only after a listing):\n"
      "  Loss is in dB against the lossless ideal: the available power of the source\n"
      "  resistor for R-R, the source voltage for 0-R and R-inf. --check measures the\n"
      "  loss below the passband maximum at each band edge, fc and fs (fc1, fc2, fs1,\n"
      "  fs2), and over its side of the band: the largest loss of a passband must be\n"
      "  at most Ap + 1e-6 dB, the smallest of a stopband (which dips between the\n"
      "  notches of an elliptic ladder) at least As - 1e-6 dB. Where that worst loss\n"
      "  lies inside the band rather than at the edge, the line adds it and where.\n"
      "  W-W and T-W ladders are measured at their band edges alone, as always; the\n"
      "  Monte Carlo's yield measures each trial the same way.\n"
      "  --sweep prints a CSV table (frequency_hz,loss_db,return_loss_db,group_delay_s);\n"
      "  a loss at a transmission zero reads 'transmission zero', a perfect match\n"
      "  'matched'; the return loss is empty for 0-R, the group delay where it does\n"
      "  not exist. N is at most 1000000. With --sweep the CSV alone goes to stdout and\n"
      "  the results text and the check lines go to stderr. With --json they all\n"
      "  become members of the object (circuit, check, sweep). The circuit gives\n"
      "  each arm's placement, kind, number, L and C (H, F; null where the arm has\n"
      "  none); an arm of two resonators (kind 'series LC in parallel with parallel\n"
      "  LC' or 'series LC in series with parallel LC') gives La and Ca (its series\n"
      "  LC) and Lb and Cb (its parallel LC) instead, and the elements its two lines\n"
      "  with part 'a' and 'b'. The arms of a coupled-resonator ladder add\n"
      "  coupled_to (see below).\n"
      "\n"
      "Coupled-resonator ladders (--topology top-c or top-l):\n"
      "  A narrow band-pass filter built of parts you can buy: n identical shunt\n"
      "  resonators (one inductance for all, each with its own tuning capacitor)\n"
      "  joined by series coupling capacitors (top-c) or coupling inductors (top-l),\n"
      "  with a series coupling of the same kind from each end resonator to the\n"
      "  source and to the load, both Z. BPF with --term rr and ww, tw, bessel or\n"
      "  legendre only (up to 20 resonators, order 40); --topology ladder (the\n"
      "  default) is the band-pass transform as always. --resonator-l gives the\n"
      "  inductance of every resonator (SI prefixes read: 1u, 470n); without it the\n"
      "  inductance is the one whose reactance at fo equals Z, L = Z/(2*pi*fo) (or,\n"
      "  when that one cannot be built, one inside the range that can). An inductance\n"
      "  that makes a tuning capacitor negative (or an end coupling unable to reach\n"
      "  Z) is refused, the message naming the largest (smallest) one that works. The\n"
      "  ladder is derived through admittance inverters and then corrected on the\n"
      "  circuit itself until fc1 and fc2 are Ap below the passband maximum; the line\n"
      "  'Uncorrected edge error:' after the listing says how far the textbook\n"
      "  approximation had put them. The listing names the resonators L k and C k (k\n"
      "  = 1 to n from the source) and each coupling by the two resonators it joins,\n"
      "  the source being 0 and the load n+1: C 0-1, C 1-2, ..., C n-(n+1) (top-c) or\n"
      "  L 0-1, L 1-2, ... (top-l); the preferred-value table, the SPICE netlist and\n"
      "  the JSON name them the same way (L1, C1-2). The JSON circuit gives a\n"
      "  coupling arm's number and coupled_to (1 and 2 for C 1-2), an element line of\n"
      "  it the same; its selections add topology and resonator_l (H, null for the\n"
      "  default). --series rounds the resonator inductance to ONE preferred value\n"
      "  (the nearest the design takes), designs the ladder again around it and\n"
      "  rounds the other parts: the table's exact capacitor values are those of that\n"
      "  second design. With --check and --ql the lines add the inductor Q for a\n"
      "  midband loss of 1 dB of the listed ladder (JSON:\n"
      "  real.midband_loss.inductor_q_for_1db): for a narrow band the loss is set by\n"
      "  Q times the fractional bandwidth, whatever the topology. Far from the band\n"
      "  the couplings' reactance tilts the stopband: less loss than the transformed\n"
      "  ladder above fo for top-c, below fo for top-l. --optimize searches these\n"
      "  ladders too (see below), keeping the one resonator inductance of --series.\n"
      "\n" +
      std::string(cli::kRealFilterHelp) + "\n" + cli::kOptimizeHelp +
      "\n"
      "Exit status:\n"
      "  0 when the element listing was produced (and, with --check, every band edge\n"
      "  passed), 1 when it was not (incomplete or refused specification), 2 for bad\n"
      "  options (a bad --sweep range or an empty --spice file name included),\n"
      "  3 when the listing was produced but --check found a band edge that fails\n"
      "  (or --optimize did not reach the target yield),\n"
      "  4 when the --spice or --touchstone file could not be written (the results are\n"
      "  printed all the same), 5 when stdout could not be written (a full disk, a\n"
      "  closed stdout). A bad real-filter value (--series, --ql, --tolerance, --trials,\n"
      "  ...) is a bad option.\n"
      "\n"
      "A value starting with '-' is given as --fc=-1k; --as= (or --as '') is a blank\n"
      "field. A flag takes no value: --json=0 is a bad option. With --json, bytes of a\n"
      "field text that are not UTF-8 appear as U+FFFD.\n"
      "When no listing is produced and the calculation showed no warning, one line on\n"
      "stderr says why (with --json: the member no_listing_reason).\n"
      "\n"
      "Examples:\n"
      "  $ quarnel-calc --form bpf --char tw --ap 0.5 --as 40 --fo 1k --fb 200 --ws 3 --z 50\n"
      "  $ quarnel-calc --ap 3 --as 40 --fc 1k --fs 2k --z 50 --json\n"
      "  $ quarnel-calc --form lpf --term rr --dual --ap 1 --as 30 --ws 2 --fc 4.7ｋ --z 75\n"
      "  $ quarnel-calc --char elliptic --ap 0.1 --as 50 --fc 7.3M --fs 14M --z 50 --check\n"
      "  $ quarnel-calc --char bessel --ap 3 --as 20 --fc 1k --ws 3 --z 50 --rl 100\n"
      "  $ quarnel-calc --form bpf --char tw --ap 0.5 --as 40 --fo 1k --fb 200 --ws 3 --z 50"
      " --check --sweep 500:2k:61 --spice bpf.cir\n"
      "  $ quarnel-calc --form bpf --char tw --ap 0.5 --as 40 --fo 1k --fb 200 --ws 3 --z 50"
      " --series E24 --ql 100 --qc 500 --check\n"
      "  $ quarnel-calc --char tw --ap 0.5 --as 40 --ws 2 --fc 1k --z 50 --series E12"
      " --tolerance 5% --trials 10000 --seed 1 --sweep 100:10k:201 --touchstone lpf.s2p\n"
      "  $ quarnel-calc --form bpf --char tw --ap 0.5 --as 40 --fo 10.7M --fb 200k --ws 3"
      " --z 50 --topology top-c --resonator-l 1u --check");
}

// Options and flags of the program; their values land in `options`. Returns
// the names of the options that take a value.
std::set<std::string> DefineOptions(CLI::App& app, CalcOptions& options, std::string& sweep_text,
                                    std::string& spice_text, std::string& order_text,
                                    std::string& load_text, std::string& resonator_text,
                                    cli::RealFilterArgs& real_args, std::string& target_text) {
  AddChoice(app, "--form", FormRows(), options.selections.form, "Filter form");
  AddChoice(app, "--char", CharacteristicRows(), options.selections.characteristic,
            "Amplitude characteristic");
  AddChoice(app, "--term", TerminationRows(), options.selections.termination, "Termination");
  app.add_flag("--dual", options.dual,
               "List the dual form of a ladder with resistors at both ends (the window's "
               "T/pi switch): its first arm in series instead of to ground");
  app.add_option("--order", order_text,
                 "Design this ladder order instead of the estimated one (as the report shows "
                 "it: even for BPF and BEF); the report then gives what that order reaches")
      ->option_text("N");
  app.add_option("--rl", load_text,
                 "Load resistance in ohms of an R-R ladder of ww, tw, bessel or legendre "
                 "(the source stays Z); without it the load is Z")
      ->option_text("OHMS");
  AddChoice(app, "--topology", std::span<const TopologyRow>(kTopologyRows), options.topology,
            "Band-pass ladder (--form bpf): the transformed ladder, or coupled resonators");
  app.add_option("--resonator-l", resonator_text,
                 "Inductance of every resonator of a coupled-resonator ladder (henries, SI "
                 "prefixes read); without it the one whose reactance at fo is Z")
      ->option_text("HENRIES");
  app.add_flag("--json", options.json,
               "Print one JSON object (fields, lines, warnings, elements, circuit; check "
               "and sweep when asked) instead of the results text");
  app.add_option("--sweep", sweep_text,
                 "After the listing, print the response of the ladder as CSV: F1:F2:N is N "
                 "points from F1 to F2 Hz spaced logarithmically, log:F1:F2:N the same, "
                 "lin:F1:F2:N spaced linearly. Frequencies take SI prefix letters (2.2k, 1M); "
                 "N is 2 to 1000000")
      ->option_text("RANGE");
  app.add_flag("--check", options.check,
               "After the listing, check the loss of the ladder at the band edges against Ap "
               "and As (exit status 3 when an edge fails)");
  app.add_option("--spice", spice_text,
                 "After the listing, write the ladder as a SPICE netlist with its source, load "
                 "and an AC analysis card (the --sweep range at the points per decade its N "
                 "gives, N points spaced linearly when the range is too narrow for that, or a "
                 "decade beyond the band edges at 100 points per decade); ngspice -b FILE prints "
                 "vm(out) and vp(out): the loss in dB is -20*log10(vm(out)), which holds far "
                 "into the stopband where vdb() would fail")
      ->option_text("FILE");
  cli::AddRealFilterOptions(app, real_args);
  app.add_flag("--optimize", options.optimize,
               "After the listing, search the part list of the series with the best yield "
               "(exit status 3 below the target yield)");
  app.add_option("--target-yield", target_text,
                 "Target yield of --optimize in percent (default 95)")
      ->option_text("PCT");
  std::set<std::string> valued = {
      "--form",   "--char",     "--term",         "--sweep",      "--order",
      "--rl",     "--topology", "--resonator-l",  "--spice",      "--series",
      "--ql",     "--qc",       "--tolerance",    "--tol-l",      "--tol-c",
      "--trials", "--seed",     "--distribution", "--touchstone", "--target-yield"};
  for (const FieldOption& option : kFieldOptions) {
    const std::string name = std::string("--") + FieldShortName(option.field);
    app.add_option(name, options.texts[option.field], option.help)->option_text("TEXT");
    valued.insert(name);
  }
  return valued;
}

// A flag of `app` given a value ("--json=0"), which CLI11 would take as the
// flag's state; nothing when there is none.
std::optional<std::string> FlagWithValue(const CLI::App& app,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> prefixes;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_expected_max() != 0) continue;  // it takes a value
    for (const std::string& name : option->get_lnames())
      prefixes.push_back("--" + name + "=");
  }
  for (const std::string& arg : args) {
    if (arg == "--") break;
    for (const std::string& prefix : prefixes) {
      if (arg.rfind(prefix, 0) == 0) return arg;
    }
  }
  return std::nullopt;
}

// "--name=" with nothing after "=" is the option with an empty value, as
// "--name ''" is; CLI11 would take the next argument for it.
std::vector<std::string> SplitEmptyValues(const std::vector<std::string>& args,
                                          const std::set<std::string>& valued) {
  std::vector<std::string> out;
  out.reserve(args.size() + 1);
  bool options_end = false;
  for (const std::string& arg : args) {
    options_end = options_end || arg == "--";
    if (!options_end && arg.size() > 1 && arg.back() == '=' &&
        valued.count(arg.substr(0, arg.size() - 1)) != 0) {
      out.push_back(arg.substr(0, arg.size() - 1));
      out.emplace_back();
      continue;
    }
    out.push_back(arg);
  }
  return out;
}

// A bad option value's message, alone.
ParsedCommand UsageError(const std::string& message, std::ostream& err) {
  err << PrintableText("quarnel-calc: " + message) << "\n";
  return {std::nullopt, {}, kCalcUsageError};
}

// A bad option's message and the hint that follows it.
ParsedCommand BadOption(const std::string& message, std::ostream& err) {
  err << PrintableText("quarnel-calc: " + message) << "\n"
      << "Run 'quarnel-calc --help' for the options and an example.\n";
  return {std::nullopt, {}, kCalcUsageError};
}

}  // namespace

ParsedCommand ParseCommandLine(const std::vector<std::string>& args, std::ostream& err) {
  CLI::App app;
  app.name("quarnel-calc");
  DescribeProgram(app);
  CalcOptions options;
  std::string sweep_text;
  std::string spice_text;
  std::string order_text;
  std::string load_text;
  std::string resonator_text;
  cli::RealFilterArgs real_args;
  std::string target_text;
  const std::set<std::string> valued =
      DefineOptions(app, options, sweep_text, spice_text, order_text, load_text, resonator_text,
                    real_args, target_text);
  app.set_version_flag("--version", std::string("quarnel-calc ") + kProjectVersion);
  if (const std::optional<std::string> flag = FlagWithValue(app, args))
    return BadOption("a flag takes no value, got '" + *flag + "'", err);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed = SplitEmptyValues(args, valued);
  std::reverse(reversed.begin(), reversed.end());
  // The help and the version are printed by the caller, which sees whether
  // stdout takes them.
  std::ostringstream printed;
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    const int status = app.exit(e, printed, err);
    return {std::nullopt, printed.str(), status};
  } catch (const CLI::CallForAllHelp& e) {
    const int status = app.exit(e, printed, err);
    return {std::nullopt, printed.str(), status};
  } catch (const CLI::CallForVersion& e) {
    const int status = app.exit(e, printed, err);
    return {std::nullopt, printed.str(), status};
  } catch (const CLI::ParseError& e) {
    return BadOption(e.what(), err);
  }
  if (app.count("--order") > 0) {
    std::string error;
    options.order = ParseOrder(order_text, error);
    if (!options.order) return UsageError(error, err);
  }
  if (app.count("--rl") > 0) {
    std::string error;
    options.load = ParseLoad(load_text, error);
    if (!options.load) return UsageError(error, err);
  }
  if (app.count("--resonator-l") > 0) {
    std::string error;
    options.resonator_inductance = ParseResonatorInductance(resonator_text, error);
    if (!options.resonator_inductance) return UsageError(error, err);
  }
  if (const std::optional<std::string> conflict = TopologyConflict(options))
    return UsageError(*conflict, err);
  if (const std::optional<std::string> conflict = DesignOptionConflict(options))
    return UsageError(*conflict, err);
  if (app.count("--sweep") > 0) {
    std::string error;
    options.sweep = ParseSweep(sweep_text, error);
    if (!options.sweep) {
      err << PrintableText("quarnel-calc: --sweep: " + error) << "\n";
      return {std::nullopt, {}, kCalcUsageError};
    }
  }
  if (app.count("--spice") > 0) {
    if (spice_text.empty()) {
      err << "quarnel-calc: --spice: the file name is empty\n";
      return {std::nullopt, {}, kCalcUsageError};
    }
    options.spice_file = spice_text;
  }
  std::string real_error;
  const std::optional<RealFilterOptions> real = cli::ParseRealFilterArgs(real_args, real_error);
  if (!real) {
    err << PrintableText("quarnel-calc: " + real_error) << "\n";
    return {std::nullopt, {}, kCalcUsageError};
  }
  options.real = *real;
  options.real_asked = real->series || std::isfinite(real->q_inductor) ||
                       std::isfinite(real->q_capacitor) || real->trials > 0;
  if (app.count("--touchstone") > 0) {
    if (real_args.touchstone_file.empty()) {
      err << "quarnel-calc: --touchstone: the file name is empty\n";
      return {std::nullopt, {}, kCalcUsageError};
    }
    options.touchstone_file = real_args.touchstone_file;
  }
  if (app.count("--target-yield") > 0) {
    std::string number = target_text;
    if (!number.empty() && number.back() == '%') number.pop_back();
    const std::optional<double> pct = ParseWholeNumber(number);
    if (!pct || !(*pct > 0 && *pct <= 100)) {
      err << PrintableText(
                 "quarnel-calc: --target-yield: the target must be a percentage above "
                 "0 and at most 100, got '" +
                 target_text + "'")
          << "\n";
      return {std::nullopt, {}, kCalcUsageError};
    }
    options.target_yield = *pct / 100;
  }
  if (options.optimize && !options.real.series) {
    err << "quarnel-calc: --optimize needs --series (the preferred values to choose from)\n";
    return {std::nullopt, {}, kCalcUsageError};
  }
  if (options.optimize) {
    // The search synthesises its centred designs itself, as the window's
    // approximations with their own terminations.
    const Characteristic c = options.selections.characteristic;
    if (c != Characteristic::WW && c != Characteristic::TW) {
      err << "quarnel-calc: --optimize: the yield search designs ww and tw ladders, not "
          << CharacteristicRowOf(c).key << "\n";
      return {std::nullopt, {}, kCalcUsageError};
    }
    if (options.load) {
      err << "quarnel-calc: --optimize: the yield search keeps the ladder's own load and does "
             "not take --rl\n";
      return {std::nullopt, {}, kCalcUsageError};
    }
  }
  options.real_asked = options.real_asked || options.optimize;
  return {std::move(options), {}, kCalcListed};
}

}  // namespace quarnel
