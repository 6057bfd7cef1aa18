#include "main/input_completion.h"

#include <cmath>
#include <string>

#include "common/checked_math.h"
#include "common/number_text.h"

namespace quarnel {
namespace {

constexpr int kBandPasses = 5;

bool Known(double v) {
  return !std::isnan(v);
}
bool Blank(double v) {
  return std::isnan(v);
}

// Reads a box: the absolute value of what was typed; NaN when it is blank or
// not a number.
double Read(const CalcSeam& seam, Field field) {
  return std::fabs(ParseNumber(seam.FieldText(field)));
}

void WriteBack(CalcSeam& seam, Field field, double value) {
  seam.SetFieldText(field, FormatEng(value, 0, 5));
}

class BlankList {
 public:
  void Note(double value, const char* piece) {
    if (Blank(value)) text_ += piece;
  }
  bool Empty() const { return text_.empty(); }
  // The list without its final comma, followed by " was blank".
  std::string Message() const { return text_.substr(0, text_.size() - 1) + " was blank"; }

 private:
  std::string text_;
};

// Every value is present: the calculation may run if Ws is greater than 1.
void AcceptUnlessWsTooSmall(DesignState& s, CalcSeam& seam) {
  s.inputs_complete = Real(s.ws) > 1.0;
  if (!s.inputs_complete) seam.ShowWarning("Must be Ws>1.0");
}

void CompleteLowHigh(DesignState& s, CalcSeam& seam, bool report_blanks) {
  const bool lpf = s.filter_form == FilterForm::LPF;
  s.ap = Read(seam, Field::Ap);
  s.as = Read(seam, Field::As);
  s.ws = Read(seam, Field::Ws);
  s.fc = Read(seam, Field::Fc);
  s.fs = Read(seam, Field::Fs);
  s.z = Read(seam, Field::Z);

  if (Blank(s.ws) && Known(s.fc) && Known(s.fs)) {
    // A derived Ws is never below 1, whichever side of fc fs was typed.
    Real ws = Real(s.fs) / s.fc;
    if (ws < 1.0) ws = Real(1.0) / ws;
    s.ws = ws.value();
    WriteBack(seam, Field::Ws, s.ws);
  }
  if (Known(s.ws) && Known(s.fc)) {
    s.fs = (lpf ? Real(s.fc) * s.ws : Real(s.fc) / s.ws).value();
    WriteBack(seam, Field::Fs, s.fs);
  }
  if (Blank(s.fc) && Known(s.ws) && Known(s.fs)) {
    s.fc = (lpf ? Real(s.fs) / s.ws : Real(s.fs) * s.ws).value();
    WriteBack(seam, Field::Fc, s.fc);
  }

  BlankList blanks;
  blanks.Note(s.ap, "Ap,");
  blanks.Note(s.as, "As,");
  blanks.Note(s.ws, "Ws,");
  blanks.Note(s.fc, "Fc,");
  blanks.Note(s.fs, "Fs,");
  blanks.Note(s.z, "Z,");
  if (!blanks.Empty()) {
    if (report_blanks) seam.ShowWarning(blanks.Message());
  } else {
    AcceptUnlessWsTooSmall(s, seam);
  }
  s.fb = 0;
}

enum class PassResult { Continue, Done };

void ReadBandBoxes(DesignState& s, const CalcSeam& seam) {
  s.ap = Read(seam, Field::Ap);
  s.as = Read(seam, Field::As);
  s.ws = Read(seam, Field::Ws);
  s.z = Read(seam, Field::Z);
  s.fc = Read(seam, Field::Fo);
  s.fb = Read(seam, Field::Fb);
  s.fc1 = Read(seam, Field::Fc1);
  s.fc2 = Read(seam, Field::Fc2);
  s.fs1 = Read(seam, Field::Fs1);
  s.fs2 = Read(seam, Field::Fs2);
}

// Passband width: the first rule whose inputs are known. Here and below, fo
// is s.fc.
void DerivePassbandWidth(DesignState& s, CalcSeam& seam, bool bpf) {
  if (Known(s.fb)) return;
  const double fo = s.fc;
  Real fb = DesignState::kBlank;
  if (Known(s.fc1) && Known(s.fc2)) {
    fb = Real(s.fc2) - s.fc1;
  } else if (Known(s.fs1) && Known(s.fs2) && Known(s.ws)) {
    fb = bpf ? (Real(s.fs2) - s.fs1) / s.ws : (Real(s.fs2) - s.fs1) * s.ws;
  } else if (Known(fo) && Known(s.fc1)) {
    fb = Real(fo) * fo / s.fc1 - s.fc1;  // fc1 to its geometric mirror
  } else if (Known(fo) && Known(s.fc2)) {
    fb = Real(s.fc2) - Real(fo) * fo / s.fc2;
  }
  if (!fb.IsNaN()) {
    s.fb = Abs(fb).value();
    WriteBack(seam, Field::Fb, s.fb);
  }
}

void DeriveCentre(DesignState& s, CalcSeam& seam) {
  double& fo = s.fc;
  if (Known(fo)) return;
  if (Blank(s.fc2) && Known(s.fc1) && Known(s.fb)) s.fc2 = (Real(s.fc1) + s.fb).value();
  if (Blank(s.fc1) && Known(s.fc2) && Known(s.fb)) s.fc1 = Abs(Real(s.fc2) - s.fb).value();
  if (Known(s.fc1) && Known(s.fc2)) {
    fo = Sqrt(Real(s.fc1) * s.fc2).value();
  } else if (Known(s.fs1) && Known(s.fs2)) {
    fo = Sqrt(Real(s.fs1) * s.fs2).value();
  }
  if (Known(fo)) WriteBack(seam, Field::Fo, fo);
}

// Stopband edges as geometric mirrors of each other.
void MirrorStopbandEdges(DesignState& s, CalcSeam& seam) {
  const double fo = s.fc;
  if (Blank(s.fs1) && Known(s.fs2) && Known(fo)) {
    s.fs1 = (Real(fo) * fo / s.fs2).value();
    WriteBack(seam, Field::Fs1, s.fs1);
  }
  if (Blank(s.fs2) && Known(s.fs1) && Known(fo)) {
    s.fs2 = (Real(fo) * fo / s.fs1).value();
    WriteBack(seam, Field::Fs2, s.fs2);
  }
}

// The pair of edges of width `width`, geometrically symmetric about fo, into
// two boxes.
void PlaceEdges(CalcSeam& seam, double fo, Real width, double& lower, Field lower_box,
                double& upper, Field upper_box) {
  const Real r = Sqrt(width * width + Real(4.0) * fo * fo);
  lower = ((r - width) / 2.0).value();
  upper = ((r + width) / 2.0).value();
  WriteBack(seam, lower_box, lower);
  WriteBack(seam, upper_box, upper);
}

// Selectivity; the inversion makes one formula serve BPF and BEF. Returns
// false when the passband edges coincide, which ends completion.
bool DeriveSelectivity(DesignState& s, CalcSeam& seam) {
  if (Known(s.ws)) return true;
  if (Known(s.fs1) && Known(s.fs2) && Known(s.fc1) && Known(s.fc2)) {
    if (s.fc1 == s.fc2) {
      seam.ShowWarning("fc1 = fc2");
      return false;
    }
    s.ws = Abs((Real(s.fs2) - s.fs1) / (Real(s.fc2) - s.fc1)).value();
  }
  if (Known(s.ws)) {
    if (Real(s.ws) < 1.0) s.ws = (Real(1.0) / s.ws).value();
    WriteBack(seam, Field::Ws, s.ws);
  }
  return true;
}

PassResult FinishBandPass(DesignState& s, CalcSeam& seam, bool report_blanks, bool last_pass) {
  BlankList blanks;
  blanks.Note(s.ap, "Ap,");
  blanks.Note(s.as, "As,");
  blanks.Note(s.ws, "Ws,");
  blanks.Note(s.fc, "Fo,");
  blanks.Note(s.fb, "Fb,");
  blanks.Note(s.z, "Z,");
  if (blanks.Empty()) {
    AcceptUnlessWsTooSmall(s, seam);
    return PassResult::Done;
  }
  if (last_pass) {
    if (report_blanks) seam.ShowWarning(blanks.Message());
    return PassResult::Done;
  }
  return PassResult::Continue;
}

// One pass over the band boxes. Every pass reads the boxes afresh, so values
// derived by an earlier pass arrive rounded as they were written back.
PassResult CompleteBandPass(DesignState& s, CalcSeam& seam, bool report_blanks, bool last_pass) {
  const bool bpf = s.filter_form == FilterForm::BPF;
  ReadBandBoxes(s, seam);
  DerivePassbandWidth(s, seam, bpf);
  DeriveCentre(s, seam);
  MirrorStopbandEdges(s, seam);
  // Passband edges of width fb; they replace whatever edges were typed.
  if (Known(s.fc) && Known(s.fb))
    PlaceEdges(seam, s.fc, Real(s.fb), s.fc1, Field::Fc1, s.fc2, Field::Fc2);
  if (!DeriveSelectivity(s, seam)) return PassResult::Done;
  // Stopband edges from the stopband width fb·Ws (BPF) or fb/Ws (BEF).
  if (Known(s.fc) && Known(s.fb) && Known(s.ws)) {
    const Real width = bpf ? Real(s.fb) * s.ws : Real(s.fb) / s.ws;
    PlaceEdges(seam, s.fc, width, s.fs1, Field::Fs1, s.fs2, Field::Fs2);
  }
  return FinishBandPass(s, seam, report_blanks, last_pass);
}

}  // namespace

void CompleteInputs(DesignState& state, CalcSeam& seam, bool report_blanks) {
  state.inputs_complete = false;
  try {
    if (IsBandForm(state.filter_form)) {
      for (int pass = 1; pass <= kBandPasses; ++pass) {
        if (CompleteBandPass(state, seam, report_blanks, pass == kBandPasses) == PassResult::Done) {
          break;
        }
      }
    } else {
      CompleteLowHigh(state, seam, report_blanks);
    }
  } catch (const FloatError&) {
    // An arithmetic fault ends completion silently; what was written back so
    // far stays in the boxes.
    state.inputs_complete = false;
  }
}

}  // namespace quarnel
