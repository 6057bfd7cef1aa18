// A seam that keeps everything in memory: the field texts, the results lines,
// the warnings and the last diagrams. The command-line program, the tests, the
// benchmarks and the fuzz targets run the calculation through it.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "main/calc_seam.h"

namespace quarnel {

class MemorySeam : public CalcSeam {
 public:
  MemorySeam() = default;
  MemorySeam(std::initializer_list<std::pair<const Field, std::string>> typed) : fields(typed) {}
  explicit MemorySeam(std::map<Field, std::string> typed) : fields(std::move(typed)) {}

  std::string FieldText(Field field) const override {
    const auto it = fields.find(field);
    return it == fields.end() ? std::string() : it->second;
  }
  void SetFieldText(Field field, const std::string& text) override { fields[field] = text; }
  // Cleared lines keep their storage for the next run's lines, as a results
  // box keeps its document: a recalculation then writes without allocating.
  void ClearResults() override {
    for (std::string& line : lines)
      spare_lines_.push_back(std::move(line));
    lines.clear();
  }
  void AppendLine(const std::string& line) override {
    if (spare_lines_.empty()) {
      lines.push_back(line);
      return;
    }
    lines.push_back(std::move(spare_lines_.back()));
    spare_lines_.pop_back();
    lines.back().assign(line);
  }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void ShowDiagram(const DiagramChoice& choice) override { diagrams.push_back(choice); }

  std::map<Field, std::string> fields;
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
  std::vector<DiagramChoice> diagrams;

 private:
  std::vector<std::string> spare_lines_;
};

}  // namespace quarnel
