#pragma once
// The browse: a grid over a work area whose cursor is the area's current record. It reads only
// the rows on screen, walking the controlling order with skip, so it is as quick on a table of
// a hundred thousand rows as on ten; it follows the order, the hide-deleted setting and the
// filter of its area. Column values and colours are callbacks evaluated with the area standing
// on the row (so `area.getC("IME")` in a callback reads that row).
//
//   auto& b = dlg.browse(2, 1, *db::area("VIVUZ")).size(81, 13).font("12.Courier");
//   b.field("Evidenc.Broj", "KARTON").tooltip("Broj kartona").color([&] { return marks(); });
//   b.column("God.Starosti", [&] { return age(); });
//
// refresh() (also through Dialog::refresh) reads the rows again around the area's current
// record, so after an action moved the area the browse stands on that record; the first row
// on screen stays where it was while that record is still below it on the screen.
//
// The scroll bar's thumb shows about where the cursor stands in the order; dropped after a
// drag, it takes the browse to about that share of the rows (walked to from the nearer end,
// so a drop on a large table takes a moment). A column whose width the window does not fix is
// as wide as its field or its heading; one of computed values grows with the widest shown. A
// column given a width is never narrower than its heading. A number or a date is never shown
// cut, nor a text in a column given its field's length: the column grows to the widest value
// shown.
//
// The editor of a field's cell takes the rules of the field, as an entry field does (fields.h):
// a text no longer than the field, a number of digits, a minus sign and one decimal separator
// ("," or ".") that fits the field's width, a date in its mask; the first key typed into a
// number or a date replaces it. A key it cannot take sounds the error tone and says why beside
// the cell; Enter (or leaving the cell) on a value that does not fit the field (a date that
// does not exist, a character code page 1250 cannot hold) does the same and the editor stays
// open; nothing else is stored.
//
// A cell opens only when asked: Enter or a double click opens it with its whole text selected,
// and a click on a cell only chooses it. A cell the window opens by an Enter it posts (postKey)
// is offered, not taken: until something is typed into it, a click on it chooses it as a click
// on a closed cell does (the editor closes), Left and Right choose the cell beside it, and the
// user's own Enter opens it (it stays open, its text selected), so a user who chooses a cell
// and presses Enter, as a window tells him to, types into it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/kit.h"

namespace vivuz::gui {

class Browse;

class BrowseColumn {
 public:
  BrowseColumn& tooltip(std::string text) { tooltip_ = std::move(text); return *this; }
  BrowseColumn& footing(std::string text) { footing_ = std::move(text); return *this; }
  BrowseColumn& width(int chars) { width_ = chars; return *this; }
  BrowseColumn& color(ColorFn fn) { color_ = std::move(fn); return *this; }
  BrowseColumn& color(ColorPair p) { color_ = [p] { return p; }; return *this; }
  BrowseColumn& align(Qt::Alignment a) { align_ = a; return *this; }
  // Writes an edited cell (the area stands on the row); without it the column is read-only.
  BrowseColumn& set(std::function<void(const std::string&)> fn) { set_ = std::move(fn); return *this; }
  // While true the cell cannot be edited.
  BrowseColumn& protect(Condition c) { protect_ = std::move(c); return *this; }
  BrowseColumn& onHeadingClick(Action fn) { headingClick_ = std::move(fn); return *this; }
  const std::string& heading() const { return heading_; }
  const std::string& tooltipText() const { return tooltip_; }
  const std::string& footingText() const { return footing_; }
  // A column showing a numeric field.
  bool isNumber() const { return fieldType_ == 'N' || fieldType_ == 'F'; }

 private:
  friend class Browse;
  friend class BrowseModel;
  friend class CellDelegate;
  std::string heading_, tooltip_, footing_;
  TextFn value_;
  ColorFn color_;
  std::function<void(const std::string&)> set_;
  Condition protect_;
  Action headingClick_;
  int width_ = 0;
  // A column showing a field: its type and length, which give the column's width.
  char fieldType_ = 0;
  int fieldLen_ = 0;
  int fieldDec_ = 0;
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
};

class Browse : public ElementOf<Browse> {
 public:
  ~Browse() override;
  // A column whose value a callback gives.
  BrowseColumn& column(std::string heading, TextFn value);
  // A column showing a field of the area (dates as "dd.mm.yyyy", numbers in the field's width);
  // an edited value is written to the field when it differs from the stored one.
  BrowseColumn& field(std::string heading, std::string name);
  // Colours of the rows and of the row under the cursor (palette numbers; 0 as the cursor's
  // foreground is the rows' background).
  Browse& colors(ColorPair rows, ColorPair cursor);
  // Cells may be edited with Enter; before an edit `preEdit` runs, after it `postEdit`.
  Browse& editable(bool on = true) { editable_ = on; return *this; }
  Browse& preEdit(Action fn) { preEdit_ = std::move(fn); return *this; }
  Browse& postEdit(Action fn) { postEdit_ = std::move(fn); return *this; }
  // Enter or a double click on a row of a browse that is not editable.
  Browse& onSelect(Action fn) { onSelect_ = std::move(fn); return *this; }

  db::WorkArea& area() const { return *area_; }
  int columnCount() const { return static_cast<int>(columns_.size()); }
  const BrowseColumn& columnAt(int col) const { return *columns_[col]; }
  // The rows on screen, from 0.
  int rowCount() const { return static_cast<int>(rows_.size()); }
  std::string cell(int row, int col) const;
  ColorPair cellColor(int row, int col) const;
  long recordAt(int row) const;
  int currentRow() const { return rows_.empty() ? -1 : cur_; }
  int currentColumn() const { return curCol_; }
  // How many rows fit on screen.
  int capacity() const;
  // The height, in text rows of its window, the browse needs to show `rows` rows under its
  // heading (and above its footings).
  double heightFor(int rows) const;

  // Moves as the keys do; the area follows.
  void down(int n = 1);
  void up(int n = 1);
  void pageDown();
  void pageUp();
  void goTop();
  void goBottom();
  bool selectRow(int row);  // a click on a row
  bool selectColumn(int col);
  // Edits the current cell as Enter and typing would: false when the edit was not allowed or
  // the text does not fit the column's field (the error tone).
  bool editCell(const std::string& text);
  // The editor open on a cell, or nullptr.
  QWidget* cellEditor() const;
  // Ends the typing in an open cell editor: stores what it holds (as Enter would, a value that
  // does not fit the field sounds the tone and is dropped), or drops it.
  void endEdit(bool keep);
  // Ends the typing in an open cell editor storing what it holds; false, with the editor open
  // and the refusal shown, when that does not fit the field.
  bool keepEdit();
  // Enter on the browse: the edit, or the select action.
  void enter();

  void refresh() override;
  std::string text() const override { return {}; }
  QWidget* view() const { return view_; }
  QWidget* scrollBar() const { return scroll_; }

 protected:
  friend class Dialog;
  friend class BrowseModel;
  friend class BrowseView;
  friend class CellDelegate;
  Browse(Dialog& d, db::WorkArea& area) : ElementOf(d), area_(&area) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  void afterPlace() override;
  bool keepTyped() override { return keepEdit(); }
  void endTyped(bool keep) override { endEdit(keep); }

  struct Row {
    long rec = 0;
    std::vector<std::string> cells;
    std::vector<ColorPair> colors;
  };
  Row readRow();
  void settle();
  void fill(int anchor);
  // Keeps `top` as the first row when `current` then stays on screen.
  bool fillFrom(long top, long current);
  void show();
  void resized();
  void rowClicked(int row, int col);
  // The editor Enter has just opened came from a key the window posted: it is offered.
  void offerCell();
  void writeCell(int row, int col, const std::string& text);
  void fitColumns();
  // Whether the text fits the field of column `col` (any text fits a column of computed values).
  bool fits(int col, const std::string& text) const;
  // A text that does not fit the field of column `col`: the refusal shown at `at`, true.
  bool refused(int col, const std::string& text, QWidget* at) const;
  // Lands on about that share (0..1) of the rows in the controlling order.
  void jumpTo(double share);
  void wheel(int angleDelta);
  int thumbValue();

  db::WorkArea* area_;
  std::vector<std::unique_ptr<BrowseColumn>> columns_;
  std::vector<Row> rows_;
  int cur_ = 0;
  int curCol_ = 0;
  bool editable_ = false;
  Action preEdit_, postEdit_, onSelect_;
  ColorPair rowColors_{-3, -3}, cursorColors_{-3, -3};
  bool atTop_ = true, atBottom_ = true;
  bool syncing_ = false;
  mutable int headingHeight_ = -1;  // of a view not shown yet, once measured
  // Pixel widths the columns were last given: a column only ever grows.
  std::vector<int> widths_;
  std::vector<int> floors_;  // each column's width before its rows, for the fonts named in floorFonts_
  std::string floorFonts_;
  // About where the cursor's row stands in the controlling order (0 the first row), for the
  // scroll thumb; unknown after an action moved the area somewhere off the screen.
  long pos_ = 0;
  bool posKnown_ = false;
  QPointer<QWidget> view_;
  QPointer<QObject> model_;
  QPointer<QObject> delegate_;
  QPointer<QWidget> scroll_;
  QPointer<QWidget> footer_;
};

// The ready-made list window over a work area: a modal browse filling a window placed at the
// top of the screen, centred, with the given share of the desktop; Esc closes it, and the row
// under the cursor stays the area's current record.
struct ListColumn {
  std::string heading;
  TextFn value;
  std::string footing;
  int width = 0;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};
struct ListWindowOptions {
  std::string caption;
  std::string font = "8.Helv";
  ColorPair rows{10, 7};
  ColorPair cursor{0, 10};
  double widthPercent = 34, heightPercent = 29;
};
void listWindow(db::WorkArea& area, const std::vector<ListColumn>& columns, const ListWindowOptions& options);

}  // namespace vivuz::gui
