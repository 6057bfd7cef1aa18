// A seam that records what the calculation shows, for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "calc_seam.h"

namespace quarnel::testing {

class RecordingSeam : public CalcSeam {
 public:
  RecordingSeam() = default;
  RecordingSeam(std::initializer_list<std::pair<const Field, std::string>> fields)
      : fields(fields) {}

  std::string FieldText(Field field) const override {
    const auto it = fields.find(field);
    return it == fields.end() ? std::string() : it->second;
  }
  void SetFieldText(Field field, const std::string& text) override { fields[field] = text; }
  void ClearResults() override { lines.clear(); }
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void ShowDiagram(const DiagramChoice& choice) override { diagrams.push_back(choice); }

  std::map<Field, std::string> fields;
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
  std::vector<DiagramChoice> diagrams;
};

}  // namespace quarnel::testing
