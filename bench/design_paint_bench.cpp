// The design window's painted update: a key in the Z box of an order-20
// design (Backspace and "0" in turn: Z 5 and 50, each a whole new design)
// until the window has handled it and painted the listing, the schematic,
// the plot and the table. Needs a display to time what a user sees (run it
// under Xvfb: xvfb-run -a build/bench/design_paint_bench); offscreen it
// paints into memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <map>
#include <string>

#include "common/font_faces.h"
#include "main/design_window.h"
#include "main/specification_panel.h"

namespace {

using quarnel::Field;

void RunKeys(benchmark::State& st, quarnel::Selections selections,
             const std::map<Field, std::string>& texts) {
  quarnel::DesignWindow window;
  window.resize(1280, 860);
  window.show();
  window.Start(selections, false, texts);
  QApplication::processEvents();
  if (!window.Model().Response().HasDesign() ||
      quarnel::DisplayedOrder(window.Model().Response().Circuit()) != 20) {
    st.SkipWithError("the design is not of order 20");
    return;
  }
  QLineEdit* z = window.Specification()->Box(Field::Z);
  z->setFocus();
  z->end(false);
  bool erase = true;
  for (auto _ : st) {
    QKeyEvent press(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_0, Qt::NoModifier,
                    erase ? QString() : QStringLiteral("0"));
    QApplication::sendEvent(z, &press);
    // Every posted update painted and flushed.
    QApplication::processEvents();
    erase = !erase;
  }
}

void BM_LowPassTwOrder20(benchmark::State& st) {
  RunKeys(st, {quarnel::FilterForm::LPF, quarnel::Characteristic::TW, quarnel::Termination::RR},
          {{Field::Ap, "0.5"},
           {Field::As, "100"},
           {Field::Fc, "7.3M"},
           {Field::Ws, "1.24"},
           {Field::Z, "50"}});
}

void BM_BandPassTwOrder20(benchmark::State& st) {
  RunKeys(st, {quarnel::FilterForm::BPF, quarnel::Characteristic::TW, quarnel::Termination::RR},
          {{Field::Ap, "0.5"},
           {Field::As, "100"},
           {Field::Fo, "10.7M"},
           {Field::Fb, "1M"},
           {Field::Ws, "2.15"},
           {Field::Z, "50"}});
}

BENCHMARK(BM_LowPassTwOrder20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPassTwOrder20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  quarnel::InstallFontSubstitutions();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
