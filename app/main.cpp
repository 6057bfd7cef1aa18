// Quarnel: the window program.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>
#include <exception>

#include "common/font_faces.h"
#include "common/message_box.h"
#include "common/qt_translations.h"
#include "main/design_window.h"
#include "main/form_main.h"
#include "main/quarnel_version.h"

namespace {

void DescribeCommandLine(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Passive LC ladder filter calculator with a Japanese window: completes the "
                     "specification, estimates the order, lists every L and C, shows the "
                     "schematic and prints."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(QCommandLineOption(
      QStringLiteral("design"),
      QStringLiteral("Open the design window (every approximation, the schematic with its values, "
                     "the response, the parts and the build sheet) instead of the main window.")));
}

// --help and --version are answered, and the process ends, without a display.
void AnswerHelpOrVersion(int argc, char** argv) {
  if (argc < 2) return;
  QCoreApplication core(argc, argv);
  QCommandLineParser parser;
  DescribeCommandLine(parser);
  // The window's own Qt options (-platform, -style, ...) are not known yet.
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("Quarnel"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(quarnel::kProjectVersion));
  AnswerHelpOrVersion(argc, argv);
  QApplication app(argc, argv);
  // The desktop entry quarnel.desktop names the window's icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("quarnel"));
  // Qt took its own options; anything left that is unknown is refused.
  QCommandLineParser parser;
  DescribeCommandLine(parser);
  parser.process(app);
  try {
    // The window asks for the Japanese faces by name; map them onto the
    // installed fonts before anything is laid out.
    quarnel::InstallFontSubstitutions();
    quarnel::InstallQtTranslations();
    if (parser.isSet(QStringLiteral("design"))) {
      quarnel::DesignWindow design;
      quarnel::SetApplicationMainWindow(&design);
      design.show();
      return QApplication::exec();
    }
    quarnel::FormMain form;
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    // Every handler of the window catches its own errors; this is start-up.
    QMessageBox::critical(nullptr, QStringLiteral("Quarnel"), QString::fromUtf8(e.what()));
    return 1;
  }
}
