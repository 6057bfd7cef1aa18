// The JSON of a design, as quarnel-calc --json writes it and the design
// window saves it: the selections, the box texts, the results lines and
// warnings, the listing, the circuit and its check.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "main/calc_flow.h"
#include "main/design_state.h"
#include "main/memory_seam.h"

namespace quarnel {

// A number, or null.
nlohmann::json OptionalNumber(const std::optional<double>& v);

// The members of a calculation: selections (form, char, term, dual, and
// for a coupled-resonator ladder topology "top-c" or "top-l" with
// resonator_l, the inductance asked or null for the default), fields,
// lines, warnings, complete and listed; with a listing also order,
// displayed_order, load and elements.
nlohmann::json CalculationJson(const DesignState& state, const MemorySeam& seam,
                               const CalcOutcome& outcome);

// The lines of a listing (number, L, C; an arm of two resonators as its
// parts "a" and "b"; a coupling of a coupled-resonator ladder adds
// coupled_to, the resonator on the load's side).
nlohmann::json ElementsJson(const Listing& listing);

// The circuit: source, load and every arm with its placement, kind, number,
// L and C (La, Ca, Lb, Cb for an arm of two resonators; coupled_to for a
// coupling of a coupled-resonator ladder, which joins resonators number and
// coupled_to, 0 being the source and n + 1 the load).
nlohmann::json CircuitJson(const LadderCircuit& circuit);

// The check: the passband maximum, every band edge and the verdict.
nlohmann::json CheckJson(const SpecificationCheck& check);

// One point of a sweep.
nlohmann::json SweepPointJson(const AnalysisPoint& point);

// The text of a JSON value; field texts are the user's bytes, and what is
// not UTF-8 becomes U+FFFD.
std::string JsonText(const nlohmann::json& j, int indent);

}  // namespace quarnel
