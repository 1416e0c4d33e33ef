#pragma once
// A browse over an array of text rows, for lists that are no table (the business years of a
// firm): each row is a vector of texts, each column shows one element of the row, in a font
// and a colour pair of its own.
//
//   std::vector<std::vector<std::string>> ax = ...;
//   int nPointer = 1;
//   auto& b = gui::arrayBrowse(dlg, 0, 0).size(16, 8).rows(ax).start(1).track(nPointer);
//   b.column("Godina", 0).width(5).font("10.Courier Bold");
//   b.column("Baza podataka", 1).width(8).font("8.Helv").color({8, -3});
//
// A column is as wide as its characters in its own font, or as its heading or its widest text
// when they need more; the browse is made as wide as its columns where its size is less. The browse holds its own copy of the rows; rows() gives it a new list, which refresh() (or
// the dialog's refresh) shows. The row under the cursor is kept in the tracked variable as a
// number from 1 (0 while the list is empty).
#include <string>
#include <vector>

#include "platform/gui/kit.h"

namespace vivuz::gui {

class ArrayBrowse;

class ArrayColumn {
 public:
  ArrayColumn& width(int chars) { width_ = chars; return *this; }
  ArrayColumn& font(std::string spec) { font_ = std::move(spec); return *this; }
  ArrayColumn& color(ColorPair p) { color_ = p; return *this; }
  ArrayColumn& tooltip(std::string text) { tooltip_ = std::move(text); return *this; }
  const std::string& heading() const { return heading_; }
  const std::string& fontSpec() const { return font_; }
  ColorPair colors() const { return color_; }
  int element() const { return element_; }

 private:
  friend class ArrayBrowse;
  friend class ArrayModel;
  std::string heading_, font_, tooltip_;
  int element_ = 0;
  int width_ = 0;
  ColorPair color_{};
};

class ArrayBrowse : public ElementOf<ArrayBrowse> {
 public:
  using Rows = std::vector<std::vector<std::string>>;
  ~ArrayBrowse() override;

  // A column showing element `element` (from 0) of every row.
  ArrayColumn& column(std::string heading, int element);
  // Gives the browse a new list; the cursor stays on the same row number where it can.
  ArrayBrowse& rows(Rows list);
  // The row (from 1) the cursor starts on.
  ArrayBrowse& start(int row) { start_ = row; return *this; }
  // Keeps `n` at the number (from 1) of the row under the cursor.
  ArrayBrowse& track(int& n) { track_ = &n; return *this; }
  // Enter or a double click on a row (Enter only when the window gives it no other use).
  ArrayBrowse& onSelect(Action fn) { onSelect_ = std::move(fn); return *this; }

  const Rows& rowList() const { return rows_; }
  int columnCount() const { return static_cast<int>(columns_.size()); }
  const ArrayColumn& columnAt(int col) const { return *columns_[static_cast<std::size_t>(col)]; }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // The text of a cell (rows and columns from 0); empty outside the list.
  std::string cell(int row, int col) const;
  // The row under the cursor, from 0; -1 while the list is empty.
  int currentRow() const { return rows_.empty() ? -1 : cur_; }
  bool selectRow(int row);
  void down(int n = 1);
  void up(int n = 1);
  // The select action, as Enter or a double click runs it.
  void enter();
  void refresh() override;
  QWidget* view() const { return view_; }

 protected:
  friend class Dialog;
  friend class ArrayModel;
  friend ArrayBrowse& arrayBrowse(Dialog& dlg, double row, double col);
  explicit ArrayBrowse(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  void afterPlace() override;
  // As wide as its columns (and the scroll bar its rows may need), where its size is less.
  QRect fitted(QRect r, const Layout& lay) const override;
  int columnWidth(int col) const;
  void show();
  void fitColumns();
  void moved(int row);

  std::vector<std::unique_ptr<ArrayColumn>> columns_;
  Rows rows_;
  int cur_ = 0;
  int start_ = 1;
  int* track_ = nullptr;
  Action onSelect_;
  bool syncing_ = false;
  std::vector<int> widths_;  // pixels the columns were last given: they only grow
  QPointer<QWidget> view_;
  QPointer<QObject> model_;
};

// Adds an array browse to the window's element list at (row, col).
ArrayBrowse& arrayBrowse(Dialog& dlg, double row, double col);

}  // namespace vivuz::gui
