// A long computation off the user-interface thread, with progress, cancel and
// no stale result: a new start or a cancel makes the result of the earlier
// run be dropped, and the owner's destruction waits for the worker, which it
// has asked to stop.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarnel {

// What the worker sees: a stop request to poll and a progress from 0 to 1000.
struct RunControl {
  std::atomic<bool> stop{false};
  std::atomic<int> permille{0};
};

template <typename Result>
class BackgroundRun {
 public:
  // The job runs on a pool thread; it returns nothing when it stopped on
  // request. An exception it throws becomes the error text.
  using Job = std::function<std::optional<Result>(RunControl&)>;
  using Progress = std::function<void(int permille)>;
  using Done = std::function<void(Result)>;
  using Failed = std::function<void(const std::string& error)>;

  BackgroundRun(QObject* owner, Progress progress, Done done, Failed failed)
      : owner_(owner),
        progress_(std::move(progress)),
        done_(std::move(done)),
        failed_(std::move(failed)) {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, owner_, [this] {
      if (control_) progress_(control_->permille.load());
    });
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;
  ~BackgroundRun() { Abandon(); }

  bool Running() const { return watcher_ != nullptr; }

  void Start(Job job) {
    Abandon();
    control_ = std::make_shared<RunControl>();
    const std::shared_ptr<RunControl> control = control_;
    watcher_ = std::make_unique<QFutureWatcher<Outcome>>();
    QObject::connect(watcher_.get(), &QFutureWatcherBase::finished, owner_, [this] { Finish(); });
    watcher_->setFuture(QtConcurrent::run([job = std::move(job), control]() -> Outcome {
      Outcome outcome;
      try {
        outcome.result = job(*control);
      } catch (const std::exception& e) {
        outcome.error = e.what();
      } catch (...) {
        outcome.error = "unknown error";
      }
      return outcome;
    }));
    timer_.start();
  }

  // Asks the worker to stop and waits for it; its result is dropped.
  void Abandon() {
    timer_.stop();
    if (!watcher_) return;
    control_->stop = true;
    watcher_->disconnect();
    watcher_->waitForFinished();
    watcher_.reset();
    control_.reset();
  }

 private:
  struct Outcome {
    std::optional<Result> result;
    std::optional<std::string> error;
  };

  void Finish() {
    timer_.stop();
    Outcome outcome = watcher_->result();
    // The watcher is the sender of the signal that runs this.
    watcher_.release()->deleteLater();
    control_.reset();
    if (outcome.error) {
      failed_(*outcome.error);
    } else if (outcome.result) {
      progress_(1000);
      done_(std::move(*outcome.result));
    }
  }

  QObject* owner_;
  Progress progress_;
  Done done_;
  Failed failed_;
  QTimer timer_;
  std::shared_ptr<RunControl> control_;
  std::unique_ptr<QFutureWatcher<Outcome>> watcher_;
};

}  // namespace quarnel
