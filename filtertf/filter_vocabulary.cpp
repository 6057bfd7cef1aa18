#include "filtertf/filter_vocabulary.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "filtertf/approximations.h"

namespace quarnel {
namespace {

// clang-format off
constexpr std::array<FormRow, 4> kForms = {{
    {{FilterForm::LPF, "lpf", "LPF", "LPF", "low-pass",
      MainWindowButton{"RadioButtonLPF", "低域通過フィルタ"}}, 1, 18},
    {{FilterForm::HPF, "hpf", "HPF", "HPF", "high-pass",
      MainWindowButton{"RadioButtonHPF", "高域通過フィルタ"}}, 3, 22},
    {{FilterForm::BPF, "bpf", "BPF", "BPF", "band-pass",
      MainWindowButton{"RadioButtonBPF", "帯域通過フィルタ"}}, 5, 26},
    {{FilterForm::BEF, "bef", "BEF", "BEF", "band-stop",
      MainWindowButton{"RadioButtonBEF", "帯域阻止フィルタ"}}, 7, 30},
}};

constexpr std::array<CharacteristicRow, 5> kCharacteristics = {{
    {{Characteristic::WW, "ww", "W-W", "W-W", "maximally flat, Butterworth",
      MainWindowButton{"RadioButtonWW", "ワグナー・ワグナー特性（バターワース）"}},
     0,
     {OrderWWFor, AsReachedWWFor, WsNeededWWFor, ApResultWWFor},
     {PrototypeWWRR, PrototypeWWRI, PrototypeWW0R},
     false, 0, ButterworthCircuit, kAllPoleMaxOrder, true},
    {{Characteristic::TW, "tw", "T-W", "T-W", "equal ripple, Chebyshev",
      MainWindowButton{"RadioButtonTW", "チェビシェフ・ワグナー特性"}},
     1,
     {OrderTWFor, AsReachedTWFor, WsNeededTWFor, ApResultTWFor},
     {PrototypeTWRR, PrototypeTWRI, PrototypeTW0R},
     true, 1, ChebyshevCircuit, kAllPoleMaxOrder, true},
    {{Characteristic::Elliptic, "elliptic", "Elliptic", "連立チェビシェフ",
      "elliptic, Cauer: equal ripple in both bands, notches in the stopband", std::nullopt},
     std::nullopt,
     {EllipticOrderFor, EllipticAsReachedFor, EllipticWsNeededFor, EllipticApResultFor},
     {nullptr, nullptr, nullptr},
     false, 4, EllipticCircuit, kEllipticMaxOrder, false},
    {{Characteristic::Bessel, "bessel", "Bessel", "ベッセル",
      "maximally flat delay, Thomson", std::nullopt},
     std::nullopt,
     {BesselOrderFor, BesselAsReachedFor, BesselWsNeededFor, BesselApResultFor},
     {nullptr, nullptr, nullptr},
     false, 0, BesselCircuit, kAllPoleMaxOrder, true},
    {{Characteristic::Legendre, "legendre", "Legendre", "ルジャンドル",
      "steepest monotonic, Legendre (optimum L)", std::nullopt},
     std::nullopt,
     {LegendreOrderFor, LegendreAsReachedFor, LegendreWsNeededFor, LegendreApResultFor},
     {nullptr, nullptr, nullptr},
     false, 0, LegendreCircuit, kAllPoleMaxOrder, true},
}};

constexpr std::array<TerminationRow, 3> kTerminations = {{
    {Termination::RR, "rr", "R-R", "R-R", "resistor at both ends",
     MainWindowButton{"RadioButtonRR",
                      "入出力とも抵抗終端（T-W型の偶数次では信号源側と負荷側の抵抗値が異なる）"}},
    {Termination::RI, "ri", "R-inf", "R-∞", "source resistor, open output",
     MainWindowButton{"RadioButtonRI", "出力開放"}},
    {Termination::ZeroR, "0r", "0-R", "0-R", "zero-ohm source, load resistor",
     MainWindowButton{"RadioButton0R", "信号源０Ω"}},
}};
// clang-format on

template <typename Row, std::size_t N, typename Value>
const Row& Find(const std::array<Row, N>& rows, Value value) {
  const auto it = std::find_if(rows.begin(), rows.end(),
                               [value](const Row& row) { return row.value == value; });
  if (it == rows.end()) throw std::invalid_argument("a selection without its row");
  return *it;
}

}  // namespace

std::span<const FormRow> FormRows() {
  return kForms;
}
std::span<const CharacteristicRow> CharacteristicRows() {
  return kCharacteristics;
}
std::span<const TerminationRow> TerminationRows() {
  return kTerminations;
}

const FormRow& FormRowOf(FilterForm form) {
  return Find(kForms, form);
}
const CharacteristicRow& CharacteristicRowOf(Characteristic characteristic) {
  return Find(kCharacteristics, characteristic);
}
const TerminationRow& TerminationRowOf(Termination termination) {
  return Find(kTerminations, termination);
}

const char* FormText(FilterForm form) {
  return FormRowOf(form).text;
}
const char* CharacteristicText(Characteristic characteristic) {
  return CharacteristicRowOf(characteristic).text;
}
const char* TerminationText(Termination termination) {
  return TerminationRowOf(termination).text;
}

PrototypeFunction PrototypeFor(Characteristic characteristic, Termination termination) {
  const PrototypeSet& set = CharacteristicRowOf(characteristic).prototypes;
  switch (termination) {
    case Termination::RR:
      return set.rr;
    case Termination::RI:
      return set.ri;
    case Termination::ZeroR:
      return set.zero_r;
  }
  return nullptr;
}

}  // namespace quarnel
