// The window program's start-up up to the first paint of the main window, as
// a child of window_start_bench: it starts the application as the window
// program does, writes "painted" to standard output when the main window gets
// its first paint event and "frame" when that first frame is complete, and
// quits.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

#include "common/font_faces.h"
#include "common/qt_translations.h"
#include "main/form_main.h"

namespace {

// Reports the first paint event of the watched window and ends the loop.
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
      QTimer::singleShot(0, qApp, [] {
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarnel"));
  quarnel::InstallFontSubstitutions();
  quarnel::InstallQtTranslations();
  quarnel::FormMain form;
  FirstPaintProbe probe;
  form.installEventFilter(&probe);
  form.show();
  return QApplication::exec();
}
