#!/usr/bin/python3
"""Quarnel's Monte Carlo against the same Monte Carlo written in numpy.

The circuit is an order-10 T-W low-pass (Ap 0.5 dB, As 50 dB, fc 1 kHz,
fs 1.35 kHz, 50 ohm), rounded to E24, inductor Q 100 and capacitor Q 500,
every part within 5 % (uniform): 10,000 trials, the band-edge check against
Ap and As (passband maximum on a grid of 16n + 1 angles) and the loss at 201
frequencies from 100 Hz to 10 kHz with its 5th, 50th and 95th percentiles.

quarnel-calc runs the whole command (start, design, Monte Carlo, output);
the numpy version is timed from its arrays of parts to its percentiles. The
two alternate, so that the load of the machine falls on both alike; the
medians and their ratio are printed.

    /usr/bin/python3 bench/monte_carlo_numpy.py build-release/app/quarnel-calc [runs]
"""
import json
import math
import statistics
import subprocess
import sys
import time

import numpy as np

FC, FS, AP, AS = 1000.0, 1350.0, 0.5, 50.0
DESIGN = ["--form", "lpf", "--char", "tw", "--ap", str(AP), "--as", str(AS), "--fc", "1k",
          "--fs", "1.35k", "--z", "50", "--series", "E24", "--ql", "100", "--qc", "500"]
TRIALS, POINTS, TOL, SEED = 10000, 201, 0.05, 1
MONTE_CARLO = ["--tolerance", "5%", "--trials", str(TRIALS), "--seed", str(SEED),
               "--sweep", f"100:10k:{POINTS}"]


def circuit_of(calc):
    out = subprocess.run([calc, *DESIGN, "--json"], check=True, capture_output=True, text=True)
    result = json.loads(out.stdout)
    circuit = result["circuit"]
    real = result["real"]
    return circuit, result["order"], real["q_inductor"], real["q_capacitor"]


def loss_db(arms, values, rs, rl, ql, qc, freqs, chunk=512):
    """The loss (trials x frequencies) of the ladders whose part values are the
    columns of `values`, by the chain matrix normalised to rs; in chunks of
    trials that stay in the cache, with the products in place."""
    w = 2 * np.pi * np.asarray(freqs, dtype=float)[None, :]
    kl = 1 / ql + 1j
    kc = 1 / qc + 1j
    gl = rs / rl
    offset = 10 * math.log10(4 * gl)
    scale = np.array([1 / rs if kind == "L" else rs for _, kind in arms])
    factor = np.array([kl if kind == "L" else kc for _, kind in arms])
    out = np.empty((values.shape[0], w.shape[1]))
    for first in range(0, values.shape[0], chunk):
        v = values[first:first + chunk] * scale[None, :]
        shape = (v.shape[0], w.shape[1])
        a = np.ones(shape, complex)
        b = np.zeros(shape, complex)
        c = np.zeros(shape, complex)
        d = np.ones(shape, complex)
        x = np.empty(shape, complex)
        t = np.empty(shape, complex)
        for i, (series, _) in enumerate(arms):
            np.multiply(v[:, i:i + 1], w, out=x)
            x *= factor[i]
            if series:
                np.multiply(a, x, out=t)
                b += t
                np.multiply(c, x, out=t)
                d += t
            else:
                np.multiply(b, x, out=t)
                a += t
                np.multiply(d, x, out=t)
                c += t
        b *= gl
        a += b
        d *= gl
        c += d
        a += c
        np.abs(a, out=out[first:first + chunk])
    np.log10(out, out=out)
    out *= 20
    out -= offset
    return out


def numpy_monte_carlo(circuit, order, ql, qc):
    arms = []
    nominal = []
    for arm in circuit["arms"]:
        series = arm["placement"] == "series"
        kind = "L" if arm["kind"] == "L" else "C"
        arms.append((series, kind))
        nominal.append(arm["L"] if kind == "L" else arm["C"])
    rs = circuit["source"]["resistance"]
    rl = circuit["load"]["resistance"]
    rng = np.random.default_rng(SEED)
    values = np.asarray(nominal)[None, :] * (1 + TOL * rng.uniform(-1, 1, (TRIALS, len(arms))))
    # The check: the passband maximum on the grid, then fc and fs.
    grid = 16 * order
    theta = (np.pi / 2) * np.arange(grid + 1) / grid
    passband = FC * np.cos(theta)
    passband[-1] = 0.0
    maximum = loss_db(arms, values, rs, rl, ql, qc, passband).min(axis=1)
    edges = loss_db(arms, values, rs, rl, ql, qc, [FC, FS]) - maximum[:, None]
    passed = (edges[:, 0] <= AP + 1e-6) & (edges[:, 1] >= AS - 1e-6)
    # The sweep and its spread.
    freqs = np.geomspace(100, 10000, POINTS)
    loss = loss_db(arms, values, rs, rl, ql, qc, freqs)
    spread = np.percentile(loss, [5, 50, 95], axis=0, method="inverted_cdf")
    return passed.mean(), loss.min(axis=0), spread, loss.max(axis=0)


def main():
    calc = sys.argv[1] if len(sys.argv) > 1 else "build-release/app/quarnel-calc"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    circuit, order, ql, qc = circuit_of(calc)
    quarnel, numpy = [], []
    for _ in range(runs):
        start = time.perf_counter()
        out = subprocess.run([calc, *DESIGN, *MONTE_CARLO], check=True, capture_output=True,
                             text=True)
        quarnel.append(time.perf_counter() - start)
        start = time.perf_counter()
        result = numpy_monte_carlo(circuit, order, ql, qc)
        numpy.append(time.perf_counter() - start)
    yield_line = [line for line in out.stderr.splitlines() if line.startswith("Yield")]
    middle = out.stdout.splitlines()[1 + POINTS // 2].split(",")
    print(f"order {order}, {TRIALS} trials, {POINTS} points, {runs} runs each, interleaved")
    print(f"quarnel-calc (whole command): median {statistics.median(quarnel) * 1e3:8.1f} ms")
    print(f"numpy (Monte Carlo alone):    median {statistics.median(numpy) * 1e3:8.1f} ms")
    print(f"ratio numpy / quarnel: {statistics.median(numpy) / statistics.median(quarnel):.1f}")
    print(f"quarnel: {yield_line[0] if yield_line else '?'}; p50 at 1 kHz {middle[-3]} dB")
    print(f"numpy:   yield {result[0]:.6f}; p50 at 1 kHz {result[2][1][POINTS // 2]:.6f} dB")


if __name__ == "__main__":
    main()
