#include "main/response_window.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGraphicsLineItem>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSettings>
#include <QSvgGenerator>
#include <QTableWidget>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <sstream>

#include "common/number_text.h"
#include "filtertf/analysis_export.h"
#include "filtertf/preferred_values.h"
#include "filtertf/real_filter.h"
#include "main/calc_flow.h"
#include "main/ui_response_window.h"

namespace quarnel {

namespace {

constexpr double kAxisStepDb = 10;
constexpr double kBelowPassbandDb = 5;  // loss axis below the passband maximum
constexpr double kAboveStopbandDb = 20;
constexpr int kExportWidth = 1200;  // PNG, SVG and PDF at a size of their own
constexpr int kExportHeight = 800;

QString Eng(double value) {
  if (!std::isfinite(value)) return QStringLiteral("∞");
  return QString::fromStdString(FormatEng(value, 0, 5)).trimmed();
}

// Engineering notation without trailing zeros, for axis labels: "200",
// "1.5k", "10M".
QString ShortEng(double value) {
  QString text = Eng(value);
  const bool prefixed = !text.isEmpty() && text.back().isLetter();
  const QString prefix = prefixed ? text.right(1) : QString();
  QString number = prefixed ? text.chopped(1) : text;
  if (number.contains(QLatin1Char('.'))) {
    while (number.endsWith(QLatin1Char('0')))
      number.chop(1);
    if (number.endsWith(QLatin1Char('.'))) number.chop(1);
  }
  return number + prefix;
}

QString Fixed(double value, int decimals) {
  // No "-0.00" for a value that rounds to zero.
  if (std::abs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
  return QString::fromStdString(FormatFixed(value, 0, decimals));
}

// A frequency on the x axis: its logarithm on a logarithmic axis, which is a
// linear axis labelled with frequencies.
double AxisX(double frequency, bool logarithmic) {
  return logarithmic ? std::log10(frequency) : frequency;
}

QLineSeries* NewSeries(const PlotSeries& data, bool logarithmic) {
  auto* series = new QLineSeries;
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(data.x.size()));
  for (std::size_t i = 0; i < data.x.size(); ++i) {
    if (!logarithmic || data.x[i] > 0)
      points.append(QPointF(AxisX(data.x[i], logarithmic), data.y[i]));
  }
  series->replace(points);
  return series;
}

// Labels at the frequencies of LogAxisTicks for the axis's present range.
void LabelLogAxis(QCategoryAxis* axis) {
  for (const QString& label : axis->categoriesLabels())
    axis->remove(label);
  for (const double f : LogAxisTicks(std::pow(10.0, axis->min()), std::pow(10.0, axis->max())))
    axis->append(ShortEng(f), std::log10(f));
}

// Ticks of the loss axis every 10, 20 or 50 dB.
void SetLossTicks(QValueAxis* axis, double span) {
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(span <= 100 ? 10 : span <= 200 ? 20 : 50);
}

void HideFromLegend(QChart* chart, QAbstractSeries* series) {
  for (QLegendMarker* marker : chart->legend()->markers(series))
    marker->setVisible(false);
}

// Seconds scaled to s, ms, µs or ns so that the largest delay reads 1 … 1000.
std::pair<double, QString> DelayUnit(const PlotSeries& delay) {
  double largest = 0;
  for (const double d : delay.y)
    largest = std::max(largest, std::abs(d));
  if (largest >= 1 || largest == 0) return {1.0, QStringLiteral("s")};
  if (largest >= 1e-3) return {1e3, QStringLiteral("ms")};
  if (largest >= 1e-6) return {1e6, QStringLiteral("µs")};
  return {1e9, QStringLiteral("ns")};
}

}  // namespace

ResponseWindow::ResponseWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui_(std::make_unique<Ui::ResponseWindow>()),
      monte_carlo_(
          this, [this](int permille) { ui_->ProgressMC->setValue(permille); },
          [this](MonteCarloResult result) { MonteCarloDone(std::move(result)); },
          [this](const std::string& error) {
            ui_->ButtonCancelMC->setEnabled(false);
            ShowError(QString::fromStdString(error));
          }) {
  ui_->setupUi(this);
  // Closing this window alone never ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  chart_ = new QChart;
  view_ = new QChartView(chart_, this);
  view_->setObjectName(QStringLiteral("ChartView"));
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setRubberBand(QChartView::RectangleRubberBand);
  view_->setMinimumSize(480, 320);
  view_->viewport()->setMouseTracking(true);
  view_->viewport()->installEventFilter(this);
  ui_->ChartLayout->addWidget(view_);

  Connect();
  LoadSettings();
  PlotNothing();
}

ResponseWindow::~ResponseWindow() {
  // The main window's end takes this window with it, without a close.
  SaveSettings();
}

// A slot that shows an error in a box instead of letting it reach the event
// loop.
template <typename Work>
auto ResponseWindow::Guarded(Work work) {
  return [this, work] {
    try {
      work();
    } catch (const std::exception& e) {
      ShowError(QString::fromUtf8(e.what()));
    }
  };
}

void ResponseWindow::Connect() {
  const auto replot = Guarded([this] { Replot(); });
  const auto reset_range = Guarded([this] {
    ResetRange();
    Replot();
  });
  const auto apply_real = Guarded([this] {
    StopMonteCarlo();
    mc_result_.reset();
    real_options_ = ReadRealOptions();
    Replot();
  });
  connect(ui_->ComboScale, &QComboBox::currentIndexChanged, this, reset_range);
  connect(ui_->ComboRightAxis, &QComboBox::currentIndexChanged, this, replot);
  connect(ui_->ButtonApplyRange, &QPushButton::clicked, this, Guarded([this] { ApplyRange(); }));
  connect(ui_->ButtonResetRange, &QPushButton::clicked, this, reset_range);
  connect(ui_->ButtonApplyReal, &QPushButton::clicked, this, apply_real);
  connect(ui_->ComboSeries, &QComboBox::currentIndexChanged, this, apply_real);
  connect(ui_->ButtonRunMC, &QPushButton::clicked, this, Guarded([this] { StartMonteCarlo(); }));
  connect(ui_->ButtonCancelMC, &QPushButton::clicked, this, [this] {
    StopMonteCarlo();
    ui_->ProgressMC->setValue(0);
  });
  connect(ui_->ButtonExportCsv, &QPushButton::clicked, this,
          Guarded([this] { ExportDataWithDialog(DataFormat::Csv); }));
  connect(ui_->ButtonExportTouchstone, &QPushButton::clicked, this,
          Guarded([this] { ExportDataWithDialog(DataFormat::Touchstone); }));
  connect(ui_->ButtonExportSpice, &QPushButton::clicked, this,
          Guarded([this] { ExportDataWithDialog(DataFormat::Spice); }));
  connect(ui_->ButtonResetZoom, &QPushButton::clicked, this, Guarded([this] { ResetZoom(); }));
  connect(ui_->ButtonExportPng, &QPushButton::clicked, this,
          Guarded([this] { Export(PlotFormat::Png); }));
  connect(ui_->ButtonExportSvg, &QPushButton::clicked, this,
          Guarded([this] { Export(PlotFormat::Svg); }));
  connect(ui_->ButtonExportPdf, &QPushButton::clicked, this,
          Guarded([this] { Export(PlotFormat::Pdf); }));
}

// --- Settings ---------------------------------------------------------------

void ResponseWindow::LoadSettings() {
  QSettings settings(QStringLiteral("Quarnel"), QStringLiteral("Quarnel"));
  settings.beginGroup(QStringLiteral("ResponseWindow"));
  restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
  const QSignalBlocker scale(ui_->ComboScale);
  const QSignalBlocker axis(ui_->ComboRightAxis);
  ui_->ComboScale->setCurrentIndex(
      std::clamp(settings.value(QStringLiteral("linear"), false).toBool() ? 1 : 0, 0, 1));
  ui_->ComboRightAxis->setCurrentIndex(
      std::clamp(settings.value(QStringLiteral("rightAxis"), 0).toInt(), 0, 2));
  ui_->SpinPoints->setValue(settings.value(QStringLiteral("points"), 2000).toInt());
  settings.endGroup();
}

void ResponseWindow::SaveSettings() const {
  QSettings settings(QStringLiteral("Quarnel"), QStringLiteral("Quarnel"));
  settings.beginGroup(QStringLiteral("ResponseWindow"));
  settings.setValue(QStringLiteral("geometry"), saveGeometry());
  settings.setValue(QStringLiteral("linear"), !Logarithmic());
  settings.setValue(QStringLiteral("rightAxis"), ui_->ComboRightAxis->currentIndex());
  settings.setValue(QStringLiteral("points"), ui_->SpinPoints->value());
  settings.endGroup();
}

void ResponseWindow::closeEvent(QCloseEvent* event) {
  StopMonteCarlo();
  SaveSettings();
  QWidget::closeEvent(event);
}

// --- The design -------------------------------------------------------------

void ResponseWindow::SetDesign(const DesignState& state, const std::optional<Listing>& listing) {
  // A run for the earlier design would show a stale spread.
  StopMonteCarlo();
  mc_result_.reset();
  circuit_.reset();
  try {
    if (listing) {
      state_ = state;
      circuit_ = BuildLadderCircuit(state, *listing);
      check_ = CheckSpecification(*circuit_, state_);
    }
  } catch (const std::exception&) {
    // A ladder that cannot be analysed is not plotted.
    circuit_.reset();
  }
  ResetRange();
  Replot();
}

bool ResponseWindow::Logarithmic() const {
  return ui_->ComboScale->currentIndex() == 0;
}

ResponseWindow::RightAxis ResponseWindow::ChosenRightAxis() const {
  return static_cast<RightAxis>(ui_->ComboRightAxis->currentIndex());
}

void ResponseWindow::ResetRange() {
  if (circuit_) range_ = DefaultPlotRange(state_, Logarithmic());
  ShowRangeFields();
}

void ResponseWindow::ShowRangeFields() {
  ui_->EditStart->setText(circuit_ ? ShortEng(range_.start) : QString());
  ui_->EditStop->setText(circuit_ ? ShortEng(range_.stop) : QString());
}

void ResponseWindow::ApplyRange() {
  if (!circuit_) return;
  const double start = ParseNumber(ui_->EditStart->text().toStdString());
  const double stop = ParseNumber(ui_->EditStop->text().toStdString());
  const bool log = Logarithmic();
  if (!std::isfinite(start) || !std::isfinite(stop) || start < 0 || (log && start <= 0) ||
      stop <= start) {
    ShowError(log ? tr("周波数範囲は 0 < 開始 < 終了 で入力してください。")
                  : tr("周波数範囲は 0 ≦ 開始 < 終了 で入力してください。"));
    return;
  }
  range_ = {start, stop, log};
  Replot();
}

// --- Plotting ---------------------------------------------------------------

void ResponseWindow::ClearPlot() {
  cursor_line_ = nullptr;  // owned by the scene; rebuilt with the plot
  chart_->removeAllSeries();
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    delete axis;
  }
  loss_series_ = nullptr;
  real_series_ = nullptr;
  envelope_ = nullptr;
  real_check_.reset();
  mask_.clear();
}

void ResponseWindow::Replot() {
  ClearPlot();
  FillPartsTable();
  if (!circuit_) {
    PlotNothing();
    return;
  }
  try {
    PlotDesign();
  } catch (const std::exception&) {
    // Nothing of a plot that failed half-way stays on the chart.
    ClearPlot();
    PlotNothing();
  }
}

void ResponseWindow::PlotNothing() {
  chart_->setTitle(tr("表示する特性がありません（定数計算をすると表示されます）"));
  ui_->LabelCheck->clear();
  ui_->LabelCursor->setText(QStringLiteral(" "));
  ui_->EditStart->clear();
  ui_->EditStop->clear();
}

void ResponseWindow::PlotDesign() {
  data_ = ComputeResponse(*circuit_, state_, range_, ui_->SpinPoints->value());
  const double ceiling = LossCeiling(state_, check_.maximum);
  loss_ = LossSeries(data_, ceiling);
  return_loss_ = ReturnLossSeries(data_, ceiling);
  group_delay_ = GroupDelaySeries(data_);
  std::tie(delay_scale_, delay_unit_) = DelayUnit(group_delay_);
  mask_ = SpecificationMask(state_, check_.maximum, range_);

  const double base = check_.maximum.found ? check_.maximum.loss_db : 0.0;
  const double bottom = std::floor((base - kBelowPassbandDb) / kAxisStepDb) * kAxisStepDb;
  const double top = std::ceil((base + state_.as + kAboveStopbandDb) / kAxisStepDb) * kAxisStepDb;

  chart_->setTitle(tr("%1 %2 %3  %4次  損失特性")
                       .arg(QString::fromLatin1(FormText(state_.filter_form)),
                            QString::fromLatin1(CharacteristicText(state_.characteristic)),
                            QString::fromLatin1(TerminationText(state_.termination)))
                       .arg(DisplayedOrder(*circuit_)));

  const bool log = range_.logarithmic;
  QAbstractAxis* x_axis = nullptr;
  if (log) {
    auto* log_axis = new QCategoryAxis;
    log_axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    log_axis->setRange(AxisX(range_.start, log), AxisX(range_.stop, log));
    LabelLogAxis(log_axis);
    // A zoom labels the new range.
    connect(log_axis, &QCategoryAxis::rangeChanged, log_axis,
            [log_axis] { LabelLogAxis(log_axis); });
    x_axis = log_axis;
  } else {
    auto* lin_axis = new QValueAxis;
    lin_axis->setLabelFormat(QStringLiteral("%g"));
    lin_axis->setRange(range_.start, range_.stop);
    x_axis = lin_axis;
  }
  x_axis->setTitleText(tr("周波数 (Hz)"));
  chart_->addAxis(x_axis, Qt::AlignBottom);
  auto* y_axis = new QValueAxis;
  y_axis->setTitleText(tr("損失 (dB)"));
  y_axis->setRange(bottom, top);
  y_axis->setLabelFormat(QStringLiteral("%g"));
  SetLossTicks(y_axis, top - bottom);
  chart_->addAxis(y_axis, Qt::AlignLeft);

  AddMask(bottom, top);
  AddBandEdges(bottom, top);

  loss_series_ = NewSeries(loss_, log);
  loss_series_->setName(tr("損失（理想）"));
  QPen pen(QColor(0, 70, 200));
  pen.setWidthF(1.5);
  loss_series_->setPen(pen);
  chart_->addSeries(loss_series_);
  loss_series_->attachAxis(x_axis);
  loss_series_->attachAxis(y_axis);

  AddEnvelope();
  AddRealCurve();
  AddRightAxis();
  ShowCheck();
  ShowRangeFields();
}

void ResponseWindow::AddMask(double bottom, double top) {
  QAbstractAxis* x_axis = chart_->axes(Qt::Horizontal).constFirst();
  QAbstractAxis* y_axis = chart_->axes(Qt::Vertical).constFirst();
  for (const MaskRegion& m : mask_) {
    const double lo = AxisX(std::max(m.f_low, range_.start), range_.logarithmic);
    const double hi = AxisX(std::min(m.f_high, range_.stop), range_.logarithmic);
    if (!(hi > lo)) continue;
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    const double y_hi = m.passband ? top : m.limit_db;
    const double y_lo = m.passband ? m.limit_db : bottom;
    upper->append({QPointF(lo, y_hi), QPointF(hi, y_hi)});
    lower->append({QPointF(lo, y_lo), QPointF(hi, y_lo)});
    auto* area = new QAreaSeries(upper, lower);
    area->setName(tr("規格マスク"));
    area->setColor(QColor(220, 60, 60, 50));
    area->setBorderColor(QColor(200, 40, 40, 160));
    chart_->addSeries(area);
    area->attachAxis(x_axis);
    area->attachAxis(y_axis);
    if (&m != &mask_.front()) HideFromLegend(chart_, area);
  }
}

void ResponseWindow::AddBandEdges(double bottom, double top) {
  QAbstractAxis* x_axis = chart_->axes(Qt::Horizontal).constFirst();
  QAbstractAxis* y_axis = chart_->axes(Qt::Vertical).constFirst();
  for (const BandEdge& edge : DesignBandEdges(state_)) {
    if (!(edge.frequency >= range_.start && edge.frequency <= range_.stop)) continue;
    auto* line = new QLineSeries;
    line->setName(QString::fromLatin1(edge.name));
    const double x = AxisX(edge.frequency, range_.logarithmic);
    line->append({QPointF(x, bottom), QPointF(x, top)});
    QPen pen(edge.passband ? QColor(0, 140, 0) : QColor(200, 40, 40));
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    chart_->addSeries(line);
    line->attachAxis(x_axis);
    line->attachAxis(y_axis);
    HideFromLegend(chart_, line);
  }
}

namespace {

// A Q as typed: blank or "∞" is lossless; otherwise a number above 0.
std::optional<double> ParseQ(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t == QStringLiteral("∞") ||
      t.compare(QStringLiteral("inf"), Qt::CaseInsensitive) == 0)
    return std::numeric_limits<double>::infinity();
  const double q = ParseNumber(t.toStdString());
  if (!std::isfinite(q) || q <= 0) return std::nullopt;
  return q;
}

}  // namespace

std::optional<RealFilterOptions> ResponseWindow::ReadRealOptions() {
  const std::optional<double> ql = ParseQ(ui_->EditQL->text());
  const std::optional<double> qc = ParseQ(ui_->EditQC->text());
  if (!ql || !qc) {
    ShowError(tr("Q は 0 より大きい数か ∞ を入力してください。"));
    return std::nullopt;
  }
  RealFilterOptions options;
  const int series = ui_->ComboSeries->currentIndex();
  if (series > 0) options.series = kAllPreferredSeries[series - 1];
  options.q_inductor = *ql;
  options.q_capacitor = *qc;
  if (!options.series && std::isinf(*ql) && std::isinf(*qc)) return std::nullopt;
  return options;
}

void ResponseWindow::AddRealCurve() {
  if (!real_options_) return;
  const RealCircuit real = MakeRealCircuit(*circuit_, *real_options_);
  real_check_ = CheckSpecification(real.circuit, state_);
  const ResponseData data = ComputeResponse(real.circuit, state_, range_, ui_->SpinPoints->value());
  real_series_ =
      NewSeries(LossSeries(data, LossCeiling(state_, check_.maximum)), range_.logarithmic);
  real_series_->setName(tr("損失（実回路）"));
  QPen pen(QColor(210, 60, 0));
  pen.setWidthF(1.5);
  real_series_->setPen(pen);
  chart_->addSeries(real_series_);
  real_series_->attachAxis(chart_->axes(Qt::Horizontal).constFirst());
  real_series_->attachAxis(chart_->axes(Qt::Vertical).constFirst());
}

namespace {

QTableWidgetItem* PartItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// "12.345mH" for an inductor, "F" for a capacitor.
QString PartValue(const RoundedPart& part, double value) {
  const bool inductor = !part.name.empty() && part.name.front() == 'L';
  return Eng(value) + (inductor ? QStringLiteral("H") : QStringLiteral("F"));
}

}  // namespace

void ResponseWindow::FillPartsTable() {
  QTableWidget* table = ui_->TableParts;
  table->setRowCount(0);
  if (!circuit_) return;
  std::vector<RoundedPart> parts;
  try {
    parts = CircuitParts(*circuit_, real_options_ ? real_options_->series : std::nullopt);
  } catch (const std::exception&) {
    // A part beyond the preferred decades: the plot says nothing either.
    return;
  }
  table->setRowCount(static_cast<int>(parts.size()));
  for (int row = 0; row < table->rowCount(); ++row) {
    const RoundedPart& part = parts[static_cast<std::size_t>(row)];
    table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(part.name)));
    table->setItem(row, 1, PartItem(PartValue(part, part.exact)));
    table->setItem(row, 2, PartItem(PartValue(part, part.preferred)));
    table->setItem(row, 3,
                   PartItem(QString::fromStdString(FormatFixed(part.deviation_percent, 0, 2))));
  }
}

// --- Monte Carlo ------------------------------------------------------------

namespace {

constexpr int kEnvelopePoints = 400;

}  // namespace

void ResponseWindow::StartMonteCarlo() {
  if (!circuit_) return;
  RealFilterOptions options = real_options_.value_or(RealFilterOptions{});
  options.tol_inductor = ui_->SpinTolL->value() / 100;
  options.tol_capacitor = ui_->SpinTolC->value() / 100;
  options.distribution = ui_->ComboDistribution->currentIndex() == 1
                             ? ToleranceDistribution::Normal
                             : ToleranceDistribution::Uniform;
  options.trials = ui_->SpinTrials->value();
  options.seed = static_cast<std::uint64_t>(ui_->SpinSeed->value());
  if (const std::optional<std::string> error = RealFilterOptionsError(options)) {
    ShowError(QString::fromStdString(*error));
    return;
  }
  const LadderCircuit nominal = MakeRealCircuit(*circuit_, options).circuit;
  const FilterSpec spec = state_;
  const std::vector<double> frequencies =
      SweepFrequencies(range_.start, range_.stop, kEnvelopePoints, range_.logarithmic);
  mc_result_.reset();
  ui_->ProgressMC->setValue(0);
  ui_->ButtonCancelMC->setEnabled(true);
  monte_carlo_.Start(
      [nominal, spec, options, frequencies](RunControl& run) -> std::optional<MonteCarloResult> {
        MonteCarloControl control;
        control.progress = [&run](std::int64_t done, std::int64_t total) {
          run.permille = static_cast<int>(done * 1000 / std::max<std::int64_t>(total, 1));
          return !run.stop.load();
        };
        MonteCarloResult result = RunMonteCarlo(nominal, spec, options, frequencies, control);
        if (result.cancelled) return std::nullopt;
        return result;
      });
}

void ResponseWindow::StopMonteCarlo() {
  monte_carlo_.Abandon();
  ui_->ButtonCancelMC->setEnabled(false);
}

void ResponseWindow::MonteCarloDone(MonteCarloResult result) {
  ui_->ButtonCancelMC->setEnabled(false);
  mc_result_ = std::move(result);
  Replot();
}

void ResponseWindow::AddEnvelope() {
  if (!mc_result_) return;
  const double ceiling = LossCeiling(state_, check_.maximum);
  auto* upper = new QLineSeries;
  auto* lower = new QLineSeries;
  for (const LossSpread& s : mc_result_->sweep) {
    if (range_.logarithmic && !(s.frequency > 0)) continue;
    const double x = AxisX(s.frequency, range_.logarithmic);
    upper->append(x, std::min(s.p95, ceiling));
    lower->append(x, std::min(s.p5, ceiling));
  }
  envelope_ = new QAreaSeries(upper, lower);
  envelope_->setName(tr("5〜95 % 範囲 (歩留まり %1 %)").arg(Fixed(100 * mc_result_->yield, 1)));
  envelope_->setColor(QColor(0, 150, 80, 70));
  envelope_->setBorderColor(QColor(0, 120, 60, 140));
  chart_->addSeries(envelope_);
  envelope_->attachAxis(chart_->axes(Qt::Horizontal).constFirst());
  envelope_->attachAxis(chart_->axes(Qt::Vertical).constFirst());
  chart_->setTitle(
      chart_->title() +
      tr("  歩留まり %1 % (%2 回)").arg(Fixed(100 * mc_result_->yield, 1)).arg(mc_result_->trials));
}

void ResponseWindow::AddRightAxis() {
  const RightAxis choice = ChosenRightAxis();
  if (choice == RightAxis::None) return;
  const bool delay = choice == RightAxis::GroupDelay;
  PlotSeries data = delay ? group_delay_ : return_loss_;
  if (delay) {
    for (double& y : data.y)
      y *= delay_scale_;
  }
  auto* axis = new QValueAxis;
  axis->setTitleText(delay ? tr("群遅延 (%1)").arg(delay_unit_) : tr("反射損失 (dB)"));
  axis->setLabelFormat(QStringLiteral("%.4g"));  // also after a zoom
  chart_->addAxis(axis, Qt::AlignRight);
  auto* series = NewSeries(data, range_.logarithmic);
  series->setName(delay ? tr("群遅延") : tr("反射損失"));
  series->setPen(QPen(delay ? QColor(150, 60, 170) : QColor(230, 130, 0), 1.2));
  chart_->addSeries(series);
  series->attachAxis(chart_->axes(Qt::Horizontal).constFirst());
  series->attachAxis(axis);
  if (data.y.empty()) return;
  const auto [lo, hi] = std::minmax_element(data.y.begin(), data.y.end());
  const double low = delay ? 0.0 : std::min(0.0, *lo);
  // Return loss beyond 80 dB (a perfect match) would flatten the rest.
  const double high = delay ? *hi : std::min(*hi, 80.0);
  axis->setRange(low, high > low ? high * 1.05 : low + 1);
  axis->applyNiceNumbers();
}

void ResponseWindow::ResetZoom() {
  chart_->zoomReset();
  Replot();
}

// --- The check beside the plot ----------------------------------------------

QString ResponseWindow::FrequencyText(double frequency) {
  if (frequency == 0) return tr("直流");
  return QStringLiteral("%1Hz").arg(Eng(frequency));
}

void ResponseWindow::ShowCheck() {
  QStringList rows;
  for (const EdgeCheckText& t : EdgeCheckTexts(check_)) {
    const QString colour = t.pass ? QStringLiteral("#007a00") : QStringLiteral("#c00000");
    const QString limit = t.passband ? tr("≦ Ap %1") : tr("≧ As %1");
    rows << QStringLiteral(
                "<tr style=\"color:%1\"><td>%2</td><td align=\"right\">%3Hz</td>"
                "<td align=\"right\">%4 dB</td><td>%5</td><td><b>%6</b></td></tr>")
                .arg(colour, QString::fromStdString(t.name), QString::fromStdString(t.frequency),
                     QString::fromStdString(t.loss), limit.arg(QString::fromStdString(t.limit)),
                     t.pass ? tr("合格") : tr("不合格"));
  }
  const double mid = MidbandFrequency(state_);
  const AnalysisPoint p = AnalyzeLadder(*circuit_, mid);
  QStringList lines{QStringLiteral("<table cellspacing=\"4\">") + rows.join(QString()) +
                    QStringLiteral("</table>")};
  lines
      << tr("中域の損失 (%1): %2 dB").arg(FrequencyText(mid), QString::fromStdString(LossText(p)));
  if (check_.maximum.found) {
    lines << tr("通過域の最小損失: %1 dB (%2)")
                 .arg(Fixed(check_.maximum.loss_db, 2), FrequencyText(check_.maximum.frequency));
  }
  lines << tr("損失は通過域の最小損失からの値です。");
  if (real_check_) {
    lines << (real_check_->all_pass
                  ? tr("<b style=\"color:#007a00\">実回路: 規格を満たしています</b>")
                  : tr("<b style=\"color:#c00000\">実回路: 規格を満たしていません</b>"));
  }
  lines << (check_.all_pass ? tr("<b style=\"color:#007a00\">規格を満たしています</b>")
                            : tr("<b style=\"color:#c00000\">規格を満たしていません</b>"));
  ui_->LabelCheck->setText(lines.join(QStringLiteral("<br>")));
}

QString ResponseWindow::CheckText() const {
  return ui_->LabelCheck->text();
}

// --- Cursor -----------------------------------------------------------------

bool ResponseWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::MouseMove && loss_series_) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF scene = view_->mapToScene(mouse->position().toPoint());
    const QPointF value = chart_->mapToValue(chart_->mapFromScene(scene), loss_series_);
    if (chart_->plotArea().contains(chart_->mapFromScene(scene)))
      ShowCursorAt(range_.logarithmic ? std::pow(10.0, value.x()) : value.x());
  }
  return QWidget::eventFilter(watched, event);
}

void ResponseWindow::ShowCursorAt(double frequency) {
  if (!loss_series_) return;
  const bool log = range_.logarithmic;
  QStringList parts{tr("f = %1Hz").arg(Eng(frequency))};
  double v = 0;
  if (SeriesValueAt(loss_, frequency, log, v)) parts << tr("損失 %1 dB").arg(Fixed(v, 2));
  if (SeriesValueAt(return_loss_, frequency, log, v))
    parts << tr("反射損失 %1 dB").arg(Fixed(v, 2));
  if (SeriesValueAt(group_delay_, frequency, log, v)) {
    parts << tr("群遅延 %1 %2").arg(QString::number(v * delay_scale_, 'g', 4), delay_unit_);
  }
  ui_->LabelCursor->setText(parts.join(QStringLiteral("   ")));
  MoveCursorLine(frequency);
}

void ResponseWindow::MoveCursorLine(double frequency) {
  if (!cursor_line_) {
    cursor_line_ = new QGraphicsLineItem(chart_);
    cursor_line_->setPen(QPen(QColor(80, 80, 80), 1, Qt::DotLine));
    cursor_line_->setZValue(100);
  }
  const QRectF area = chart_->plotArea();
  const double x =
      chart_->mapToPosition(QPointF(AxisX(frequency, range_.logarithmic), 0), loss_series_).x();
  cursor_line_->setLine(x, area.top(), x, area.bottom());
  cursor_line_->setVisible(area.left() <= x && x <= area.right());
}

QString ResponseWindow::CursorText() const {
  return ui_->LabelCursor->text();
}

// --- Export -----------------------------------------------------------------

void ResponseWindow::SetMessageFunction(MessageFunction show) {
  show_message_ = std::move(show);
}

void ResponseWindow::SetFileDialogFunction(FileDialogFunction choose) {
  file_dialog_ = std::move(choose);
}

void ResponseWindow::ShowError(const QString& text) {
  if (show_message_) {
    show_message_(text);
    return;
  }
  QMessageBox::critical(this, windowTitle(), text);
}

namespace {

// The chart drawn at `size` onto `painter`, whatever size it has on screen.
void RenderChart(QChartView* view, QPainter& painter, const QRectF& target) {
  view->render(&painter, target, view->viewport()->rect(), Qt::KeepAspectRatio);
}

bool WriteImage(QChartView* view, QSaveFile& file) {
  QImage image(kExportWidth, kExportHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  RenderChart(view, painter, image.rect());
  painter.end();
  return image.save(&file, "PNG");
}

bool WriteSvg(QChartView* view, QSaveFile& file, const QString& title) {
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(QSize(kExportWidth, kExportHeight));
  svg.setViewBox(QRect(0, 0, kExportWidth, kExportHeight));
  svg.setTitle(title);
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  RenderChart(view, painter, QRectF(0, 0, kExportWidth, kExportHeight));
  return painter.end();
}

bool WritePdf(QChartView* view, QSaveFile& file, const QString& title) {
  QPdfWriter pdf(&file);
  pdf.setTitle(title);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageOrientation(QPageLayout::Landscape);
  pdf.setResolution(300);
  QPainter painter;
  if (!painter.begin(&pdf)) return false;
  const QRect page = painter.viewport();
  RenderChart(view, painter, page);
  return painter.end();
}

}  // namespace

bool ResponseWindow::ExportPlot(const QString& path, PlotFormat format) {
  // The chart lays out its items when the event loop comes round; a plot
  // that has just changed is drawn as it is now, not as it was.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  if (written) {
    switch (format) {
      case PlotFormat::Png:
        written = WriteImage(view_, file);
        break;
      case PlotFormat::Svg:
        written = WriteSvg(view_, file, windowTitle());
        break;
      case PlotFormat::Pdf:
        written = WritePdf(view_, file, windowTitle());
        break;
    }
  }
  // Nothing is left behind unless the whole file was written.
  written = written && file.commit();
  if (!written) {
    file.cancelWriting();
    ShowError(tr("ファイル %1 に書き込めませんでした。").arg(path));
  }
  return written;
}

bool ResponseWindow::ExportData(const QString& path, DataFormat format) {
  if (!circuit_) return false;
  std::ostringstream text;
  try {
    // Rounding throws for a part beyond the preferred decades.
    const LadderCircuit circuit =
        real_options_ ? MakeRealCircuit(*circuit_, *real_options_).circuit : *circuit_;
    const std::vector<double> frequencies =
        SweepFrequencies(range_.start, range_.stop, ui_->SpinPoints->value(), range_.logarithmic);
    if (format == DataFormat::Csv) {
      std::vector<AnalysisPoint> points;
      points.reserve(frequencies.size());
      for (const double f : frequencies)
        points.push_back(AnalyzeLadder(circuit, f));
      WriteSweepCsv(text, points);
    } else if (format == DataFormat::Touchstone) {
      WriteTouchstone(text, circuit, frequencies);
    } else {
      WriteSpiceNetlist(text, circuit, NetlistSweep(state_, std::nullopt));
    }
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return false;
  }
  const std::string bytes = text.str();
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                           static_cast<qint64>(bytes.size()) &&
                       file.commit();
  if (!written) {
    file.cancelWriting();
    ShowError(tr("ファイル %1 に書き込めませんでした。").arg(path));
  }
  return written;
}

void ResponseWindow::ExportDataWithDialog(DataFormat format) {
  struct Choice {
    QString caption, filter;
  };
  const Choice choice =
      format == DataFormat::Csv ? Choice{tr("掃引を CSV に保存"), tr("CSV (*.csv)")}
      : format == DataFormat::Touchstone
          ? Choice{tr("Sパラメータを Touchstone に保存"), tr("Touchstone (*.s2p)")}
          : Choice{tr("回路を SPICE ネットリストに保存"), tr("SPICE ネットリスト (*.cir)")};
  const QString path =
      file_dialog_ ? file_dialog_(choice.caption, choice.filter)
                   : QFileDialog::getSaveFileName(this, choice.caption, QString(), choice.filter);
  if (path.isEmpty()) return;
  ExportData(path, format);
}

void ResponseWindow::Export(PlotFormat format) {
  struct Choice {
    QString caption, filter;
  };
  const Choice choice =
      format == PlotFormat::Png   ? Choice{tr("PNG 画像に保存"), tr("PNG 画像 (*.png)")}
      : format == PlotFormat::Svg ? Choice{tr("SVG 図形に保存"), tr("SVG 図形 (*.svg)")}
                                  : Choice{tr("PDF に保存"), tr("PDF (*.pdf)")};
  const QString path =
      file_dialog_ ? file_dialog_(choice.caption, choice.filter)
                   : QFileDialog::getSaveFileName(this, choice.caption, QString(), choice.filter);
  if (path.isEmpty()) return;
  ExportPlot(path, format);
}

}  // namespace quarnel
