// Qt's own texts (standard dialogs, context menus) in Japanese, like the rest
// of the program.
#pragma once

class QTranslator;

namespace quarnel {

// Loads Qt's Japanese translations (qtbase_ja.qm from Qt's translations
// folder) into the application, which owns the returned translator. Returns
// nullptr when they are not installed; Qt's texts then stay English. Call
// after the QCoreApplication exists.
QTranslator* InstallQtTranslations();

}  // namespace quarnel
