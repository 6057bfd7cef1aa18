#include "filtertf/analysis_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/math_constants.h"
#include "common/number_text.h"
#include "filtertf/filter_vocabulary.h"
#include "filtertf/two_port.h"

namespace quarnel {
namespace {

std::string Chars(double v, std::chars_format format, int precision) {
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, format, precision);
  return std::string(text, r.ptr);
}

// "%.<digits>g".
std::string General(double v, int digits) {
  return Chars(v, std::chars_format::general, digits);
}

// The loss with 6 decimals, or the transmission zero.
std::string LossText(double loss_db) {
  return std::isinf(loss_db) ? std::string("transmission zero") : FormatDecimal(loss_db, 6);
}

void WritePointColumns(std::ostream& out, const AnalysisPoint& p) {
  out << General(p.frequency, 10) << ',';
  out << (p.transmission_zero ? std::string("transmission zero") : FormatDecimal(p.loss_db, 6))
      << ',';
  if (p.has_return_loss)
    out << (p.matched ? std::string("matched") : FormatDecimal(p.return_loss_db, 6));
  out << ',';
  if (p.has_group_delay) out << Chars(p.group_delay_s, std::chars_format::scientific, 9);
}

std::string Ohms(double r) {
  return General(r, 17);
}

// "BPF T-W R-R, order 8": what the ladder was made for.
std::string LadderTitle(const LadderCircuit& circuit) {
  return std::string(FormText(circuit.form)) + ' ' + CharacteristicText(circuit.characteristic) +
         ' ' + TerminationText(circuit.termination) + ", order " +
         std::to_string(DisplayedOrder(circuit));
}

// The netlist as a DC network, for whether ngspice finds its operating
// point: every node must reach ground through resistors and inductors, and
// no loop may be made of inductors and voltage sources alone.
class DcNetwork {
 public:
  // A part from a to b: one that conducts at DC (zero_ohm: an inductor or a
  // voltage source), or one that does not (a capacitor).
  void Conductor(const std::string& a, const std::string& b, bool zero_ohm) {
    const int x = Node(a);
    const int y = Node(b);
    Join(all_, x, y);
    if (zero_ohm && !Join(zero_, x, y)) zero_loop_ = true;
  }
  void Insulator(const std::string& a, const std::string& b) {
    Node(a);
    Node(b);
  }
  bool HasOperatingPoint() {
    if (zero_loop_) return false;
    const int ground = Node("0");
    for (int n = 0; n < static_cast<int>(all_.size()); ++n)
      if (Find(all_, n) != Find(all_, ground)) return false;
    return true;
  }

 private:
  int Node(const std::string& name) {
    const auto [it, added] = ids_.emplace(name, static_cast<int>(all_.size()));
    if (added) {
      all_.push_back(it->second);
      zero_.push_back(it->second);
    }
    return it->second;
  }
  static int Find(std::vector<int>& parent, int n) {
    while (parent[static_cast<std::size_t>(n)] != n)
      n = parent[static_cast<std::size_t>(n)] =
          parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(n)])];
    return n;
  }
  // False when a and b were joined already.
  static bool Join(std::vector<int>& parent, int a, int b) {
    const int x = Find(parent, a);
    const int y = Find(parent, b);
    if (x == y) return false;
    parent[static_cast<std::size_t>(x)] = y;
    return true;
  }

  std::map<std::string, int> ids_;
  std::vector<int> all_;   // joined by every conductor
  std::vector<int> zero_;  // joined by the zero-ohm ones
  bool zero_loop_ = false;
};

}  // namespace

void WriteSweepCsvHeader(std::ostream& out, bool with_spread) {
  out << "frequency_hz,loss_db,return_loss_db,group_delay_s";
  if (with_spread) out << ",loss_min_db,loss_p5_db,loss_p50_db,loss_p95_db,loss_max_db";
  out << '\n';
}

void WriteSweepCsvLine(std::ostream& out, const AnalysisPoint& point, const LossSpread* spread) {
  WritePointColumns(out, point);
  if (spread) {
    for (double v : {spread->min, spread->p5, spread->p50, spread->p95, spread->max})
      out << ',' << LossText(v);
  }
  out << '\n';
}

void WriteSweepCsv(std::ostream& out, std::span<const AnalysisPoint> points,
                   std::span<const LossSpread> spread) {
  if (!spread.empty() && spread.size() != points.size())
    throw std::invalid_argument("the Monte Carlo spread does not match the sweep");
  WriteSweepCsvHeader(out, !spread.empty());
  for (std::size_t i = 0; i < points.size(); ++i)
    WriteSweepCsvLine(out, points[i], spread.empty() ? nullptr : &spread[i]);
}

TouchstoneVersion TouchstoneVersionFor(const LadderCircuit& circuit) {
  const PortReferences refs = LadderPortReferences(circuit);
  return refs.port1 == refs.port2 ? TouchstoneVersion::V1_1 : TouchstoneVersion::V2_0;
}

void WriteTouchstone(std::ostream& out, const LadderCircuit& circuit,
                     std::span<const double> frequencies) {
  const PortReferences refs = LadderPortReferences(circuit);
  if (!(refs.port1 > 0) || !(refs.port2 > 0))
    throw std::invalid_argument("the port references must be positive resistances");
  const bool v2 = TouchstoneVersionFor(circuit) == TouchstoneVersion::V2_0;

  out << "! Quarnel ladder: " << LadderTitle(circuit) << '\n';
  out << "! S-parameters of the ladder's parts; port 1 at the source end, port 2 at the load "
         "end.\n";
  if (refs.port1_is_z)
    out << "! Port 1 reference: Z = " << Ohms(refs.port1)
        << " ohm, since the source is an ideal voltage source (0 ohm).\n";
  if (refs.port2_is_z)
    out << "! Port 2 reference: Z = " << Ohms(refs.port2) << " ohm, since the output is open.\n";
  if (HasLosses(circuit))
    out << "! Parts with constant Q: QL " << General(circuit.inductor_q, 17) << ", QC "
        << General(circuit.capacitor_q, 17) << ".\n";
  if (v2) out << "[Version] 2.0\n";
  out << "# Hz S RI R " << Ohms(refs.port1) << '\n';
  if (v2) {
    out << "[Number of Ports] 2\n";
    out << "[Two-Port Data Order] 21_12\n";
    out << "[Number of Frequencies] " << frequencies.size() << '\n';
    // The values on the line after the keyword, which readers that take
    // them from either place accept.
    out << "[Reference]\n" << Ohms(refs.port1) << ' ' << Ohms(refs.port2) << '\n';
    out << "[Network Data]\n";
  }
  out << "! freq ReS11 ImS11 ReS21 ImS21 ReS12 ImS12 ReS22 ImS22\n";
  for (double f : frequencies) {
    const SParameters s = LadderSParameters(circuit, f, refs.port1, refs.port2);
    out << General(f, 17);
    for (const std::complex<double>& z : {s.s11, s.s21, s.s12, s.s22})
      out << ' ' << General(z.real(), 17) << ' ' << General(z.imag(), 17);
    out << '\n';
  }
  if (v2) out << "[End]\n";
}

SpiceSweep NetlistSweep(const FilterSpec& spec, const std::optional<SweepRange>& range) {
  SpiceSweep card;
  if (range) {
    card.logarithmic = range->logarithmic;
    card.start = range->start;
    card.stop = range->stop;
    card.points = range->points;
    if (range->logarithmic) {
      const double decades = std::log10(range->stop / range->start);
      const double per_decade = std::ceil((range->points - 1) / decades - 1e-9);
      if (per_decade <= kMaxNetlistPointsPerDecade)
        card.points = std::max(static_cast<int>(per_decade), 1);
      else
        card.logarithmic = false;
    }
    return card;
  }
  double low = 0;
  double high = 0;
  for (const BandEdge& edge : DesignBandEdges(spec)) {
    if (low == 0 || edge.frequency < low) low = edge.frequency;
    high = std::max(high, edge.frequency);
  }
  card.start = low / 10;
  card.stop = high * 10;
  card.points = 100;
  return card;
}

double SpiceSourceAmplitude(const LadderCircuit& circuit) {
  if (circuit.source_resistance > 0 && circuit.load_resistance)
    return 2.0 * std::sqrt(circuit.source_resistance / *circuit.load_resistance);
  return 1.0;
}

std::string SpiceNetlist(const LadderCircuit& circuit, const SpiceSweep& sweep) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  auto number = [](double v) { return General(v, 17); };

  line("* Quarnel ladder: " + LadderTitle(circuit));
  line("* Loss in dB = -20*log10(vm(out)): the source amplitude makes 0 dB the available");
  line("* power of the source (resistive source and load) or the source voltage (ideal");
  line("* source, open output). vm(out) is 0 where the output underflows.");

  std::size_t series_arms = 0;
  for (const Arm& arm : circuit.arms)
    series_arms += arm.placement == ArmPlacement::Series ? 1 : 0;
  // The line node after the k-th series arm; the last one is "out".
  auto node = [&](std::size_t k) {
    if (k == series_arms) return std::string("out");
    if (k == 0) return std::string("in");
    std::string name = std::to_string(k);
    name.insert(name.begin(), 'n');
    return name;
  };

  DcNetwork dc;
  const std::string amplitude = number(SpiceSourceAmplitude(circuit));
  if (circuit.source_resistance > 0) {
    line("VS src 0 DC 0 AC " + amplitude);
    line("RS src " + node(0) + " " + number(circuit.source_resistance));
    dc.Conductor("src", "0", true);
    dc.Conductor("src", node(0), false);
  } else {
    line("VS " + node(0) + " 0 DC 0 AC " + amplitude);
    dc.Conductor(node(0), "0", true);
  }

  if (HasLosses(circuit)) {
    line("* Part losses at constant Q (QL " + number(circuit.inductor_q) + ", QC " +
         number(circuit.capacitor_q) + "): RQL in series with each inductor,");
    line("* R = 2*pi*f*L/QL; RQC across each capacitor, R = QC/(2*pi*f*C); the resistances");
    line("* follow the analysis frequency through ngspice's 'hertz'. At the operating");
    line("* point (hertz = 0, no source) RQL is 1 ohm and RQC 1e12 ohm, which the AC");
    line("* analysis does not see.");
  }

  // An inductor from a to b, with its loss resistor behind it on an inner
  // node; a capacitor from a to b with its loss resistor across it. A loss
  // resistor of 0 ohm at the operating point would leave the inner node of a
  // series LC without a path of its own.
  auto inductor = [&](const std::string& id, double value, const std::string& a,
                      const std::string& b) {
    if (!std::isfinite(circuit.inductor_q)) {
      line("L" + id + " " + a + " " + b + " " + number(value));
      dc.Conductor(a, b, true);
      return;
    }
    const std::string q = "ql" + id;
    line("L" + id + " " + a + " " + q + " " + number(value));
    line("RQL" + id + " " + q + " " + b + " r={hertz > 0 ? " +
         number(kTwoPi * value / circuit.inductor_q) + "*hertz : 1}");
    dc.Conductor(a, q, true);
    dc.Conductor(q, b, false);
  };
  auto capacitor = [&](const std::string& id, double value, const std::string& a,
                       const std::string& b) {
    line("C" + id + " " + a + " " + b + " " + number(value));
    if (std::isfinite(circuit.capacitor_q)) {
      line("RQC" + id + " " + a + " " + b + " r={hertz > 0 ? " +
           number(circuit.capacitor_q / (kTwoPi * value)) + "/hertz : 1e12}");
      dc.Conductor(a, b, false);
    } else {
      dc.Insulator(a, b);
    }
  };
  // A series LC from a to b whose inner node lies on the inductor's side
  // away from ground, so it keeps a DC path through the inductor.
  auto series_lc = [&](const std::string& id, double l, double c, const std::string& a,
                       const std::string& b) {
    const std::string m = "m" + id;
    if (b != "0") {
      inductor(id, l, a, m);
      capacitor(id, c, m, b);
    } else {
      capacitor(id, c, a, m);
      inductor(id, l, m, b);
    }
  };
  auto parallel_lc = [&](const std::string& id, double l, double c, const std::string& a,
                         const std::string& b) {
    inductor(id, l, a, b);
    capacitor(id, c, a, b);
  };

  std::size_t k = 0;
  for (const Arm& arm : circuit.arms) {
    const std::string a = node(k);
    const std::string b = arm.placement == ArmPlacement::Series ? node(k + 1) : "0";
    const std::string id = ArmId(arm);
    line("* " + std::string(PlacementText(arm.placement)) + " arm: " + KindText(arm.kind));
    switch (arm.kind) {
      case ArmKind::Inductor:
        inductor(id, arm.inductance, a, b);
        break;
      case ArmKind::Capacitor:
        capacitor(id, arm.capacitance, a, b);
        break;
      case ArmKind::SeriesLC:
        series_lc(id, arm.inductance, arm.capacitance, a, b);
        break;
      case ArmKind::ParallelLC:
        parallel_lc(id, arm.inductance, arm.capacitance, a, b);
        break;
      case ArmKind::ResonatorsInParallel:
        // The series LC (parts "a") beside the parallel LC (parts "b").
        series_lc(id + "a", arm.inductance, arm.capacitance, a, b);
        parallel_lc(id + "b", arm.inductance2, arm.capacitance2, a, b);
        break;
      case ArmKind::ResonatorsInSeries: {
        // The parallel LC on the line's side of a shunt arm, so that both
        // inner nodes keep a DC path through an inductor.
        const std::string m = "j" + id;
        if (arm.placement == ArmPlacement::Series) {
          series_lc(id + "a", arm.inductance, arm.capacitance, a, m);
          parallel_lc(id + "b", arm.inductance2, arm.capacitance2, m, b);
        } else {
          parallel_lc(id + "b", arm.inductance2, arm.capacitance2, a, m);
          series_lc(id + "a", arm.inductance, arm.capacitance, m, b);
        }
        break;
      }
    }
    if (arm.placement == ArmPlacement::Series) ++k;
  }
  if (circuit.load_resistance) {
    line("RL " + node(series_arms) + " 0 " + number(*circuit.load_resistance));
    dc.Conductor(node(series_arms), "0", false);
  } else {
    line("* open output");
  }

  if (!dc.HasOperatingPoint()) {
    // The AC analysis of a linear circuit needs none.
    line("* No DC operating point: a loop of inductors, or a node that only capacitors");
    line("* reach; the AC analysis goes without one.");
    line(".options noopac");
  }
  line(".ac " + std::string(sweep.logarithmic ? "dec " : "lin ") + std::to_string(sweep.points) +
       " " + number(sweep.start) + " " + number(sweep.stop));
  line(".print ac vm(out) vp(out)");
  line(".end");
  return out;
}

void WriteSpiceNetlist(std::ostream& out, const LadderCircuit& circuit, const SpiceSweep& sweep) {
  out << SpiceNetlist(circuit, sweep);
}

}  // namespace quarnel
