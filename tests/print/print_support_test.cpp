// The print jobs on a recording printer: device pixels, pages, and how a job
// ends when the printer fails.
#include "common/print_support.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <ostream>

#include "common/font_faces.h"
#include "fake_printer.h"
#include "qt_print_to.h"

namespace quarnel {
namespace {

using test_support::FakePrinter;
using test_support::FakePrinterSetup;

// --- Font faces ---

struct FaceCase {
  const QString* face;
  const char* preferred;  // the installed font expected behind the face
};

class FontFaceTest : public testing::TestWithParam<FaceCase> {};

TEST_P(FontFaceTest, ResolvesToAnInstalledJapaneseFont) {
  const FaceCase& c = GetParam();
  if (!QFontDatabase::families().contains(QString::fromLatin1(c.preferred))) {
    GTEST_SKIP() << c.preferred << " is not installed";
  }
  const QFont font(*c.face, 10);
  EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.preferred));
  const QFontMetricsF metrics(font);
  for (char32_t ch : {U'明', U'ゴ', U'Ω', U'μ', U'A'}) {
    EXPECT_TRUE(metrics.inFontUcs4(ch)) << static_cast<unsigned>(ch);
  }
}

INSTANTIATE_TEST_SUITE_P(Faces, FontFaceTest,
                         testing::Values(FaceCase{&kFacePGothic, "IPAPGothic"},
                                         FaceCase{&kFaceGothic, "IPAGothic"},
                                         FaceCase{&kFaceMincho, "IPAMincho"}));

TEST(InstallFontSubstitutions, SecondCallAddsNothing) {
  // QFont keeps the names in lower case.
  const QStringList before = QFont::substitutes(kFaceMincho);
  ASSERT_EQ(before.join(u'|'), FontSubstitutesFor(kFaceMincho).join(u'|').toLower());
  InstallFontSubstitutions();
  EXPECT_EQ(QFont::substitutes(kFaceMincho), before);
}

// --- Physical offset ---

struct OffsetCase {
  int dpi;
  QPoint offset;
};

class PhysicalOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(PhysicalOffsetTest, IsTheDistanceFromThePaperEdgesToThePrintableArea) {
  FakePrinterSetup setup;
  setup.dpi_x = setup.dpi_y = GetParam().dpi;
  setup.physicalOffset = GetParam().offset;
  FakePrinter printer(setup);
  EXPECT_EQ(PrinterPhysicalOffset(printer), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Printers, PhysicalOffsetTest,
                         testing::Values(OffsetCase{600, {100, 100}}, OffsetCase{300, {50, 75}},
                                         OffsetCase{1200, {0, 0}}));

// --- Placement of both jobs on printers with given offsets ---

struct JobCase {
  int dpi_x;
  int dpi_y;
  QPoint physicalOffset;
  QPoint origin;   // where (0, 0) of the text lands
  QRect hardcopy;  // where a 519 x 638 picture lands
};

void PrintTo(const JobCase& c, std::ostream* os) {
  *os << c.dpi_x << "x" << c.dpi_y << " dpi, offset (" << c.physicalOffset.x() << ", "
      << c.physicalOffset.y() << ")";
}

class JobPlacementTest : public testing::TestWithParam<JobCase> {
 protected:
  static FakePrinterSetup PrinterSetup() {
    FakePrinterSetup setup;
    setup.dpi_x = GetParam().dpi_x;
    setup.dpi_y = GetParam().dpi_y;
    setup.physicalOffset = GetParam().physicalOffset;
    return setup;
  }
};

TEST_P(JobPlacementTest, HardcopyLandsOnItsRectanglePixelForPixelOnOnePage) {
  FakePrinter printer(PrinterSetup());
  QImage image(519, 638, QImage::Format_RGB32);
  image.fill(Qt::gray);

  PrintWindowHardcopy(image, printer);

  const auto& engine = printer.engine();
  ASSERT_EQ(engine.images.size(), 1u);
  EXPECT_EQ(engine.images[0].target, QRectF(GetParam().hardcopy));
  EXPECT_EQ(engine.images[0].imageSize, image.size());
  EXPECT_FALSE(engine.images[0].smoothing);
  EXPECT_TRUE(engine.images[0].lossless);
  EXPECT_EQ(engine.pages, 1);
  EXPECT_EQ(engine.ends, 1);
  EXPECT_EQ(printer.docName(), kHardcopyJobTitle);
}

TEST_P(JobPlacementTest, TextStartsAtTheMarginOrigin) {
  FakePrinter printer(PrinterSetup());

  PrintMemoLines({QStringLiteral("Order=8"), QString(), QStringLiteral("L 1 = 1.000mH")}, printer);

  const auto& texts = printer.engine().texts;
  ASSERT_EQ(texts.size(), 2u);
  QFont font(kFaceMincho);
  font.setPointSizeF(kMemoPointSize);
  const QFontMetricsF metrics(font, &printer);
  EXPECT_NEAR(texts[0].baselineStart.x(), GetParam().origin.x(), 0.5);
  EXPECT_NEAR(texts[0].baselineStart.y() - metrics.ascent(), GetParam().origin.y(), 1.0);
  // The empty line between them takes its own line.
  EXPECT_NEAR(texts[1].baselineStart.y() - texts[0].baselineStart.y(), 2 * metrics.lineSpacing(),
              1.0);
  EXPECT_EQ(texts[1].baselineStart.x(), texts[0].baselineStart.x());
  EXPECT_EQ(printer.docName(), kMemoJobTitle);
  EXPECT_EQ(printer.engine().ends, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, JobPlacementTest,
    testing::Values(JobCase{600, 600, {100, 100}, {372, 372}, {372, 372, 3244, 3988}},
                    JobCase{300, 300, {50, 75}, {186, 161}, {186, 161, 1622, 1994}},
                    JobCase{1200, 1200, {0, 0}, {945, 945}, {945, 945, 6488, 7976}},
                    // Unequal resolutions: both directions follow the vertical one.
                    JobCase{300, 600, {100, 100}, {372, 372}, {372, 372, 3244, 3988}}));

// --- Pages of a long listing ---

TEST(PrintMemoLines, FullPageContinuesAtTheTopOfTheNext) {
  FakePrinter printer;  // A4, 600 dpi, offsets (100, 100)
  QStringList lines;
  for (int i = 0; i < 220; ++i) {
    lines << QStringLiteral("L%1 = %2 uH").arg(i + 1, 3).arg(i * 1.25, 10, 'f', 4);
  }

  PrintMemoLines(lines, printer);

  const auto& texts = printer.engine().texts;
  ASSERT_EQ(texts.size(), 220u);
  QFont font(kFaceMincho);
  font.setPointSizeF(kMemoPointSize);
  const QFontMetricsF metrics(font, &printer);
  EXPECT_GE(printer.engine().pages, 3);
  int page = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].text, lines[static_cast<int>(i)]);
    // Nothing beyond the bottom of the printable area.
    EXPECT_LE(texts[i].baselineStart.y() + metrics.descent(), printer.height()) << i;
    if (texts[i].page != page) {
      // Each page begins at the margin origin.
      EXPECT_EQ(texts[i].page, page + 1);
      EXPECT_NEAR(texts[i].baselineStart.y() - metrics.ascent(), 372, 1.0) << i;
      page = texts[i].page;
    } else {
      // A page is only left when the next line does not fit.
      if (i + 1 < texts.size() && texts[i + 1].page != page) {
        EXPECT_GT(texts[i].baselineStart.y() + metrics.descent() + metrics.lineSpacing(),
                  printer.height())
            << i;
      }
    }
  }
  EXPECT_EQ(page, printer.engine().pages);
}

TEST(PrintMemoLines, FailingNewPageEndsTheJobAndReports) {
  FakePrinterSetup setup;
  setup.fail_new_page = true;
  FakePrinter printer(setup);
  const QStringList lines(200, QStringLiteral("C 1 = 1.000uF"));

  try {
    PrintMemoLines(lines, printer);
    FAIL() << "no PrintError";
  } catch (const PrintError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Quarnel\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(printer.engine().begins, 1);
  EXPECT_EQ(printer.engine().ends, 1);
  EXPECT_NE(printer.printerState(), QPrinter::Active);
}

TEST(PrintJobs, UnplaceablePrinterIsRefusedBeforeTheJob) {
  FakePrinterSetup noResolution;
  noResolution.dpi_x = noResolution.dpi_y = 0;
  FakePrinterSetup tinyPaper;  // 15 mm square: the margin is beyond the sheet
  tinyPaper.paperMm = QSizeF(15, 15);
  tinyPaper.physicalOffset = QPoint(0, 0);
  for (const FakePrinterSetup& setup : {noResolution, tinyPaper}) {
    FakePrinter printer(setup);
    EXPECT_THROW(PrintMemoLines({QStringLiteral("x")}, printer), PrintError);
    EXPECT_EQ(printer.engine().begins, 0);
  }
  FakePrinter printer(noResolution);
  EXPECT_THROW(PrintWindowHardcopy(QImage(10, 10, QImage::Format_RGB32), printer), PrintError);
  EXPECT_EQ(printer.engine().begins, 0);
}

TEST(PrintWindowHardcopy, NullImageIsRefusedBeforeTheJob) {
  FakePrinter printer;
  EXPECT_THROW(PrintWindowHardcopy(QImage(), printer), PrintError);
  EXPECT_EQ(printer.engine().begins, 0);
}

TEST(PrintWindowHardcopy, PictureLargerThanThePageIsNotShrunk) {
  FakePrinter printer;  // A4 at 600 dpi: 6851 device pixels of printable height
  QImage tall(519, 3000, QImage::Format_RGB32);
  tall.fill(Qt::black);
  PrintWindowHardcopy(tall, printer);
  ASSERT_EQ(printer.engine().images.size(), 1u);
  // round(3000 * 0.2646 * 600 / 25.4) = 18751
  EXPECT_EQ(printer.engine().images[0].target, QRectF(372, 372, 3244, 18751));
  EXPECT_EQ(printer.engine().pages, 1);
}

// --- StretchBitmapToCanvas ---

TEST(StretchBitmapToCanvas, CopiesPixelsUnblendedIntoTheRectangleOnlyAndKeepsTheHints) {
  QImage checker(2, 2, QImage::Format_RGB32);
  checker.setPixel(0, 0, qRgb(0, 0, 0));
  checker.setPixel(1, 0, qRgb(255, 255, 255));
  checker.setPixel(0, 1, qRgb(255, 255, 255));
  checker.setPixel(1, 1, qRgb(0, 0, 0));
  QImage canvas(60, 60, QImage::Format_RGB32);
  canvas.fill(qRgb(255, 0, 0));

  QPainter painter(&canvas);
  painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing, true);
  const QPainter::RenderHints hints = painter.renderHints();
  StretchBitmapToCanvas(painter, QRect(10, 10, 40, 40), checker);
  EXPECT_EQ(painter.renderHints(), hints);
  painter.end();

  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      QRgb expected = qRgb(255, 0, 0);
      if (x >= 10 && x < 50 && y >= 10 && y < 50) {
        expected = ((x - 10) / 20 + (y - 10) / 20) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      }
      ASSERT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace quarnel
