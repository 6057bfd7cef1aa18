#include "main/response_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <sstream>

#include "common/message_box.h"
#include "common/number_text.h"
#include "filtertf/preferred_values.h"
#include "main/check_panel.h"
#include "main/parts_table.h"
#include "main/plot_axis.h"
#include "main/response_plot_view.h"
#include "main/response_texts.h"
#include "main/ui_response_window.h"

namespace quarnel {

namespace {

// A bound of the range with the digits that a span of `span` needs: six
// significant ones, or a thousandth of the span when that is finer.
QString ShortFrequency(double value, double span) {
  if (value == 0) return QStringLiteral("0");
  const double resolution =
      std::min(std::pow(10.0, std::floor(std::log10(std::abs(value))) - 5), span / 1000);
  return QString::fromStdString(TickLabel(value, resolution, TickLabelStyle::SiPrefix));
}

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

bool SameRealOptions(const std::optional<RealFilterOptions>& a,
                     const std::optional<RealFilterOptions>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->series == b->series && a->q_inductor == b->q_inductor &&
         a->q_capacitor == b->q_capacitor;
}

// The file dialog's dates as Japanese writes them, whatever the system's
// locale.
class JapaneseDates : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files != nullptr && role == Qt::DisplayRole && index.column() == 3) {
      const QDateTime time = files->lastModified(mapToSource(index));
      return QLocale(QLocale::Japanese, QLocale::Japan)
          .toString(time, QStringLiteral("yyyy/MM/dd H:mm"));
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

ResponseWindow::ResponseWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui_(std::make_unique<Ui::ResponseWindow>()),
      monte_carlo_(
          this, [this](int permille) { ui_->ProgressMC->setValue(permille); },
          [this](MonteCarloResult result) { MonteCarloDone(std::move(result)); },
          [this](const std::string& error) {
            StopMonteCarlo(RunEnd::Failed);
            ShowError(QString::fromStdString(error));
          }),
      optimization_(
          this, [this](int permille) { ui_->ProgressMC->setValue(permille); },
          [this](OptimizationOutcome outcome) { OptimizationDone(std::move(outcome)); },
          [this](const std::string& error) {
            StopMonteCarlo(RunEnd::Failed);
            ShowError(QString::fromStdString(error));
          }) {
  ui_->setupUi(this);
  // Closing this window alone never ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  plot_ = new ResponsePlotView(this);
  plot_->setObjectName(QStringLiteral("PlotView"));
  plot_->setMinimumSize(480, 300);
  plot_->setToolTip(
      tr("ホイール: マウスの位置を中心に拡大縮小   ドラッグ: 移動   右クリック: ひとつ前の表示"));
  ui_->PlotLayout->addWidget(plot_);
  parts_ = new PartsTable(this);
  parts_->setObjectName(QStringLiteral("TableParts"));
  ui_->PartsLayout->addWidget(parts_);
  check_ = new CheckPanel(this);
  check_->setObjectName(QStringLiteral("LabelCheck"));
  ui_->CheckLayout->addWidget(check_);
  ui_->CheckLayout->addStretch();
  // Room around the button's text.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
  }

  Connect();
  LoadSettings();
  ShowModel();
  ShowDefaultView();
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
  connect(ui_->ComboScale, &QComboBox::currentIndexChanged, this, Guarded([this] {
            model_.SetLogarithmic(ui_->ComboScale->currentIndex() == 0);
            ShowModel();
            ShowDefaultView();
          }));
  connect(ui_->ComboRightAxis, &QComboBox::currentIndexChanged, this,
          Guarded([this] { ShowModel(); }));
  connect(ui_->ButtonApplyRange, &QPushButton::clicked, this, Guarded([this] { ApplyRange(); }));
  connect(ui_->EditStart, &QLineEdit::returnPressed, this, Guarded([this] { ApplyRange(); }));
  connect(ui_->EditStop, &QLineEdit::returnPressed, this, Guarded([this] { ApplyRange(); }));
  connect(ui_->ButtonResetRange, &QPushButton::clicked, this, Guarded([this] {
            model_.ResetRange();
            ShowModel();
            plot_->SetView(model_.DefaultView(), true);
          }));
  connect(ui_->ButtonResetZoom, &QPushButton::clicked, this, Guarded([this] {
            if (!plot_->StepBack()) {
              model_.ResetRange();
              ShowModel();
              ShowDefaultView();
            }
          }));
  connect(ui_->ButtonPassband, &QPushButton::clicked, this, Guarded([this] {
            plot_->SetView(model_.PassbandView(), true);
            OnViewChanged(plot_->View());
          }));
  connect(plot_, &ResponsePlotView::ViewChanged, this, [this](const quarnel::PlotView& view) {
    Guarded([this, view] { OnViewChanged(view); })();
  });
  connect(plot_, &ResponsePlotView::CursorMoved, this,
          [this](double frequency) { ShowCursorText(frequency); });
  connect(plot_, &ResponsePlotView::CursorLeft, this,
          [this] { ui_->LabelCursor->setText(QStringLiteral(" ")); });

  const auto apply_real = Guarded([this] { ApplyRealParts(); });
  connect(ui_->ComboSeries, &QComboBox::currentIndexChanged, this, apply_real);
  connect(ui_->EditQL, &QLineEdit::editingFinished, this, apply_real);
  connect(ui_->EditQC, &QLineEdit::editingFinished, this, apply_real);
  connect(ui_->ButtonRunMC, &QPushButton::clicked, this, Guarded([this] { StartMonteCarlo(); }));
  connect(ui_->ButtonOptimize, &QPushButton::clicked, this,
          Guarded([this] { StartOptimization(); }));
  connect(ui_->ButtonCancelMC, &QPushButton::clicked, this,
          [this] { StopMonteCarlo(RunEnd::Cancelled); });

  connect(ui_->ButtonExportPng, &QPushButton::clicked, this,
          Guarded([this] { ExportPlotWithDialog(PlotFormat::Png); }));
  connect(ui_->ButtonExportSvg, &QPushButton::clicked, this,
          Guarded([this] { ExportPlotWithDialog(PlotFormat::Svg); }));
  connect(ui_->ButtonExportPdf, &QPushButton::clicked, this,
          Guarded([this] { ExportPlotWithDialog(PlotFormat::Pdf); }));
  connect(ui_->ButtonExportCsv, &QPushButton::clicked, this,
          Guarded([this] { ExportDataWithDialog(DataFormat::Csv); }));
  connect(ui_->ButtonExportTouchstone, &QPushButton::clicked, this,
          Guarded([this] { ExportDataWithDialog(DataFormat::Touchstone); }));
  connect(ui_->ButtonExportSpice, &QPushButton::clicked, this,
          Guarded([this] { ExportDataWithDialog(DataFormat::Spice); }));

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// --- Settings ---------------------------------------------------------------
// The display choices and the size; not the place, which follows the main
// window, nor the parts and tolerances, which belong to a design.

void ResponseWindow::LoadSettings() {
  QSettings settings(QStringLiteral("Quarnel"), QStringLiteral("Quarnel"));
  settings.beginGroup(QStringLiteral("ResponseWindow"));
  const QSignalBlocker scale(ui_->ComboScale);
  const QSignalBlocker axis(ui_->ComboRightAxis);
  const bool linear = settings.value(QStringLiteral("linear"), false).toBool();
  ui_->ComboScale->setCurrentIndex(linear ? 1 : 0);
  ui_->ComboRightAxis->setCurrentIndex(
      std::clamp(settings.value(QStringLiteral("rightAxis"), 0).toInt(), 0, 2));
  ui_->SpinPoints->setValue(settings.value(QStringLiteral("points"), 2000).toInt());
  const QSize size = settings.value(QStringLiteral("size")).toSize();
  if (size.isValid()) resize(size);
  settings.endGroup();
  model_.SetLogarithmic(!linear);
  model_.SetPoints(ui_->SpinPoints->value());
}

void ResponseWindow::SaveSettings() const {
  QSettings settings(QStringLiteral("Quarnel"), QStringLiteral("Quarnel"));
  settings.beginGroup(QStringLiteral("ResponseWindow"));
  settings.setValue(QStringLiteral("linear"), ui_->ComboScale->currentIndex() == 1);
  settings.setValue(QStringLiteral("rightAxis"), ui_->ComboRightAxis->currentIndex());
  settings.setValue(QStringLiteral("points"), ui_->SpinPoints->value());
  settings.setValue(QStringLiteral("size"), size());
  settings.remove(QStringLiteral("geometry"));  // written by earlier versions
  settings.endGroup();
}

void ResponseWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_ || event->spontaneous()) return;
  placed_ = true;
  // Beside the main window where the screen has room, within the screen.
  const QWidget* main = ApplicationMainWindow();
  QScreen* screen = main != nullptr ? main->screen() : this->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize frame = frameGeometry().size() - size();
  resize(size().boundedTo(area.size() - frame).expandedTo(minimumSizeHint()));
  if (main == nullptr || main == this) return;
  const QRect m = main->frameGeometry();
  const QSize outer = size() + frame;
  const std::optional<ScreenSpot> spot =
      SpotBeside({m.left(), m.top(), m.left() + m.width(), m.top() + m.height()}, outer.width(),
                 outer.height(),
                 {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()});
  if (spot) move(spot->left, spot->top);
}

void ResponseWindow::closeEvent(QCloseEvent* event) {
  StopMonteCarlo(RunEnd::Cancelled);
  SaveSettings();
  QWidget::closeEvent(event);
}

// --- The design -------------------------------------------------------------

void ResponseWindow::SetDesign(const DesignState& state, const std::optional<Listing>& listing) {
  // A run for the earlier design would show a stale spread.
  StopMonteCarlo(RunEnd::Discarded);
  model_.SetDesign(state, listing);
  plot_->HideCursor();
  ui_->LabelCursor->setText(QStringLiteral(" "));
  ShowModel();
  ShowDefaultView();
}

RightAxisCurve ResponseWindow::ChosenRightAxis() const {
  return static_cast<RightAxisCurve>(ui_->ComboRightAxis->currentIndex());
}

void ResponseWindow::ShowModel() {
  plot_->ShowModel(model_, ChosenRightAxis());
  parts_->ShowParts(model_.Parts());
  check_->ShowCheck(model_);
  ShowRangeFields();
  UpdateButtons();
}

void ResponseWindow::ShowDefaultView() {
  plot_->ClearSteps();
  plot_->SetView(model_.DefaultView(), false);
}

void ResponseWindow::OnViewChanged(const quarnel::PlotView& view) {
  // The curves follow what is shown, and the fields say what it is.
  if (!model_.HasDesign()) return;
  if (model_.SetRange(view.f_low, view.f_high)) ShowModel();
}

void ResponseWindow::ShowRangeFields() {
  const PlotRange& r = model_.Range();
  const double span = r.stop - r.start;
  ui_->EditStart->setText(model_.HasDesign() ? ShortFrequency(r.start, span) : QString());
  ui_->EditStop->setText(model_.HasDesign() ? ShortFrequency(r.stop, span) : QString());
}

void ResponseWindow::ApplyRange() {
  if (!model_.HasDesign()) return;
  const double start = ParseNumber(ui_->EditStart->text().toStdString());
  const double stop = ParseNumber(ui_->EditStop->text().toStdString());
  model_.SetPoints(ui_->SpinPoints->value());
  if (!model_.SetRange(start, stop)) {
    ShowError(model_.Logarithmic() ? tr("周波数範囲は 0 < 開始 < 終了 で入力してください。")
                                   : tr("周波数範囲は 0 ≦ 開始 < 終了 で入力してください。"));
    ShowRangeFields();
    return;
  }
  ShowModel();
  quarnel::PlotView view = plot_->View();
  view.f_low = model_.Range().start;
  view.f_high = model_.Range().stop;
  plot_->SetView(view, true);
}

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

void ResponseWindow::ApplyRealParts() {
  const std::optional<RealFilterOptions> options = ReadRealOptions();
  // Leaving a box without a change changes nothing.
  if (SameRealOptions(options, model_.RealParts())) return;
  StopMonteCarlo(RunEnd::Discarded);
  model_.SetRealParts(options);
  ShowModel();
}

// --- Monte Carlo ------------------------------------------------------------

ToleranceChoice ResponseWindow::ChosenTolerances() const {
  ToleranceChoice tolerances;
  tolerances.inductor_percent = ui_->SpinTolL->value();
  tolerances.capacitor_percent = ui_->SpinTolC->value();
  tolerances.distribution = ui_->ComboDistribution->currentIndex() == 1
                                ? ToleranceDistribution::Normal
                                : ToleranceDistribution::Uniform;
  tolerances.trials = ui_->SpinTrials->value();
  tolerances.seed = static_cast<std::uint64_t>(ui_->SpinSeed->value());
  return tolerances;
}

void ResponseWindow::StartMonteCarlo() {
  if (!model_.HasDesign()) return;
  MonteCarloJob job;
  try {
    job = model_.MonteCarloJobFor(ChosenTolerances());
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return;
  }
  StopMonteCarlo(RunEnd::Discarded);
  // The run is of the nearest values: an optimised part list goes.
  if (model_.Optimization()) model_.SetOptimization(std::nullopt);
  model_.SetMonteCarlo(std::nullopt);
  ShowModel();
  ui_->ProgressMC->setValue(0);
  ui_->ProgressMC->setFormat(QStringLiteral("%p%"));
  ui_->ButtonCancelMC->setEnabled(true);
  // As quarnel-calc runs it: every core, the same sweep; the progress
  // callback only stores, from whichever thread the library calls it.
  monte_carlo_.Start([job = std::move(job)](RunControl& run) -> std::optional<MonteCarloResult> {
    MonteCarloControl control;
    control.threads = 0;
    control.progress = [&run](std::int64_t done, std::int64_t total) {
      run.permille.store(static_cast<int>(done * 1000 / std::max<std::int64_t>(total, 1)),
                         std::memory_order_relaxed);
      return !run.stop.load(std::memory_order_relaxed);
    };
    MonteCarloResult result =
        RunMonteCarlo(job.nominal, job.spec, job.options, job.frequencies, control);
    if (result.cancelled) return std::nullopt;
    return result;
  });
}

void ResponseWindow::StartOptimization() {
  if (!model_.HasDesign()) return;
  OptimizationJob job;
  try {
    job = model_.OptimizationJobFor(ChosenTolerances());
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return;
  }
  StopMonteCarlo(RunEnd::Discarded);
  model_.SetOptimization(std::nullopt);
  ShowModel();
  ui_->ProgressMC->setValue(0);
  ui_->ProgressMC->setFormat(QStringLiteral("%p%"));
  ui_->ButtonCancelMC->setEnabled(true);
  optimization_.Start(
      [job = std::move(job)](RunControl& run) -> std::optional<OptimizationOutcome> {
        MonteCarloControl control;
        control.progress = [&run](std::int64_t done, std::int64_t total) {
          run.permille.store(static_cast<int>(done * 1000 / std::max<std::int64_t>(total, 1)),
                             std::memory_order_relaxed);
          return !run.stop.load(std::memory_order_relaxed);
        };
        OptimizationOutcome outcome = RunOptimizationJob(job, control);
        if (outcome.cancelled) return std::nullopt;
        return outcome;
      });
}

void ResponseWindow::OptimizationDone(OptimizationOutcome outcome) {
  StopMonteCarlo(RunEnd::Done);
  model_.SetOptimization(std::move(outcome));
  ShowModel();
}

void ResponseWindow::StopMonteCarlo(RunEnd end) {
  ui_->ButtonCancelMC->setEnabled(false);
  const bool running = monte_carlo_.Running() || optimization_.Running();
  monte_carlo_.Abandon();
  optimization_.Abandon();
  switch (end) {
    case RunEnd::Done:
      ui_->ProgressMC->setValue(ui_->ProgressMC->maximum());
      ui_->ProgressMC->setFormat(tr("完了"));
      break;
    case RunEnd::Cancelled:
      if (running) ui_->ProgressMC->setFormat(tr("中止 (%p%)"));
      break;
    case RunEnd::Discarded:
      if (running) {
        ui_->ProgressMC->setFormat(tr("設計変更で破棄"));
      } else {
        // A result of the earlier design: the bar starts afresh.
        ui_->ProgressMC->setValue(0);
        ui_->ProgressMC->setFormat(QString());
      }
      break;
    case RunEnd::Failed:
      ui_->ProgressMC->setFormat(tr("エラー"));
      break;
  }
}

void ResponseWindow::MonteCarloDone(MonteCarloResult result) {
  StopMonteCarlo(RunEnd::Done);
  model_.SetMonteCarlo(std::move(result));
  ShowModel();
}

// --- Cursor -----------------------------------------------------------------

void ResponseWindow::ShowCursorText(double frequency) {
  if (!model_.HasDesign()) return;
  const CursorReading reading = model_.ReadingAt(frequency);
  const PlotRange& r = model_.Range();
  ui_->LabelCursor->setText(QString::fromStdString(quarnel::CursorText(
      reading, DelayUnitFor(model_.Curves().group_delay), (r.stop - r.start) / 1000)));
}

void ResponseWindow::ShowCursorAt(double frequency) {
  if (!model_.HasDesign()) return;
  plot_->ShowCursorAt(frequency);
  ShowCursorText(frequency);
}

QString ResponseWindow::CursorText() const {
  return ui_->LabelCursor->text();
}

QString ResponseWindow::CheckText() const {
  return check_->text();
}

QString ResponseWindow::ProgressText() const {
  return ui_->ProgressMC->text();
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

void ResponseWindow::UpdateButtons() {
  const bool design = model_.HasDesign();
  for (QPushButton* b :
       {ui_->ButtonExportPng, ui_->ButtonExportSvg, ui_->ButtonExportPdf, ui_->ButtonExportCsv,
        ui_->ButtonExportTouchstone, ui_->ButtonExportSpice, ui_->ButtonRunMC, ui_->ButtonOptimize,
        ui_->ButtonPassband, ui_->ButtonApplyRange, ui_->ButtonResetRange, ui_->ButtonResetZoom})
    b->setEnabled(design);
}

bool ResponseWindow::ExportPlot(const QString& path, PlotFormat format) {
  QSaveFile file(path);
  bool written = model_.HasDesign() && file.open(QIODevice::WriteOnly);
  if (written) {
    written = plot_->Export(file, format, format == PlotFormat::Pdf ? kPdfSize : kImageSize,
                            windowTitle() + QStringLiteral(" ") + plot_->Title());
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
  if (!model_.HasDesign()) return false;
  std::ostringstream text;
  try {
    model_.WriteData(text, format);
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

QFileDialog* ResponseWindow::CreateSaveDialog(const QString& caption, const QString& filter,
                                              const QString& suggested) {
  auto* dialog = new QFileDialog(this, caption, QString(), filter);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  dialog->setProxyModel(new JapaneseDates(dialog));
  dialog->setViewMode(QFileDialog::Detail);
  dialog->selectFile(suggested);
  dialog->resize(860, 500);
  if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
      view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  return dialog;
}

QString ResponseWindow::ChooseFile(const QString& caption, const QString& filter,
                                   const char* extension) {
  const QString folder = last_folder_.isEmpty() ? QDir::homePath() : last_folder_;
  const QString suggested =
      QDir(folder).filePath(QString::fromStdString(model_.FileStem()) + QLatin1String(extension));
  QString path;
  if (file_dialog_) {
    path = file_dialog_(caption, filter, suggested);
  } else {
    std::unique_ptr<QFileDialog> dialog(CreateSaveDialog(caption, filter, suggested));
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
      path = dialog->selectedFiles().constFirst();
  }
  if (path.isEmpty()) return path;
  path = QString::fromStdString(WithExtension(path.toStdString(), extension));
  last_folder_ = QFileInfo(path).absolutePath();
  return path;
}

void ResponseWindow::ExportPlotWithDialog(PlotFormat format) {
  if (!model_.HasDesign()) return;
  const QString caption = format == PlotFormat::Png   ? tr("PNG 画像に保存")
                          : format == PlotFormat::Svg ? tr("SVG 図形に保存")
                                                      : tr("PDF に保存");
  const QString filter = format == PlotFormat::Png   ? tr("PNG 画像 (*.png)")
                         : format == PlotFormat::Svg ? tr("SVG 図形 (*.svg)")
                                                     : tr("PDF (*.pdf)");
  const QString path = ChooseFile(caption, filter, FileExtension(format));
  if (!path.isEmpty()) ExportPlot(path, format);
}

void ResponseWindow::ExportDataWithDialog(DataFormat format) {
  if (!model_.HasDesign()) return;
  const QString caption = format == DataFormat::Csv ? tr("掃引を CSV に保存")
                          : format == DataFormat::Touchstone
                              ? tr("Sパラメータを Touchstone に保存")
                              : tr("回路を SPICE ネットリストに保存");
  const QString filter = format == DataFormat::Csv          ? tr("CSV (*.csv)")
                         : format == DataFormat::Touchstone ? tr("Touchstone (*.s2p)")
                                                            : tr("SPICE ネットリスト (*.cir)");
  const QString path = ChooseFile(caption, filter, FileExtension(format));
  if (!path.isEmpty()) ExportData(path, format);
}

}  // namespace quarnel
