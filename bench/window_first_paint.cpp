// The window program's start-up up to the first paint of the main window, as
// a child of window_start_bench: it starts the application as the window
// program does and reports the first paint and the first frame.
#include <QApplication>

#include "common/font_faces.h"
#include "common/qt_translations.h"
#include "first_paint_probe.h"
#include "main/form_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarnel"));
  quarnel::InstallFontSubstitutions();
  quarnel::InstallQtTranslations();
  quarnel::FormMain form;
  quarnel::bench::FirstPaintProbe probe;
  form.installEventFilter(&probe);
  form.show();
  return QApplication::exec();
}
