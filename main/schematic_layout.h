// The schematic of a ladder, laid out without any widget: where each symbol
// (inductor, capacitor, resistor, source, ground, open terminal, the
// connector of a wrapped line), each label and each wire goes. A painter
// only draws what this places.
//
// Every arm is drawn as the network of its parts: a single part, a series or
// parallel resonator, or the resonator pairs of elliptic band forms (a series
// LC branch beside or after a parallel tank). Series arms sit in the upper
// line with their labels above the parts; shunt arms hang from it to the
// lower line with their labels to the right of the parts. The source with
// its resistance stands at the left, the load resistance (or the open
// output) at the right. A ladder wider than the width given is wrapped onto
// further lines: the upper line ends in a lettered connector and the next
// line starts from the same letter; each line has its own ground.
//
// Sizes are in the units of the text measure (pixels of the painter's font,
// or any other unit the caller measures in); every symbol scales with the
// height of a line of text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "filtertf/ladder_circuit.h"

namespace quarnel {

struct SchematicBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
  // True when the interiors share an area (touching edges do not).
  bool Overlaps(const SchematicBox& other) const;
};

enum class SymbolKind : std::uint8_t {
  Inductor,
  Capacitor,
  Resistor,
  Source,     // an AC voltage source, its upper end to the line
  Ground,     // the ground mark under the lower line
  Terminal,   // an open output terminal
  Connector,  // where a wrapped upper line continues
};

// Horizontal: the symbol's ends are the middle of its left and right edges;
// vertical: the middle of its top and bottom edges.
enum class SymbolAxis : std::uint8_t { Horizontal, Vertical };

struct SchematicSymbol {
  SymbolKind kind = SymbolKind::Inductor;
  SymbolAxis axis = SymbolAxis::Horizontal;
  SchematicBox box;
  // The part: "L3", "C2", "L4a", "Rs", "RL", "Vs"; a connector's letter.
  std::string part;
};

// What a line of a label says, for its colour.
enum class LabelRole : std::uint8_t { Name, Value, Preferred };

struct LabelLine {
  std::string text;
  LabelRole role = LabelRole::Value;
  friend bool operator==(const LabelLine&, const LabelLine&) = default;
};

struct SchematicLabel {
  std::vector<LabelLine> lines;
  SchematicBox box;
  bool centred = false;  // lines centred in the box, else left-aligned
  std::string part;
};

struct SchematicWire {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};

// A junction of three or more wires.
struct SchematicDot {
  double x = 0;
  double y = 0;
};

struct SchematicLayout {
  double width = 0;
  double height = 0;
  int lines = 0;  // lines of the drawing: more than one when wrapped
  std::vector<SchematicSymbol> symbols;
  std::vector<SchematicLabel> labels;
  std::vector<SchematicWire> wires;
  std::vector<SchematicDot> dots;
};

// The width of a line of text (UTF-8) and the height of every line.
struct TextMeasure {
  std::function<double(const std::string&)> width;
  double line_height = 12;
};

// The labels of the parts by name: "L3", "C4b", "Rs", "RL" (the load, or the
// open output), "Vs" (the source). A part without an entry has no label.
using SchematicTexts = std::map<std::string, std::vector<LabelLine>>;

// One part of an arm: its name and whether it is an inductor.
struct ArmPart {
  std::string name;
  bool inductor = false;
  double value = 0;  // H or F
};

// The parts of an arm in the order of the listing: "L3" and "C3".
std::vector<ArmPart> PartsOfArm(const Arm& arm);

// The layout of the circuit's schematic, wrapped at `max_width` (a line
// holds at least one arm, however narrow the width).
SchematicLayout LayoutSchematic(const LadderCircuit& circuit, const SchematicTexts& texts,
                                const TextMeasure& measure, double max_width);

}  // namespace quarnel
