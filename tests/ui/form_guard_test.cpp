// What a user meets beyond the calculation: pasting from an empty clipboard,
// Enter on a focused push button, values that must show whole in their boxes,
// the smallest window, Qt's own texts, and the pictures decoded when shown.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTranslator>
#include <set>

#include "common/number_text.h"
#include "common/qt_translations.h"
#include "form_fixture.h"

namespace quarnel {
namespace {

const char* const kGuardedBoxes[] = {"LabeledEditAp",  "LabeledEditAs",  "LabeledEditWS",
                                     "LabeledEditFc",  "LabeledEditFs",  "LabeledEditZ",
                                     "LabeledEditFo",  "LabeledEditFb",  "LabeledEditFc1",
                                     "LabeledEditFc2", "LabeledEditFs1", "LabeledEditFs2"};

class FormGuardTest : public test_support::FormFixture {
 protected:
  void FillLpf() {
    Type("LabeledEditAp", "3");
    Type("LabeledEditAs", "40");
    Type("LabeledEditWS", "2");
    Type("LabeledEditFc", "1k");
    Type("LabeledEditZ", "50");
  }
  QPlainTextEdit* Memo() const { return Find<QPlainTextEdit>("Memo1"); }
  // Every way to paste, into the results box and an edit box.
  void PasteEverywhere();
};

// --- Paste ------------------------------------------------------------------

// A clipboard with no owner hands Qt 6.4 a payload without any format, which
// its text edits index into; no payload at all is the other empty clipboard.
void EmptyTheClipboard(bool no_payload) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) continue;
    if (no_payload)
      clipboard->clear(mode);
    else
      clipboard->setMimeData(new QMimeData, mode);
  }
}

TEST_F(FormGuardTest, PasteFromAnEmptyClipboardChangesNothingAndDoesNotCrash) {
  for (const bool no_payload : {false, true}) {
    SCOPED_TRACE(no_payload ? "no payload" : "payload without formats");
    EmptyTheClipboard(no_payload);
    PasteEverywhere();
  }
  EXPECT_TRUE(messages_.empty());
}

void FormGuardTest::PasteEverywhere() {
  Memo()->setPlainText("listing");
  Type("LabeledEditAp", "3");

  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Key pastes[] = {{Qt::Key_V, Qt::ControlModifier},
                        {Qt::Key_Insert, Qt::ShiftModifier},
                        {Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier}};
  for (const Key& k : pastes) {
    Memo()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(Memo(), k.key, k.modifiers);
    EXPECT_EQ(MemoText(), "listing");
    Focus("LabeledEditAp");
    QTest::keyClick(Box("LabeledEditAp"), k.key, k.modifiers);
    EXPECT_EQ(Text("LabeledEditAp"), "3");
  }
  QTest::mouseClick(Memo()->viewport(), Qt::MiddleButton);
  QTest::mouseClick(Box("LabeledEditAs"), Qt::MiddleButton);
  EXPECT_EQ(MemoText(), "listing");
  EXPECT_TRUE(Text("LabeledEditAs").isEmpty());
}

TEST_F(FormGuardTest, PasteOfTextStillWorks) {
  QGuiApplication::clipboard()->setText(QStringLiteral("1k"));
  Focus("LabeledEditFc");
  QTest::keyClick(Box("LabeledEditFc"), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Text("LabeledEditFc"), "1k");
  Memo()->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(Memo(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(MemoText(), "1k");
  QGuiApplication::clipboard()->clear();
}

// --- Enter on push buttons --------------------------------------------------

TEST_F(FormGuardTest, ReturnAndKeypadEnterPressTheFocusedPushButton) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const Case& c : cases) {
    Click("RadioButtonLPF");
    FillLpf();
    Memo()->clear();
    auto* calc = Find<QPushButton>("ButtonCalc");
    calc->setFocus(Qt::TabFocusReason);
    QTest::keyClick(calc, c.key, c.modifiers);
    EXPECT_TRUE(MemoText().startsWith("Order=")) << c.key;
    EXPECT_EQ(FocusName(), "ButtonCalc");

    // "Ｔ/π端切換" with results: the other dual form is listed.
    auto* tp = Find<QPushButton>("ButtonTP");
    tp->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tp, c.key, c.modifiers);
    EXPECT_EQ(ShownImages().front(), 2) << c.key;
    QTest::keyClick(tp, c.key, c.modifiers);
    EXPECT_EQ(ShownImages().front(), 1) << c.key;
  }
  // With another modifier Enter is not a press.
  Memo()->clear();
  auto* calc = Find<QPushButton>("ButtonCalc");
  QTest::keyClick(calc, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(MemoText().isEmpty());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FormGuardTest, ReturnOnTheTextPrintButtonOfAnEmptyResultsBoxWarns) {
  auto* print = Find<QPushButton>("ButtonPrint");
  print->setFocus(Qt::TabFocusReason);
  QTest::keyClick(print, Qt::Key_Return);
  EXPECT_EQ(Warnings(), QStringList{QStringLiteral("印刷するテキストが有りません。")});
}

// --- Values written back show whole -----------------------------------------

// Room for text in a line edit: its frame's contents less QLineEdit's own
// margin of two pixels on either side.
int TextRoom(const QLineEdit& edit) {
  QStyleOptionFrame panel;
  panel.initFrom(&edit);
  panel.rect = edit.rect();
  panel.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, &edit);
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &panel, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 4;
}

// Ink columns of a rendered box, right of its left border.
int RightmostInk(QLineEdit& edit) {
  const QImage image = edit.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
  const int border = 3;
  for (int x = image.width() - border - 1; x >= border; --x) {
    for (int y = border; y < image.height() - border; ++y) {
      if (qGray(image.pixel(x, y)) < 128) return x;
    }
  }
  return -1;
}

TEST_F(FormGuardTest, WidestCompletedValuesShowWholeWithoutMovingAnyBox) {
  Click("RadioButtonBPF");  // every box but fc and fs shown
  // What completion writes: FormatEng(value, 0, 5), here just below each
  // prefix step (rounded up to 1,000.00000) and with the widest figures.
  QStringList widest;
  for (const double scale : {1e-12, 1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9, 1e12}) {
    widest << QString::fromStdString(FormatEng(999.9999999 * scale, 0, 5))
           << QString::fromStdString(FormatEng(888.888881 * scale, 0, 5));
  }
  ASSERT_TRUE(widest.contains(QStringLiteral("1,000.00000M")));
  for (const char* name : kGuardedBoxes) {
    QLineEdit* edit = Box(name);
    EXPECT_EQ(edit->size(), QSize(70, 20)) << name;
    const QFontMetrics metrics(edit->font());
    for (const QString& text : widest) {
      EXPECT_LE(metrics.horizontalAdvance(text), TextRoom(*edit))
          << name << " \"" << text.toStdString() << "\"";
    }
  }
  // As shown: the prefix letter of a ten-figure value is drawn.
  QLineEdit* fo = Box("LabeledEditFo");
  fo->setText(QStringLiteral("1,000.00000"));
  fo->setCursorPosition(0);
  const int without_prefix = RightmostInk(*fo);
  fo->setText(QStringLiteral("1,000.00000M"));
  fo->setCursorPosition(0);
  EXPECT_GT(RightmostInk(*fo), without_prefix + 2);
  const QPoint positions[] = {{68, 96},   {68, 120},  {68, 144},  {68, 216},  {193, 96},
                              {193, 120}, {193, 144}, {193, 168}, {193, 192}, {193, 216}};
  const char* shown[] = {"LabeledEditAp",  "LabeledEditAs", "LabeledEditWS",  "LabeledEditZ",
                         "LabeledEditFo",  "LabeledEditFb", "LabeledEditFc1", "LabeledEditFc2",
                         "LabeledEditFs1", "LabeledEditFs2"};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Box(shown[i])->pos(), positions[i]) << shown[i];
}

TEST_F(FormGuardTest, BpfAt144MegahertzShowsItsPrefixes) {
  Click("RadioButtonBPF");
  Type("LabeledEditAp", "0.5");
  Type("LabeledEditAs", "40");
  Type("LabeledEditFo", "144M");
  Type("LabeledEditFb", "10M");
  Type("LabeledEditWS", "3");
  Type("LabeledEditZ", "50");
  Click("ButtonCalc");
  EXPECT_EQ(Text("LabeledEditFc1"), "139.08678M");
  const QFontMetrics metrics(Box("LabeledEditFc1")->font());
  for (const char* name : {"LabeledEditFc1", "LabeledEditFc2", "LabeledEditFs1", "LabeledEditFs2"})
    EXPECT_LE(metrics.horizontalAdvance(Text(name)), TextRoom(*Box(name))) << name;
}

// --- Smallest window --------------------------------------------------------

TEST(FormMinClientHeightTest, KeepsTheSchematicAreaInsideTheWindow) {
  // Results box at least 100 high from 280, the schematic 7 below it, 147
  // high, and 7 below that: 541.
  struct Case {
    int frame_height;
    int client_height;
  };
  const Case cases[] = {{0, 550}, {9, 541}, {28, 541}, {40, 541}};
  for (const Case& c : cases)
    EXPECT_EQ(FormMinClientHeight(c.frame_height, 280, 147), c.client_height) << c.frame_height;
}

// --- Qt's own texts ---------------------------------------------------------

TEST(QtTranslationsTest, QtsOwnDialogsSpeakJapanese) {
  QTranslator* translator = InstallQtTranslations();
  ASSERT_NE(translator, nullptr) << "qtbase_ja.qm (qt6-translations-l10n) is not installed";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
  EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Paste"),
            QStringLiteral("貼り付け(&P)"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

// --- Pictures ---------------------------------------------------------------

bool HasBitmap(const QWidget* image) {
  const auto* label = qobject_cast<const QLabel*>(image);
  return label != nullptr && !label->pixmap().isNull();
}

TEST_F(FormGuardTest, PicturesAreDecodedWhenFirstShownAndShowTheirBitmap) {
  for (int n = 1; n <= 31; ++n) {
    const auto* image = form_->findChild<QLabel*>(QStringLiteral("Image%1").arg(n));
    if (image == nullptr || n == 17) continue;
    EXPECT_EQ(HasBitmap(image), n == 1 || n == 18) << "Image" << n << " at start";
  }
  std::set<int> seen;
  for (const char* form :
       {"RadioButtonLPF", "RadioButtonHPF", "RadioButtonBPF", "RadioButtonBEF"}) {
    Click(form);
    for (const char* characteristic : {"RadioButtonTW", "RadioButtonWW"}) {
      Click(characteristic);
      for (int toggle = 0; toggle < 2; ++toggle) {
        Click("ButtonTP");
        for (const int n : ShownImages()) {
          seen.insert(n);
          const auto* image = form_->findChild<QLabel*>(QStringLiteral("Image%1").arg(n));
          ASSERT_TRUE(HasBitmap(image)) << "Image" << n;
          const QImage expected(QStringLiteral(":/diagrams/Image%1.png").arg(n));
          EXPECT_EQ(image->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                    expected.convertToFormat(QImage::Format_RGB32))
              << "Image" << n;
        }
      }
    }
  }
  EXPECT_EQ(seen.size(), 16u) << "even-order schematics of all forms and both duals, and sketches";
}

TEST_F(FormGuardTest, SchematicAreaIsWhiteEdgeToEdge) {
  auto* area = form_->findChild<QLabel*>(QStringLiteral("Image17"));
  ASSERT_NE(area, nullptr);
  const QImage surface = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(surface.size(), area->size());
  for (const QPoint corner :
       {QPoint(0, 0), QPoint(surface.width() - 1, 0), QPoint(0, surface.height() - 1),
        QPoint(surface.width() - 1, surface.height() - 1)}) {
    EXPECT_EQ(surface.pixel(corner), qRgb(255, 255, 255)) << corner.x() << "," << corner.y();
  }
}

}  // namespace
}  // namespace quarnel
