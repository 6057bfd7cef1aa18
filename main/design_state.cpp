#include "main/design_state.h"

namespace quarnel {

const char* FieldShortName(Field f) {
  switch (f) {
    case Field::Ap:
      return "ap";
    case Field::As:
      return "as";
    case Field::Ws:
      return "ws";
    case Field::Fc:
      return "fc";
    case Field::Fs:
      return "fs";
    case Field::Z:
      return "z";
    case Field::Fo:
      return "fo";
    case Field::Fb:
      return "fb";
    case Field::Fc1:
      return "fc1";
    case Field::Fc2:
      return "fc2";
    case Field::Fs1:
      return "fs1";
    case Field::Fs2:
      return "fs2";
  }
  return "";
}

}  // namespace quarnel
