// The response window: the loss of the listed ladder against its
// specification, with return loss or group delay on a second axis, a cursor
// that reads every curve, rubber-band zoom, the check of the band edges and
// the export of the plot.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/monte_carlo.h"
#include "filtertf/real_filter.h"
#include "filtertf/response_plot.h"
#include "filtertf/synthesis.h"
#include "main/background_run.h"
#include "main/design_state.h"

class QAreaSeries;
class QChart;
class QChartView;
class QGraphicsLineItem;
class QLineSeries;

namespace Ui {
class ResponseWindow;
}

namespace quarnel {

class ResponseWindow : public QWidget {
  Q_OBJECT

 public:
  enum class PlotFormat { Png, Svg, Pdf };
  enum class DataFormat { Csv, Touchstone, Spice };
  enum class RightAxis { None, ReturnLoss, GroupDelay };

  // Shows an error and returns when the user has closed it.
  using MessageFunction = std::function<void(const QString&)>;
  // Asks for the file to write; an empty text cancels.
  using FileDialogFunction = std::function<QString(const QString& caption, const QString& filter)>;

  explicit ResponseWindow(QWidget* parent = nullptr);
  ~ResponseWindow() override;

  // The design to plot: the state that the last calculation left and the
  // listing it wrote; without a listing there is nothing to plot.
  void SetDesign(const DesignState& state, const std::optional<Listing>& listing);
  bool HasDesign() const { return circuit_.has_value(); }

  // Writes the plot to `path`; on failure an error box names the file and
  // nothing is left at `path`.
  bool ExportPlot(const QString& path, PlotFormat format);
  // Writes the sweep of the shown range (the start, stop and number of
  // points of the fields, spaced as the axis) of the circuit shown (the real
  // one when chosen) as quarnel-calc writes it; the same error handling.
  // The SPICE netlist carries quarnel-calc's own AC card (a decade beyond
  // the band edges), as --spice writes it without --sweep.
  bool ExportData(const QString& path, DataFormat format);

  void SetMessageFunction(MessageFunction show);
  void SetFileDialogFunction(FileDialogFunction choose);

  // What is plotted, for the checks of the window.
  QChart* Chart() const { return chart_; }
  QLineSeries* IdealLossSeries() const { return loss_series_; }
  // The loss of the real circuit (preferred values, Q), when one is chosen.
  QLineSeries* RealLossSeries() const { return real_series_; }
  const std::vector<MaskRegion>& Mask() const { return mask_; }
  const PlotRange& Range() const { return range_; }
  QString CheckText() const;
  QString CursorText() const;
  // The Monte Carlo run of the tolerances: started, running, its result.
  void StartMonteCarlo();
  bool MonteCarloRunning() const { return monte_carlo_.Running(); }
  const std::optional<MonteCarloResult>& MonteCarlo() const { return mc_result_; }
  QAreaSeries* EnvelopeSeries() const { return envelope_; }
  // Moves the cursor to `frequency` as the mouse would.
  void ShowCursorAt(double frequency);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  template <typename Work>
  auto Guarded(Work work);
  void Connect();
  void LoadSettings();
  void SaveSettings() const;

  bool Logarithmic() const;
  RightAxis ChosenRightAxis() const;
  void ResetRange();
  void ApplyRange();
  void ShowRangeFields();
  void ClearPlot();
  void Replot();
  void PlotNothing();
  void PlotDesign();
  void AddMask(double bottom, double top);
  void AddBandEdges(double bottom, double top);
  void AddRightAxis();
  // The real circuit of the chosen series and Q, or none when the parts
  // are ideal; an unreadable Q is reported and plots none.
  std::optional<RealFilterOptions> ReadRealOptions();
  void AddRealCurve();
  // The parts of the listed ladder, rounded to the chosen series.
  void FillPartsTable();
  void AddEnvelope();
  void StopMonteCarlo();
  void MonteCarloDone(MonteCarloResult result);
  void ResetZoom();
  void ShowCheck();
  // "直流" for 0 Hz, else the frequency with its unit.
  static QString FrequencyText(double frequency);
  void MoveCursorLine(double frequency);
  void Export(PlotFormat format);
  void ExportDataWithDialog(DataFormat format);
  void ShowError(const QString& text);

  std::unique_ptr<Ui::ResponseWindow> ui_;
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QLineSeries* loss_series_ = nullptr;
  QLineSeries* real_series_ = nullptr;
  std::optional<RealFilterOptions> real_options_;
  std::optional<SpecificationCheck> real_check_;
  QGraphicsLineItem* cursor_line_ = nullptr;
  MessageFunction show_message_;
  FileDialogFunction file_dialog_;

  DesignState state_;
  std::optional<LadderCircuit> circuit_;
  PlotRange range_;
  SpecificationCheck check_;
  ResponseData data_;
  std::vector<MaskRegion> mask_;
  PlotSeries loss_, return_loss_, group_delay_;
  double delay_scale_ = 1;  // seconds to the unit of the right axis
  QString delay_unit_;
  QAreaSeries* envelope_ = nullptr;
  std::optional<MonteCarloResult> mc_result_;
  // Last, so that it ends first: its end waits for the worker.
  BackgroundRun<MonteCarloResult> monte_carlo_;
};

}  // namespace quarnel
