// The two print jobs of the window: the text of the results box, and a
// picture of the window. Both leave 20 mm from the left and top edges of the
// paper. The caller owns the QPrinter (set up by the print dialog, best made
// with QPrinter::HighResolution); a job changes only its document name.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <string>

class QImage;
class QPainter;
class QPrinter;
class QRect;

namespace quarnel {

// Document names that the print queue shows.
inline const QString kMemoJobTitle = QStringLiteral("Quarnel");
inline const QString kHardcopyJobTitle = QStringLiteral("Quarnel Hardcopy");

// Point size of the printed text.
inline constexpr double kMemoPointSize = 10.0;

// A print job that could not start or be completed. what() names the job and
// the output file or printer, in UTF-8. Whatever had begun has been ended.
class PrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Distance in device pixels from the left and top edges of the paper to the
// printable area, where a QPainter on `printer` has its origin: (0, 0) in
// full-page mode.
QPoint PrinterPhysicalOffset(const QPrinter& printer);

// Prints `lines` in order as one job titled "Quarnel", in the face
// "ＭＳ 明朝" at kMemoPointSize, the first line's top-left corner 20 mm from
// the left and top paper edges. An empty line advances like any other; a line
// wider than the page is broken onto further lines; a full page continues on
// a new one. No lines gives one blank page. Throws PrintError.
void PrintMemoLines(const QStringList& lines, QPrinter& printer);

// Draws all of `bitmap` into `dest` (device pixels of `painter`), stretched
// or shrunk pixel by pixel: no smoothing, and no lossy compression on
// devices that would use it. The painter's render hints are as before
// afterwards.
void StretchBitmapToCanvas(QPainter& painter, const QRect& dest, const QImage& bitmap);

// Prints one page as one job titled `title`: `paint` draws it with a
// painter whose origin is the top-left corner of the printable area, in the
// printer's device pixels. Throws PrintError; an exception from `paint`
// aborts the job and goes on.
void PrintPage(QPrinter& printer, const QString& title,
               const std::function<void(QPainter&)>& paint);

// Prints `windowImage` as one job of one page titled "Quarnel Hardcopy":
// 0.2646 mm per image pixel, the top-left corner 20 mm from the left and top
// paper edges; what lies beyond the page is cut off. A null image is refused
// before any job starts. Throws PrintError.
void PrintWindowHardcopy(const QImage& windowImage, QPrinter& printer);

}  // namespace quarnel
