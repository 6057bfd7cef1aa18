#include "main/design_json.h"

#include <cmath>

#include "filtertf/filter_vocabulary.h"

namespace quarnel {

nlohmann::json OptionalNumber(const std::optional<double>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json CircuitJson(const LadderCircuit& circuit) {
  nlohmann::json arms = nlohmann::json::array();
  for (const Arm& arm : circuit.arms) {
    const bool has_l = arm.kind != ArmKind::Capacitor;
    const bool has_c = arm.kind != ArmKind::Inductor;
    arms.push_back({{"placement", PlacementText(arm.placement)},
                    {"kind", KindText(arm.kind)},
                    {"number", arm.number},
                    {"L", has_l ? nlohmann::json(arm.inductance) : nlohmann::json(nullptr)},
                    {"C", has_c ? nlohmann::json(arm.capacitance) : nlohmann::json(nullptr)}});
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
    edges.push_back({{"name", e.edge.name},
                     {"frequency_hz", e.edge.frequency},
                     {"band", e.edge.passband ? "pass" : "stop"},
                     {"transmission_zero", e.transmission_zero},
                     {"loss_db", e.transmission_zero ? nlohmann::json(nullptr)
                                                     : nlohmann::json(e.relative_loss_db)},
                     {"limit_db", e.limit_db},
                     {"pass", e.pass}});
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

nlohmann::json CalculationJson(const DesignState& state, const MemorySeam& seam,
                               const CalcOutcome& outcome) {
  nlohmann::json out;
  out["selections"] = {{"form", FormRowOf(state.filter_form).key},
                       {"char", CharacteristicRowOf(state.characteristic).key},
                       {"term", TerminationRowOf(state.termination).key},
                       {"dual", state.dual_ladder}};
  nlohmann::json fields = nlohmann::json::object();
  for (Field f : kAllFields)
    fields[FieldShortName(f)] = seam.FieldText(f);
  out["fields"] = fields;
  out["lines"] = seam.lines;
  out["warnings"] = seam.warnings;
  out["complete"] = outcome.inputs_complete;
  out["listed"] = outcome.listed.has_value();
  if (!outcome.listed) return out;
  out["order"] = state.prototype_order;
  out["displayed_order"] = state.displayed_order;
  out["load"] = OptionalNumber(outcome.listed->load);
  nlohmann::json elements = nlohmann::json::array();
  for (const ListingRow& row : outcome.listed->rows) {
    elements.push_back({{"number", row.number},
                        {"L", OptionalNumber(row.inductance)},
                        {"C", OptionalNumber(row.capacitance)}});
  }
  out["elements"] = elements;
  return out;
}

std::string JsonText(const nlohmann::json& j, int indent) {
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel
