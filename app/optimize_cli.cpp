#include "app/optimize_cli.h"

#include <cmath>

#include "app/json_number.h"
#include "app/real_filter_cli.h"
#include "common/number_text.h"

namespace quarnel::cli {
namespace {

std::string Eng(double v, bool inductor) {
  return FormatEng(v, 0, 4) + (inductor ? "H" : "F");
}

std::string Db(double v) {
  if (std::isinf(v)) return v > 0 ? "transmission zero" : "no transmission";
  return FormatDecimal(v, 3) + " dB";
}

nlohmann::json PartsJson(const std::vector<OptimizedPart>& parts) {
  nlohmann::json out = nlohmann::json::array();
  for (const OptimizedPart& p : parts) {
    out.push_back({{"name", p.name},
                   {"ideal", p.ideal},
                   {"value", p.value},
                   {"nearest", p.nearest},
                   {"deviation_pct", p.deviation_pct},
                   {"tolerance_pct", p.tolerance_pct}});
  }
  return out;
}

const char* KindKey(SuggestionKind kind) {
  switch (kind) {
    case SuggestionKind::Tolerance:
      return "tolerance";
    case SuggestionKind::Series:
      return "series";
    case SuggestionKind::Order:
      return "order";
    case SuggestionKind::Quality:
      return "quality";
    case SuggestionKind::Combined:
      return "combined";
    case SuggestionKind::None:
      break;
  }
  return "none";
}

// What a coupled ladder of lossy parts loses in the middle of its band, why
// no part list changes that, and the Q that does.
std::vector<std::string> MidbandLines(const MidbandLossNote& note) {
  const MidbandLoss& listed = note.listed.loss;
  return {"Midband loss at " + FormatEng(listed.frequency, 0, 5) + "Hz with inductors Q " +
              QText(note.inductor_q) + ", capacitors Q " + QText(note.capacitor_q) + ": " +
              FormatDecimal(listed.loss_db, 3) + " dB (the listed ladder), " +
              FormatDecimal(note.optimised.loss_db, 3) + " dB (the optimised one).",
          "  The parts' Q times the fractional bandwidth (fb/fo = " +
              FormatDecimal(100 * note.fractional_bandwidth, 3) +
              " %) sets the listed ladder's loss and how far its passband edges droop; no choice "
              "of values removes it.",
          InductorQLine("the listed ladder", note.listed.inductor_q_for_1db, note.inductor_q,
                        listed.loss_db)};
}

}  // namespace

const char* const kOptimizeHelp =
    "Yield optimisation (only after a listing; needs --series; ww and tw ladders\n"
    "without --rl):\n"
    "  --optimize searches the part list of the series with the best yield for the\n"
    "  --ql, --qc and tolerances given: a design centred for tighter targets (smaller\n"
    "  Ap, passband edge moved outward, the part losses included), then for every\n"
    "  part its neighbouring preferred values (two on each side), compared on the\n"
    "  same Monte Carlo draws (--trials, 10000 by default, and --seed). It prints\n"
    "  the part list, the yield with its 95 % interval beside the nearest-value\n"
    "  yield of the same draws, each band edge's margin (nominal and worst trial),\n"
    "  the parts ranked by how much a 1 % change moves the worst margin, and, below\n"
    "  --target-yield (95 % by default), the smallest change found that reaches it\n"
    "  (tighter tolerances for the inductors, the capacitors or every part, a finer\n"
    "  series, a higher order, parts of a higher Q) with the yield and part list that\n"
    "  --optimize gives with that change and the same seed; when no change alone\n"
    "  reaches it, changes together, the cheapest first (the Q that the loss needs,\n"
    "  every part tighter with the series that the tolerance needs, a higher order;\n"
    "  JSON: kind combined, its changes listed). --check, --sweep, --spice,\n"
    "  --touchstone and the JSON member circuit then use the optimised circuit; the\n"
    "  JSON member optimization holds the answer. Exit status 3 when the target\n"
    "  yield is not reached.\n"
    "  A coupled-resonator ladder (--topology top-c|top-l) keeps the one resonator\n"
    "  inductance that --series chooses for every resonator; its centred designs\n"
    "  are coupled ladders designed again around it for the tighter targets, and the\n"
    "  search chooses the coupling and tuning parts (an order change designs a\n"
    "  coupled ladder of that order). With --ql or --qc it also prints what the\n"
    "  listed and the optimised ladder lose at fo and the inductor Q that brings the\n"
    "  listed ladder's loss under 1 dB (JSON: optimization.midband_loss with listed,\n"
    "  optimised and inductor_q_for_1db): for a narrow band the parts' Q times fb/fo\n"
    "  sets that loss and the droop of the passband edges, which no choice of values\n"
    "  removes.\n";

std::vector<std::string> OptimizationLines(const YieldOptimization& o,
                                           const RealFilterOptions& options) {
  std::vector<std::string> lines;
  if (o.cancelled) return {"Yield optimisation: cancelled"};
  lines.push_back(std::string("Yield optimisation, ") + SeriesName(*options.series) + ", " +
                  std::to_string(o.trials) + " trials, seed " + std::to_string(options.seed) + ":");
  lines.push_back("  part           ideal      nearest    optimised  deviation  tolerance");
  for (const OptimizedPart& p : o.parts) {
    const bool inductor = p.name[0] == 'L';
    lines.push_back("  " + PadLeft(p.name, 5) + PadLeft(Eng(p.ideal, inductor), 14) +
                    PadLeft(Eng(p.nearest, inductor), 13) + PadLeft(Eng(p.value, inductor), 13) +
                    PadLeft(FormatDecimal(p.deviation_pct, 2), 9) + " %" +
                    PadLeft(FormatDecimal(p.tolerance_pct, 2), 9) + " %");
  }
  lines.push_back("Optimised yield " + FormatDecimal(o.yield, 4) + " (95 % interval " +
                  FormatDecimal(o.yield_low, 4) + " to " + FormatDecimal(o.yield_high, 4) +
                  "); nearest values " + FormatDecimal(o.nearest_yield, 4) +
                  " on the same draws; target " + FormatDecimal(o.target_yield, 4) +
                  (o.target_reached ? " reached" : " NOT reached"));
  for (const EdgeMarginResult& m : o.margins) {
    lines.push_back("  margin at " + PadLeft(m.edge, 3) + ": nominal " + Db(m.nominal_db) +
                    ", worst trial " + Db(m.worst_db));
  }
  if (o.midband) {
    const std::vector<std::string> note = MidbandLines(*o.midband);
    lines.insert(lines.end(), note.begin(), note.end());
  }
  std::string ranked = "Sensitivity of the worst margin (dB per 1 %):";
  for (const PartSensitivity& s : o.sensitivities)
    ranked += " " + s.name + " " + FormatDecimal(s.db_per_pct, 3);
  lines.push_back(ranked);
  if (o.suggestion) {
    const YieldSuggestion& s = *o.suggestion;
    if (s.kind == SuggestionKind::None) {
      lines.push_back("Suggestion: " + s.text);
    } else {
      lines.push_back("Suggestion: " + s.text + ": yield " + FormatDecimal(s.yield, 4) +
                      " (95 % interval " + FormatDecimal(s.yield_low, 4) + " to " +
                      FormatDecimal(s.yield_high, 4) + ")");
      for (const OptimizedPart& p : s.part_list) {
        const bool inductor = p.name[0] == 'L';
        lines.push_back("  " + PadLeft(p.name, 5) + PadLeft(Eng(p.value, inductor), 13));
      }
    }
  }
  return lines;
}

nlohmann::json OptimizationJson(const YieldOptimization& o) {
  nlohmann::json margins = nlohmann::json::array();
  for (const EdgeMarginResult& m : o.margins) {
    margins.push_back({{"edge", m.edge},
                       {"frequency_hz", m.frequency},
                       {"band", m.passband ? "pass" : "stop"},
                       {"nominal_db", JsonNumber(m.nominal_db)},
                       {"worst_db", JsonNumber(m.worst_db)}});
  }
  nlohmann::json sensitivities = nlohmann::json::array();
  for (const PartSensitivity& s : o.sensitivities)
    sensitivities.push_back({{"name", s.name}, {"db_per_pct", s.db_per_pct}});
  nlohmann::json suggestion = nullptr;
  if (o.suggestion) {
    const YieldSuggestion& s = *o.suggestion;
    suggestion = {{"kind", KindKey(s.kind)}, {"text", s.text}};
    if (s.kind != SuggestionKind::None) {
      const auto has = [&](SuggestionKind k) {
        return std::find(s.changes.begin(), s.changes.end(), k) != s.changes.end();
      };
      nlohmann::json changes = nlohmann::json::array();
      for (SuggestionKind k : s.changes)
        changes.push_back(KindKey(k));
      suggestion["changes"] = changes;
      suggestion["yield"] = s.yield;
      suggestion["yield_interval"] = {s.yield_low, s.yield_high};
      suggestion["parts"] = s.parts;
      // A higher Q may come with tighter parts too.
      suggestion["tolerance_pct"] =
          s.parts.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.tolerance_pct);
      suggestion["series"] = s.series ? nlohmann::json(SeriesName(*s.series)) : nullptr;
      suggestion["order"] = has(SuggestionKind::Order) ? nlohmann::json(s.order) : nullptr;
      suggestion["q_inductor"] = has(SuggestionKind::Quality) ? JsonNumber(s.q_inductor) : nullptr;
      suggestion["q_capacitor"] =
          has(SuggestionKind::Quality) ? JsonNumber(s.q_capacitor) : nullptr;
      suggestion["part_list"] = PartsJson(s.part_list);
    }
  }
  nlohmann::json midband = nullptr;
  if (o.midband) {
    const MidbandLossNote& note = *o.midband;
    midband = {{"listed", MidbandLossJson(note.listed.loss)},
               {"optimised", MidbandLossJson(note.optimised)},
               {"fractional_bandwidth", note.fractional_bandwidth},
               {"inductor_q_for_1db", note.listed.inductor_q_for_1db
                                          ? nlohmann::json(*note.listed.inductor_q_for_1db)
                                          : nullptr}};
  }
  return {{"cancelled", o.cancelled},
          {"parts", PartsJson(o.parts)},
          {"trials", o.trials},
          {"passed", o.passed},
          {"yield", o.yield},
          {"yield_interval", {o.yield_low, o.yield_high}},
          {"nearest_passed", o.nearest_passed},
          {"nearest_yield", o.nearest_yield},
          {"target_yield", o.target_yield},
          {"target_reached", o.target_reached},
          {"margins", margins},
          {"sensitivities", sensitivities},
          {"suggestion", suggestion},
          {"midband_loss", midband}};
}

}  // namespace quarnel::cli
