// The response window: the plot of the listed ladder against its
// specification, the parts, the check of the band edges for the ideal and
// the real circuit, the Monte Carlo run and the exports. It wires the model
// (main/response_model.h) to the widgets that show it (the plot, the parts
// table, the check panel) and to its controls.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "filtertf/monte_carlo.h"
#include "filtertf/real_filter.h"
#include "filtertf/synthesis.h"
#include "main/design_state.h"
#include "main/file_saving.h"
#include "main/response_model.h"

class QFileDialog;

namespace Ui {
class ResponseWindow;
}

namespace quarnel {

class CheckPanel;
class PartsTable;
class PlotControls;
class RealPartsPanel;
class ResponsePlotView;

class ResponseWindow : public QWidget {
  Q_OBJECT

 public:
  using PlotFormat = PlotFileFormat;
  using DataFormat = DataFileFormat;

  // The sizes of the exported plots: pixels for PNG and SVG, points for
  // the PDF page (A4 landscape).
  static constexpr QSize kImageSize{1200, 800};
  static constexpr QSize kPdfSize{842, 595};

  // Shows an error and returns when the user has closed it.
  using MessageFunction = std::function<void(const QString&)>;
  using FileDialogFunction = quarnel::FileDialogFunction;

  explicit ResponseWindow(QWidget* parent = nullptr);
  ~ResponseWindow() override;

  // The design to plot: the state that the last calculation left and the
  // listing it wrote; without a listing there is nothing to plot.
  void SetDesign(const DesignState& state, const std::optional<Listing>& listing);
  bool HasDesign() const { return model_.HasDesign(); }

  // Writes the plot, laid out at its own size, to `path`; on failure an
  // error box names the file and nothing is left at `path`.
  bool ExportPlot(const QString& path, PlotFormat format);
  // Writes the sweep of the shown range of the circuit shown (the real one
  // when there is one) as quarnel-calc writes it; the same error handling.
  bool ExportData(const QString& path, DataFormat format);

  void SetMessageFunction(MessageFunction show);
  void SetFileDialogFunction(FileDialogFunction choose);
  // The save dialog the export buttons open: Japanese dates, columns wide
  // enough, the design's file name offered.
  QFileDialog* CreateSaveDialog(const QString& caption, const QString& filter,
                                const QString& suggested);

  const ResponseModel& Model() const { return model_; }
  ResponsePlotView* PlotWidget() const { return plot_; }
  const PlotRange& Range() const { return model_.Range(); }
  QString CheckText() const;
  QString CursorText() const;
  QString ProgressText() const;
  // The Monte Carlo run of the tolerances: started, running, its result.
  void StartMonteCarlo();
  bool MonteCarloRunning() const;
  // The yield optimisation ("歩留まり最適化") and its answer.
  void StartOptimization();
  bool OptimizationRunning() const;
  const std::optional<YieldOptimization>& Optimization() const { return model_.Optimization(); }
  const std::optional<MonteCarloResult>& MonteCarlo() const { return model_.MonteCarlo(); }
  // Moves the cursor to `frequency` as the mouse would.
  void ShowCursorAt(double frequency);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  template <typename Work>
  auto Guarded(Work work);
  void Connect();
  void LoadSettings();
  void SaveSettings() const;

  // The plot, the parts, the check and the fields after the model changed.
  void ShowModel();
  void ExportPlotWithDialog(PlotFormat format);
  void ExportDataWithDialog(DataFormat format);
  void UpdateButtons();
  void ShowError(const QString& text);

  std::unique_ptr<Ui::ResponseWindow> ui_;
  ResponsePlotView* plot_ = nullptr;
  PartsTable* parts_ = nullptr;
  CheckPanel* check_ = nullptr;
  PlotControls* display_ = nullptr;
  RealPartsPanel* real_ = nullptr;
  MessageFunction show_message_;
  SaveChooser chooser_;
  bool placed_ = false;

  ResponseModel model_;
};

}  // namespace quarnel
