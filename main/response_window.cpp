/*
 * Builds the window from its form, adds the plot view, parts table, check panel, display controls
 * and real-parts panel, and binds the last two to the one model so that every change they make
 * calls ShowModel, which redraws each widget and sets the buttons. SetDesign drops any run, loads
 * the model, forgets the cursor, redraws and resets the view. Export buttons run through Guarded
 * slots and the save chooser. Errors go to the message function when one is set, else to a
 * critical box. Settings are loaded at construction and saved on close and again at destruction.
 */
#include "main/response_window.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <exception>
#include <sstream>

#include "common/message_box.h"
#include "main/check_panel.h"
#include "main/file_saving.h"
#include "main/parts_table.h"
#include "main/plot_controls.h"
#include "main/real_parts_panel.h"
#include "main/response_plot_view.h"
#include "main/ui_response_window.h"

namespace quarnel {

ResponseWindow::ResponseWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::ResponseWindow>()), chooser_(this) {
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
  display_ = new PlotControls(PlotControls::Set::Full, this);
  ui_->DisplayLayout->addWidget(display_);
  real_ = new RealPartsPanel(this);
  ui_->RealLayout->addWidget(real_);
  // One error path for both bindings, so failures from the display controls and from the runs end
  // in ShowError like those of the exports.
  const auto show_error = [this](const QString& text) { ShowError(text); };
  display_->Bind(
      &model_, plot_, ui_->LabelCursor, [this] { ShowModel(); }, show_error);
  real_->Bind(
      &model_, [this] { ShowModel(); }, show_error);
  // Room around the button's text.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    // The minimum is the text's advance plus 24 pixels: a caption 60 px wide gives a button at
    // least 84 px wide.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
  }

  // Connect and LoadSettings come before the first ShowModel, so the loaded display choices, such
  // as the right axis, apply to the first drawing; the default view is set only once the model is
  // shown.
  Connect();
  LoadSettings();
  ShowModel();
  display_->ShowDefaultView();
}

ResponseWindow::~ResponseWindow() {
  // The main window's end takes this window with it, without a close.
  SaveSettings();
}

// A slot that shows an error in a box instead of letting it reach the event
// loop.
template <typename Work>
auto ResponseWindow::Guarded(Work work) {
  // Copies `work` into the slot; only exceptions derived from std::exception are caught and shown,
  // others go on to the event loop.
  return [this, work] {
    try {
      work();
    } catch (const std::exception& e) {
      ShowError(QString::fromUtf8(e.what()));
    }
  };
}

void ResponseWindow::Connect() {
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
  display_->LoadSettings(*this, QStringLiteral("ResponseWindow"));
}

void ResponseWindow::SaveSettings() const {
  display_->SaveSettings(*this, QStringLiteral("ResponseWindow"));
}

void ResponseWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Placing happens once, on the first show that the program asked for; shows the window system
  // makes of itself, and every later show, keep the window where it is.
  if (placed_ || event->spontaneous()) return;
  placed_ = true;
  // Beside the main window where the screen has room, within the screen.
  const QWidget* main = ApplicationMainWindow();
  QScreen* screen = main != nullptr ? main->screen() : this->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame is the decorations' size, the outer size less the client size.
  const QSize frame = frameGeometry().size() - size();
  // The window with its frame must fit the available area, yet never shrink below its size hint:
  // an area of 1920×1040 and a frame of 2×30 cap the client at 1918×1010.
  resize(size().boundedTo(area.size() - frame).expandedTo(minimumSizeHint()));
  // With no main window, or when this window is it, only the size is fitted.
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
  // Any run is cancelled before the window goes, then the settings are kept.
  real_->CancelRun();
  SaveSettings();
  QWidget::closeEvent(event);
}

// --- The design -------------------------------------------------------------

void ResponseWindow::SetDesign(const DesignState& state, const std::optional<Listing>& listing) {
  // A run for the earlier design would show a stale spread.
  real_->DiscardRun();
  // The model changes before the cursor is forgotten and the widgets redrawn, so nothing shows a
  // reading of the earlier design.
  model_.SetDesign(state, listing);
  display_->ForgetCursor();
  ShowModel();
  display_->ShowDefaultView();
}

void ResponseWindow::ShowModel() {
  // The plot takes the display controls' choice for its right axis at each redraw.
  plot_->ShowModel(model_, display_->RightAxis());
  parts_->ShowParts(model_.Parts());
  check_->ShowCheck(model_);
  display_->ShowRange();
  UpdateButtons();
}

// --- Monte Carlo and cursor -------------------------------------------------

void ResponseWindow::StartMonteCarlo() {
  real_->StartMonteCarlo();
}

bool ResponseWindow::MonteCarloRunning() const {
  return real_->MonteCarloRunning();
}

void ResponseWindow::StartOptimization() {
  real_->StartOptimization();
}

bool ResponseWindow::OptimizationRunning() const {
  return real_->OptimizationRunning();
}

void ResponseWindow::ShowCursorAt(double frequency) {
  display_->ShowCursorAt(frequency);
}

QString ResponseWindow::CursorText() const {
  return ui_->LabelCursor->text();
}

QString ResponseWindow::CheckText() const {
  return check_->text();
}

QString ResponseWindow::ProgressText() const {
  return real_->ProgressText();
}

// --- Export -----------------------------------------------------------------

void ResponseWindow::SetMessageFunction(MessageFunction show) {
  show_message_ = std::move(show);
}

void ResponseWindow::SetFileDialogFunction(FileDialogFunction choose) {
  chooser_.SetDialogFunction(std::move(choose));
}

void ResponseWindow::ShowError(const QString& text) {
  // Once a message function is set, every error goes to it instead of a modal box.
  if (show_message_) {
    show_message_(text);
    return;
  }
  QMessageBox::critical(this, windowTitle(), text);
}

void ResponseWindow::UpdateButtons() {
  // The six export buttons are enabled exactly when the model holds a design.
  const bool design = model_.HasDesign();
  for (QPushButton* b : {ui_->ButtonExportPng, ui_->ButtonExportSvg, ui_->ButtonExportPdf,
                         ui_->ButtonExportCsv, ui_->ButtonExportTouchstone, ui_->ButtonExportSpice})
    b->setEnabled(design);
  display_->UpdateButtons();
  real_->UpdateButtons();
}

bool ResponseWindow::ExportPlot(const QString& path, PlotFormat format) {
  // Without a design WriteWhole is never called, so `written` is false and the error box still
  // names the path.
  const bool written =
      model_.HasDesign() && WriteWhole(path, [&](QIODevice& file) {
        // PDF pages are laid out at kPdfSize points, PNG and SVG at kImageSize; the title is the
        // window title, a space, then the plot's title.
        return plot_->Export(file, format, format == PlotFormat::Pdf ? kPdfSize : kImageSize,
                             windowTitle() + QStringLiteral(" ") + plot_->Title());
      });
  if (!written) ShowError(tr("ファイル %1 に書き込めませんでした。").arg(path));
  return written;
}

bool ResponseWindow::ExportData(const QString& path, DataFormat format) {
  // Unlike ExportPlot, this returns false with no message when there is no design.
  if (!model_.HasDesign()) return false;
  // The data is built in memory first, so a WriteData that throws leaves nothing written at
  // `path`.
  std::ostringstream text;
  try {
    model_.WriteData(text, format);
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return false;
  }
  const bool written = WriteWhole(path, text.str());
  if (!written) ShowError(tr("ファイル %1 に書き込めませんでした。").arg(path));
  return written;
}

QFileDialog* ResponseWindow::CreateSaveDialog(const QString& caption, const QString& filter,
                                              const QString& suggested) {
  return chooser_.CreateDialog(caption, filter, suggested);
}

void ResponseWindow::ExportPlotWithDialog(PlotFormat format) {
  if (!model_.HasDesign()) return;
  // An empty path means the dialog was cancelled and nothing is written; the design's file stem is
  // offered as the name.
  const QString path = chooser_.Choose(PlotSaveKind(format), model_.FileStem());
  if (!path.isEmpty()) ExportPlot(path, format);
}

void ResponseWindow::ExportDataWithDialog(DataFormat format) {
  if (!model_.HasDesign()) return;
  // The kind of save the chooser offers follows the data format, with the same file stem as the
  // plots.
  const QString path = chooser_.Choose(DataSaveKind(format), model_.FileStem());
  if (!path.isEmpty()) ExportData(path, format);
}

}  // namespace quarnel
