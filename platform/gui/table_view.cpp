// The table view both browses share (table_view.h).
#include "platform/gui/table_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

#include "platform/gui/look.h"

namespace vivuz::gui {

void setUpTableView(QTableView& view, const std::string& font, const std::vector<std::string>& columnFonts) {
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.verticalHeader()->hide();
  view.setWordWrap(false);
  view.horizontalHeader()->setHighlightSections(false);
  // The font is set before the metrics are taken, so a view given no font is measured with the one
  // it already has.
  if (!font.empty()) view.setFont(kitFont(font));
  int rowH = QFontMetrics(view.font()).height();
  for (const std::string& f : columnFonts)
    if (!f.empty()) rowH = std::max(rowH, QFontMetrics(kitFont(f)).height());
  // With a view font 16 pixels high and a column font of 20, rows open at 24 pixels and can't go
  // below 22.
  view.verticalHeader()->setDefaultSectionSize(rowH + 4);
  view.verticalHeader()->setMinimumSectionSize(rowH + 2);
}

}  // namespace vivuz::gui
