/*
 * Paints a SchematicLayout with QPainter, both in a widget and in PNG, SVG and PDF exports.
 * LayoutWithFont turns a QFont into the TextMeasure the layout needs, and PaintSchematic draws the
 * result: wires first, then symbols over them, then junction dots, then labels. SchematicView
 * stores the circuit and its texts. It lays them out again on every ShowCircuit and resize, at its
 * own width less the margins, and paints that stored layout. Export ignores the stored layout: it
 * lays the circuit out afresh at the requested width and paints it through the same
 * PaintSchematic.
 */
#include "main/schematic_view.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QIODevice>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "common/font_faces.h"

namespace quarnel {

namespace {

// PaintSchematic uses this ink for wires, symbols and dots; PaintLabel picks among the other three
// by LabelRole.
const QColor kInk(20, 20, 20);
const QColor kNameInk(0, 0, 0);
const QColor kValueInk(40, 40, 40);
const QColor kPreferredInk(0, 70, 160);
// kFontPixels is the label size for both the view and the exports. kMargin is the blank border on
// every side, so every size adds 2 * kMargin.
constexpr int kFontPixels = 12;
constexpr int kMargin = 4;

QRectF Rect(const SchematicBox& b) {
  return {b.x, b.y, b.width, b.height};
}

// The coil: four half turns along the middle line, bulging up.
void PaintInductor(QPainter& p, const QRectF& r) {
  // Each of the four turns takes a quarter of the width. For a box 40 wide, w = 10 and every arc
  // sits in a 10×10 square centred on the middle line. Sweeping from 180° by −180° passes through
  // the top, so the coil rises 5 above the line.
  constexpr int kTurns = 4;
  QPainterPath path;
  const double y = r.center().y();
  const double w = r.width() / kTurns;
  path.moveTo(r.left(), y);
  for (int i = 0; i < kTurns; ++i)
    path.arcTo(QRectF(r.left() + i * w, y - w / 2, w, w), 180, -180);
  p.drawPath(path);
}

// Two plates across the middle, with the leads to the ends.
void PaintCapacitor(QPainter& p, const QRectF& r) {
  const double y = r.center().y();
  // The plate gap is 30% of the box height, and the two plates are centred across the width. For a
  // 20×12 box the gap is 3.6 and the left plate stands 8.2 from the left edge.
  const double gap = r.height() * 0.3;
  const double left = r.left() + (r.width() - gap) / 2;
  p.drawLine(QPointF(r.left(), y), QPointF(left, y));
  p.drawLine(QPointF(left + gap, y), QPointF(r.right(), y));
  p.drawLine(QPointF(left, r.top()), QPointF(left, r.bottom()));
  p.drawLine(QPointF(left + gap, r.top()), QPointF(left + gap, r.bottom()));
}

// A rectangle in the middle, with the leads to the ends.
void PaintResistor(QPainter& p, const QRectF& r) {
  const double y = r.center().y();
  // The body takes the middle 60% of the width and the middle 60% of the height (from 0.2 to 0.8),
  // leaving leads on either side.
  const double body = r.width() * 0.6;
  const double left = r.left() + (r.width() - body) / 2;
  p.drawLine(QPointF(r.left(), y), QPointF(left, y));
  p.drawLine(QPointF(left + body, y), QPointF(r.right(), y));
  p.drawRect(QRectF(left, r.top() + r.height() * 0.2, body, r.height() * 0.6));
}

// A symbol drawn from its left end to its right; a standing one is the same
// turned a quarter clockwise (its upper side to the right).
void PaintAlong(QPainter& p, const SchematicSymbol& s, void (*paint)(QPainter&, const QRectF&)) {
  if (s.axis == SymbolAxis::Horizontal) {
    paint(p, Rect(s.box));
    return;
  }
  // For a vertical symbol, the painter moves to the box centre and turns 90° clockwise, so local x
  // runs downward. The rectangle therefore swaps width and height, and the drawing's left end
  // lands at the box top. save/restore undoes the transform for the next symbol.
  p.save();
  p.translate(s.box.x + s.box.width / 2, s.box.y + s.box.height / 2);
  p.rotate(90);
  paint(p, QRectF(-s.box.height / 2, -s.box.width / 2, s.box.height, s.box.width));
  p.restore();
}

// A circle with a wave in it.
void PaintSource(QPainter& p, const SchematicBox& b) {
  const QRectF r = Rect(b);
  p.drawEllipse(r);
  // The wave is one period spanning the middle half of the circle's width: a cubic hump up, then
  // one down. The control points sit w/2 off the line.
  const double w = b.width * 0.5;
  const double x = b.x + (b.width - w) / 2;
  const double y = b.y + b.height / 2;
  QPainterPath wave;
  wave.moveTo(x, y);
  wave.cubicTo(x + w / 4, y - w / 2, x + w / 4, y - w / 2, x + w / 2, y);
  wave.cubicTo(x + 3 * w / 4, y + w / 2, x + 3 * w / 4, y + w / 2, x + w, y);
  p.drawPath(wave);
}

// Three bars under the lead, each shorter.
void PaintGround(QPainter& p, const SchematicBox& b) {
  const double x = b.x + b.width / 2;
  // The height splits into three steps: the lead fills the first, and a bar ends each step. Bar
  // half-widths shrink by thirds; for a box 12 wide they are 6, 4 and 2, and the last bar lies on
  // the bottom edge.
  const double step = b.height / 3;
  p.drawLine(QPointF(x, b.y), QPointF(x, b.y + step));
  for (int i = 0; i < 3; ++i) {
    const double half = b.width / 2 * (1 - i / 3.0);
    const double y = b.y + step * (i + 1);
    p.drawLine(QPointF(x - half, y), QPointF(x + half, y));
  }
}

void PaintConnector(QPainter& p, const SchematicBox& b, const QString& letter, const QFont& font) {
  p.drawEllipse(Rect(b));
  QFont bold = font;
  bold.setBold(true);
  // This sets the painter's font to bold and leaves it so; PaintLabel sets its own font for every
  // line, so labels drawn later are not affected.
  p.setFont(bold);
  p.drawText(Rect(b), Qt::AlignCenter | Qt::TextDontClip, letter);
}

void PaintLabel(QPainter& p, const SchematicLabel& label, const QFont& font) {
  // Each line gets an equal share of the box height; a box 36 tall with three lines gives 12 per
  // line. With no lines the share is 0, and the loop below does not run.
  const double line = label.lines.empty() ? 0 : label.box.height / label.lines.size();
  for (std::size_t i = 0; i < label.lines.size(); ++i) {
    const LabelLine& l = label.lines[i];
    QFont f = font;
    // Name lines are bold, which is why LayoutWithFont measures both weights.
    f.setBold(l.role == LabelRole::Name);
    p.setFont(f);
    p.setPen(l.role == LabelRole::Name        ? kNameInk
             : l.role == LabelRole::Preferred ? kPreferredInk
                                              : kValueInk);
    const QRectF r(label.box.x, label.box.y + line * static_cast<double>(i), label.box.width, line);
    // Not clipped: the box holds the line, and SVG output has no clip paths.
    p.drawText(
        r, (label.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextDontClip,
        QString::fromStdString(l.text));
  }
}

}  // namespace

QFont SchematicFont(int pixel_size) {
  // The installed family itself, so that an SVG names a font its readers find.
  QFont font(QFontInfo(QFont(kFacePGothic)).family());
  font.setPixelSize(pixel_size);
  return font;
}

SchematicLayout LayoutWithFont(const LadderCircuit& circuit, const SchematicTexts& texts,
                               const QFont& font, QPaintDevice* device, double max_width) {
  QFont bold = font;
  bold.setBold(true);
  // With a device, the metrics follow that device's resolution, so the sizes come out in its units
  // (the PDF's points). Without one, they use the default metrics.
  const QFontMetricsF plain = device != nullptr ? QFontMetricsF(font, device) : QFontMetricsF(font);
  const QFontMetricsF heavy = device != nullptr ? QFontMetricsF(bold, device) : QFontMetricsF(bold);
  TextMeasure measure;
  // The wider of the two weights, so that a name fits whichever it is.
  measure.width = [&plain, &heavy](const std::string& text) {
    const QString t = QString::fromStdString(text);
    // One extra unit is added to each width as slack for rounding in the painted text.
    return std::max(plain.horizontalAdvance(t), heavy.horizontalAdvance(t)) + 1;
  };
  // The line height is rounded up to a whole unit from the taller of the two weights.
  measure.line_height = std::ceil(std::max(plain.height(), heavy.height()));
  return LayoutSchematic(circuit, texts, measure, max_width);
}

void PaintSchematic(QPainter& painter, const SchematicLayout& layout, const QFont& font) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(kInk);
  // The pen is a tenth of the pixel size but never under 1; 12 px gives 1.2. A font sized in
  // points reports −1 as its pixel size, and then gets 1.2.
  pen.setWidthF(std::max(1.0, font.pixelSize() > 0 ? font.pixelSize() / 10.0 : 1.2));
  // Flat caps end each wire exactly at its coordinates, rather than half a pen width past them.
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (const SchematicWire& w : layout.wires)
    painter.drawLine(QPointF(w.x1, w.y1), QPointF(w.x2, w.y2));
  for (const SchematicSymbol& s : layout.symbols) {
    // The pen and brush are reset for every symbol because a terminal leaves a white brush behind.
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (s.kind) {
      case SymbolKind::Inductor:
        PaintAlong(painter, s, PaintInductor);
        break;
      case SymbolKind::Capacitor:
        PaintAlong(painter, s, PaintCapacitor);
        break;
      case SymbolKind::Resistor:
        PaintAlong(painter, s, PaintResistor);
        break;
      case SymbolKind::Source:
        PaintSource(painter, s.box);
        break;
      case SymbolKind::Ground:
        PaintGround(painter, s.box);
        break;
      case SymbolKind::Terminal:
        // The white fill covers any wire already drawn under the circle, so the terminal reads as
        // open.
        painter.setBrush(Qt::white);
        painter.drawEllipse(Rect(s.box));
        break;
      case SymbolKind::Connector:
        PaintConnector(painter, s.box, QString::fromStdString(s.part), font);
        break;
    }
  }
  // Dots are filled with ink and have no outline. Their radius is 2.5 times the pen width, at
  // least 2.5; a 1.2 pen gives 3.
  painter.setBrush(kInk);
  painter.setPen(Qt::NoPen);
  const double dot = std::max(2.5, pen.widthF() * 2.5);
  for (const SchematicDot& d : layout.dots)
    painter.drawEllipse(QPointF(d.x, d.y), dot, dot);
  for (const SchematicLabel& l : layout.labels)
    PaintLabel(painter, l, font);
  painter.restore();
}

// The view uses this one font for both measuring and painting, so its layout and its drawing
// agree.
SchematicView::SchematicView(QWidget* parent) : QWidget(parent), font_(SchematicFont(kFontPixels)) {
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SchematicView::ShowCircuit(const std::optional<LadderCircuit>& circuit,
                                const SchematicTexts& texts) {
  // The stored circuit and texts let resizeEvent lay everything out again later; update()
  // schedules the repaint.
  circuit_ = circuit;
  texts_ = texts;
  Relayout();
  update();
}

void SchematicView::Relayout() {
  // With no circuit the layout is empty and the minimum size drops to zero, so the view can
  // shrink.
  if (!circuit_) {
    layout_ = {};
    setMinimumSize(0, 0);
    return;
  }
  // The width given is the view width less both margins, but at least 1, so even a tiny view lays
  // out at a positive width.
  layout_ = LayoutWithFont(*circuit_, texts_, font_, this, std::max(1, width() - 2 * kMargin));
  // A line wider than the view (one arm at the least) scrolls sideways.
  setMinimumSize(static_cast<int>(std::ceil(std::min(layout_.width, 400.0))) + 2 * kMargin,
                 static_cast<int>(std::ceil(layout_.height)) + 2 * kMargin);
}

void SchematicView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout is redone at the new width; Qt repaints the widget after the resize.
  Relayout();
}

QSize SchematicView::sizeHint() const {
  return {600, 220};
}

void SchematicView::paintEvent(QPaintEvent* /*event*/) {
  if (!circuit_) return;
  QPainter painter(this);
  // Centred across when the view is wider than the drawing.
  const double x = std::max(static_cast<double>(kMargin), (width() - layout_.width) / 2);
  painter.translate(x, kMargin);
  PaintSchematic(painter, layout_, font_);
}

bool SchematicView::Export(QIODevice& device, PlotFileFormat format, int width,
                           const QString& title) const {
  if (!circuit_) return false;
  // Exports make their own font and layout at the requested width, independent of the view's size
  // and its layout_.
  const QFont font = SchematicFont(kFontPixels);
  switch (format) {
    case PlotFileFormat::Png: {
      const SchematicLayout layout = LayoutWithFont(*circuit_, texts_, font, nullptr, width);
      QImage image(static_cast<int>(std::ceil(layout.width)) + 2 * kMargin,
                   static_cast<int>(std::ceil(layout.height)) + 2 * kMargin, QImage::Format_ARGB32);
      // A QImage starts with undefined pixels, so it is filled white before painting.
      image.fill(Qt::white);
      {
        // The painter lives in an inner scope so that it is destroyed, ending the painting, before
        // the image is saved.
        QPainter painter(&image);
        painter.translate(kMargin, kMargin);
        PaintSchematic(painter, layout, font);
      }
      return image.save(&device, "PNG");
    }
    case PlotFileFormat::Svg: {
      const SchematicLayout layout = LayoutWithFont(*circuit_, texts_, font, nullptr, width);
      const QSize size(static_cast<int>(std::ceil(layout.width)) + 2 * kMargin,
                       static_cast<int>(std::ceil(layout.height)) + 2 * kMargin);
      QSvgGenerator svg;
      svg.setOutputDevice(&device);
      svg.setSize(size);
      // A view box the same size as the output makes one SVG unit equal one layout unit.
      svg.setViewBox(QRect(QPoint(0, 0), size));
      svg.setTitle(title);
      QPainter painter;
      if (!painter.begin(&svg)) return false;
      painter.translate(kMargin, kMargin);
      PaintSchematic(painter, layout, font);
      return painter.end();
    }
    case PlotFileFormat::Pdf: {
      QPdfWriter pdf(&device);
      pdf.setTitle(title);
      pdf.setCreator(QStringLiteral("Quarnel"));
      // At 72 dots per inch, one device unit is one point. The resolution must be set before
      // LayoutWithFont measures on &pdf, so that the layout comes out in points.
      pdf.setResolution(72);
      const SchematicLayout layout = LayoutWithFont(*circuit_, texts_, font, &pdf, width);
      // The page is exactly the drawing plus the margins, in points, with zero page margins. Both
      // must be set before painter.begin.
      pdf.setPageSize(QPageSize(QSizeF(layout.width + 2 * kMargin, layout.height + 2 * kMargin),
                                QPageSize::Point, QString(), QPageSize::ExactMatch));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter painter;
      if (!painter.begin(&pdf)) return false;
      painter.translate(kMargin, kMargin);
      PaintSchematic(painter, layout, font);
      return painter.end();
    }
  }
  // This line is reached only for a format value outside the three cases.
  return false;
}

}  // namespace quarnel
