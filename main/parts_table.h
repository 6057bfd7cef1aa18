// The parts of a design: each L and C with its listed value, the preferred
// value it is built with and the deviation. Compact rows, so that every part
// of an order-10 ladder shows without scrolling. Any window that shows a
// design can hold one.
#pragma once

#include <QTableWidget>
#include <vector>

#include "main/response_model.h"

namespace quarnel {

class PartsTable : public QTableWidget {
  Q_OBJECT

 public:
  // The rows that show without scrolling.
  static constexpr int kVisibleRows = 10;

  explicit PartsTable(QWidget* parent = nullptr);
  void ShowParts(const std::vector<PartRow>& rows);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  int RowsHeight() const;
};

}  // namespace quarnel
