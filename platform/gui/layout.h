#pragma once
// What an element needs of its dialog to make and place its widget: the dialog's text cell, and
// positions and sizes in text cells turned into pixels. The elements beside the kit's own (the
// browses) reach the dialog through this header and the kit's headers alone.
#include <QFont>
#include <QRect>
#include <QSize>

#include <cmath>

namespace vivuz::gui {

class Dialog;
class Element;

// Placement of elements: text cells to pixels.
struct Layout {
  Dialog* dlg = nullptr;
  QFont font;
  QSize cell;
  int px(double cols) const { return static_cast<int>(std::lround(cols * cell.width())); }
  int py(double rows) const { return static_cast<int>(std::lround(rows * cell.height())); }
  // The element's rectangle in its parent's coordinates (before any shift of the content).
  QRect rectFor(const Element& e) const;
};

}  // namespace vivuz::gui
