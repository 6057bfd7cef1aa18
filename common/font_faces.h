// The Japanese face names that the window and the print jobs ask for, and
// their mapping onto fonts installed on this system.
#pragma once

#include <QString>
#include <QStringList>

namespace quarnel {

// Proportional gothic (sans-serif) face.
inline const QString kFacePGothic = QStringLiteral("ＭＳ Ｐゴシック");
// Fixed-pitch gothic face: the results box and the edit box labels.
inline const QString kFaceGothic = QStringLiteral("ＭＳ ゴシック");
// Fixed-pitch mincho (serif) face: the text print.
inline const QString kFaceMincho = QStringLiteral("ＭＳ 明朝");

// The installed families tried for `face`, best first (empty for a face
// that is not one of the three above).
QStringList FontSubstitutesFor(const QString& face);

// Registers the substitutes of the three faces with QFont, so that a QFont
// asking for one of them gets an installed Japanese font. Call once at
// start-up, after the QGuiApplication exists; calling it again adds nothing.
void InstallFontSubstitutions();

}  // namespace quarnel
