/*
 * Holds the IEC 60063 decade tables as integers of their significant digits and rounds values, and
 * the L and C of a ladder, to them. RoundToPreferred scales each table entry into the value's
 * decade and the two beside it, keeps the nearest entries below and above, and chooses between
 * them at their geometric mean. RoundCircuit rounds each part of every arm of a copy and records
 * exact, preferred and percent deviation, or hands a coupled circuit to RoundCoupledCircuit;
 * CircuitParts lists the same records with or without a series.
 */
#include "filtertf/preferred_values.h"

#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "filtertf/coupled_resonator.h"

namespace quarnel {
namespace {

// The two-digit tables hold 1.0 … 9.1 times 10, and the three-digit ones 1.00 … 9.88 times 100;
// SeriesDigits tells them apart by their first entry.
constexpr int kE3[] = {10, 22, 47};
constexpr int kE6[] = {10, 15, 22, 33, 47, 68};
constexpr int kE12[] = {10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};
constexpr int kE24[] = {10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                        33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};
constexpr int kE48[] = {100, 105, 110, 115, 121, 127, 133, 140, 147, 154, 162, 169,
                        178, 187, 196, 205, 215, 226, 237, 249, 261, 274, 287, 301,
                        316, 332, 348, 365, 383, 402, 422, 442, 464, 487, 511, 536,
                        562, 590, 619, 649, 681, 715, 750, 787, 825, 866, 909, 953};
constexpr int kE96[] = {100, 102, 105, 107, 110, 113, 115, 118, 121, 124, 127, 130, 133, 137,
                        140, 143, 147, 150, 154, 158, 162, 165, 169, 174, 178, 182, 187, 191,
                        196, 200, 205, 210, 215, 221, 226, 232, 237, 243, 249, 255, 261, 267,
                        274, 280, 287, 294, 301, 309, 316, 324, 332, 340, 348, 357, 365, 374,
                        383, 392, 402, 412, 422, 432, 442, 453, 464, 475, 487, 499, 511, 523,
                        536, 549, 562, 576, 590, 604, 619, 634, 649, 665, 681, 698, 715, 732,
                        750, 768, 787, 806, 825, 845, 866, 887, 909, 931, 953, 976};
constexpr int kE192[] = {
    100, 101, 102, 104, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118, 120, 121, 123,
    124, 126, 127, 129, 130, 132, 133, 135, 137, 138, 140, 142, 143, 145, 147, 149, 150, 152,
    154, 156, 158, 160, 162, 164, 165, 167, 169, 172, 174, 176, 178, 180, 182, 184, 187, 189,
    191, 193, 196, 198, 200, 203, 205, 208, 210, 213, 215, 218, 221, 223, 226, 229, 232, 234,
    237, 240, 243, 246, 249, 252, 255, 258, 261, 264, 267, 271, 274, 277, 280, 284, 287, 291,
    294, 298, 301, 305, 309, 312, 316, 320, 324, 328, 332, 336, 340, 344, 348, 352, 357, 361,
    365, 370, 374, 379, 383, 388, 392, 397, 402, 407, 412, 417, 422, 427, 432, 437, 442, 448,
    453, 459, 464, 470, 475, 481, 487, 493, 499, 505, 511, 517, 523, 530, 536, 542, 549, 556,
    562, 569, 576, 583, 590, 597, 604, 612, 619, 626, 634, 642, 649, 657, 665, 673, 681, 690,
    698, 706, 715, 723, 732, 741, 750, 759, 768, 777, 787, 796, 806, 816, 825, 835, 845, 856,
    866, 876, 887, 898, 909, 920, 931, 942, 953, 965, 976, 988};

// 10^0 … 10^22, every one exact in a double.
constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m · 10^e, correctly rounded, for |e| ≤ 22.
double Scale(int m, int e) {
  // Dividing by an exact power, instead of multiplying by a rounded 10^-e, leaves a single
  // rounding, so Scale(39, -1) is the double nearest 3.9.
  const double p = kPowersOfTen[static_cast<std::size_t>(std::abs(e))];
  return e >= 0 ? m * p : m / p;
}

}  // namespace

const char* SeriesName(PreferredSeries series) {
  switch (series) {
    case PreferredSeries::E3:
      return "E3";
    case PreferredSeries::E6:
      return "E6";
    case PreferredSeries::E12:
      return "E12";
    case PreferredSeries::E24:
      return "E24";
    case PreferredSeries::E48:
      return "E48";
    case PreferredSeries::E96:
      return "E96";
    case PreferredSeries::E192:
      return "E192";
  }
  return "";
}

std::optional<PreferredSeries> ParseSeries(std::string_view name) {
  std::string upper(name);
  // The cast to unsigned char keeps std::toupper defined for bytes above 127, and the upper-cased
  // text is then compared with each name, so "e24" and "E24" both match.
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (PreferredSeries s : kAllPreferredSeries) {
    if (upper == SeriesName(s)) return s;
  }
  return std::nullopt;
}

std::span<const int> SeriesTable(PreferredSeries series) {
  switch (series) {
    case PreferredSeries::E3:
      return kE3;
    case PreferredSeries::E6:
      return kE6;
    case PreferredSeries::E12:
      return kE12;
    case PreferredSeries::E24:
      return kE24;
    case PreferredSeries::E48:
      return kE48;
    case PreferredSeries::E96:
      return kE96;
    case PreferredSeries::E192:
      return kE192;
  }
  return {};
}

int SeriesDigits(PreferredSeries series) {
  return SeriesTable(series).front() >= 100 ? 3 : 2;
}

double RoundToPreferred(double value, PreferredSeries series) {
  if (!std::isfinite(value) || value < kPreferredMin || value > kPreferredMax)
    throw std::invalid_argument("a value to round must lie from 1e-18 to 1e18");
  const std::span<const int> table = SeriesTable(series);
  const int digits = SeriesDigits(series);
  // The table's decade that holds the value: table[i] · 10^e. log10 may be
  // off by one near a power of ten, so the neighbouring decades are
  // searched too.
  const int e = static_cast<int>(std::floor(std::log10(value))) - (digits - 1);
  double below = 0;  // the largest preferred value ≤ value
  double above = 0;  // the smallest preferred value > value
  // For 4.0 in E12, e = 0 − 1 = −1, so decades −2 to 0 cover 0.10 to 8.2 and the search leaves
  // below = 3.9 and above = 4.7.
  for (int decade = e - 1; decade <= e + 1; ++decade) {
    for (int m : table) {
      const double p = Scale(m, decade);
      // Zero stands for "none yet"; every scaled entry is positive, so it never competes with a
      // real candidate.
      if (p <= value && p > below) below = p;
      if (p > value && (above == 0 || p < above)) above = p;
    }
  }
  // An exact hit returns at once, so rounding a value that is already preferred leaves it
  // unchanged.
  if (value == below) return below;
  if (above == 0) above = Scale(table.front(), e + 2);  // not reached: 10^(e+d+1) > value
  if (below == 0) return above;
  // The geometric mean, as a double; at it or above, the larger value.
  return value >= std::sqrt(below * above) ? above : below;
}

RoundedCircuit RoundCircuit(const LadderCircuit& circuit, PreferredSeries series) {
  // One inductance for every resonator, the capacitors designed around it.
  if (circuit.coupled) return RoundCoupledCircuit(circuit, series);
  RoundedCircuit out;
  out.circuit = circuit;
  // Rounding works on out.circuit, a copy, so `circuit` itself keeps its listed values.
  for (Arm& arm : out.circuit.arms) {
    ForEachPart(arm, [&](const std::string& name, double& value) {
      const double exact = value;
      value = RoundToPreferred(exact, series);
      // RoundToPreferred throws for a part outside 1e-18 to 1e18, zero and negative values
      // included, before the record is made, so `exact` is never 0 here; 4.0 rounded to 3.9
      // records −2.5 %.
      out.parts.push_back({name, exact, value, 100.0 * (value - exact) / exact});
    });
  }
  return out;
}

std::vector<RoundedPart> CircuitParts(const LadderCircuit& circuit,
                                      std::optional<PreferredSeries> series) {
  if (series) return RoundCircuit(circuit, *series).parts;
  std::vector<RoundedPart> parts;
  for (const Arm& arm : circuit.arms) {
    ForEachPart(arm, [&](const std::string& name, double value) {
      // Without a series the exact and preferred values are the same listed value, so the list has
      // the shape of a rounded one with every deviation 0.
      parts.push_back({name, value, value, 0});
    });
  }
  return parts;
}

}  // namespace quarnel
