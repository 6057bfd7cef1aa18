#include "filtertf/order_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/checked_math.h"
#include "main/calc_flow.h"
#include "main/memory_seam.h"
#include "selection_names.h"

namespace quarnel {
namespace {

using namespace test_names;  // NOLINT: short names for the case tables

struct OrderCase {
  Characteristic characteristic;
  FilterForm form;
  double ap, as, ws;
  std::int32_t n;          // stored prototype order
  std::int32_t displayed;  // returned
  std::size_t line_count;
  std::map<std::size_t, std::string> lines;  // expected text by line index
};

const char* const kLine2 = " (if As= 40.00dB & Ap= 0.5000dB  then Ws= 1.92086   )";
const char* const kLine3 = " (if As= 40.00dB & Ws= 2.0000    then Ap= 0.31934dB )";

// clang-format off
const OrderCase kOrderCases[] = {
    {WW, FilterForm::LPF, 3, 40, 2, 7, 7, 4,
     {{0, "Order=7  As=42.124dB"},
      {1, " (if As= 40.00dB & Ap= 3.0000dB  then Ws= 1.93134   )"},
      {2, " (if As= 40.00dB & Ws= 2.0000    then Ap= 2.06904dB )"}, {3, ""}}},
    {TW, FilterForm::LPF, 0.5, 40, 2, 5, 5, 4,
     {{0, "Order=5  As=42.039dB"}, {1, kLine2}, {2, kLine3}, {3, ""}}},
    // BPF shows 2n; lines 2 and 3 use n.
    {TW, FilterForm::BPF, 0.5, 40, 2, 5, 10, 4,
     {{0, "Order=10  As=42.039dB"}, {1, kLine2}, {2, kLine3}, {3, ""}}},
    // y = 7.0052: the 0.01 tolerance keeps n = 7, just below As.
    {WW, FilterForm::LPF, 3, 40, 1.9304, 7, 7, 4,
     {{0, "Order=7  As=39.970dB"},
      {2, " (if As= 40.00dB & Ws= 1.9304    then Ap= 3.01477dB )"}}},
    {WW, FilterForm::LPF, 3, 40, 1.9, 8, 8, 4, {{0, "Order=8  As=44.580dB"}}},
    // A displayed order of 402 still gets the whole report.
    {WW, FilterForm::BPF, 3, 40, 1.0232, 201, 402, 4,
     {{0, "Order=402  As=40.021dB"},
      {1, " (if As= 40.00dB & Ap= 3.0000dB  then Ws= 1.02319   )"},
      {2, " (if As= 40.00dB & Ws= 1.0232    then Ap= 2.98946dB )"}, {3, ""}}},
    // Above 402: line 1 only, not even the empty line.
    {WW, FilterForm::LPF, 3, 40, 1.0115, 403, 403, 1, {{0, "Order=403  As=40.005dB"}}},
    {WW, FilterForm::LPF, 1, 200, 2, 35, 35, 4,
     {{0, "Order=35  As=204.853dB"},
      {1, " (if As=200.00dB & Ap= 1.0000dB  then Ws= 1.96833   )"},
      {2, " (if As=200.00dB & Ws= 2.0000    then Ap= 0.35311dB )"}}},
    {TW, FilterForm::LPF, 0.1, 200, 1.5, 27, 27, 4,
     {{0, "Order=27  As=203.358dB"},
      {1, " (if As=200.00dB & Ap= 0.1000dB  then Ws= 1.48414   )"},
      {2, " (if As=200.00dB & Ws= 1.5000    then Ap= 0.04644dB )"}}},
    // As below Ap: y < 0, n = 1.
    {WW, FilterForm::LPF, 3, 1, 2, 1, 1, 4,
     {{0, "Order=1  As=6.973dB"},
      {1, " (if As=  1.00dB & Ap= 3.0000dB  then Ws= 0.51006   )"},
      {2, " (if As=  1.00dB & Ws= 2.0000    then Ap= 0.27240dB )"}}},
    {TW, FilterForm::LPF, 3, 3, 2, 1, 1, 4,
     {{0, "Order=1  As=6.973dB"},
      {1, " (if As=  3.00dB & Ap= 3.0000dB  then Ws= 1.00000   )"}}},
    // Figures wider than their field widen it.
    {WW, FilterForm::LPF, 3, 40, 1500, 1, 1, 4,
     {{1, " (if As= 40.00dB & Ap= 3.0000dB  then Ws=100.23272   )"},
      {2, " (if As= 40.00dB & Ws=1,500.0000    then Ap= 0.01926dB )"}}},
};
// clang-format on

TEST(EstimateOrder, ReportLines) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE("Ap " + std::to_string(c.ap) + " As " + std::to_string(c.as) + " Ws " +
                 std::to_string(c.ws));
    DesignState state;
    state.characteristic = c.characteristic;
    state.filter_form = c.form;
    state.ap = c.ap;
    state.as = c.as;
    state.ws = c.ws;
    MemorySeam seam;
    EXPECT_EQ(ReportOrder(state, seam), c.displayed);
    EXPECT_EQ(state.prototype_order, c.n);
    ASSERT_EQ(seam.lines.size(), c.line_count);
    for (const auto& [index, text] : c.lines)
      EXPECT_EQ(seam.lines[index], text);
  }
}

// The two forms on either side of each switch point agree far below the
// displayed precision.
TEST(EstimateOrder, FormsAgreeAtTheirSwitchPoints) {
  // W-W and ApResultTW switch at As = 150: compare 150 − δ with 150.
  EXPECT_NEAR(ApResultWW(150 - 1e-9, 2, 20), ApResultWW(150, 2, 20), 1e-6);
  EXPECT_NEAR(ApResultTW(150 - 1e-9, 2, 20), ApResultTW(150, 2, 20), 1e-6);
  // TWOrderNumerator switches at As = 150 + log10 ε² (149.086 dB at Ap 0.5).
  const double eps2 = std::pow(10.0, 0.05) - 1;
  const double switch_as = 150 + std::log10(eps2);
  EXPECT_NEAR(switch_as, 149.086, 1e-3);
  EXPECT_NEAR(TWOrderNumerator(0.5, switch_as - 1e-9), TWOrderNumerator(0.5, switch_as + 1e-9),
              1e-6);
  // AsReachedTW switches at x = n·arcosh(Ws) = 20.
  const double ws = std::cosh(20.0 / 10);
  EXPECT_NEAR(AsReachedTW(0.5, 10, ws * (1 - 1e-12)), AsReachedTW(0.5, 10, ws), 1e-6);
  // AsReachedWW switches at f = Lp + 2n ln Ws = 40.
  const double lp = std::log(eps2);
  const double ws_ww = std::exp((40 - lp) / 20);
  EXPECT_NEAR(AsReachedWW(0.5, 10, ws_ww * (1 - 1e-12)), AsReachedWW(0.5, 10, ws_ww), 1e-6);
}

TEST(EstimateOrder, ArithmeticFaultsEndBeforeTheFirstLine) {
  struct FaultCase {
    Characteristic characteristic;
    double ap, as, ws;
  };
  const FaultCase cases[] = {
      {WW, 0, 40, 2},                     // ln 0
      {TW, 0, 40, 2},                     // ln 0
      {WW, 3, 0, 2},                      // ln E(0) = ln 0
      {TW, 3, 1, 2},                      // As < Ap: square root of a negative number
      {TW, 3, 0, 2},  {WW, 3100, 40, 2},  // E(Ap) beyond the double range
  };
  for (const FaultCase& c : cases) {
    DesignState state;
    state.characteristic = c.characteristic;
    state.ap = c.ap;
    state.as = c.as;
    state.ws = c.ws;
    MemorySeam seam;
    EXPECT_THROW(ReportOrder(state, seam), FloatError) << c.ap << " " << c.as;
    EXPECT_TRUE(seam.lines.empty());
  }
}

// A fault after the order ends the estimate there: the order stays in the
// state and the lines before the fault stay shown. Figures from mpmath:
// T-W n = 10, where ln ε² + 2 ln cosh(n arcosh Ws) = 715.7 lies beyond the
// double range (709.8); W-W y = 1.005, so n = 1 reaching 6159.979 dB, and the
// Ws needed is e^712.7.
TEST(EstimateOrder, AFaultAfterTheOrderKeepsWhatCameBefore) {
  struct FaultCase {
    Characteristic characteristic;
    double ap, as, ws;
    std::int32_t n;
    std::vector<std::string> lines;
  };
  const FaultCase cases[] = {
      {TW, 3000, 3100, 2, 10, {}},
      {WW, 3, 6190.8, 1e308, 1, {"Order=1  As=6159.979dB"}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.n);
    DesignState state;
    state.characteristic = c.characteristic;
    state.ap = c.ap;
    state.as = c.as;
    state.ws = c.ws;
    const OrderEstimate estimate = EstimateOrder(state);
    EXPECT_EQ(estimate.fault, FloatFault::Overflow);
    EXPECT_EQ(estimate.as_reached.has_value(), !c.lines.empty());
    EXPECT_FALSE(estimate.tradeoff.has_value());
    MemorySeam seam;
    EXPECT_THROW(ReportOrder(state, seam), FloatError);
    EXPECT_EQ(state.prototype_order, c.n);
    EXPECT_EQ(state.schematic_order, c.n);
    EXPECT_EQ(seam.lines, c.lines);
  }
}

// A hugely negative estimate (As far below Ap, Ws barely above 1) is order 1,
// not an out-of-range conversion.
TEST(EstimateOrder, HugelyNegativeEstimateIsOrderOne) {
  DesignState state;
  state.ap = 3000;
  state.as = 1e-10;
  state.ws = 1.0000000000000002;
  MemorySeam seam;
  EXPECT_EQ(ReportOrder(state, seam), 1);
  EXPECT_EQ(state.prototype_order, 1);
}

// An estimate beyond the 32-bit order saturates instead of wrapping around;
// the report stops after line 1 and synthesis refuses it as too large.
TEST(EstimateOrder, HugeOrderSaturates) {
  for (FilterForm form : {FilterForm::LPF, FilterForm::BPF}) {
    DesignState state;
    state.filter_form = form;
    state.ap = 3;
    state.as = 40;
    state.ws = 1.000000000001;
    MemorySeam seam;
    const std::int32_t displayed = ReportOrder(state, seam).value();
    EXPECT_EQ(state.prototype_order, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(displayed, std::numeric_limits<std::int32_t>::max());
    ASSERT_EQ(seam.lines.size(), 1u);
    EXPECT_EQ(seam.lines[0].rfind("Order=2147483647  As=", 0), 0u) << seam.lines[0];
  }
}

}  // namespace
}  // namespace quarnel
