// The order of the low-pass prototype that meets Ap, As and Ws, and its
// report lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/design_state.h"

namespace quarnel {

// Stores the prototype order n in state.order and the As it reaches in
// state.reported_as, and returns the displayed order (n, or 2n for BPF and
// BEF). Throws FloatError on an arithmetic fault. An order that does not fit
// 32 bits saturates at INT32_MAX.
std::int32_t EstimateOrder(DesignState& state);

// The first report line: the displayed order and the As it reaches.
std::string OrderLine(std::int32_t displayed, double reported_as);

// Displayed orders above this get the first report line only.
inline constexpr std::int32_t kLargestReportedOrder = 402;

// The Ws needed and the Ap that results at the estimated order, stored in
// the state, and the report lines that follow the first one. Throws
// FloatError on an arithmetic fault.
std::vector<std::string> TradeoffLines(DesignState& state);

// The parts, for tests: each stores its figure in the state.
void OrderWW(DesignState& s, double ap, double as, double ws);
void OrderTW(DesignState& s, double ap, double as, double ws);
void AsReachedWW(DesignState& s, double ap, std::int32_t n, double ws);
void AsReachedTW(DesignState& s, double ap, std::int32_t n, double ws);
void WsNeededWW(DesignState& s, double ap, double as, std::int32_t n);
void WsNeededTW(DesignState& s, double ap, double as, std::int32_t n);
void ApResultWW(DesignState& s, double as, double ws, std::int32_t n);
void ApResultTW(DesignState& s, double as, double ws, std::int32_t n);
double TWOrderNumerator(double ap, double as);

}  // namespace quarnel
