#include "common/print_support.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRect>
#include <QTextLayout>
#include <QTextOption>
#include <exception>
#include <stdexcept>

#include "common/font_faces.h"
#include "common/print_layout.h"

namespace quarnel {
namespace {

// "the print job "Quarnel" (output file "/tmp/a.pdf")", for messages.
std::string JobName(const QPrinter& printer, const QString& title) {
  QString target;
  if (!printer.outputFileName().isEmpty()) {
    target = QStringLiteral("output file \"%1\"").arg(printer.outputFileName());
  } else if (!printer.printerName().isEmpty()) {
    target = QStringLiteral("printer \"%1\"").arg(printer.printerName());
  } else {
    target = QStringLiteral("default printer");
  }
  return QStringLiteral("the print job \"%1\" (%2)").arg(title, target).toStdString();
}

// The printer's figures for the placement arithmetic.
struct PrinterFigures {
  double pixels_per_mm = 0;
  DevicePoint physicalOffset;
};

// Runs `place` on the printer's figures; a printer whose figures cannot be
// placed (no resolution, a result beyond int) becomes a PrintError.
template <typename Place>
auto PlaceOn(const QPrinter& printer, const QString& title, Place place) {
  try {
    const QPoint offset = PrinterPhysicalOffset(printer);
    return place(PrinterFigures{PixelsPerMillimetre(printer.logicalDpiY()),
                                DevicePoint{offset.x(), offset.y()}});
  } catch (const std::exception& e) {
    throw PrintError("Cannot place " + JobName(printer, title) + ": " + e.what());
  }
}

// One job on `printer`: begins it, turns pages, ends it. A job that is left
// by an exception is aborted (so that a printer does not get half of it) and
// its painter ended.
class PrintJob {
 public:
  PrintJob(QPrinter& printer, const QString& title) : printer_(printer), title_(title) {
    printer_.setDocName(title_);
  }
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  ~PrintJob() {
    if (painter_.isActive()) {
      printer_.abort();
      painter_.end();
    }
  }

  QPainter& painter() { return painter_; }

  void Begin() {
    if (!painter_.begin(&printer_)) {
      throw PrintError("Cannot start " + JobName(printer_, title_) +
                       ": the printer or the output file cannot be opened");
    }
  }

  void NewPage() {
    if (!printer_.newPage()) {
      throw PrintError("Cannot start a new page of " + JobName(printer_, title_) +
                       "; the job was stopped");
    }
  }

  void Finish() {
    const bool ended = painter_.end();
    const QPrinter::PrinterState state = printer_.printerState();
    if (!ended || state == QPrinter::Error || state == QPrinter::Aborted) {
      throw PrintError("Cannot finish " + JobName(printer_, title_));
    }
  }

 private:
  QPrinter& printer_;
  QString title_;
  QPainter painter_;
};

// Sets the hints for copying a picture pixel by pixel, and puts the
// painter's own hints back afterwards.
class PixelCopyHints {
 public:
  explicit PixelCopyHints(QPainter& painter) : painter_(painter), saved_(painter.renderHints()) {
    // Nearest pixel when stretching, and no lossy (JPEG) compression of the
    // picture where the device would otherwise use it (PDF output).
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.setRenderHint(QPainter::LosslessImageRendering, true);
  }
  PixelCopyHints(const PixelCopyHints&) = delete;
  PixelCopyHints& operator=(const PixelCopyHints&) = delete;
  ~PixelCopyHints() {
    painter_.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::LosslessImageRendering,
                            false);
    painter_.setRenderHints(saved_, true);
  }

 private:
  QPainter& painter_;
  QPainter::RenderHints saved_;
};

}  // namespace

QPoint PrinterPhysicalOffset(const QPrinter& printer) {
  // The painter's origin is the top-left corner of pageRect (the paintable
  // area); paperRect is the whole sheet.
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  return {qRound(page.left() - paper.left()), qRound(page.top() - paper.top())};
}

void PrintPage(QPrinter& printer, const QString& title,
               const std::function<void(QPainter&)>& paint) {
  PrintJob job(printer, title);
  job.Begin();
  paint(job.painter());
  job.Finish();
}

void PrintMemoLines(const QStringList& lines, QPrinter& printer) {
  const DevicePoint margin = PlaceOn(printer, kMemoJobTitle, [](const PrinterFigures& f) {
    return MarginOrigin(f.pixels_per_mm, f.physicalOffset);
  });
  const QPointF origin(margin.x, margin.y);

  // Only the face is ours; a printer has no default font of its own here,
  // so the size is fixed at kMemoPointSize, resolved at the printer's dpi.
  QFont font(kFaceMincho);
  font.setPointSizeF(kMemoPointSize);
  const QFontMetricsF metrics(font, &printer);
  const double line_step = metrics.lineSpacing();

  // Room right of and below the origin, up to the printable area's edges.
  const double width = printer.width() - origin.x();
  const double height = printer.height() - origin.y();
  if (width <= 0 || height <= 0 || line_step <= 0) {
    throw PrintError("Cannot print " + JobName(printer, kMemoJobTitle) +
                     ": the printable area ends within the 20 mm margin");
  }

  PrintJob job(printer, kMemoJobTitle);
  job.Begin();
  QPainter& painter = job.painter();
  painter.setFont(font);

  double y = 0;                 // top of the next line, from the origin
  bool page_has_lines = false;  // at least one line per page, however short
  auto next_line_top = [&]() {
    if (page_has_lines && y + line_step > height) {
      job.NewPage();
      y = 0;
    }
    const double top = y;
    y += line_step;
    page_has_lines = true;
    return top;
  };

  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTabStopDistance(8 * metrics.horizontalAdvance(QLatin1Char(' ')));
  for (const QString& line : lines) {
    if (line.isEmpty()) {
      next_line_top();
      continue;
    }
    QTextLayout layout(line, font, &printer);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine()) {
      part.setLineWidth(width);
      part.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      const double top = next_line_top();
      layout.lineAt(i).draw(&painter, origin + QPointF(0, top));
    }
  }
  job.Finish();
}

void StretchBitmapToCanvas(QPainter& painter, const QRect& dest, const QImage& bitmap) {
  if (bitmap.isNull() || dest.isEmpty()) {
    return;
  }
  const PixelCopyHints pixelCopy(painter);
  painter.drawImage(dest, bitmap, bitmap.rect());
}

void PrintWindowHardcopy(const QImage& windowImage, QPrinter& printer) {
  if (windowImage.isNull()) {
    throw PrintError("Cannot print " + JobName(printer, kHardcopyJobTitle) +
                     ": there is no picture of the window");
  }
  const PixelRect dest = PlaceOn(printer, kHardcopyJobTitle, [&](const PrinterFigures& f) {
    return HardcopyRect(f.pixels_per_mm, f.physicalOffset, windowImage.width(),
                        windowImage.height());
  });

  PrintJob job(printer, kHardcopyJobTitle);
  job.Begin();
  StretchBitmapToCanvas(job.painter(), QRect(dest.left, dest.top, dest.Width(), dest.Height()),
                        windowImage);
  job.Finish();
}

}  // namespace quarnel
