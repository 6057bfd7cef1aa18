// GoogleTest main for tests that need a QGuiApplication (fonts, printers).
#include <gtest/gtest.h>
#include <QByteArray>
#include <QGuiApplication>

#include "common/font_faces.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  }
  testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  quarnel::InstallFontSubstitutions();
  return RUN_ALL_TESTS();
}
