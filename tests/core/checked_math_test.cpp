#include "common/checked_math.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace quarnel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FaultCase {
  const char* name;
  std::function<Real()> op;
  FloatFault fault;
  const char* message;
};

TEST(CheckedMath, FaultsThrowWithTheirMessages) {
  const FaultCase cases[] = {
      {"1/0", [] { return Real(1.0) / 0.0; }, FloatFault::DivisionByZero,
       "Floating point division by zero"},
      {"-1/0", [] { return Real(-1.0) / 0.0; }, FloatFault::DivisionByZero,
       "Floating point division by zero"},
      {"0/0", [] { return Real(0.0) / 0.0; }, FloatFault::InvalidOperation,
       "Invalid floating point operation"},
      {"product overflow", [] { return Real(1e200) * 1e200; }, FloatFault::Overflow,
       "Floating point overflow"},
      {"sum overflow", [] { return Real(1.7e308) + 1.7e308; }, FloatFault::Overflow,
       "Floating point overflow"},
      {"quotient overflow", [] { return Real(1e300) / 1e-300; }, FloatFault::Overflow,
       "Floating point overflow"},
      {"exp overflow", [] { return Exp(710.0); }, FloatFault::Overflow, "Floating point overflow"},
      {"ln 0", [] { return Ln(0.0); }, FloatFault::DivisionByZero,
       "Floating point division by zero"},
      {"ln -1", [] { return Ln(-1.0); }, FloatFault::InvalidOperation,
       "Invalid floating point operation"},
      {"sqrt -1", [] { return Sqrt(-1.0); }, FloatFault::InvalidOperation,
       "Invalid floating point operation"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.op();
      ADD_FAILURE() << "no fault raised";
    } catch (const FloatError& e) {
      EXPECT_EQ(e.fault(), c.fault);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(CheckedMath, UnderflowAndNaNArithmeticPassSilently) {
  EXPECT_EQ(Exp(-800.0).value(), 0.0);
  EXPECT_EQ((Real(1e-300) * 1e-300).value(), 0.0);
  // A blank (NaN) operand propagates through arithmetic without a fault.
  EXPECT_TRUE((Real(kNaN) + 1.0).IsNaN());
  EXPECT_TRUE((Real(kNaN) / 0.0).IsNaN());
  EXPECT_TRUE(Ln(kNaN).IsNaN());
}

TEST(CheckedMath, OrderedComparisonWithNaNIsInvalidEqualityIsNot) {
  const Real nan(kNaN);
  EXPECT_THROW((void)(nan < 1.0), FloatError);
  EXPECT_THROW((void)(nan > 1.0), FloatError);
  EXPECT_THROW((void)(Real(1.0) <= nan), FloatError);
  EXPECT_THROW((void)(Real(1.0) >= nan), FloatError);
  EXPECT_FALSE(nan == 0.0);
  EXPECT_TRUE(Real(2.0) > 1.0);
}

}  // namespace
}  // namespace quarnel
