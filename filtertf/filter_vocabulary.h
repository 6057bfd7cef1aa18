// The one table of the selections: every filter form, characteristic and
// termination with its command-line key, its texts, its place in the main
// window and its pictures, and for a characteristic the relations of order
// estimation and the prototype of each termination. Everything that turns a
// selection into a text, a key, a picture or a computation reads it here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "filtertf/filter_types.h"
#include "filtertf/order_estimate.h"
#include "filtertf/synthesis.h"

namespace quarnel {

// The radio button that offers a selection in the main window: its object
// name there and its hint (tooltip).
struct MainWindowButton {
  const char* name;
  const char* hint;
};

// What every row has.
template <typename Value>
struct SelectionRow {
  Value value;
  const char* key;          // quarnel-calc's option value: "lpf", "ww", "0r"
  const char* text;         // in files, reports and plot titles (ASCII): "LPF", "R-inf"
  const char* window_text;  // as the windows show it (UTF-8): "LPF", "R-∞"
  const char* description;  // quarnel-calc's help: "low-pass"
  // None when the main window does not offer the selection.
  std::optional<MainWindowButton> main_window;
};

struct FormRow : SelectionRow<FilterForm> {
  // The main window's schematic of an odd order with a shunt arm at the
  // source (Image1, 3, 5, 7); the series-first one follows it, and both of
  // an even order are 8 numbers on.
  int schematic;
  // The main window's response sketch of the maximally flat characteristic
  // (Image18, 22, 26, 30); a characteristic adds its sketch offset.
  int sketch;
};

// A prototype: the normalized element values of order n for |Ap| dB, placed
// into the cleared ladder.
using PrototypeFunction = void (*)(Ladder& ladder, std::int32_t n, double ap);

// The prototype of each termination; nullptr where the characteristic has
// none, which synthesis refuses.
struct PrototypeSet {
  PrototypeFunction rr;
  PrototypeFunction ri;
  PrototypeFunction zero_r;
};

// A prototype as a circuit (filtertf/approximations.h): the normalized
// low-pass ladder for a request of order, Ap, Ws, termination, load and
// dual form.
struct PrototypeRequest;
struct PrototypeCircuit;
using CircuitPrototypeFunction = PrototypeCircuit (*)(const PrototypeRequest& request);

struct CharacteristicRow : SelectionRow<Characteristic> {
  // Added to the form's response sketch; none: the main window has no
  // picture of it.
  std::optional<int> sketch_offset;
  OrderRelations order;
  // The element arrays of today's W-W and T-W ladders; all nullptr for a
  // characteristic synthesized as a circuit alone.
  PrototypeSet prototypes;
  // The passband's loss maxima lie at the Chebyshev angles
  // θ = (2k − 1)π/2n of the prototype frequency cos θ, besides its ends.
  bool chebyshev_peaks;
  // Points per order (beyond 64) on the side of a band edge that the check
  // scans for its worst loss: 0 for a monotonic loss, 1 for n/2 equal
  // ripples at the Chebyshev angles, 4 for the less even ripples and
  // stopband lobes of an elliptic ladder.
  int side_scan_per_order;
  // The prototype as a circuit: the only one of a characteristic without
  // element arrays, and the one that any load resistance of R-R (`any_load`)
  // takes; the highest prototype order it synthesizes.
  CircuitPrototypeFunction circuit_prototype;
  std::int32_t circuit_max_order;
  bool any_load;
};

using TerminationRow = SelectionRow<Termination>;

// The rows in the order in which the main window and quarnel-calc's help
// list them.
std::span<const FormRow> FormRows();
std::span<const CharacteristicRow> CharacteristicRows();
std::span<const TerminationRow> TerminationRows();

// The row of a value; every value has one.
const FormRow& FormRowOf(FilterForm form);
const CharacteristicRow& CharacteristicRowOf(Characteristic characteristic);
const TerminationRow& TerminationRowOf(Termination termination);

// The texts of the rows, for files and titles: "LPF", "W-W", "R-R",
// "R-inf", "0-R".
const char* FormText(FilterForm form);
const char* CharacteristicText(Characteristic characteristic);
const char* TerminationText(Termination termination);

// The prototype of a characteristic for a termination; nullptr when it has
// none.
PrototypeFunction PrototypeFor(Characteristic characteristic, Termination termination);

}  // namespace quarnel
