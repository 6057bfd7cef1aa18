// The design window's update after a key, without painting: the
// calculation of the typed specification (completion, order, synthesis),
// the circuit with its curves, check and parts in the response model, and
// the schematic's labels and layout. Order-20 ladders, each key changing Z
// (which keeps the order) so that every iteration is a whole new design.
// The window's goal is the listing, schematic and plot within 50 ms of the
// key, painting included; design_paint_bench times that under a display.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "main/design_model.h"
#include "main/schematic_layout.h"

namespace {

using quarnel::Field;

// Characters at a fixed advance, as a 12-pixel face measures.
const quarnel::TextMeasure kMeasure{
    [](const std::string& text) { return 7.0 * static_cast<double>(text.size()); }, 15};

void RunUpdate(benchmark::State& st, quarnel::Selections selections,
               const std::map<Field, std::string>& texts, int displayed_order) {
  quarnel::DesignModel model;
  model.Start(selections, false, texts);
  if (!model.Response().HasDesign() ||
      quarnel::DisplayedOrder(model.Response().Circuit()) != displayed_order) {
    st.SkipWithError("the design is not of the expected order");
    return;
  }
  const char* keys[] = {"50", "75"};
  int i = 0;
  for (auto _ : st) {
    model.EditField(Field::Z, keys[i++ % 2]);
    model.EndEdit();
    const quarnel::SchematicLayout layout = quarnel::LayoutSchematic(
        model.Response().Circuit(), model.SchematicLabels(), kMeasure, 800);
    benchmark::DoNotOptimize(layout);
    benchmark::DoNotOptimize(model.Response().Parts());
  }
}

void BM_LowPassTwOrder20(benchmark::State& st) {
  RunUpdate(st, {quarnel::FilterForm::LPF, quarnel::Characteristic::TW, quarnel::Termination::RR},
            {{Field::Ap, "0.5"},
             {Field::As, "100"},
             {Field::Fc, "7.3M"},
             {Field::Ws, "1.24"},
             {Field::Z, "50"}},
            20);
}

void BM_BandPassTwOrder20(benchmark::State& st) {
  RunUpdate(st, {quarnel::FilterForm::BPF, quarnel::Characteristic::TW, quarnel::Termination::RR},
            {{Field::Ap, "0.5"},
             {Field::As, "100"},
             {Field::Fo, "10.7M"},
             {Field::Fb, "1M"},
             {Field::Ws, "2.15"},
             {Field::Z, "50"}},
            20);
}

BENCHMARK(BM_LowPassTwOrder20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPassTwOrder20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
