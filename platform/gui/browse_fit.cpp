// How much room a browse needs for its rows.
#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>

#include <algorithm>

#include "platform/gui/browse.h"

namespace vivuz::gui {

double Browse::heightFor(int rows) const {
  // Measured as the browse lays itself out: its font's rows, a heading as the header view
  // draws it, the frame, and the footings' line when there are footings.
  const QFont f = font_.empty() ? kitFont(dialog_->fontSpec()) : kitFont(font_);
  QStandardItemModel model(0, 1);
  model.setHorizontalHeaderLabels({"X"});
  QHeaderView heading(Qt::Horizontal);
  heading.setFont(f);
  heading.setModel(&model);
  const QFontMetrics fm(f);
  const int frame = 2 * QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const bool footings = std::any_of(columns_.begin(), columns_.end(), [](const auto& c) { return !c->footingText().empty(); });
  const int pixels = heading.sizeHint().height() + rows * (fm.height() + 4) + frame + 2 + (footings ? fm.height() + 6 : 0);
  return pixels / static_cast<double>(std::max(1, dialog_->cellSize().height()));
}

}  // namespace vivuz::gui
