// The parts as built beside a plot: the preferred series, the parts' Q, the
// tolerances, the Monte Carlo run and the yield optimisation with their
// progress and cancel. It drives
// the ResponseModel it is bound to: a changed series or Q gives the model
// its real circuit, a finished run its spread, and the window is told to
// show the model again. Any window that shows a design can hold one.
#pragma once

#include <QGroupBox>
#include <functional>
#include <optional>

#include "filtertf/monte_carlo.h"
#include "filtertf/real_filter.h"
#include "main/background_run.h"
#include "main/response_model.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace quarnel {

class RealPartsPanel : public QGroupBox {
  Q_OBJECT

 public:
  // Shows the model again after the panel changed it.
  using Shown = std::function<void()>;
  // Shows an error and returns when the user has closed it.
  using Error = std::function<void(const QString&)>;

  explicit RealPartsPanel(QWidget* parent = nullptr);
  ~RealPartsPanel() override;

  void Bind(ResponseModel* model, Shown shown, Error error);

  // The series and Q chosen; none for ideal parts. An unreadable Q is
  // reported and gives none.
  std::optional<RealFilterOptions> ReadRealOptions();
  ToleranceChoice Tolerances() const;

  // The run of the tolerances on the model's design.
  void StartMonteCarlo();
  bool MonteCarloRunning() const { return monte_carlo_.Running(); }
  // The search of the part list with the best yield ("歩留まり最適化"), on
  // the same progress bar and cancel button.
  void StartOptimization();
  bool OptimizationRunning() const { return optimization_.Running(); }
  QString ProgressText() const;

  // The design changed: a run for the earlier one is dropped.
  void DiscardRun();
  // The window closes: a run ends as cancelled.
  void CancelRun();
  // The run button follows whether there is a design.
  void UpdateButtons();

 signals:
  // The tolerances, distribution, trials or seed changed.
  void TolerancesChanged();

 private:
  enum class RunEnd { Done, Cancelled, Discarded, Failed };

  void ApplyRealParts();
  void StopMonteCarlo(RunEnd end);
  void MonteCarloDone(MonteCarloResult result);
  void OptimizationDone(OptimizationOutcome outcome);
  void StartProgress();

  QComboBox* series_ = nullptr;
  QLineEdit* q_inductor_ = nullptr;
  QLineEdit* q_capacitor_ = nullptr;
  QDoubleSpinBox* tol_inductor_ = nullptr;
  QDoubleSpinBox* tol_capacitor_ = nullptr;
  QComboBox* distribution_ = nullptr;
  QSpinBox* trials_ = nullptr;
  QSpinBox* seed_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* optimize_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* progress_ = nullptr;

  ResponseModel* model_ = nullptr;
  Shown shown_;
  Error error_;
  // Last, so that it ends first: its end waits for the worker.
  BackgroundRun<MonteCarloResult> monte_carlo_;
  BackgroundRun<OptimizationOutcome> optimization_;
};

}  // namespace quarnel
