// Quarnel: the window program.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "common/font_faces.h"
#include "main/form_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarnel"));
  try {
    // The window asks for the Japanese faces by name; map them onto the
    // installed fonts before anything is laid out.
    quarnel::InstallFontSubstitutions();
    quarnel::FormMain form;
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    // Every handler of the window catches its own errors; this is start-up.
    QMessageBox::critical(nullptr, QStringLiteral("Quarnel"), QString::fromUtf8(e.what()));
    return 1;
  }
}
