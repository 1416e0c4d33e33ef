#pragma once
// Whether a browse shows its columns whole: every heading (and, when asked, every text shown in
// a column) fits its column, and every column stands inside the view, none scrolled out of it.
#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <string>
#include <vector>

// The columns a browse cuts, named by heading and what is cut; empty when none is.
inline std::vector<std::string> cutColumns(const QTableView& view, bool cellsToo) {
  std::vector<std::string> out;
  const QAbstractItemModel* m = view.model();
  const QHeaderView* h = view.horizontalHeader();
  if (!m) return {"no model"};
  const int margin = 2 * view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
  for (int c = 0; c < m->columnCount(); ++c) {
    const QString heading = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const int width = h->sectionSize(c);
    if (QFontMetrics(h->font()).horizontalAdvance(heading) + margin > width)
      out.push_back(heading.toStdString() + ": heading");
    if (h->sectionPosition(c) + width > view.viewport()->width()) out.push_back(heading.toStdString() + ": outside the view");
    if (!cellsToo) continue;
    for (int r = 0; r < m->rowCount(); ++r) {
      const QModelIndex i = m->index(r, c);
      const QVariant font = m->data(i, Qt::FontRole);
      const QFontMetrics fm(font.isValid() ? font.value<QFont>() : view.font());
      if (fm.horizontalAdvance(m->data(i, Qt::DisplayRole).toString()) + 4 > width)
        out.push_back(heading.toStdString() + ": " + m->data(i, Qt::DisplayRole).toString().toStdString());
    }
  }
  if (view.horizontalScrollBar()->maximum() > 0) out.push_back("scrolls sideways");
  return out;
}
