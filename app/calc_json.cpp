// quarnel-calc's JSON object: fields, lines, warnings, the listing, the
// circuit, the check, the filter as built and the sweep.
#include "app/calc_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/optimize_cli.h"
#include "filtertf/filter_vocabulary.h"

namespace quarnel {
namespace {

nlohmann::json OptionalNumber(const std::optional<double>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json CircuitJson(const LadderCircuit& circuit) {
  nlohmann::json arms = nlohmann::json::array();
  for (const Arm& arm : circuit.arms) {
    nlohmann::json j = {{"placement", PlacementText(arm.placement)},
                        {"kind", KindText(arm.kind)},
                        {"number", arm.number}};
    if (HasTwoResonators(arm.kind)) {
      // Its series LC as La and Ca, its parallel LC as Lb and Cb.
      j["La"] = arm.inductance;
      j["Ca"] = arm.capacitance;
      j["Lb"] = arm.inductance2;
      j["Cb"] = arm.capacitance2;
    } else {
      j["L"] = HasInductor(arm.kind) ? nlohmann::json(arm.inductance) : nlohmann::json(nullptr);
      j["C"] = HasCapacitor(arm.kind) ? nlohmann::json(arm.capacitance) : nlohmann::json(nullptr);
    }
    arms.push_back(std::move(j));
  }
  const bool resistive = circuit.source_resistance > 0;
  return {
      {"source",
       {{"kind", resistive ? "resistive" : "ideal"}, {"resistance", circuit.source_resistance}}},
      {"load",
       {{"kind", circuit.load_resistance ? "resistive" : "open"},
        {"resistance", OptionalNumber(circuit.load_resistance)}}},
      {"arms", arms}};
}

nlohmann::json CheckJson(const SpecificationCheck& check) {
  nlohmann::json edges = nlohmann::json::array();
  for (const EdgeCheck& e : check.edges) {
    edges.push_back(
        {{"name", e.edge.name},
         {"frequency_hz", e.edge.frequency},
         {"band", e.edge.passband ? "pass" : "stop"},
         {"transmission_zero", e.transmission_zero},
         {"loss_db",
          e.transmission_zero ? nlohmann::json(nullptr) : nlohmann::json(e.relative_loss_db)},
         {"limit_db", e.limit_db},
         {"pass", e.pass},
         {"worst_frequency_hz", std::isinf(e.worst_frequency) ? nlohmann::json(nullptr)
                                                              : nlohmann::json(e.worst_frequency)},
         {"worst_transmission_zero", e.worst_transmission_zero},
         {"worst_loss_db", e.worst_transmission_zero ? nlohmann::json(nullptr)
                                                     : nlohmann::json(e.worst_relative_loss_db)}});
  }
  if (!check.maximum.found)
    return {{"passband_maximum", nullptr}, {"edges", edges}, {"all_pass", false}};
  return {{"passband_maximum",
           {{"loss_db", check.maximum.loss_db},
            {"frequency_hz", std::isinf(check.maximum.frequency)
                                 ? nlohmann::json(nullptr)
                                 : nlohmann::json(check.maximum.frequency)},
            {"infinite_frequency", std::isinf(check.maximum.frequency)}}},
          {"edges", edges},
          {"all_pass", check.all_pass}};
}

nlohmann::json SweepPointJson(const AnalysisPoint& p) {
  auto number_if = [](bool has, double v) {
    return has ? nlohmann::json(v) : nlohmann::json(nullptr);
  };
  return {{"frequency_hz", p.frequency},
          {"transmission_zero", p.transmission_zero},
          {"loss_db", number_if(!p.transmission_zero, p.loss_db)},
          {"matched", p.matched},
          {"return_loss_db", number_if(p.has_return_loss && !p.matched, p.return_loss_db)},
          {"group_delay_s", number_if(p.has_group_delay, p.group_delay_s)}};
}

// The lines of the listing: number, L and C; a listing of arms gives an
// arm of two resonators as two lines, its series LC with "part" "a" and its
// parallel LC with "part" "b".
nlohmann::json ElementsJson(const Listing& listing) {
  nlohmann::json elements = nlohmann::json::array();
  for (const ListingRow& row : listing.rows) {
    elements.push_back({{"number", row.number},
                        {"L", OptionalNumber(row.inductance)},
                        {"C", OptionalNumber(row.capacitance)}});
  }
  for (const Arm& arm : listing.arms) {
    if (HasTwoResonators(arm.kind)) {
      elements.push_back(
          {{"number", arm.number}, {"part", "a"}, {"L", arm.inductance}, {"C", arm.capacitance}});
      elements.push_back(
          {{"number", arm.number}, {"part", "b"}, {"L", arm.inductance2}, {"C", arm.capacitance2}});
      continue;
    }
    elements.push_back(
        {{"number", arm.number},
         {"L", HasInductor(arm.kind) ? nlohmann::json(arm.inductance) : nlohmann::json(nullptr)},
         {"C",
          HasCapacitor(arm.kind) ? nlohmann::json(arm.capacitance) : nlohmann::json(nullptr)}});
  }
  return elements;
}

// The same for the JSON member: always a reason when nothing was listed.
nlohmann::json NoListingReason(const CalcRun& run) {
  if (run.outcome.listed) return nullptr;
  if (const std::optional<std::string> reason = UnexplainedRefusal(run)) return *reason;
  return run.outcome.inputs_complete ? "the specification was refused with a warning"
                                     : "the specification is incomplete";
}

// Field texts are the user's bytes: what is not UTF-8 becomes U+FFFD.
std::string JsonText(const nlohmann::json& j, int indent) {
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Everything of the JSON object but the sweep.
nlohmann::json ResultJson(const CalcOptions& options, const CalcRun& run,
                          const std::optional<LadderAnalysis>& analysis) {
  const DesignState& state = run.state;
  nlohmann::json out;
  out["selections"] = {{"form", FormRowOf(state.filter_form).key},
                       {"char", CharacteristicRowOf(state.characteristic).key},
                       {"term", TerminationRowOf(state.termination).key},
                       {"dual", state.dual_ladder}};
  nlohmann::json fields = nlohmann::json::object();
  for (Field f : kAllFields)
    fields[FieldShortName(f)] = run.seam.FieldText(f);
  out["fields"] = fields;
  out["lines"] = run.seam.lines;
  out["warnings"] = run.seam.warnings;
  out["complete"] = run.outcome.inputs_complete;
  out["listed"] = run.outcome.listed.has_value();
  out["no_listing_reason"] = NoListingReason(run);
  if (!run.outcome.listed || !analysis) return out;
  out["order"] = state.prototype_order;
  out["displayed_order"] = state.displayed_order;
  out["load"] = OptionalNumber(run.outcome.listed->load);
  out["elements"] = ElementsJson(*run.outcome.listed);
  // Without the circuit as built (a part beyond the preferred decades) there
  // is no circuit to give.
  if (analysis->real) out["circuit"] = CircuitJson(analysis->circuit);
  if (analysis->check) out["check"] = CheckJson(*analysis->check);
  if (options.real_asked && analysis->real)
    out["real"] = cli::RealFilterJson(*analysis->real, options.real);
  if (analysis->optimization) out["optimization"] = cli::OptimizationJson(*analysis->optimization);
  return out;
}

}  // namespace

void WriteJson(const CalcOptions& options, const CalcRun& run,
               const std::optional<LadderAnalysis>& analysis, Output& out) {
  std::string text = JsonText(ResultJson(options, run, analysis), 2);
  // The Monte Carlo's spread over the sweep is written into it point by point.
  const cli::RealFilterRun* real = analysis && analysis->real ? &*analysis->real : nullptr;
  const auto line = [&out](const std::string& s) {
    out.Line(s);
    return !out.failed();
  };
  if (!options.sweep || !analysis || !analysis->real) {
    cli::WriteJsonLines(text, real, line);
    return;
  }
  // Reopen the object: drop its closing "\n}".
  text.resize(text.size() - 2);
  cli::WriteJsonLines(text + ",\n  \"sweep\": {\n    \"spacing\": \"" +
                          (options.sweep->logarithmic ? "log" : "lin") + "\",\n    \"points\": [",
                      real, line);
  const std::vector<double>& frequencies = analysis->frequencies;
  for (std::size_t i = 0; i < frequencies.size() && !out.failed(); ++i) {
    const std::string point =
        JsonText(SweepPointJson(AnalyzeLadder(analysis->circuit, frequencies[i])), -1);
    out.Line("      " + point + (i + 1 < frequencies.size() ? "," : ""));
  }
  out.Line("    ]\n  }\n}");
}

}  // namespace quarnel
