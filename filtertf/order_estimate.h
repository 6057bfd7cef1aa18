// The order of the low-pass prototype that meets Ap, As and Ws, the figures
// of its report, and the report's lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/checked_math.h"
#include "filtertf/filter_types.h"

namespace quarnel {

// What order n trades against the specification.
struct OrderTradeoff {
  double ws_needed = 0;  // the Ws at which n just reaches As with Ap
  double ap_result = 0;  // dB: the Ap that n gives when As is reached exactly at Ws
};

// Displayed orders above this get the first report line only.
inline constexpr std::int32_t kLargestReportedOrder = 402;

// An estimate, as far as it got: an arithmetic fault after the order ends it
// and is named in `fault`; the figures found before it are kept.
struct OrderEstimate {
  // The prototype order n, at least 1, and the ladder order shown for it (n,
  // or 2n for BPF and BEF); an order that does not fit 32 bits saturates at
  // INT32_MAX. Both 0 when no order is reached.
  std::int32_t prototype_order = 0;
  std::int32_t displayed_order = 0;
  // When no prototype order that the characteristic synthesizes meets the
  // specification: the highest one (the estimate then has nothing else).
  std::optional<std::int32_t> beyond_reach;
  std::optional<double> as_reached;  // dB: the As that n reaches at Ws with Ap
  // Only for displayed orders up to kLargestReportedOrder.
  std::optional<OrderTradeoff> tradeoff;
  std::optional<FloatFault> fault;
};

// The estimate for the Ap, As and Ws of `spec` with the relations of its
// characteristic and termination; with `forced_order`, the figures of that
// prototype order n (at least 1) instead of the estimated one. Throws
// FloatError when the order itself faults.
OrderEstimate EstimateOrder(const FilterSpec& spec,
                            std::optional<std::int32_t> forced_order = std::nullopt);

// The order report: "Order=8  As=46.088dB" while As reached is known, then,
// with the tradeoff, its two lines and an empty one.
std::vector<std::string> OrderReportLines(const FilterSpec& spec, const OrderEstimate& estimate);

// The relations of one characteristic that order estimation needs, for a
// termination (an even elliptic order is modified by it); each throws
// FloatError on an arithmetic fault.
struct OrderRelations {
  // The order n ≥ 1 for Ap, As and Ws, saturating at INT32_MAX; it throws
  // OrderBeyondReach (filtertf/approximations.h) when no order that the
  // characteristic synthesizes is enough.
  std::int32_t (*order)(double ap, double as, double ws, Termination termination);
  double (*as_reached)(double ap, std::int32_t n, double ws, Termination termination);
  double (*ws_needed)(double ap, double as, std::int32_t n, Termination termination);
  double (*ap_result)(double as, double ws, std::int32_t n, Termination termination);
};

// The W-W and T-W relations as OrderRelations takes them: the real-valued
// order below rounded up with a tolerance of 0.01 (at least 1), the others
// as below; the termination does not matter.
std::int32_t OrderWWFor(double ap, double as, double ws, Termination termination);
double AsReachedWWFor(double ap, std::int32_t n, double ws, Termination termination);
double WsNeededWWFor(double ap, double as, std::int32_t n, Termination termination);
double ApResultWWFor(double as, double ws, std::int32_t n, Termination termination);
std::int32_t OrderTWFor(double ap, double as, double ws, Termination termination);
double AsReachedTWFor(double ap, std::int32_t n, double ws, Termination termination);
double WsNeededTWFor(double ap, double as, std::int32_t n, Termination termination);
double ApResultTWFor(double as, double ws, std::int32_t n, Termination termination);

// Maximally flat (W-W) and equal ripple (T-W); the order is real-valued.
double OrderWW(double ap, double as, double ws);
double AsReachedWW(double ap, std::int32_t n, double ws);
double WsNeededWW(double ap, double as, std::int32_t n);
double ApResultWW(double as, double ws, std::int32_t n);
double OrderTW(double ap, double as, double ws);
double AsReachedTW(double ap, std::int32_t n, double ws);
double WsNeededTW(double ap, double as, std::int32_t n);
double ApResultTW(double as, double ws, std::int32_t n);
double TWOrderNumerator(double ap, double as);

}  // namespace quarnel
