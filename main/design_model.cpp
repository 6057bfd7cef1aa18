/*
 * Implements the design window's model. It keeps typed box texts, the window's own choices and the
 * last outcome, and recalculates on every change. Each setter ends any box edit, stores its value
 * and calls Calculate. Calculate rebuilds the order, load and coupling of the state from those
 * choices, runs Recalculate through a MemorySeam, gathers messages and status, drops typed boxes
 * that completion replaced and passes the design to the ResponseModel. EditField snapshots an
 * edit's start and replays every key from it through TypedSeam, so LinkEditedField sees only typed
 * boxes; Sheet, SchematicLabels and WriteJson read stored results.
 */
#include "main/design_model.h"

#include <cmath>
#include <utility>

#include "common/checked_math.h"
#include "common/number_text.h"
#include "filtertf/filter_vocabulary.h"
#include "filtertf/order_estimate.h"
#include "filtertf/preferred_values.h"
#include "main/design_json.h"
#include "main/response_texts.h"

namespace quarnel {

namespace {

// A write-back of completion that keeps a typed value: the same number to
// the digits that completion writes.
bool SameValue(const std::string& typed, const std::string& written) {
  if (typed == written) return true;
  // Magnitudes are compared, and the tolerance is relative: typed "1500" and written "1500.01"
  // differ by 0.01, within 1e-5 × 1500.01 ≈ 0.015, so the box stays typed.
  const double a = std::fabs(ParseNumber(typed));
  const double b = std::fabs(ParseNumber(written));
  // Text that does not parse matches only when the strings are identical.
  if (std::isnan(a) || std::isnan(b)) return false;
  return std::fabs(a - b) <= 1e-5 * std::max(a, b);
}

// The typed texts as a seam for the links of an edit: a cleared box is no
// longer typed, a moved one is.
class TypedSeam : public CalcSeam {
 public:
  explicit TypedSeam(std::map<Field, std::string>& typed) : typed_(typed) {}
  // A box that was not typed reads blank, so links see nothing but typed values.
  std::string FieldText(Field field) const override {
    const auto it = typed_.find(field);
    return it == typed_.end() ? std::string() : it->second;
  }
  void SetFieldText(Field field, const std::string& text) override {
    // Blank text removes the box from the typed set; any other text is stored trimmed.
    if (Trimmed(text).empty()) {
      typed_.erase(field);
    } else {
      typed_[field] = Trimmed(text);
    }
  }
  // Links only read and write boxes, so results and warnings go nowhere.
  void ClearResults() override {}
  void AppendLine(const std::string&) override {}
  void ShowWarning(const std::string&) override {}

 private:
  std::map<Field, std::string>& typed_;
};

std::string Ohms(double value) {
  // The trimmed engineering text followed by Ω.
  return Trimmed(FormatEng(value, 0, 5)) + "Ω";
}

}  // namespace

std::vector<Field> FieldsOfForm(FilterForm form) {
  // Band forms show a centre, a bandwidth and two pass and two stop edges; the other forms show a
  // single pass and stop edge.
  if (IsBandForm(form))
    return {Field::Ap,  Field::As,  Field::Ws,  Field::Fo,  Field::Fb,
            Field::Fc1, Field::Fc2, Field::Fs1, Field::Fs2, Field::Z};
  return {Field::Ap, Field::As, Field::Ws, Field::Fc, Field::Fs, Field::Z};
}

DesignModel::DesignModel() {
  // Calculating here sets the status, lines and response before any input arrives.
  Calculate();
}

void DesignModel::Start(const Selections& selections, bool dual,
                        const std::map<Field, std::string>& texts) {
  // Start drops any edit and resets the state, keeping the dual form; the order, load text and
  // coupling choices keep their values.
  edit_.reset();
  selections_ = selections;
  state_ = DesignState{};
  state_.dual_ladder = dual;
  typed_.clear();
  for (const auto& [field, text] : texts) {
    // Only boxes with text after trimming count as typed.
    if (!Trimmed(text).empty()) typed_[field] = Trimmed(text);
  }
  Calculate();
}

void DesignModel::Select(const Selections& selections) {
  // The edit ends first, so the next key snapshots the new selections rather than the old ones.
  EndEdit();
  selections_ = selections;
  Calculate();
}

void DesignModel::SetDual(bool dual) {
  EndEdit();
  state_.dual_ladder = dual;
  Calculate();
}

void DesignModel::SetOrder(std::optional<std::int32_t> order) {
  EndEdit();
  order_ = order;
  Calculate();
}

void DesignModel::SetLoadText(const std::string& text) {
  EndEdit();
  load_text_ = Trimmed(text);
  Calculate();
}

void DesignModel::SetCoupling(std::optional<CouplingTopology> coupling) {
  EndEdit();
  coupling_ = coupling;
  Calculate();
}

void DesignModel::SetResonatorText(const std::string& text) {
  EndEdit();
  resonator_text_ = Trimmed(text);
  Calculate();
}

void DesignModel::EditField(Field field, const std::string& text) {
  // A snapshot is taken at the first key in a box, or when typing moves to another box; later keys
  // in the same box reuse it.
  if (!edit_ || edit_->field != field) {
    EndEdit();
    edit_ = Edit{field, typed_, FieldText(field), state_};
  }
  // As if Enter were pressed now: the state and boxes of the edit's
  // beginning, the box's new text, its links, the calculation.
  typed_ = edit_->typed;
  state_ = edit_->state;
  TypedSeam seam(typed_);
  seam.SetFieldText(field, text);
  // The state gets the box's text from before the edit, taken from the snapshot, not the previous
  // key.
  state_.entered_text = edit_->shown;
  try {
    LinkEditedField(state_, seam, field);
  } catch (const FloatError&) {
    // A band edge of 0 has no mirror; completion says what is wrong.
  }
  Calculate();
}

void DesignModel::EndEdit() {
  edit_.reset();
}

void DesignModel::SetRealParts(const std::optional<RealFilterOptions>& options) {
  response_.SetRealParts(options);
}

void DesignModel::Calculate() {
  // The seam starts with only the typed texts; completion writes the derived boxes into
  // seam_.fields.
  seam_.fields = typed_;
  seam_.warnings.clear();
  seam_.diagrams.clear();
  // The order and the load are the window's own: the state of an edit's
  // beginning may hold older ones.
  state_.forced_order = order_;
  std::optional<std::string> load_refused;
  state_.load_resistance.reset();
  // The load text applies only to R-R termination; other terminations ignore it without a message.
  if (!load_text_.empty() && selections_.termination == Termination::RR) {
    const std::optional<double> ohms = ParseWholeNumber(load_text_);
    // For example "0" or "-50" is refused with a message, and the design uses Z.
    if (ohms && *ohms > 0 && std::isfinite(*ohms)) {
      state_.load_resistance = ohms;
    } else {
      load_refused = "RL: '" + load_text_ + "' は正の抵抗値ではありません (Z で設計しました)";
    }
  }
  std::optional<std::string> resonator_refused;
  state_.coupling.reset();
  state_.resonator_inductance.reset();
  // A coupling applies only to BPF; for other forms the stored choice stays but is not used.
  if (coupling_ && selections_.form == FilterForm::BPF) {
    state_.coupling = coupling_;
    if (!resonator_text_.empty()) {
      const std::optional<double> henries = ParseWholeNumber(resonator_text_);
      if (henries && *henries > 0 && std::isfinite(*henries)) {
        state_.resonator_inductance = henries;
      } else {
        resonator_refused = "Lr: '" + resonator_text_ +
                            "' は正のインダクタンスではありません (既定値で設計しました)";
      }
    }
  }
  outcome_ = Recalculate(state_, selections_, seam_, true);
  messages_ = seam_.warnings;
  // The load refusal ends up first, then the resonator refusal, the seam's warnings, and any float
  // fault last.
  if (resonator_refused) messages_.insert(messages_.begin(), *resonator_refused);
  if (load_refused) messages_.insert(messages_.begin(), *load_refused);
  if (outcome_.fault) messages_.push_back(FloatFaultMessage(*outcome_.fault));
  // A listing means Listed; complete inputs without one mean Refused; anything else is Incomplete.
  status_ = outcome_.listed            ? DesignStatus::Listed
            : outcome_.inputs_complete ? DesignStatus::Refused
                                       : DesignStatus::Incomplete;
  // A typed box that completion replaced is derived from now on; the box
  // being typed in stays the user's.
  for (auto it = typed_.begin(); it != typed_.end();) {
    const bool edited = edit_ && edit_->field == it->first;
    const auto done = seam_.fields.find(it->first);
    // For example, with fc, Ws and fs all typed for an LPF, completion writes a different fs, so
    // fs is erased and becomes derived.
    if (!edited && done != seam_.fields.end() && !SameValue(it->second, done->second)) {
      it = typed_.erase(it);
    } else {
      ++it;
    }
  }
  // The response gets the new design last, after the typed set is settled.
  response_.SetDesign(state_, outcome_.listed);
}

std::string DesignModel::FieldText(Field field) const {
  if (const auto it = typed_.find(field); it != typed_.end()) return it->second;
  // A derived box shows completion's text, trimmed.
  return Trimmed(seam_.FieldText(field));
}

SchematicTexts DesignModel::SchematicLabels() const {
  SchematicTexts texts;
  if (!response_.HasDesign()) return texts;
  // The preferred value and its deviation are added only when the real parts name a series.
  const bool series = response_.RealParts() && response_.RealParts()->series;
  for (const PartRow& row : response_.Parts()) {
    std::vector<LabelLine>& lines = texts[row.name];
    lines.push_back({row.name, LabelRole::Name});
    lines.push_back({row.listed, LabelRole::Value});
    if (series)
      lines.push_back({row.preferred + " (" + row.deviation + "%)", LabelRole::Preferred});
  }
  const LadderCircuit& circuit = response_.Circuit();
  // A source resistance of zero or less gets no Rs label.
  if (circuit.source_resistance > 0)
    texts["Rs"] = {{"Rs", LabelRole::Name}, {Ohms(circuit.source_resistance), LabelRole::Value}};
  if (circuit.load_resistance) {
    texts["RL"] = {{"RL", LabelRole::Name}, {Ohms(*circuit.load_resistance), LabelRole::Value}};
  } else {
    texts["RL"] = {{"開放", LabelRole::Name}};
  }
  return texts;
}

SheetTexts DesignModel::Sheet() const {
  SheetTexts sheet;
  const Selections& s = selections_;
  sheet.title = std::string(FormRowOf(s.form).window_text) + " " +
                CharacteristicRowOf(s.characteristic).window_text + " " +
                TerminationRowOf(s.termination).window_text;
  if (response_.HasDesign())
    sheet.title += " " + std::to_string(DisplayedOrder(response_.Circuit())) + "次";
  // The dual marker is added only for R-R termination.
  if (state_.termination == Termination::RR) sheet.title += state_.dual_ladder ? " (双対形)" : "";
  std::string values;
  for (const Field f : FieldsOfForm(s.form)) {
    const std::string text = FieldText(f);
    // Values are joined by two spaces and a blank box shows "-", as in "Ap=0.5  As=-".
    values += std::string(values.empty() ? "" : "  ") + FieldShortName(f) + "=" +
              (text.empty() ? "-" : text);
  }
  sheet.spec.push_back(values);
  if (const auto& real = response_.RealParts()) {
    std::string parts = "標準値 ";
    parts += real->series ? SeriesName(*real->series) : "なし";
    parts +=
        "  QL=" + (std::isinf(real->q_inductor) ? std::string("∞") : Figure(real->q_inductor, 0));
    parts +=
        "  QC=" + (std::isinf(real->q_capacitor) ? std::string("∞") : Figure(real->q_capacitor, 0));
    sheet.parts_as_built.push_back(parts);
  }
  // The tolerance line is written with or without real parts.
  sheet.parts_as_built.push_back("許容差 L ±" + Figure(tolerances_.inductor_percent, 1) + "%  C ±" +
                                 Figure(tolerances_.capacitor_percent, 1) + "%");
  // The order report lines appear only for a listed design; blank ones are skipped.
  if (status_ == DesignStatus::Listed) {
    try {
      for (std::string& line : OrderReportLines(state_, EstimateOrder(state_))) {
        if (!Trimmed(line).empty()) sheet.report.push_back(std::move(line));
      }
    } catch (const FloatError&) {
      // The listed design was estimated once; it does not fault again.
    }
  }
  return sheet;
}

void DesignModel::WriteJson(std::ostream& out) const {
  nlohmann::json j = CalculationJson(state_, seam_, outcome_);
  if (response_.HasDesign()) {
    // Rounding throws for a part beyond the preferred decades.
    const LadderCircuit built =
        response_.RealParts() ? MakeRealCircuit(response_.Circuit(), *response_.RealParts()).circuit
                              : response_.Circuit();
    j["circuit"] = CircuitJson(built);
    j["check"] = CheckJson(CheckSpecification(built, state_));
  }
  // Two-space indentation and a closing newline.
  out << JsonText(j, 2) << '\n';
}

}  // namespace quarnel
