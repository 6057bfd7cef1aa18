// The specification of the design window: the form, the approximation and
// the termination (the rows of the one table of the selections), the dual
// form, and the boxes of the form's values. Typed boxes show their text;
// a box that completion fills shows the value it derived, greyed, until the
// user types into it. It reports every key and every choice; the model
// does the rest (main/design_model.h).
#pragma once

#include <QGroupBox>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

#include "main/design_model.h"
#include "main/design_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quarnel {

class SpecificationPanel : public QGroupBox {
  Q_OBJECT

 public:
  explicit SpecificationPanel(QWidget* parent = nullptr);

  // The selections, the dual form and the boxes as the model has them;
  // the box being typed in keeps what the user typed.
  void ShowModel(const DesignModel& model);

  QLineEdit* Box(Field field) const { return boxes_.at(field).edit; }

 signals:
  // A form, approximation or termination was chosen: all three as they
  // stand now.
  void SelectionsChosen(const quarnel::Selections& selections);
  void DualChosen(bool dual);
  // The order box: a number, or none for 自動.
  void OrderChosen(std::optional<std::int32_t> order);
  // The load box's text as the user left it.
  void LoadEdited(const QString& text);
  // The band-pass ladder: none for the band-pass transform, or coupled
  // resonators; the resonator inductance box's text as the user left it.
  void CouplingChosen(std::optional<quarnel::CouplingTopology> coupling);
  void ResonatorEdited(const QString& text);
  // A key changed a box's text; the user left the box or pressed Enter.
  void FieldEdited(quarnel::Field field, const QString& text);
  void FieldLeft(quarnel::Field field);

 private:
  struct Row {
    QLabel* label;
    QLineEdit* edit;
  };

  QComboBox* form_ = nullptr;
  QComboBox* characteristic_ = nullptr;
  QComboBox* termination_ = nullptr;
  QCheckBox* dual_ = nullptr;
  QSpinBox* order_ = nullptr;
  QLineEdit* load_ = nullptr;
  QComboBox* coupling_ = nullptr;
  QLineEdit* resonator_ = nullptr;
  std::map<Field, Row> boxes_;
};

}  // namespace quarnel
