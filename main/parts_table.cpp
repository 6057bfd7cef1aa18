#include "main/parts_table.h"

#include <QHeaderView>
#include <algorithm>

namespace quarnel {

PartsTable::PartsTable(QWidget* parent) : QTableWidget(0, 4, parent) {
  setHorizontalHeaderLabels({tr("素子"), tr("計算値"), tr("標準値"), tr("偏差 (%)")});
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAlternatingRowColors(true);
  setWordWrap(false);
  verticalHeader()->setVisible(false);
  const int row = fontMetrics().height() + 4;
  verticalHeader()->setMinimumSectionSize(row);
  verticalHeader()->setDefaultSectionSize(row);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  setToolTip(tr("素子の計算値と、標準値系列に丸めた値 (偏差は計算値からの差)"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void PartsTable::ShowParts(const std::vector<PartRow>& rows) {
  // The optimised values beside the nearest ones, when there are any.
  const bool optimized = std::any_of(rows.begin(), rows.end(),
                                     [](const PartRow& row) { return !row.optimized.empty(); });
  setColumnCount(optimized ? 5 : 4);
  if (optimized) setHorizontalHeaderItem(4, new QTableWidgetItem(tr("最適値")));
  setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < rowCount(); ++r) {
    const PartRow& part = rows[static_cast<std::size_t>(r)];
    const QString texts[] = {QString::fromStdString(part.name), QString::fromStdString(part.listed),
                             QString::fromStdString(part.preferred),
                             QString::fromStdString(part.deviation),
                             QString::fromStdString(part.optimized)};
    for (int c = 0; c < columnCount(); ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      setItem(r, c, item);
    }
  }
  resizeColumnsToContents();
}

int PartsTable::RowsHeight() const {
  return horizontalHeader()->sizeHint().height() +
         kVisibleRows * verticalHeader()->defaultSectionSize() + 2 * frameWidth();
}

QSize PartsTable::sizeHint() const {
  const int width =
      fontMetrics().horizontalAdvance(QStringLiteral("L10 999.99999mH 999.99999mH -99.99 %")) +
      4 * fontMetrics().averageCharWidth() + 2 * frameWidth();
  return {width, RowsHeight()};
}

QSize PartsTable::minimumSizeHint() const {
  return {sizeHint().width(), RowsHeight()};
}

}  // namespace quarnel
