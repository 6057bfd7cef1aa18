#include "filtertf/analysis_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/number_text.h"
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

  out << "! Quarnel ladder: " << FormText(circuit.form) << ' '
      << CharacteristicText(circuit.characteristic) << ' ' << TerminationText(circuit.termination)
      << ", order " << DisplayedOrder(circuit) << '\n';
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

void WriteSpiceNetlist(std::ostream& out, const LadderCircuit& circuit, const SpiceSweep& sweep) {
  out << SpiceNetlist(circuit, sweep);
}

}  // namespace quarnel
