// Draws the pictures that the main window shows: the sixteen ladder
// schematics Image1 ... Image16 (381 x 147, 1 bit per pixel) and the eight
// response sketches Image18, 19, 22, 23, 26, 27, 30, 31 (220 x 140, a
// palette of a few colours). The window embeds the PNG files through
// main/resources/diagrams.qrc; this program is the only source of them.
//
//   QT_QPA_PLATFORM=offscreen draw_diagrams <output directory>
//
// Everything is drawn without antialiasing and with the font "DejaVu Sans"
// (Debian package fonts-dejavu-core), so that the same machine always writes
// the same bytes; the test diagrams_up_to_date compares a fresh run with the
// committed files.

#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "main/diagram_choice.h"

namespace {

// The one font of all pictures. fonts-dejavu-core is on every Debian
// desktop; the family is named explicitly and checked after matching.
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr int kLabelPixelSize = 11;

QFont LabelFont() {
  QFont font(QString::fromLatin1(kFontFamily));
  font.setPixelSize(kLabelPixelSize);
  font.setStyleStrategy(
      QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::NoFontMerging));
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setKerning(false);
  return font;
}

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Middle, Bottom };

// Places a text by the box of its capital letters: (x, y) is the left edge,
// centre or right edge horizontally, and the top, middle or bottom (the base
// line) of the capitals vertically. Returns the base line origin.
QPoint TextOrigin(const QFontMetrics& fm, const QString& text, int x, int y, HAlign h, VAlign v) {
  const int width = fm.horizontalAdvance(text);
  const int cap = fm.capHeight();
  int left = x;
  if (h == HAlign::Centre) left = x - width / 2;
  if (h == HAlign::Right) left = x - width;
  int base = y;
  if (v == VAlign::Top) base = y + cap;
  if (v == VAlign::Middle) base = y + (cap + 1) / 2;
  return {left, base};
}

// ---------------------------------------------------------------------------
// Schematics

constexpr int kSchematicWidth = 381;
constexpr int kSchematicHeight = 147;
constexpr int kRailTop = 34;      // y of the signal rail
constexpr int kRailBottom = 132;  // y of the ground rail
constexpr int kRailMiddle = (kRailTop + kRailBottom) / 2;
constexpr int kTerminalRadius = 3;
constexpr int kTerminalGap = 4;     // between a terminal and its label
constexpr int kClearance = 6;       // least free space between two arms
constexpr int kTextClearance = 10;  // the same between two labels

constexpr int kCoilLoop = 8;  // width of one loop of an inductor
constexpr int kCoilLoops = 4;
constexpr int kCoilLength = kCoilLoop * kCoilLoops;
constexpr int kPlateHalf = 8;  // half length of a capacitor plate

// A box that a drawn arm covers; labels keep a wider distance from each
// other than from lines.
struct Box {
  QRect rect;
  bool text;
};

// The centres of the IN and OUT terminals: as far out as their labels allow.
struct RailEnds {
  int left;
  int right;
};

RailEnds RailEndsFor(const QFontMetrics& fm) {
  return {2 + fm.horizontalAdvance(QStringLiteral("IN")) + kTerminalGap + kTerminalRadius,
          kSchematicWidth - 2 - fm.horizontalAdvance(QStringLiteral("OUT")) - kTerminalGap -
              kTerminalRadius};
}

// Draws on a painter, or, without one, only records the boxes it would
// cover, so that the arms can be spaced before they are drawn.
class Sheet {
 public:
  Sheet(QPainter* painter, const QFont& font, int dx) : painter_(painter), fm_(font), dx_(dx) {}

  void Line(int x1, int y1, int x2, int y2) {
    Cover(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                QPoint(std::max(x1, x2), std::max(y1, y2))));
    if (painter_ != nullptr) painter_->drawLine(x1 + dx_, y1, x2 + dx_, y2);
  }

  void Fill(const QRect& r) {
    Cover(r);
    if (painter_ != nullptr) painter_->fillRect(r.translated(dx_, 0), Qt::black);
  }

  // A filled junction dot, 5 pixels across.
  void Dot(int x, int y) {
    Fill(QRect(x - 1, y - 2, 3, 5));
    Fill(QRect(x - 2, y - 1, 5, 3));
  }

  void Text(const QString& text, int x, int y, HAlign h, VAlign v) {
    const QPoint origin = TextOrigin(fm_, text, x, y, h, v);
    const QRect ink = fm_.tightBoundingRect(text).translated(origin);
    Cover(ink.adjusted(-1, -1, 1, 1), true);
    if (painter_ != nullptr) painter_->drawText(origin + QPoint(dx_, 0), text);
  }

  // An inductor lying in a horizontal wire at y from x to x + kCoilLength,
  // its loops above the wire.
  void CoilAcross(int x, int y) {
    Cover(QRect(x, y - kCoilLoop / 2, kCoilLength + 1, kCoilLoop / 2 + 1));
    for (int i = 0; i < kCoilLoops; ++i) {
      Arc(QRect(x + i * kCoilLoop, y - kCoilLoop / 2, kCoilLoop, kCoilLoop), 0);
    }
  }

  // An inductor in a vertical wire at x from y to y + kCoilLength, its loops
  // to the left of the wire (the label goes to its right).
  void CoilDown(int x, int y) {
    Cover(QRect(x - kCoilLoop / 2, y, kCoilLoop / 2 + 1, kCoilLength + 1));
    for (int i = 0; i < kCoilLoops; ++i) {
      Arc(QRect(x - kCoilLoop / 2, y + i * kCoilLoop, kCoilLoop, kCoilLoop), 90);
    }
  }

  // A capacitor in a horizontal wire: two upright plates around x.
  void PlatesAcross(int x, int y) {
    Fill(QRect(x - 3, y - kPlateHalf, 2, 2 * kPlateHalf + 1));
    Fill(QRect(x + 2, y - kPlateHalf, 2, 2 * kPlateHalf + 1));
  }

  // A capacitor in a vertical wire: two flat plates around y.
  void PlatesDown(int x, int y) {
    Fill(QRect(x - kPlateHalf, y - 3, 2 * kPlateHalf + 1, 2));
    Fill(QRect(x - kPlateHalf, y + 2, 2 * kPlateHalf + 1, 2));
  }

  // The signal rail is left out between x1 and x2 (inclusive).
  void RailOpening(int x1, int x2) { openings_.push_back({x1 + dx_, x2 + dx_}); }

  // The stretch in which both rails are dashed. Only the rails themselves
  // are covered: a label between the rails may stand under the dashes.
  void Dashes(int x1, int x2) {
    Cover(QRect(x1, kRailTop - 2, x2 - x1 + 1, 5));
    Cover(QRect(x1, kRailBottom - 2, x2 - x1 + 1, 5));
    dashes_.push_back({x1 + dx_, x2 + dx_});
  }

  int TextWidth(const QString& text) const { return fm_.horizontalAdvance(text); }
  const std::vector<Box>& Boxes() const { return boxes_; }
  const std::vector<std::pair<int, int>>& Openings() const { return openings_; }
  const std::vector<std::pair<int, int>>& DashedStretches() const { return dashes_; }

 private:
  void Cover(const QRect& r, bool text = false) { boxes_.push_back({r, text}); }
  void Arc(const QRect& r, int start_degrees) {
    if (painter_ != nullptr) painter_->drawArc(r.translated(dx_, 0), start_degrees * 16, 180 * 16);
  }

  QPainter* painter_;
  QFontMetrics fm_;
  int dx_;
  std::vector<Box> boxes_;
  std::vector<std::pair<int, int>> openings_;
  std::vector<std::pair<int, int>> dashes_;
};

enum class ArmKind {
  SeriesL,           // an inductor in the signal rail
  SeriesC,           // a capacitor in the signal rail
  ShuntL,            // an inductor from the signal rail to ground
  ShuntC,            // a capacitor from the signal rail to ground
  SeriesResonator,   // an inductor followed by a capacitor in the rail
  ShuntResonator,    // an inductor and a capacitor side by side to ground
  SeriesTrap,        // an inductor above a capacitor, both across one rail stretch
  ShuntTrap,         // a capacitor above an inductor in one branch to ground
  RepeatedSections,  // the dashed gap
};

struct Arm {
  ArmKind kind;
  QString index;  // "1", "n", "n+1", ...: the labels are "L" and "C" with it
};

// Draws one arm around x = 0 (the sheet shifts it into place).
void DrawArm(Sheet& s, const Arm& arm) {
  const QString l = QStringLiteral("L") + arm.index;
  const QString c = QStringLiteral("C") + arm.index;
  constexpr int top = kRailTop;
  constexpr int bottom = kRailBottom;
  switch (arm.kind) {
    case ArmKind::SeriesL:
      s.RailOpening(-kCoilLength / 2 + 1, kCoilLength / 2 - 1);
      s.CoilAcross(-kCoilLength / 2, top);
      s.Text(l, 0, top - kCoilLoop / 2 - 4, HAlign::Centre, VAlign::Bottom);
      break;
    case ArmKind::SeriesC:
      s.RailOpening(-1, 1);
      s.PlatesAcross(0, top);
      s.Text(c, 0, top - kPlateHalf - 4, HAlign::Centre, VAlign::Bottom);
      break;
    case ArmKind::ShuntL: {
      const int y = kRailMiddle - kCoilLength / 2;
      s.Dot(0, top);
      s.Line(0, top, 0, y);
      s.CoilDown(0, y);
      s.Line(0, y + kCoilLength, 0, bottom);
      s.Dot(0, bottom);
      s.Text(l, 5, kRailMiddle, HAlign::Left, VAlign::Middle);
      break;
    }
    case ArmKind::ShuntC:
      s.Dot(0, top);
      s.Line(0, top, 0, kRailMiddle - 3);
      s.PlatesDown(0, kRailMiddle);
      s.Line(0, kRailMiddle + 2, 0, bottom);
      s.Dot(0, bottom);
      s.Text(c, kPlateHalf + 4, kRailMiddle, HAlign::Left, VAlign::Middle);
      break;
    case ArmKind::SeriesResonator: {
      // The inductor and the capacitor far enough apart for their labels.
      const int span = std::max(kCoilLength / 2 + 10, (s.TextWidth(l) + s.TextWidth(c)) / 2 + 6);
      const int xl = -span / 2;
      const int xc = xl + span;
      s.RailOpening(xl - kCoilLength / 2 + 1, xl + kCoilLength / 2 - 1);
      s.CoilAcross(xl - kCoilLength / 2, top);
      s.Text(l, xl, top - kCoilLoop / 2 - 4, HAlign::Centre, VAlign::Bottom);
      s.RailOpening(xc - 1, xc + 1);
      s.PlatesAcross(xc, top);
      s.Text(c, xc, top - kPlateHalf - 4, HAlign::Centre, VAlign::Bottom);
      break;
    }
    case ArmKind::ShuntResonator: {
      const int xl = -8;
      const int xc = 8;
      const int y = kRailMiddle - kCoilLength / 2;
      s.Dot(xl, top);
      s.Line(xl, top, xl, y);
      s.CoilDown(xl, y);
      s.Line(xl, y + kCoilLength, xl, bottom);
      s.Dot(xl, bottom);
      s.Text(l, xl - kCoilLoop / 2 - 4, kRailMiddle, HAlign::Right, VAlign::Middle);
      s.Dot(xc, top);
      s.Line(xc, top, xc, kRailMiddle - 3);
      s.PlatesDown(xc, kRailMiddle);
      s.Line(xc, kRailMiddle + 2, xc, bottom);
      s.Dot(xc, bottom);
      s.Text(c, xc + kPlateHalf + 4, kRailMiddle, HAlign::Left, VAlign::Middle);
      break;
    }
    case ArmKind::SeriesTrap: {
      const int half = kCoilLength / 2 + 6;
      const int upper = top - 10;
      const int lower = top + 12;
      s.RailOpening(-half + 1, half - 1);
      s.Dot(-half, top);
      s.Dot(half, top);
      // Upper path through the inductor.
      s.Line(-half, top, -half, upper);
      s.Line(-half, upper, -kCoilLength / 2, upper);
      s.CoilAcross(-kCoilLength / 2, upper);
      s.Line(kCoilLength / 2, upper, half, upper);
      s.Line(half, upper, half, top);
      s.Text(l, 0, upper - kCoilLoop / 2 - 4, HAlign::Centre, VAlign::Bottom);
      // Lower path through the capacitor.
      s.Line(-half, top, -half, lower);
      s.Line(-half, lower, -3, lower);
      s.PlatesAcross(0, lower);
      s.Line(3, lower, half, lower);
      s.Line(half, lower, half, top);
      s.Text(c, 0, lower + kPlateHalf + 4, HAlign::Centre, VAlign::Top);
      break;
    }
    case ArmKind::ShuntTrap: {
      const int yc = top + 24;
      const int yl = kRailBottom - 18 - kCoilLength;
      s.Dot(0, top);
      s.Line(0, top, 0, yc - 3);
      s.PlatesDown(0, yc);
      s.Line(0, yc + 2, 0, yl);
      s.CoilDown(0, yl);
      s.Line(0, yl + kCoilLength, 0, bottom);
      s.Dot(0, bottom);
      s.Text(c, kPlateHalf + 4, yc, HAlign::Left, VAlign::Middle);
      s.Text(l, 5, yl + kCoilLength / 2, HAlign::Left, VAlign::Middle);
      break;
    }
    case ArmKind::RepeatedSections:
      s.Dashes(-17, 17);
      break;
  }
}

bool Overlap(int a1, int a2, int b1, int b2) {
  return a1 <= b2 && b1 <= a2;
}

// Spaces the arms along the rails: each arm is put as close to the ones
// before it as its boxes allow (boxes at different heights may share x),
// then the spare length is shared out evenly. Returns the x of each arm, or
// nothing when the arms do not fit between the terminals.
std::optional<std::vector<int>> SpaceArms(const std::vector<Arm>& arms, const QFont& font,
                                          RailEnds ends) {
  std::vector<std::vector<Box>> boxes;
  for (const Arm& arm : arms) {
    Sheet sheet(nullptr, font, 0);
    DrawArm(sheet, arm);
    boxes.push_back(sheet.Boxes());
  }
  std::vector<int> x(arms.size());
  int left = INT_MAX;
  int right = INT_MIN;
  for (std::size_t i = 0; i < arms.size(); ++i) {
    int xi = (i == 0) ? 0 : x[i - 1] + 1;
    for (std::size_t j = 0; j < i; ++j) {
      for (const Box& a : boxes[j]) {
        for (const Box& b : boxes[i]) {
          if (Overlap(a.rect.top(), a.rect.bottom(), b.rect.top(), b.rect.bottom())) {
            const int clearance = (a.text && b.text) ? kTextClearance : kClearance;
            xi = std::max(xi, x[j] + a.rect.right() + clearance + 1 - b.rect.left());
          }
        }
      }
    }
    x[i] = xi;
    for (const Box& b : boxes[i]) {
      left = std::min(left, xi + b.rect.left());
      right = std::max(right, xi + b.rect.right());
    }
  }
  const int first = ends.left + kTerminalRadius + kClearance + 1;
  const int last = ends.right - kTerminalRadius - kClearance - 1;
  const int spare = (last - first) - (right - left);
  if (spare < 0) return std::nullopt;
  const int count = static_cast<int>(arms.size());
  for (int i = 0; i < count; ++i) {
    x[i] += first - left + (spare * (i + 1)) / (count + 1);
  }
  return x;
}

// An open terminal circle, 7 pixels across.
void DrawTerminal(QPainter& p, int x, int y) {
  p.fillRect(QRect(x - 1, y - 3, 3, 1), Qt::black);
  p.fillRect(QRect(x - 1, y + 3, 3, 1), Qt::black);
  p.fillRect(QRect(x - 3, y - 1, 1, 3), Qt::black);
  p.fillRect(QRect(x + 3, y - 1, 1, 3), Qt::black);
  p.fillRect(QRect(x - 2, y - 2, 1, 1), Qt::black);
  p.fillRect(QRect(x + 2, y - 2, 1, 1), Qt::black);
  p.fillRect(QRect(x - 2, y + 2, 1, 1), Qt::black);
  p.fillRect(QRect(x + 2, y + 2, 1, 1), Qt::black);
}

// Draws a rail from x1 to x2 at y: solid except in the openings, dashed in
// the dashed stretches.
void DrawRail(QPainter& p, int y, int x1, int x2, const std::vector<std::pair<int, int>>& openings,
              const std::vector<std::pair<int, int>>& dashed) {
  for (int x = x1; x <= x2; ++x) {
    bool draw = true;
    for (const auto& [a, b] : openings) {
      if (x >= a && x <= b) draw = false;
    }
    for (const auto& [a, b] : dashed) {
      if (x >= a && x <= b && (x - a) % 6 >= 3) draw = false;
    }
    if (draw) p.fillRect(QRect(x, y, 1, 1), Qt::black);
  }
}

struct Schematic {
  int number;
  std::vector<Arm> arms;
};

bool IsSeriesArm(ArmKind kind) {
  return kind == ArmKind::SeriesL || kind == ArmKind::SeriesC || kind == ArmKind::SeriesResonator ||
         kind == ArmKind::SeriesTrap;
}

// The window picks a schematic by the arm that the ladder starts with; a
// picture that starts otherwise would show the wrong circuit.
bool StartsAsTheWindowExpects(const Schematic& schematic) {
  return !schematic.arms.empty() && IsSeriesArm(schematic.arms.front().kind) ==
                                        quarnel::SchematicStartsWithSeriesArm(schematic.number);
}

QImage DrawSchematic(const Schematic& schematic, const QFont& font, QString* error) {
  QImage image(kSchematicWidth, kSchematicHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QFontMetrics fm(font);
  const RailEnds ends = RailEndsFor(fm);
  const std::optional<std::vector<int>> x = SpaceArms(schematic.arms, font, ends);
  if (!x) {
    *error =
        QStringLiteral("Image%1: the arms do not fit between IN and OUT").arg(schematic.number);
    return {};
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setPen(QPen(Qt::black, 0));
  p.setFont(font);

  std::vector<std::pair<int, int>> openings;
  std::vector<std::pair<int, int>> dashed;
  for (std::size_t i = 0; i < schematic.arms.size(); ++i) {
    Sheet sheet(&p, font, (*x)[i]);
    DrawArm(sheet, schematic.arms[i]);
    openings.insert(openings.end(), sheet.Openings().begin(), sheet.Openings().end());
    dashed.insert(dashed.end(), sheet.DashedStretches().begin(), sheet.DashedStretches().end());
  }
  const int x1 = ends.left + kTerminalRadius + 1;
  const int x2 = ends.right - kTerminalRadius - 1;
  DrawRail(p, kRailTop, x1, x2, openings, dashed);
  DrawRail(p, kRailBottom, x1, x2, {}, dashed);
  for (int y : {kRailTop, kRailBottom}) {
    DrawTerminal(p, ends.left, y);
    DrawTerminal(p, ends.right, y);
  }
  p.drawText(TextOrigin(fm, QStringLiteral("IN"), ends.left - kTerminalRadius - kTerminalGap,
                        kRailTop, HAlign::Right, VAlign::Middle),
             QStringLiteral("IN"));
  p.drawText(TextOrigin(fm, QStringLiteral("OUT"), ends.right + kTerminalRadius + kTerminalGap,
                        kRailTop, HAlign::Left, VAlign::Middle),
             QStringLiteral("OUT"));
  p.end();
  return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

std::vector<Schematic> Schematics() {
  const auto s = [](ArmKind kind, const char* index) {
    return Arm{kind, QString::fromLatin1(index)};
  };
  const Arm gap{ArmKind::RepeatedSections, {}};
  using K = ArmKind;
  return {
      // LPF, odd order.
      {1,
       {s(K::ShuntC, "1"), s(K::SeriesL, "1"), s(K::ShuntC, "2"), s(K::SeriesL, "2"), gap,
        s(K::ShuntC, "n"), s(K::SeriesL, "n"), s(K::ShuntC, "n+1")}},
      {2,
       {s(K::SeriesL, "1"), s(K::ShuntC, "1"), s(K::SeriesL, "2"), gap, s(K::ShuntC, "n"),
        s(K::SeriesL, "n+1")}},
      // HPF, odd order.
      {3,
       {s(K::ShuntL, "1"), s(K::SeriesC, "1"), s(K::ShuntL, "2"), s(K::SeriesC, "2"), gap,
        s(K::ShuntL, "n"), s(K::SeriesC, "n"), s(K::ShuntL, "n+1")}},
      {4,
       {s(K::SeriesC, "1"), s(K::ShuntL, "1"), s(K::SeriesC, "2"), s(K::ShuntL, "2"), gap,
        s(K::SeriesC, "n"), s(K::ShuntL, "n"), s(K::SeriesC, "n+1")}},
      // BPF, odd prototype order.
      {5,
       {s(K::ShuntResonator, "1"), s(K::SeriesResonator, "2"), gap, s(K::ShuntResonator, "n-1"),
        s(K::SeriesResonator, "n"), s(K::ShuntResonator, "n+1")}},
      {6,
       {s(K::SeriesResonator, "1"), s(K::ShuntResonator, "2"), s(K::SeriesResonator, "3"), gap,
        s(K::ShuntResonator, "n"), s(K::SeriesResonator, "n+1")}},
      // BEF, odd prototype order.
      {7,
       {s(K::ShuntTrap, "1"), s(K::SeriesTrap, "2"), gap, s(K::ShuntTrap, "n-1"),
        s(K::SeriesTrap, "n"), s(K::ShuntTrap, "n+1")}},
      {8,
       {s(K::SeriesTrap, "1"), s(K::ShuntTrap, "2"), s(K::SeriesTrap, "3"), gap,
        s(K::ShuntTrap, "n"), s(K::SeriesTrap, "n+1")}},
      // LPF, even order.
      {9,
       {s(K::ShuntC, "1"), s(K::SeriesL, "1"), s(K::ShuntC, "2"), s(K::SeriesL, "2"), gap,
        s(K::ShuntC, "n"), s(K::SeriesL, "n")}},
      {10,
       {s(K::SeriesL, "1"), s(K::ShuntC, "1"), s(K::SeriesL, "2"), s(K::ShuntC, "2"), gap,
        s(K::SeriesL, "n"), s(K::ShuntC, "n")}},
      // HPF, even order.
      {11,
       {s(K::ShuntL, "1"), s(K::SeriesC, "1"), s(K::ShuntL, "2"), s(K::SeriesC, "2"), gap,
        s(K::ShuntL, "n"), s(K::SeriesC, "n")}},
      {12,
       {s(K::SeriesC, "1"), s(K::ShuntL, "1"), s(K::SeriesC, "2"), s(K::ShuntL, "2"), gap,
        s(K::SeriesC, "n"), s(K::ShuntL, "n")}},
      // BPF, even prototype order.
      {13,
       {s(K::ShuntResonator, "1"), s(K::SeriesResonator, "2"), gap, s(K::ShuntResonator, "n-1"),
        s(K::SeriesResonator, "n")}},
      {14,
       {s(K::SeriesResonator, "1"), s(K::ShuntResonator, "2"), gap, s(K::SeriesResonator, "n-1"),
        s(K::ShuntResonator, "n")}},
      // BEF, even prototype order.
      {15,
       {s(K::ShuntTrap, "1"), s(K::SeriesTrap, "2"), gap, s(K::ShuntTrap, "n-1"),
        s(K::SeriesTrap, "n")}},
      {16,
       {s(K::SeriesTrap, "1"), s(K::ShuntTrap, "2"), gap, s(K::SeriesTrap, "n-1"),
        s(K::ShuntTrap, "n")}},
  };
}

// ---------------------------------------------------------------------------
// Response sketches

constexpr int kSketchWidth = 220;
constexpr int kSketchHeight = 140;
constexpr int kCurveFloor = 126;  // the curve is cut off below this line

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGuideBlue = qRgb(96, 168, 240);

// Attenuation sketched in pixels below the top line, as a function of the
// normalized frequency v: v = 1 at the passband edge, where it falls by ap_px,
// and v = vs at the stopband edge, where it falls by as_px.
enum class Shape {
  // W-W: one Butterworth curve a ln(1 + v^2N), N chosen to pass the
  // stopband point.
  Butterworth,
  // W-W with a flatter passband than the stopband point allows:
  // ap_px ln(1 + v^2n) / ln 2 up to the edge (n = order).
  Flat,
  // T-W: ap_px Tn(v)^2 up to the edge, a ripple between the top line and the
  // Ap line (n = order of the Chebyshev polynomial).
  Ripple,
};

// Flat and Ripple go on past the edge with a fall, half logarithmic and
// half straight, that leaves the edge with the slope of the passband curve
// and passes the stopband point.
class Attenuation {
 public:
  Attenuation(Shape shape, double ap_px, double as_px, double vs, int order = 3)
      : shape_(shape), order_(order), ap_(ap_px), as_(as_px), vs_(vs) {
    if (shape_ == Shape::Butterworth) {
      scale_ = ap_px / std::log(2.0);
      power_ = std::log(std::expm1(as_px / scale_)) / std::log(vs);
      return;
    }
    // (k / ln(1 + k) + 1) / 2 = slope of the passband curve at v = 1 times
    // the stretch from the edge to vs, over the fall from Ap to As.
    const double edge_slope =
        shape_ == Shape::Ripple ? 2.0 * order_ * order_ * ap_px : order_ * ap_px / std::log(2.0);
    const double target = 2.0 * edge_slope * (vs - 1.0) / (as_px - ap_px) - 1.0;
    double lo = 1e-6;
    double hi = 1e6;
    for (int i = 0; i < 200; ++i) {
      const double mid = std::sqrt(lo * hi);
      if (mid / std::log1p(mid) < target) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    bend_ = std::sqrt(lo * hi);
  }

  double operator()(double v) const {
    v = std::abs(v);
    if (shape_ == Shape::Butterworth) return scale_ * std::log1p(std::pow(v, power_));
    if (v <= 1.0) {
      if (shape_ == Shape::Flat) return ap_ * std::log1p(std::pow(v, 2.0 * order_)) / std::log(2.0);
      const double t = std::cos(order_ * std::acos(v));
      return ap_ * t * t;
    }
    const double t = (v - 1.0) / (vs_ - 1.0);
    return ap_ + (as_ - ap_) * (std::log1p(bend_ * t) / std::log1p(bend_) + t) / 2.0;
  }

 private:
  Shape shape_;
  int order_;
  double ap_;
  double as_;
  double vs_;
  double scale_ = 1.0;
  double power_ = 2.0;
  double bend_ = 1.0;
};

class Sketch {
 public:
  explicit Sketch(const QFont& font)
      : image_(kSketchWidth, kSketchHeight, QImage::Format_RGB32), fm_(font) {
    image_.fill(kWhite);
    p_.begin(&image_);
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, false);
    p_.setFont(font);
  }

  void HLine(int x1, int x2, int y) {
    p_.fillRect(QRect(x1, y, x2 - x1 + 1, 1), QColor(kGuideBlue));
  }
  void VLine(int x, int y1, int y2) {
    p_.fillRect(QRect(x, y1, 1, y2 - y1 + 1), QColor(kGuideBlue));
  }

  // A double-headed arrow from y1 down to y2 (the tips touch both lines).
  void VArrow(int x, int y1, int y2) {
    VLine(x, y1 + 1, y2 - 1);
    for (int i = 0; i < 5; ++i) {
      const int half = (i + 1) / 2;
      p_.fillRect(QRect(x - half, y1 + i, 2 * half + 1, 1), QColor(kGuideBlue));
      p_.fillRect(QRect(x - half, y2 - i, 2 * half + 1, 1), QColor(kGuideBlue));
    }
  }

  // A double-headed arrow from x1 to x2.
  void HArrow(int x1, int x2, int y) {
    HLine(x1 + 1, x2 - 1, y);
    for (int i = 0; i < 5; ++i) {
      const int half = (i + 1) / 2;
      p_.fillRect(QRect(x1 + i, y - half, 1, 2 * half + 1), QColor(kGuideBlue));
      p_.fillRect(QRect(x2 - i, y - half, 1, 2 * half + 1), QColor(kGuideBlue));
    }
  }

  void Text(const QString& text, int x, int y, HAlign h, VAlign v) {
    p_.setPen(QColor(kBlack));
    p_.drawText(TextOrigin(fm_, text, x, y, h, v), text);
  }

  // "Ws=" followed by a fraction, its left edge at x, the bar at y.
  void Fraction(int x, int y, const QString& numerator, const QString& denominator) {
    const QString ws = QStringLiteral("Ws=");
    Text(ws, x, y, HAlign::Left, VAlign::Middle);
    const int left = x + fm_.horizontalAdvance(ws) + 1;
    const int width =
        std::max(fm_.horizontalAdvance(numerator), fm_.horizontalAdvance(denominator));
    p_.fillRect(QRect(left, y, width + 2, 1), QColor(kBlack));
    Text(numerator, left + 1 + width / 2, y - 3, HAlign::Centre, VAlign::Bottom);
    Text(denominator, left + 1 + width / 2, y + 4, HAlign::Centre, VAlign::Top);
  }

  int TextWidth(const QString& text) const { return fm_.horizontalAdvance(text); }

  // The response: y = top + fall(x) from x1 to x2, a thick black line cut
  // off at the floor.
  void Curve(int x1, int x2, int top, const std::function<double(double)>& fall) {
    QPainterPath path;
    constexpr int kSteps = 8;  // points per pixel
    for (int i = x1 * kSteps; i <= x2 * kSteps; ++i) {
      const double x = static_cast<double>(i) / kSteps;
      const double y = std::min(top + fall(x), kCurveFloor + 10.0);
      if (i == x1 * kSteps) {
        path.moveTo(x, y);
      } else {
        path.lineTo(x, y);
      }
    }
    p_.save();
    p_.setClipRect(QRect(0, 0, kSketchWidth, kCurveFloor + 1));
    p_.setPen(QPen(QColor(kBlack), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.setBrush(Qt::NoBrush);
    p_.drawPath(path);
    p_.restore();
  }

  QImage Finish() {
    p_.end();
    const QList<QRgb> palette{kWhite, kBlack, kGuideBlue};
    return image_.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
  }

 private:
  QImage image_;
  QPainter p_;
  QFontMetrics fm_;
};

// Low-pass (mirror = false) or high-pass (mirror = true) sketch. The
// high-pass one is the low-pass curve and guide lines mirrored; its texts are
// placed anew.
QImage DrawLowHighSketch(const QFont& font, bool ripple, bool mirror) {
  Sketch k(font);
  constexpr int kTop = 30;
  constexpr int kAp = 48;
  constexpr int kAs = 100;
  constexpr int kEdge = 8;  // zero frequency of the low-pass curve
  constexpr int kFc = 92;
  constexpr int kFs = 140;
  const auto mx = [mirror](int x) { return mirror ? kSketchWidth - 1 - x : x; };
  const Attenuation fall(ripple ? Shape::Ripple : Shape::Butterworth, kAp - kTop, kAs - kTop,
                         static_cast<double>(kFs - kEdge) / (kFc - kEdge), 5);
  // Guide lines.
  k.HLine(4, kSketchWidth - 5, kTop);
  const int ap_end = kFc + 26;
  const int as_end = kFs + 26;
  k.HLine(std::min(mx(4), mx(ap_end)), std::max(mx(4), mx(ap_end)), kAp);
  k.HLine(std::min(mx(4), mx(as_end)), std::max(mx(4), mx(as_end)), kAs);
  k.VLine(mx(kFc), 18, kCurveFloor);
  k.VLine(mx(kFs), 18, kCurveFloor);
  k.Text(QStringLiteral("fc"), mx(kFc), 15, HAlign::Centre, VAlign::Bottom);
  k.Text(QStringLiteral("fs"), mx(kFs), 15, HAlign::Centre, VAlign::Bottom);
  // Ap just past fc, As just past fs, on the stopband side where the space
  // between the lines is free of the curve.
  k.VArrow(mx(kFc + 8), kTop, kAp);
  k.VArrow(mx(kFs + 10), kTop, kAs);
  const HAlign away = mirror ? HAlign::Right : HAlign::Left;
  k.Text(QStringLiteral("Ap"), mx(kFc + 13), (kTop + kAp) / 2, away, VAlign::Middle);
  k.Text(QStringLiteral("As"), mx(kFs + 15), (kTop + kAs) / 2, away, VAlign::Middle);
  if (mirror) {
    k.Text(QStringLiteral("Ws=fc/fs"), kSketchWidth - 8, 120, HAlign::Right, VAlign::Middle);
  } else {
    k.Text(QStringLiteral("Ws=fs/fc"), 8, 120, HAlign::Left, VAlign::Middle);
  }
  k.Curve(4, kSketchWidth - 5, kTop, [&](double x) {
    const double u = mirror ? kSketchWidth - 1 - x : x;
    return fall(std::max(0.0, (u - kEdge) / (kFc - kEdge)));
  });
  return k.Finish();
}

QImage DrawBandPassSketch(const QFont& font, bool ripple) {
  Sketch k(font);
  constexpr int kTop = 42;
  constexpr int kAp = 58;
  constexpr int kAs = 102;
  constexpr int kFo = 104;
  constexpr int kFc1 = 82;
  constexpr int kFc2 = 126;
  constexpr int kFs1 = 56;
  constexpr int kFs2 = 152;
  const Attenuation fall(ripple ? Shape::Ripple : Shape::Butterworth, kAp - kTop, kAs - kTop,
                         static_cast<double>(kFs2 - kFo) / (kFc2 - kFo));
  k.HLine(4, kSketchWidth - 5, kTop);
  k.HLine(4, kFc2 + 8, kAp);
  k.HLine(kFs1 - 8, kSketchWidth - 5, kAs);
  // Passband edges above the peak with the bandwidth between them.
  k.VLine(kFc1, 14, kAp + 6);
  k.VLine(kFc2, 14, kAp + 6);
  k.Text(QStringLiteral("fc1"), kFc1, 11, HAlign::Centre, VAlign::Bottom);
  k.Text(QStringLiteral("fc2"), kFc2, 11, HAlign::Centre, VAlign::Bottom);
  k.HArrow(kFc1, kFc2, 20);
  k.Text(QStringLiteral("fb"), kFo, 25, HAlign::Centre, VAlign::Top);
  // Stopband edges on the skirts and the centre below.
  k.VLine(kFs1, kAs - 6, kCurveFloor);
  k.VLine(kFs2, kAs - 6, kCurveFloor);
  k.VLine(kFo, kTop, kCurveFloor);
  k.Text(QStringLiteral("fs1"), kFs1, kCurveFloor + 3, HAlign::Centre, VAlign::Top);
  k.Text(QStringLiteral("fo"), kFo, kCurveFloor + 3, HAlign::Centre, VAlign::Top);
  k.Text(QStringLiteral("fs2"), kFs2, kCurveFloor + 3, HAlign::Centre, VAlign::Top);
  // Ap at the upper left, As at the right.
  k.VArrow(18, kTop, kAp);
  k.Text(QStringLiteral("Ap"), 23, (kTop + kAp) / 2, HAlign::Left, VAlign::Middle);
  k.VArrow(206, kTop, kAs);
  k.Text(QStringLiteral("As"), 201, (kTop + kAs) / 2 + 4, HAlign::Right, VAlign::Middle);
  k.Fraction(146, 20, QStringLiteral("fs2-fs1"), QStringLiteral("fc2-fc1"));
  k.Curve(8, 200, kTop, [&](double x) { return fall((x - kFo) / (kFc2 - kFo)); });
  return k.Finish();
}

QImage DrawBandStopSketch(const QFont& font, bool ripple) {
  Sketch k(font);
  constexpr int kTop = 42;
  constexpr int kAp = 60;
  constexpr int kAs = 102;
  constexpr int kFo = 110;
  constexpr int kFc1 = 56;
  constexpr int kFs1 = 84;
  constexpr int kFs2 = 136;
  constexpr int kFc2 = 164;
  constexpr int kTip = kCurveFloor - 2;  // the bottom of the notch
  constexpr int kStart = 30;             // where the curve begins, right of the Ap label
  constexpr int kEnd = kSketchWidth - 1 - kStart;
  // Here the Butterworth curve through the stopband point would be far from
  // flat in the passbands.
  const Attenuation fall(ripple ? Shape::Ripple : Shape::Flat, kAp - kTop, kAs - kTop,
                         static_cast<double>(kFc2 - kFo) / (kFs2 - kFo), ripple ? 3 : 4);
  k.HLine(4, kSketchWidth - 5, kTop);
  k.HLine(4, kFc2 + 6, kAp);
  k.HLine(kFs1 - 6, kSketchWidth - 5, kAs);
  // The four band edges across the top, the bandwidth between fc1 and fc2.
  k.VLine(kFc1, 14, kAp + 6);
  k.VLine(kFc2, 14, kAp + 6);
  k.VLine(kFs1, 14, kAs + 6);
  k.VLine(kFs2, 14, kAs + 6);
  k.Text(QStringLiteral("fc1"), kFc1, 11, HAlign::Centre, VAlign::Bottom);
  k.Text(QStringLiteral("fs1"), kFs1, 11, HAlign::Centre, VAlign::Bottom);
  k.Text(QStringLiteral("fs2"), kFs2, 11, HAlign::Centre, VAlign::Bottom);
  k.Text(QStringLiteral("fc2"), kFc2, 11, HAlign::Centre, VAlign::Bottom);
  k.HArrow(kFc1, kFc2, 20);
  k.Text(QStringLiteral("fb"), kFo, 25, HAlign::Centre, VAlign::Top);
  // The centre at the bottom of the notch.
  k.VLine(kFo, kAs + 6, kCurveFloor);
  k.Text(QStringLiteral("fo"), kFo, kCurveFloor + 3, HAlign::Centre, VAlign::Top);
  // Ap at the left, As at the right, both outside the curve.
  k.VArrow(8, kTop, kAp);
  k.Text(QStringLiteral("Ap"), 13, (kTop + kAp) / 2, HAlign::Left, VAlign::Middle);
  k.VArrow(211, kTop, kAs);
  k.Text(QStringLiteral("As"), 206, (kAp + kAs) / 2 + 4, HAlign::Right, VAlign::Middle);
  k.Fraction(146, 120, QStringLiteral("fc2-fc1"), QStringLiteral("fs2-fs1"));
  // Outside fs1 ... fs2, v is the band-stop transform (fc2 - fo) / |f - fo|,
  // except in the rippled passbands: there v rises from 0 where the curve
  // begins to 1 at fc1 (fc2) along a parabola that meets the transform with
  // its slope, so that the whole ripple shows. Inside fs1 ... fs2 the curve
  // rounds off into the bottom of the notch at fo, leaving fs1 (fs2) with the
  // slope it has there.
  const double pass = kFo - kFc1;
  const double stop = kFo - kFs1;
  const double reach = kFo - kStart - pass;  // length of a passband
  const double lead = 2.0 - reach / pass;    // slope of the parabola at its start
  const auto outer = [&](double d) {
    if (ripple && d >= pass) {
      const double u = (kFo - kStart - d) / reach;
      return fall(lead * u + (1.0 - lead) * u * u);
    }
    return fall(pass / d);
  };
  const double slope = outer(stop - 0.5) - outer(stop + 0.5);
  const double depth = kTip - kTop - outer(stop);
  const double bend = std::max(1.5, slope * stop / depth);
  k.Curve(kStart, kEnd, kTop, [&](double x) {
    const double d = std::abs(x - kFo);
    if (d >= stop) return outer(d);
    return outer(stop) + depth * (1.0 - std::pow(d / stop, bend));
  });
  return k.Finish();
}

bool Save(const QImage& image, const QString& dir, int number, QTextStream& err) {
  const QString path = QDir(dir).filePath(QStringLiteral("Image%1.png").arg(number));
  if (image.isNull() || !image.save(path, "PNG")) {
    err << "draw_diagrams: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = QGuiApplication::arguments();
  if (args.size() != 2) {
    err << "usage: draw_diagrams <output directory>\n";
    return 2;
  }
  const QString dir = args.at(1);
  if (!QDir().mkpath(dir)) {
    err << "draw_diagrams: cannot create " << dir << "\n";
    return 1;
  }
  const QFont font = LabelFont();
  const QString family = QFontInfo(font).family();
  if (family != QString::fromLatin1(kFontFamily)) {
    err << "draw_diagrams: font \"" << kFontFamily << "\" not found (got \"" << family
        << "\"); install fonts-dejavu-core\n";
    return 1;
  }

  bool ok = true;
  for (const Schematic& schematic : Schematics()) {
    if (!StartsAsTheWindowExpects(schematic)) {
      err << "draw_diagrams: Image" << schematic.number << " starts with the wrong arm\n";
      ok = false;
      continue;
    }
    QString error;
    const QImage image = DrawSchematic(schematic, font, &error);
    if (!error.isEmpty()) err << "draw_diagrams: " << error << "\n";
    ok = Save(image, dir, schematic.number, err) && ok;
  }
  ok = Save(DrawLowHighSketch(font, false, false), dir, 18, err) && ok;
  ok = Save(DrawLowHighSketch(font, true, false), dir, 19, err) && ok;
  ok = Save(DrawLowHighSketch(font, false, true), dir, 22, err) && ok;
  ok = Save(DrawLowHighSketch(font, true, true), dir, 23, err) && ok;
  ok = Save(DrawBandPassSketch(font, false), dir, 26, err) && ok;
  ok = Save(DrawBandPassSketch(font, true), dir, 27, err) && ok;
  ok = Save(DrawBandStopSketch(font, false), dir, 30, err) && ok;
  ok = Save(DrawBandStopSketch(font, true), dir, 31, err) && ok;
  return ok ? 0 : 1;
}
