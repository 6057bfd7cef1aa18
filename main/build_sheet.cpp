#include "main/build_sheet.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "common/font_faces.h"
#include "common/print_layout.h"
#include "common/print_support.h"
#include "main/check_panel.h"
#include "main/design_model.h"
#include "main/response_plot_view.h"
#include "main/schematic_view.h"

namespace quarnel {

namespace {

constexpr double kMarginMm = 12;
constexpr double kSchematicMaxMm = 72;
constexpr double kPlotHeightMm = 74;
constexpr double kPlotShare = 0.6;  // of the width, beside the check
const QSize kPlotPixels(900, 620);
constexpr int kSheetDpi = 600;

QFont SheetFont(double points, bool bold = false) {
  QFont font(QFontInfo(QFont(kFacePGothic)).family());
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// Writes lines downwards from `y` in the font; returns the y below them.
double Lines(QPainter& p, const QFont& font, double x, double y, double width,
             const QStringList& lines) {
  p.setFont(font);
  const QFontMetricsF m(font, p.device());
  for (const QString& line : lines) {
    p.drawText(QRectF(x, y, width, m.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m.elidedText(line, Qt::ElideRight, width));
    y += m.height();
  }
  return y;
}

double Heading(QPainter& p, double x, double y, double width, const QString& text) {
  return Lines(p, SheetFont(9, true), x, y, width, {text});
}

QStringList ToLines(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& line : lines)
    out << QString::fromStdString(line);
  return out;
}

// The schematic in `box`, laid out for its width and shrunk to its height
// when it wraps onto more lines than fit; returns the height used.
double Schematic(QPainter& p, const QRectF& box, double px_per_mm, const DesignModel& model) {
  const ResponseModel& response = model.Response();
  if (!response.HasDesign()) return 0;
  const QFont font = SchematicFont(static_cast<int>(std::lround(2.6 * px_per_mm)));
  const SchematicTexts texts = model.SchematicLabels();
  double scale = 1;
  SchematicLayout layout;
  for (int attempt = 0; attempt < 6; ++attempt) {
    layout = LayoutWithFont(response.Circuit(), texts, font, p.device(), box.width() / scale);
    const double s = std::min(box.width() / layout.width, box.height() / layout.height);
    if (s >= scale * 0.999 || attempt == 5) {
      scale = std::min(scale, s);
      break;
    }
    scale = s;
  }
  p.save();
  p.translate(box.left() + (box.width() - layout.width * scale) / 2, box.top());
  p.scale(scale, scale);
  PaintSchematic(p, layout, font);
  p.restore();
  return layout.height * scale;
}

// The check's table as the window shows it, shrunk to the box if need be.
void Check(QPainter& p, const QRectF& box, const DesignModel& model) {
  QTextDocument doc;
  doc.documentLayout()->setPaintDevice(p.device());
  doc.setDefaultFont(SheetFont(7));
  doc.setHtml(CheckHtml(model.Response()));
  doc.setTextWidth(box.width());
  const double scale = std::min(1.0, box.height() / doc.size().height());
  p.save();
  p.translate(box.topLeft());
  p.scale(scale, scale);
  doc.drawContents(&p);
  p.restore();
}

// The parts in one or more columns of rows within the box.
void DrawPartsTable(QPainter& p, const QRectF& box, double px_per_mm, const DesignModel& model) {
  const std::vector<PartRow> rows = model.Response().Parts();
  if (rows.empty()) return;
  const ToleranceChoice& tol = model.Tolerances();
  const QFont font = SheetFont(7);
  const QFont bold = SheetFont(7, true);
  const QFontMetricsF m(font, p.device());
  const double row_height = m.height() * 1.15;
  const int per_column = std::max(1, static_cast<int>(box.height() / row_height) - 1);
  const int columns = std::max(1, (static_cast<int>(rows.size()) + per_column - 1) / per_column);
  const double gap = 4 * px_per_mm;
  const double column_width = (box.width() - gap * (columns - 1)) / columns;
  // 素子, 計算値, 標準値, 偏差, 許容差: shares of a column.
  const double shares[] = {0.14, 0.27, 0.23, 0.18, 0.18};
  const QString headers[] = {QStringLiteral("素子"), QStringLiteral("計算値"),
                             QStringLiteral("標準値"), QStringLiteral("偏差(%)"),
                             QStringLiteral("許容差(%)")};
  for (int c = 0; c < columns; ++c) {
    const double x0 = box.left() + c * (column_width + gap);
    double y = box.top();
    const auto row = [&](const QString(&cells)[5], const QFont& f) {
      p.setFont(f);
      double x = x0;
      for (int i = 0; i < 5; ++i) {
        const double w = shares[i] * column_width;
        p.drawText(QRectF(x, y, w - 0.5 * px_per_mm, row_height),
                   (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[i]);
        x += w;
      }
      y += row_height;
    };
    row(headers, bold);
    p.drawLine(QPointF(x0, y), QPointF(x0 + column_width, y));
    for (int i = c * per_column; i < std::min<int>((c + 1) * per_column, rows.size()); ++i) {
      const PartRow& part = rows[static_cast<std::size_t>(i)];
      const bool inductor = !part.name.empty() && part.name.front() == 'L';
      const double t = inductor ? tol.inductor_percent : tol.capacitor_percent;
      const QString cells[5] = {
          QString::fromStdString(part.name), QString::fromStdString(part.listed),
          QString::fromStdString(part.preferred), QString::fromStdString(part.deviation),
          QStringLiteral("±%1").arg(t, 0, 'f', 1)};
      row(cells, font);
    }
  }
}

}  // namespace

void PaintBuildSheet(QPainter& painter, const QRectF& paper, double px_per_mm,
                     const DesignModel& model, ResponsePlotView& plot) {
  painter.save();
  painter.setPen(Qt::black);
  const SheetTexts sheet = model.Sheet();
  const double mm = px_per_mm;
  const double x = paper.left() + kMarginMm * mm;
  const double width = paper.width() - 2 * kMarginMm * mm;
  double y = paper.top() + kMarginMm * mm;

  y = Lines(painter, SheetFont(13, true), x, y, width,
            {QStringLiteral("製作用シート  ") + QString::fromStdString(sheet.title)});
  painter.drawLine(QPointF(x, y + mm), QPointF(x + width, y + mm));
  y += 2.5 * mm;
  y = Heading(painter, x, y, width, QStringLiteral("仕様"));
  QStringList spec = ToLines(sheet.spec);
  spec << ToLines(sheet.report) << ToLines(sheet.parts_as_built);
  y = Lines(painter, SheetFont(8.5), x + 3 * mm, y, width - 3 * mm, spec) + 2 * mm;

  y = Heading(painter, x, y, width, QStringLiteral("回路図"));
  y += Schematic(painter, QRectF(x, y + mm, width, kSchematicMaxMm * mm), mm, model) + 3 * mm;

  y = Heading(painter, x, y, width, QStringLiteral("特性と判定"));
  const QRectF plot_box(x, y + mm, width * kPlotShare, kPlotHeightMm * mm);
  const QPicture picture = plot.Picture(kPlotPixels);
  painter.save();
  painter.translate(plot_box.topLeft());
  // A picture plays itself scaled from its own resolution to the device's;
  // the box's scale is what remains.
  const double dpi_x = static_cast<double>(picture.logicalDpiX()) / painter.device()->logicalDpiX();
  const double dpi_y = static_cast<double>(picture.logicalDpiY()) / painter.device()->logicalDpiY();
  painter.scale(dpi_x * plot_box.width() / kPlotPixels.width(),
                dpi_y * plot_box.height() / kPlotPixels.height());
  painter.drawPicture(0, 0, picture);
  painter.restore();
  const double check_left = plot_box.right() + 3 * mm;
  Check(painter, QRectF(check_left, plot_box.top(), x + width - check_left, plot_box.height()),
        model);
  y = plot_box.bottom() + 3 * mm;

  y = Heading(painter, x, y, width, QStringLiteral("部品表"));
  const double bottom = paper.bottom() - kMarginMm * mm;
  DrawPartsTable(painter, QRectF(x, y + mm, width, bottom - y - 6 * mm), mm, model);
  Lines(painter, SheetFont(6.5), x, bottom - 4 * mm, width,
        {QStringLiteral("Quarnel: 計算値は理想回路, 標準値と偏差は選んだ標準値系列, "
                        "許容差はモンテカルロの部品の許容差")});
  painter.restore();
}

bool WriteBuildSheetPdf(QIODevice& device, const DesignModel& model, ResponsePlotView& plot) {
  QPdfWriter pdf(&device);
  pdf.setTitle(QString::fromUtf8(kBuildSheetTitle));
  pdf.setCreator(QStringLiteral("Quarnel"));
  pdf.setResolution(kSheetDpi);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  if (!painter.begin(&pdf)) return false;
  const double mm = kSheetDpi / 25.4;
  PaintBuildSheet(painter, QRectF(0, 0, 210 * mm, 297 * mm), mm, model, plot);
  return painter.end();
}

void PrintBuildSheet(QPrinter& printer, const DesignModel& model, ResponsePlotView& plot) {
  PrintPage(printer, QString::fromUtf8(kBuildSheetTitle), [&](QPainter& painter) {
    const double mm = PixelsPerMillimetre(printer.logicalDpiY());
    const QPoint offset = PrinterPhysicalOffset(printer);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    PaintBuildSheet(painter, QRectF(-offset.x(), -offset.y(), paper.width(), paper.height()), mm,
                    model, plot);
  });
}

}  // namespace quarnel
