// The floor under the window program's start-up, as a child of
// window_start_bench: the same application set-up, then a plain window of the
// main window's size that shows one line of Japanese in the window's face
// instead of the main window. What it takes is Qt's, the display's and the
// fonts'; the main window can start no faster.
//   window_start_bench build/bench/window_floor_paint
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include "common/font_faces.h"
#include "common/qt_translations.h"
#include "first_paint_probe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarnel"));
  quarnel::InstallFontSubstitutions();
  quarnel::InstallQtTranslations();
  QWidget window;
  window.resize(535, 638);  // the main window's client size at start
  QFont face(quarnel::kFacePGothic);
  face.setPixelSize(12);
  window.setFont(face);
  QLabel line(QStringLiteral("フィルタ形式  Ap(dB)  定数計算"), &window);
  line.move(16, 16);
  quarnel::bench::FirstPaintProbe probe;
  window.installEventFilter(&probe);
  window.show();
  return QApplication::exec();
}
