// The order-20 designs whose update after a key the design window's
// benchmarks time, as typed; the key changes Z, which keeps the order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "filtertf/filter_types.h"
#include "main/design_state.h"

namespace quarnel::bench {

struct TypedDesign {
  const char* name;
  Selections selections;
  std::map<Field, std::string> texts;
};

inline std::vector<TypedDesign> Order20Designs() {
  return {
      {"LowPassTwOrder20",
       {FilterForm::LPF, Characteristic::TW, Termination::RR},
       {{Field::Ap, "0.5"},
        {Field::As, "100"},
        {Field::Fc, "7.3M"},
        {Field::Ws, "1.24"},
        {Field::Z, "50"}}},
      {"BandPassTwOrder20",
       {FilterForm::BPF, Characteristic::TW, Termination::RR},
       {{Field::Ap, "0.5"},
        {Field::As, "100"},
        {Field::Fo, "10.7M"},
        {Field::Fb, "1M"},
        {Field::Ws, "2.15"},
        {Field::Z, "50"}}},
  };
}

}  // namespace quarnel::bench
