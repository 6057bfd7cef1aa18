#include "common/font_faces.h"

#include <QFont>

namespace quarnel {

QStringList FontSubstitutesFor(const QString& face) {
  // IPA fonts (fonts-ipafont-gothic, fonts-ipafont-mincho) first: IPAGothic
  // and IPAMincho keep half-width characters at half the em, so the columns
  // of the listings line up as in the fixed-pitch faces they stand for.
  // The others cover systems without the IPA fonts.
  if (face == kFacePGothic) {
    return {QStringLiteral("IPAPGothic"),       QStringLiteral("IPAGothic"),
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
            QStringLiteral("VL Gothic"),        QStringLiteral("Droid Sans Fallback"),
            QStringLiteral("DejaVu Sans")};
  }
  if (face == kFaceGothic) {
    return {QStringLiteral("IPAGothic"),           QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("VL Gothic"),           QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("Droid Sans Fallback"), QStringLiteral("DejaVu Sans Mono")};
  }
  if (face == kFaceMincho) {
    return {QStringLiteral("IPAMincho"),
            QStringLiteral("Noto Serif CJK JP"),
            QStringLiteral("IPAexMincho"),
            QStringLiteral("IPAGothic"),
            QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("Droid Sans Fallback"),
            QStringLiteral("DejaVu Sans Mono")};
  }
  return {};
}

void InstallFontSubstitutions() {
  // QFont::insertSubstitutions appends only names not yet in the list, so a
  // second call leaves the lists as they are.
  for (const QString& face : {kFacePGothic, kFaceGothic, kFaceMincho}) {
    QFont::insertSubstitutions(face, FontSubstitutesFor(face));
  }
}

}  // namespace quarnel
