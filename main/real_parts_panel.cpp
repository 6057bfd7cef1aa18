/*
 * Holds the choices of the real parts (preferred-value series, and Q of inductors and capacitors)
 * and the tolerances. It runs a Monte Carlo analysis or a yield optimisation of the bound
 * ResponseModel's design through two runners. Series and Q edits go to the model at once through
 * ApplyRealParts, which drops any run in progress; the tolerance widgets only report their change.
 * The two runners, monte_carlo_ and optimization_, share one progress bar and one cancel button.
 * Every end of a run passes through StopMonteCarlo, which abandons both runners and writes the
 * outcome on the bar, and a finished result is stored in the model before the shown callback
 * redraws.
 */
#include "main/real_parts_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "common/number_text.h"
#include "filtertf/preferred_values.h"
#include "main/named_widget.h"

namespace quarnel {

namespace {

// A Q as typed: blank or "∞" is lossless; otherwise a number above 0.
std::optional<double> ParseQ(const QString& text) {
  // Example: "", "∞" and "INF" give infinity, and "200" gives 200. "0", "-5" and text that does
  // not parse to a finite number give nullopt.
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
  // Two absent options are equal. Infinite Qs compare equal, so switching between blank and ∞
  // counts as no change.
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->series == b->series && a->q_inductor == b->q_inductor &&
         a->q_capacitor == b->q_capacitor;
}

}  // namespace

// Each runner gets a callback that writes permille into the bar, one for its result, and one for
// an error. An error from either run stops both runners and marks the bar before the message is
// shown.
RealPartsPanel::RealPartsPanel(QWidget* parent)
    : QGroupBox(tr("実回路"), parent),
      monte_carlo_(
          this, [this](int permille) { progress_->setValue(permille); },
          [this](MonteCarloResult result) { MonteCarloDone(std::move(result)); },
          [this](const std::string& error) {
            StopMonteCarlo(RunEnd::Failed);
            if (error_) error_(QString::fromStdString(error));
          }),
      optimization_(
          this, [this](int permille) { progress_->setValue(permille); },
          [this](OptimizationOutcome outcome) { OptimizationDone(std::move(outcome)); },
          [this](const std::string& error) {
            StopMonteCarlo(RunEnd::Failed);
            if (error_) error_(QString::fromStdString(error));
          }) {
  setObjectName(QStringLiteral("GroupReal"));
  // Item 0 is none, and item i is kAllPreferredSeries[i - 1], which ReadRealOptions relies on.
  series_ = Named(new QComboBox, "ComboSeries", tr("部品を丸める標準値系列 (IEC 60063)"));
  series_->addItem(tr("なし"));
  for (const PreferredSeries s : kAllPreferredSeries)
    series_->addItem(QString::fromLatin1(SeriesName(s)));
  q_inductor_ =
      Named(new QLineEdit(QStringLiteral("∞")), "EditQL",
            tr("インダクタの無負荷Q (空欄または ∞ で無損失; Enter か他の欄へ移ると適用)"));
  q_capacitor_ =
      Named(new QLineEdit(QStringLiteral("∞")), "EditQC",
            tr("コンデンサの無負荷Q (空欄または ∞ で無損失; Enter か他の欄へ移ると適用)"));
  tol_inductor_ = Named(new QDoubleSpinBox, "SpinTolL", tr("インダクタの許容差 (±%)"));
  tol_capacitor_ = Named(new QDoubleSpinBox, "SpinTolC", tr("コンデンサの許容差 (±%)"));
  // Tolerances are in percent, 0 to 100, with 5 by default.
  for (QDoubleSpinBox* tol : {tol_inductor_, tol_capacitor_}) {
    tol->setMaximum(100);
    tol->setValue(5);
  }
  distribution_ =
      Named(new QComboBox, "ComboDistribution", tr("部品値の分布 (正規分布は σ = 許容差/3)"));
  distribution_->addItems({tr("一様"), tr("正規")});
  trials_ = Named(new QSpinBox, "SpinTrials", tr("モンテカルロの試行数"));
  trials_->setRange(1, 1000000);
  trials_->setValue(1000);
  seed_ = Named(new QSpinBox, "SpinSeed", tr("乱数の種 (同じ種なら同じ結果)"));
  seed_->setRange(0, 2147483647);
  seed_->setValue(1);
  run_ = NamedButton(tr("モンテカルロ(&G)"), "ButtonRunMC",
                     tr("許容差による損失のばらつき (5〜95 %) と歩留まりを計算します"));
  optimize_ = NamedButton(tr("歩留まり最適化(&O)"), "ButtonOptimize",
                          tr("標準値系列・Q・許容差で歩留まりが最大になる部品表を探します"));
  cancel_ = NamedButton(tr("中止(&X)"), "ButtonCancelMC",
                        tr("計算中のモンテカルロまたは歩留まり最適化を中止します"));
  cancel_->setEnabled(false);
  progress_ = Named(new QProgressBar, "ProgressMC", tr("モンテカルロの進み具合と結果"));
  // The bar counts in permille to match the runs' progress. Its empty format hides the text until
  // a run starts.
  progress_->setMaximum(1000);
  progress_->setValue(0);
  progress_->setFormat(QString());

  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("GridReal"));
  grid->setVerticalSpacing(3);
  // Each row puts a label, made the buddy of its field for the mnemonic, in column 0 and the field
  // in column 1. The run buttons and the bar take the two rows after them.
  const struct {
    QString text;
    const char* name;
    QWidget* field;
  } rows[] = {
      {tr("標準値系列(&E)"), "LabelSeries", series_},
      {tr("Q (L)(&L)"), "LabelQL", q_inductor_},
      {tr("Q (C)(&Q)"), "LabelQC", q_capacitor_},
      {tr("許容差 L (%)(&5)"), "LabelTolL", tol_inductor_},
      {tr("許容差 C (%)(&6)"), "LabelTolC", tol_capacitor_},
      {tr("分布(&7)"), "LabelDistribution", distribution_},
      {tr("試行数(&8)"), "LabelTrials", trials_},
      {tr("シード(&9)"), "LabelSeed", seed_},
  };
  int row = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(r.text);
    label->setObjectName(QString::fromLatin1(r.name));
    label->setBuddy(r.field);
    grid->addWidget(label, row, 0);
    grid->addWidget(r.field, row, 1);
    ++row;
  }
  grid->addWidget(run_, row, 0);
  grid->addWidget(optimize_, row, 1);
  grid->addWidget(cancel_, row + 1, 0);
  grid->addWidget(progress_, row + 1, 1);

  // Series and Q changes apply at once, a Q box on Enter or on leaving it. Tolerance,
  // distribution, trial and seed changes only go to TolerancesChanged.
  connect(series_, &QComboBox::currentIndexChanged, this, [this] { ApplyRealParts(); });
  connect(q_inductor_, &QLineEdit::editingFinished, this, [this] { ApplyRealParts(); });
  connect(q_capacitor_, &QLineEdit::editingFinished, this, [this] { ApplyRealParts(); });
  connect(run_, &QPushButton::clicked, this, [this] { StartMonteCarlo(); });
  connect(optimize_, &QPushButton::clicked, this, [this] { StartOptimization(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { StopMonteCarlo(RunEnd::Cancelled); });
  for (QDoubleSpinBox* tol : {tol_inductor_, tol_capacitor_})
    connect(tol, &QDoubleSpinBox::valueChanged, this, &RealPartsPanel::TolerancesChanged);
  connect(distribution_, &QComboBox::currentIndexChanged, this, &RealPartsPanel::TolerancesChanged);
  connect(trials_, &QSpinBox::valueChanged, this, &RealPartsPanel::TolerancesChanged);
  connect(seed_, &QSpinBox::valueChanged, this, &RealPartsPanel::TolerancesChanged);
}

RealPartsPanel::~RealPartsPanel() = default;

void RealPartsPanel::Bind(ResponseModel* model, Shown shown, Error error) {
  model_ = model;
  shown_ = std::move(shown);
  error_ = std::move(error);
}

std::optional<RealFilterOptions> RealPartsPanel::ReadRealOptions() {
  const std::optional<double> ql = ParseQ(q_inductor_->text());
  const std::optional<double> qc = ParseQ(q_capacitor_->text());
  // An unreadable Q shows the error and returns nullopt, the same value as ideal parts, so
  // ApplyRealParts compares and stores it as no real parts.
  if (!ql || !qc) {
    if (error_) error_(tr("Q は 0 より大きい数か ∞ を入力してください。"));
    return std::nullopt;
  }
  RealFilterOptions options;
  const int series = series_->currentIndex();
  // Index 0 leaves the series unset.
  if (series > 0) options.series = kAllPreferredSeries[series - 1];
  options.q_inductor = *ql;
  options.q_capacitor = *qc;
  // No rounding and two lossless parts mean ideal parts, so the model gets nullopt rather than
  // options that change nothing.
  if (!options.series && std::isinf(*ql) && std::isinf(*qc)) return std::nullopt;
  return options;
}

ToleranceChoice RealPartsPanel::Tolerances() const {
  ToleranceChoice tolerances;
  tolerances.inductor_percent = tol_inductor_->value();
  tolerances.capacitor_percent = tol_capacitor_->value();
  // Only index 1 is Normal; any other index is Uniform.
  tolerances.distribution = distribution_->currentIndex() == 1 ? ToleranceDistribution::Normal
                                                               : ToleranceDistribution::Uniform;
  tolerances.trials = trials_->value();
  // The spin box's range keeps the seed at 0 or above, so the cast keeps its value.
  tolerances.seed = static_cast<std::uint64_t>(seed_->value());
  return tolerances;
}

void RealPartsPanel::ApplyRealParts() {
  if (model_ == nullptr) return;
  const std::optional<RealFilterOptions> options = ReadRealOptions();
  // Leaving a box without a change changes nothing.
  if (SameRealOptions(options, model_->RealParts())) return;
  // A run of the former options no longer matches, so it is dropped before the model changes.
  StopMonteCarlo(RunEnd::Discarded);
  model_->SetRealParts(options);
  if (shown_) shown_();
}

void RealPartsPanel::StartMonteCarlo() {
  if (model_ == nullptr || !model_->HasDesign()) return;
  MonteCarloJob job;
  // The job is built before anything is stopped or cleared, so an exception here leaves the
  // current run and the stored results as they were.
  try {
    job = model_->MonteCarloJobFor(Tolerances());
  } catch (const std::exception& e) {
    if (error_) error_(QString::fromUtf8(e.what()));
    return;
  }
  StopMonteCarlo(RunEnd::Discarded);
  // The run is of the nearest values: an optimised part list goes.
  if (model_->Optimization()) model_->SetOptimization(std::nullopt);
  // Both the optimisation and the old Monte Carlo result are cleared and shown before the run
  // starts, so neither stays in the model while it goes on.
  model_->SetMonteCarlo(std::nullopt);
  if (shown_) shown_();
  StartProgress();
  // As quarnel-calc runs it: every core, the same sweep; the progress
  // callback only stores, from whichever thread the library calls it.
  monte_carlo_.Start([job = std::move(job)](RunControl& run) -> std::optional<MonteCarloResult> {
    MonteCarloControl control;
    control.threads = 0;
    // Permille done: 250 of 1000 trials gives 250, and a total of 0 is divided by 1 instead.
    // Returning false once stop is set asks the run to end, and a result marked cancelled becomes
    // nullopt.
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

void RealPartsPanel::StartOptimization() {
  if (model_ == nullptr || !model_->HasDesign()) return;
  OptimizationJob job;
  try {
    job = model_->OptimizationJobFor(Tolerances());
  } catch (const std::exception& e) {
    if (error_) error_(QString::fromUtf8(e.what()));
    return;
  }
  // Unlike StartMonteCarlo, only the optimisation is cleared, so a Monte Carlo result stays in the
  // model.
  StopMonteCarlo(RunEnd::Discarded);
  model_->SetOptimization(std::nullopt);
  if (shown_) shown_();
  StartProgress();
  optimization_.Start(
      [job = std::move(job)](RunControl& run) -> std::optional<OptimizationOutcome> {
        // The control keeps its default thread count here. Progress and stopping work as in the
        // Monte Carlo run.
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

void RealPartsPanel::OptimizationDone(OptimizationOutcome outcome) {
  // Both runners are stopped and the bar marked done before the outcome is stored and shown.
  StopMonteCarlo(RunEnd::Done);
  if (model_ != nullptr) model_->SetOptimization(std::move(outcome));
  if (shown_) shown_();
}

void RealPartsPanel::StartProgress() {
  // The format %p% makes the bar show its value as a percentage of its maximum of 1000.
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("%p%"));
  cancel_->setEnabled(true);
}

// Public ways to end a run: DiscardRun drops it with the discarded mark, and CancelRun marks it
// cancelled.
void RealPartsPanel::DiscardRun() {
  StopMonteCarlo(RunEnd::Discarded);
}

void RealPartsPanel::CancelRun() {
  StopMonteCarlo(RunEnd::Cancelled);
}

// Every end of a run comes here. It disables cancel and abandons both runners, whichever one ran.
void RealPartsPanel::StopMonteCarlo(RunEnd end) {
  cancel_->setEnabled(false);
  // Read before Abandon, so it tells whether a run was under way when this was called.
  const bool running = monte_carlo_.Running() || optimization_.Running();
  monte_carlo_.Abandon();
  optimization_.Abandon();
  switch (end) {
    case RunEnd::Done:
      progress_->setValue(progress_->maximum());
      progress_->setFormat(tr("完了"));
      break;
    case RunEnd::Cancelled:
      // With no run going, a cancel leaves the bar's text as it was.
      if (running) progress_->setFormat(tr("中止 (%p%)"));
      break;
    case RunEnd::Discarded:
      if (running) {
        progress_->setFormat(tr("設計変更で破棄"));
      } else {
        // A result of the earlier design: the bar starts afresh.
        progress_->setValue(0);
        progress_->setFormat(QString());
      }
      break;
    case RunEnd::Failed:
      progress_->setFormat(tr("エラー"));
      break;
  }
}

void RealPartsPanel::MonteCarloDone(MonteCarloResult result) {
  StopMonteCarlo(RunEnd::Done);
  if (model_ != nullptr) model_->SetMonteCarlo(std::move(result));
  if (shown_) shown_();
}

QString RealPartsPanel::ProgressText() const {
  // The bar's shown text, such as a percentage or the mark of how the last run ended.
  return progress_->text();
}

void RealPartsPanel::UpdateButtons() {
  // Cancel is left to StartProgress and StopMonteCarlo; only the two run buttons follow whether
  // there is a design.
  const bool design = model_ != nullptr && model_->HasDesign();
  run_->setEnabled(design);
  optimize_->setEnabled(design);
}

}  // namespace quarnel
