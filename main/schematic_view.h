// The schematic of a design, painted from its layout (main/schematic_layout.h):
// the view lays the ladder out at its own width (wrapping a long one onto
// further lines, scrolling when even one arm is wider) and paints it; the
// same painting serves the exports (SVG, PNG, PDF) and the build sheet.
#pragma once

#include <QFont>
#include <QWidget>
#include <optional>

#include "filtertf/ladder_circuit.h"
#include "main/response_model.h"
#include "main/schematic_layout.h"

class QIODevice;
class QPaintDevice;
class QPainter;

namespace quarnel {

// The font of the schematic's labels at `pixel_size`.
QFont SchematicFont(int pixel_size);

// The layout for the font as it measures on `device` (nullptr: the screen).
SchematicLayout LayoutWithFont(const LadderCircuit& circuit, const SchematicTexts& texts,
                               const QFont& font, QPaintDevice* device, double max_width);

// Paints the layout with its top-left corner at the painter's origin, in
// the painter's units (those the font measured in). Nothing is clipped.
void PaintSchematic(QPainter& painter, const SchematicLayout& layout, const QFont& font);

class SchematicView : public QWidget {
  Q_OBJECT

 public:
  explicit SchematicView(QWidget* parent = nullptr);

  // The circuit to draw with its parts' labels; none clears the drawing.
  void ShowCircuit(const std::optional<LadderCircuit>& circuit, const SchematicTexts& texts);
  // What is drawn now, in the view's pixels.
  const SchematicLayout& Layout() const { return layout_; }
  bool HasCircuit() const { return circuit_.has_value(); }

  // Writes the schematic laid out at `width` pixels (PNG, SVG) or points
  // (PDF) to `device`; false when it fails or there is nothing to draw.
  bool Export(QIODevice& device, PlotFileFormat format, int width, const QString& title) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();

  std::optional<LadderCircuit> circuit_;
  SchematicTexts texts_;
  SchematicLayout layout_;
  QFont font_;
};

}  // namespace quarnel
