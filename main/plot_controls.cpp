/*
 * Builds the display group box in one of two sets and routes its controls to a bound ResponseModel
 * and ResponsePlotView. Each control handler is wrapped so that a thrown std::exception reaches
 * the error callback. A handler changes the model or the plot's view, then calls the shown
 * callback to redraw, and puts up the model's default view where the axis changed. Views the plot
 * reports go back into the model's range through OnViewChanged, and cursor moves become a text
 * reading in the bound label. In the compact set the range fields, point count and range buttons
 * stay null, so every method that touches them checks the set or the pointer first.
 */
#include "main/plot_controls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <exception>

#include "common/number_text.h"
#include "main/named_widget.h"
#include "main/plot_axis.h"
#include "main/response_plot_view.h"
#include "main/response_texts.h"

namespace quarnel {

namespace {

// A bound of the range with the digits that a span of `span` needs: six
// significant ones, or a thousandth of the span when that is finer.
QString ShortFrequency(double value, double span) {
  // Zero is answered at once: log10(0) is minus infinity, which would make the resolution 0.
  if (value == 0) return QStringLiteral("0");
  // Example: 2200 on a span of 1000 gives min(10^(3-5), 1) = 0.01, six significant digits; 1e6 on
  // a span of 5000 gives min(10, 5) = 5, the thousandth of the span.
  const double resolution =
      std::min(std::pow(10.0, std::floor(std::log10(std::abs(value))) - 5), span / 1000);
  return QString::fromStdString(TickLabel(value, resolution, TickLabelStyle::SiPrefix));
}

// Making the field the label's buddy lets the & mnemonic in the text move the focus to that field.
QLabel* Label(const QString& text, const char* name, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

PlotControls::PlotControls(Set set, QWidget* parent) : QGroupBox(tr("表示"), parent), set_(set) {
  setObjectName(QStringLiteral("GroupDisplay"));
  scale_ = new QComboBox;
  scale_->setObjectName(QStringLiteral("ComboScale"));
  scale_->setToolTip(tr("周波数軸の目盛り"));
  scale_->addItems({tr("対数"), tr("直線")});
  right_axis_ = new QComboBox;
  right_axis_->setObjectName(QStringLiteral("ComboRightAxis"));
  right_axis_->setToolTip(tr("右の縦軸に表示する特性 (目盛りは左軸の格子に合わせます)"));
  right_axis_->addItems({tr("なし"), tr("反射損失"), tr("群遅延")});
  reset_zoom_ = NamedButton(tr("ズーム解除(&H)"), "ButtonResetZoom",
                            tr("ひとつ前の表示に戻します (グラフ上の右クリックと同じ)"));
  passband_ = NamedButton(tr("通過域(&V)"), "ButtonPassband",
                          tr("通過域のリップルを拡大して表示します (帯域阻止は両側の通過域)"));
  QLabel* scale_label = Label(tr("周波数軸(&K)"), "LabelScale", scale_);
  QLabel* right_label = Label(tr("右軸(&Y)"), "LabelRightAxis", right_axis_);

  // The compact set has no title or frame, and two rows of four columns. The two buttons span two
  // columns each, and a stretching fifth column keeps everything at the left. It returns before
  // the range widgets are made, so those pointers stay null.
  if (set_ == Set::Compact) {
    setTitle(QString());
    setFlat(true);
    // Two short rows under a plot that shares the width.
    auto* rows = new QGridLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setVerticalSpacing(3);
    rows->addWidget(scale_label, 0, 0);
    rows->addWidget(scale_, 0, 1);
    rows->addWidget(right_label, 0, 2);
    rows->addWidget(right_axis_, 0, 3);
    rows->addWidget(passband_, 1, 0, 1, 2);
    rows->addWidget(reset_zoom_, 1, 2, 1, 2);
    rows->setColumnStretch(4, 1);
    // Connect is called in both branches, only after every widget it touches in that set exists.
    Connect();
    return;
  }
  start_ = new QLineEdit;
  start_->setObjectName(QStringLiteral("EditStart"));
  start_->setToolTip(tr("表示範囲の下限周波数 (2.2k, 1M のように入力し Enter)"));
  stop_ = new QLineEdit;
  stop_->setObjectName(QStringLiteral("EditStop"));
  stop_->setToolTip(tr("表示範囲の上限周波数 (Enter で適用)"));
  points_ = new QSpinBox;
  points_->setObjectName(QStringLiteral("SpinPoints"));
  points_->setToolTip(tr("周波数の基本点数 (帯域端と零点の近くには点が追加されます)"));
  // The spin box holds 50 to 20000 points, 2000 to begin with; LoadSettings may replace that.
  points_->setRange(50, 20000);
  points_->setSingleStep(100);
  points_->setValue(2000);
  apply_range_ =
      NamedButton(tr("範囲適用(&A)"), "ButtonApplyRange", tr("入力した範囲と点数で描き直します"));
  reset_range_ =
      NamedButton(tr("範囲初期化(&I)"), "ButtonResetRange", tr("帯域端から決めた範囲に戻します"));
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("GridDisplay"));
  grid->setVerticalSpacing(3);
  grid->addWidget(scale_label, 0, 0);
  grid->addWidget(scale_, 0, 1);
  grid->addWidget(right_label, 1, 0);
  grid->addWidget(right_axis_, 1, 1);
  grid->addWidget(Label(tr("開始(Hz)(&1)"), "LabelStart", start_), 2, 0);
  grid->addWidget(start_, 2, 1);
  grid->addWidget(Label(tr("終了(Hz)(&2)"), "LabelStop", stop_), 3, 0);
  grid->addWidget(stop_, 3, 1);
  grid->addWidget(Label(tr("点数(&3)"), "LabelPoints", points_), 4, 0);
  grid->addWidget(points_, 4, 1);
  grid->addWidget(apply_range_, 5, 0);
  grid->addWidget(reset_range_, 5, 1);
  grid->addWidget(reset_zoom_, 6, 0);
  grid->addWidget(passband_, 6, 1);
  Connect();
}

void PlotControls::Bind(ResponseModel* model, ResponsePlotView* plot, QLabel* cursor, Shown shown,
                        Error error) {
  model_ = model;
  plot_ = plot;
  cursor_ = cursor;
  shown_ = std::move(shown);
  error_ = std::move(error);
  // Changes of the plot's view feed the model's range, and its cursor signals keep the cursor
  // label current; leaving writes a single space rather than an empty text.
  connect(plot_, &ResponsePlotView::ViewChanged, this,
          [this](const quarnel::PlotView& view) { OnViewChanged(view); });
  connect(plot_, &ResponsePlotView::CursorMoved, this,
          [this](double frequency) { ShowCursorText(frequency); });
  connect(plot_, &ResponsePlotView::CursorLeft, this,
          [this] { cursor_->setText(QStringLiteral(" ")); });
}

// Every handler shows its error in a box instead of letting it reach the
// event loop.
void PlotControls::Connect() {
  // guarded takes a callable and returns a slot that runs it and passes the message of any
  // std::exception to error_, when one is set; the callable is copied into the slot.
  const auto guarded = [this](auto work) {
    return [this, work] {
      try {
        work();
      } catch (const std::exception& e) {
        if (error_) error_(QString::fromUtf8(e.what()));
      }
    };
  };
  // Index 0 is the logarithmic scale, the first item added. The model is switched and shown before
  // the default view is put up, and ShowDefaultView clears the plot's steps back, so no step back
  // leads to a view of the other scale.
  connect(scale_, &QComboBox::currentIndexChanged, this, guarded([this] {
            if (model_ == nullptr) return;
            model_->SetLogarithmic(scale_->currentIndex() == 0);
            Refresh();
            ShowDefaultView();
          }));
  connect(right_axis_, &QComboBox::currentIndexChanged, this, guarded([this] { Refresh(); }));
  connect(reset_zoom_, &QPushButton::clicked, this, guarded([this] {
            // StepBack returning true means the plot went back one view. Only when it returns
            // false is the model's range reset and the default view shown.
            if (model_ == nullptr || plot_->StepBack()) return;
            model_->ResetRange();
            Refresh();
            ShowDefaultView();
          }));
  connect(passband_, &QPushButton::clicked, this, guarded([this] {
            if (model_ == nullptr) return;
            // The passband view is set on the plot and then passed to OnViewChanged, so the
            // model's range follows it.
            plot_->SetView(model_->PassbandView(), true);
            OnViewChanged(plot_->View());
          }));
  // The compact set has none of the widgets connected below.
  if (set_ == Set::Compact) return;
  connect(apply_range_, &QPushButton::clicked, this, guarded([this] { ApplyRange(); }));
  connect(start_, &QLineEdit::returnPressed, this, guarded([this] { ApplyRange(); }));
  connect(stop_, &QLineEdit::returnPressed, this, guarded([this] { ApplyRange(); }));
  // Unlike the zoom reset, this does not clear the plot's steps back, and it passes true to
  // SetView.
  connect(reset_range_, &QPushButton::clicked, this, guarded([this] {
            if (model_ == nullptr) return;
            model_->ResetRange();
            Refresh();
            plot_->SetView(model_->DefaultView(), true);
          }));
}

RightAxisCurve PlotControls::RightAxis() const {
  // The index is cast directly, so the order of the items added in the constructor must match the
  // order of RightAxisCurve's values.
  return static_cast<RightAxisCurve>(right_axis_->currentIndex());
}

void PlotControls::Refresh() {
  // shown_ is empty until Bind, so it is tested.
  if (shown_) shown_();
}

void PlotControls::ShowDefaultView() {
  plot_->ClearSteps();
  plot_->SetView(model_->DefaultView(), false);
}

void PlotControls::OnViewChanged(const quarnel::PlotView& view) {
  // The curves follow what is shown, and the fields say what it is.
  if (model_ == nullptr || !model_->HasDesign()) return;
  // This is reached straight from the plot's ViewChanged signal, which guarded does not wrap, so
  // the exception is caught here. The model is shown again only when SetRange returns true.
  try {
    if (model_->SetRange(view.f_low, view.f_high)) Refresh();
  } catch (const std::exception& e) {
    if (error_) error_(QString::fromUtf8(e.what()));
  }
}

void PlotControls::ShowRange() {
  // Without a design the fields are emptied. The span decides how many digits each bound gets
  // through ShortFrequency.
  if (set_ == Set::Compact || model_ == nullptr) return;
  const PlotRange& r = model_->Range();
  const double span = r.stop - r.start;
  start_->setText(model_->HasDesign() ? ShortFrequency(r.start, span) : QString());
  stop_->setText(model_->HasDesign() ? ShortFrequency(r.stop, span) : QString());
}

void PlotControls::ApplyRange() {
  if (model_ == nullptr || !model_->HasDesign()) return;
  // The points are given to the model before the range, so the refresh after an accepted range
  // uses both.
  const double start = ParseNumber(start_->text().toStdString());
  const double stop = ParseNumber(stop_->text().toStdString());
  model_->SetPoints(points_->value());
  // A rejected range gets a message with the rule of the current scale: a linear axis may start at
  // 0, a logarithmic one may not. The fields are then refilled with the range the model still
  // holds.
  if (!model_->SetRange(start, stop)) {
    if (error_)
      error_(model_->Logarithmic() ? tr("周波数範囲は 0 < 開始 < 終了 で入力してください。")
                                   : tr("周波数範囲は 0 ≦ 開始 < 終了 で入力してください。"));
    ShowRange();
    return;
  }
  Refresh();
  // The plot keeps its current view apart from the frequency bounds, which come from the model's
  // range rather than from the typed numbers.
  quarnel::PlotView view = plot_->View();
  view.f_low = model_->Range().start;
  view.f_high = model_->Range().stop;
  plot_->SetView(view, true);
}

void PlotControls::UpdateButtons() {
  const bool design = model_ != nullptr && model_->HasDesign();
  // In the compact set two of these are null and are passed over.
  for (QPushButton* b : {apply_range_, reset_range_, reset_zoom_, passband_}) {
    if (b != nullptr) b->setEnabled(design);
  }
}

void PlotControls::ForgetCursor() {
  // The plot's cursor is hidden and the label gets a space, as when the cursor leaves the plot.
  plot_->HideCursor();
  cursor_->setText(QStringLiteral(" "));
}

void PlotControls::ShowCursorText(double frequency) {
  if (model_ == nullptr || !model_->HasDesign()) return;
  const CursorReading reading = model_->ReadingAt(frequency);
  const PlotRange& r = model_->Range();
  // The reading's resolution is a thousandth of the shown span. The unit of the delay is chosen
  // from the model's group delay curve.
  cursor_->setText(QString::fromStdString(quarnel::CursorText(
      reading, DelayUnitFor(model_->Curves().group_delay), (r.stop - r.start) / 1000)));
}

void PlotControls::ShowCursorAt(double frequency) {
  if (model_ == nullptr || !model_->HasDesign()) return;
  plot_->ShowCursorAt(frequency);
  ShowCursorText(frequency);
}

void PlotControls::LoadSettings(QWidget& window, const QString& group) {
  QSettings settings(QStringLiteral("Quarnel"), QStringLiteral("Quarnel"));
  settings.beginGroup(group);
  // The signal blockers keep the combo boxes' handlers from running while the stored choices are
  // put back, so no refresh or view change happens here. The model is set directly at the end
  // instead. The blockers are released when the function returns.
  const QSignalBlocker scale(scale_);
  const QSignalBlocker axis(right_axis_);
  const bool linear = settings.value(QStringLiteral("linear"), false).toBool();
  scale_->setCurrentIndex(linear ? 1 : 0);
  // Clamped to the three items of the right axis combo box.
  right_axis_->setCurrentIndex(
      std::clamp(settings.value(QStringLiteral("rightAxis"), 0).toInt(), 0, 2));
  // A missing key gives the constructor's default, and QSpinBox clamps a stored value into 50 to
  // 20000.
  if (points_ != nullptr) points_->setValue(settings.value(QStringLiteral("points"), 2000).toInt());
  const QSize size = settings.value(QStringLiteral("size")).toSize();
  // An invalid size, as from a missing key, leaves the window as it is.
  if (size.isValid()) window.resize(size);
  if (model_ != nullptr) {
    model_->SetLogarithmic(!linear);
    if (points_ != nullptr) model_->SetPoints(points_->value());
  }
}

void PlotControls::SaveSettings(const QWidget& window, const QString& group) const {
  QSettings settings(QStringLiteral("Quarnel"), QStringLiteral("Quarnel"));
  settings.beginGroup(group);
  // Stored as whether the linear item is chosen, the inverse of the model's logarithmic flag.
  settings.setValue(QStringLiteral("linear"), scale_->currentIndex() == 1);
  settings.setValue(QStringLiteral("rightAxis"), right_axis_->currentIndex());
  if (points_ != nullptr) settings.setValue(QStringLiteral("points"), points_->value());
  settings.setValue(QStringLiteral("size"), window.size());
  settings.remove(QStringLiteral("geometry"));  // written by earlier versions
}

}  // namespace quarnel
