/*
 * Estimates the filter order needed for a passband loss Ap, a stopband loss As and a stopband edge
 * Ws, using two families of closed-form relations, and turns the estimate into report lines. Each
 * family solves one equation four ways: for the order, for the As an order reaches, for the Ws it
 * needs and for the Ap that results. EstimateOrder gets the family from the spec's characteristic
 * row and fills an OrderEstimate step by step. OrderReportLines prints only the parts that the
 * estimate holds.
 */
#include "filtertf/order_estimate.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/math_constants.h"
#include "common/number_text.h"
#include "filtertf/approximations.h"
#include "filtertf/filter_vocabulary.h"

namespace quarnel {
namespace {

// Constants with exactly these values.
constexpr double kPowerPerDb = 0.230258509299405;      // ln 10 / 10
constexpr double kDbPerNeperPower = 4.34294481903252;  // 10 / ln 10
constexpr double kLn4 = 1.38629436111989;
constexpr double kLn2 = 0.693147180559945;
constexpr double kLargeAs = 150.0;

Real Log10(Real y) {
  return Ln(y) * 0.4342944819032518;
}
Real Db(Real y) {
  return Real(10.0) * Log10(y);
}
Real E(Real x_db) {
  return Exp(x_db * kPowerPerDb) - 1.0;
}  // 10^(x/10) − 1
Real Cosh(Real x) {
  return (Exp(x) + Exp(-x)) / 2.0;
}
Real Arcosh(Real x) {
  return Ln(x + Sqrt(x * x - 1.0));
}

// ln E(As), or its large-As form As·k where E(As) + 1 ≈ E(As).
Real Ls(Real as) {
  // At As = 150 dB, E(As) is 10^15 − 1, so its log and As·ln10/10 ≈ 34.54 differ by about 10^−15;
  // above that the product replaces forming 10^(As/10).
  return as < kLargeAs ? Ln(E(as)) : as * kPowerPerDb;
}

// The real-valued order y rounded up with a tolerance of 0.01, at least 1.
// An order beyond the 32-bit range saturates, so that synthesis refuses it
// as too large instead of the count wrapping around.
std::int32_t RoundOrder(Real y) {
  // Adding 0.99 and truncating rounds up, except when y exceeds an integer by less than 0.01: 6.65
  // gives 7, while 5.005 gives 5.995 and so 5.
  const Real shifted = y + 0.99;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (shifted >= Real(kMax)) return std::numeric_limits<std::int32_t>::max();
  if (shifted < 1.0) return 1;
  return static_cast<std::int32_t>(std::trunc(shifted.value()));
}

}  // namespace

double OrderWW(double ap, double as, double ws) {
  // Solves E(Ap)·Ws^(2n) = E(As) for n. With Ap = 3 dB, As = 40 dB and Ws = 2, ln(9999/0.995) ≈
  // 9.215 divided by 2·ln 2 ≈ 1.386 gives n ≈ 6.65, which rounds to 7.
  return ((Ls(as) - Ln(E(ap))) / Ln(ws) * 0.5).value();
}

double AsReachedWW(double ap, std::int32_t n, double ws) {
  // The same equation solved for As, with f = ln E(As). Past f = 40, e^f ≈ 2.4·10^17, so the +1
  // falls below double precision and f converts straight to dB.
  const Real f = Ln(E(ap)) + Ln(ws) * Real(n) * 2.0;
  return (f < 40.0 ? Db(Exp(f) + 1.0) : f * kDbPerNeperPower).value();
}

double WsNeededWW(double ap, double as, std::int32_t n) {
  // The same equation solved for Ws: the 2n-th root of E(As)/E(Ap).
  return Exp((Ls(as) - Ln(E(ap))) / Real(n) * 0.5).value();
}

double ApResultWW(double as, double ws, std::int32_t n) {
  const Real d = Ls(as) - Ln(ws) * Real(n) * 2.0;
  return Db(Exp(d) + 1.0).value();
}

double TWOrderNumerator(double ap, double as) {
  const Real eps2 = E(ap);
  const Real as_r(as);
  // Past the threshold, r is so large that arcosh √r ≈ ln(2√r) = ln 2 + ½ ln E(As) − ½ ln E(Ap).
  // ln √E(As) is then taken directly from As, so 10^(As/10) is never formed.
  if (as_r > kLargeAs || as_r > Real(kLargeAs) + Log10(eps2)) {
    return (as_r * kAmplitudePerDb - Real(0.5) * Ln(eps2) + kLn2).value();
  }
  const Real r = E(as) / eps2;
  // arcosh √r, written in logarithms; r ≥ 1 whenever As ≥ Ap.
  return Ln(Sqrt(r) + Sqrt(r - 1.0)).value();
}

double OrderTW(double ap, double as, double ws) {
  // Solves E(Ap)·cosh²(n·arcosh Ws) = E(As) for n, before rounding.
  return (Real(TWOrderNumerator(ap, as)) / Arcosh(ws)).value();
}

double AsReachedTW(double ap, std::int32_t n, double ws) {
  const Real x = Real(n) * Arcosh(ws);
  const Real lp = Ln(E(ap));
  // Past x = 20, cosh x ≈ e^x/2, so 2·ln cosh x becomes 2x − ln 4 and the +1 is dropped; this
  // keeps Exp from overflowing at high orders.
  if (x < 20.0) return Db(Exp(lp + Real(2.0) * Ln(Cosh(x))) + 1.0).value();
  return ((lp + Real(2.0) * n * Arcosh(ws) - kLn4) * kDbPerNeperPower).value();
}

double WsNeededTW(double ap, double as, std::int32_t n) {
  return Cosh(Real(TWOrderNumerator(ap, as)) / Real(n)).value();
}

double ApResultTW(double as, double ws, std::int32_t n) {
  Real d;
  if (Real(as) < kLargeAs) {
    d = Ln(E(as)) - Real(2.0) * Ln(Cosh(Arcosh(ws) * Real(n)));
  } else {
    // The large-As form of the same difference, using the cosh x ≈ e^x/2 approximation.
    d = Real(as) * kPowerPerDb - Real(2.0) * n * Arcosh(ws) + kLn4;
  }
  return Db(Exp(d) + 1.0).value();
}

// These wrappers take the termination and ignore it, so every family can be called with the
// four-argument signature that EstimateOrder uses.
std::int32_t OrderWWFor(double ap, double as, double ws, Termination) {
  return RoundOrder(OrderWW(ap, as, ws));
}
double AsReachedWWFor(double ap, std::int32_t n, double ws, Termination) {
  return AsReachedWW(ap, n, ws);
}
double WsNeededWWFor(double ap, double as, std::int32_t n, Termination) {
  return WsNeededWW(ap, as, n);
}
double ApResultWWFor(double as, double ws, std::int32_t n, Termination) {
  return ApResultWW(as, ws, n);
}
std::int32_t OrderTWFor(double ap, double as, double ws, Termination) {
  return RoundOrder(OrderTW(ap, as, ws));
}
double AsReachedTWFor(double ap, std::int32_t n, double ws, Termination) {
  return AsReachedTW(ap, n, ws);
}
double WsNeededTWFor(double ap, double as, std::int32_t n, Termination) {
  return WsNeededTW(ap, as, n);
}
double ApResultTWFor(double as, double ws, std::int32_t n, Termination) {
  return ApResultTW(as, ws, n);
}

OrderEstimate EstimateOrder(const FilterSpec& spec, std::optional<std::int32_t> forced_order) {
  const OrderRelations& relations = CharacteristicRowOf(spec.characteristic).order;
  const Termination termination = spec.termination;
  OrderEstimate estimate;
  if (forced_order) {
    // A forced order is taken as given; it is not checked against the spec.
    estimate.prototype_order = *forced_order;
  } else {
    try {
      estimate.prototype_order = relations.order(spec.ap, spec.as, spec.ws, termination);
    } catch (const OrderBeyondReach& e) {
      // No order reaches the spec, so the estimate carries only the highest order, and no reached
      // As or trade-off.
      estimate.beyond_reach = e.highest();
      return estimate;
    }
  }
  const std::int64_t displayed = DisplayedOrderOf(spec.filter_form, estimate.prototype_order);
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The displayed order can exceed 32 bits when derived from a huge prototype order, so it
  // saturates instead of wrapping.
  estimate.displayed_order = displayed > kMax ? kMax : static_cast<std::int32_t>(displayed);
  const std::int32_t n = estimate.prototype_order;
  try {
    estimate.as_reached = relations.as_reached(spec.ap, n, spec.ws, termination);
    // Orders above kLargestReportedOrder keep the reached As but get no trade-off.
    if (estimate.displayed_order > kLargestReportedOrder) return estimate;
    OrderTradeoff tradeoff;
    tradeoff.ws_needed = relations.ws_needed(spec.ap, spec.as, n, termination);
    tradeoff.ap_result = relations.ap_result(spec.as, spec.ws, n, termination);
    estimate.tradeoff = tradeoff;
  } catch (const FloatError& e) {
    // Any value assigned before the throw stays in the estimate; for example, as_reached can be
    // set while the trade-off is empty.
    estimate.fault = e.fault();
  }
  return estimate;
}

namespace {

// Room for the report lines of ordinary values; longer ones grow as needed.
constexpr std::size_t kReportLineCapacity = 64;

// "Order=8  As=46.088dB": the displayed order and the As it reaches.
std::string OrderLine(std::int32_t displayed, double as_reached) {
  std::string line;
  line.reserve(kReportLineCapacity);
  line.append("Order=");
  std::array<char, 16> digits;
  // Sixteen characters hold any int32, which needs at most 11.
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), displayed);
  line.append(digits.data(), end);
  line.append("  As=");
  AppendPlain(line, as_reached, 5, 3);
  line.append("dB");
  return line;
}

// " (if As= 40.00dB & Ap= 3.0000dB  then Ws= 1.23457   )": As, the other
// given figure, and the figure that follows from them.
std::string TradeoffLine(double as, std::string_view given_label, double given,
                         std::string_view result_label, double result, std::string_view tail) {
  std::string line;
  line.reserve(kReportLineCapacity);
  line.append(" (if As=");
  AppendFixed(line, as, 6, 2);
  line.append(given_label);
  AppendFixed(line, given, 7, 4);
  line.append(result_label);
  AppendFixed(line, result, 8, 5);
  line.append(tail);
  return line;
}

}  // namespace

std::vector<std::string> OrderReportLines(const FilterSpec& spec, const OrderEstimate& estimate) {
  std::vector<std::string> lines;
  if (!estimate.as_reached) return lines;
  lines.reserve(4);
  lines.push_back(OrderLine(estimate.displayed_order, *estimate.as_reached));
  if (!estimate.tradeoff) return lines;
  const OrderTradeoff& t = *estimate.tradeoff;
  lines.push_back(TradeoffLine(spec.as, "dB & Ap=", spec.ap, "dB  then Ws=", t.ws_needed, "   )"));
  lines.push_back(TradeoffLine(spec.as, "dB & Ws=", spec.ws, "    then Ap=", t.ap_result, "dB )"));
  // The trailing empty line separates this block from whatever follows in the report.
  lines.emplace_back();
  return lines;
}

}  // namespace quarnel
