// The check of the band edges beside a plot: for each edge its frequency,
// the loss of the ideal circuit and of the real one, the limit and the
// verdicts; the midband loss (saying which passband of a band-stop), the
// passband minimum and the Monte Carlo yield. Figures never wrap. Any window
// that shows a design can hold one.
#pragma once

#include <QLabel>

#include "main/response_model.h"

namespace quarnel {

// The panel's text for the model: a table in rich text, its figures never
// breaking; empty without a design. The build sheet prints it too.
QString CheckHtml(const ResponseModel& model);

class CheckPanel : public QLabel {
  Q_OBJECT

 public:
  explicit CheckPanel(QWidget* parent = nullptr);
  void ShowCheck(const ResponseModel& model);
};

}  // namespace quarnel
