// The response window as the user reaches it from the main window: opening
// it, following the calculations, what it plots and what it writes.
#include "main/response_window.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <cmath>

#include "common/number_text.h"
#include "design_run.h"
#include "filtertf/preferred_values.h"
#include "form_fixture.h"
#include "main/check_panel.h"
#include "main/parts_table.h"
#include "main/plot_axis.h"
#include "main/response_plot_view.h"

namespace quarnel::test_support {
namespace {

// Fixture for the response window, built on FormFixture, whose form_ is the main window. It adds
// helpers that open the window, read its drawn curves, find its children by object name and drive
// its plot with the wheel. errors_ receives each message the window reports, so tests count
// messages instead of meeting dialogs. dir_ is a temporary folder for exported files, removed with
// its contents when the fixture ends.
class ResponseWindowTest : public FormFixture {
 protected:
  // Clicks the main window's graph button and returns the window the form then holds. The message
  // function is replaced before any test step, so every message from the window is appended to
  // errors_. After a failed EXPECT this returns nullptr, which is why every caller asserts on the
  // result before using it.
  ResponseWindow* Open() {
    Click("ButtonGraph");
    ResponseWindow* window = form_->GraphWindow();
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
      window->SetMessageFunction([this](const QString& text) { errors_ << text; });
    }
    return window;
  }

  // The design that TypeBpfTwDesign types, through the calculation flow.
  static DesignRun BpfRun() {
    // A separate run of the same BPF, T-W, RR design on the overview band's fields, done apart
    // from the window. Tests compare the window's curves, mask and parts against this run.
    return RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR},
                     test_support::OverviewBandFields());
  }

  // Enter in a box of the main window, which takes the focus back from the
  // response window first.
  void EnterInMainWindow(const char* box, const QString& text) {
    // Tests call this after they have worked in the response window, for instance after changing
    // one of its combo boxes.
    QApplication::setActiveWindow(form_.get());
    EnterValue(box, text);
  }

  // A failing ASSERT inside this void helper returns only from the helper. The failure is
  // recorded, but the calling test goes on.
  void CalculateBpf() {
    TypeBpfTwDesign();
    Click("ButtonCalc");
    ASSERT_FALSE(MemoText().isEmpty());
  }

  // The points of a drawn curve: the frequency and the value. The drawn
  // curves are cut at the border of the plot; the points where they are cut
  // (next to a gap, or at either end) are interpolated and left out here.
  static QList<QPointF> Points(const QCPGraph* graph, bool with_cuts = false) {
    QList<QPointF> points;
    const auto data = graph->data();
    // Index 0 and index n - 1 are tested first. Because || stops at the first true operand,
    // data->at(i - 1) and data->at(i + 1) are read only for inner indices, and never past either
    // end.
    const int n = data->size();
    for (int i = 0; i < n; ++i) {
      const double y = data->at(i)->value;
      // NaN values mark the gaps, and they are left out even when with_cuts is set. Example: the
      // values 1, 2, NaN, 3, 4, 5 give the following. Index 0 is a cut. Index 1 is a cut because
      // the next value is NaN. Index 2 is skipped. Index 3 is a cut because the value before it is
      // NaN. Only index 4 is kept, and index 5 is a cut.
      if (std::isnan(y)) continue;
      const bool cut = i == 0 || i == n - 1 || std::isnan(data->at(i - 1)->value) ||
                       std::isnan(data->at(i + 1)->value);
      // The Monte Carlo test passes with_cuts = true, so the low and high envelopes keep all their
      // finite points and can be compared index by index.
      if (cut && !with_cuts) continue;
      points << QPointF(data->at(i)->key, y);
    }
    return points;
  }
  // Shorthands for the plot widget's QCustomPlot and its two loss graphs. A graph with no data
  // comes back as an empty graph, not as null, since the tests call dataCount() on it directly.
  static QCustomPlot* Plot(const ResponseWindow& window) { return window.PlotWidget()->Plot(); }
  static QCPGraph* Ideal(const ResponseWindow& window) {
    return window.PlotWidget()->IdealLossGraph();
  }
  static QCPGraph* Real(const ResponseWindow& window) {
    return window.PlotWidget()->RealLossGraph();
  }
  template <typename T = QWidget>
  static T* Child(const ResponseWindow& window, const char* name) {
    // findChild searches all descendants, not only direct children. If the name is not found, the
    // EXPECT records a failure that names the object, and nullptr is still returned to the caller.
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // A turn of the wheel over `pixel` of the plot: up zooms in.
  static void Wheel(QCustomPlot* plot, QPointF pixel, int steps) {
    // The vertical angle delta is 120 per step, which is one wheel notch in Qt's units: steps = 2
    // gives 240. A positive value is a turn away from the user. No pixel delta and no scroll phase
    // are given, so the plot sees a plain mouse-wheel turn.
    QWheelEvent wheel(pixel, plot->mapToGlobal(pixel), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event synchronously, so the axis range has already changed when Wheel
    // returns.
    QApplication::sendEvent(plot, &wheel);
  }
  // Lets queued signals and posted events run, without waiting for time.
  static void Settle() {
    // Five rounds, because an event handled in one round may post another. A fixed number of
    // rounds keeps the tests fast. Work that is still running on another thread is not waited for;
    // only what it has already posted is let through.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
  }

  // Every message from the window, in the order given. Tests clear it before a step whose message
  // count they check.
  QStringList errors_;
  // Each test checks isValid() before writing into this folder.
  QTemporaryDir dir_;
};

// The button creates the window. Ctrl+G pressed in a main-window box brings the same object back
// after a close, and the key does not type into the box. Only ResponseWindow instances among the
// top-level widgets are counted.
TEST_F(ResponseWindowTest, ButtonAndShortcutOpenOneWindow) {
  // No window exists before the first click: the form creates it on demand.
  EXPECT_EQ(form_->GraphWindow(), nullptr);
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("特性グラフ"));

  // The checks below expect the same pointer back after Ctrl+G, so closing it hides the window and
  // does not destroy it.
  window->close();
  QApplication::setActiveWindow(form_.get());
  Focus("LabeledEditAp");
  QTest::keyClick(Box("LabeledEditAp"), Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(form_->GraphWindow(), window) << "the same window comes back";
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Text("LabeledEditAp"), QString()) << "Ctrl+G typed into the box";
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    windows += qobject_cast<ResponseWindow*>(w) != nullptr ? 1 : 0;
  EXPECT_EQ(windows, 1);
}

TEST_F(ResponseWindowTest, NewButtonTakesNoPlaceOfTheMainWindow) {
  ExpectButtonTakesNoPlace("ButtonGraph", QStringLiteral("特性グラフ"));
  // An exact rectangle, so any change to the main window's layout around the button shows up here.
  EXPECT_EQ(Find<QPushButton>("ButtonGraph")->geometry(), QRect(113, 248, 72, 25));
}

TEST_F(ResponseWindowTest, SaysThereIsNothingToPlotBeforeACalculation) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->HasDesign());
  EXPECT_EQ(Ideal(*window)->dataCount(), 0);
  EXPECT_TRUE(window->PlotWidget()->Title().contains(QStringLiteral("ありません")));
  // The empty chart still fills its widget.
  const QCustomPlot* plot = window->PlotWidget()->Plot();
  // The axis rect's outer rect spans the whole widget width even though no curve is drawn.
  EXPECT_EQ(plot->axisRect()->outerRect().width(), plot->width());
  // Nothing to export: the buttons say so before a dialog does.
  for (const char* name :
       {"ButtonExportPng", "ButtonExportSvg", "ButtonExportPdf", "ButtonExportCsv",
        "ButtonExportTouchstone", "ButtonExportSpice", "ButtonRunMC", "ButtonOptimize"}) {
    EXPECT_FALSE(Child<QPushButton>(*window, name)->isEnabled()) << name;
  }
  CalculateBpf();
  // After a calculation only these four buttons are checked. The SVG, PDF, Touchstone and Spice
  // buttons are not tested here.
  for (const char* name : {"ButtonExportPng", "ButtonExportCsv", "ButtonRunMC", "ButtonOptimize"})
    EXPECT_TRUE(Child<QPushButton>(*window, name)->isEnabled()) << name;
}

TEST_F(ResponseWindowTest, FollowsEveryCalculationAndPlotsTheAnalysisValues) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  ASSERT_GT(Ideal(*window)->dataCount(), 0);

  const DesignRun run = BpfRun();
  ASSERT_TRUE(run.circuit);
  // At least the points asked for over the range shown.
  const auto in_range = [window] {
    const PlotSeries& loss = window->Model().Curves().ideal_loss;
    return std::count_if(loss.x.begin(), loss.x.end(), [window](double f) {
      return f >= window->Range().start && f <= window->Range().stop;
    });
  };
  EXPECT_GE(in_range(), 2000);
  // The curves are drawn at the frequencies themselves, on either axis.
  QList<QPointF> points = Points(Ideal(*window));
  ASSERT_GE(points.size(), 500);
  // Samples about one point in a hundred, and compares each against an analysis of the reference
  // circuit at that exact frequency.
  for (qsizetype i = 0; i < points.size(); i += 97) {
    const double f = points[i].x();
    EXPECT_NEAR(points[i].y(), AnalyzeLadder(*run.circuit, f).loss_db, 1e-6) << f;
  }
  // Index 1 of ComboScale is the linear scale: the DC test below finds a range starting at 0 Hz
  // with that index.
  Child<QComboBox>(*window, "ComboScale")->setCurrentIndex(1);
  EXPECT_GE(in_range(), 2000);
  points = Points(Ideal(*window));
  ASSERT_GE(points.size(), 500);
  for (qsizetype i = 0; i < points.size(); i += 97) {
    const AnalysisPoint p = AnalyzeLadder(*run.circuit, points[i].x());
    // On this scale the check is exact equality, not a tolerance: the plotted value must be the
    // analysis value itself.
    EXPECT_EQ(points[i].y(), p.loss_db) << points[i].x();
  }
  // The scale is a saved setting, and the settings folder is shared by every test of the run.
  // Putting it back to 0 keeps later tests on the default scale.
  Child<QComboBox>(*window, "ComboScale")->setCurrentIndex(0);
  EXPECT_TRUE(window->CheckText().contains(QStringLiteral("合格")));
  // "不合格" contains "合格", so both checks are needed to tell a pass from a fail.
  EXPECT_FALSE(window->CheckText().contains(QStringLiteral("不合格")));

  // Another design through Enter: the plot follows.
  EnterInMainWindow("LabeledEditFb", "100");
  EXPECT_GT(Ideal(*window)->dataCount(), 0);
  // The new stop differs from the reference design's default range and equals the default for the
  // form's new state, so the range was recomputed and not kept.
  EXPECT_NE(window->Range().stop, DefaultPlotRange(run.state, true).stop);
  EXPECT_DOUBLE_EQ(window->Range().stop, DefaultPlotRange(form_->State(), true).stop);

  // A calculation that lists nothing leaves no stale plot.
  Type("LabeledEditAp", "");
  Click("RadioButtonWW");
  EXPECT_TRUE(MemoText().isEmpty());
  EXPECT_EQ(Ideal(*window)->dataCount(), 0);
  EXPECT_FALSE(window->HasDesign());
  EXPECT_FALSE(window->PlotWidget()->CursorShown());
}

TEST_F(ResponseWindowTest, OpenedAfterTheCalculationShowsIt) {
  CalculateBpf();
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_GT(Ideal(*window)->dataCount(), 0);
}

TEST_F(ResponseWindowTest, MaskCornersAreTheBandEdgesAndApAsAboveThePassbandMaximum) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  const DesignRun run = BpfRun();
  // The largest passband loss of the reference circuit. All three mask limits are measured from
  // it, not from 0 dB.
  const PassbandMaximum max = FindPassbandMaximum(*run.circuit, run.state);
  const DesignState& s = form_->State();
  const std::vector<QCPItemRect*>& areas = window->PlotWidget()->MaskItems();
  // Exactly three rectangles, in the order lower stopband, passband, upper stopband, matching the
  // expected array below.
  ASSERT_EQ(areas.size(), 3u);
  struct Corner {
    double f_low, f_high, limit;
    bool passband;
  };
  // 0.5 and 40 are the Ap and As that the quarnel-calc runs below pass for this same design.
  // Example: with a passband maximum of 0.1 dB, the passband limit is 0.6 dB and both stopband
  // limits are 40.1 dB.
  const Corner expected[] = {{window->Range().start, s.fs1, max.loss_db + 40, false},
                             {s.fc1, s.fc2, max.loss_db + 0.5, true},
                             {s.fs2, window->Range().stop, max.loss_db + 40, false}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Corner& c = expected[i];
    const QPointF top_left = areas[i]->topLeft->coords();
    const QPointF bottom_right = areas[i]->bottomRight->coords();
    EXPECT_DOUBLE_EQ(top_left.x(), c.f_low) << i;
    EXPECT_DOUBLE_EQ(bottom_right.x(), c.f_high) << i;
    // A passband region forbids the loss above its limit, a stopband one
    // below it.
    EXPECT_NEAR(c.passband ? bottom_right.y() : top_left.y(), c.limit, 1e-9) << i;
  }
}

TEST_F(ResponseWindowTest, CursorReadsEveryCurve) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  // With the right axis at its third choice, the cursor text is expected to name all three curves.
  window->findChild<QComboBox*>(QStringLiteral("ComboRightAxis"))->setCurrentIndex(2);
  window->ShowCursorAt(1000);
  const QString text = window->CursorText();
  // Six significant figures with an SI prefix: 1000 Hz reads "1.00000kHz".
  EXPECT_TRUE(text.contains(QStringLiteral("f = 1.00000kHz"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("損失"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("反射損失"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("群遅延"))) << text.toStdString();
}

TEST_F(ResponseWindowTest, MouseOverThePlotMovesTheOneCursorLine) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->resize(1100, 680);
  QApplication::processEvents();
  QCustomPlot* plot = Plot(*window);
  plot->replot();
  // The centre of the axis rect, which lies inside the plotting area, where a mouse move shows the
  // cursor.
  const QPoint inside = plot->axisRect()->rect().center();
  QMouseEvent move(QEvent::MouseMove, inside, plot->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(plot, &move);
  EXPECT_TRUE(window->CursorText().startsWith(QStringLiteral("f = ")))
      << window->CursorText().toStdString();
  EXPECT_TRUE(window->PlotWidget()->CursorShown());

  // Whatever changes, one line and no more; it leaves with the mouse.
  QCPLayer* cursor_layer = plot->layer(QStringLiteral("cursor"));
  // The loop covers right-axis choices 0, 1, 2, scales 0, 1, 0 and band widths 150, 160, 170. Each
  // pass shows the cursor both before and after the recalculation, and one child of the cursor
  // layer must remain each time.
  for (int i = 0; i < 3; ++i) {
    Child<QComboBox>(*window, "ComboRightAxis")->setCurrentIndex(i % 3);
    Child<QComboBox>(*window, "ComboScale")->setCurrentIndex(i % 2);
    window->ShowCursorAt(1000 + i);
    EnterInMainWindow("LabeledEditFb", QString::number(150 + 10 * i));
    window->ShowCursorAt(1000 + i);
    EXPECT_EQ(cursor_layer->children().size(), 1) << i;
  }
  // A Leave event alone, with no mouse move, hides the cursor.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(plot, &leave);
  EXPECT_FALSE(window->PlotWidget()->CursorShown());
  // Both choices are saved settings, so they are put back for later tests.
  Child<QComboBox>(*window, "ComboScale")->setCurrentIndex(0);
  Child<QComboBox>(*window, "ComboRightAxis")->setCurrentIndex(0);
}

TEST_F(ResponseWindowTest, ZoomAndItsResetAndAnEditedRange) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->resize(1100, 680);
  QApplication::processEvents();
  QCustomPlot* plot = Plot(*window);
  plot->replot();
  const PlotRange full = window->Range();
  const auto x_range = [plot] {
    return std::pair{plot->xAxis->range().lower, plot->xAxis->range().upper};
  };
  const auto before = x_range();
  // The wheel zooms about the mouse: the frequency under it stays put.
  const QPointF at(plot->axisRect()->left() + 0.3 * plot->axisRect()->width(),
                   plot->axisRect()->center().y());
  const double f_at = plot->xAxis->pixelToCoord(at.x());
  Wheel(plot, at, 2);
  // On a log axis the width shown is the ratio upper/lower, so the logarithm of that ratio is
  // compared. Two steps up must narrow it.
  EXPECT_LT(std::log(x_range().second / x_range().first), std::log(before.second / before.first));
  // (The loss axis's labels may change width and move the plot a little.)
  EXPECT_NEAR(plot->xAxis->pixelToCoord(at.x()) / f_at, 1, 0.02);
  // 開始 and 終了 follow what is shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Range().start != full.start; }, 5000));
  EXPECT_DOUBLE_EQ(window->Range().start, x_range().first);
  // The field shows a finite number of digits, so its value is compared to the axis within a
  // relative 1e-5.
  EXPECT_NEAR(
      ParseNumber(Child<QLineEdit>(*window, "EditStart")->text().toStdString()) / x_range().first,
      1, 1e-5);
  // Ticks at round numbers at this zoom too, on both axes.
  for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
    const QVector<double> ticks = axis->tickVector();
    const QVector<QString> labels = axis->tickVectorLabels();
    ASSERT_GE(ticks.size(), 2);
    for (qsizetype i = 0; i < ticks.size(); ++i) {
      // Each tick label parses back to its tick value within a relative 1e-9. The extra 1e-12
      // absolute term covers a tick at 0, where a relative bound alone would allow no difference.
      EXPECT_NEAR(ParseNumber(labels[i].toStdString()), ticks[i], 1e-9 * std::abs(ticks[i]) + 1e-12)
          << labels[i].toStdString();
    }
  }
  // Reset must give back the exact axis range that was shown before the zoom.
  window->findChild<QPushButton*>(QStringLiteral("ButtonResetZoom"))->click();
  EXPECT_DOUBLE_EQ(x_range().first, before.first);
  EXPECT_DOUBLE_EQ(x_range().second, before.second);
  EXPECT_DOUBLE_EQ(window->Range().start, full.start);

  // A drag pans and a right click steps back.
  const QPoint from = plot->axisRect()->center();
  const QPoint to = from + QPoint(60, 0);
  QTest::mousePress(plot, Qt::LeftButton, {}, from);
  // The move carries LeftButton among its held buttons, which makes it a drag rather than a hover.
  QMouseEvent drag(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(plot, &drag);
  QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
  EXPECT_LT(x_range().first, before.first) << "dragged to the right: lower frequencies";
  EXPECT_LT(window->Range().start, full.start);
  // The right click steps back one view, to the range before the drag, which here is the reset
  // range.
  QTest::mouseClick(plot, Qt::RightButton, {}, from);
  EXPECT_DOUBLE_EQ(x_range().first, before.first);

  auto* start = window->findChild<QLineEdit*>(QStringLiteral("EditStart"));
  auto* stop = window->findChild<QLineEdit*>(QStringLiteral("EditStop"));
  auto* apply = window->findChild<QPushButton*>(QStringLiteral("ButtonApplyRange"));
  start->setText(QStringLiteral("500"));
  // "2k" exercises the SI suffix: it is expected to read as 2000.
  stop->setText(QStringLiteral("2k"));
  apply->click();
  EXPECT_EQ(window->Range().start, 500);
  EXPECT_EQ(window->Range().stop, 2000);
  EXPECT_TRUE(errors_.isEmpty());
  // Each value is refused with exactly one message and leaves the start at 500. Here "3k" lies
  // above the stop of 2k, and "abc" is not a number.
  for (const char* bad : {"0", "3k", "abc"}) {
    start->setText(QString::fromLatin1(bad));
    apply->click();
    EXPECT_EQ(errors_.size(), 1) << bad;
    errors_.clear();
    EXPECT_EQ(window->Range().start, 500) << bad;
  }
  // The range fields go back to the design's default range, not to the last range applied.
  window->findChild<QPushButton*>(QStringLiteral("ButtonResetRange"))->click();
  EXPECT_EQ(window->Range().start, full.start);
  EXPECT_EQ(window->Range().stop, full.stop);
}

TEST_F(ResponseWindowTest, RealCircuitCurveIsTheLibrarysLossOfTheRoundedLossyLadder) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  EXPECT_EQ(Real(*window)->dataCount(), 0) << "ideal parts: one curve";
  // The Q is typed without Enter. The comparison below uses Q 50, so the series change puts the
  // typed Q into effect too.
  window->findChild<QLineEdit*>(QStringLiteral("EditQL"))->setText(QStringLiteral("50"));
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(3);  // E12
  ASSERT_GT(Real(*window)->dataCount(), 0);

  RealFilterOptions options;
  options.series = PreferredSeries::E12;
  options.q_inductor = 50;
  // The expected real circuit: the reference ladder with E12 values and inductor Q 50, built by
  // the library directly rather than through the window.
  const RealCircuit real = MakeRealCircuit(*BpfRun().circuit, options);
  const QList<QPointF> points = Points(Real(*window));
  for (qsizetype i = 0; i < points.size(); i += 101) {
    const double f = points[i].x();
    EXPECT_NEAR(points[i].y(), AnalyzeLadder(real.circuit, f).loss_db, 1e-6) << f;
  }
  EXPECT_TRUE(window->CheckText().contains(QStringLiteral("実回路")));

  // The next calculation keeps the choice.
  const QList<QPointF> before = Points(Real(*window));
  // A new design keeps the series and the Q, and the real curve is recomputed with them.
  EnterInMainWindow("LabeledEditFb", "150");
  ASSERT_GT(Real(*window)->dataCount(), 0);
  EXPECT_NE(Points(Real(*window)), before);

  // A Q that is not a number above 0 is refused when Enter applies it.
  auto* ql = window->findChild<QLineEdit*>(QStringLiteral("EditQL"));
  // Enter applies the Q; a value of -3 gives one message and removes the real curve.
  ql->setText(QStringLiteral("-3"));
  QTest::keyClick(ql, Qt::Key_Return);
  EXPECT_EQ(errors_.size(), 1);
  EXPECT_EQ(Real(*window)->dataCount(), 0);
}

// Enter in a Q box, or leaving it, applies the Q; the series applies at once.
TEST_F(ResponseWindowTest, QIsAppliedOnEnterAndOnLeavingTheBox) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  auto* ql = Child<QLineEdit>(*window, "EditQL");
  auto* qc = Child<QLineEdit>(*window, "EditQC");
  ql->setText(QStringLiteral("100"));
  QTest::keyClick(ql, Qt::Key_Return);
  ASSERT_GT(Real(*window)->dataCount(), 0);
  ASSERT_TRUE(window->Model().RealParts().has_value());
  EXPECT_EQ(window->Model().RealParts()->q_inductor, 100);

  // Focus moves, and so the leaving of a box, take effect only in the active window. The test
  // therefore activates the window and waits before it moves the focus.
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  qc->setFocus();
  qc->setText(QStringLiteral("200"));
  // The capacitor Q is typed with no Enter and applied only when the focus leaves its box.
  ql->setFocus();  // leaving the box
  EXPECT_EQ(window->Model().RealParts()->q_capacitor, 200);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(QLatin1Char('\n')).toStdString();
}

// With E24 and Q(L) 100 the check panel gives the real circuit's figures for
// every edge and its midband loss, as quarnel-calc reports them.
TEST_F(ResponseWindowTest, CheckPanelShowsTheRealCircuitsFigures) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  Child<QLineEdit>(*window, "EditQL")->setText(QStringLiteral("100"));
  Child<QComboBox>(*window, "ComboSeries")->setCurrentIndex(4);  // E24
  // The same design run through the command-line tool with E24 and inductor Q 100, checked with
  // --check. Its report gives the expected figures.
  const CalcRun calc =
      RunQuarnelCalc({"--form", "bpf",  "--char",   "tw",   "--ap", "0.5",  "--as",
                      "40",     "--fo", "1k",       "--fb", "200",  "--ws", "3",
                      "--z",    "50",   "--series", "E24",  "--ql", "100",  "--check"});
  const QString text = window->CheckText();
  // quarnel-calc's "fc1= … 2.439831 dB … FAIL" and "Midband loss at …: 2.115153 dB".
  const QRegularExpression edge(QStringLiteral("^ (f[cs][12]?)=.*Hz\\s+(-?[0-9.]+) dB"),
                                QRegularExpression::MultilineOption);
  int edges = 0;
  bool as_built = false;
  for (const QString& line : calc.out.split(QLatin1Char('\n'))) {
    // Only lines from the "as built" heading onward are counted. Earlier lines of the same shape
    // are skipped.
    if (line.startsWith(QStringLiteral("Check of the ladder as built"))) as_built = true;
    const QRegularExpressionMatch m = edge.match(line);
    if (!as_built || !m.hasMatch()) continue;
    // The tool's figure is rounded to two decimals, as the panel shows it: 2.439831 becomes
    // "2.44". That text must appear before "&nbsp;dB".
    const QString figure = QString::fromStdString(FormatDecimal(m.captured(2).toDouble(), 2));
    EXPECT_TRUE(text.contains(figure + QStringLiteral("&nbsp;dB")))
        << m.captured(1).toStdString() << " " << figure.toStdString() << " in "
        << text.toStdString();
    ++edges;
  }
  // Four edges: fc1, fc2, fs1 and fs2 of the band-pass.
  EXPECT_EQ(edges, 4);
  const QRegularExpressionMatch midband =
      QRegularExpression(QStringLiteral("Midband loss at \\S+: (-?[0-9.]+) dB")).match(calc.out);
  ASSERT_TRUE(midband.hasMatch()) << calc.out.toStdString();
  EXPECT_TRUE(
      text.contains(QString::fromStdString(FormatDecimal(midband.captured(1).toDouble(), 2))));
  // With these parts, the real circuit is expected to fail the specification, and the panel must
  // say so.
  EXPECT_TRUE(text.contains(QStringLiteral("実回路: 規格を満たしていません")));
  // The cursor reads the real curve too.
  window->ShowCursorAt(1000);
  EXPECT_TRUE(window->CursorText().contains(QStringLiteral("実回路")))
      << window->CursorText().toStdString();
}

TEST_F(ResponseWindowTest, MonteCarloEnvelopeArrivesOffTheGuiThread) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(200);
  window->StartMonteCarlo();
  // The result is delivered through the event loop, and qWaitFor runs events while it polls, for
  // at most 20 s.
  ASSERT_TRUE(QTest::qWaitFor([window] { return window->MonteCarlo().has_value(); }, 20000));
  EXPECT_EQ(window->MonteCarlo()->trials, 200);
  // Cut points are kept so that the low and high envelopes line up point for point.
  const QList<QPointF> low = Points(window->PlotWidget()->EnvelopeLowGraph(), true);
  const QList<QPointF> high = Points(window->PlotWidget()->EnvelopeHighGraph(), true);
  ASSERT_FALSE(high.isEmpty());
  EXPECT_TRUE(
      Plot(*window)->legend->hasItemWithPlottable(window->PlotWidget()->EnvelopeHighGraph()));
  EXPECT_TRUE(
      window->PlotWidget()->EnvelopeHighGraph()->name().contains(QStringLiteral("歩留まり")));
  EXPECT_TRUE(window->PlotWidget()->Title().contains(QStringLiteral("歩留まり")));
  EXPECT_TRUE(window->CheckText().contains(QStringLiteral("歩留まり")));
  EXPECT_EQ(window->ProgressText(), QStringLiteral("完了"));
  // The band lies around the nominal curve: p5 ≤ p95 everywhere.
  ASSERT_EQ(low.size(), high.size());
  for (qsizetype i = 0; i < low.size(); ++i)
    EXPECT_LE(low[i].y(), high[i].y()) << i;
}

// "歩留まり最適化": refused with a message without a series; with one, it
// runs off the GUI thread, the parts table shows the optimised values
// beside the nearest ones, and the envelope is plotted.
TEST_F(ResponseWindowTest, YieldOptimizationShowsItsPartsAndEnvelope) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(200);
  errors_.clear();
  // With no series chosen, the optimisation does not start and gives exactly one message naming
  // "標準値系列".
  Child<QPushButton>(*window, "ButtonOptimize")->click();
  EXPECT_FALSE(window->OptimizationRunning());
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_.constFirst().contains(QStringLiteral("標準値系列")));

  Child<QComboBox>(*window, "ComboSeries")->setCurrentIndex(4);  // E24
  Child<QPushButton>(*window, "ButtonOptimize")->click();
  EXPECT_TRUE(window->OptimizationRunning());
  // The optimisation is allowed up to 120 s, since it runs far more trials than a single Monte
  // Carlo run.
  ASSERT_TRUE(QTest::qWaitFor([window] { return window->Optimization().has_value(); }, 120000));
  EXPECT_EQ(window->ProgressText(), QStringLiteral("完了"));
  const auto* table = Child<QTableWidget>(*window, "TableParts");
  ASSERT_EQ(table->columnCount(), 5);
  EXPECT_EQ(table->horizontalHeaderItem(4)->text(), QStringLiteral("最適値"));
  // One row per optimised part, and each row has a value in the optimised column.
  ASSERT_EQ(static_cast<std::size_t>(table->rowCount()), window->Optimization()->parts.size());
  for (int r = 0; r < table->rowCount(); ++r)
    EXPECT_FALSE(table->item(r, 4)->text().isEmpty()) << r;
  EXPECT_GT(window->PlotWidget()->EnvelopeHighGraph()->dataCount(), 0);
  ASSERT_TRUE(window->MonteCarlo().has_value());
  // The Monte Carlo result left by the optimisation reports the same pass count as the
  // optimisation itself.
  EXPECT_EQ(window->MonteCarlo()->passed, window->Optimization()->passed);

  // Other parts drop the answer and the optimised column.
  Child<QComboBox>(*window, "ComboSeries")->setCurrentIndex(0);
  Settle();
  EXPECT_FALSE(window->Optimization().has_value());
  EXPECT_EQ(table->columnCount(), 4);
}

TEST_F(ResponseWindowTest, LinearScaleFromDcPlotsAndRunsMonteCarlo) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  // fs = 3 fc: the linear range reaches down to 0 Hz.
  Type("LabeledEditAp", "3");
  Type("LabeledEditAs", "40");
  Type("LabeledEditFc", "1k");
  Type("LabeledEditFs", "3k");
  Type("LabeledEditZ", "50");
  Click("ButtonCalc");
  ASSERT_FALSE(MemoText().isEmpty());
  auto* scale = window->findChild<QComboBox*>(QStringLiteral("ComboScale"));
  scale->setCurrentIndex(1);
  EXPECT_EQ(window->Range().start, 0.0);
  ASSERT_GT(Ideal(*window)->dataCount(), 0);
  // The first sample is at exactly 0 Hz, so the analysis must give a value there, not a gap.
  EXPECT_EQ(Ideal(*window)->data()->at(0)->key, 0.0);

  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(50);
  // The run goes through the button instead of StartMonteCarlo, and it must finish on the linear
  // scale with no message.
  window->findChild<QPushButton*>(QStringLiteral("ButtonRunMC"))->click();
  EXPECT_TRUE(QTest::qWaitFor([window] { return window->MonteCarlo().has_value(); }, 20000));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(QLatin1Char('\n')).toStdString();
  scale->setCurrentIndex(0);
}

TEST_F(ResponseWindowTest, MonteCarloOfAPartBeyondThePreferredDecadesShowsTheError) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  // Z = 1 TΩ at 1 GHz: an inductor far beyond the preferred values' decades.
  Type("LabeledEditAp", "3");
  Type("LabeledEditAs", "40");
  Type("LabeledEditFc", "1G");
  Type("LabeledEditFs", "2G");
  Type("LabeledEditZ", "1T");
  Click("ButtonCalc");
  ASSERT_FALSE(MemoText().isEmpty());
  // With E24 chosen, the parts of this design have to be rounded to preferred values far outside
  // the series' decades.
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(4);  // E24
  errors_.clear();
  window->findChild<QPushButton*>(QStringLiteral("ButtonRunMC"))->click();
  // The run is refused before it starts: nothing is running, and there is exactly one message with
  // some text.
  EXPECT_FALSE(window->MonteCarloRunning());
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_FALSE(errors_.constFirst().isEmpty());
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(0);
}

// A run small enough to finish at once: were it not cancelled, its result
// would be waiting once the events are let through, and the test would see it.
TEST_F(ResponseWindowTest, RecalculatingOrClosingDuringMonteCarloLeavesNoStaleResult) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(50);
  // 50 trials finish quickly, so a result that was not cancelled would surely be waiting after
  // Settle.
  window->StartMonteCarlo();
  EXPECT_TRUE(window->MonteCarloRunning());
  EnterInMainWindow("LabeledEditFb", "150");  // a new design while it runs
  // The cancel takes effect within the Enter, with no event loop in between.
  EXPECT_FALSE(window->MonteCarloRunning());
  Settle();
  EXPECT_FALSE(window->MonteCarlo().has_value());
  EXPECT_EQ(window->PlotWidget()->EnvelopeHighGraph()->dataCount(), 0);
  // This progress text marks a run dropped for a new design, unlike the "中止" text of a close or of
  // the cancel button.
  EXPECT_EQ(window->ProgressText(), QStringLiteral("設計変更で破棄"));

  // A change of the series is a change of the design too.
  window->StartMonteCarlo();
  Child<QComboBox>(*window, "ComboSeries")->setCurrentIndex(4);
  Settle();
  EXPECT_FALSE(window->MonteCarlo().has_value());
  EXPECT_EQ(window->ProgressText(), QStringLiteral("設計変更で破棄"));
  Child<QComboBox>(*window, "ComboSeries")->setCurrentIndex(0);

  window->StartMonteCarlo();
  // Closing cancels the run at once, and the progress text then begins with "中止".
  window->close();
  EXPECT_FALSE(window->MonteCarloRunning());
  Settle();
  EXPECT_FALSE(window->MonteCarlo().has_value());
  EXPECT_TRUE(window->ProgressText().startsWith(QStringLiteral("中止")))
      << window->ProgressText().toStdString();

  window->show();
  // A million trials ensure the run is still going when the test ends. This checks that destroying
  // the windows during a run leaves nothing behind that crashes or hangs.
  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(1000000);
  window->StartMonteCarlo();
  // The fixture ends the main window, and with it this one, while it runs.
}

// The bar says what became of a run: done, cancelled, or reset for a new
// design after a finished one.
TEST_F(ResponseWindowTest, ProgressBarSaysWhatHappened) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  auto* bar = Child<QProgressBar>(*window, "ProgressMC");
  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(50);
  window->StartMonteCarlo();
  ASSERT_TRUE(QTest::qWaitFor([window] { return window->MonteCarlo().has_value(); }, 20000));
  EXPECT_EQ(window->ProgressText(), QStringLiteral("完了"));
  // A finished run leaves the bar full.
  EXPECT_EQ(bar->value(), bar->maximum());
  EnterInMainWindow("LabeledEditFb", "150");
  // A new design after a finished run empties the bar and the text, instead of showing the text
  // for a dropped run.
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(window->ProgressText(), QString());

  // A million trials, so that the run is still going when Cancel is clicked; afterwards the Cancel
  // button is disabled.
  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(1000000);
  window->StartMonteCarlo();
  Child<QPushButton>(*window, "ButtonCancelMC")->click();
  EXPECT_FALSE(window->MonteCarloRunning());
  EXPECT_TRUE(window->ProgressText().startsWith(QStringLiteral("中止")))
      << window->ProgressText().toStdString();
  EXPECT_FALSE(Child<QPushButton>(*window, "ButtonCancelMC")->isEnabled());
}

TEST_F(ResponseWindowTest, ExportsFilesThatOtherReadersOpen) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  ASSERT_TRUE(dir_.isValid());

  const QString png = dir_.filePath(QStringLiteral("plot.png"));
  ASSERT_TRUE(window->ExportPlot(png, ResponseWindow::PlotFormat::Png));
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  // The PNG has this fixed size whatever the window's size.
  EXPECT_EQ(image.size(), QSize(1200, 800));
  // The blue loss curve is in the picture.
  int blue = 0;
  // Every second pixel in both directions, a quarter of the image. A pixel counts as the curve
  // when its blue is above 150 and its red below 80.
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      blue += c.blue() > 150 && c.red() < 80 ? 1 : 0;
    }
  }
  EXPECT_GT(blue, 100);
  // Laid out at its own size: the plot reaches the right-hand side.
  int drawn_right = 0;
  for (int y = 0; y < image.height(); y += 2) {
    // Pixels from x = 900 to the right edge that are not white. Many of them show that the plot
    // was laid out at the export size, not at the window's size.
    for (int x = 900; x < image.width(); x += 2)
      drawn_right += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
  }
  EXPECT_GT(drawn_right, 2000);

  const QString svg = dir_.filePath(QStringLiteral("plot.svg"));
  ASSERT_TRUE(window->ExportPlot(svg, ResponseWindow::PlotFormat::Svg));
  QSvgRenderer renderer(svg);
  EXPECT_TRUE(renderer.isValid());
  // The SVG's view box has the same size as the PNG.
  EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 1200, 800));

  EXPECT_TRUE(window->HasDesign());
  const QString pdf = dir_.filePath(QStringLiteral("plot.pdf"));
  ASSERT_TRUE(window->ExportPlot(pdf, ResponseWindow::PlotFormat::Pdf));
  // The PDF is written in every case. Only the reading of its text is skipped when no pdftotext
  // path was built in.
  if (QStringLiteral(QUARNEL_PDFTOTEXT_PATH).isEmpty()) GTEST_SKIP() << "no pdftotext";
  QProcess text;
  // With "-" as the output file, pdftotext writes the text to standard output.
  text.start(QStringLiteral(QUARNEL_PDFTOTEXT_PATH), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished());
  const QString words = QString::fromUtf8(text.readAllStandardOutput());
  // Vector text, not a picture: the axis titles are words in the file.
  EXPECT_TRUE(words.contains(QStringLiteral("周波数"))) << words.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("損失"))) << words.toStdString();
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ResponseWindowTest, CsvAndTouchstoneAreWhatQuarnelCalcWrites) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->findChild<QLineEdit*>(QStringLiteral("EditStart"))->setText(QStringLiteral("500"));
  window->findChild<QLineEdit*>(QStringLiteral("EditStop"))->setText(QStringLiteral("2k"));
  window->findChild<QSpinBox*>(QStringLiteral("SpinPoints"))->setValue(201);
  // The window gets the range 500 Hz to 2 kHz with 201 points, matching the tool's
  // "log:500:2k:201" sweep below. On the default scale the window's sweep is logarithmic too.
  window->findChild<QPushButton*>(QStringLiteral("ButtonApplyRange"))->click();
  window->findChild<QLineEdit*>(QStringLiteral("EditQL"))->setText(QStringLiteral("50"));
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(3);  // E12

  const QString csv = dir_.filePath(QStringLiteral("sweep.csv"));
  const QString s2p = dir_.filePath(QStringLiteral("window.s2p"));
  const QString calc_s2p = dir_.filePath(QStringLiteral("calc.s2p"));
  ASSERT_TRUE(window->ExportData(csv, ResponseWindow::DataFormat::Csv));
  ASSERT_TRUE(window->ExportData(s2p, ResponseWindow::DataFormat::Touchstone));

  QProcess calc;
  calc.start(QStringLiteral(QUARNEL_CALC_PATH), {"--form",       "bpf",
                                                 "--char",       "tw",
                                                 "--ap",         "0.5",
                                                 "--as",         "40",
                                                 "--fo",         "1k",
                                                 "--fb",         "200",
                                                 "--ws",         "3",
                                                 "--z",          "50",
                                                 "--series",     "E12",
                                                 "--ql",         "50",
                                                 "--sweep",      "log:500:2k:201",
                                                 "--touchstone", calc_s2p});
  ASSERT_TRUE(calc.waitForFinished());
  const QByteArray calc_csv = calc.readAllStandardOutput();
  ASSERT_FALSE(calc_csv.isEmpty()) << calc.readAllStandardError().toStdString();
  QFile ours(csv);
  ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
  // The tool writes the CSV to standard output, and the window's file must equal it byte for byte.
  EXPECT_EQ(ours.readAll(), calc_csv);
  QFile ours_s2p(s2p);
  QFile theirs_s2p(calc_s2p);
  ASSERT_TRUE(ours_s2p.open(QIODevice::ReadOnly));
  ASSERT_TRUE(theirs_s2p.open(QIODevice::ReadOnly));
  EXPECT_EQ(ours_s2p.readAll(), theirs_s2p.readAll());
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ResponseWindowTest, PartsTableShowsTheListedAndTheRoundedParts) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("TableParts"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 0) << "nothing listed yet";
  CalculateBpf();
  const LadderCircuit listed = *BpfRun().circuit;
  // Each cell must end in H or F. That unit letter is chopped before ParseNumber reads the number
  // and its prefix.
  const auto value = [table](int row, int column) {
    QString text = table->item(row, column)->text();
    EXPECT_TRUE(text.endsWith(QLatin1Char('H')) || text.endsWith(QLatin1Char('F'))) << row;
    text.chop(1);
    return ParseNumber(text.toStdString());
  };

  // Without a series: the listed values, no deviation.
  const std::vector<RoundedPart> exact = CircuitParts(listed, std::nullopt);
  ASSERT_EQ(table->rowCount(), static_cast<int>(exact.size()));
  ASSERT_EQ(exact.size(), 2 * listed.arms.size()) << "a band-pass: an L and a C in every arm";
  for (int row = 0; row < table->rowCount(); ++row) {
    const RoundedPart& part = exact[static_cast<std::size_t>(row)];
    EXPECT_EQ(table->item(row, 0)->text().toStdString(), part.name);
    EXPECT_NEAR(value(row, 1) / part.exact, 1, 1e-4) << part.name;
    // Without a series, the preferred column repeats the listed column, and the deviation is
    // "0.00".
    EXPECT_EQ(table->item(row, 2)->text(), table->item(row, 1)->text());
    EXPECT_EQ(table->item(row, 3)->text(), QStringLiteral("0.00"));
  }

  // E12: every preferred value is one of the series, its deviation the
  // difference from the listed value.
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(3);  // E12
  constexpr std::array<double, 12> kE12 = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7,
                                           3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
  ASSERT_EQ(table->rowCount(), static_cast<int>(exact.size()));
  bool some_deviation = false;
  for (int row = 0; row < table->rowCount(); ++row) {
    const RoundedPart& part = exact[static_cast<std::size_t>(row)];
    EXPECT_EQ(table->item(row, 0)->text().toStdString(), part.name);
    EXPECT_NEAR(value(row, 1) / part.exact, 1, 1e-4) << part.name;
    const double preferred = value(row, 2);
    // Scales the value into [1, 10). For example, 4.7e-8 has log10 of about -7.33; its floor, -8,
    // gives 4.7. The 1e-9 keeps a value such as 1e-6, whose log10 may compute just below -6, from
    // yielding a mantissa of 10 instead of 1.
    const double mantissa = preferred / std::pow(10.0, std::floor(std::log10(preferred) + 1e-9));
    EXPECT_TRUE(std::any_of(kE12.begin(), kE12.end(),
                            [mantissa](double e) { return std::abs(mantissa - e) < 1e-6; }))
        << part.name << " " << preferred;
    const double deviation = ParseNumber(table->item(row, 3)->text().toStdString());
    // The table shows two decimals, so rounding can move the figure by up to 0.005; the tolerance
    // of 0.006 covers that.
    EXPECT_NEAR(deviation, 100 * (preferred - part.exact) / part.exact, 0.006) << part.name;
    // The nearest E12 value lies about halfway or less between its neighbours. An exact 9.1
    // between 8.2 and 10 deviates by about 9.9 % either way, within 10.5.
    EXPECT_LE(std::abs(deviation), 10.5) << "E12 steps are at most 22 %";
    some_deviation = some_deviation || std::abs(deviation) > 0.01;
  }
  // At least one part must actually have moved, or the rounding would have done nothing.
  EXPECT_TRUE(some_deviation);

  // Back to the listed values.
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(0);
  // Choosing index 0 again restores the listed values and their zero deviations.
  EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("0.00"));
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ResponseWindowTest, SpiceNetlistIsWhatQuarnelCalcWrites) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->findChild<QLineEdit*>(QStringLiteral("EditQL"))->setText(QStringLiteral("50"));
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(3);  // E12
  const QString ours_path = dir_.filePath(QStringLiteral("window.cir"));
  const QString calc_path = dir_.filePath(QStringLiteral("calc.cir"));
  ASSERT_TRUE(window->ExportData(ours_path, ResponseWindow::DataFormat::Spice));

  QProcess calc;
  calc.start(QStringLiteral(QUARNEL_CALC_PATH),
             {"--form",   "bpf", "--char", "tw",  "--ap",    "0.5",    "--as", "40",
              "--fo",     "1k",  "--fb",   "200", "--ws",    "3",      "--z",  "50",
              "--series", "E12", "--ql",   "50",  "--spice", calc_path});
  ASSERT_TRUE(calc.waitForFinished());
  // A zero exit code is checked before the files are read, so a failed run shows its standard
  // error.
  ASSERT_EQ(calc.exitCode(), 0) << calc.readAllStandardError().toStdString();
  QFile ours(ours_path);
  QFile theirs(calc_path);
  ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
  ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
  const QByteArray netlist = ours.readAll();
  // ".ac " is the netlist's analysis line, checked on its own so that an empty or short file is
  // reported apart from the byte-for-byte comparison.
  EXPECT_TRUE(netlist.contains(".ac ")) << netlist.toStdString();
  EXPECT_EQ(netlist, theirs.readAll());
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ResponseWindowTest, FailedExportNamesTheFileAndLeavesNothing) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  // The test never creates the subfolder "missing", so no writer can open this path.
  const QString path = dir_.filePath(QStringLiteral("missing/plot.png"));
  for (const auto format : {ResponseWindow::PlotFormat::Png, ResponseWindow::PlotFormat::Svg,
                            ResponseWindow::PlotFormat::Pdf}) {
    errors_.clear();
    EXPECT_FALSE(window->ExportPlot(path, format));
    ASSERT_EQ(errors_.size(), 1);
    // The message must name the path, and nothing may be left at that path.
    EXPECT_TRUE(errors_.front().contains(path)) << errors_.front().toStdString();
    EXPECT_FALSE(QFile::exists(path));
  }
  for (const auto format : {ResponseWindow::DataFormat::Csv, ResponseWindow::DataFormat::Touchstone,
                            ResponseWindow::DataFormat::Spice}) {
    errors_.clear();
    EXPECT_FALSE(window->ExportData(path, format));
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_.front().contains(path)) << errors_.front().toStdString();
    EXPECT_FALSE(QFile::exists(path));
  }
}

TEST_F(ResponseWindowTest, SettingsComeBackInTheNextWindow) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  window->findChild<QComboBox*>(QStringLiteral("ComboScale"))->setCurrentIndex(1);
  window->findChild<QComboBox*>(QStringLiteral("ComboRightAxis"))->setCurrentIndex(1);
  window->close();
  // A window built directly, not through the form. It reads back the choices that the first window
  // saved when it closed.
  ResponseWindow next;
  EXPECT_EQ(next.findChild<QComboBox*>(QStringLiteral("ComboScale"))->currentIndex(), 1);
  EXPECT_EQ(next.findChild<QComboBox*>(QStringLiteral("ComboRightAxis"))->currentIndex(), 1);
  // Both choices are put back and saved at close, because the settings folder serves every later
  // test of the run.
  next.findChild<QComboBox*>(QStringLiteral("ComboScale"))->setCurrentIndex(0);
  next.findChild<QComboBox*>(QStringLiteral("ComboRightAxis"))->setCurrentIndex(0);
  next.close();
}

// The SVG keeps its curves inside the plot (QSvgGenerator writes no clip
// paths) and names fonts that its readers find, so that rsvg lays out the
// Japanese text as Qt measured it.
TEST_F(ResponseWindowTest, SvgCurvesStayInsideThePlotAndItsFontsAreInstalled) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  // A zoom leaves most of the curve outside the plot.
  window->PlotWidget()->SetView({900, 1100, -0.2, 0.8}, true);
  const QString path = dir_.filePath(QStringLiteral("zoomed.svg"));
  ASSERT_TRUE(window->ExportPlot(path, ResponseWindow::PlotFormat::Svg));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString svg = QString::fromUtf8(file.readAll());

  // Finds the first text element that has a y attribute and whose content starts with the words,
  // and returns that y. If there is no match, the capture is empty and the result is 0.
  const auto text_y = [&svg](const QString& words) {
    const QRegularExpression text(QStringLiteral("<text[^>]* y=\"([-0-9.]+)\"[^>]*>\\s*") +
                                  QRegularExpression::escape(words));
    const QRegularExpressionMatch m = text.match(svg);
    EXPECT_TRUE(m.hasMatch()) << words.toStdString();
    return m.captured(1).toDouble();
  };
  const double title = text_y(QStringLiteral("BPF"));
  const double legend = text_y(QStringLiteral("損失（理想）"));
  // In SVG, y grows downward, so the title lies above the legend. The plotting area lies between
  // them.
  ASSERT_LT(title, legend);
  // Every point of the blue curve lies between the title and the legend.
  const QRegularExpression blue(
      QStringLiteral("<g[^>]*stroke=\"#0046c8\"[^>]*>\\s*<polyline[^>]*points=\"([^\"]*)\""));
  int points = 0;
  for (auto it = blue.globalMatch(svg); it.hasNext();) {
    // The points are "x,y" pairs separated by spaces. The second comma field of each pair is its
    // y.
    for (const QString& pair : it.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const double y = pair.section(QLatin1Char(','), 1, 1).toDouble();
      EXPECT_GT(y, title) << pair.toStdString();
      EXPECT_LT(y, legend) << pair.toStdString();
      ++points;
    }
  }
  EXPECT_GT(points, 10);

  const QStringList installed = QFontDatabase::families();
  const QRegularExpression family(QStringLiteral("<text[^>]*font-family=\"([^\"]*)\""));
  int texts = 0;
  // Every font family named on a text element must be one of the installed families.
  for (auto it = family.globalMatch(svg); it.hasNext(); ++texts) {
    const QString name = it.next().captured(1);
    EXPECT_TRUE(installed.contains(name)) << name.toStdString();
  }
  EXPECT_GT(texts, 5);
}

// The cursor line follows the mouse on the screen and never reaches a file.
TEST_F(ResponseWindowTest, NoCursorLineInAnExport) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  // The cursor is hidden first, to make a baseline image.
  window->PlotWidget()->HideCursor();
  const QString without = dir_.filePath(QStringLiteral("without.png"));
  ASSERT_TRUE(window->ExportPlot(without, ResponseWindow::PlotFormat::Png));
  window->ShowCursorAt(1000);
  ASSERT_TRUE(window->PlotWidget()->CursorShown());
  const QString with = dir_.filePath(QStringLiteral("with.png"));
  ASSERT_TRUE(window->ExportPlot(with, ResponseWindow::PlotFormat::Png));
  // The images must be equal pixel for pixel, so the cursor line leaves no trace in the file.
  EXPECT_EQ(QImage(with), QImage(without));
  EXPECT_TRUE(window->PlotWidget()->CursorShown()) << "still on the screen";
}

TEST_F(ResponseWindowTest, ExportDialogOffersTheDesignsNameAndAddsTheExtension) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  QString suggested;
  const QString typed = dir_.filePath(QStringLiteral("mine"));
  // Replaces the file dialog. The test records the name the window offers and returns a path with
  // no extension, to which the window must add one.
  window->SetFileDialogFunction([&](const QString&, const QString&, const QString& offer) {
    suggested = offer;
    return typed;
  });
  Child<QPushButton>(*window, "ButtonExportPng")->click();
  EXPECT_TRUE(suggested.endsWith(QStringLiteral("/bpf-tw-rr-8.png"))) << suggested.toStdString();
  EXPECT_TRUE(QFile::exists(typed + QStringLiteral(".png")));
  Child<QPushButton>(*window, "ButtonExportCsv")->click();
  EXPECT_TRUE(suggested.endsWith(QStringLiteral("bpf-tw-rr-8.csv"))) << suggested.toStdString();
  EXPECT_TRUE(QFile::exists(typed + QStringLiteral(".csv")));
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ResponseWindowTest, FileDialogWritesDatesInJapanese) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  // An empty file, so that the folder lists at least one row with a date.
  QFile file(dir_.filePath(QStringLiteral("a.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  std::unique_ptr<QFileDialog> dialog(
      window->CreateSaveDialog(QStringLiteral("PNG"), QStringLiteral("PNG (*.png)"),
                               dir_.filePath(QStringLiteral("b.png"))));
  // "treeView" is the detail view of Qt's own file dialog. It is found only because
  // CreateSaveDialog gives a dialog built by Qt, not a native one.
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  // The file system model fills its rows asynchronously, so the test waits up to 5 s for the first
  // row.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > 0; }, 5000));
  (void)root;
  // Column 3 is the date column. Its text must be four-digit year, two-digit month and day
  // separated by "/", then the hour in one or two digits and two-digit minutes.
  const QString date = model->index(0, 3, view->rootIndex()).data().toString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}$"))
                  .match(date)
                  .hasMatch())
      << date.toStdString();
  EXPECT_EQ(view->header()->sectionResizeMode(3), QHeaderView::ResizeToContents);
}

TEST_F(ResponseWindowTest, EscapeClosesTheWindow) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
}

// At its minimum the window fits a 1280×720 screen (its frame and a task
// bar besides), shows every part of an order-10 ladder, and the check's
// lines keep their figures whole.
TEST_F(ResponseWindowTest, MinimumSizeFitsA1280By720Screen) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  // Order 10: a T-W band-pass of prototype order 5.
  Click("RadioButtonBPF");
  Click("RadioButtonTW");
  Type("LabeledEditAp", "0.5");
  Type("LabeledEditAs", "50");
  Type("LabeledEditFo", "1k");
  Type("LabeledEditFb", "200");
  Type("LabeledEditWS", "3");
  Type("LabeledEditZ", "50");
  Click("ButtonCalc");
  ASSERT_FALSE(MemoText().isEmpty());
  ASSERT_EQ(DisplayedOrder(window->Model().Circuit()), 10);
  // The minimum size leaves 20 pixels of width and 70 of height of the screen for the frame and a
  // task bar.
  const QSize minimum = window->minimumSizeHint();
  EXPECT_LE(minimum.width(), 1260);
  EXPECT_LE(minimum.height(), 650);
  window->resize(minimum);
  window->ShowCursorAt(1000);
  QApplication::processEvents();
  auto* table = Child<PartsTable>(*window, "TableParts");
  ASSERT_EQ(table->rowCount(), 10);
  const QRect last = table->visualRect(table->model()->index(9, 0));
  // The tenth row's rectangle ends inside the viewport, so it is shown without scrolling.
  EXPECT_LE(last.bottom(), table->viewport()->height()) << "the tenth part is shown";
  auto* check = Child<CheckPanel>(*window, "LabelCheck");
  EXPECT_FALSE(check->wordWrap());
  // No word wrap and at least the size hint's width together keep every line of the check whole.
  EXPECT_GE(check->width(), check->sizeHint().width());
  // "モンテカルロ" keeps room at its button's edges.
  auto* run = Child<QPushButton>(*window, "ButtonRunMC");
  // The button must have 16 pixels of room beyond the width of its text.
  EXPECT_GE(run->width(), run->fontMetrics().horizontalAdvance(run->text()) + 16);
}

// A narrow band: 10.7 MHz, 200 Hz. The default range is a few band widths
// wide, and "通過域" shows the passband's ripple.
TEST_F(ResponseWindowTest, NarrowBandAndItsPassbandView) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  Click("RadioButtonBPF");
  Click("RadioButtonTW");
  Type("LabeledEditAp", "0.5");
  Type("LabeledEditAs", "40");
  Type("LabeledEditFo", "10.7M");
  Type("LabeledEditFb", "200");
  Type("LabeledEditWS", "3");
  Type("LabeledEditZ", "50");
  Click("ButtonCalc");
  ASSERT_FALSE(MemoText().isEmpty());
  const DesignState& s = form_->State();
  // Points and range are applied together, so the sample count does not depend on what an earlier
  // test left.
  Child<QSpinBox>(*window, "SpinPoints")->setValue(2000);  // another test may have left fewer
  Child<QPushButton>(*window, "ButtonApplyRange")->click();
  for (const int scale : {0, 1}) {
    Child<QComboBox>(*window, "ComboScale")->setCurrentIndex(scale);
    // On both scales, the default range is narrower than ten widths of the stopband edges, however
    // high the centre frequency is.
    EXPECT_LT(window->Range().stop - window->Range().start, 10 * (s.fs2 - s.fs1)) << scale;
    Child<QPushButton>(*window, "ButtonPassband")->click();
    const quarnel::PlotView view = window->PlotWidget()->View();
    EXPECT_LT(view.f_low, s.fc1) << scale;
    EXPECT_GT(view.f_high, s.fc2) << scale;
    EXPECT_LT(view.f_high - view.f_low, 1.5 * (s.fc2 - s.fc1)) << scale;
    // The passband view brackets fc1 to fc2 closely and spans less than 1.5 dB of loss, so the
    // ripple fills it.
    EXPECT_LT(view.loss_high - view.loss_low, 1.5) << scale;
    // The passband's points are the analysis's, many of them.
    const QList<QPointF> points = Points(Ideal(*window));
    EXPECT_GT(points.size(), 1000) << scale;
    for (const QPointF& p : points) {
      if (p.x() >= s.fc1 && p.x() <= s.fc2) {
        // Ap is 0.5 dB, so no passband point may lie above it, apart from the rounding allowed.
        EXPECT_LE(p.y(), 0.5 + 1e-6) << p.x();
      }
    }
    EXPECT_DOUBLE_EQ(window->Range().start, view.f_low) << "the fields show what is shown";
    // Stepping back returns to the whole range.
    Child<QPushButton>(*window, "ButtonResetZoom")->click();
    // Reset widens the view back beyond nearly twice the distance between the stopband edges.
    EXPECT_GT(window->PlotWidget()->View().f_high - window->PlotWidget()->View().f_low,
              1.9 * (s.fs2 - s.fs1))
        << scale;
  }
  Child<QComboBox>(*window, "ComboScale")->setCurrentIndex(0);
}

// The right axis's ticks lie on the loss axis's grid lines.
TEST_F(ResponseWindowTest, RightAxisTicksLieOnTheLossAxisGrid) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->resize(1100, 680);
  QApplication::processEvents();
  QCustomPlot* plot = Plot(*window);
  for (const int choice : {1, 2}) {
    Child<QComboBox>(*window, "ComboRightAxis")->setCurrentIndex(choice);
    for (const quarnel::PlotView& view :
         {window->Model().DefaultView(), window->Model().PassbandView()}) {
      // SetView with false, then an explicit replot, so that both tick vectors are computed for
      // this view before they are read.
      window->PlotWidget()->SetView(view, false);
      plot->replot();
      ASSERT_TRUE(plot->yAxis2->visible());
      const QVector<double> left = plot->yAxis->tickVector();
      const QVector<double> right = plot->yAxis2->tickVector();
      ASSERT_GE(right.size(), 2) << choice;
      for (const double r : right) {
        const double pixel = plot->yAxis2->coordToPixel(r);
        const bool on_grid = std::any_of(left.begin(), left.end(), [&](double l) {
          // A right-axis tick lies on the grid when its pixel is within half a pixel of some
          // loss-axis tick.
          return std::abs(plot->yAxis->coordToPixel(l) - pixel) < 0.5;
        });
        EXPECT_TRUE(on_grid) << choice << ": " << r;
      }
    }
  }
  // The right-axis choice is saved, so it is put back to 0 for later tests.
  Child<QComboBox>(*window, "ComboRightAxis")->setCurrentIndex(0);
}

}  // namespace
}  // namespace quarnel::test_support
