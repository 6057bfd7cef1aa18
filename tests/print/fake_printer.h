// A printer that prints nowhere: it reports a chosen resolution, paper and
// physical offset, and records what a job does, so that tests can check the
// device pixels a job draws at and how it ends.
#pragma once

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QVariant>
#include <climits>
#include <map>
#include <vector>

namespace quarnel::test_support {

struct FakePrinterSetup {
  int dpi_x = 600;
  int dpi_y = 600;  // also the resolution that the page rectangles use
  QSizeF paperMm{210, 297};
  QPoint physicalOffset{100, 100};  // device pixels at dpi_y; also right and bottom
  bool fail_new_page = false;
};

struct DrawnText {
  int page;
  QPointF baselineStart;
  QString text;
};

struct DrawnImage {
  QRectF target;
  QSize imageSize;
  bool smoothing;
  bool lossless;
};

class FakePrintEngine : public QPaintEngine, public QPrintEngine {
 public:
  explicit FakePrintEngine(const FakePrinterSetup& setup)
      : QPaintEngine(QPaintEngine::AllFeatures), setup_(setup) {}

  // What the job did.
  std::vector<DrawnText> texts;
  std::vector<DrawnImage> images;
  int pages = 0;
  int begins = 0;
  int ends = 0;
  int aborts = 0;

  QPageLayout Layout() const {
    const double points_per_pixel = 72.0 / setup_.dpi_y;
    const QMarginsF margins(
        setup_.physicalOffset.x() * points_per_pixel, setup_.physicalOffset.y() * points_per_pixel,
        setup_.physicalOffset.x() * points_per_pixel, setup_.physicalOffset.y() * points_per_pixel);
    return QPageLayout(QPageSize(setup_.paperMm, QPageSize::Millimeter), QPageLayout::Portrait,
                       margins, QPageLayout::Point);
  }

  // QPaintEngine
  bool begin(QPaintDevice*) override {
    ++begins;
    pages = 1;
    state_ = QPrinter::Active;
    return true;
  }
  bool end() override {
    ++ends;
    if (state_ == QPrinter::Active) {
      state_ = QPrinter::Idle;
    }
    return true;
  }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawImage(const QRectF& r, const QImage& image, const QRectF&,
                 Qt::ImageConversionFlags) override {
    images.push_back({r, image.size(), painter()->testRenderHint(QPainter::SmoothPixmapTransform),
                      painter()->testRenderHint(QPainter::LosslessImageRendering)});
  }
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    texts.push_back({pages, p, item.text()});
  }
  Type type() const override { return QPaintEngine::User; }

  // QPrintEngine
  void setProperty(PrintEnginePropertyKey key, const QVariant& value) override {
    properties_[key] = value;
  }
  QVariant property(PrintEnginePropertyKey key) const override {
    switch (key) {
      case PPK_QPageLayout:
        return QVariant::fromValue(Layout());
      case PPK_Resolution:
        return setup_.dpi_y;
      case PPK_FullPage:
        return false;
      default: {
        const auto it = properties_.find(key);
        return it == properties_.end() ? QVariant() : it->second;
      }
    }
  }
  bool newPage() override {
    if (setup_.fail_new_page) {
      return false;
    }
    ++pages;
    return true;
  }
  bool abort() override {
    ++aborts;
    state_ = QPrinter::Aborted;
    return true;
  }
  int metric(QPaintDevice::PaintDeviceMetric m) const override {
    const QRect paint = Layout().paintRectPixels(setup_.dpi_y);
    switch (m) {
      case QPaintDevice::PdmWidth:
        return paint.width();
      case QPaintDevice::PdmHeight:
        return paint.height();
      case QPaintDevice::PdmWidthMM:
        return qRound(paint.width() * 25.4 / setup_.dpi_y);
      case QPaintDevice::PdmHeightMM:
        return qRound(paint.height() * 25.4 / setup_.dpi_y);
      case QPaintDevice::PdmNumColors:
        return INT_MAX;
      case QPaintDevice::PdmDepth:
        return 32;
      case QPaintDevice::PdmDpiX:
      case QPaintDevice::PdmPhysicalDpiX:
        return setup_.dpi_x;
      case QPaintDevice::PdmDpiY:
      case QPaintDevice::PdmPhysicalDpiY:
        return setup_.dpi_y;
      case QPaintDevice::PdmDevicePixelRatio:
        return 1;
      case QPaintDevice::PdmDevicePixelRatioScaled:
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }
  QPrinter::PrinterState printerState() const override { return state_; }

 private:
  FakePrinterSetup setup_;
  QPrinter::PrinterState state_ = QPrinter::Idle;
  std::map<PrintEnginePropertyKey, QVariant> properties_;
};

class FakePrinter : public QPrinter {
 public:
  explicit FakePrinter(const FakePrinterSetup& setup = {})
      : QPrinter(QPrinter::HighResolution), engine_(setup) {
    setEngines(&engine_, &engine_);
  }
  FakePrintEngine& engine() { return engine_; }

 private:
  FakePrintEngine engine_;
};

}  // namespace quarnel::test_support
