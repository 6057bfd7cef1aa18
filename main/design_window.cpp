#include "main/design_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <sstream>

#include "common/message_box.h"
#include "common/print_support.h"
#include "main/build_sheet.h"
#include "main/check_panel.h"
#include "main/parts_table.h"
#include "main/plot_controls.h"
#include "main/real_parts_panel.h"
#include "main/response_plot_view.h"
#include "main/schematic_view.h"
#include "main/specification_panel.h"

namespace quarnel {

namespace {

QString JoinLines(const std::vector<std::string>& lines, const char* between) {
  QStringList texts;
  for (const std::string& line : lines)
    texts << QString::fromStdString(line);
  return texts.join(QString::fromLatin1(between));
}

}  // namespace

DesignWindow::DesignWindow(QWidget* parent) : QMainWindow(parent), chooser_(this) {
  setObjectName(QStringLiteral("DesignWindow"));
  setWindowTitle(tr("拡張設計"));
  BuildWidgets();
  BuildMenu();
  Connect();
  LoadSettings();
  ShowDesign();
}

DesignWindow::~DesignWindow() {
  SaveSettings();
}

// A handler that shows its error in a box instead of letting it reach the
// event loop.
template <typename Work>
void DesignWindow::Guarded(Work work) {
  try {
    work();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

void DesignWindow::BuildWidgets() {
  // Left: the specification and the parts as built, scrolling when the
  // window is short.
  spec_ = new SpecificationPanel;
  real_ = new RealPartsPanel;
  auto* left = new QWidget;
  auto* left_box = new QVBoxLayout(left);
  left_box->setContentsMargins(0, 0, 0, 0);
  left_box->addWidget(spec_);
  left_box->addWidget(real_);
  left_box->addStretch();
  auto* left_area = new QScrollArea;
  left_area->setObjectName(QStringLiteral("AreaSpecification"));
  left_area->setWidget(left);
  left_area->setWidgetResizable(true);
  left_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  left_area->setFrameShape(QFrame::NoFrame);
  left_area->setMinimumWidth(left->sizeHint().width() + 20);

  // Right, above: the schematic.
  schematic_ = new SchematicView;
  schematic_->setObjectName(QStringLiteral("Schematic"));
  schematic_->setToolTip(tr("設計した回路 (部品名, 計算値; 標準値系列を選ぶと標準値と偏差)"));
  schematic_area_ = new QScrollArea;
  schematic_area_->setObjectName(QStringLiteral("AreaSchematic"));
  schematic_area_->setWidget(schematic_);
  schematic_area_->setWidgetResizable(true);
  schematic_area_->setMinimumHeight(160);

  // Right, below: the plot with its display, beside the parts, the check
  // and the results lines.
  plot_ = new ResponsePlotView;
  plot_->setObjectName(QStringLiteral("PlotView"));
  plot_->setMinimumSize(300, 220);
  plot_->setToolTip(
      tr("ホイール: マウスの位置を中心に拡大縮小   ドラッグ: 移動   右クリック: ひとつ前の表示"));
  cursor_ = new QLabel(QStringLiteral(" "));
  cursor_->setObjectName(QStringLiteral("LabelCursor"));
  cursor_->setToolTip(tr("マウスの位置の周波数と各特性の値"));
  cursor_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  display_ = new PlotControls(PlotControls::Set::Compact);
  auto* plot_box = new QWidget;
  auto* plot_layout = new QVBoxLayout(plot_box);
  plot_layout->setContentsMargins(0, 0, 0, 0);
  plot_layout->addWidget(plot_, 1);
  plot_layout->addWidget(cursor_);
  plot_layout->addWidget(display_);

  parts_ = new PartsTable;
  parts_->setObjectName(QStringLiteral("TableParts"));
  // Tab leaves the table instead of walking its cells.
  parts_->setTabKeyNavigation(false);
  check_ = new CheckPanel;
  check_->setObjectName(QStringLiteral("LabelCheck"));
  auto* check_area = new QScrollArea;
  check_area->setWidget(check_);
  check_area->setWidgetResizable(true);
  lines_ = new QPlainTextEdit;
  lines_->setObjectName(QStringLiteral("TextLines"));
  lines_->setReadOnly(true);
  lines_->setTabChangesFocus(true);
  lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  lines_->setToolTip(tr("主画面の計算結果と同じ次数の報告と素子値"));
  QFont fixed = lines_->font();
  fixed.setStyleHint(QFont::Monospace);
  fixed.setFamily(QStringLiteral("monospace"));
  lines_->setFont(fixed);
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("TabsResults"));
  tabs_->addTab(parts_, tr("部品表(&I)"));
  tabs_->addTab(check_area, tr("判定(&J)"));
  tabs_->addTab(lines_, tr("計算結果(&0)"));

  auto* below = new QSplitter(Qt::Horizontal);
  below->setObjectName(QStringLiteral("SplitBelow"));
  below->addWidget(plot_box);
  below->addWidget(tabs_);
  below->setStretchFactor(0, 3);
  below->setStretchFactor(1, 2);
  below->setChildrenCollapsible(false);
  auto* right = new QSplitter(Qt::Vertical);
  right->setObjectName(QStringLiteral("SplitRight"));
  right->addWidget(schematic_area_);
  right->addWidget(below);
  right->setStretchFactor(0, 2);
  right->setStretchFactor(1, 3);
  right->setChildrenCollapsible(false);

  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  row->addWidget(left_area);
  row->addWidget(right, 1);
  setCentralWidget(central);

  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("LabelStatus"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addWidget(status_, 1);
  auto* print = new QPushButton(tr("印刷"));
  print->setObjectName(QStringLiteral("ButtonPrintSheet"));
  print->setToolTip(
      tr("製作用シート (A4 1枚: 仕様, 回路図, 部品表, 特性, 判定, 歩留まり) を印刷 (Ctrl+P)"));
  print->setAutoDefault(false);
  auto* pdf = new QPushButton(tr("PDF保存"));
  pdf->setObjectName(QStringLiteral("ButtonSheetPdf"));
  pdf->setToolTip(tr("製作用シートを PDF に保存 (Ctrl+S)"));
  pdf->setAutoDefault(false);
  statusBar()->addPermanentWidget(print);
  statusBar()->addPermanentWidget(pdf);
  sheet_buttons_ = {print, pdf};
  connect(print, &QPushButton::clicked, this, [this] { Guarded([this] { PrintSheet(); }); });
  connect(pdf, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      SaveWithDialog(PlotSaveKind(PlotFileFormat::Pdf),
                     [this](const QString& path) { return SaveSheetPdf(path); });
    });
  });

  const auto show_error = [this](const QString& text) { ShowError(text); };
  display_->Bind(
      &model_.Response(), plot_, cursor_, [this] { ShowModel(); }, show_error);
  real_->Bind(
      &model_.Response(), [this] { ShowModel(); }, show_error);
  resize(1100, 760);
}

void DesignWindow::BuildMenu() {
  QMenu* file = menuBar()->addMenu(tr("ファイル(&F)"));
  const auto add = [this](QMenu* menu, const char* key, const QString& text,
                          const QKeySequence& keys, auto work) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(key));
    if (!keys.isEmpty()) action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, work] { Guarded(work); });
    actions_[key] = action;
    return action;
  };
  add(file, "ActionPrint", tr("製作用シートを印刷(&P)..."), QKeySequence(Qt::CTRL | Qt::Key_P),
      [this] { PrintSheet(); });
  add(file, "ActionSheetPdf", tr("製作用シートを PDF 保存(&D)..."),
      QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        SaveWithDialog(PlotSaveKind(PlotFileFormat::Pdf),
                       [this](const QString& path) { return SaveSheetPdf(path); });
      });
  file->addSeparator();
  QMenu* schematic = file->addMenu(tr("回路図を保存(&S)"));
  QMenu* plot = file->addMenu(tr("特性グラフを保存(&G)"));
  const struct {
    PlotFileFormat format;
    const char* schematic_key;
    const char* plot_key;
    const char* text;
  } pictures[] = {{PlotFileFormat::Svg, "ActionSchematicSvg", "ActionPlotSvg", "SVG..."},
                  {PlotFileFormat::Png, "ActionSchematicPng", "ActionPlotPng", "PNG..."},
                  {PlotFileFormat::Pdf, "ActionSchematicPdf", "ActionPlotPdf", "PDF..."}};
  for (const auto& p : pictures) {
    const PlotFileFormat format = p.format;
    add(schematic, p.schematic_key, QString::fromLatin1(p.text), {}, [this, format] {
      SaveWithDialog(PlotSaveKind(format),
                     [this, format](const QString& path) { return ExportSchematic(path, format); });
    });
    add(plot, p.plot_key, QString::fromLatin1(p.text), {}, [this, format] {
      SaveWithDialog(PlotSaveKind(format),
                     [this, format](const QString& path) { return ExportPlot(path, format); });
    });
  }
  file->addSeparator();
  const struct {
    DataFile file;
    const char* key;
    QString text;
  } data[] = {
      {DataFile::Csv, "ActionCsv", tr("掃引を CSV に保存(&C)...")},
      {DataFile::Touchstone, "ActionTouchstone", tr("S パラメータを Touchstone に保存(&T)...")},
      {DataFile::Spice, "ActionSpice", tr("回路を SPICE ネットリストに保存(&N)...")},
      {DataFile::Json, "ActionJson", tr("設計を JSON に保存(&J)...")}};
  for (const auto& d : data) {
    const DataFile kind = d.file;
    add(file, d.key, d.text, {}, [this, kind] {
      const SaveKind save = kind == DataFile::Csv ? DataSaveKind(DataFileFormat::Csv)
                            : kind == DataFile::Touchstone
                                ? DataSaveKind(DataFileFormat::Touchstone)
                            : kind == DataFile::Spice
                                ? DataSaveKind(DataFileFormat::Spice)
                                : SaveKind{tr("設計を JSON に保存"), tr("JSON (*.json)"), ".json"};
      SaveWithDialog(save, [this, kind](const QString& path) { return ExportData(path, kind); });
    });
  }
  file->addSeparator();
  add(file, "ActionClose", tr("閉じる(&W)"), QKeySequence(Qt::CTRL | Qt::Key_W),
      [this] { close(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void DesignWindow::Connect() {
  connect(spec_, &SpecificationPanel::OrderChosen, this, [this](std::optional<std::int32_t> order) {
    Guarded([&] {
      model_.SetOrder(order);
      ShowDesign();
    });
  });
  connect(spec_, &SpecificationPanel::LoadEdited, this, [this](const QString& text) {
    Guarded([&] {
      model_.SetLoadText(text.toStdString());
      ShowDesign();
    });
  });
  connect(spec_, &SpecificationPanel::CouplingChosen, this,
          [this](std::optional<CouplingTopology> coupling) {
            Guarded([&] {
              model_.SetCoupling(coupling);
              ShowDesign();
            });
          });
  connect(spec_, &SpecificationPanel::ResonatorEdited, this, [this](const QString& text) {
    Guarded([&] {
      model_.SetResonatorText(text.toStdString());
      ShowDesign();
    });
  });
  connect(spec_, &SpecificationPanel::SelectionsChosen, this, [this](const Selections& selections) {
    Guarded([&] {
      model_.Select(selections);
      ShowDesign();
    });
  });
  connect(spec_, &SpecificationPanel::DualChosen, this, [this](bool dual) {
    Guarded([&] {
      model_.SetDual(dual);
      ShowDesign();
    });
  });
  connect(spec_, &SpecificationPanel::FieldEdited, this, [this](Field field, const QString& text) {
    Guarded([&] {
      model_.EditField(field, text.toStdString());
      ShowDesign();
    });
  });
  connect(spec_, &SpecificationPanel::FieldLeft, this, [this](Field field) {
    if (model_.EditedField() != field) return;
    model_.EndEdit();
    spec_->ShowModel(model_);
  });
  connect(real_, &RealPartsPanel::TolerancesChanged, this,
          [this] { model_.SetTolerances(real_->Tolerances()); });
}

void DesignWindow::Start(const Selections& selections, bool dual,
                         const std::map<Field, std::string>& texts) {
  Guarded([&] {
    model_.Start(selections, dual, texts);
    ShowDesign();
  });
}

// --- Showing the model --------------------------------------------------------

void DesignWindow::ShowDesign() {
  // A run for the earlier design would show a stale spread.
  real_->DiscardRun();
  display_->ForgetCursor();
  ShowModel(model_.Response().DefaultView());
}

void DesignWindow::ShowModel(const std::optional<PlotView>& view) {
  const ResponseModel& response = model_.Response();
  spec_->ShowModel(model_);
  plot_->ShowModel(response, display_->RightAxis(), view);
  parts_->ShowParts(response.Parts());
  check_->ShowCheck(response);
  schematic_->ShowCircuit(response.HasDesign() ? std::optional(response.Circuit()) : std::nullopt,
                          model_.SchematicLabels());
  lines_->setPlainText(JoinLines(model_.Lines(), "\n"));
  display_->UpdateButtons();
  real_->UpdateButtons();
  for (const auto& [key, action] : actions_) {
    if (key != "ActionClose") action->setEnabled(response.HasDesign());
  }
  for (QPushButton* button : sheet_buttons_)
    button->setEnabled(response.HasDesign());
  ShowStatus();
}

void DesignWindow::ShowStatus() {
  QString text;
  switch (model_.Status()) {
    case DesignStatus::Incomplete:
      text = tr("仕様が未完成です: ");
      break;
    case DesignStatus::Refused:
      text = tr("設計できません: ");
      break;
    case DesignStatus::Listed:
      text = model_.Response().HasDesign()
                 ? tr("%1次の回路を設計しました").arg(DisplayedOrder(model_.Response().Circuit()))
                 : tr("回路を解析できません");
      if (!model_.Messages().empty()) text += tr("  注意: ");
      break;
  }
  text += JoinLines(model_.Messages(), "  ").replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  status_->setText(text);
}

QString DesignWindow::StatusText() const {
  return status_->text();
}

// --- Files and printing -------------------------------------------------------

void DesignWindow::SetMessageFunction(MessageFunction show) {
  show_message_ = std::move(show);
}

void DesignWindow::SetFileDialogFunction(FileDialogFunction choose) {
  chooser_.SetDialogFunction(std::move(choose));
}

void DesignWindow::SetPrintDialogFunction(PrintDialogFunction choose) {
  print_dialog_ = std::move(choose);
}

void DesignWindow::ShowError(const QString& text) {
  if (show_message_) {
    show_message_(text);
    return;
  }
  QMessageBox::critical(this, windowTitle(), text);
}

void DesignWindow::SaveWithDialog(const SaveKind& kind,
                                  const std::function<bool(const QString&)>& save) {
  if (!model_.Response().HasDesign()) return;
  const QString path = chooser_.Choose(kind, model_.FileStem());
  if (!path.isEmpty()) save(path);
}

bool DesignWindow::SaveSheetPdf(const QString& path) {
  const bool written = model_.Response().HasDesign() && WriteWhole(path, [this](QIODevice& file) {
                         return WriteBuildSheetPdf(file, model_, *plot_);
                       });
  if (!written) ShowError(tr("ファイル %1 に書き込めませんでした。").arg(path));
  return written;
}

bool DesignWindow::ExportSchematic(const QString& path, PlotFileFormat format) {
  const QString title =
      windowTitle() + QStringLiteral(" ") + QString::fromStdString(model_.Sheet().title);
  const bool written = schematic_->HasCircuit() && WriteWhole(path, [&](QIODevice& file) {
                         return schematic_->Export(file, format, kSchematicWidth, title);
                       });
  if (!written) ShowError(tr("ファイル %1 に書き込めませんでした。").arg(path));
  return written;
}

bool DesignWindow::ExportPlot(const QString& path, PlotFileFormat format) {
  const bool written =
      model_.Response().HasDesign() && WriteWhole(path, [&](QIODevice& file) {
        return plot_->Export(file, format,
                             format == PlotFileFormat::Pdf ? kPlotPdfSize : kPlotImageSize,
                             windowTitle() + QStringLiteral(" ") + plot_->Title());
      });
  if (!written) ShowError(tr("ファイル %1 に書き込めませんでした。").arg(path));
  return written;
}

bool DesignWindow::ExportData(const QString& path, DataFile file) {
  if (!model_.Response().HasDesign()) return false;
  std::ostringstream text;
  try {
    switch (file) {
      case DataFile::Csv:
        model_.Response().WriteData(text, DataFileFormat::Csv);
        break;
      case DataFile::Touchstone:
        model_.Response().WriteData(text, DataFileFormat::Touchstone);
        break;
      case DataFile::Spice:
        model_.Response().WriteData(text, DataFileFormat::Spice);
        break;
      case DataFile::Json:
        model_.WriteJson(text);
        break;
    }
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return false;
  }
  const bool written = WriteWhole(path, text.str());
  if (!written) ShowError(tr("ファイル %1 に書き込めませんでした。").arg(path));
  return written;
}

void DesignWindow::PrintSheet() {
  if (!model_.Response().HasDesign()) return;
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_->setPageSize(QPageSize(QPageSize::A4));
  printer_->setPageOrientation(QPageLayout::Portrait);
  const bool go = print_dialog_ ? print_dialog_(*printer_)
                                : QPrintDialog(printer_.get(), this).exec() == QDialog::Accepted;
  if (!go) return;
  PrintBuildSheet(*printer_, model_, *plot_);
}

// --- Settings ---------------------------------------------------------------
// The display choices and the size; the design comes from the main window.

void DesignWindow::LoadSettings() {
  display_->LoadSettings(*this, QStringLiteral("DesignWindow"));
}

void DesignWindow::SaveSettings() const {
  display_->SaveSettings(*this, QStringLiteral("DesignWindow"));
}

void DesignWindow::closeEvent(QCloseEvent* event) {
  real_->CancelRun();
  SaveSettings();
  QMainWindow::closeEvent(event);
}

}  // namespace quarnel
