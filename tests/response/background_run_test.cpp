// The worker of long computations: result, error, cancel and restart.
#include "main/background_run.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <chrono>
#include <thread>
#include <vector>

namespace quarnel {
namespace {

struct Recorder {
  QObject owner;
  std::vector<int> results;
  std::vector<std::string> errors;
  int last_progress = -1;
  BackgroundRun<int> run{&owner, [this](int p) { last_progress = p; },
                         [this](int r) { results.push_back(r); },
                         [this](const std::string& e) { errors.push_back(e); }};
};

// Counts to `n` in steps, reporting progress, until asked to stop.
BackgroundRun<int>::Job Counting(int n, int value) {
  return [n, value](RunControl& control) -> std::optional<int> {
    for (int i = 0; i < n; ++i) {
      if (control.stop) return std::nullopt;
      control.permille = i * 1000 / n;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return value;
  };
}

TEST(BackgroundRun, DeliversTheResultOnTheOwnersThread) {
  Recorder r;
  r.run.Start(Counting(20, 7));
  EXPECT_TRUE(r.run.Running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !r.results.empty(); }, 5000));
  EXPECT_EQ(r.results, std::vector<int>{7});
  EXPECT_EQ(r.last_progress, 1000);
  EXPECT_FALSE(r.run.Running());
}

TEST(BackgroundRun, ErrorIsReportedNotThrown) {
  Recorder r;
  r.run.Start([](RunControl&) -> std::optional<int> { throw std::runtime_error("bad part"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !r.errors.empty(); }, 5000));
  EXPECT_EQ(r.errors, std::vector<std::string>{"bad part"});
  EXPECT_TRUE(r.results.empty());
}

TEST(BackgroundRun, RestartAndCancelDropTheEarlierResult) {
  Recorder r;
  r.run.Start(Counting(100000, 1));
  r.run.Start(Counting(10, 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !r.results.empty(); }, 5000));
  QTest::qWait(20);
  EXPECT_EQ(r.results, std::vector<int>{2});

  r.run.Start(Counting(100000, 3));
  r.run.Abandon();
  EXPECT_FALSE(r.run.Running());
  QTest::qWait(20);
  EXPECT_EQ(r.results, std::vector<int>{2});
}

TEST(BackgroundRun, DestructionWhileRunningStopsTheWorker) {
  auto r = std::make_unique<Recorder>();
  r->run.Start(Counting(100000, 4));
  r.reset();  // waits for the worker, which stops at once
  SUCCEED();
}

}  // namespace
}  // namespace quarnel
