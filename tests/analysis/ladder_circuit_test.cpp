// The circuit read from a listing: which arms, in which order from the
// source, of which kind, and what terminates the ladder.
#include "filtertf/ladder_circuit.h"

#include <gtest/gtest.h>

#include <string>

#include "design_run.h"
#include "filtertf/synthesis.h"
#include "main/diagram_choice.h"

namespace quarnel {
namespace {

using test_support::RunDesign;

// "shunt C1, series L1, …"; a resonator reads "L1+C1" (in series) or
// "L1||C1" (in parallel), two resonators "(L2a+C2a)||(L2b||C2b)" or
// "L2a+C2a+(L2b||C2b)".
std::string Pattern(const LadderCircuit& circuit) {
  // Each arm is appended in the circuit's own order, so comparing the whole string also checks the
  // order of arms from the source and not just which arms exist.
  std::string out;
  for (const Arm& arm : circuit.arms) {
    // The separator goes before every arm but the first, so an empty circuit gives an empty string
    // and there is never a trailing comma.
    if (!out.empty()) out += ", ";
    // One number labels every part of an arm, so arm 2 of kind SeriesLC reads "L2+C2" and a pair
    // of resonators tells its halves apart only by the suffixes a and b.
    const std::string n = std::to_string(arm.number);
    out += std::string(PlacementText(arm.placement)) + " ";
    // There is no default case, so a kind not listed here appends only its placement word and a
    // space.
    switch (arm.kind) {
      case ArmKind::Inductor:
        out += "L" + n;
        break;
      case ArmKind::Capacitor:
        out += "C" + n;
        break;
      case ArmKind::SeriesLC:
        out += "L" + n + "+C" + n;
        break;
      case ArmKind::ParallelLC:
        out += "L" + n + "||C" + n;
        break;
      case ArmKind::ResonatorsInParallel:
        out += "(L" + n + "a+C" + n + "a)||(L" + n + "b||C" + n + "b)";
        break;
      case ArmKind::ResonatorsInSeries:
        out += "L" + n + "a+C" + n + "a+(L" + n + "b||C" + n + "b)";
        break;
    }
  }
  return out;
}

// One row of the table: the design choices, the spec entered as text the way a user types it, and
// the expected arm pattern and terminations.
struct Case {
  FilterForm form;
  Characteristic characteristic;
  Termination termination;
  // Selects the dual ladder. The rows show that it swaps which placement comes first, e.g. W-W R-R
  // LPF goes from "shunt C1, …" to "series L1, …".
  bool dual;
  const char* ap;
  const char* as;
  const char* ws;  // with Z = 50 Ω and fc (fo) = 1 kHz, fb = 100 Hz
  const char* arms;
  // Compared exactly, and 0 in the ZeroR rows.
  double source;  // Ω
  // Compared within 5e-5, because T-W even-order rows expect unequal loads such as 25.2009 Ω and
  // 99.2028 Ω.
  double load;    // Ω; 0 for an open output
};

// Orders: W-W 3.0103/30/4 gives n = 3, 3.0103/40/4 n = 4; T-W 0.5/30/3
// gives n = 3, 0.5/40/3 n = 4.
const Case kCases[] = {
    {FilterForm::LPF, Characteristic::WW, Termination::RR, false, "3.0103", "30", "4",
     "shunt C1, series L1, shunt C2", 50, 50},
    {FilterForm::LPF, Characteristic::WW, Termination::RR, true, "3.0103", "30", "4",
     "series L1, shunt C1, series L2", 50, 50},
    {FilterForm::LPF, Characteristic::WW, Termination::RI, false, "3.0103", "30", "4",
     "shunt C1, series L1, shunt C2", 50, 0},
    {FilterForm::LPF, Characteristic::WW, Termination::RI, true, "3.0103", "40", "4",
     "series L1, shunt C1, series L2, shunt C2", 50, 0},
    {FilterForm::LPF, Characteristic::WW, Termination::ZeroR, false, "3.0103", "30", "4",
     "series L1, shunt C1, series L2", 0, 50},
    {FilterForm::LPF, Characteristic::TW, Termination::RR, false, "0.5", "40", "3",
     "shunt C1, series L1, shunt C2, series L2", 50, 25.2009},
    {FilterForm::LPF, Characteristic::TW, Termination::RR, true, "0.5", "40", "3",
     "series L1, shunt C1, series L2, shunt C2", 50, 99.2028},
    {FilterForm::HPF, Characteristic::WW, Termination::RR, false, "3.0103", "30", "4",
     "shunt L1, series C1, shunt L2", 50, 50},
    {FilterForm::HPF, Characteristic::WW, Termination::RR, true, "3.0103", "40", "4",
     "series C1, shunt L1, series C2, shunt L2", 50, 50},
    {FilterForm::HPF, Characteristic::TW, Termination::ZeroR, false, "0.5", "30", "3",
     "series C1, shunt L1, series C2", 0, 50},
    {FilterForm::BPF, Characteristic::WW, Termination::RR, false, "3.0103", "30", "4",
     "shunt L1||C1, series L2+C2, shunt L3||C3", 50, 50},
    {FilterForm::BPF, Characteristic::WW, Termination::RR, true, "3.0103", "30", "4",
     "series L1+C1, shunt L2||C2, series L3+C3", 50, 50},
    {FilterForm::BPF, Characteristic::TW, Termination::RI, false, "0.5", "40", "3",
     "series L1+C1, shunt L2||C2, series L3+C3, shunt L4||C4", 50, 0},
    {FilterForm::BPF, Characteristic::TW, Termination::RR, true, "0.5", "40", "3",
     "series L1+C1, shunt L2||C2, series L3+C3, shunt L4||C4", 50, 99.2028},
    {FilterForm::BEF, Characteristic::WW, Termination::RR, false, "3.0103", "30", "4",
     "shunt L1+C1, series L2||C2, shunt L3+C3", 50, 50},
    {FilterForm::BEF, Characteristic::WW, Termination::ZeroR, false, "3.0103", "40", "4",
     "series L1||C1, shunt L2+C2, series L3||C3, shunt L4+C4", 0, 50},
    {FilterForm::BEF, Characteristic::TW, Termination::RI, false, "0.5", "30", "3",
     "shunt L1+C1, series L2||C2, shunt L3+C3", 50, 0},
};

TEST(LadderCircuit, ArmsFollowTheSchematicOfFormParityTerminationAndDualForm) {
  for (const Case& c : kCases) {
    // All rows run inside one test, so the trace names the row's choices on any failure.
    SCOPED_TRACE(std::string(FormText(c.form)) + " " + CharacteristicText(c.characteristic) + " " +
                 TerminationText(c.termination) + (c.dual ? " dual" : "") + " Ws " + c.ws + " As " +
                 c.as);
    std::map<Field, std::string> fields = {
        {Field::Ap, c.ap}, {Field::As, c.as}, {Field::Ws, c.ws}, {Field::Z, "50"}};
    // Band forms take a centre fo and a bandwidth fb, and the others a cutoff fc. Every row uses Z
    // = 50.
    if (IsBandForm(c.form)) {
      fields[Field::Fo] = "1k";
      fields[Field::Fb] = "100";
    } else {
      fields[Field::Fc] = "1k";
    }
    const test_support::DesignRun run =
        RunDesign({c.form, c.characteristic, c.termination}, fields, c.dual);
    // An ASSERT leaves the whole test, so the first row without a circuit stops the remaining rows
    // instead of dereferencing an empty optional.
    ASSERT_TRUE(run.circuit.has_value());
    EXPECT_EQ(Pattern(*run.circuit), c.arms);
    EXPECT_EQ(run.circuit->source_resistance, c.source);
    // An open output shows up as a missing load resistance, not as a value of zero.
    if (c.load == 0) {
      EXPECT_FALSE(run.circuit->load_resistance.has_value());
    } else {
      ASSERT_TRUE(run.circuit->load_resistance.has_value());
      EXPECT_NEAR(*run.circuit->load_resistance, c.load, 5e-5);
    }
  }
}

TEST(LadderCircuit, ArmsCarryTheListedValues) {
  // W-W, R-R, 3.0103 dB, 50 Ω, 1 kHz, order 3: C1 = C2 = 3.1831 µF and
  // L1 = 15.9155 mH; its dual has L1 = L2 = 7.9577 mH and C1 = 6.3662 µF.
  const std::map<Field, std::string> fields = {{Field::Ap, "3.0103"},
                                               {Field::As, "30"},
                                               {Field::Ws, "4"},
                                               {Field::Fc, "1k"},
                                               {Field::Z, "50"}};
  const Selections lpf{FilterForm::LPF, Characteristic::WW, Termination::RR};
  const test_support::DesignRun forward = RunDesign(lpf, fields, false);
  const test_support::DesignRun dual = RunDesign(lpf, fields, true);
  // Both runs must produce a circuit before the arms are indexed. Index 0 is the arm at the
  // source.
  ASSERT_TRUE(forward.circuit && dual.circuit);
  ASSERT_EQ(forward.circuit->arms.size(), 3u);
  ASSERT_EQ(dual.circuit->arms.size(), 3u);
  // The tolerances of 5e-11 F and 5e-8 H are half a unit in the last digit of the µF and mH values
  // given above.
  EXPECT_NEAR(forward.circuit->arms[0].capacitance, 3.1831e-6, 5e-11);
  EXPECT_NEAR(forward.circuit->arms[1].inductance, 15.9155e-3, 5e-8);
  EXPECT_NEAR(forward.circuit->arms[2].capacitance, 3.1831e-6, 5e-11);
  EXPECT_NEAR(dual.circuit->arms[0].inductance, 7.9577e-3, 5e-8);
  EXPECT_NEAR(dual.circuit->arms[1].capacitance, 6.3662e-6, 5e-11);
  EXPECT_NEAR(dual.circuit->arms[2].inductance, 7.9577e-3, 5e-8);
  // For a low-pass the displayed order equals the number of arms, 3.
  EXPECT_EQ(DisplayedOrder(*forward.circuit), 3);
}

TEST(LadderCircuit, BandFormOrderIsTwiceThePrototype) {
  const test_support::DesignRun run = RunDesign(
      {FilterForm::BPF, Characteristic::TW, Termination::RR}, test_support::OverviewBandFields());
  ASSERT_TRUE(run.circuit.has_value());
  // These overview band fields lead to a 4th-order prototype. Each prototype element becomes one
  // L–C resonator, so the displayed order is 2 × 4 = 8 while there are still 4 arms.
  EXPECT_EQ(run.circuit->prototype_order, 4);
  EXPECT_EQ(DisplayedOrder(*run.circuit), 8);
  EXPECT_EQ(run.circuit->arms.size(), 4u);  // one resonator per prototype element
}

// The schematic that the window shows and the circuit that the listing
// describes agree on the arm at the source, for every picture choice.
TEST(LadderCircuit, FirstArmMatchesTheSchematicShown) {
  // Only the form, characteristic and termination change inside the loop. The order goes straight
  // to Synthesize and ChooseDiagram as n, not through stopband fields.
  FilterSpec spec;
  spec.ap = 0.5;
  spec.z = 50;
  spec.fc = 1000;
  spec.fb = 200;
  // The loop covers 4 forms × 2 characteristics × 3 terminations × 2 (dual or not) × 2 orders = 96
  // combinations.
  for (const FilterForm form :
       {FilterForm::LPF, FilterForm::HPF, FilterForm::BPF, FilterForm::BEF}) {
    for (const Characteristic characteristic : {Characteristic::WW, Characteristic::TW}) {
      for (const Termination termination : {Termination::RR, Termination::RI, Termination::ZeroR}) {
        for (const bool dual : {false, true}) {
          for (const std::int32_t n : {3, 4}) {
            spec.filter_form = form;
            spec.characteristic = characteristic;
            spec.termination = termination;
            const Synthesis s = Synthesize(spec, dual, n);
            // The circuit is built from the synthesized listing, while ChooseDiagram picks the
            // picture on its own from the same choices. The test ties these two paths together.
            const LadderCircuit circuit = BuildLadderCircuit(spec, n, s.listing);
            const DiagramChoice shown = ChooseDiagram(form, characteristic, termination, dual, n);
            // front() on an empty vector is undefined, so an empty circuit stops the test here.
            ASSERT_FALSE(circuit.arms.empty());
            // Only the placement of the first arm is compared with the picture. The message names
            // the combination and the image number so that a mismatch can be found.
            EXPECT_EQ(circuit.arms.front().placement == ArmPlacement::Series,
                      SchematicStartsWithSeriesArm(shown.schematic))
                << FormText(form) << " " << CharacteristicText(characteristic) << " "
                << TerminationText(termination) << (dual ? " dual" : "") << " n=" << n << " Image"
                << shown.schematic;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarnel
