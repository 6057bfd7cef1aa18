// Qt's own texts (standard dialogs, context menus) in Japanese, like the rest
// of the program.
#pragma once

namespace quarnel {

// Loads Qt's Japanese translations (qtbase_ja.qm from Qt's translations
// folder) into the application. Returns false when they are not installed;
// Qt's texts then stay English. Call after the QCoreApplication exists.
bool InstallQtTranslations();

}  // namespace quarnel
