// The response window as the user reaches it from the main window: opening
// it, following the calculations, what it plots and what it writes.
#include "main/response_window.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>

#include "common/number_text.h"
#include "design_run.h"
#include "filtertf/preferred_values.h"
#include "form_fixture.h"

namespace quarnel::test_support {
namespace {

class ResponseWindowTest : public FormFixture {
 protected:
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
    return RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR},
                     test_support::OverviewBandFields());
  }

  // Enter in a box of the main window, which takes the focus back from the
  // response window first.
  void EnterInMainWindow(const char* box, const QString& text) {
    QApplication::setActiveWindow(form_.get());
    EnterValue(box, text);
  }

  void CalculateBpf() {
    TypeBpfTwDesign();
    Click("ButtonCalc");
    ASSERT_FALSE(MemoText().isEmpty());
  }

  static QList<QAreaSeries*> Areas(const ResponseWindow& window) {
    QList<QAreaSeries*> areas;
    for (QAbstractSeries* s : window.Chart()->series()) {
      if (auto* area = qobject_cast<QAreaSeries*>(s)) areas << area;
    }
    return areas;
  }

  QStringList errors_;
  QTemporaryDir dir_;
};

TEST_F(ResponseWindowTest, ButtonAndShortcutOpenOneWindow) {
  EXPECT_EQ(form_->GraphWindow(), nullptr);
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("特性グラフ"));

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
  auto* button = Find<QPushButton>("ButtonGraph");
  EXPECT_EQ(button->text(), QStringLiteral("特性グラフ"));
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << "a stop of the Tab and Enter walk";
  EXPECT_EQ(form_->frameGeometry().width(), kFormOuterWidth);
  EXPECT_EQ(button->geometry(), QRect(113, 248, 72, 25));
  for (QWidget* other : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == button || other->isHidden()) continue;
    EXPECT_FALSE(other->geometry().intersects(button->geometry()))
        << other->objectName().toStdString();
  }
  // The whole tab chain passes by the button.
  Focus("LabeledEditAp");
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(FocusName(), QStringLiteral("ButtonGraph"));
  }
}

TEST_F(ResponseWindowTest, SaysThereIsNothingToPlotBeforeACalculation) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->HasDesign());
  EXPECT_EQ(window->IdealLossSeries(), nullptr);
  EXPECT_TRUE(window->Chart()->title().contains(QStringLiteral("ありません")));
}

TEST_F(ResponseWindowTest, FollowsEveryCalculationAndPlotsTheAnalysisValues) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  ASSERT_NE(window->IdealLossSeries(), nullptr);

  const DesignRun run = BpfRun();
  ASSERT_TRUE(run.circuit);
  // A logarithmic axis carries log10 f; a linear one the frequency itself.
  QList<QPointF> points = window->IdealLossSeries()->points();
  ASSERT_GE(points.size(), 2000);
  for (qsizetype i = 0; i < points.size(); i += 97) {
    const double f = std::pow(10.0, points[i].x());
    EXPECT_NEAR(points[i].y(), AnalyzeLadder(*run.circuit, f).loss_db, 1e-6) << f;
  }
  window->findChild<QComboBox*>(QStringLiteral("ComboScale"))->setCurrentIndex(1);
  points = window->IdealLossSeries()->points();
  ASSERT_GE(points.size(), 2000);
  for (qsizetype i = 0; i < points.size(); i += 97) {
    const AnalysisPoint p = AnalyzeLadder(*run.circuit, points[i].x());
    EXPECT_EQ(points[i].y(), p.loss_db) << points[i].x();
  }
  window->findChild<QComboBox*>(QStringLiteral("ComboScale"))->setCurrentIndex(0);
  EXPECT_TRUE(window->CheckText().contains(QStringLiteral("合格")));
  EXPECT_FALSE(window->CheckText().contains(QStringLiteral("不合格")));

  // Another design through Enter: the plot follows.
  EnterInMainWindow("LabeledEditFb", "100");
  ASSERT_NE(window->IdealLossSeries(), nullptr);
  EXPECT_NE(window->IdealLossSeries()->points().size(), 0);
  EXPECT_NE(window->Range().stop, DefaultPlotRange(run.state, true).stop);
  EXPECT_DOUBLE_EQ(window->Range().stop, DefaultPlotRange(form_->State(), true).stop);

  // A calculation that lists nothing leaves no stale plot.
  Type("LabeledEditAp", "");
  Click("RadioButtonWW");
  EXPECT_TRUE(MemoText().isEmpty());
  EXPECT_EQ(window->IdealLossSeries(), nullptr);
  EXPECT_FALSE(window->HasDesign());
}

TEST_F(ResponseWindowTest, OpenedAfterTheCalculationShowsIt) {
  CalculateBpf();
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->IdealLossSeries(), nullptr);
}

TEST_F(ResponseWindowTest, MaskCornersAreTheBandEdgesAndApAsAboveThePassbandMaximum) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  const DesignRun run = BpfRun();
  const PassbandMaximum max = FindPassbandMaximum(*run.circuit, run.state);
  const DesignState& s = form_->State();
  const QList<QAreaSeries*> areas = Areas(*window);
  ASSERT_EQ(areas.size(), 3);
  struct Corner {
    double f_low, f_high, limit;
    bool passband;
  };
  const Corner expected[] = {{window->Range().start, s.fs1, max.loss_db + 40, false},
                             {s.fc1, s.fc2, max.loss_db + 0.5, true},
                             {s.fs2, window->Range().stop, max.loss_db + 40, false}};
  for (int i = 0; i < 3; ++i) {
    const Corner& c = expected[i];
    const QLineSeries* edge = c.passband ? areas[i]->lowerSeries() : areas[i]->upperSeries();
    ASSERT_EQ(edge->count(), 2);
    EXPECT_DOUBLE_EQ(edge->at(0).x(), std::log10(c.f_low)) << i;
    EXPECT_DOUBLE_EQ(edge->at(1).x(), std::log10(c.f_high)) << i;
    EXPECT_NEAR(edge->at(0).y(), c.limit, 1e-9) << i;
    EXPECT_NEAR(edge->at(1).y(), c.limit, 1e-9) << i;
  }
}

TEST_F(ResponseWindowTest, CursorReadsEveryCurve) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->findChild<QComboBox*>(QStringLiteral("ComboRightAxis"))->setCurrentIndex(2);
  window->ShowCursorAt(1000);
  const QString text = window->CursorText();
  EXPECT_TRUE(text.contains(QStringLiteral("f = 1.00000kHz"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("損失"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("反射損失"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("群遅延"))) << text.toStdString();
}

TEST_F(ResponseWindowTest, MouseOverThePlotMovesTheCursor) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->resize(960, 600);
  QApplication::processEvents();
  auto* view = window->findChild<QChartView*>(QStringLiteral("ChartView"));
  ASSERT_NE(view, nullptr);
  const QRectF area = window->Chart()->plotArea();
  const QPoint inside = view->mapFromScene(window->Chart()->mapToScene(area.center()));
  QMouseEvent move(QEvent::MouseMove, inside, view->viewport()->mapToGlobal(inside), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  EXPECT_TRUE(window->CursorText().startsWith(QStringLiteral("f = ")))
      << window->CursorText().toStdString();
}

TEST_F(ResponseWindowTest, ZoomAndItsResetAndAnEditedRange) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  QChart* chart = window->Chart();
  const PlotRange full = window->Range();
  auto x_range = [chart] {
    const auto* axis = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).constFirst());
    const auto* category = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).constFirst());
    return category != nullptr ? std::pair{category->min(), category->max()}
                               : std::pair{axis->min(), axis->max()};
  };
  const auto before = x_range();
  chart->zoom(4);
  EXPECT_LT(x_range().second - x_range().first, before.second - before.first);
  window->findChild<QPushButton*>(QStringLiteral("ButtonResetZoom"))->click();
  EXPECT_DOUBLE_EQ(x_range().first, before.first);
  EXPECT_DOUBLE_EQ(x_range().second, before.second);

  auto* start = window->findChild<QLineEdit*>(QStringLiteral("EditStart"));
  auto* stop = window->findChild<QLineEdit*>(QStringLiteral("EditStop"));
  auto* apply = window->findChild<QPushButton*>(QStringLiteral("ButtonApplyRange"));
  start->setText(QStringLiteral("500"));
  stop->setText(QStringLiteral("2k"));
  apply->click();
  EXPECT_EQ(window->Range().start, 500);
  EXPECT_EQ(window->Range().stop, 2000);
  EXPECT_TRUE(errors_.isEmpty());
  for (const char* bad : {"0", "3k", "abc"}) {
    start->setText(QString::fromLatin1(bad));
    apply->click();
    EXPECT_EQ(errors_.size(), 1) << bad;
    errors_.clear();
    EXPECT_EQ(window->Range().start, 500) << bad;
  }
  window->findChild<QPushButton*>(QStringLiteral("ButtonResetRange"))->click();
  EXPECT_EQ(window->Range().start, full.start);
  EXPECT_EQ(window->Range().stop, full.stop);
}

TEST_F(ResponseWindowTest, RealCircuitCurveIsTheLibrarysLossOfTheRoundedLossyLadder) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  EXPECT_EQ(window->RealLossSeries(), nullptr) << "ideal parts: one curve";
  window->findChild<QLineEdit*>(QStringLiteral("EditQL"))->setText(QStringLiteral("50"));
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(3);  // E12
  ASSERT_NE(window->RealLossSeries(), nullptr);

  RealFilterOptions options;
  options.series = PreferredSeries::E12;
  options.q_inductor = 50;
  const RealCircuit real = MakeRealCircuit(*BpfRun().circuit, options);
  const QList<QPointF> points = window->RealLossSeries()->points();
  for (qsizetype i = 0; i < points.size(); i += 101) {
    const double f = std::pow(10.0, points[i].x());
    EXPECT_NEAR(points[i].y(), AnalyzeLadder(real.circuit, f).loss_db, 1e-6) << f;
  }
  EXPECT_TRUE(window->CheckText().contains(QStringLiteral("実回路")));

  // The next calculation keeps the choice.
  const QList<QPointF> before = window->RealLossSeries()->points();
  EnterInMainWindow("LabeledEditFb", "150");
  ASSERT_NE(window->RealLossSeries(), nullptr);
  EXPECT_NE(window->RealLossSeries()->points(), before);

  // A Q that is not a number above 0 is refused.
  window->findChild<QLineEdit*>(QStringLiteral("EditQL"))->setText(QStringLiteral("-3"));
  window->findChild<QPushButton*>(QStringLiteral("ButtonApplyReal"))->click();
  EXPECT_EQ(errors_.size(), 1);
  EXPECT_EQ(window->RealLossSeries(), nullptr);
}

TEST_F(ResponseWindowTest, MonteCarloEnvelopeArrivesOffTheGuiThread) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(200);
  window->StartMonteCarlo();
  ASSERT_TRUE(QTest::qWaitFor([window] { return window->MonteCarlo().has_value(); }, 20000));
  EXPECT_EQ(window->MonteCarlo()->trials, 200);
  ASSERT_NE(window->EnvelopeSeries(), nullptr);
  EXPECT_TRUE(window->EnvelopeSeries()->name().contains(QStringLiteral("歩留まり")));
  EXPECT_TRUE(window->Chart()->title().contains(QStringLiteral("歩留まり")));
  // The band lies around the nominal curve: p5 ≤ p95 everywhere.
  const QList<QPointF> low = window->EnvelopeSeries()->lowerSeries()->points();
  const QList<QPointF> high = window->EnvelopeSeries()->upperSeries()->points();
  ASSERT_EQ(low.size(), high.size());
  for (qsizetype i = 0; i < low.size(); ++i)
    EXPECT_LE(low[i].y(), high[i].y()) << i;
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
  ASSERT_NE(window->IdealLossSeries(), nullptr);
  EXPECT_EQ(window->IdealLossSeries()->points().constFirst().x(), 0.0);

  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(50);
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
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(4);  // E24
  errors_.clear();
  window->findChild<QPushButton*>(QStringLiteral("ButtonRunMC"))->click();
  EXPECT_FALSE(window->MonteCarloRunning());
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_FALSE(errors_.constFirst().isEmpty());
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(0);
}

TEST_F(ResponseWindowTest, RecalculatingOrClosingDuringMonteCarloLeavesNoStaleResult) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  window->findChild<QSpinBox*>(QStringLiteral("SpinTrials"))->setValue(1000000);
  window->StartMonteCarlo();
  EXPECT_TRUE(window->MonteCarloRunning());
  QTest::qWait(30);
  EnterInMainWindow("LabeledEditFb", "150");  // a new design while it runs
  EXPECT_FALSE(window->MonteCarloRunning());
  EXPECT_FALSE(window->MonteCarlo().has_value());
  EXPECT_EQ(window->EnvelopeSeries(), nullptr);

  window->StartMonteCarlo();
  QTest::qWait(30);
  window->close();
  EXPECT_FALSE(window->MonteCarloRunning());
  QTest::qWait(30);
  EXPECT_FALSE(window->MonteCarlo().has_value());

  window->show();
  window->StartMonteCarlo();
  QTest::qWait(30);
  // The fixture ends the main window, and with it this one, while it runs.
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
  EXPECT_EQ(image.size(), QSize(1200, 800));
  // The blue loss curve is in the picture.
  int blue = 0;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      blue += c.blue() > 150 && c.red() < 80 ? 1 : 0;
    }
  }
  EXPECT_GT(blue, 100);

  const QString svg = dir_.filePath(QStringLiteral("plot.svg"));
  ASSERT_TRUE(window->ExportPlot(svg, ResponseWindow::PlotFormat::Svg));
  QSvgRenderer renderer(svg);
  EXPECT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 1200, 800));

  EXPECT_TRUE(window->HasDesign()) << window->Chart()->title().toStdString();
  const QString pdf = dir_.filePath(QStringLiteral("plot.pdf"));
  ASSERT_TRUE(window->ExportPlot(pdf, ResponseWindow::PlotFormat::Pdf));
  if (QStringLiteral(QUARNEL_PDFTOTEXT_PATH).isEmpty()) GTEST_SKIP() << "no pdftotext";
  QProcess text;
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
    const double mantissa = preferred / std::pow(10.0, std::floor(std::log10(preferred) + 1e-9));
    EXPECT_TRUE(std::any_of(kE12.begin(), kE12.end(),
                            [mantissa](double e) { return std::abs(mantissa - e) < 1e-6; }))
        << part.name << " " << preferred;
    const double deviation = ParseNumber(table->item(row, 3)->text().toStdString());
    EXPECT_NEAR(deviation, 100 * (preferred - part.exact) / part.exact, 0.006) << part.name;
    EXPECT_LE(std::abs(deviation), 10.5) << "E12 steps are at most 22 %";
    some_deviation = some_deviation || std::abs(deviation) > 0.01;
  }
  EXPECT_TRUE(some_deviation);

  // Back to the listed values.
  window->findChild<QComboBox*>(QStringLiteral("ComboSeries"))->setCurrentIndex(0);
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
  ASSERT_EQ(calc.exitCode(), 0) << calc.readAllStandardError().toStdString();
  QFile ours(ours_path);
  QFile theirs(calc_path);
  ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
  ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
  const QByteArray netlist = ours.readAll();
  EXPECT_TRUE(netlist.contains(".ac ")) << netlist.toStdString();
  EXPECT_EQ(netlist, theirs.readAll());
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ResponseWindowTest, FailedExportNamesTheFileAndLeavesNothing) {
  ResponseWindow* window = Open();
  ASSERT_NE(window, nullptr);
  CalculateBpf();
  const QString path = dir_.filePath(QStringLiteral("missing/plot.png"));
  for (const auto format : {ResponseWindow::PlotFormat::Png, ResponseWindow::PlotFormat::Svg,
                            ResponseWindow::PlotFormat::Pdf}) {
    errors_.clear();
    EXPECT_FALSE(window->ExportPlot(path, format));
    ASSERT_EQ(errors_.size(), 1);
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
  ResponseWindow next;
  EXPECT_EQ(next.findChild<QComboBox*>(QStringLiteral("ComboScale"))->currentIndex(), 1);
  EXPECT_EQ(next.findChild<QComboBox*>(QStringLiteral("ComboRightAxis"))->currentIndex(), 1);
  next.findChild<QComboBox*>(QStringLiteral("ComboScale"))->setCurrentIndex(0);
  next.findChild<QComboBox*>(QStringLiteral("ComboRightAxis"))->setCurrentIndex(0);
  next.close();
}

}  // namespace
}  // namespace quarnel::test_support
