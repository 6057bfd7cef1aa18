// The schematic's layout: every ladder the library designs is drawn with
// every part labelled, nothing drawn over a label or a symbol, and the
// drawing, read back as a circuit from its wires and symbols, is the ladder
// (its loss, from a nodal analysis of the drawing, is the analysed loss).
#include "main/schematic_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "design_run.h"
#include "filtertf/all_pole.h"
#include "filtertf/coupled_resonator.h"
#include "filtertf/elliptic.h"
#include "filtertf/ladder_analysis.h"
#include "filtertf/ladder_circuit.h"

namespace quarnel {
namespace {

using test_support::DesignRun;
using test_support::RunDesign;

constexpr double kLine = 14;

// Characters at a fixed advance, counting UTF-8 code points.
TextMeasure FixedMeasure() {
  return {[](const std::string& text) {
            const auto points = std::count_if(text.begin(), text.end(), [](char ch) {
              return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            });
            return 0.6 * kLine * static_cast<double>(points);
          },
          kLine};
}

// The names of a circuit's parts as the listing gives them, written here
// from the arms.
std::map<std::string, double> PartValues(const LadderCircuit& circuit) {
  std::map<std::string, double> parts;
  for (const Arm& arm : circuit.arms)
    ForEachPart(arm, [&parts](const std::string& name, double value) { parts[name] = value; });
  return parts;
}

// Labels of three lines, the longest of them as long as a value with a
// preferred value and its deviation.
SchematicTexts TextsFor(const LadderCircuit& circuit) {
  SchematicTexts texts;
  for (const auto& [name, value] : PartValues(circuit)) {
    (void)value;
    texts[name] = {{name, LabelRole::Name},
                   {"123.45µH", LabelRole::Value},
                   {"120µH (-2.80%)", LabelRole::Preferred}};
  }
  if (circuit.source_resistance > 0) texts["Rs"] = {{"Rs", LabelRole::Name}, {"50Ω"}};
  texts["RL"] = {{circuit.load_resistance ? "RL" : "開放", LabelRole::Name}, {"75Ω"}};
  texts["Vs"] = {{"Vs", LabelRole::Name}};
  return texts;
}

struct Point {
  double x;
  double y;
};

bool Near(double a, double b) {
  return std::abs(a - b) < 1e-6;
}
bool Same(Point a, Point b) {
  return Near(a.x, b.x) && Near(a.y, b.y);
}

// True when `p` lies on the wire, its ends included.
bool OnWire(Point p, const SchematicWire& w) {
  const double lo_x = std::min(w.x1, w.x2);
  const double hi_x = std::max(w.x1, w.x2);
  const double lo_y = std::min(w.y1, w.y2);
  const double hi_y = std::max(w.y1, w.y2);
  if (Near(w.x1, w.x2)) return Near(p.x, w.x1) && p.y > lo_y - 1e-6 && p.y < hi_y + 1e-6;
  if (Near(w.y1, w.y2)) return Near(p.y, w.y1) && p.x > lo_x - 1e-6 && p.x < hi_x + 1e-6;
  return false;
}

// True when the wire passes through the inside of the box.
bool Crosses(const SchematicWire& w, const SchematicBox& b) {
  const double lo_x = std::min(w.x1, w.x2);
  const double hi_x = std::max(w.x1, w.x2);
  const double lo_y = std::min(w.y1, w.y2);
  const double hi_y = std::max(w.y1, w.y2);
  const double e = 1e-6;
  return lo_x < b.Right() - e && hi_x > b.x + e && lo_y < b.Bottom() - e && hi_y > b.y + e;
}

// The two ends of a symbol.
std::pair<Point, Point> Ends(const SchematicSymbol& s) {
  const SchematicBox& b = s.box;
  if (s.axis == SymbolAxis::Horizontal)
    return {{b.x, b.y + b.height / 2}, {b.Right(), b.y + b.height / 2}};
  return {{b.x + b.width / 2, b.y}, {b.x + b.width / 2, b.Bottom()}};
}

// The drawing read back as a circuit: its nodes from the wires, the parts
// between them, and the source, the ground and the output.
class DrawnCircuit {
 public:
  explicit DrawnCircuit(const SchematicLayout& layout) {
    for (const SchematicWire& w : layout.wires) {
      const int a = NodeAt({w.x1, w.y1});
      const int b = NodeAt({w.x2, w.y2});
      Join(a, b);
    }
    // A wire's end on another wire's side is a junction.
    for (std::size_t i = 0; i < points_.size(); ++i) {
      for (const SchematicWire& w : layout.wires) {
        if (OnWire(points_[i], w)) Join(static_cast<int>(i), NodeAt({w.x1, w.y1}));
      }
    }
    std::map<std::string, int> connectors;
    for (const SchematicSymbol& s : layout.symbols) {
      const auto [p, q] = Ends(s);
      switch (s.kind) {
        case SymbolKind::Ground: {
          // Every ground mark is the one ground.
          const int node = Attach(p, layout);
          if (ground_) Join(node, *ground_);
          ground_ = node;
          break;
        }
        case SymbolKind::Terminal:
        case SymbolKind::Connector: {
          // A junction through which the line goes on.
          const int a = Attach(p, layout);
          const int b = Attach(q, layout);
          Join(a, b);
          if (s.kind == SymbolKind::Connector) {
            const auto it = connectors.find(s.part);
            if (it != connectors.end()) Join(a, it->second);
            connectors[s.part] = a;
          } else if (s.part == "RL" && !output_) {
            output_ = a;  // the upper terminal comes first
          }
          break;
        }
        default:
          parts_.push_back({s.part, Attach(p, layout), Attach(q, layout), s.kind});
          if (s.part == "RL") output_ = parts_.back().a;  // its upper end
          break;
      }
    }
  }

  // The voltage at the output over the source voltage, by modified nodal
  // analysis, with the parts' values from `values`.
  std::complex<double> Transfer(double frequency, const std::map<std::string, double>& values,
                                double rs, std::optional<double> rl) {
    const std::complex<double> s(0, 2 * std::numbers::pi * frequency);
    std::map<int, int> index;
    auto unknown = [&](int node) {
      const int root = Find(node);
      if (root == Find(*ground_)) return -1;
      const auto [it, added] = index.emplace(root, static_cast<int>(index.size()));
      return it->second;
    };
    struct Stamp {
      int a;
      int b;
      std::complex<double> y;
    };
    std::vector<Stamp> stamps;
    std::optional<std::pair<int, int>> source;
    for (const Part& p : parts_) {
      const int a = unknown(p.a);
      const int b = unknown(p.b);
      switch (p.kind) {
        case SymbolKind::Inductor:
          stamps.push_back({a, b, 1.0 / (s * values.at(p.name))});
          break;
        case SymbolKind::Capacitor:
          stamps.push_back({a, b, s * values.at(p.name)});
          break;
        case SymbolKind::Resistor:
          stamps.push_back({a, b, 1.0 / (p.name == "Rs" ? rs : *rl)});
          break;
        case SymbolKind::Source:
          source = {a, b};  // the upper end is the positive one
          break;
        default:
          break;
      }
    }
    const int out = unknown(*output_);
    const int n = static_cast<int>(index.size()) + 1;
    std::vector<std::vector<std::complex<double>>> m(n, std::vector<std::complex<double>>(n + 1));
    for (const Stamp& st : stamps) {
      if (st.a >= 0) m[st.a][st.a] += st.y;
      if (st.b >= 0) m[st.b][st.b] += st.y;
      if (st.a >= 0 && st.b >= 0) {
        m[st.a][st.b] -= st.y;
        m[st.b][st.a] -= st.y;
      }
    }
    const int row = n - 1;  // the source's current and its equation
    if (source->first >= 0) {
      m[source->first][row] += 1.0;
      m[row][source->first] += 1.0;
    }
    if (source->second >= 0) {
      m[source->second][row] -= 1.0;
      m[row][source->second] -= 1.0;
    }
    m[row][n] = 1.0;
    for (int c = 0; c < n; ++c) {
      int pivot = c;
      for (int r = c + 1; r < n; ++r)
        if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
      std::swap(m[c], m[pivot]);
      for (int r = 0; r < n; ++r) {
        if (r == c || m[r][c] == 0.0) continue;
        const std::complex<double> f = m[r][c] / m[c][c];
        for (int k = c; k <= n; ++k)
          m[r][k] -= f * m[c][k];
      }
    }
    return out < 0 ? 0.0 : m[out][n] / m[out][out];
  }

  std::multiset<std::string> PartNames() const {
    std::multiset<std::string> names;
    for (const Part& p : parts_)
      names.insert(p.name);
    return names;
  }
  bool HasGroundAndOutput() const { return ground_.has_value() && output_.has_value(); }

 private:
  struct Part {
    std::string name;
    int a;
    int b;
    SymbolKind kind;
  };

  int NodeAt(Point p) {
    for (std::size_t i = 0; i < points_.size(); ++i) {
      if (Same(points_[i], p)) return static_cast<int>(i);
    }
    points_.push_back(p);
    parent_.push_back(static_cast<int>(parent_.size()));
    return static_cast<int>(points_.size()) - 1;
  }
  // The node of a symbol's end: a wire must reach it.
  int Attach(Point p, const SchematicLayout& layout) {
    const int node = NodeAt(p);
    for (const SchematicWire& w : layout.wires) {
      if (OnWire(p, w)) Join(node, NodeAt({w.x1, w.y1}));
    }
    return node;
  }
  int Find(int i) {
    while (parent_[i] != i)
      i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(int a, int b) { parent_[Find(a)] = Find(b); }

  std::vector<Point> points_;
  std::vector<int> parent_;
  std::vector<Part> parts_;
  std::optional<int> ground_;
  std::optional<int> output_;
};

// What AnalyzeLadder's loss says of the output voltage over the source's.
double LossFromTransfer(std::complex<double> h, const LadderCircuit& c) {
  const double scale = c.source_resistance > 0 && c.load_resistance
                           ? 2 * std::sqrt(c.source_resistance / *c.load_resistance)
                           : 1.0;
  return -20 * std::log10(std::abs(h) * scale);
}

// Everything the layout promises, for one circuit laid out at one width.
void ExpectSoundLayout(const LadderCircuit& circuit, double max_width, double f_edge) {
  const SchematicTexts texts = TextsFor(circuit);
  const SchematicLayout layout = LayoutSchematic(circuit, texts, FixedMeasure(), max_width);

  // Nothing on a label or a symbol: no other label, symbol or wire.
  for (std::size_t i = 0; i < layout.labels.size(); ++i) {
    const SchematicLabel& label = layout.labels[i];
    for (std::size_t j = i + 1; j < layout.labels.size(); ++j)
      EXPECT_FALSE(label.box.Overlaps(layout.labels[j].box))
          << label.part << " and " << layout.labels[j].part;
    for (const SchematicSymbol& s : layout.symbols)
      EXPECT_FALSE(label.box.Overlaps(s.box)) << label.part << " over symbol " << s.part;
    for (const SchematicWire& w : layout.wires)
      EXPECT_FALSE(Crosses(w, label.box))
          << "a wire through " << label.part << " at " << w.x1 << "," << w.y1;
  }
  for (std::size_t i = 0; i < layout.symbols.size(); ++i) {
    for (std::size_t j = i + 1; j < layout.symbols.size(); ++j)
      EXPECT_FALSE(layout.symbols[i].box.Overlaps(layout.symbols[j].box))
          << layout.symbols[i].part << " and " << layout.symbols[j].part;
    for (const SchematicWire& w : layout.wires)
      EXPECT_FALSE(Crosses(w, layout.symbols[i].box))
          << "a wire through " << layout.symbols[i].part;
  }
  // Everything inside the drawing.
  for (const SchematicSymbol& s : layout.symbols) {
    EXPECT_GE(s.box.x, 0);
    EXPECT_GE(s.box.y, 0);
    EXPECT_LE(s.box.Right(), layout.width);
    EXPECT_LE(s.box.Bottom(), layout.height);
  }
  for (const SchematicLabel& l : layout.labels) {
    EXPECT_LE(l.box.Right(), layout.width);
    EXPECT_LE(l.box.Bottom(), layout.height);
  }

  // Every part once, with its own label.
  DrawnCircuit drawn(layout);
  std::multiset<std::string> expected;
  const std::map<std::string, double> values = PartValues(circuit);
  for (const auto& [name, value] : values)
    expected.insert(name);
  if (circuit.source_resistance > 0) expected.insert("Rs");
  if (circuit.load_resistance) expected.insert("RL");
  expected.insert("Vs");
  EXPECT_EQ(drawn.PartNames(), expected);
  std::multiset<std::string> labelled;
  for (const SchematicLabel& l : layout.labels) {
    labelled.insert(l.part);
    EXPECT_EQ(l.lines, texts.at(l.part)) << l.part;
  }
  if (!circuit.load_resistance) {
    expected.insert("RL");  // the open output's label
  }
  EXPECT_EQ(labelled, expected);

  // The drawing is the ladder.
  ASSERT_TRUE(drawn.HasGroundAndOutput());
  for (const double ratio : {0.2, 0.7, 0.97, 1.0, 1.04, 1.6, 3.1}) {
    const double f = f_edge * ratio;
    const AnalysisPoint p = AnalyzeLadder(circuit, f);
    if (p.transmission_zero || p.loss_db > 150) continue;
    const double drawn_loss = LossFromTransfer(
        drawn.Transfer(f, values, circuit.source_resistance, circuit.load_resistance), circuit);
    EXPECT_NEAR(drawn_loss, p.loss_db, 1e-6 + 1e-9 * p.loss_db) << "at " << f << " Hz";
  }
}

std::map<Field, std::string> Fields(FilterForm form, const std::string& as) {
  if (IsBandForm(form))
    return {{Field::Ap, "0.5"},  {Field::As, as},  {Field::Fo, "1M"},
            {Field::Fb, "200k"}, {Field::Ws, "3"}, {Field::Z, "50"}};
  return {
      {Field::Ap, "0.5"}, {Field::As, as}, {Field::Fc, "1M"}, {Field::Ws, "2"}, {Field::Z, "50"}};
}

double EdgeOf(FilterForm form) {
  return IsBandForm(form) ? 1.1e6 : 1e6;
}

// Every form, characteristic, termination and dual of the flow, at odd and
// even prototype orders, drawn wide and wrapped narrow.
TEST(SchematicLayoutTest, EveryLadderOfTheFlowIsDrawnWithoutOverlapsAndAsItIs) {
  for (const FilterForm form : {FilterForm::LPF, FilterForm::HPF, FilterForm::BPF, FilterForm::BEF})
    for (const Characteristic ch : {Characteristic::WW, Characteristic::TW})
      for (const Termination term : {Termination::RR, Termination::RI, Termination::ZeroR})
        for (const bool dual : {false, true})
          for (const char* as : {"20", "26", "30"}) {
            const DesignRun run = RunDesign({form, ch, term}, Fields(form, as), dual);
            ASSERT_TRUE(run.circuit.has_value());
            SCOPED_TRACE(std::string(FormText(form)) + " " + CharacteristicText(ch) + " " +
                         TerminationText(term) + (dual ? " dual" : "") + " As " + as);
            ExpectSoundLayout(*run.circuit, 10000, EdgeOf(form));
            ExpectSoundLayout(*run.circuit, 300, EdgeOf(form));
          }
}

// The approximations beyond W-W and T-W through the design flow, in all four
// forms and both duals: elliptic band forms bring the arms of two
// resonators, side by side and one after the other.
TEST(SchematicLayoutTest, EveryApproximationInEveryFormAndBothDuals) {
  std::set<ArmKind> kinds;
  for (const Characteristic ch :
       {Characteristic::Elliptic, Characteristic::Bessel, Characteristic::Legendre})
    for (const FilterForm form :
         {FilterForm::LPF, FilterForm::HPF, FilterForm::BPF, FilterForm::BEF})
      for (const bool dual : {false, true})
        for (const char* as : {"12", "20", "30", "50"}) {
          // The all-pole ones reach 12 and 20 dB at Ws 3 with Ap 3, the
          // elliptic 30 and 50 dB with Ap 0.5: odd and even orders each.
          const bool elliptic = ch == Characteristic::Elliptic;
          if (elliptic != (std::string(as) == "30" || std::string(as) == "50")) continue;
          SCOPED_TRACE(std::string(FormText(form)) + " " + CharacteristicText(ch) +
                       (dual ? " dual" : "") + " As " + as);
          std::map<Field, std::string> fields = Fields(form, as);
          fields[Field::Ws] = "3";
          if (!elliptic) fields[Field::Ap] = "3";
          const DesignRun run = RunDesign({form, ch, Termination::RR}, fields, dual);
          ASSERT_TRUE(run.circuit.has_value());
          for (const Arm& arm : run.circuit->arms)
            kinds.insert(arm.kind);
          ExpectSoundLayout(*run.circuit, 10000, EdgeOf(form));
          ExpectSoundLayout(*run.circuit, 300, EdgeOf(form));
        }
  EXPECT_TRUE(kinds.count(ArmKind::ResonatorsInParallel));
  EXPECT_TRUE(kinds.count(ArmKind::ResonatorsInSeries));
}

// Elliptic ladders of both duals: parallel tanks in the line, series
// resonators to ground.
TEST(SchematicLayoutTest, EllipticLaddersOfBothDuals) {
  for (const bool dual : {false, true})
    for (const std::int32_t n : {3, 4, 7}) {
      SCOPED_TRACE(std::to_string(n) + (dual ? " dual" : ""));
      const EllipticPrototype p =
          EllipticLadder(n, 0.1, 1.9, EllipticEvenType::C, Termination::RR, dual);
      ExpectSoundLayout(p.circuit, 10000, 1 / (2 * std::numbers::pi));
      ExpectSoundLayout(p.circuit, 250, 1 / (2 * std::numbers::pi));
    }
}

// Identical shunt resonators joined by series coupling capacitors or
// inductors, as the library designs a coupled-resonator band-pass, and the
// all-pole prototypes of any load in both duals.
TEST(SchematicLayoutTest, CoupledResonatorsAndAllPolePrototypes) {
  for (const CouplingTopology topology : {CouplingTopology::TopC, CouplingTopology::TopL}) {
    for (const AllPoleKind kind : {AllPoleKind::Butterworth, AllPoleKind::Bessel}) {
      SCOPED_TRACE(std::string(topology == CouplingTopology::TopC ? "top-C " : "top-L ") +
                   (kind == AllPoleKind::Bessel ? "Bessel" : "Butterworth"));
      AllPoleSpec spec;
      spec.kind = kind;
      spec.order = 5;
      spec.ap = 1;
      CoupledResonatorRequest request;
      request.prototype = AllPoleLowPass(spec).circuit;
      request.ap = 1;
      request.fc1 = 10.5e6;
      request.fc2 = 10.9e6;
      request.z = 50;
      request.topology = topology;
      const CoupledResonatorOutcome outcome = DesignCoupledResonator(request);
      ASSERT_TRUE(std::holds_alternative<CoupledResonatorDesign>(outcome));
      const LadderCircuit& c = std::get<CoupledResonatorDesign>(outcome).circuit;
      ExpectSoundLayout(c, 10000, 10.5e6);
      ExpectSoundLayout(c, 200, 10.5e6);
      // Named as the listing names them: "C0-1", "L1", "C1", "C1-2", …
      LadderCircuit named = c;
      NameCoupledArms(named);
      ExpectSoundLayout(named, 10000, 10.5e6);
      ExpectSoundLayout(named, 200, 10.5e6);
    }
  }
  for (const AllPoleKind kind : {AllPoleKind::Bessel, AllPoleKind::Legendre})
    for (const bool dual : {false, true}) {
      AllPoleSpec spec;
      spec.kind = kind;
      spec.order = 6;
      spec.ap = 1;
      spec.load = dual ? 3 : 0.4;
      spec.dual = dual;
      ExpectSoundLayout(AllPoleLowPass(spec).circuit, 10000, 1 / (2 * std::numbers::pi));
    }
}

// A ladder far wider than the width is wrapped onto lines that each keep
// within it, and a narrow width still holds an arm a line.
TEST(SchematicLayoutTest, LongLaddersWrapWithinTheWidth) {
  const DesignRun run = RunDesign({FilterForm::BPF, Characteristic::TW, Termination::RR},
                                  Fields(FilterForm::BPF, "200"));
  ASSERT_TRUE(run.circuit.has_value());
  ASSERT_GE(run.circuit->arms.size(), 10u);
  const SchematicTexts texts = TextsFor(*run.circuit);
  const SchematicLayout wide = LayoutSchematic(*run.circuit, texts, FixedMeasure(), 1e6);
  EXPECT_EQ(wide.lines, 1);
  for (const double width : {900.0, 600.0}) {
    const SchematicLayout wrapped = LayoutSchematic(*run.circuit, texts, FixedMeasure(), width);
    EXPECT_GT(wrapped.lines, 1);
    EXPECT_LE(wrapped.width, width);
  }
  const SchematicLayout narrow = LayoutSchematic(*run.circuit, texts, FixedMeasure(), 10);
  EXPECT_GE(narrow.lines, static_cast<int>(run.circuit->arms.size()));
  ExpectSoundLayout(*run.circuit, 600, 1.1e6);
  ExpectSoundLayout(*run.circuit, 10, 1.1e6);
}

}  // namespace
}  // namespace quarnel
