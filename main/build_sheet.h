// The build sheet: one A4 page to build the filter from. The specification
// and the order report, the schematic with every value (and the preferred
// values when a series is chosen), the response plot with its mask beside
// the check of the band edges and the yield, and the parts table with the
// listed and preferred values, the deviations and the tolerances. Japanese
// text in the installed Japanese face, which PDF output embeds.
#pragma once

#include <QRectF>

class QIODevice;
class QPainter;
class QPrinter;

namespace quarnel {

class DesignModel;
class ResponsePlotView;

// The document name of the print job.
inline constexpr const char* kBuildSheetTitle = "Quarnel 製作用シート";

// Paints the sheet on `paper` (the whole A4 sheet in the painter's
// coordinates) at `pixels_per_mm` of the painter's device.
void PaintBuildSheet(QPainter& painter, const QRectF& paper, double pixels_per_mm,
                     const DesignModel& model, ResponsePlotView& plot);

// The sheet as a one-page PDF on `device`; false when it could not be written.
bool WriteBuildSheetPdf(QIODevice& device, const DesignModel& model, ResponsePlotView& plot);

// The sheet printed on A4 as one job. Throws PrintError.
void PrintBuildSheet(QPrinter& printer, const DesignModel& model, ResponsePlotView& plot);

}  // namespace quarnel
