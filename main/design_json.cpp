/*
 * Turns design objects into nlohmann::json for quarnel-calc's --json output and the design
 * window's saved file. Each function maps one type: a circuit's arms, the specification check, a
 * sweep point, a listing's elements, and a whole calculation that joins the selections, the seam's
 * box texts, lines and warnings, and the outcome. A missing optional, an infinite loss at a
 * transmission zero and an infinite frequency are all written as null, since JSON has no infinity;
 * a flag beside such a value says which case it was. JsonText renders the result.
 */
#include "main/design_json.h"

#include <cmath>

#include "filtertf/filter_vocabulary.h"

namespace quarnel {

// Shared by the circuit, listing and calculation writers.
nlohmann::json OptionalNumber(const std::optional<double>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json CircuitJson(const LadderCircuit& circuit) {
  nlohmann::json arms = nlohmann::json::array();
  for (const Arm& arm : circuit.arms) {
    nlohmann::json j = {{"placement", PlacementText(arm.placement)},
                        {"kind", KindText(arm.kind)},
                        {"number", arm.number}};
    // coupled_to is present only on an arm that has it, so readers must treat the key as optional.
    if (arm.coupled_to) j["coupled_to"] = *arm.coupled_to;
    if (HasTwoResonators(arm.kind)) {
      // Its series LC as La and Ca, its parallel LC as Lb and Cb.
      j["La"] = arm.inductance;
      j["Ca"] = arm.capacitance;
      j["Lb"] = arm.inductance2;
      j["Cb"] = arm.capacitance2;
    } else {
      // An arm lacking an inductor or capacitor still gets its "L" or "C" key with null, so every
      // single-resonator arm carries both keys.
      j["L"] = HasInductor(arm.kind) ? nlohmann::json(arm.inductance) : nlohmann::json(nullptr);
      j["C"] = HasCapacitor(arm.kind) ? nlohmann::json(arm.capacitance) : nlohmann::json(nullptr);
    }
    arms.push_back(std::move(j));
  }
  // A source resistance of zero or less is written as an ideal source, with its resistance still
  // written, for example "ideal" with 0.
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
  // Without a found passband maximum, passband_maximum is null and all_pass is written false
  // whatever check.all_pass holds.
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
  // Listing rows are written first, then arms, each in stored order.
  nlohmann::json elements = nlohmann::json::array();
  for (const ListingRow& row : listing.rows) {
    elements.push_back({{"number", row.number},
                        {"L", OptionalNumber(row.inductance)},
                        {"C", OptionalNumber(row.capacitance)}});
  }
  for (const Arm& arm : listing.arms) {
    if (HasTwoResonators(arm.kind)) {
      // An arm of two resonators becomes two elements with the same number, told apart by "part";
      // they take no coupled_to because the loop continues first.
      elements.push_back(
          {{"number", arm.number}, {"part", "a"}, {"L", arm.inductance}, {"C", arm.capacitance}});
      elements.push_back(
          {{"number", arm.number}, {"part", "b"}, {"L", arm.inductance2}, {"C", arm.capacitance2}});
      continue;
    }
    nlohmann::json element = {
        {"number", arm.number},
        {"L", HasInductor(arm.kind) ? nlohmann::json(arm.inductance) : nlohmann::json(nullptr)},
        {"C", HasCapacitor(arm.kind) ? nlohmann::json(arm.capacitance) : nlohmann::json(nullptr)}};
    if (arm.coupled_to) element["coupled_to"] = *arm.coupled_to;
    elements.push_back(std::move(element));
  }
  return elements;
}

nlohmann::json CalculationJson(const DesignState& state, const MemorySeam& seam,
                               const CalcOutcome& outcome) {
  nlohmann::json out;
  // Selections are written by their rows' keys.
  out["selections"] = {{"form", FormRowOf(state.filter_form).key},
                       {"char", CharacteristicRowOf(state.characteristic).key},
                       {"term", TerminationRowOf(state.termination).key},
                       {"dual", state.dual_ladder}};
  // topology and resonator_l appear only with a coupling; resonator_l is null when no inductance
  // was asked.
  if (state.coupling) {
    out["selections"]["topology"] = *state.coupling == CouplingTopology::TopC ? "top-c" : "top-l";
    out["selections"]["resonator_l"] = OptionalNumber(state.resonator_inductance);
  }
  nlohmann::json fields = nlohmann::json::object();
  // Every field is written under its short name, blank ones included, as the seam holds them after
  // completion.
  for (Field f : kAllFields)
    fields[FieldShortName(f)] = seam.FieldText(f);
  out["fields"] = fields;
  out["lines"] = seam.lines;
  out["warnings"] = seam.warnings;
  out["complete"] = outcome.inputs_complete;
  out["listed"] = outcome.listed.has_value();
  // Without a listing the output stops here, so order, displayed_order, load and elements are
  // absent, not null.
  if (!outcome.listed) return out;
  out["order"] = state.prototype_order;
  out["displayed_order"] = state.displayed_order;
  out["load"] = OptionalNumber(outcome.listed->load);
  out["elements"] = ElementsJson(*outcome.listed);
  return out;
}

std::string JsonText(const nlohmann::json& j, int indent) {
  // ensure_ascii false writes non-ASCII text as UTF-8; the replace handler turns invalid bytes
  // into U+FFFD instead of making dump throw.
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel
