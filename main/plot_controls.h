// The display of a plot: the frequency axis (logarithmic or linear), the
// curve on the right axis (return loss or group delay), the range and its
// points, the way back from a zoom and the passband view, and the reading
// of the curves under the cursor. It drives the ResponseModel and the plot it
// is bound to, and tells the window when the model is to be shown again.
// The full set is the response window's; the compact one (axis, right axis,
// passband, back) serves a window whose plot shares the room.
#pragma once

#include <QGroupBox>
#include <functional>

#include "main/response_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quarnel {

class ResponsePlotView;

class PlotControls : public QGroupBox {
  Q_OBJECT

 public:
  enum class Set : std::uint8_t { Full, Compact };
  // Shows the model again (the plot with the right axis chosen, and
  // whatever else the window shows of it); the view stays.
  using Shown = std::function<void()>;
  using Error = std::function<void(const QString&)>;

  explicit PlotControls(Set set, QWidget* parent = nullptr);

  // The model, the plot and the label of the cursor's reading.
  void Bind(ResponseModel* model, ResponsePlotView* plot, QLabel* cursor, Shown shown, Error error);

  RightAxisCurve RightAxis() const;
  // The model's range in the fields, and the buttons for whether there is a
  // design.
  void ShowRange();
  void UpdateButtons();
  // The model's default view, with no steps back.
  void ShowDefaultView();
  // The design changed: the cursor goes.
  void ForgetCursor();
  void ShowCursorAt(double frequency);

  // The choices of the display and the size of `window`, kept under `group`
  // of the program's settings.
  void LoadSettings(QWidget& window, const QString& group);
  void SaveSettings(const QWidget& window, const QString& group) const;

 private:
  void Connect();
  void OnViewChanged(const quarnel::PlotView& view);
  void ApplyRange();
  void ShowCursorText(double frequency);
  void Refresh();

  Set set_;
  QComboBox* scale_ = nullptr;
  QComboBox* right_axis_ = nullptr;
  QLineEdit* start_ = nullptr;
  QLineEdit* stop_ = nullptr;
  QSpinBox* points_ = nullptr;
  QPushButton* apply_range_ = nullptr;
  QPushButton* reset_range_ = nullptr;
  QPushButton* reset_zoom_ = nullptr;
  QPushButton* passband_ = nullptr;

  ResponseModel* model_ = nullptr;
  ResponsePlotView* plot_ = nullptr;
  QLabel* cursor_ = nullptr;
  Shown shown_;
  Error error_;
};

}  // namespace quarnel
