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

#include "common/font_faces.h"
#include "design_cases.h"
#include "main/design_window.h"
#include "main/specification_panel.h"

namespace {

void RunKeys(benchmark::State& st, const quarnel::bench::TypedDesign& design) {
  quarnel::DesignWindow window;
  window.resize(1280, 860);
  window.show();
  window.Start(design.selections, false, design.texts);
  QApplication::processEvents();
  if (!window.Model().Response().HasDesign() ||
      quarnel::DisplayedOrder(window.Model().Response().Circuit()) != 20) {
    st.SkipWithError("the design is not of order 20");
    return;
  }
  QLineEdit* z = window.Specification()->Box(quarnel::Field::Z);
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

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  quarnel::InstallFontSubstitutions();
  for (const quarnel::bench::TypedDesign& d : quarnel::bench::Order20Designs())
    benchmark::RegisterBenchmark(d.name, RunKeys, d)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
