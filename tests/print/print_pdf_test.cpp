// The print jobs into PDF files, read back with poppler-utils: the text in
// order, the pages, the margins and sizes on paper, the job titles.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include "common/print_support.h"
#include "qt_print_to.h"

namespace quarnel {
namespace {

constexpr int kRenderDpi = 100;

// How the sheet is set up: the PDF engine's own margins, or margins of our
// choosing, in normal or full-page mode.
struct SheetCase {
  const char* name;
  std::optional<QMarginsF> marginsMm;  // left, top, right, bottom
  bool fullPage;
  double bottomLimitMm;  // from the top edge: where the painter's area ends
};

void PrintTo(const SheetCase& c, std::ostream* os) {
  *os << c.name;
}

const SheetCase kSheets[] = {
    {"engine margins", std::nullopt, false, 297.0 - 25.4 * 10 / 72},  // 10 pt
    {"margins 12 and 7 mm", QMarginsF(12, 7, 5, 5), false, 297.0 - 5},
    {"full page", QMarginsF(12, 7, 5, 5), true, 297.0},
};

void SetUpPdf(QPrinter& printer, const QString& file, const SheetCase& sheet = kSheets[0]) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setResolution(600);
  printer.setPageSize(QPageSize(QPageSize::A4));
  if (sheet.marginsMm) {
    printer.setPageMargins(*sheet.marginsMm, QPageLayout::Millimeter);
  }
  printer.setFullPage(sheet.fullPage);
}

// Standard output of a poppler tool; nullopt when it fails.
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

// The value of one "Key: value" line of pdfinfo.
QString PdfInfo(const QString& file, const QString& key) {
  const auto out = RunTool(QStringLiteral("pdfinfo"), {file});
  if (!out) {
    return {};
  }
  for (const QString& line : QString::fromUtf8(*out).split(u'\n')) {
    if (line.startsWith(key + u':')) {
      return line.mid(key.size() + 1).trimmed();
    }
  }
  return {};
}

int PageCount(const QString& file) {
  return PdfInfo(file, QStringLiteral("Pages")).toInt();
}

// The text of pages first..last, one entry per printed line, blanks collapsed.
QStringList PdfLines(const QString& file, int first = 1, int last = 0) {
  QStringList args = {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                      QStringLiteral("-f"), QString::number(first)};
  if (last > 0) {
    args << QStringLiteral("-l") << QString::number(last);
  }
  args << file << QStringLiteral("-");
  QStringList lines;
  if (const auto out = RunTool(QStringLiteral("pdftotext"), args)) {
    for (const QString& line : QString::fromUtf8(*out).split(u'\n')) {
      lines << line.simplified();
    }
  }
  return lines;
}

// Index in `printed` at or after `from` of the line that holds `expected`
// (blanks collapsed), or -1.
int FindLine(const QStringList& printed, const QString& expected, int from) {
  const QString wanted = expected.simplified();
  for (int i = from; i < printed.size(); ++i) {
    if (printed[i].contains(wanted)) {
      return i;
    }
  }
  return -1;
}

// One page rendered in grey at `dpi`.
QImage RenderPage(const QString& file, int page, int dpi = kRenderDpi) {
  const QString prefix = file + QStringLiteral("-page%1-%2dpi").arg(page).arg(dpi);
  const auto out = RunTool(QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                            QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                            QString::number(page), QStringLiteral("-singlefile"), file, prefix});
  return out ? QImage(prefix + QStringLiteral(".pgm")) : QImage();
}

// Bounding box of the inked (darker than mid-grey) pixels; null if none.
QRect InkBox(const QImage& page) {
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  QRect box;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) {
      if (row[x] < 128) {
        box = box.united(QRect(x, y, 1, 1));
      }
    }
  }
  return box;
}

double ToMm(int renderPixels, int dpi = kRenderDpi) {
  return renderPixels * 25.4 / dpi;
}

// A listing as long as that of a high order: a report, then L and C lines
// with SI prefixes, one line each, some empty, one in Japanese.
QStringList LongListing() {
  QStringList lines = {QStringLiteral("Order= 399   As= 60.00dB  (Ws=1.0100)"),
                       QStringLiteral("テスト印字　ＬＣ定数（Ω・μ）"), QString()};
  const char* prefixes = "pnum kMG";
  for (int i = 1; i <= 200; ++i) {
    lines << QStringLiteral("L%1 = %2 %3H   C%1 = %4 %5F")
                 .arg(i, 3)
                 .arg(1.0 + i * 0.0137, 10, 'f', 4)
                 .arg(QChar::fromLatin1(prefixes[i % 8]))
                 .arg(100.0 / i, 10, 'f', 4)
                 .arg(QChar::fromLatin1(prefixes[(i + 3) % 8]));
    if (i % 20 == 0) {
      lines << QString();
    }
  }
  lines << QStringLiteral("End of listing");
  return lines;
}

class PdfJobTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "pdftoppm", "pdfinfo", "pdffonts", "pdfimages"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        GTEST_SKIP() << tool << " (poppler-utils) is not installed";
      }
    }
    ASSERT_TRUE(dir_.isValid());
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

class PdfSheetTest : public PdfJobTest, public testing::WithParamInterface<SheetCase> {};

TEST_P(PdfSheetTest, ListingPrintsInOrderOnPagesStartingAtTheMargins) {
  const QString file = Path(QStringLiteral("listing.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, file, GetParam());
  const QStringList lines = LongListing();

  PrintMemoLines(lines, printer);

  EXPECT_EQ(PdfInfo(file, QStringLiteral("Title")), kMemoJobTitle);
  const int pages = PageCount(file);
  EXPECT_GE(pages, 3);
  const QStringList printed = PdfLines(file);
  int at = 0;
  for (const QString& line : lines) {
    if (line.isEmpty()) {
      continue;
    }
    const int found = FindLine(printed, line, at);
    ASSERT_GE(found, 0) << "missing or out of order: " << line.toStdString();
    at = found + 1;
  }
  EXPECT_GE(FindLine(PdfLines(file, pages, pages), lines.last(), 0), 0);
  const auto fonts = RunTool(QStringLiteral("pdffonts"), {file});
  ASSERT_TRUE(fonts);
  EXPECT_TRUE(fonts->contains("IPAMincho")) << fonts->toStdString();

  for (int page : {1, 2}) {
    const QImage image = RenderPage(file, page);
    ASSERT_FALSE(image.isNull());
    const QRect ink = InkBox(image);
    // Capitals and kanji start a fraction of a millimetre inside the line box.
    EXPECT_NEAR(ToMm(ink.left()), 20.0, 1.0) << "page " << page;
    EXPECT_NEAR(ToMm(ink.top()), 20.0, 1.0) << "page " << page;
    // The page is filled down to the end of the area, and not beyond: the
    // last line on it may be an empty one.
    EXPECT_LE(ToMm(ink.bottom() + 1), GetParam().bottomLimitMm) << "page " << page;
    EXPECT_GT(ToMm(ink.bottom() + 1), GetParam().bottomLimitMm - 12.0) << "page " << page;
  }
}

TEST_P(PdfSheetTest, HardcopyIsPlacedAtTheMarginsAtScreenSize) {
  const QString file = Path(QStringLiteral("hardcopy.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, file, GetParam());
  QImage window(519, 638, QImage::Format_RGB32);
  window.fill(qRgb(40, 40, 40));

  PrintWindowHardcopy(window, printer);

  EXPECT_EQ(PdfInfo(file, QStringLiteral("Title")), kHardcopyJobTitle);
  EXPECT_EQ(PageCount(file), 1);
  // At 300 dpi a rendered pixel is 0.085 mm, well inside the tolerances.
  constexpr int kDpi = 300;
  const QImage image = RenderPage(file, 1, kDpi);
  ASSERT_FALSE(image.isNull());
  const QRect ink = InkBox(image);
  EXPECT_NEAR(ToMm(ink.left(), kDpi), 20.0, 1.0);
  EXPECT_NEAR(ToMm(ink.top(), kDpi), 20.0, 1.0);
  EXPECT_NEAR(ToMm(ink.width(), kDpi), 137.3, 0.5);
  EXPECT_NEAR(ToMm(ink.height(), kDpi), 168.8, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Sheets, PdfSheetTest, testing::ValuesIn(kSheets));

TEST_F(PdfJobTest, HardcopyKeepsEveryPixelOfThePicture) {
  const QString file = Path(QStringLiteral("pixels.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, file);
  // A checkerboard of single pixels: lossy compression mixes the colours.
  QImage window(519, 638, QImage::Format_RGB32);
  for (int y = 0; y < window.height(); ++y) {
    for (int x = 0; x < window.width(); ++x) {
      window.setPixel(x, y, (x + y) % 2 ? qRgb(200, 30, 30) : qRgb(30, 30, 200));
    }
  }

  PrintWindowHardcopy(window, printer);

  // One picture, not JPEG-encoded, not to be interpolated by the viewer or
  // printer, at 96 pixels per inch on paper.
  const auto list = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
  ASSERT_TRUE(list);
  const QStringList rows = QString::fromUtf8(*list).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 3) << list->toStdString();  // two header lines
  const QStringList columns = rows[2].simplified().split(u' ');
  ASSERT_GE(columns.size(), 14);
  EXPECT_EQ(columns[3], QStringLiteral("519"));
  EXPECT_EQ(columns[4], QStringLiteral("638"));
  EXPECT_NE(columns[8], QStringLiteral("jpeg"));
  EXPECT_EQ(columns[9], QStringLiteral("no"));
  EXPECT_EQ(columns[12], QStringLiteral("96"));
  EXPECT_EQ(columns[13], QStringLiteral("96"));

  // The embedded picture is the window's, pixel for pixel.
  const QString prefix = Path(QStringLiteral("embedded"));
  ASSERT_TRUE(RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), file, prefix}));
  const QImage embedded(prefix + QStringLiteral("-000.png"));
  ASSERT_EQ(embedded.size(), window.size());
  EXPECT_EQ(embedded.convertToFormat(QImage::Format_RGB32), window);
}

TEST_F(PdfJobTest, LongLineIsBrokenWithinThePage) {
  const QString file = Path(QStringLiteral("long.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, file);
  QStringList words;
  for (int i = 0; i < 60; ++i) {
    words << QStringLiteral("W%1").arg(i, 2, 10, QLatin1Char('0'));
  }
  const QStringList lines = {words.join(u' '), QStringLiteral("after")};

  PrintMemoLines(lines, printer);

  // Every word in order, over more than one printed line, then the next line.
  const QStringList printed = PdfLines(file);
  int at = 0;
  int first_line = -1;
  for (const QString& word : words) {
    const int found = FindLine(printed, word, at);
    ASSERT_GE(found, 0) << word.toStdString();
    if (first_line < 0) {
      first_line = found;
    }
    at = found;
  }
  EXPECT_GT(at, first_line);
  EXPECT_GT(FindLine(printed, QStringLiteral("after"), at + 1), at);

  const QRect ink = InkBox(RenderPage(file, 1));
  EXPECT_LE(ToMm(ink.right() + 1), 210.0 - 3.0);  // within the right edge of the page
}

TEST_F(PdfJobTest, OnlyEmptyLinesGiveABlankPage) {
  const QString file = Path(QStringLiteral("blank.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, file);

  PrintMemoLines({QString(), QString(), QString()}, printer);

  EXPECT_EQ(PageCount(file), 1);
  const QImage image = RenderPage(file, 1);
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(InkBox(image).isNull());
}

TEST_F(PdfJobTest, UnwritableOutputRaisesPrintErrorAndLeavesNothing) {
  const QString missing_dir = Path(QStringLiteral("missing"));
  const QString file = missing_dir + QStringLiteral("/out.pdf");
  QImage window(519, 638, QImage::Format_RGB32);
  window.fill(Qt::white);

  for (int job = 0; job < 2; ++job) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, file);
    try {
      if (job == 0) {
        PrintMemoLines({QStringLiteral("Order=3")}, printer);
      } else {
        PrintWindowHardcopy(window, printer);
      }
      ADD_FAILURE() << "no PrintError for job " << job;
    } catch (const PrintError& e) {
      EXPECT_NE(QString::fromUtf8(e.what()).indexOf(file), -1) << e.what();
    }
    EXPECT_NE(printer.printerState(), QPrinter::Active);
  }
  EXPECT_FALSE(QFileInfo::exists(missing_dir));
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

// The offset that both jobs subtract, on the PDF printer itself.
TEST(PrinterPhysicalOffset, FollowsThePdfPrintersMargins) {
  QTemporaryDir dir;
  struct Case {
    const SheetCase& sheet;
    QPoint offset;
  };
  // Qt keeps the printable area in whole points, and its PDF engine puts
  // the painter's origin there: 10 pt at 600 dpi is 83.3 pixels; 12 mm is
  // 34 pt, 283.3 pixels; 7 mm is 20 pt, 166.7 pixels.
  const Case cases[] = {{kSheets[0], {83, 83}}, {kSheets[1], {283, 167}}, {kSheets[2], {0, 0}}};
  for (const Case& c : cases) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, dir.filePath(QStringLiteral("x.pdf")), c.sheet);
    EXPECT_EQ(PrinterPhysicalOffset(printer), c.offset) << c.sheet.name;
  }
}

}  // namespace
}  // namespace quarnel
