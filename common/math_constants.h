// Constants shared by the calculation and the analysis.
#pragma once

#include <numbers>

namespace quarnel {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2 * std::numbers::pi;

// Natural log of the amplitude ratio per dB, ln 10 / 20, to the 15 digits
// that the order estimate and the prototypes are computed with.
inline constexpr double kAmplitudePerDb = 0.115129254649702;

}  // namespace quarnel
