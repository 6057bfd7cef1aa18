// The design window's update after a key, without painting: the
// calculation of the typed specification (completion, order, synthesis),
// the circuit with its curves, check and parts in the response model, and
// the schematic's labels and layout. Order-20 ladders, each key changing Z
// (which keeps the order) so that every iteration is a whole new design.
// The window's goal is the listing, schematic and plot within 50 ms of the
// key, painting included; design_paint_bench times that under a display.
#include <benchmark/benchmark.h>

#include <string>

#include "design_cases.h"
#include "main/design_model.h"
#include "main/schematic_layout.h"

namespace {

// Characters at a fixed advance, as a 12-pixel face measures.
const quarnel::TextMeasure kMeasure{
    [](const std::string& text) { return 7.0 * static_cast<double>(text.size()); }, 15};

void RunUpdate(benchmark::State& st, const quarnel::bench::TypedDesign& design) {
  quarnel::DesignModel model;
  model.Start(design.selections, false, design.texts);
  if (!model.Response().HasDesign() || quarnel::DisplayedOrder(model.Response().Circuit()) != 20) {
    st.SkipWithError("the design is not of order 20");
    return;
  }
  const char* keys[] = {"50", "75"};
  int i = 0;
  for (auto _ : st) {
    model.EditField(quarnel::Field::Z, keys[i++ % 2]);
    model.EndEdit();
    const quarnel::SchematicLayout layout = quarnel::LayoutSchematic(
        model.Response().Circuit(), model.SchematicLabels(), kMeasure, 800);
    benchmark::DoNotOptimize(layout);
    benchmark::DoNotOptimize(model.Response().Parts());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const quarnel::bench::TypedDesign& d : quarnel::bench::Order20Designs())
    benchmark::RegisterBenchmark(d.name, RunUpdate, d)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
