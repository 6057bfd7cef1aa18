#!/usr/bin/python3
"""An independent Monte Carlo yield of a ladder that quarnel-calc printed.

Reads the JSON object of `quarnel-calc --optimize --json` (its circuit, the
band edges of its optimization member and the fields Ap and As), draws every
part uniformly within its tolerance with numpy's own generator, cascades
the ABCD matrices of the arms (lossy parts of constant Q), finds each
trial's passband maximum on a dense grid, checks the band edges against Ap
and As, and prints the yield and the number of trials.

With --midband Q instead, prints the loss (dB) at fo of the listed ladder
(the JSON's elements, a coupled-resonator ladder: each coupling a series
part, each resonator a shunt parallel LC) with inductors of that Q and the
capacitors' Q of the JSON.

usage: yield_reference.py JSON TRIALS SEED
       yield_reference.py JSON --midband Q
"""
import json
import math
import sys

import numpy as np


def arm_matrices(arm, L, C, w, ql, qc):
    """The arm for arrays of part values (trials, 1) and frequencies w
    (1, points): ("series", its impedance) or ("shunt", its admittance)."""
    zl = None
    yc = None
    if L is not None:
        zl = 1j * w * L + (w * L / ql if math.isfinite(ql) else 0)
    if C is not None:
        yc = 1j * w * C + (w * C / qc if math.isfinite(qc) else 0)
    kind = arm["kind"]
    if kind == "L":
        z, y = zl, None
    elif kind == "C":
        z, y = None, yc
    elif kind == "series LC":
        z, y = zl + 1 / yc, None
    else:  # parallel LC
        z, y = None, 1 / zl + yc
    if arm["placement"] == "series":
        return ("series", z if z is not None else 1 / y)
    return ("shunt", y if y is not None else 1 / z)


def loss_db(circuit, values, w, ql, qc):
    # The chain starts as the identity; a series arm Z is [[1, Z], [0, 1]],
    # a shunt arm Y [[1, 0], [Y, 1]], multiplied on the right.
    a = d = 1.0
    b = c = 0.0
    for arm, (L, C) in zip(circuit["arms"], values):
        placement, v = arm_matrices(arm, L, C, w, ql, qc)
        if placement == "series":
            b = a * v + b
            d = c * v + d
        else:
            a = a + b * v
            c = c + d * v
    rs = circuit["source"]["resistance"]
    rl = circuit["load"]["resistance"]
    if rl is None:  # open output: against the source voltage
        return 20 * np.log10(np.abs(a + c * rs))
    if rs == 0:  # ideal source: against the source voltage
        return 20 * np.log10(np.abs(a + b / rl))
    # against the available power of the source resistor
    total = a + b / rl + c * rs + d * rs / rl
    return 20 * np.log10(np.abs(total)) - 10 * np.log10(4 * rs / rl)


def part_name(prefix, arm):
    """A part's name as the listing gives it: L1, C1, C0-1 (a coupling)."""
    name = prefix + str(arm["number"])
    if arm.get("coupled_to") is not None:
        name += "-" + str(arm["coupled_to"])
    return name


def listed_midband_loss(doc, ql):
    real = doc["real"]
    qc = real["q_capacitor"] if real["q_capacitor"] is not None else math.inf
    arms = []
    values = []
    for e in doc["elements"]:
        coupling = e.get("coupled_to") is not None
        if coupling:
            kind = "L" if e["L"] is not None else "C"
            arms.append({"kind": kind, "placement": "series"})
        else:
            arms.append({"kind": "parallel LC", "placement": "shunt"})
        values.append((None if e["L"] is None else np.array([[e["L"]]]),
                       None if e["C"] is None else np.array([[e["C"]]])))
    circuit = {"arms": arms, "source": doc["circuit"]["source"],
               "load": doc["circuit"]["load"]}
    fo = float(doc["optimization"]["midband_loss"]["listed"]["frequency_hz"])
    w = np.array([[2 * math.pi * fo]])
    return float(loss_db(circuit, values, w, ql, qc)[0, 0])


def main():
    doc = json.load(open(sys.argv[1]))
    if sys.argv[2] == "--midband":
        print(listed_midband_loss(doc, float(sys.argv[3])))
        return
    trials = int(sys.argv[2])
    rng = np.random.default_rng(int(sys.argv[3]))
    opt = doc["optimization"]
    ap = float(doc["fields"]["ap"])
    as_ = float(doc["fields"]["as"])
    circuit = doc["circuit"]
    real = doc["real"]
    ql = real["q_inductor"] if real["q_inductor"] is not None else math.inf
    qc = real["q_capacitor"] if real["q_capacitor"] is not None else math.inf
    tolerance = {p["name"]: p["tolerance_pct"] / 100 for p in opt["parts"]}
    edges = opt["margins"]
    form = doc["selections"]["form"]
    edge = {e["edge"]: e["frequency_hz"] for e in edges}

    # The passband grid, spaced as cos(theta) of the prototype's frequency.
    omega = np.cos(np.linspace(0, math.pi / 2, 601))
    if form == "lpf":
        grid = omega * edge["fc"]
    elif form == "hpf":
        grid = edge["fc"] / omega[omega > 0]
    elif form == "bpf":
        fo = math.sqrt(edge["fc1"] * edge["fc2"])
        fb = edge["fc2"] - edge["fc1"]
        upper = (omega * fb + np.sqrt((omega * fb) ** 2 + 4 * fo * fo)) / 2
        grid = np.concatenate([upper, fo * fo / upper])
    else:
        raise SystemExit("form %s is not handled" % form)
    grid = grid[grid > 0]
    edge_f = np.array([e["frequency_hz"] for e in edges])
    freqs = np.concatenate([grid, edge_f])
    w = 2 * math.pi * freqs[None, :]

    passed = 0
    chunk = 500
    for first in range(0, trials, chunk):
        n = min(chunk, trials - first)
        values = []
        for arm in circuit["arms"]:
            pair = []
            for key, prefix in (("L", "L"), ("C", "C")):
                nominal = arm[key]
                if nominal is None:
                    pair.append(None)
                    continue
                tol = tolerance[part_name(prefix, arm)]
                z = rng.uniform(-1, 1, size=(n, 1))
                pair.append(nominal * (1 + tol * z))
            values.append(pair)
        loss = loss_db(circuit, values, w, ql, qc)
        best = loss[:, : len(grid)].min(axis=1)
        ok = np.ones(n, dtype=bool)
        for k, e in enumerate(edges):
            rel = loss[:, len(grid) + k] - best
            if e["band"] == "pass":
                ok &= rel <= ap + 1e-6
            else:
                ok &= rel >= as_ - 1e-6
        passed += int(ok.sum())
    print(passed / trials, trials)


if __name__ == "__main__":
    main()
