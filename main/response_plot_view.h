// The plot of a ResponseModel: the loss of the ideal and the real circuit,
// the Monte Carlo spread, the specification mask and the band edges, with
// return loss or group delay on a right axis whose ticks fall on the loss
// axis's grid lines. Ticks at round numbers at every zoom; the wheel zooms
// about the mouse, a drag pans, a right click steps back; one cursor line
// follows the mouse and is never exported; PNG, SVG and PDF are laid out at
// their own size. Any window that shows a design can hold one.
#pragma once

#include <QElapsedTimer>
#include <QPicture>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "main/response_model.h"

class QCustomPlot;
class QCPGraph;
class QCPItemLine;
class QCPItemRect;
class QCPTextElement;
class QIODevice;
class QWheelEvent;
class QMouseEvent;

namespace quarnel {

class ResponsePlotView : public QWidget {
  Q_OBJECT

 public:
  explicit ResponsePlotView(QWidget* parent = nullptr);
  ~ResponsePlotView() override;

  // Draws the model's curves for the right axis chosen; the view stays, or
  // becomes `view` (with no steps back), drawn once.
  void ShowModel(const ResponseModel& model, RightAxisCurve right,
                 const std::optional<PlotView>& view = std::nullopt);
  // Shows `view`; with `as_step` the view before it is kept for StepBack.
  void SetView(const PlotView& view, bool as_step);
  PlotView View() const;
  // Goes back to the view before the last zoom, pan or step; false when
  // there is none.
  bool StepBack();
  void ClearSteps();
  bool CanStepBack() const { return !steps_.empty(); }

  // The cursor line at `frequency`, hidden outside the frequency range.
  void ShowCursorAt(double frequency);
  void HideCursor();
  bool CursorShown() const;

  // Writes the plot, laid out at `size` (pixels; points for PDF), to
  // `device`; the cursor is left out. False when the device fails.
  bool Export(QIODevice& device, PlotFileFormat format, QSize size, const QString& title);
  // The plot laid out at `size` (its own pixels) without the cursor, as a
  // picture that any painter draws at any scale.
  QPicture Picture(QSize size);

  // What is drawn, for the checks of the windows.
  QCustomPlot* Plot() const { return plot_; }
  QCPGraph* IdealLossGraph() const { return ideal_; }
  QCPGraph* RealLossGraph() const { return real_; }
  QCPGraph* EnvelopeLowGraph() const { return envelope_low_; }
  QCPGraph* EnvelopeHighGraph() const { return envelope_high_; }
  QCPGraph* RightGraph() const { return right_; }
  const std::vector<QCPItemRect*>& MaskItems() const { return mask_items_; }
  QString Title() const;

 signals:
  // The user zoomed, panned or stepped back; the view is the new one.
  void ViewChanged(const quarnel::PlotView& view);
  // The mouse is over the plot at `frequency`, or has left it.
  void CursorMoved(double frequency);
  void CursorLeft();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetUpPlot();
  void OnRangeChanged();
  void AlignRightAxis();
  void Reclip();
  void PlaceItems();
  void OnMousePress(QMouseEvent* event);
  void OnMouseRelease(QMouseEvent* event);
  void OnMouseMove(QMouseEvent* event);
  void OnWheel(QWheelEvent* event);
  void ApplyView(const PlotView& view);

  QCustomPlot* plot_ = nullptr;
  QCPTextElement* title_ = nullptr;
  QCPGraph* mask_legend_ = nullptr;
  QCPGraph* ideal_ = nullptr;
  QCPGraph* real_ = nullptr;
  QCPGraph* envelope_low_ = nullptr;
  QCPGraph* envelope_high_ = nullptr;
  QCPGraph* right_ = nullptr;
  QCPItemLine* cursor_ = nullptr;
  std::vector<QCPItemRect*> mask_items_;
  std::vector<QCPItemLine*> edge_items_;

  // The model's data, kept for clipping to the view.
  ResponseCurves curves_;
  std::vector<MaskRegion> mask_;
  std::vector<double> edge_frequencies_;
  PlotSeries right_data_;
  RightAxisCurve right_choice_ = RightAxisCurve::None;
  double right_step_ = 0;
  bool logarithmic_ = true;
  bool has_design_ = false;

  std::vector<PlotView> steps_;
  PlotView before_drag_;
  bool dragging_ = false;
  QElapsedTimer last_wheel_;
  QTimer wheel_settled_;
  bool in_range_update_ = false;
};

}  // namespace quarnel
