/*
 * Tests CompleteInputs, which reads the specification boxes from a MemorySeam, derives the missing
 * values for the DesignState's filter form, writes box texts back into the seam, sets
 * state.inputs_complete and records warnings on the seam. A table of cases, each starting from Ap
 * 3, As 40 and Z 50, runs as one parameterised test and checks the resulting box texts,
 * completeness flag and warnings. Three further tests check that blanks are reported only on
 * request, which values the state stores, and that band forms take the centre from the Fo box.
 */
#include "main/input_completion.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "main/memory_seam.h"

namespace quarnel {
namespace {

using Fields = std::map<Field, std::string>;

// One row of the table; its name also becomes the gtest parameter name.
struct CompletionCase {
  const char* name;
  FilterForm form;
  // Laid over the base boxes, so a typed Ap, As or Z would replace the base text.
  Fields typed;     // besides Ap 3, As 40 and Z 50
  // Compared as exact strings, so spacing counts: a derived value reads like "2.00000 " or
  // "2.00000k", and a typed box may also be rewritten (Fc1 "900" becomes "900.00000 ").
  Fields expected;  // box texts afterwards (only those listed are checked)
  bool complete;
  // Compared as a whole vector, so an empty list asserts that no warning was given at all.
  std::vector<std::string> warnings;  // with blanks reported
};

// clang-format off
const CompletionCase kCases[] = {
    {"LPF Ws from fc and fs", FilterForm::LPF,
     {{Field::Fc, "1k"}, {Field::Fs, "2k"}},
     {{Field::Ws, "2.00000 "}, {Field::Fs, "2.00000k"}, {Field::Fc, "1k"}}, true, {}},
    {"LPF fs below fc is mirrored", FilterForm::LPF,
     {{Field::Fc, "1k"}, {Field::Fs, "500"}},
     {{Field::Ws, "2.00000 "}, {Field::Fs, "2.00000k"}}, true, {}},
    {"HPF Ws from fc and fs", FilterForm::HPF,
     {{Field::Fc, "1k"}, {Field::Fs, "250"}},
     {{Field::Ws, "4.00000 "}, {Field::Fs, "250.00000 "}}, true, {}},
    {"HPF fc from Ws and fs", FilterForm::HPF,
     {{Field::Ws, "4"}, {Field::Fs, "250"}},
     {{Field::Fc, "1.00000k"}, {Field::Fs, "250"}}, true, {}},
    {"LPF typed fs disagreeing with Ws is replaced", FilterForm::LPF,
     {{Field::Fc, "1k"}, {Field::Ws, "3"}, {Field::Fs, "2k"}},
     {{Field::Fs, "3.00000k"}, {Field::Ws, "3"}}, true, {}},
    {"LPF Ws below 1", FilterForm::LPF,
     {{Field::Fc, "1k"}, {Field::Ws, "0.5"}},
     {{Field::Fs, "500.00000 "}}, false, {"Must be Ws>1.0"}},
    {"LPF Ws exactly 1", FilterForm::LPF,
     {{Field::Fc, "1k"}, {Field::Ws, "1"}},
     {{Field::Fs, "1.00000k"}}, false, {"Must be Ws>1.0"}},
    {"LPF Ws and fs blank", FilterForm::LPF,
     {{Field::Fc, "1k"}},
     {{Field::Ws, ""}, {Field::Fs, ""}}, false, {"Ws,Fs was blank"}},
    {"LPF negative and prefixed values", FilterForm::LPF,
     {{Field::Fc, "-1k"}, {Field::Fs, "２k"}, {Field::Ws, "2"}},
     {{Field::Fs, "2.00000k"}}, true, {}},
    {"LPF fc 0 stops silently", FilterForm::LPF,
     {{Field::Fc, "0"}, {Field::Fs, "1k"}},
     {{Field::Ws, ""}, {Field::Fs, "1k"}}, false, {}},
    {"BPF band edges", FilterForm::BPF,
     {{Field::Fc1, "900"}, {Field::Fc2, "1.1k"}, {Field::Fs1, "700"}, {Field::Fs2, "1.4k"}},
     {{Field::Fb, "200.00000 "}, {Field::Fo, "994.98744 "}, {Field::Fc1, "900.00000 "},
      {Field::Fc2, "1.10000k"}, {Field::Ws, "3.50000 "}, {Field::Fs1, "704.75116 "},
      {Field::Fs2, "1.40475k"}}, true, {}},
    {"BPF fo fb Ws", FilterForm::BPF,
     {{Field::Fo, "1k"}, {Field::Fb, "200"}, {Field::Ws, "3"}},
     {{Field::Fc1, "904.98756 "}, {Field::Fc2, "1.10499k"}, {Field::Fs1, "744.03065 "},
      {Field::Fs2, "1.34403k"}}, true, {}},
    {"BEF fo fb Ws", FilterForm::BEF,
     {{Field::Fo, "1k"}, {Field::Fb, "400"}, {Field::Ws, "2"}},
     {{Field::Fc1, "819.80390 "}, {Field::Fc2, "1.21980k"}, {Field::Fs1, "904.98756 "},
      {Field::Fs2, "1.10499k"}}, true, {}},
    {"BEF Ws and stopband edges", FilterForm::BEF,
     {{Field::Ws, "2"}, {Field::Fs1, "900"}, {Field::Fs2, "1.1k"}},
     {{Field::Fb, "400.00000 "}, {Field::Fo, "994.98744 "}, {Field::Fc1, "814.88916 "},
      {Field::Fc2, "1.21489k"}, {Field::Fs1, "900.00000 "}, {Field::Fs2, "1.10000k"}}, true, {}},
    {"BPF fo fc1 and stopband edges", FilterForm::BPF,
     {{Field::Fo, "1k"}, {Field::Fc1, "800"}, {Field::Fs1, "600"}, {Field::Fs2, "1.6k"}},
     {{Field::Fb, "450.00000 "}, {Field::Fc1, "800.00000 "}, {Field::Fc2, "1.25000k"},
      {Field::Ws, "2.22222 "}, {Field::Fs1, "618.03399 "}, {Field::Fs2, "1.61803k"}}, true, {}},
    {"BPF second pass reads back rounded fs2", FilterForm::BPF,
     {{Field::Ws, "3"}, {Field::Fo, "1k"}, {Field::Fs1, "700"}},
     {{Field::Fs2, "1.42857k"}, {Field::Fb, "242.85667 "}, {Field::Fc1, "885.91711 "},
      {Field::Fc2, "1.12877k"}, {Field::Fs1, "700.00047 "}}, true, {}},
    {"BPF five passes change nothing", FilterForm::BPF,
     {{Field::Fo, "1k"}, {Field::Fs1, "700"}, {Field::Fs2, "1.4k"}},
     {{Field::Fo, "1k"}, {Field::Fb, ""}, {Field::Ws, ""}}, false, {"Ws,Fb was blank"}},
    {"BPF fc1 equals fc2", FilterForm::BPF,
     {{Field::Fc1, "1k"}, {Field::Fc2, "1k"}, {Field::Fs1, "700"}, {Field::Fs2, "1.4k"}},
     {{Field::Fb, "0.00000 "}, {Field::Fo, "1.00000k"}, {Field::Ws, ""}}, false, {"fc1 = fc2"}},
    {"BPF fs1 equals fs2 stops silently", FilterForm::BPF,
     {{Field::Fo, "1k"}, {Field::Fb, "200"}, {Field::Fs1, "1k"}, {Field::Fs2, "1k"}},
     {{Field::Fc1, "904.98756 "}, {Field::Ws, ""}}, false, {}},
};
// clang-format on

void PrintTo(const CompletionCase& c, std::ostream* os) {
  *os << c.name;
}

// Each instance gets one CompletionCase through GetParam; PrintTo puts its name in failure output.
class CompleteInputsTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CompleteInputsTest, WritesBackDerivedValues) {
  const CompletionCase& c = GetParam();
  // Every case shares these three boxes, so only the frequency boxes differ between rows.
  MemorySeam seam{{Field::Ap, "3"}, {Field::As, "40"}, {Field::Z, "50"}};
  for (const auto& [field, text] : c.typed)
    seam.fields[field] = text;
  // Only the form is set; every other state field starts at its default.
  DesignState state;
  state.filter_form = c.form;

  // true asks for blanks to be reported, which the "Ws and fs blank" row relies on for "Ws,Fs was
  // blank".
  CompleteInputs(state, seam, true);

  // Boxes not listed are not checked, whatever CompleteInputs wrote there.
  for (const auto& [field, text] : c.expected) {
    EXPECT_EQ(seam.FieldText(field), text) << "field " << FieldShortName(field);
  }
  EXPECT_EQ(state.inputs_complete, c.complete);
  EXPECT_EQ(seam.warnings, c.warnings);
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_': "LPF Ws from fc and fs" becomes "LPF_Ws_from_fc_and_fs".
INSTANTIATE_TEST_SUITE_P(Cases, CompleteInputsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             // The cast keeps std::isalnum defined for chars with the high bit
                             // set.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// One seam and state serve both calls: with false nothing is reported, then true adds exactly one
// warning naming every blank box in the form's order.
TEST(CompleteInputs, BlanksAreReportedOnlyWhenAsked) {
  for (FilterForm form : {FilterForm::LPF, FilterForm::BEF}) {
    MemorySeam seam;
    DesignState state;
    state.filter_form = form;
    CompleteInputs(state, seam, false);
    EXPECT_TRUE(seam.warnings.empty());
    CompleteInputs(state, seam, true);
    ASSERT_EQ(seam.warnings.size(), 1u);
    EXPECT_EQ(seam.warnings[0], form == FilterForm::LPF ? "Ap,As,Ws,Fc,Fs,Z was blank"
                                                        : "Ap,As,Ws,Fo,Fb,Z was blank");
  }
}

// The form is left at its default; Ap "-3" is stored as 3, fs is derived as 1k × 2 = 2000, and the
// preset fb of 123 is reset to 0.
TEST(CompleteInputs, StoresAbsoluteValuesAndClearsFbForLowPass) {
  MemorySeam seam{
      {Field::Ap, "-3"}, {Field::As, "40"}, {Field::Z, "50"}, {Field::Fc, "1k"}, {Field::Ws, "2"}};
  DesignState state;
  state.fb = 123;
  CompleteInputs(state, seam, true);
  EXPECT_EQ(state.ap, 3);
  EXPECT_EQ(state.fs, 2000);
  EXPECT_EQ(state.fb, 0);
  EXPECT_TRUE(state.inputs_complete);
}

// The Fc box holds 5k and the Fo box 1k; for a band-pass, state.fc takes 1000 from Fo.
TEST(CompleteInputs, BandFormUsesTheFoBoxAsCentre) {
  MemorySeam seam{{Field::Ap, "3"},  {Field::As, "40"},  {Field::Z, "50"}, {Field::Fc, "5k"},
                  {Field::Fo, "1k"}, {Field::Fb, "200"}, {Field::Ws, "3"}};
  DesignState state;
  state.filter_form = FilterForm::BPF;
  CompleteInputs(state, seam, true);
  EXPECT_EQ(state.fc, 1000);
  EXPECT_EQ(seam.FieldText(Field::Fc), "5k");  // the low-pass box is not touched
}

}  // namespace
}  // namespace quarnel
