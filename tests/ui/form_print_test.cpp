// The window's two print buttons: the empty-text warning, the print dialog,
// the buttons and the busy cursor around a job, printer failures, and real
// jobs into PDF files read back with poppler-utils.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "form_fixture.h"

namespace quarnel {
namespace {

constexpr double kWindowPixelMm = 0.2646;
const QString kNothingToPrint = QStringLiteral("印刷するテキストが有りません。");

// --- poppler-utils ----------------------------------------------------------

bool HaveTool(const char* tool) {
  return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

// Standard output of a tool; nullopt when it fails.
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return std::nullopt;
  return process.readAllStandardOutput();
}

// The value of one "Key: value" line of pdfinfo.
QString PdfInfo(const QString& file, const QString& key) {
  const auto out = RunTool(QStringLiteral("pdfinfo"), {file});
  if (!out) return {};
  for (const QString& line : QString::fromUtf8(*out).split(u'\n')) {
    if (line.startsWith(key + u':')) return line.mid(key.size() + 1).trimmed();
  }
  return {};
}

int PageCount(const QString& file) {
  return PdfInfo(file, QStringLiteral("Pages")).toInt();
}

// The text of pages first..last (0: to the end), one entry per printed line,
// blanks collapsed.
QStringList PdfLines(const QString& file, int first = 1, int last = 0) {
  QStringList args = {"-layout", "-enc", "UTF-8", "-f", QString::number(first)};
  if (last > 0) args << "-l" << QString::number(last);
  args << file << "-";
  QStringList lines;
  if (const auto out = RunTool(QStringLiteral("pdftotext"), args)) {
    for (const QString& line : QString::fromUtf8(*out).split(u'\n'))
      lines << line.simplified();
  }
  return lines;
}

// Checks that every non-empty line of `expected` is printed, in order.
void ExpectLinesInOrder(const QStringList& printed, const QStringList& expected) {
  int at = 0;
  for (const QString& line : expected) {
    const QString wanted = line.simplified();
    if (wanted.isEmpty()) continue;
    int found = at;
    while (found < printed.size() && !printed[found].contains(wanted))
      ++found;
    ASSERT_LT(found, printed.size()) << "missing or out of order: " << line.toStdString();
    at = found + 1;
  }
}

// One page rendered in grey at `dpi`.
QImage RenderPage(const QString& file, int page, int dpi) {
  const QString prefix = file + QStringLiteral("-page%1").arg(page);
  const auto out = RunTool(QStringLiteral("pdftoppm"),
                           {"-r", QString::number(dpi), "-gray", "-f", QString::number(page), "-l",
                            QString::number(page), "-singlefile", file, prefix});
  return out ? QImage(prefix + QStringLiteral(".pgm")) : QImage();
}

// Bounding box of the pixels darker than `limit`; null if none.
QRect BoxDarkerThan(const QImage& page, int limit) {
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  QRect box;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) {
      if (row[x] < limit) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

double ToMm(int pixels, int dpi) {
  return pixels * 25.4 / dpi;
}

// --- Watching the buttons ---------------------------------------------------

// A button shown or hidden, with what was true at that moment.
struct ButtonEvent {
  QString button;
  bool shown;    // shown, or hidden
  bool busy;     // the busy cursor was set
  bool printed;  // the output file had been written
  friend bool operator==(const ButtonEvent&, const ButtonEvent&) = default;
};

void PrintTo(const ButtonEvent& e, std::ostream* os) {
  *os << e.button.toStdString() << (e.shown ? " shown" : " hidden") << (e.busy ? ", busy" : "")
      << (e.printed ? ", printed" : "");
}

// Records every time one of the watched buttons is shown or hidden.
class ButtonWatch : public QObject {
 public:
  ButtonWatch(const std::vector<QWidget*>& buttons, QString file) : file_(std::move(file)) {
    for (QWidget* button : buttons)
      button->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      const QCursor* cursor = QApplication::overrideCursor();
      events_.push_back({watched->objectName(), event->type() == QEvent::Show,
                         cursor != nullptr && cursor->shape() == Qt::WaitCursor,
                         QFileInfo(file_).size() > 0});
    }
    return false;
  }

  const std::vector<ButtonEvent>& Events() const { return events_; }

 private:
  QString file_;
  std::vector<ButtonEvent> events_;
};

// --- The fixture ------------------------------------------------------------

class FormPrintTest : public test_support::FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    ASSERT_TRUE(dir_.isValid());
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // The print dialog is confirmed with the output going to `file` as PDF.
  void PrintToPdf(const QString& file) {
    form_->SetPrintDialogFunction([this, file](QPrinter& printer) {
      ++dialogs_;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(file);
      return true;
    });
  }

  // The print dialog is cancelled after `file` was chosen as the output.
  void CancelDialog(const QString& file) {
    form_->SetPrintDialogFunction([this, file](QPrinter& printer) {
      ++dialogs_;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(file);
      return false;
    });
  }

  // The T-W BPF design typed into the boxes and calculated; the warning
  // about unequal terminations is dropped.
  void CalculateBpfTw() {
    TypeBpfTwDesign();
    Click("ButtonCalc");
    ASSERT_TRUE(MemoText().startsWith(QStringLiteral("Order=8"))) << MemoText().toStdString();
    messages_.clear();
  }

  std::vector<QWidget*> PrintButtons() const {
    return {Find("ButtonPrint"), Find("ButtonHcopy"), Find("ButtonTP")};
  }

  // The print buttons as they are when no job runs.
  void ExpectIdleButtons(bool tp_shown) const {
    EXPECT_TRUE(Shown("ButtonPrint"));
    EXPECT_TRUE(Shown("ButtonHcopy"));
    EXPECT_EQ(Shown("ButtonTP"), tp_shown);
    EXPECT_TRUE(Shown("ButtonCalc"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }

  static void SkipWithoutPoppler() {
    for (const char* tool : {"pdftotext", "pdftoppm", "pdfinfo", "pdfimages"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " (poppler-utils) is not installed";
    }
  }

  QTemporaryDir dir_;
  int dialogs_ = 0;
};

// The two buttons and the titles of their jobs.
struct PrintButtonCase {
  const char* button;
  const char* title;
};

void PrintTo(const PrintButtonCase& c, std::ostream* os) {
  *os << c.button;
}

const PrintButtonCase kPrintButtons[] = {{"ButtonPrint", "Quarnel"},
                                         {"ButtonHcopy", "Quarnel Hardcopy"}};

class FormPrintButtonTest : public FormPrintTest,
                            public ::testing::WithParamInterface<PrintButtonCase> {};

// --- Both buttons -----------------------------------------------------------

TEST_P(FormPrintButtonTest, ButtonsAreHiddenWithTheBusyCursorWhileTheJobRuns) {
  CalculateBpfTw();
  const QString file = Path(QStringLiteral("job.pdf"));
  PrintToPdf(file);
  const QString memo = MemoText();
  ButtonWatch watch(PrintButtons(), file);

  Click(GetParam().button);

  EXPECT_EQ(dialogs_, 1);
  EXPECT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
  ASSERT_TRUE(QFileInfo(file).size() > 0);
  const std::vector<ButtonEvent> expected = {
      {"ButtonPrint", false, true, false}, {"ButtonHcopy", false, true, false},
      {"ButtonTP", false, true, false},    {"ButtonPrint", true, true, true},
      {"ButtonHcopy", true, true, true},   {"ButtonTP", true, true, true}};
  EXPECT_EQ(watch.Events(), expected);
  ExpectIdleButtons(true);
  EXPECT_EQ(MemoText(), memo);
  if (HaveTool("pdfinfo")) {
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Title")), QString::fromUtf8(GetParam().title));
  }
}

TEST_P(FormPrintButtonTest, CancelPrintsNothingAndRestoresTheButtonsForEachTermination) {
  struct Case {
    const char* radio;
    bool tp_shown;
  };
  const Case cases[] = {
      {"RadioButtonRI", false}, {"RadioButton0R", false}, {"RadioButtonRR", true}};
  const QString file = Path(QStringLiteral("cancelled.pdf"));
  CancelDialog(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    Click(c.radio);
    ASSERT_EQ(Shown("ButtonTP"), c.tp_shown);
    // Something to print, typed by the user.
    QTest::keyClicks(Find<QPlainTextEdit>("Memo1"), QStringLiteral("memo"));
    dialogs_ = 0;
    ButtonWatch watch(PrintButtons(), file);

    Click(GetParam().button);

    EXPECT_EQ(dialogs_, 1);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(messages_.empty());
    ExpectIdleButtons(c.tp_shown);
    for (const ButtonEvent& e : watch.Events())
      EXPECT_TRUE(e.shown) << "hidden without a job: " << e.button.toStdString();
    EXPECT_EQ(MemoText(), QStringLiteral("memo"));
  }
}

TEST_P(FormPrintButtonTest, FailureIsShownAfterTheButtonsAndCursorAreRestored) {
  struct Case {
    const char* name;
    std::function<bool(QPrinter&)> dialog;
    QString expected_text;  // found in the message
  };
  const QString unwritable = Path(QStringLiteral("missing/out.pdf"));
  const Case cases[] = {
      {"unwritable output file",
       [&](QPrinter& printer) {
         printer.setOutputFormat(QPrinter::PdfFormat);
         printer.setOutputFileName(unwritable);
         return true;
       },
       unwritable},
      {"error in the dialog",
       [](QPrinter&) -> bool { throw std::runtime_error("no printer driver"); },
       QStringLiteral("no printer driver")},
  };
  CalculateBpfTw();
  const QString memo = MemoText();
  const DesignState before = form_->State();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    // The message box appears only once the window is back to idle.
    bool idle_at_message = false;
    form_->SetMessageFunction([&](FormMain::MessageKind kind, const QString& text) {
      messages_.push_back({kind, text});
      idle_at_message = Shown("ButtonPrint") && Shown("ButtonHcopy") && Shown("ButtonTP") &&
                        QApplication::overrideCursor() == nullptr;
    });
    form_->SetPrintDialogFunction(c.dialog);

    Click(GetParam().button);

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].kind, FormMain::MessageKind::Error);
    EXPECT_TRUE(messages_[0].text.contains(c.expected_text)) << messages_[0].text.toStdString();
    EXPECT_TRUE(idle_at_message);
    ExpectIdleButtons(true);
    EXPECT_EQ(MemoText(), memo);
    EXPECT_EQ(form_->State().prototype_order, before.prototype_order);
    EXPECT_EQ(form_->State().displayed_order, before.displayed_order);
    EXPECT_EQ(form_->State().schematic_order, before.schematic_order);
  }
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("missing"))));
}

TEST_P(FormPrintButtonTest, OnePrinterKeepsTheSettingsChosenBetweenJobs) {
  CalculateBpfTw();
  std::vector<const QPrinter*> printers;
  std::vector<QPageLayout::Orientation> orientations;
  form_->SetPrintDialogFunction([&](QPrinter& printer) {
    printers.push_back(&printer);
    orientations.push_back(printer.pageLayout().orientation());
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Path(QStringLiteral("job%1.pdf").arg(printers.size())));
    return true;
  });

  Click("ButtonPrint");
  Click("ButtonHcopy");
  Click(GetParam().button);

  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[1], printers[0]);
  EXPECT_EQ(printers[2], printers[0]);
  EXPECT_EQ(orientations[1], QPageLayout::Landscape);
  EXPECT_EQ(orientations[2], QPageLayout::Landscape);
  EXPECT_TRUE(messages_.empty());
}

TEST_P(FormPrintButtonTest, WithoutAReplacementThePrintDialogIsShown) {
  QTest::keyClicks(Find<QPlainTextEdit>("Memo1"), QStringLiteral("memo"));
  // Cancels the print dialog as soon as it is open.
  bool seen = false;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
      seen = true;
      dialog->reject();
    }
  });
  closer.start();

  Click(GetParam().button);

  EXPECT_TRUE(seen);
  EXPECT_TRUE(messages_.empty());
  ExpectIdleButtons(true);
}

TEST_P(FormPrintButtonTest, FocusGoesBackToTheButtonThatStartedTheJob) {
  CalculateBpfTw();
  auto* button = Find<QPushButton>(GetParam().button);
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "printed" : "cancelled");
    const QString file = Path(QStringLiteral("focus.pdf"));
    if (confirm)
      PrintToPdf(file);
    else
      CancelDialog(file);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(FocusName(), GetParam().button);
    // An arrow key now does not reach a radio button of the filter form.
    PressKey(Qt::Key_Right);
    EXPECT_TRUE(Find<QRadioButton>("RadioButtonBPF")->isChecked());
    EXPECT_TRUE(messages_.empty());
  }
  EXPECT_EQ(dialogs_, 2);
}

TEST_P(FormPrintButtonTest, NextJobIsOfferedAFreshFileInTheSameFolder) {
  CalculateBpfTw();
  QStringList offered;
  form_->SetPrintDialogFunction([&](QPrinter& printer) {
    offered << printer.outputFileName();
    printer.setOutputFormat(QPrinter::PdfFormat);
    if (printer.outputFileName().isEmpty()) printer.setOutputFileName(Path("job.pdf"));
    return true;
  });
  for (int job = 0; job < 3; ++job)
    Click(GetParam().button);
  EXPECT_EQ(offered, (QStringList{QString(), Path("job-2.pdf"), Path("job-3.pdf")}));
  for (const char* name : {"job.pdf", "job-2.pdf", "job-3.pdf"})
    EXPECT_GT(QFileInfo(Path(name)).size(), 0) << name;
}

INSTANTIATE_TEST_SUITE_P(Buttons, FormPrintButtonTest, ::testing::ValuesIn(kPrintButtons));

// --- Text printing ----------------------------------------------------------

TEST_F(FormPrintTest, EmptyResultsBoxIsNotPrinted) {
  PrintToPdf(Path(QStringLiteral("empty.pdf")));
  ButtonWatch watch(PrintButtons(), {});

  Click("ButtonPrint");

  EXPECT_EQ(Warnings(), QStringList{kNothingToPrint});
  EXPECT_EQ(dialogs_, 0);
  EXPECT_TRUE(watch.Events().empty()) << "the buttons are not touched";
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
  ExpectIdleButtons(true);
}

TEST_F(FormPrintTest, OnlyEmptyLinesArePrinted) {
  const QString file = Path(QStringLiteral("blank.pdf"));
  PrintToPdf(file);
  auto* memo = Find<QPlainTextEdit>("Memo1");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClick(memo, Qt::Key_Return);
  ASSERT_EQ(MemoText(), QStringLiteral("\n\n"));

  Click("ButtonPrint");

  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(dialogs_, 1);
  EXPECT_GT(QFileInfo(file).size(), 0);
  if (HaveTool("pdfinfo")) {
    EXPECT_EQ(PageCount(file), 1);
  }
}

TEST_F(FormPrintTest, BpfListingPrintsEveryLineInOrderFromTheMargins) {
  SkipWithoutPoppler();
  CalculateBpfTw();
  const QString file = Path(QStringLiteral("bpf.pdf"));
  PrintToPdf(file);

  Click("ButtonPrint");

  ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
  EXPECT_EQ(PageCount(file), 1);
  const QStringList lines = MemoText().split(u'\n');
  ASSERT_GE(lines.size(), 8);
  ExpectLinesInOrder(PdfLines(file), lines);

  constexpr int kDpi = 100;
  const QRect ink = BoxDarkerThan(RenderPage(file, 1, kDpi), 128);
  ASSERT_FALSE(ink.isNull());
  EXPECT_NEAR(ToMm(ink.left(), kDpi), 20.0, 1.0);
  EXPECT_NEAR(ToMm(ink.top(), kDpi), 20.0, 1.0);
}

TEST_F(FormPrintTest, ListingOfOrder399RunsOverSeveralPages) {
  SkipWithoutPoppler();
  Type("LabeledEditAp", "3");
  Type("LabeledEditAs", "40");
  Type("LabeledEditFc", "1k");
  Type("LabeledEditWS", "1.01163");
  Type("LabeledEditZ", "50");
  Click("ButtonCalc");
  const QStringList lines = MemoText().split(u'\n');
  ASSERT_TRUE(lines.first().startsWith(QStringLiteral("Order=399"))) << lines.first().toStdString();
  ASSERT_GE(lines.size(), 200);
  const QString file = Path(QStringLiteral("order399.pdf"));
  PrintToPdf(file);

  Click("ButtonPrint");

  ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
  const int pages = PageCount(file);
  EXPECT_GE(pages, 3);
  ExpectLinesInOrder(PdfLines(file), lines);
  // The first line on the first page, the last one on the last page.
  EXPECT_TRUE(PdfLines(file, 1, 1).contains(lines.first().simplified()));
  EXPECT_TRUE(PdfLines(file, pages, pages).contains(lines.last().simplified()))
      << lines.last().toStdString();
}

// --- Hardcopy ---------------------------------------------------------------

// The embedded picture of a hardcopy file, pixel for pixel.
QImage EmbeddedPicture(const QString& file) {
  const QString prefix = file + QStringLiteral("-picture");
  if (!RunTool(QStringLiteral("pdfimages"), {"-png", file, prefix})) return {};
  return QImage(prefix + QStringLiteral("-000.png")).convertToFormat(QImage::Format_RGB32);
}

// How many pixels of `area` in `image` differ from `colour`.
int PixelsOtherThan(const QImage& image, const QRect& area, QRgb colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if ((image.pixel(x, y) & 0xffffff) != (colour & 0xffffff)) ++count;
    }
  }
  return count;
}

TEST_F(FormPrintTest, HardcopyIsTheWindowAtScreenSizeWithoutThePrintButtons) {
  SkipWithoutPoppler();
  CalculateBpfTw();
  // The window as it is shown here (its client width is the fixed outer
  // width less this platform's frame), made lower, and at the designed
  // client size of 519 x 638 (137.3 mm x 168.8 mm on paper).
  struct Case {
    const char* name;
    std::function<void(QWidget&)> resize;
  };
  const Case cases[] = {
      {"as shown", [](QWidget&) {}},
      {"made lower", [](QWidget& w) { w.resize(w.width(), w.minimumHeight() + 10); }},
      {"designed size",
       [](QWidget& w) {
         w.setFixedWidth(519);
         w.resize(519, 638);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.resize(*form_);
    const QSize client = form_->size();
    const QString file = Path(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
    PrintToPdf(file);

    Click("ButtonHcopy");

    ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    EXPECT_EQ(PageCount(file), 1);

    // On paper: from 20 mm off the left and top edges, 0.2646 mm per pixel.
    constexpr int kDpi = 300;
    const QRect picture = BoxDarkerThan(RenderPage(file, 1, kDpi), 252);
    ASSERT_FALSE(picture.isNull());
    EXPECT_NEAR(ToMm(picture.left(), kDpi), 20.0, 1.0);
    EXPECT_NEAR(ToMm(picture.top(), kDpi), 20.0, 1.0);
    EXPECT_NEAR(ToMm(picture.width(), kDpi), client.width() * kWindowPixelMm, 0.5);
    EXPECT_NEAR(ToMm(picture.height(), kDpi), client.height() * kWindowPixelMm, 0.5);

    // The picture: the print buttons' places hold only the background; the
    // calculate button and the results are there.
    const QImage image = EmbeddedPicture(file);
    ASSERT_EQ(image.size(), client);
    const QRgb background = form_->palette().color(QPalette::Window).rgb();
    for (const char* button :
         {"ButtonPrint", "ButtonHcopy", "ButtonTP", "ButtonGraph", "ButtonDesign"})
      EXPECT_EQ(PixelsOtherThan(image, Find(button)->geometry(), background), 0) << button;
    const QRect calc = Find("ButtonCalc")->geometry();
    EXPECT_GT(PixelsOtherThan(image, calc, background), calc.width() * calc.height() / 10);
    const QRect memo = Find("Memo1")->geometry();
    EXPECT_EQ(image.copy(memo), form_->grab(memo).toImage().convertToFormat(QImage::Format_RGB32));
  }
  EXPECT_EQ(form_->size(), QSize(519, 638)) << "the designed size was not set";
}

TEST_F(FormPrintTest, HardcopyStartedFromTheKeyboardShowsNoFocusFrame) {
  SkipWithoutPoppler();
  CalculateBpfTw();
  const QString file = Path(QStringLiteral("keyboard.pdf"));
  PrintToPdf(file);
  auto* hcopy = Find<QPushButton>("ButtonHcopy");
  hcopy->setFocus(Qt::TabFocusReason);

  QTest::keyClick(hcopy, Qt::Key_Space);

  ASSERT_TRUE(messages_.empty());
  const QImage image = EmbeddedPicture(file);
  ASSERT_EQ(image.size(), form_->size());
  // While the buttons were hidden the focus moved on to the first radio
  // button; the picture shows it as it looks without the focus.
  const QRect forms = Find("GroupBox1")->geometry();
  EXPECT_EQ(FocusName(), "ButtonHcopy");
  EXPECT_EQ(image.copy(forms), form_->grab(forms).toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(FormPrintTest, HardcopyOfAnEmptyWindowIsPrinted) {
  const QString file = Path(QStringLiteral("empty-window.pdf"));
  PrintToPdf(file);

  Click("ButtonHcopy");

  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(dialogs_, 1);
  EXPECT_GT(QFileInfo(file).size(), 0);
}

}  // namespace
}  // namespace quarnel
