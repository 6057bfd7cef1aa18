// The design window ("拡張設計"): the specification typed with every
// approximation of the one table, the schematic drawn from the designed
// circuit with its values, the response window's plot, the parts table and
// check, all following each edit; the build sheet printed or saved as PDF,
// and the files of the design. It wires the model (main/design_model.h) to
// its widgets; it starts from the main window's design and never touches
// the main window.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/design_model.h"
#include "main/file_saving.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace quarnel {

class CheckPanel;
class PartsTable;
class PlotControls;
class RealPartsPanel;
class ResponsePlotView;
class SchematicView;
class SpecificationPanel;

class DesignWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The exported pictures: pixels for PNG and SVG (the schematic's width;
  // its height follows), points for the plot's PDF page.
  static constexpr QSize kPlotImageSize{1200, 800};
  static constexpr QSize kPlotPdfSize{842, 595};
  static constexpr int kSchematicWidth = 1000;

  enum class DataFile : std::uint8_t { Csv, Touchstone, Spice, Json };

  // Shows an error and returns when the user has closed it.
  using MessageFunction = std::function<void(const QString&)>;
  // Lets the user choose the printer for the build sheet; true to print.
  using PrintDialogFunction = std::function<bool(QPrinter& printer)>;

  explicit DesignWindow(QWidget* parent = nullptr);
  ~DesignWindow() override;

  // Starts from a design: the selections, the dual form and the box texts.
  void Start(const Selections& selections, bool dual, const std::map<Field, std::string>& texts);

  void SetMessageFunction(MessageFunction show);
  void SetFileDialogFunction(FileDialogFunction choose);
  void SetPrintDialogFunction(PrintDialogFunction choose);

  const DesignModel& Model() const { return model_; }
  SpecificationPanel* Specification() const { return spec_; }
  SchematicView* Schematic() const { return schematic_; }
  ResponsePlotView* PlotWidget() const { return plot_; }
  PartsTable* Parts() const { return parts_; }
  RealPartsPanel* RealParts() const { return real_; }
  QString StatusText() const;

  // The files, written whole or not at all; on failure an error box names
  // the file. The build sheet is one A4 page.
  bool SaveSheetPdf(const QString& path);
  bool ExportSchematic(const QString& path, PlotFileFormat format);
  bool ExportPlot(const QString& path, PlotFileFormat format);
  bool ExportData(const QString& path, DataFile file);
  // Prints the build sheet after the print dialog.
  void PrintSheet();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWidgets();
  void BuildMenu();
  void Connect();
  void LoadSettings();
  void SaveSettings() const;
  template <typename Work>
  void Guarded(Work work);

  // After a calculation: everything shown anew, the plot at its default view.
  void ShowDesign();
  // After the model's range or parts changed: the view stays (or becomes
  // `view`).
  void ShowModel(const std::optional<PlotView>& view = std::nullopt);
  void ShowStatus();
  void SaveWithDialog(const SaveKind& kind, const std::function<bool(const QString&)>& save);
  void ShowError(const QString& text);

  DesignModel model_;
  SpecificationPanel* spec_ = nullptr;
  RealPartsPanel* real_ = nullptr;
  SchematicView* schematic_ = nullptr;
  QScrollArea* schematic_area_ = nullptr;
  ResponsePlotView* plot_ = nullptr;
  QLabel* cursor_ = nullptr;
  PlotControls* display_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  PartsTable* parts_ = nullptr;
  CheckPanel* check_ = nullptr;
  QPlainTextEdit* lines_ = nullptr;
  QLabel* status_ = nullptr;
  std::map<std::string, QAction*> actions_;
  // 印刷 and PDF保存, enabled with a design as the file menu's actions are.
  std::vector<QPushButton*> sheet_buttons_;

  MessageFunction show_message_;
  PrintDialogFunction print_dialog_;
  SaveChooser chooser_;
  std::unique_ptr<QPrinter> printer_;
};

}  // namespace quarnel
