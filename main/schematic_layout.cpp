#include "main/schematic_layout.h"

#include <algorithm>
#include <utility>

namespace quarnel {

bool SchematicBox::Overlaps(const SchematicBox& other) const {
  return x < other.Right() && other.x < Right() && y < other.Bottom() && other.y < Bottom();
}

std::vector<ArmPart> PartsOfArm(const Arm& arm) {
  std::vector<ArmPart> parts;
  ForEachPart(arm, [&parts](const std::string& name, double value) {
    parts.push_back({name, name.front() == 'L', value});
  });
  return parts;
}

namespace {

// The sizes of the drawing in units of a line of text.
struct Sizes {
  explicit Sizes(double line) : unit(line) {}
  double unit;
  double Length() const { return 2.6 * unit; }     // a part along its axis
  double Thickness() const { return 1.1 * unit; }  // a part across it
  double Gap() const { return 0.35 * unit; }       // between a part and its label
  double Pad() const { return 0.3 * unit; }        // around a part, in its wire
  double Stub() const { return 0.8 * unit; }       // from a bus bar to a branch
  double Branches() const { return 0.6 * unit; }   // between parallel branches
  double Spacing() const { return 1.0 * unit; }    // between items of the line
  double Drop() const { return 0.5 * unit; }       // from a line to a shunt arm
  double SourceSize() const { return 1.8 * unit; }
  double TerminalSize() const { return 0.6 * unit; }
  double ConnectorSize() const { return 1.5 * unit; }
  double GroundWidth() const { return 1.4 * unit; }
  double GroundHeight() const { return 0.9 * unit; }
  double RowGap() const { return 1.5 * unit; }
};

// A piece of the drawing in its own coordinates, from (0, 0). Horizontal
// pieces are entered at (0, terminal) and left at (width, terminal);
// vertical ones at (terminal, 0) and (terminal, height).
struct Block {
  double width = 0;
  double height = 0;
  double terminal = 0;
  std::vector<SchematicSymbol> symbols;
  std::vector<SchematicLabel> labels;
  std::vector<SchematicWire> wires;
  std::vector<SchematicDot> dots;

  void Wire(double x1, double y1, double x2, double y2) {
    if (x1 != x2 || y1 != y2) wires.push_back({x1, y1, x2, y2});
  }
  void Append(const Block& other, double dx, double dy) {
    for (SchematicSymbol s : other.symbols) {
      s.box.x += dx;
      s.box.y += dy;
      symbols.push_back(std::move(s));
    }
    for (SchematicLabel l : other.labels) {
      l.box.x += dx;
      l.box.y += dy;
      labels.push_back(std::move(l));
    }
    for (const SchematicWire& w : other.wires)
      wires.push_back({w.x1 + dx, w.y1 + dy, w.x2 + dx, w.y2 + dy});
    for (const SchematicDot& d : other.dots)
      dots.push_back({d.x + dx, d.y + dy});
  }
};

// Coordinates along a piece's axis and across it: x and y for a horizontal
// piece, y and x for a vertical one.
struct Axis {
  bool horizontal;
  double& Along(Block& b) const { return horizontal ? b.width : b.height; }
  double& Across(Block& b) const { return horizontal ? b.height : b.width; }
  double Along(const Block& b) const { return horizontal ? b.width : b.height; }
  double Across(const Block& b) const { return horizontal ? b.height : b.width; }
  void Append(Block& b, const Block& child, double along, double across) const {
    horizontal ? b.Append(child, along, across) : b.Append(child, across, along);
  }
  void Wire(Block& b, double along1, double across1, double along2, double across2) const {
    horizontal ? b.Wire(along1, across1, along2, across2)
               : b.Wire(across1, along1, across2, along2);
  }
  void Dot(Block& b, double along, double across) const {
    b.dots.push_back(horizontal ? SchematicDot{along, across} : SchematicDot{across, along});
  }
};

// An arm as a network of its parts.
struct Network {
  enum class Type : std::uint8_t { Part, Series, Parallel };
  Type type = Type::Part;
  SymbolKind kind = SymbolKind::Inductor;
  std::string part;
  std::vector<Network> children;
};

Network PartNetwork(const ArmPart& part) {
  return {Network::Type::Part,
          part.inductor ? SymbolKind::Inductor : SymbolKind::Capacitor,
          part.name,
          {}};
}

Network ArmNetwork(const Arm& arm) {
  const std::vector<ArmPart> parts = PartsOfArm(arm);
  std::vector<Network> leaves;
  for (const ArmPart& p : parts)
    leaves.push_back(PartNetwork(p));
  switch (arm.kind) {
    case ArmKind::Inductor:
    case ArmKind::Capacitor:
      return leaves.front();
    case ArmKind::SeriesLC:
      return {Network::Type::Series, SymbolKind::Inductor, {}, std::move(leaves)};
    case ArmKind::ParallelLC:
      return {Network::Type::Parallel, SymbolKind::Inductor, {}, std::move(leaves)};
    case ArmKind::ResonatorsInParallel: {
      // The series LC beside the tank's inductor and capacitor.
      Network series{Network::Type::Series, SymbolKind::Inductor, {}, {leaves[0], leaves[1]}};
      return {Network::Type::Parallel,
              SymbolKind::Inductor,
              {},
              {std::move(series), leaves[2], leaves[3]}};
    }
    case ArmKind::ResonatorsInSeries: {
      // The series LC's inductor and capacitor, then the tank.
      Network tank{Network::Type::Parallel, SymbolKind::Inductor, {}, {leaves[2], leaves[3]}};
      return {
          Network::Type::Series, SymbolKind::Inductor, {}, {leaves[0], leaves[1], std::move(tank)}};
    }
  }
  return leaves.front();
}

class Layouter {
 public:
  Layouter(const SchematicTexts& texts, const TextMeasure& measure)
      : texts_(texts), measure_(measure), size_(measure.line_height) {}

  // The label of a part, its box at (0, 0); none without text.
  std::optional<SchematicLabel> Label(const std::string& part, bool centred) const {
    const auto it = texts_.find(part);
    if (it == texts_.end() || it->second.empty()) return std::nullopt;
    SchematicLabel label;
    label.lines = it->second;
    label.part = part;
    label.centred = centred;
    for (const LabelLine& line : label.lines)
      label.box.width = std::max(label.box.width, measure_.width(line.text));
    label.box.height = measure_.line_height * static_cast<double>(label.lines.size());
    return label;
  }

  // A part across the line: its label above it.
  Block HorizontalPart(SymbolKind kind, const std::string& part) const {
    Block b;
    std::optional<SchematicLabel> label = Label(part, true);
    const double length = size_.Length();
    const double thickness = size_.Thickness();
    const double label_width = label ? label->box.width : 0;
    const double label_height = label ? label->box.height + size_.Gap() : 0;
    b.width = std::max(length, label_width) + 2 * size_.Pad();
    const double top = size_.Pad() + label_height;
    b.height = top + thickness + size_.Pad();
    b.terminal = top + thickness / 2;
    const double x = (b.width - length) / 2;
    b.symbols.push_back({kind, SymbolAxis::Horizontal, {x, top, length, thickness}, part});
    if (label) {
      label->box.x = (b.width - label->box.width) / 2;
      label->box.y = size_.Pad();
      b.labels.push_back(std::move(*label));
    }
    b.Wire(0, b.terminal, x, b.terminal);
    b.Wire(x + length, b.terminal, b.width, b.terminal);
    return b;
  }

  // A part standing between two lines: its label to the right.
  Block VerticalPart(SymbolKind kind, const std::string& part, double length,
                     double thickness) const {
    Block b;
    std::optional<SchematicLabel> label = Label(part, false);
    const double label_width = label ? label->box.width + size_.Gap() : 0;
    const double label_height = label ? label->box.height : 0;
    b.width = size_.Pad() + thickness + label_width + size_.Pad();
    b.height = std::max(length, label_height) + 2 * size_.Pad();
    b.terminal = size_.Pad() + thickness / 2;
    const double y = (b.height - length) / 2;
    b.symbols.push_back({kind, SymbolAxis::Vertical, {size_.Pad(), y, thickness, length}, part});
    if (label) {
      label->box.x = size_.Pad() + thickness + size_.Gap();
      label->box.y = (b.height - label->box.height) / 2;
      b.labels.push_back(std::move(*label));
    }
    b.Wire(b.terminal, 0, b.terminal, y);
    b.Wire(b.terminal, y + length, b.terminal, b.height);
    return b;
  }

  Block VerticalPart(SymbolKind kind, const std::string& part) const {
    return VerticalPart(kind, part, size_.Length(), size_.Thickness());
  }

  // A network laid along the line (horizontal) or across it (vertical).
  Block Laid(const Network& n, bool horizontal) const {
    if (n.type == Network::Type::Part)
      return horizontal ? HorizontalPart(n.kind, n.part) : VerticalPart(n.kind, n.part);
    std::vector<Block> blocks;
    for (const Network& child : n.children)
      blocks.push_back(Laid(child, horizontal));
    return n.type == Network::Type::Series ? Series(blocks, horizontal)
                                           : Parallel(blocks, horizontal);
  }

  // Parts one after the other along the axis, their ends in line.
  static Block Series(const std::vector<Block>& blocks, bool horizontal) {
    const Axis axis{horizontal};
    Block b;
    double beyond = 0;  // across, past the ends' line
    for (const Block& child : blocks) {
      b.terminal = std::max(b.terminal, child.terminal);
      beyond = std::max(beyond, axis.Across(child) - child.terminal);
    }
    axis.Across(b) = b.terminal + beyond;
    for (const Block& child : blocks) {
      axis.Append(b, child, axis.Along(b), b.terminal - child.terminal);
      axis.Along(b) += axis.Along(child);
    }
    return b;
  }

  // Branches beside one another between two bus bars; the first branch is
  // in line with the ends.
  Block Parallel(const std::vector<Block>& blocks, bool horizontal) const {
    const Axis axis{horizontal};
    double inner = 0;
    for (const Block& child : blocks)
      inner = std::max(inner, axis.Along(child));
    Block b;
    const double length = inner + 2 * size_.Stub();
    axis.Along(b) = length;
    std::vector<double> lines;  // of the branches' ends, across
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const Block& child = blocks[i];
      if (i > 0) axis.Across(b) += size_.Branches();
      const double start = size_.Stub() + (inner - axis.Along(child)) / 2;
      const double line = axis.Across(b) + child.terminal;
      axis.Append(b, child, start, axis.Across(b));
      lines.push_back(line);
      axis.Wire(b, 0, line, start, line);
      axis.Wire(b, start + axis.Along(child), line, length, line);
      axis.Across(b) += axis.Across(child);
    }
    b.terminal = lines.front();
    axis.Wire(b, 0, lines.front(), 0, lines.back());
    axis.Wire(b, length, lines.front(), length, lines.back());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      axis.Dot(b, 0, lines[i]);
      axis.Dot(b, length, lines[i]);
    }
    return b;
  }

  // The open output: a terminal on each line and its label between them.
  Block OpenOutput() const {
    Block b;
    const double d = size_.TerminalSize();
    std::optional<SchematicLabel> label = Label("RL", false);
    const double label_width = label ? label->box.width + size_.Gap() : 0;
    const double label_height = label ? label->box.height : 0;
    b.width = size_.Pad() + d + label_width + size_.Pad();
    b.height = std::max(size_.Length(), label_height + 2 * d) + 2 * size_.Pad();
    b.terminal = size_.Pad() + d / 2;
    b.symbols.push_back({SymbolKind::Terminal, SymbolAxis::Vertical, {size_.Pad(), 0, d, d}, "RL"});
    b.symbols.push_back(
        {SymbolKind::Terminal, SymbolAxis::Vertical, {size_.Pad(), b.height - d, d, d}, "RL"});
    if (label) {
      label->box.x = size_.Pad() + d + size_.Gap();
      label->box.y = (b.height - label->box.height) / 2;
      b.labels.push_back(std::move(*label));
    }
    return b;
  }

  const Sizes& size() const { return size_; }

 private:
  const SchematicTexts& texts_;
  const TextMeasure& measure_;
  Sizes size_;
};

// One thing along the line: a series piece in it, or a shunt piece from it
// to the lower line.
struct Item {
  Block block;
  bool shunt = false;
};

// Places the items of one line of the drawing with its upper line at
// `top` + the room the items need above it; returns the height used.
double PlaceRow(const std::vector<const Item*>& items, const Layouter& layouter,
                const std::optional<std::string>& enter, const std::optional<std::string>& leave,
                double top, SchematicLayout& out) {
  const Sizes& size = layouter.size();
  const double c = size.ConnectorSize();
  double above = enter || leave ? c / 2 : 0;
  double below = 0;
  for (const Item* item : items) {
    if (item->shunt) {
      below = std::max(below, size.Drop() + item->block.height + size.Drop());
    } else {
      above = std::max(above, item->block.terminal);
      below = std::max(below, item->block.height - item->block.terminal + size.Drop());
    }
  }
  const double rail = top + above;
  const double ground = rail + below;

  Block row;
  double x = size.Pad();
  std::optional<double> rail_end;
  struct Node {
    double x;
    bool left;   // the upper line comes from the left
    bool right;  // and goes on to the right
  };
  std::vector<Node> nodes;  // where shunt pieces meet the upper line
  if (enter) {
    row.symbols.push_back(
        {SymbolKind::Connector, SymbolAxis::Horizontal, {x, rail - c / 2, c, c}, *enter});
    x += c;
    rail_end = x;
    x += size.Spacing();
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Block& b = items[i]->block;
    if (items[i]->shunt) {
      const double node = x + b.terminal;
      if (rail_end) row.Wire(*rail_end, rail, node, rail);
      row.Append(b, x, rail + size.Drop());
      row.Wire(node, rail, node, rail + size.Drop());
      row.Wire(node, rail + size.Drop() + b.height, node, ground);
      nodes.push_back({node, rail_end.has_value(), i + 1 < items.size() || leave.has_value()});
      rail_end = node;
    } else {
      if (rail_end) row.Wire(*rail_end, rail, x, rail);
      row.Append(b, x, rail - b.terminal);
      rail_end = x + b.width;
    }
    x += b.width + size.Spacing();
  }
  if (leave) {
    row.Wire(rail_end.value_or(x), rail, x, rail);
    row.symbols.push_back(
        {SymbolKind::Connector, SymbolAxis::Horizontal, {x, rail - c / 2, c, c}, *leave});
    x += c;
  }
  for (const Node& node : nodes) {
    if (node.left && node.right) row.dots.push_back({node.x, rail});
  }
  // The lower line joins every shunt piece, with the ground mark under its
  // left end.
  double height = ground - top;
  if (!nodes.empty()) {
    const double first = nodes.front().x;
    row.Wire(first, ground, nodes.back().x, ground);
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
      row.dots.push_back({nodes[i].x, ground});
    const double gw = size.GroundWidth();
    const double gh = size.GroundHeight();
    row.symbols.push_back(
        {SymbolKind::Ground, SymbolAxis::Vertical, {first - gw / 2, ground, gw, gh}, "GND"});
    height += gh;
  }
  out.width = std::max(out.width, x + size.Pad());
  for (SchematicSymbol& s : row.symbols)
    out.symbols.push_back(std::move(s));
  for (SchematicLabel& l : row.labels)
    out.labels.push_back(std::move(l));
  out.wires.insert(out.wires.end(), row.wires.begin(), row.wires.end());
  out.dots.insert(out.dots.end(), row.dots.begin(), row.dots.end());
  return height;
}

std::string ConnectorName(int index) {
  std::string name;
  int n = index;
  do {
    name.insert(name.begin(), static_cast<char>('A' + n % 26));
    n = n / 26 - 1;
  } while (n >= 0);
  return name;
}

}  // namespace

SchematicLayout LayoutSchematic(const LadderCircuit& circuit, const SchematicTexts& texts,
                                const TextMeasure& measure, double max_width) {
  const Layouter layouter(texts, measure);
  const Sizes& size = layouter.size();
  std::vector<Item> items;
  // The source, and its resistance in the line.
  items.push_back(
      {layouter.VerticalPart(SymbolKind::Source, "Vs", size.SourceSize(), size.SourceSize()),
       true});
  if (circuit.source_resistance > 0)
    items.push_back({layouter.HorizontalPart(SymbolKind::Resistor, "Rs"), false});
  for (const Arm& arm : circuit.arms) {
    const Network network = ArmNetwork(arm);
    if (arm.placement == ArmPlacement::Series) {
      items.push_back({layouter.Laid(network, true), false});
    } else {
      items.push_back({layouter.Laid(network, false), true});
    }
  }
  items.push_back({circuit.load_resistance ? layouter.VerticalPart(SymbolKind::Resistor, "RL")
                                           : layouter.OpenOutput(),
                   true});

  // Lines of the drawing: as many items as the width takes, at least one.
  const double c = size.ConnectorSize() + size.Spacing();
  std::vector<std::vector<const Item*>> rows(1);
  double used = size.Pad() * 2;
  for (const Item& item : items) {
    const double need = item.block.width + size.Spacing();
    const bool last = &item == &items.back();
    const double reserve = last ? 0 : c;
    if (!rows.back().empty() && used + need + reserve > max_width) {
      rows.emplace_back();
      used = size.Pad() * 2 + c;
    }
    rows.back().push_back(&item);
    used += need;
  }

  SchematicLayout out;
  double top = size.Pad();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::optional<std::string> enter =
        r > 0 ? std::optional<std::string>(ConnectorName(static_cast<int>(r) - 1)) : std::nullopt;
    const std::optional<std::string> leave =
        r + 1 < rows.size() ? std::optional<std::string>(ConnectorName(static_cast<int>(r)))
                            : std::nullopt;
    top += PlaceRow(rows[r], layouter, enter, leave, top, out);
    if (r + 1 < rows.size()) top += size.RowGap();
  }
  out.height = top + size.Pad();
  out.lines = static_cast<int>(rows.size());
  return out;
}

}  // namespace quarnel
