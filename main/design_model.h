// The design window's model, without any widget: the specification as the
// user types it, the calculation of the main window's flow on it after
// every edit, and what the window shows of the result: the box texts, the
// report and listing lines, the message of an incomplete or refused
// specification, the circuit with its response, check and parts (a
// ResponseModel), the labels of the schematic, the lines of the build sheet
// and the files it writes.
//
// Boxes are either typed or derived. The calculation reads the typed ones
// only, as quarnel-calc reads its options, and completes the others with
// the main window's rules; their values are shown but never read back, so
// that the design is always the one of the typed texts. A typed box whose
// value completion replaces (fs of an LPF when fc and Ws are typed too)
// becomes derived. The main window's links of an edited box (a changed fs
// clears Ws; a changed band edge moves its mirror about the centre and
// clears fb and Ws) apply to the typed boxes, reckoned from the state at the
// beginning of the edit, so that typing a value key by key ends where
// typing it and pressing Enter would.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "filtertf/filter_types.h"
#include "filtertf/real_filter.h"
#include "filtertf/synthesis.h"
#include "main/calc_flow.h"
#include "main/design_state.h"
#include "main/memory_seam.h"
#include "main/response_model.h"
#include "main/schematic_layout.h"

namespace quarnel {

// What the status line says of the last calculation.
enum class DesignStatus : std::uint8_t {
  Incomplete,  // a box is blank or out of its range: no design
  Refused,     // complete, but the calculation refused it: no design
  Listed,      // a ladder was listed (possibly with a warning)
};

// The boxes of a form, in the order the window shows them.
std::vector<Field> FieldsOfForm(FilterForm form);

// The lines of the build sheet besides its pictures and tables.
struct SheetTexts {
  std::string title;                        // "LPF 連立チェビシェフ R-R 7次"
  std::vector<std::string> spec;            // the specification, a line per group of values
  std::vector<std::string> parts_as_built;  // series, Q and tolerances
  std::vector<std::string> report;          // the order lines of the report
};

class DesignModel {
 public:
  DesignModel();

  // Starts from the main window's selections, dual form and box texts:
  // every box with text counts as typed. Calculates.
  void Start(const Selections& selections, bool dual, const std::map<Field, std::string>& texts);

  // The selections and the dual form; each calculates. A change ends the
  // edit of a box.
  void Select(const Selections& selections);
  void SetDual(bool dual);

  // The ladder order to design instead of the estimate (as shown: 2n for
  // BPF and BEF), none for the estimate; each calculates. What the
  // approximation cannot design is refused with the library's message.
  void SetOrder(std::optional<std::int32_t> order);
  std::optional<std::int32_t> Order() const { return order_; }
  // The load box's text: blank is Z; a resistance (SI prefixes read) is the
  // load of an R-R ladder; other text designs with Z and says so. Calculates.
  void SetLoadText(const std::string& text);
  const std::string& LoadText() const { return load_text_; }
  // The band-pass ladder: none for the band-pass transform, or coupled
  // resonators (filtertf/coupled_resonator.h; R-R, W-W, T-W, Bessel and
  // Legendre, which the library's messages say), and the text of the
  // resonator inductance box: blank is the default, an inductance (SI
  // prefixes read) the one of every resonator, other text designs with the
  // default and says so. Forms other than BPF keep their ladder. Each
  // calculates.
  void SetCoupling(std::optional<CouplingTopology> coupling);
  std::optional<CouplingTopology> Coupling() const { return coupling_; }
  void SetResonatorText(const std::string& text);
  const std::string& ResonatorText() const { return resonator_text_; }

  // A box's text as it stands after a key: the links of the edit, then
  // the calculation. The edit lasts until EndEdit or another change.
  void EditField(Field field, const std::string& text);
  void EndEdit();
  std::optional<Field> EditedField() const {
    return edit_ ? std::optional(edit_->field) : std::nullopt;
  }

  // The parts as built (series and Q; none for the ideal parts) and the
  // tolerances of the Monte Carlo run and the sheet.
  void SetRealParts(const std::optional<RealFilterOptions>& options);
  void SetTolerances(const ToleranceChoice& tolerances) { tolerances_ = tolerances; }
  const ToleranceChoice& Tolerances() const { return tolerances_; }

  const Selections& Selected() const { return selections_; }
  bool Dual() const { return state_.dual_ladder; }

  // The text a box shows: what was typed, or what completion derived.
  std::string FieldText(Field field) const;
  bool Typed(Field field) const { return typed_.count(field) > 0; }
  // The typed texts: the options with which quarnel-calc designs the same.
  const std::map<Field, std::string>& TypedTexts() const { return typed_; }

  DesignStatus Status() const { return status_; }
  // The warnings of the last calculation, in order.
  const std::vector<std::string>& Messages() const { return messages_; }
  // The lines of the results box: the order report and the listing.
  const std::vector<std::string>& Lines() const { return seam_.lines; }
  const DesignState& State() const { return state_; }
  const std::optional<Listing>& Listed() const { return outcome_.listed; }

  // The circuit, its response, check and parts: the response window's
  // model, shared with the plot, the parts table and the check panel.
  const ResponseModel& Response() const { return response_; }
  ResponseModel& Response() { return response_; }

  // The labels of the schematic's parts: the name, the listed value and,
  // with a series, the preferred value and its deviation; "Rs" and "RL"
  // with their resistances ("開放" for an open output).
  SchematicTexts SchematicLabels() const;

  SheetTexts Sheet() const;

  // "lpf-elliptic-rr-7": as the response window names its files.
  std::string FileStem() const { return response_.FileStem(); }

  // The design as quarnel-calc --json writes it: its selections, box texts,
  // lines, warnings and listing, the circuit as built (the real one with a
  // series or Q) and its check. Throws std::invalid_argument for a part
  // beyond the preferred decades.
  void WriteJson(std::ostream& out) const;

 private:
  struct Edit {
    Field field;
    std::map<Field, std::string> typed;  // before the edit
    std::string shown;                   // the box's text before the edit
    DesignState state;
  };

  void Calculate();

  Selections selections_;
  DesignState state_;
  std::optional<std::int32_t> order_;
  std::string load_text_;
  std::optional<CouplingTopology> coupling_;
  std::string resonator_text_;
  std::map<Field, std::string> typed_;
  std::optional<Edit> edit_;
  // The boxes after completion, the lines and warnings of the calculation.
  MemorySeam seam_;
  CalcOutcome outcome_;
  std::vector<std::string> messages_;
  DesignStatus status_ = DesignStatus::Incomplete;
  ResponseModel response_;
  ToleranceChoice tolerances_;
};

}  // namespace quarnel
