/*
 * Wraps a QCustomPlot that shows a ResponseModel's loss curves, Monte Carlo band, mask, band edges
 * and an optional right-axis curve. SetUpPlot builds the axes, tickers, layers, graphs and cursor
 * once. ShowModel copies the model's data into members and rebuilds the mask and edge items. Every
 * axis range change runs through OnRangeChanged, which aligns the right axis, then clips the
 * curves, then places the items, in that order. Drags, wheel runs and SetView with as_step push
 * earlier views onto steps_, which StepBack and a right click pop. Export and Picture hide the
 * cursor layer and lay the plot out at the target size in a throwaway pass before the real draw.
 */
#include "main/response_plot_view.h"

#include <qcustomplot.h>

#include <QFontInfo>
#include <QIODevice>
#include <QPdfWriter>
#include <QPicture>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "common/font_faces.h"
#include "main/plot_axis.h"
#include "main/response_texts.h"

namespace quarnel {

namespace {

// Pixel spacing that each tick label needs; LabelsFor divides an axis's length by these, so a 600
// px wide axis gets at most 600 / 85 = 7 labels.
constexpr double kXPixelsPerLabel = 85;
constexpr double kYPixelsPerLabel = 40;
constexpr int kWheelGestureMs = 800;  // wheel steps closer than this are one zoom
// How long the wheel must stay still before ViewChanged is emitted, so a run of wheel steps
// reports a single view.
constexpr int kWheelSettledMs = 200;
constexpr int kLegendMaxWidth = 100000;  // wider than any plot
const QColor kIdealColour(0, 70, 200);
const QColor kRealColour(210, 60, 0);
// The fills are translucent (alpha 70 and 50), so the curves and the grid lines beneath them stay
// visible.
const QColor kEnvelopeFill(0, 150, 80, 70);
const QColor kEnvelopeLine(0, 120, 60, 140);
const QColor kMaskFill(220, 60, 60, 50);
const QColor kMaskLine(200, 40, 40, 160);
const QColor kCursorColour(80, 80, 80);

// Ticks from the Qt-free axis arithmetic, as many as the axis's length takes.
class RoundTicker : public QCPAxisTicker {
 public:
  using Make = std::function<AxisTicks(double low, double high)>;
  // make_ receives the axis's current lower and upper bounds and returns the major ticks, the
  // minor ticks and the labels.
  explicit RoundTicker(Make make) : make_(std::move(make)) {}

  // Locale, format and precision are ignored because the labels come wholly from make_, in the
  // order it returns them.
  void generate(const QCPRange& range, const QLocale& /*locale*/, QChar /*format*/,
                int /*precision*/, QVector<double>& ticks, QVector<double>* sub_ticks,
                QVector<QString>* labels) override {
    const AxisTicks t = make_(range.lower, range.upper);
    ticks = QVector<double>(t.major.begin(), t.major.end());
    // The caller may pass null for sub_ticks or labels when it doesn't need them, so each is
    // filled only when it is given.
    if (sub_ticks != nullptr) *sub_ticks = QVector<double>(t.minor.begin(), t.minor.end());
    if (labels != nullptr) {
      labels->clear();
      for (const std::string& label : t.labels)
        labels->append(QString::fromStdString(label));
    }
  }

 private:
  Make make_;
};

// An axis always gets at least three labels, so a 200 px axis gets 3 rather than 200 / 85 = 2.
int LabelsFor(double pixels, double per_label) {
  return std::max(3, static_cast<int>(pixels / per_label));
}

// A curve cut to the rectangle, its pieces separated by a point without a
// value (a gap in the line); the keys stay sorted.
void SetClipped(QCPGraph* graph, const PlotSeries& s, const QCPRange& x, const QCPRange& y,
                bool log) {
  // Pieces are separated by points whose key is NaN. A NaN key would break the sorted order that
  // setData's last argument promises, so each such key copies the key before it, and the point's
  // value is passed through unchanged.
  const PlotLine line = ClipPolyline(s.x, s.y, x.lower, x.upper, y.lower, y.upper, log);
  QVector<double> keys(static_cast<qsizetype>(line.x.size()));
  QVector<double> values(static_cast<qsizetype>(line.y.size()));
  // Starting at x.lower gives a leading gap point a key that is in range and still in order.
  double last = x.lower;
  for (std::size_t i = 0; i < line.x.size(); ++i) {
    const auto k = static_cast<qsizetype>(i);
    keys[k] = std::isnan(line.x[i]) ? last : line.x[i];
    values[k] = line.y[i];
    last = keys[k];
  }
  // true tells QCustomPlot the keys are already sorted, so it skips sorting; this holds only
  // because of the gap-key copying above.
  graph->setData(keys, values, true);
}

void SetClamped(QCPGraph* graph, const PlotSeries& s, const QCPRange& x, const QCPRange& y,
                bool log) {
  // Used for the two envelope graphs. Unlike SetClipped, the line goes to setData as it is, with
  // no handling of gap keys.
  const PlotLine line = ClampCurve(s.x, s.y, x.lower, x.upper, y.lower, y.upper, log);
  graph->setData(QVector<double>(line.x.begin(), line.x.end()),
                 QVector<double>(line.y.begin(), line.y.end()), true);
}

void ShowInLegend(QCPGraph* graph, bool shown) {
  if (shown)
    graph->addToLegend();
  else
    graph->removeFromLegend();
}

QFont PlotFont(int pixels, bool bold = false) {
  // The installed family itself, so that an SVG names a font its readers find.
  QFont font(QFontInfo(QFont(kFacePGothic)).family());
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

// The plot fills the widget with no margins. The timer is single-shot, so OnWheel's restarts delay
// it until the wheel has been still for kWheelSettledMs.
ResponsePlotView::ResponsePlotView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  plot_ = new QCustomPlot(this);
  plot_->setObjectName(QStringLiteral("ResponsePlot"));
  layout->addWidget(plot_);
  SetUpPlot();
  wheel_settled_.setSingleShot(true);
  wheel_settled_.setInterval(kWheelSettledMs);
  connect(&wheel_settled_, &QTimer::timeout, this, [this] { emit ViewChanged(View()); });
}

ResponsePlotView::~ResponsePlotView() = default;

void ResponsePlotView::SetUpPlot() {
  // Dragging pans both axes, and the wheel zooms both; the antialiasing is dropped during a drag
  // so the plot redraws faster.
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->setAntialiasedElements(QCP::aeAll);
  plot_->setNoAntialiasingOnDrag(true);
  QCPAxisRect* rect = plot_->axisRect();
  rect->setRangeDragAxes(plot_->xAxis, plot_->yAxis);
  rect->setRangeZoomAxes(plot_->xAxis, plot_->yAxis);
  // Each wheel notch scales both ranges by 0.8 or by 1 / 0.8 = 1.25, depending on its direction.
  rect->setRangeZoomFactor(0.8);

  QCPAxis* x = plot_->xAxis;
  QCPAxis* y = plot_->yAxis;
  QCPAxis* y2 = plot_->yAxis2;
  x->setTicker(QSharedPointer<QCPAxisTicker>(new RoundTicker([this](double low, double high) {
    // The label count is read from the axis rect's current width each time ticks are made, so a
    // resize changes it. A logarithmic scale uses LogTicks, and a linear one uses SI-prefixed
    // labels.
    const int most = LabelsFor(plot_->axisRect()->width(), kXPixelsPerLabel);
    return logarithmic_ ? LogTicks(low, high, most)
                        : LinearTicks(low, high, most, TickLabelStyle::SiPrefix);
  })));
  y->setTicker(QSharedPointer<QCPAxisTicker>(new RoundTicker([this](double low, double high) {
    return LinearTicks(low, high, LabelsFor(plot_->axisRect()->height(), kYPixelsPerLabel),
                       TickLabelStyle::Plain);
  })));
  // The right axis's step is the one its range was aligned with.
  y2->setTicker(QSharedPointer<QCPAxisTicker>(new RoundTicker([this](double low, double high) {
    // right_step_ comes from AlignRightAxis. While it is still 0, the whole range counts as one
    // step.
    return LinearTicksWithStep(low, high, right_step_ > 0 ? right_step_ : high - low,
                               TickLabelStyle::Plain);
  })));
  // A pen width of 0 draws one-pixel cosmetic lines at any zoom or export size.
  const QPen grid(QColor(200, 200, 200), 0, Qt::DotLine);
  const QPen sub_grid(QColor(230, 230, 230), 0, Qt::DotLine);
  for (QCPAxis* axis : {x, y}) {
    axis->grid()->setPen(grid);
    axis->grid()->setSubGridPen(sub_grid);
    axis->grid()->setSubGridVisible(true);
  }
  y2->grid()->setVisible(false);  // the right axis's ticks lie on the left's grid
  for (QCPAxis* axis : {x, y, y2}) {
    axis->setTickLabelFont(PlotFont(12));
    axis->setLabelFont(PlotFont(13));
  }
  x->setLabel(tr("周波数 (Hz)"));
  y->setLabel(tr("損失 (dB)"));
  plot_->xAxis2->setVisible(true);
  plot_->xAxis2->setTickLabels(false);
  plot_->xAxis2->setTicks(false);
  y2->setVisible(false);

  // The title goes into a new row 0, which moves the axis rect to row 1, so the legend added next
  // lands in row 2, below the plot.
  title_ = new QCPTextElement(plot_, QString(), PlotFont(15, true));
  plot_->plotLayout()->insertRow(0);
  plot_->plotLayout()->addElement(0, 0, title_);
  plot_->legend->setVisible(true);
  plot_->legend->setFont(PlotFont(12));
  plot_->legend->setBorderPen(Qt::NoPen);
  plot_->legend->setMargins(QMargins(7, 2, 7, 2));
  // The legend is taken out of the axis rect's inset layout so it can sit below the plot. Its tiny
  // stretch factor keeps its row at minimum height while the axis rect takes the rest of the
  // space.
  plot_->axisRect()->insetLayout()->take(plot_->legend);
  plot_->plotLayout()->addElement(2, 0, plot_->legend);
  plot_->plotLayout()->setRowStretchFactor(2, 0.001);
  // An empty legend would otherwise narrow its column, and the plot with it,
  // to the legend's margins.
  plot_->legend->setMaximumSize(kLegendMaxWidth, QWIDGETSIZE_MAX);
  // Room under the legend, which the last row would otherwise touch.
  plot_->plotLayout()->setMargins(QMargins(0, 0, 0, 6));
  // Entries run left to right, four per row, so six entries make a row of four and a row of two.
  plot_->legend->setFillOrder(QCPLegend::foColumnsFirst);
  plot_->legend->setWrap(4);

  // Mask rectangles and edge lines go on a layer below the curves. The cursor goes on a buffered
  // layer above them, so ShowCursorAt can replot just that layer without redrawing the curves.
  plot_->addLayer(QStringLiteral("mask"), plot_->layer(QStringLiteral("main")),
                  QCustomPlot::limBelow);
  plot_->addLayer(QStringLiteral("cursor"), plot_->layer(QStringLiteral("main")),
                  QCustomPlot::limAbove);
  plot_->layer(QStringLiteral("cursor"))->setMode(QCPLayer::lmBuffered);

  // This graph never gets data; it exists only for the legend entry, which shows the mask's pen
  // and brush. The mask itself is drawn by the QCPItemRect items.
  mask_legend_ = plot_->addGraph();
  mask_legend_->setName(tr("規格マスク"));
  mask_legend_->setPen(QPen(kMaskLine));
  mask_legend_->setBrush(kMaskFill);
  envelope_low_ = plot_->addGraph();
  envelope_low_->setPen(QPen(kEnvelopeLine));
  envelope_high_ = plot_->addGraph();
  envelope_high_->setPen(QPen(kEnvelopeLine));
  envelope_high_->setBrush(kEnvelopeFill);
  // The channel fill paints the band between the high and low envelope graphs.
  envelope_high_->setChannelFillGraph(envelope_low_);
  ideal_ = plot_->addGraph();
  ideal_->setName(tr("損失（理想）"));
  ideal_->setPen(QPen(kIdealColour, 1.5));
  real_ = plot_->addGraph();
  real_->setName(tr("損失（実回路）"));
  real_->setPen(QPen(kRealColour, 1.5));
  right_ = plot_->addGraph(plot_->xAxis, plot_->yAxis2);
  // Every graph except ideal_ starts outside the legend; ShowModel adds each one when it has data.
  // envelope_high_'s entry stands for the whole band, and envelope_low_ is never listed.
  for (QCPGraph* graph : {mask_legend_, envelope_low_, envelope_high_, real_, right_})
    graph->removeFromLegend();

  cursor_ = new QCPItemLine(plot_);
  cursor_->setLayer(QStringLiteral("cursor"));
  cursor_->setPen(QPen(kCursorColour, 1, Qt::DotLine));
  cursor_->setVisible(false);

  // A pan, a zoom or setRange on either axis leads to one re-clip and re-placement.
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          [this] { OnRangeChanged(); });
  connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          [this] { OnRangeChanged(); });
  connect(plot_, &QCustomPlot::mousePress, this, &ResponsePlotView::OnMousePress);
  connect(plot_, &QCustomPlot::mouseRelease, this, &ResponsePlotView::OnMouseRelease);
  connect(plot_, &QCustomPlot::mouseMove, this, &ResponsePlotView::OnMouseMove);
  connect(plot_, &QCustomPlot::mouseWheel, this, &ResponsePlotView::OnWheel);
  // The filter catches Leave and Resize events for the cursor and the tick layout.
  plot_->installEventFilter(this);
}

void ResponsePlotView::ShowModel(const ResponseModel& model, RightAxisCurve right,
                                 const std::optional<PlotView>& view) {
  // These members are set first because ApplyView and OnRangeChanged below read them. Without a
  // design, the right axis is forced off.
  has_design_ = model.HasDesign();
  curves_ = model.Curves();
  mask_ = curves_.mask;
  logarithmic_ = model.Range().logarithmic;
  edge_frequencies_.clear();
  for (const BandEdge& edge : curves_.edges)
    edge_frequencies_.push_back(edge.frequency);
  right_choice_ = has_design_ ? right : RightAxisCurve::None;

  title_->setText(QString::fromStdString(ChartTitle(model)));
  plot_->xAxis->setScaleType(logarithmic_ ? QCPAxis::stLogarithmic : QCPAxis::stLinear);

  // The right data is reset, so the None choice leaves it empty and Reclip empties right_.
  right_data_ = {};
  QCPAxis* y2 = plot_->yAxis2;
  y2->setVisible(right_choice_ != RightAxisCurve::None);
  if (right_choice_ == RightAxisCurve::ReturnLoss) {
    right_data_ = curves_.return_loss;
    // Return loss beyond 80 dB (a perfect match) would flatten the rest.
    for (double& v : right_data_.y)
      v = std::min(v, 80.0);
    y2->setLabel(tr("反射損失 (dB)"));
    right_->setName(tr("反射損失"));
    right_->setPen(QPen(QColor(230, 130, 0), 1.2));
  } else if (right_choice_ == RightAxisCurve::GroupDelay) {
    right_data_ = curves_.group_delay;
    // The unit follows the largest delay. For example, 3.2e-6 s picks µs with scale 1e6 and is
    // plotted as 3.2.
    const DelayUnit unit = DelayUnitFor(right_data_);
    for (double& v : right_data_.y)
      v *= unit.scale;
    y2->setLabel(tr("群遅延 (%1)").arg(QString::fromStdString(unit.name)));
    right_->setName(tr("群遅延"));
    right_->setPen(QPen(QColor(150, 60, 170), 1.2));
  }
  // The band's legend name, with the yield as a percent to one decimal, is set only when the model
  // has a Monte Carlo result.
  if (const auto& mc = model.MonteCarlo()) {
    envelope_high_->setName(
        tr("5〜95 % 範囲 (歩留まり %1 %)").arg(QString::fromStdString(Figure(100 * mc->yield, 1))));
  }

  // The previous model's items are removed from the plot and forgotten. Then one rectangle per
  // mask region and one line per band edge are made; PlaceItems sets their coordinates later.
  for (QCPItemRect* item : mask_items_)
    plot_->removeItem(item);
  for (QCPItemLine* item : edge_items_)
    plot_->removeItem(item);
  mask_items_.clear();
  edge_items_.clear();
  for (std::size_t i = 0; i < mask_.size(); ++i) {
    auto* rect = new QCPItemRect(plot_);
    rect->setLayer(QStringLiteral("mask"));
    rect->setPen(QPen(kMaskLine));
    rect->setBrush(kMaskFill);
    mask_items_.push_back(rect);
  }
  for (const BandEdge& edge : curves_.edges) {
    auto* line = new QCPItemLine(plot_);
    line->setLayer(QStringLiteral("mask"));
    // Passband edges are drawn as dashed green lines and stopband edges as dashed red ones.
    QPen pen(edge.passband ? QColor(0, 140, 0) : QColor(200, 40, 40));
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    edge_items_.push_back(line);
  }

  // A legend entry is shown only for curves that have data to show.
  ShowInLegend(mask_legend_, !mask_.empty());
  ShowInLegend(ideal_, has_design_);
  ShowInLegend(real_, !curves_.real_loss.x.empty());
  ShowInLegend(envelope_high_, !curves_.envelope_low.x.empty());
  ShowInLegend(right_, right_choice_ != RightAxisCurve::None && !right_data_.x.empty());
  // A new view also clears the step history, which belonged to the earlier views. ApplyView does
  // the alignment, clipping and replot itself.
  if (view) {
    steps_.clear();
    ApplyView(*view);
    return;
  }
  OnRangeChanged();
  plot_->replot();
}

// The current view is read from the ranges of the x and left y axes.
PlotView ResponsePlotView::View() const {
  return {plot_->xAxis->range().lower, plot_->xAxis->range().upper, plot_->yAxis->range().lower,
          plot_->yAxis->range().upper};
}

void ResponsePlotView::ApplyView(const PlotView& view) {
  // The flag mutes the OnRangeChanged calls that each setRange triggers. This way alignment and
  // clipping run once, after both ranges are set, and never for a new x range paired with the old
  // y range.
  in_range_update_ = true;
  plot_->xAxis->setScaleType(logarithmic_ ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
  plot_->xAxis->setRange(view.f_low, view.f_high);
  plot_->yAxis->setRange(view.loss_low, view.loss_high);
  in_range_update_ = false;
  OnRangeChanged();
  plot_->replot();
}

void ResponsePlotView::SetView(const PlotView& view, bool as_step) {
  // The view being replaced is pushed first, so StepBack returns to it.
  if (as_step) steps_.push_back(View());
  ApplyView(view);
}

bool ResponsePlotView::StepBack() {
  if (steps_.empty()) return false;
  const PlotView view = steps_.back();
  steps_.pop_back();
  ApplyView(view);
  // ViewChanged is emitted here because ApplyView never emits it.
  emit ViewChanged(view);
  return true;
}

void ResponsePlotView::ClearSteps() {
  steps_.clear();
}

void ResponsePlotView::OnRangeChanged() {
  if (in_range_update_) return;
  // The right axis is aligned first because Reclip clips the right curve against yAxis2's range,
  // which this sets.
  AlignRightAxis();
  Reclip();
  PlaceItems();
}

void ResponsePlotView::AlignRightAxis() {
  // Finds the lowest and highest right-axis values among points inside the visible frequency
  // range; points outside it are skipped.
  if (right_choice_ == RightAxisCurve::None) return;
  const QCPRange x = plot_->xAxis->range();
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::size_t i = 0; i < right_data_.x.size(); ++i) {
    if (right_data_.x[i] < x.lower || right_data_.x[i] > x.upper) continue;
    low = std::min(low, right_data_.y[i]);
    high = std::max(high, right_data_.y[i]);
  }
  // This test is true when no point was in range (low stays +inf and high stays -inf) or when a
  // value is NaN; the fallback range is 0 to 1.
  if (!(high >= low)) {
    low = 0;
    high = 1;
  }
  // Delay and return loss start from 0 when they reach down to it.
  if (low > 0 && low < 0.5 * high) low = 0;
  const QCPRange left = plot_->yAxis->range();
  // These are the same ticks the left ticker makes, so the step matches the left axis's grid
  // lines.
  const AxisTicks ticks =
      LinearTicks(left.lower, left.upper, LabelsFor(plot_->axisRect()->height(), kYPixelsPerLabel),
                  TickLabelStyle::Plain);
  const AlignedScale scale = AlignToGrid(left.lower, left.upper, ticks.step, low, high);
  right_step_ = scale.step;
  // If AlignToGrid gives no positive step, the right range is left as it was, and the ticker falls
  // back to one step over the range.
  if (scale.step > 0) plot_->yAxis2->setRange(scale.low, scale.high);
}

void ResponsePlotView::Reclip() {
  const QCPRange x = plot_->xAxis->range();
  const QCPRange y = plot_->yAxis->range();
  // Each curve is cut to the visible rectangle. The right curve is cut against yAxis2's range, and
  // with None an empty series clears it.
  SetClipped(ideal_, curves_.ideal_loss, x, y, logarithmic_);
  SetClipped(real_, curves_.real_loss, x, y, logarithmic_);
  SetClamped(envelope_low_, curves_.envelope_low, x, y, logarithmic_);
  SetClamped(envelope_high_, curves_.envelope_high, x, y, logarithmic_);
  SetClipped(right_, right_choice_ == RightAxisCurve::None ? PlotSeries{} : right_data_, x,
             plot_->yAxis2->range(), logarithmic_);
}

void ResponsePlotView::PlaceItems() {
  const QCPRange x = plot_->xAxis->range();
  const QCPRange y = plot_->yAxis->range();
  for (std::size_t i = 0; i < mask_items_.size() && i < mask_.size(); ++i) {
    const MaskRegion& m = mask_[i];
    // The horizontal span is the region cut to the view, and the limit is clamped into the y
    // range. A passband rectangle runs from the limit up to the top, and a stopband one from the
    // bottom up to the limit. For example, with y from 0 to 60, a stopband limit of -5 clamps to
    // 0, so that rectangle is hidden.
    const double left = std::max(m.f_low, x.lower);
    const double right = std::min(m.f_high, x.upper);
    const double limit = std::clamp(m.limit_db, y.lower, y.upper);
    QCPItemRect* rect = mask_items_[i];
    rect->setVisible(right > left && (m.passband ? limit < y.upper : limit > y.lower));
    rect->topLeft->setCoords(left, m.passband ? y.upper : limit);
    rect->bottomRight->setCoords(right, m.passband ? limit : y.lower);
  }
  for (std::size_t i = 0; i < edge_items_.size() && i < edge_frequencies_.size(); ++i) {
    const double f = edge_frequencies_[i];
    // Edge lines span the full height and are hidden when their frequency is outside the range.
    edge_items_[i]->setVisible(f >= x.lower && f <= x.upper);
    edge_items_[i]->start->setCoords(f, y.lower);
    edge_items_[i]->end->setCoords(f, y.upper);
  }
  // The cursor keeps its frequency, but its ends follow the new y range. Its visibility is left as
  // it was.
  const double f = cursor_->start->coords().x();
  cursor_->start->setCoords(f, y.lower);
  cursor_->end->setCoords(f, y.upper);
}

void ResponsePlotView::ShowCursorAt(double frequency) {
  const QCPRange x = plot_->xAxis->range();
  const QCPRange y = plot_->yAxis->range();
  cursor_->start->setCoords(frequency, y.lower);
  cursor_->end->setCoords(frequency, y.upper);
  // The cursor is hidden without a design or outside the frequency range. Only the buffered cursor
  // layer is redrawn.
  cursor_->setVisible(has_design_ && frequency >= x.lower && frequency <= x.upper);
  plot_->layer(QStringLiteral("cursor"))->replot();
}

void ResponsePlotView::HideCursor() {
  // Returning early avoids a layer replot when the cursor is already hidden.
  if (!cursor_->visible()) return;
  cursor_->setVisible(false);
  plot_->layer(QStringLiteral("cursor"))->replot();
}

bool ResponsePlotView::CursorShown() const {
  return cursor_->visible();
}

QString ResponsePlotView::Title() const {
  return title_->text();
}

void ResponsePlotView::OnMousePress(QMouseEvent* event) {
  // A right click steps back. A left press records the view so that OnMouseRelease can tell
  // whether the drag moved anything.
  if (event->button() == Qt::RightButton) {
    StepBack();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    before_drag_ = View();
    dragging_ = true;
    // The cursor is hidden during a drag; OnMouseMove ignores every move while dragging_ is set.
    HideCursor();
  }
}

void ResponsePlotView::OnMouseRelease(QMouseEvent* /*event*/) {
  if (!dragging_) return;
  dragging_ = false;
  // A click with no movement pushes no step and emits nothing.
  if (View() == before_drag_) return;
  steps_.push_back(before_drag_);
  emit ViewChanged(View());
}

void ResponsePlotView::OnMouseMove(QMouseEvent* event) {
  if (dragging_ || !has_design_) return;
  const QPointF at = event->position();
  // Outside the axis rect, for example over the title, legend or tick labels, counts as leaving
  // the plot.
  if (!plot_->axisRect()->rect().contains(at.toPoint())) {
    HideCursor();
    emit CursorLeft();
    return;
  }
  // pixelToCoord accounts for the logarithmic scale when converting the mouse position to a
  // frequency.
  const double f = plot_->xAxis->pixelToCoord(at.x());
  ShowCursorAt(f);
  emit CursorMoved(f);
}

void ResponsePlotView::OnWheel(QWheelEvent* event) {
  // QCustomPlot does the zoom itself; this only records steps. For example, three notches 300 ms
  // apart push one step, and a notch 1 s later pushes another.
  if (!plot_->axisRect()->rect().contains(event->position().toPoint())) return;
  // The view before a run of wheel steps is one step back.
  if (!last_wheel_.isValid() || last_wheel_.elapsed() > kWheelGestureMs) steps_.push_back(View());
  last_wheel_.restart();
  wheel_settled_.start();
}

bool ResponsePlotView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == plot_) {
    if (event->type() == QEvent::Leave) {
      HideCursor();
      emit CursorLeft();
    } else if (event->type() == QEvent::Resize) {
      // The ticks follow the new size once the layout has it.
      QTimer::singleShot(0, plot_, [plot = plot_] { plot->replot(QCustomPlot::rpQueuedReplot); });
    }
  }
  // The event is never consumed, so the plot still receives it.
  return QWidget::eventFilter(watched, event);
}

QPicture ResponsePlotView::Picture(QSize size) {
  QCPLayer* cursor_layer = plot_->layer(QStringLiteral("cursor"));
  // The cursor layer is hidden while drawing and shown again afterwards, followed by a replot at
  // the widget's own size.
  cursor_layer->setVisible(false);
  QPicture picture;
  // The first pass lays the plot out at the size, the second draws it.
  for (int pass = 0; pass < 2; ++pass) {
    picture = QPicture();
    QCPPainter painter(&picture);
    // The vectorized, uncached mode records real drawing commands rather than cached pixmaps, so
    // the picture scales cleanly.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    plot_->toPainter(&painter, size.width(), size.height());
  }
  cursor_layer->setVisible(true);
  plot_->replot();
  return picture;
}

bool ResponsePlotView::Export(QIODevice& device, PlotFileFormat format, QSize size,
                              const QString& title) {
  const int w = size.width();
  const int h = size.height();
  QCPLayer* cursor_layer = plot_->layer(QStringLiteral("cursor"));
  // The cursor is hidden for every format and shown again at the end, whether or not writing
  // succeeded.
  cursor_layer->setVisible(false);
  {
    // A first pass lays the plot out at the size, so that the ticks the
    // second one draws are those of that size.
    QPicture picture;
    QCPPainter painter(&picture);
    plot_->toPainter(&painter, w, h);
  }
  bool written = false;
  switch (format) {
    case PlotFileFormat::Png: {
      // A scale of 1.0 makes the image exactly w × h pixels.
      const QPixmap pixmap = plot_->toPixmap(w, h, 1.0);
      written = !pixmap.isNull() && pixmap.save(&device, "PNG");
      break;
    }
    case PlotFileFormat::Svg: {
      QSvgGenerator svg;
      svg.setOutputDevice(&device);
      svg.setSize(size);
      // A view box equal to the size makes one SVG unit equal one plot pixel.
      svg.setViewBox(QRect(0, 0, w, h));
      svg.setTitle(title);
      QCPPainter painter;
      if (painter.begin(&svg)) {
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        plot_->toPainter(&painter, w, h);
        written = painter.end();
      }
      break;
    }
    case PlotFileFormat::Pdf: {
      QPdfWriter pdf(&device);
      pdf.setTitle(title);
      pdf.setCreator(QStringLiteral("Quarnel"));
      // At 72 dpi one device unit is one point, matching the page size given in points; for
      // example, 800 × 500 gives an 800 × 500 pt page.
      pdf.setResolution(72);
      pdf.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      QCPPainter painter;
      if (painter.begin(&pdf)) {
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        plot_->toPainter(&painter, w, h);
        written = painter.end();
      }
      break;
    }
  }
  cursor_layer->setVisible(true);
  // The export layouts changed the plot's geometry, so it is laid out again at the widget's size.
  plot_->replot();
  return written;
}

}  // namespace quarnel
