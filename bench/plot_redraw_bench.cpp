// The redraw of the response plot: the order-8 band-pass of the overview
// (2,000 points over the range, with the Monte Carlo envelope and the mask)
// drawn by the window's plot (QCustomPlot) and by the same plot in Qt Charts,
// the library it replaced, into a 1000×600 picture: as it is, and after a
// zoom. Run without arguments it repeats each case 15 times in random order
// and reports medians, so that the two are measured under the same load.
// Needs no display (QT_QPA_PLATFORM=offscreen is set when none is given);
// the Qt Charts cases are built when qt6-charts-dev is installed.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "bench_design.h"
#include "main/response_model.h"
#include "main/response_plot_view.h"

#ifdef QUARNEL_BENCH_QT_CHARTS
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>
#endif

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 600;

// The model of the overview band-pass with a spread of ±1 dB as its
// envelope.
quarnel::ResponseModel Model() {
  const quarnel::bench::Design d =
      quarnel::bench::MakeDesign(quarnel::FilterForm::BPF, 8, {40, 200, 1000, 744.03065, 1344.03});
  quarnel::DesignState state;
  static_cast<quarnel::FilterSpec&>(state) = d.spec;
  state.prototype_order = 4;
  quarnel::ResponseModel model;
  model.SetDesign(state, quarnel::Synthesize(d.spec, false, 4).listing);
  quarnel::MonteCarloResult mc;
  mc.trials = 1000;
  for (const double f : model.MonteCarloJobFor({}).frequencies) {
    const double loss = quarnel::AnalyzeLadder(model.Circuit(), f).loss_db;
    mc.sweep.push_back({f, loss - 2, loss - 1, loss, loss + 1, loss + 2});
  }
  model.SetMonteCarlo(mc);
  return model;
}

void BM_QCustomPlotRedraw(benchmark::State& bench, bool zoom) {
  const quarnel::ResponseModel model = Model();
  quarnel::ResponsePlotView view;
  view.resize(kWidth, kHeight);
  view.ShowModel(model, quarnel::RightAxisCurve::None);
  const quarnel::PlotView full = model.DefaultView();
  view.SetView(full, false);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  bool in = false;
  for (auto _ : bench) {
    if (zoom) {
      in = !in;
      view.SetView(in ? model.PassbandView() : full, false);
    }
    QCPPainter painter(&image);
    view.Plot()->toPainter(&painter, kWidth, kHeight);
  }
}

#ifdef QUARNEL_BENCH_QT_CHARTS
QLineSeries* Line(const quarnel::PlotSeries& s) {
  auto* series = new QLineSeries;
  QList<QPointF> points;
  for (std::size_t i = 0; i < s.x.size(); ++i)
    points.append({s.x[i], s.y[i]});
  series->replace(points);
  return series;
}

void BM_QtChartsRedraw(benchmark::State& bench, bool zoom) {
  const quarnel::ResponseModel model = Model();
  auto* chart = new QChart;
  QChartView view(chart);
  view.setRenderHint(QPainter::Antialiasing);
  view.resize(kWidth, kHeight);
  auto* x = new QLogValueAxis;
  auto* y = new QValueAxis;
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  const quarnel::ResponseCurves& c = model.Curves();
  const quarnel::PlotView full = model.DefaultView();
  for (const quarnel::MaskRegion& m : c.mask) {
    auto* area = new QAreaSeries(Line({{m.f_low, m.f_high}, {full.loss_high, full.loss_high}}),
                                 Line({{m.f_low, m.f_high}, {m.limit_db, m.limit_db}}));
    chart->addSeries(area);
    area->attachAxis(x);
    area->attachAxis(y);
  }
  auto* envelope = new QAreaSeries(Line(c.envelope_high), Line(c.envelope_low));
  auto* loss = Line(c.ideal_loss);
  for (QAbstractSeries* s : std::vector<QAbstractSeries*>{envelope, loss}) {
    chart->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
  }
  x->setRange(full.f_low, full.f_high);
  y->setRange(full.loss_low, full.loss_high);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const quarnel::PlotView pass = model.PassbandView();
  bool in = false;
  for (auto _ : bench) {
    if (zoom) {
      in = !in;
      const quarnel::PlotView& v = in ? pass : full;
      x->setRange(v.f_low, v.f_high);
      y->setRange(v.loss_low, v.loss_high);
    }
    QPainter painter(&image);
    view.render(&painter, QRectF(0, 0, kWidth, kHeight), view.viewport()->rect());
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("QCustomPlot/redraw", BM_QCustomPlotRedraw, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("QCustomPlot/zoom+redraw", BM_QCustomPlotRedraw, true)
      ->Unit(benchmark::kMillisecond);
#ifdef QUARNEL_BENCH_QT_CHARTS
  benchmark::RegisterBenchmark("QtCharts/redraw", BM_QtChartsRedraw, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("QtCharts/zoom+redraw", BM_QtChartsRedraw, true)
      ->Unit(benchmark::kMillisecond);
#endif
  std::vector<std::string> defaults = {"--benchmark_repetitions=15",
                                       "--benchmark_enable_random_interleaving=true",
                                       "--benchmark_report_aggregates_only=true"};
  std::vector<char*> args(argv, argv + argc);
  if (argc == 1) {
    for (std::string& d : defaults)
      args.push_back(d.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
