// The report of the start-up children of window_start_bench: "painted" on
// standard output when the watched window gets its first paint event, then
// "frame" when that first frame is complete; then the application quits.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

namespace quarnel::bench {

class FirstPaintProbe : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint) {
      seen_ = true;
      std::fputs("painted\n", stdout);
      std::fflush(stdout);
      // Runs once the pass that delivers this paint is over: the children
      // are painted and the frame is on the display.
      QTimer::singleShot(0, QCoreApplication::instance(), [] {
        std::fputs("frame\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace quarnel::bench
