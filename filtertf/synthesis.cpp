#include "filtertf/synthesis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "common/checked_math.h"
#include "common/math_constants.h"
#include "common/number_text.h"
#include "filtertf/filter_vocabulary.h"

namespace quarnel {
namespace {

std::size_t Slot(int position) {
  return static_cast<std::size_t>(position - 1);
}

// The value of an element that exists. An entry of exactly 0 means "no
// element", so a value that underflows to 0 would silently drop the element
// from the ladder; it is a fault instead.
double ElementValue(Real v) {
  if (v == 0.0) RaiseFloatFault(FloatFault::Underflow);
  return v.value();
}

// Places prototype values g1 … gn in ladder positions. The shunt-first
// sequence is C1, L1, C2, L2, …; the series-first one L1, C1, L2, C2, ….
// `from_load_end` fills the sequence backwards (g1 next to the load).
class PrototypeLayout {
 public:
  PrototypeLayout(Ladder& ladder, std::int32_t n, bool shunt_first, bool from_load_end)
      : ladder_(ladder), n_(n), shunt_first_(shunt_first), from_load_end_(from_load_end) {}

  void Place(std::int32_t j, Real g) {
    // Element e (1-based) of the sequence sits at position (e + 1) / 2; odd
    // elements are the sequence's first kind.
    const std::int32_t e = from_load_end_ ? n_ + 1 - j : j;
    const int position = static_cast<int>((e + 1) / 2);
    const bool first_kind = (e % 2) == 1;
    const bool is_capacitor = first_kind == shunt_first_;
    (is_capacitor ? ladder_.c : ladder_.l)[Slot(position)] = ElementValue(g);
  }

 private:
  Ladder& ladder_;
  std::int32_t n_;
  bool shunt_first_;
  bool from_load_end_;
};

Real Amplitude(double ap) {
  return Exp(Abs(ap) * Real(kAmplitudePerDb));
}

// ε^(p/n) as exp((p/n) ln ε).
Real EpsilonPower(Real ln_epsilon, double p, std::int32_t n) {
  return Exp(Real(p) / Real(n) * ln_epsilon);
}

Real SinTerm(std::int32_t k, std::int32_t n) {  // a_k = sin((2k − 1)π / 2n)
  return Sin(Real(2.0 * k - 1.0) * kPi / (Real(2.0) * n));
}

void ButterworthDoublyTerminated(PrototypeLayout layout, std::int32_t n, double ap) {
  const Real e = Amplitude(ap);
  const Real ln_eps = Ln(Sqrt(e * e - 1.0));
  Real g = Real(2.0) * EpsilonPower(ln_eps, 1.0, n) * Sin(Real(kPi) / (Real(2.0) * n));
  layout.Place(1, g);
  if (n < 2) return;
  const Real eps2 = EpsilonPower(ln_eps, 2.0, n);
  Real a_k = SinTerm(1, n);
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    const Real a_next = SinTerm(k + 1, n);
    g = Real(4.0) * eps2 * a_k * a_next / g;
    layout.Place(k + 1, g);
    a_k = a_next;
  }
}

void ButterworthSinglyTerminated(PrototypeLayout layout, std::int32_t n, double ap) {
  const Real e = Amplitude(ap);
  const Real ln_eps = Ln(Sqrt(e * e - 1.0));
  Real g = EpsilonPower(ln_eps, 1.0, n) * Sin(Real(kPi) / (Real(2.0) * n));
  layout.Place(1, g);
  if (n < 2) return;
  const Real eps2 = EpsilonPower(ln_eps, 2.0, n);
  Real a_k = SinTerm(1, n);
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    const Real cos_k = Cos(Real(k) * kPi / (Real(2.0) * n));
    const Real a_next = SinTerm(k + 1, n);
    g = eps2 * a_k * a_next / (cos_k * cos_k * g);
    layout.Place(k + 1, g);
    a_k = a_next;
  }
}

// D = 2 sinh(β / 2n) with β = ln((e + 1) / (e − 1)).
Real ChebyshevD(Real e, std::int32_t n) {
  const Real inv_2n = Real(1.0) / (Real(2.0) * n);
  return Exp(inv_2n * Ln((e + 1.0) / (e - 1.0))) - Exp(inv_2n * Ln((e - 1.0) / (e + 1.0)));
}

}  // namespace

bool PrototypeShuntFirst(Termination termination, std::int32_t n) {
  switch (termination) {
    case Termination::RR:
      return true;
    case Termination::RI:
      return (n % 2) != 0;
    case Termination::ZeroR:
      return false;
  }
  return true;
}

bool LadderStartsWithSeriesArm(Termination termination, std::int32_t n, bool dual_ladder) {
  return !PrototypeShuntFirst(termination, n) || (dual_ladder && termination == Termination::RR);
}

namespace {
// The layout of a prototype: its first element at the source end of the
// ladder, except for 0-R, whose g1 sits next to the load.
PrototypeLayout LayoutFor(Ladder& ladder, Termination termination, std::int32_t n) {
  return PrototypeLayout(ladder, n, PrototypeShuntFirst(termination, n),
                         termination == Termination::ZeroR);
}
}  // namespace

void PrototypeWWRR(Ladder& ladder, std::int32_t n, double ap) {
  ButterworthDoublyTerminated(LayoutFor(ladder, Termination::RR, n), n, ap);
}

void PrototypeWWRI(Ladder& ladder, std::int32_t n, double ap) {
  ButterworthSinglyTerminated(LayoutFor(ladder, Termination::RI, n), n, ap);
}

void PrototypeWW0R(Ladder& ladder, std::int32_t n, double ap) {
  ButterworthSinglyTerminated(LayoutFor(ladder, Termination::ZeroR, n), n, ap);
}

void PrototypeTWRR(Ladder& ladder, std::int32_t n, double ap) {
  PrototypeLayout layout = LayoutFor(ladder, Termination::RR, n);
  const Real e = Amplitude(ap);
  const Real d = ChebyshevD(e, n);
  Real g = Real(4.0) * Sin(Real(kPi) / (Real(2.0) * n)) / d;
  layout.Place(1, g);
  Real a_k = SinTerm(1, n);
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    const Real s = Sin(Real(k) * kPi / Real(n));
    const Real a_next = SinTerm(k + 1, n);
    g = Real(16.0) * a_k * a_next / ((d * d + Real(4.0) * s * s) * g);
    layout.Place(k + 1, g);
    a_k = a_next;
  }
  if (n % 2 == 0) {
    const Real x = e - Sqrt(e * e - 1.0);
    ladder.load_ratio = (x * x).value();
  } else {
    ladder.load_ratio = 0;
  }
}

namespace {
void ChebyshevSinglyTerminated(PrototypeLayout layout, std::int32_t n, double ap) {
  const Real e = Amplitude(ap);
  const Real d = ChebyshevD(e, n);
  Real g = Real(2.0) * Sin(Real(kPi) / (Real(2.0) * n)) / d;
  layout.Place(1, g);
  Real a_k = SinTerm(1, n);
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    const Real arg = Real(k) * kPi / (Real(2.0) * n);
    const Real c = Cos(arg);
    const Real s = Sin(arg);
    const Real a_next = SinTerm(k + 1, n);
    g = Real(16.0) * a_k * a_next / (Real(4.0) * c * c * (d * d + Real(4.0) * s * s) * g);
    layout.Place(k + 1, g);
    a_k = a_next;
  }
}
}  // namespace

void PrototypeTWRI(Ladder& ladder, std::int32_t n, double ap) {
  ChebyshevSinglyTerminated(LayoutFor(ladder, Termination::RI, n), n, ap);
}

void PrototypeTW0R(Ladder& ladder, std::int32_t n, double ap) {
  ChebyshevSinglyTerminated(LayoutFor(ladder, Termination::ZeroR, n), n, ap);
}

namespace {
int PrototypePositions(std::int32_t n) {
  return static_cast<int>((n + 1) / 2);
}
bool Present(double v) {
  return v != 0.0;
}
}  // namespace

ElementScaling::ElementScaling(double z, double fc, double fb)
    : z_(z), w_(Real(fc) * kTwoPi), wb_(Real(fb) * kTwoPi) {}

double ElementScaling::LowPassInductance(double g) const {
  return ElementValue(z_ * g / w_);
}
double ElementScaling::LowPassCapacitance(double g) const {
  return ElementValue(Real(g) / (z_ * w_));
}
double ElementScaling::HighPassCapacitance(double g) const {
  return ElementValue(Real(1.0) / (Real(g) * z_ * w_));
}
double ElementScaling::HighPassInductance(double g) const {
  return ElementValue(z_ / (Real(g) * w_));
}
ResonatorValues ElementScaling::BandPassOfInductor(double g) const {
  const Real gl(g);
  return {ElementValue(gl * z_ / wb_), ElementValue(wb_ / (gl * w_ * w_ * z_))};
}
ResonatorValues ElementScaling::BandPassOfCapacitor(double g) const {
  const Real gc(g);
  return {ElementValue(wb_ * z_ / (w_ * w_ * gc)), ElementValue(gc / (wb_ * z_))};
}
ResonatorValues ElementScaling::BandStopOfInductor(double g) const {
  const Real gl(g);
  return {ElementValue(gl * wb_ * z_ / (w_ * w_)), ElementValue(Real(1.0) / (gl * wb_ * z_))};
}
ResonatorValues ElementScaling::BandStopOfCapacitor(double g) const {
  const Real gc(g);
  return {ElementValue(z_ / (gc * wb_)), ElementValue(gc * wb_ / (w_ * w_ * z_))};
}

void ScaleLPF(Ladder& ladder, std::int32_t n, double z, double fc) {
  const ElementScaling scaling(z, fc, 0);
  for (int p = 1; p <= PrototypePositions(n); ++p) {
    double& gl = ladder.l[Slot(p)];
    double& gc = ladder.c[Slot(p)];
    if (Present(gl)) gl = scaling.LowPassInductance(gl);
    if (Present(gc)) gc = scaling.LowPassCapacitance(gc);
  }
}

void ScaleHPF(Ladder& ladder, std::int32_t n, double z, double fc) {
  const ElementScaling scaling(z, fc, 0);
  const int m = PrototypePositions(n);
  for (int p = 1; p <= m; ++p) {
    double& gl = ladder.l[Slot(p)];
    double& gc = ladder.c[Slot(p)];
    // A shunt capacitor becomes a shunt inductor, a series inductor a series
    // capacitor; the values trade arrays afterwards.
    if (Present(gc)) gc = scaling.HighPassInductance(gc);
    if (Present(gl)) gl = scaling.HighPassCapacitance(gl);
  }
  for (int p = 1; p <= m; ++p)
    std::swap(ladder.l[Slot(p)], ladder.c[Slot(p)]);
}

namespace {
// Spreads the prototype over twice as many positions, from the highest
// prototype position down so that no value is overwritten before it is read.
template <typename FromSeries, typename FromShunt>
void ExpandToResonators(Ladder& ladder, std::int32_t n, bool shunt_first, FromSeries from_series,
                        FromShunt from_shunt) {
  for (int p = PrototypePositions(n); p >= 1; --p) {
    const double gl = ladder.l[Slot(p)];
    const double gc = ladder.c[Slot(p)];
    const ResonatorValues series = Present(gl) ? from_series(gl) : ResonatorValues{};
    const ResonatorValues shunt = Present(gc) ? from_shunt(gc) : ResonatorValues{};
    const ResonatorValues& first = shunt_first ? shunt : series;
    const ResonatorValues& second = shunt_first ? series : shunt;
    ladder.l[Slot(2 * p - 1)] = first.l;
    ladder.c[Slot(2 * p - 1)] = first.c;
    ladder.l[Slot(2 * p)] = second.l;
    ladder.c[Slot(2 * p)] = second.c;
  }
}
}  // namespace

void ScaleBPF(Ladder& ladder, std::int32_t n, double z, double fo, double fb, bool shunt_first) {
  const ElementScaling scaling(z, fo, fb);
  // A series inductor becomes a series resonator in the series arm, a shunt
  // capacitor a parallel resonator in the shunt arm.
  ExpandToResonators(
      ladder, n, shunt_first, [&](double gl) { return scaling.BandPassOfInductor(gl); },
      [&](double gc) { return scaling.BandPassOfCapacitor(gc); });
}

void ScaleBEF(Ladder& ladder, std::int32_t n, double z, double fo, double fb, bool shunt_first) {
  const ElementScaling scaling(z, fo, fb);
  // A series inductor becomes a parallel resonator in the series arm, a
  // shunt capacitor a series resonator in the shunt arm.
  ExpandToResonators(
      ladder, n, shunt_first, [&](double gl) { return scaling.BandStopOfInductor(gl); },
      [&](double gc) { return scaling.BandStopOfCapacitor(gc); });
}

Listing ListElements(const Ladder& ladder, double z, bool dual_ladder, Termination termination) {
  Listing listing;
  auto value = [](double v) { return Present(v) ? std::optional<double>(v) : std::nullopt; };
  const Real ratio(ladder.load_ratio);

  if (Present(ladder.load_ratio) && dual_ladder) {
    // The ladder turned end for end and brought to the source's impedance
    // level. Lines are numbered from 1 at the source, as the schematic of the
    // series-first form numbers its elements.
    listing.reversed = true;
    listing.load = (Real(z) / ratio).value();
    int number = 0;
    for (int p = kListedPositions; p >= 1; --p) {
      const double l = ladder.l[Slot(p)];
      const double c = ladder.c[Slot(p)];
      if (!Present(l) && !Present(c)) continue;
      ListingRow row;
      row.number = ++number;
      if (Present(l)) row.inductance = ElementValue(Real(l) / ratio);
      if (Present(c)) row.capacitance = ElementValue(Real(c) * ratio);
      listing.rows.push_back(row);
    }
    return listing;
  }

  if (Present(ladder.load_ratio)) listing.load = (ratio * z).value();
  const bool dual = dual_ladder && termination == Termination::RR;
  listing.dual = dual;
  const Real z2 = Real(z) * z;
  for (int p = 1; p <= kListedPositions; ++p) {
    const double l = ladder.l[Slot(p)];
    const double c = ladder.c[Slot(p)];
    if (!Present(l) && !Present(c)) break;
    ListingRow row;
    row.number = p;
    if (dual) {
      // Every shunt element becomes a series element and vice versa.
      if (Present(c)) row.inductance = ElementValue(Real(c) * z2);
      if (Present(l)) row.capacitance = ElementValue(Real(l) / z2);
    } else {
      row.inductance = value(l);
      row.capacitance = value(c);
    }
    listing.rows.push_back(row);
  }
  return listing;
}

namespace {

// Builds one listing line on the stack and makes a string of its exact size;
// a line too long for the buffer (values beyond the prefixes) moves to a
// string of its own and goes on there.
class ListingLineWriter {
 public:
  void Text(std::string_view text) {
    if (spilled_) {
      spill_.append(text);
    } else if (static_cast<std::size_t>(end() - ptr_) >= text.size()) {
      for (char c : text)
        *ptr_++ = c;
    } else {
      Spill();
      spill_.append(text);
    }
  }

  // The element number right-justified to two places.
  void Number(int number) {
    std::array<char, 16> digits;
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    const std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    if (text.size() < 2) Text(std::string_view("  ").substr(text.size()));
    Text(text);
  }

  // A value in engineering notation, ten places wide with four decimals.
  void Value(double value) {
    if (!spilled_) {
      const std::to_chars_result r = EngToChars(ptr_, end(), value, 10, 4);
      if (r.ec == std::errc()) {
        ptr_ = r.ptr;
        return;
      }
      Spill();
    }
    AppendEng(spill_, value, 10, 4);
  }

  // "L 1=   4.7000uH": the letter (after any spacing), the number (and the
  // suffix letter of a part of two resonators, "L 2a="), '=', the value and
  // the unit, written in one pass when the buffer has room.
  void Element(std::string_view letter, int number, double value, char unit, char suffix = 0) {
    const long head = static_cast<long>(letter.size()) + kNumberHead;
    if (!spilled_ && end() - ptr_ >= head) {
      char* p = ptr_;
      for (char c : letter)
        *p++ = c;
      if (number >= 0 && number < 100) {  // two places, as to_chars writes them
        const auto two = static_cast<unsigned>(number);
        p[0] = two < 10 ? ' ' : static_cast<char>('0' + two / 10);
        p[1] = static_cast<char>('0' + two % 10);
        p += 2;
      } else {
        p = std::to_chars(p, p + kNumberRoom, number).ptr;
      }
      if (suffix != 0) *p++ = suffix;
      *p++ = '=';
      const std::to_chars_result r = EngToChars(p, end(), value, 10, 4);
      if (r.ec == std::errc() && r.ptr != end()) {
        *r.ptr = unit;
        ptr_ = r.ptr + 1;
        return;
      }
    }
    Text(letter);
    Number(number);
    if (suffix != 0) Text(std::string_view(&suffix, 1));
    Text("=");
    Value(value);
    Text(std::string_view(&unit, 1));
  }

  // "C 1-2=   2.2000pF": a coupling of a coupled-resonator ladder, named
  // by the two resonators it joins.
  void Coupling(std::string_view letter, int number, int to, double value, char unit) {
    Text(letter);
    Number(number);
    Text("-");
    Text(std::to_string(to));
    Text("=");
    Value(value);
    Text(std::string_view(&unit, 1));
  }

  std::string Take() { return spilled_ ? std::move(spill_) : std::string(buffer_.data(), ptr_); }

 private:
  char* end() { return buffer_.data() + buffer_.size(); }
  void Spill() {
    spill_.assign(buffer_.data(), ptr_);
    spilled_ = true;
  }

  static constexpr int kNumberRoom = 11;  // the digits and sign of any int
  // Room after the letter for a padded number, a suffix and '='.
  static constexpr long kNumberHead = 1 + kNumberRoom + 1 + 1;

  std::array<char, 64> buffer_;
  char* ptr_ = buffer_.data();
  bool spilled_ = false;
  std::string spill_;
};

}  // namespace

namespace {

// The lines of a listing of arms: one per arm, two for an arm of two
// resonators; an inductor alone leaves the capacitor's column empty, a
// capacitor alone the inductor's, as the rows do.
void ArmLines(const std::vector<Arm>& arms, std::vector<std::string>& lines) {
  auto pair_line = [&lines](int number, char suffix, const double* l, const double* c) {
    ListingLineWriter line;
    if (l != nullptr) {
      line.Element("L", number, *l, 'H', suffix);
    } else {
      line.Text("               ");
    }
    if (c != nullptr) line.Element("    C", number, *c, 'F', suffix);
    lines.push_back(line.Take());
  };
  for (const Arm& arm : arms) {
    if (arm.coupled_to) {
      // A coupling alone on its line, in its part's column.
      ListingLineWriter line;
      if (HasInductor(arm.kind)) {
        line.Coupling("L", arm.number, *arm.coupled_to, arm.inductance, 'H');
      } else {
        line.Text("               ");
        line.Coupling("    C", arm.number, *arm.coupled_to, arm.capacitance, 'F');
      }
      lines.push_back(line.Take());
      continue;
    }
    if (HasTwoResonators(arm.kind)) {
      pair_line(arm.number, 'a', &arm.inductance, &arm.capacitance);
      pair_line(arm.number, 'b', &arm.inductance2, &arm.capacitance2);
      continue;
    }
    pair_line(arm.number, 0, HasInductor(arm.kind) ? &arm.inductance : nullptr,
              HasCapacitor(arm.kind) ? &arm.capacitance : nullptr);
  }
}

}  // namespace

std::vector<std::string> ListingLines(const Listing& listing) {
  // A line per row and per arm, two for an arm of two resonators, the load's
  // line, and room for the one a caller adds.
  std::size_t count = listing.rows.size() + listing.arms.size() + 2;
  for (const Arm& arm : listing.arms)
    if (!arm.coupled_to && HasTwoResonators(arm.kind)) ++count;
  std::vector<std::string> lines;
  lines.reserve(count);
  if (listing.load) {
    ListingLineWriter line;
    line.Text("Load=");
    line.Value(*listing.load);
    line.Text("Ω");
    lines.push_back(line.Take());
  }
  ArmLines(listing.arms, lines);
  for (const ListingRow& row : listing.rows) {
    ListingLineWriter line;
    if (row.inductance) {
      line.Element("L", row.number, *row.inductance, 'H');
    } else {
      line.Text("               ");
    }
    if (row.capacitance) line.Element("    C", row.number, *row.capacitance, 'F');
    lines.push_back(line.Take());
  }
  return lines;
}

std::string UnequalTerminationWarning(FilterForm form) {
  constexpr std::string_view kHead =
      "駆動インピーダンスと負荷インビーダンスを同一にできません。\r\n";
  constexpr std::string_view kTail =
      "\r\nApやWsを小さくする、Asを大きくするなどして次数を上げてください。";
  std::string_view middle;
  switch (form) {
    case FilterForm::LPF:
      middle =
          "マッチングトランスが必要なため、直流を通せません。\r\n\r\n"
          "奇数次のフィルタ形式のほうが有利です（3,5,7,9次 等）。";
      break;
    case FilterForm::HPF:
      middle =
          "マッチングトランスが必要になります。\r\n\r\n"
          "奇数次のフィルタ形式のほうが有利です（3,5,7,9次 等）。";
      break;
    case FilterForm::BPF:
      middle =
          "マッチングトランスが必要になります。\r\n\r\n"
          "次数の1/2が奇数のフィルタ形式のほうが有利です（2,6,10,14次 等）。";
      break;
    case FilterForm::BEF:
      middle =
          "マッチングトランスが必要なため、直流を通せません。\r\n\r\n"
          "次数の1/2が奇数のフィルタ形式のほうが有利です（2,6,10,14次 等）。";
      break;
  }
  std::string text;
  text.reserve(kHead.size() + middle.size() + kTail.size());
  text.append(kHead).append(middle).append(kTail);
  return text;
}

OrderCheck CheckOrder(FilterForm form, std::int32_t displayed_order) {
  if (displayed_order > 400) return {displayed_order, kOrderTooLarge};
  std::int32_t n = displayed_order;
  if (IsBandForm(form)) {
    if (n % 2 != 0) return {displayed_order, kBandOrderOdd};
    n /= 2;
  }
  if (n <= 0) return {n, kOrderInvalid};
  return {n, std::nullopt};
}

Synthesis Synthesize(const FilterSpec& spec, bool dual_ladder, std::int32_t n) {
  Synthesis s;
  s.order = n;
  const PrototypeFunction prototype = PrototypeFor(spec.characteristic, spec.termination);
  if (prototype == nullptr) throw std::invalid_argument(kNoPrototype);
  prototype(s.ladder, n, spec.ap);
  s.shunt_first = PrototypeShuntFirst(spec.termination, n);

  switch (spec.filter_form) {
    case FilterForm::LPF:
      ScaleLPF(s.ladder, n, spec.z, spec.fc);
      break;
    case FilterForm::HPF:
      ScaleHPF(s.ladder, n, spec.z, spec.fc);
      break;
    case FilterForm::BPF:
      ScaleBPF(s.ladder, n, spec.z, spec.fc, spec.fb, s.shunt_first);
      break;
    case FilterForm::BEF:
      ScaleBEF(s.ladder, n, spec.z, spec.fc, spec.fb, s.shunt_first);
      break;
  }
  s.listing = ListElements(s.ladder, spec.z, dual_ladder, spec.termination);
  s.lines = ListingLines(s.listing);
  if (s.ladder.load_ratio != 0.0) s.warning = UnequalTerminationWarning(spec.filter_form);
  return s;
}

}  // namespace quarnel
