// Short names of the selections, for tables of test cases.
#pragma once

#include "main/design_state.h"

namespace quarnel::test_names {

inline constexpr auto LPF = FilterForm::LPF;
inline constexpr auto HPF = FilterForm::HPF;
inline constexpr auto BPF = FilterForm::BPF;
inline constexpr auto BEF = FilterForm::BEF;
inline constexpr auto WW = Characteristic::WW;
inline constexpr auto TW = Characteristic::TW;
inline constexpr auto RR = Termination::RR;
inline constexpr auto RI = Termination::RI;
inline constexpr auto ZR = Termination::ZeroR;

}  // namespace quarnel::test_names
