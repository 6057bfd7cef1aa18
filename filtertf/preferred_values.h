// Preferred numbers of the IEC 60063 series E3 to E192, and the rounding of
// a ladder's parts to them.
//
// The values come from the standard's tables, not from 10^(k/n): E24 and the
// series below it keep their historical values (2.7, 3.0, 3.3, …, 8.2) and
// E192 has 9.20 where the formula gives 9.19.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filtertf/ladder_circuit.h"

namespace quarnel {

enum class PreferredSeries : std::uint8_t { E3, E6, E12, E24, E48, E96, E192 };

inline constexpr PreferredSeries kAllPreferredSeries[] = {
    PreferredSeries::E3,  PreferredSeries::E6,  PreferredSeries::E12, PreferredSeries::E24,
    PreferredSeries::E48, PreferredSeries::E96, PreferredSeries::E192};

// "E3" … "E192".
const char* SeriesName(PreferredSeries series);

// The series named "E24", "e24", …; none for anything else.
std::optional<PreferredSeries> ParseSeries(std::string_view name);

// The table of a series: the values of one decade as integers of its
// significant digits, 10 … 91 for E3 to E24, 100 … 988 for E48 to E192.
std::span<const int> SeriesTable(PreferredSeries series);

// Digits of the table's integers: 2 for E3 to E24, 3 for E48 to E192.
int SeriesDigits(PreferredSeries series);

// Values accepted by RoundToPreferred: any decade from 1e-18 to 1e18.
inline constexpr double kPreferredMin = 1e-18;
inline constexpr double kPreferredMax = 1e18;

// The preferred value nearest to `value` in the logarithmic sense (the one
// with the smallest |log(value/p)|); a value at the geometric mean of two
// neighbours a < b, std::sqrt(a * b) in doubles, or above it goes to b. Throws
// std::invalid_argument for a value that is not finite or lies outside [kPreferredMin,
// kPreferredMax].
double RoundToPreferred(double value, PreferredSeries series);

// One rounded part: "L3" or "C3", the listing's value, the preferred value
// and the deviation 100·(preferred − exact)/exact.
struct RoundedPart {
  std::string name;
  double exact = 0;
  double preferred = 0;
  double deviation_percent = 0;
};

struct RoundedCircuit {
  LadderCircuit circuit;           // every L and C at its preferred value
  std::vector<RoundedPart> parts;  // in the order of the arms, L before C
};

// The circuit with every L and C rounded to the series; terminations and
// everything else are kept.
RoundedCircuit RoundCircuit(const LadderCircuit& circuit, PreferredSeries series);

// The parts of the circuit in the order of RoundCircuit: rounded to the
// series, or without one each at its listed value with deviation 0.
std::vector<RoundedPart> CircuitParts(const LadderCircuit& circuit,
                                      std::optional<PreferredSeries> series);

}  // namespace quarnel
