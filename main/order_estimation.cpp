#include "main/order_estimation.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/checked_math.h"
#include "common/math_constants.h"
#include "common/number_text.h"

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
  return as < kLargeAs ? Ln(E(as)) : as * kPowerPerDb;
}

// The real-valued order y rounded up with a tolerance of 0.01, at least 1.
// An order beyond the 32-bit range saturates, so that synthesis refuses it
// as too large instead of the count wrapping around.
std::int32_t RoundOrder(Real y) {
  const Real shifted = y + 0.99;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (shifted >= Real(kMax)) return std::numeric_limits<std::int32_t>::max();
  if (shifted < 1.0) return 1;
  return static_cast<std::int32_t>(std::trunc(shifted.value()));
}

}  // namespace

void AsReachedWW(DesignState& s, double ap, std::int32_t n, double ws) {
  const Real f = Ln(E(ap)) + Ln(ws) * Real(n) * 2.0;
  s.reported_as = (f < 40.0 ? Db(Exp(f) + 1.0) : f * kDbPerNeperPower).value();
}

void OrderWW(DesignState& s, double ap, double as, double ws) {
  const Real y = (Ls(as) - Ln(E(ap))) / Ln(ws) * 0.5;
  s.order = RoundOrder(y);
  AsReachedWW(s, ap, s.order, ws);
}

void WsNeededWW(DesignState& s, double ap, double as, std::int32_t n) {
  s.reported_ws = Exp((Ls(as) - Ln(E(ap))) / Real(n) * 0.5).value();
}

void ApResultWW(DesignState& s, double as, double ws, std::int32_t n) {
  const Real d = Ls(as) - Ln(ws) * Real(n) * 2.0;
  s.reported_ap = Db(Exp(d) + 1.0).value();
}

double TWOrderNumerator(double ap, double as) {
  const Real eps2 = E(ap);
  const Real as_r(as);
  if (as_r > kLargeAs || as_r > Real(kLargeAs) + Log10(eps2)) {
    return (as_r * kAmplitudePerDb - Real(0.5) * Ln(eps2) + kLn2).value();
  }
  const Real r = E(as) / eps2;
  return Ln(Sqrt(r) + Sqrt(r - 1.0)).value();
}

void AsReachedTW(DesignState& s, double ap, std::int32_t n, double ws) {
  const Real x = Real(n) * Arcosh(ws);
  const Real lp = Ln(E(ap));
  if (x < 20.0) {
    s.reported_as = Db(Exp(lp + Real(2.0) * Ln(Cosh(x))) + 1.0).value();
  } else {
    s.reported_as = ((lp + Real(2.0) * n * Arcosh(ws) - kLn4) * kDbPerNeperPower).value();
  }
}

void OrderTW(DesignState& s, double ap, double as, double ws) {
  const Real y = Real(TWOrderNumerator(ap, as)) / Arcosh(ws);
  s.order = RoundOrder(y);
  AsReachedTW(s, ap, s.order, ws);
}

void WsNeededTW(DesignState& s, double ap, double as, std::int32_t n) {
  s.reported_ws = Cosh(Real(TWOrderNumerator(ap, as)) / Real(n)).value();
}

void ApResultTW(DesignState& s, double as, double ws, std::int32_t n) {
  Real d;
  if (Real(as) < kLargeAs) {
    d = Ln(E(as)) - Real(2.0) * Ln(Cosh(Arcosh(ws) * Real(n)));
  } else {
    d = Real(as) * kPowerPerDb - Real(2.0) * n * Arcosh(ws) + kLn4;
  }
  s.reported_ap = Db(Exp(d) + 1.0).value();
}

std::int32_t EstimateOrder(DesignState& state) {
  if (state.characteristic == Characteristic::WW) {
    OrderWW(state, state.ap, state.as, state.ws);
  } else {
    OrderTW(state, state.ap, state.as, state.ws);
  }
  const std::int64_t displayed = DisplayedOrderOf(state.filter_form, state.order);
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  return displayed > kMax ? kMax : static_cast<std::int32_t>(displayed);
}

namespace {

// Room for the report lines of ordinary values; longer ones grow as needed.
constexpr std::size_t kReportLineCapacity = 64;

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

std::string OrderLine(std::int32_t displayed, double reported_as) {
  std::string line;
  line.reserve(kReportLineCapacity);
  line.append("Order=");
  std::array<char, 16> digits;
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), displayed);
  line.append(digits.data(), end);
  line.append("  As=");
  AppendPlain(line, reported_as, 5, 3);
  line.append("dB");
  return line;
}

std::vector<std::string> TradeoffLines(DesignState& state) {
  const std::int32_t n = state.order;
  if (state.characteristic == Characteristic::WW) {
    WsNeededWW(state, state.ap, state.as, n);
    ApResultWW(state, state.as, state.ws, n);
  } else {
    WsNeededTW(state, state.ap, state.as, n);
    ApResultTW(state, state.as, state.ws, n);
  }
  std::vector<std::string> lines;
  lines.reserve(3);
  lines.push_back(
      TradeoffLine(state.as, "dB & Ap=", state.ap, "dB  then Ws=", state.reported_ws, "   )"));
  lines.push_back(
      TradeoffLine(state.as, "dB & Ws=", state.ws, "    then Ap=", state.reported_ap, "dB )"));
  lines.emplace_back();
  return lines;
}

}  // namespace quarnel
