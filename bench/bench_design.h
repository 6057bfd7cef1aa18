// The designs that the benchmarks analyse: T-W, R-R, Ap 0.5 dB, 50 Ω, cutoff
// or centre 1 kHz, synthesized straight from the specification.
#pragma once

#include <cmath>
#include <cstdint>

#include "filtertf/filter_types.h"
#include "filtertf/ladder_circuit.h"
#include "filtertf/synthesis.h"

namespace quarnel::bench {

struct Design {
  FilterSpec spec;
  LadderCircuit circuit;
};

struct DesignEdges {
  double as = 40;                           // dB
  double fb = 200;                          // Hz, passband width of BPF and BEF
  double fs = 1500, fs1 = 860, fs2 = 1160;  // Hz, stopband edges
};

// `order` is the ladder order as displayed (2n for BPF and BEF).
inline Design MakeDesign(FilterForm form, int order, const DesignEdges& edges,
                         Characteristic characteristic = Characteristic::TW) {
  Design d;
  FilterSpec& s = d.spec;
  s.filter_form = form;
  s.characteristic = characteristic;
  s.termination = Termination::RR;
  s.ap = 0.5;
  s.as = edges.as;
  s.z = 50;
  s.fc = 1000;
  s.fb = edges.fb;
  s.fs = edges.fs;
  // Passband edges geometrically symmetric about the centre, fb apart.
  const double r = std::sqrt(s.fb * s.fb + 4 * s.fc * s.fc);
  s.fc1 = (r - s.fb) / 2;
  s.fc2 = (r + s.fb) / 2;
  s.fs1 = edges.fs1;
  s.fs2 = edges.fs2;
  const std::int32_t n = IsBandForm(form) ? order / 2 : order;
  d.circuit = BuildLadderCircuit(s, n, Synthesize(s, false, n).listing);
  return d;
}

}  // namespace quarnel::bench
