// The narrow interface between the calculation and whatever shows it: the
// window, the command-line program, or a test.
#pragma once

#include <string>

#include "main/design_state.h"
#include "main/diagram_choice.h"

namespace quarnel {

class CalcSeam {
 public:
  virtual ~CalcSeam() = default;

  // Text of an edit box (UTF-8), and writing a derived value back into it.
  virtual std::string FieldText(Field field) const = 0;
  virtual void SetFieldText(Field field, const std::string& text) = 0;

  // The results text: cleared before each calculation, then appended line by
  // line.
  virtual void ClearResults() = 0;
  virtual void AppendLine(const std::string& line) = 0;

  // A modal warning; returns when the user has closed it. Texts may hold
  // "\r\n" line breaks.
  virtual void ShowWarning(const std::string& text) = 0;

  // Which schematic, response sketch and boxes to show.
  virtual void ShowDiagram(const DiagramChoice& choice) { (void)choice; }
};

}  // namespace quarnel
