/*
 * Builds the specification group box and turns each user edit into a signal; ShowModel writes a
 * DesignModel back into the widgets. The constructor creates three combos from the vocabulary's
 * row tables, the dual check box and the order spin box. It then adds one labelled line edit per
 * entry of kBoxTexts, kept in boxes_ by Field, followed by the load, coupling and resonator
 * controls, each connected to its signal. ShowModel updates every widget without echoing: combos
 * and spin box under QSignalBlocker, line edits through setText, which emits no textEdited. It
 * also enables controls by termination and form, and shows only the current form's boxes.
 */
#include "main/specification_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

#include "filtertf/filter_vocabulary.h"

namespace quarnel {

namespace {

// The label of each box with its mnemonic; the boxes of the low-pass and
// band forms that never show together share a letter.
struct BoxText {
  Field field;
  const char* label;
  const char* tip;
};
constexpr BoxText kBoxTexts[] = {
    {Field::Ap, "Ap(dB)(&P)", "通過域の最大損失 (dB)"},
    {Field::As, "As(dB)(&S)", "阻止域の最小損失 (dB)"},
    {Field::Ws, "Ws(&W)", "阻止域端と通過域端の比 (1 より大)"},
    {Field::Fc, "fc(Hz)(&C)", "遮断周波数 (2.2k, 1M のように SI 接頭語が使えます)"},
    {Field::Fs, "fs(Hz)(&D)", "阻止域端の周波数"},
    {Field::Fo, "fo(Hz)(&C)", "中心周波数"},
    {Field::Fb, "fb(Hz)(&D)", "通過帯域幅"},
    {Field::Fc1, "fc1(Hz)(&1)", "通過域の下端"},
    {Field::Fc2, "fc2(Hz)(&2)", "通過域の上端"},
    {Field::Fs1, "fs1(Hz)(&3)", "阻止域の下端"},
    {Field::Fs2, "fs2(Hz)(&4)", "阻止域の上端"},
    {Field::Z, "Z(Ω)(&Z)", "信号源と負荷の抵抗 (Ω)"},
};

// "EditAp", "EditFc1", … .
QString BoxName(Field field) {
  // Only the first letter is uppercased; the rest of the short name stays as it is.
  QString name = QString::fromLatin1(FieldShortName(field));
  name[0] = name[0].toUpper();
  return QStringLiteral("Edit") + name;
}

// Each row becomes an item with its window_text as the text and its value as int item data. Select
// and the handlers read that data, never the index.
template <typename Row>
QComboBox* RowsCombo(std::span<const Row> rows, const char* name, const QString& tip) {
  auto* combo = new QComboBox;
  combo->setObjectName(QString::fromLatin1(name));
  combo->setToolTip(tip);
  for (const Row& row : rows)
    combo->addItem(QString::fromUtf8(row.window_text), static_cast<int>(row.value));
  return combo;
}

void Select(QComboBox* combo, int value) {
  const QSignalBlocker block(combo);
  // The blocker keeps this from emitting currentIndexChanged. If no item carries the value,
  // findData gives −1 and the first item is chosen.
  combo->setCurrentIndex(std::max(0, combo->findData(value)));
}

// The items of the topology box, by their data: -1 the band-pass
// transform, else the CouplingTopology.
constexpr int kTransformed = -1;
std::optional<CouplingTopology> CouplingOf(int data) {
  return data == kTransformed ? std::nullopt : std::optional(static_cast<CouplingTopology>(data));
}

// The largest order the box takes; the library refuses what an
// approximation cannot design.
constexpr int kLargestOrder = 400;

}  // namespace

SpecificationPanel::SpecificationPanel(QWidget* parent) : QGroupBox(tr("仕様"), parent) {
  setObjectName(QStringLiteral("GroupSpecification"));
  // The form layout is parented to the panel and owns every widget added to it.
  auto* form = new QFormLayout(this);
  form->setObjectName(QStringLiteral("FormSpecification"));
  form->setVerticalSpacing(3);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  form_ = RowsCombo(FormRows(), "ComboForm", tr("フィルタの形式"));
  characteristic_ = RowsCombo(CharacteristicRows(), "ComboCharacteristic", tr("振幅特性の近似"));
  termination_ = RowsCombo(TerminationRows(), "ComboTermination",
                           tr("終端条件: R-R は両端に抵抗, R-∞ は出力開放, 0-R は理想電圧源"));
  dual_ = new QCheckBox(tr("Ｔ/π 双対形(&U)"));
  dual_->setObjectName(QStringLiteral("CheckDual"));
  dual_->setToolTip(tr("両端に抵抗のある回路の双対形 (主画面の Ｔ/π端切換)"));
  // Setting the buddy makes the label's mnemonic move focus to its field.
  const auto add = [form](const QString& text, const char* name, QWidget* field) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(field);
    form->addRow(label, field);
  };
  add(tr("形式(&M)"), "LabelForm", form_);
  add(tr("近似(&A)"), "LabelCharacteristic", characteristic_);
  add(tr("終端(&T)"), "LabelTermination", termination_);
  // The dual check box takes a row with an empty label.
  form->addRow(QString(), dual_);
  order_ = new QSpinBox;
  order_->setObjectName(QStringLiteral("SpinOrder"));
  // A value of 0 shows the special text. OrderChosen turns 0 into nullopt, so that the model
  // estimates the order.
  order_->setRange(0, kLargestOrder);
  order_->setSpecialValueText(tr("自動"));
  order_->setToolTip(tr("設計する回路の次数 (自動: Ap, As, Ws から見積もる; BPF と BEF は偶数)"));
  add(tr("次数(&N)"), "LabelOrder", order_);
  // Every box stores its label and edit in boxes_, so ShowModel can hide and fill them. The field
  // is copied into each lambda, so every connection reports its own field.
  for (const BoxText& b : kBoxTexts) {
    auto* edit = new QLineEdit;
    edit->setObjectName(BoxName(b.field));
    edit->setToolTip(tr(b.tip));
    auto* label = new QLabel(tr(b.label));
    label->setBuddy(edit);
    form->addRow(label, edit);
    boxes_[b.field] = {label, edit};
    const Field field = b.field;
    // textEdited fires only on user input, so ShowModel's setText does not come back as an edit.
    connect(edit, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { emit FieldEdited(field, text); });
    // editingFinished fires on Enter or when focus leaves the box.
    connect(edit, &QLineEdit::editingFinished, this, [this, field] { emit FieldLeft(field); });
  }

  load_ = new QLineEdit;
  load_->setObjectName(QStringLiteral("EditLoad"));
  load_->setPlaceholderText(tr("Z と同じ"));
  load_->setToolTip(tr("R-R の負荷抵抗 (Ω, 空欄は Z)"));
  add(tr("RL(Ω)(&R)"), "LabelLoad", load_);
  connect(load_, &QLineEdit::textEdited, this,
          [this](const QString& text) { emit LoadEdited(text); });
  coupling_ = new QComboBox;
  coupling_->setObjectName(QStringLiteral("ComboCoupling"));
  coupling_->setToolTip(
      tr("BPF の回路: 梯子形 (帯域通過変換), または同じインダクタンスの並列共振器を"
         "直列コンデンサ (トップC) か直列コイル (トップL) で結合した形 (R-R, W-W, T-W, "
         "ベッセル, ルジャンドル)"));
  // The first item's data is the sentinel −1, which CouplingOf maps to nullopt.
  coupling_->addItem(tr("梯子形"), kTransformed);
  coupling_->addItem(tr("トップC結合"), static_cast<int>(CouplingTopology::TopC));
  coupling_->addItem(tr("トップL結合"), static_cast<int>(CouplingTopology::TopL));
  add(tr("回路(&B)"), "LabelCoupling", coupling_);
  connect(coupling_, &QComboBox::currentIndexChanged, this,
          [this] { emit CouplingChosen(CouplingOf(coupling_->currentData().toInt())); });
  resonator_ = new QLineEdit;
  resonator_->setObjectName(QStringLiteral("EditResonator"));
  resonator_->setPlaceholderText(tr("fo で Z のリアクタンス"));
  resonator_->setToolTip(
      tr("結合共振器の各共振器のインダクタンス (H, 空欄は fo でリアクタンスが "
         "Z になる値)"));
  add(tr("Lr(H)"), "LabelResonator", resonator_);
  connect(resonator_, &QLineEdit::textEdited, this,
          [this](const QString& text) { emit ResonatorEdited(text); });
  connect(order_, &QSpinBox::valueChanged, this, [this](int order) {
    emit OrderChosen(order == 0 ? std::nullopt : std::optional<std::int32_t>(order));
  });

  // All three combos share one handler that emits the full current triple, so a change in any one
  // sends all three.
  for (QComboBox* combo : {form_, characteristic_, termination_}) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] {
      emit SelectionsChosen({static_cast<FilterForm>(form_->currentData().toInt()),
                             static_cast<Characteristic>(characteristic_->currentData().toInt()),
                             static_cast<Termination>(termination_->currentData().toInt())});
    });
  }
  connect(dual_, &QCheckBox::toggled, this, [this](bool dual) { emit DualChosen(dual); });
}

void SpecificationPanel::ShowModel(const DesignModel& model) {
  const Selections& s = model.Selected();
  Select(form_, static_cast<int>(s.form));
  Select(characteristic_, static_cast<int>(s.characteristic));
  Select(termination_, static_cast<int>(s.termination));
  {
    const QSignalBlocker block(dual_);
    dual_->setChecked(model.Dual());
  }
  // The dual form and the load box are enabled only for the R-R termination.
  dual_->setEnabled(s.termination == Termination::RR);
  {
    const QSignalBlocker block(order_);
    order_->setValue(model.Order().value_or(0));
  }
  const QString load = QString::fromStdString(model.LoadText());
  // A focused load box is not overwritten, so the user's typing survives, and an equal text is not
  // set again.
  if (!load_->hasFocus() && load_->text() != load) load_->setText(load);
  load_->setEnabled(s.termination == Termination::RR);
  const bool band_pass = s.form == FilterForm::BPF;
  Select(coupling_, model.Coupling() ? static_cast<int>(*model.Coupling()) : kTransformed);
  coupling_->setEnabled(band_pass);
  const QString resonator = QString::fromStdString(model.ResonatorText());
  if (!resonator_->hasFocus() && resonator_->text() != resonator) resonator_->setText(resonator);
  // The resonator box is enabled only for a band-pass design with a coupled topology chosen.
  resonator_->setEnabled(band_pass && model.Coupling().has_value());

  const std::vector<Field> shown = FieldsOfForm(s.form);
  const std::optional<Field> edited = model.EditedField();
  // Boxes outside the form are hidden but still updated, so they are current when shown again.
  for (auto& [field, row] : boxes_) {
    const bool visible = std::find(shown.begin(), shown.end(), field) != shown.end();
    row.label->setVisible(visible);
    row.edit->setVisible(visible);
    const QString text = QString::fromStdString(model.FieldText(field));
    // A typed field shows its text, unless it is the field being edited. A field that was not
    // typed is cleared, and its derived value appears only as the greyed placeholder.
    if (model.Typed(field)) {
      if (edited != field && row.edit->text() != text) row.edit->setText(text);
      row.edit->setPlaceholderText(QString());
    } else {
      // A derived value is shown, never read back: typing replaces it.
      if (edited != field && !row.edit->text().isEmpty()) row.edit->clear();
      row.edit->setPlaceholderText(text);
    }
  }
}

}  // namespace quarnel
