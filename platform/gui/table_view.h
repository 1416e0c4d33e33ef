#pragma once
// Internal: the table view both browses (browse.h, array_browse.h) stand on, set up the same
// way. Not for the windows' code.
#include <string>
#include <vector>

class QTableView;

namespace vivuz::gui {

// Rows are chosen whole, one at a time, and never edited through Qt's own triggers; no row
// headings, no word wrap, the heading of the current column not highlighted. `font` (a kit font
// such as "12.Courier", none when empty) becomes the view's font; every row is as high as the
// tallest of the view's font and `columnFonts` needs, plus 4 pixels (at least 2).
void setUpTableView(QTableView& view, const std::string& font, const std::vector<std::string>& columnFonts = {});

}  // namespace vivuz::gui
