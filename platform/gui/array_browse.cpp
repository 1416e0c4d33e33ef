/*
 * Shows a list of text rows held in memory as a read-only table inside a dialog. ArrayBrowse owns
 * the rows, the columns and the current row; the model keeps no copy and asks it for each cell the
 * view draws. A move made in the view arrives through moved(), while a move made by the program
 * goes through selectRow() and show(), which pushes the state back to the view. The current row is
 * counted from 0 inside and from 1 in the tracked variable and the start row. After the rows
 * change, refresh() has to run for the view to follow.
 */
#include "platform/gui/array_browse.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>

#include <algorithm>

#include "platform/gui/layout.h"
#include "platform/gui/table_view.h"

namespace vivuz::gui {

class ArrayModel : public QAbstractTableModel {
 public:
  ArrayModel(ArrayBrowse* b, QObject* parent) : QAbstractTableModel(parent), b_(b) {}
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : b_->rowCount(); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : b_->columnCount(); }

  QVariant data(const QModelIndex& i, int role) const override {
    // Bounds are checked against the live rows, since an index the view holds may be older than
    // the last change of the list.
    if (!i.isValid() || i.row() >= b_->rowCount() || i.column() >= b_->columnCount()) return {};
    const ArrayColumn& col = b_->columnAt(i.column());
    switch (role) {
      case Qt::DisplayRole: return qs(b_->cell(i.row(), i.column()));
      case Qt::FontRole: return col.font_.empty() ? QVariant() : QVariant(kitFont(col.font_));
      case Qt::ForegroundRole: {
        QColor c = paletteColor(col.color_.fg);
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
      }
      case Qt::BackgroundRole: {
        QColor c = paletteColor(col.color_.bg);
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
      }
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || section < 0 || section >= b_->columnCount()) return {};
    const ArrayColumn& col = b_->columnAt(section);
    if (role == Qt::DisplayRole) return qs(col.heading_);
    if (role == Qt::ToolTipRole && !col.tooltip_.empty()) return qtLines(col.tooltip_);
    return {};
  }

  // An empty reset is enough because the data lives in ArrayBrowse: it makes the view drop its
  // indexes and ask for counts and cells again.
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  ArrayBrowse* b_;
};

namespace {

// Turns Enter and a double click into ArrayBrowse::enter(). Enter is not passed on to QTableView;
// other keys are, so the arrows move the current row and reach moved() through the selection
// model.
class ArrayView : public QTableView {
 public:
  ArrayView(ArrayBrowse* b, QWidget* parent) : QTableView(parent), b_(b) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      b_->enter();
      return;
    }
    QTableView::keyPressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid()) return;
    // The row is made current first, so the select handler run by enter() finds the clicked row in
    // the tracked variable.
    b_->selectRow(i.row());
    b_->enter();
  }

 private:
  ArrayBrowse* b_;
};

}  // namespace

ArrayBrowse& arrayBrowse(Dialog& dlg, double row, double col) {
  return dlg.adopt(std::unique_ptr<ArrayBrowse>(new ArrayBrowse(dlg))).at(row, col);
}

ArrayBrowse::~ArrayBrowse() = default;

// Each column is allocated on its own, so the returned reference stays valid when later calls make
// the vector grow. The element is an index into a row's texts and need not match the column's
// position on screen.
ArrayColumn& ArrayBrowse::column(std::string heading, int element) {
  auto c = std::make_unique<ArrayColumn>();
  c->heading_ = std::move(heading);
  c->element_ = element;
  columns_.push_back(std::move(c));
  return *columns_.back();
}

ArrayBrowse& ArrayBrowse::rows(Rows list) {
  rows_ = std::move(list);
  // Keeps the current row inside the new list: row 7 becomes 2 when three rows remain, and an
  // empty list gives 0. The view is not touched here.
  cur_ = std::clamp(cur_, 0, std::max(0, rowCount() - 1));
  return *this;
}

std::string ArrayBrowse::cell(int row, int col) const {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return {};
  const auto& r = rows_[static_cast<std::size_t>(row)];
  const int e = columns_[static_cast<std::size_t>(col)]->element_;
  // Rows may differ in length; one without this element shows an empty cell.
  return e >= 0 && e < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(e)] : std::string();
}

QWidget* ArrayBrowse::create(QWidget* parent, Layout&) {
  // The view belongs to its Qt parent and the model to the view, so neither is deleted here.
  auto* view = new ArrayView(this, parent);
  auto* model = new ArrayModel(this, view);
  view->setModel(model);
  // Rows as high as the tallest column font needs; each column as wide as its characters.
  std::vector<std::string> columnFonts;
  for (const auto& c : columns_) columnFonts.push_back(c->font_);
  setUpTableView(*view, font_, columnFonts);
  view->horizontalHeader()->setStretchLastSection(true);
  // With the view as context object, Qt drops the connection when the view is destroyed.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
                   [this](const QModelIndex& now, const QModelIndex&) {
                     if (!syncing_ && now.isValid()) moved(now.row());
                   });
  view_ = view;
  model_ = model;
  widget_ = view;
  return view;
}

QSize ArrayBrowse::naturalSize(const Layout& lay) const { return QSize(lay.px(20), lay.py(8)); }

void ArrayBrowse::afterPlace() {
  // The start row counts from 1: 3 selects index 2, and 0 or less ends on the first row. This
  // replaces whatever row was current before placing.
  cur_ = std::clamp(start_ - 1, 0, std::max(0, rowCount() - 1));
  show();
}

void ArrayBrowse::moved(int row) {
  if (row < 0 || row >= rowCount()) return;
  cur_ = row;
  if (track_) *track_ = cur_ + 1;
}

// A column is as wide as its characters, and wider when its heading or a text it shows needs
// more room; it never shrinks, so no later text is cut.
int ArrayBrowse::columnWidth(int i) const {
  auto* view = static_cast<QTableView*>(view_.data());
  if (!view || i < 0 || i >= columnCount()) return 0;
  QFontMetrics hm(view->horizontalHeader()->font());
  const ArrayColumn& c = *columns_[static_cast<std::size_t>(i)];
  QFontMetrics fm(c.font_.empty() ? view->font() : kitFont(c.font_));
  // With a width of 10 characters of 7 pixels the text side gives 80; a heading 90 pixels wide
  // needs 106 and wins. The loop below then measures every row, so the cost grows with the list.
  int w = std::max(c.width_ * fm.averageCharWidth() + 10, hm.horizontalAdvance(qs(c.heading_)) + 16);
  for (int r = 0; r < rowCount(); ++r) w = std::max(w, fm.horizontalAdvance(qs(cell(r, i))) + 12);
  return w;
}

QRect ArrayBrowse::fitted(QRect r, const Layout&) const {
  auto* view = static_cast<QTableView*>(view_.data());
  if (!view) return r;
  int need = 2 * view->frameWidth();
  for (int i = 0; i < columnCount(); ++i) need += columnWidth(i);
  // The scroll bar of rows that do not all fit takes its width from the columns.
  const int rowH = std::max(1, view->verticalHeader()->defaultSectionSize());
  // For a height of 200, a header of 24, a frame of 1 and rows of 20 this is 174 / 20 = 8 full
  // rows, so a ninth row adds the scroll bar's width.
  const int shown = (r.height() - view->horizontalHeader()->sizeHint().height() - 2 * view->frameWidth()) / rowH;
  if (rowCount() > shown) need += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  // The rectangle is only ever widened; a wider one keeps its size.
  if (r.width() < need) r.setWidth(need);
  return r;
}

void ArrayBrowse::fitColumns() {
  auto* view = static_cast<QTableView*>(view_.data());
  if (!view) return;
  for (int i = 0; i < columnCount(); ++i) {
    const int w = columnWidth(i);
    if (static_cast<int>(widths_.size()) <= i) widths_.resize(static_cast<std::size_t>(i) + 1, 0);
    // widths_ remembers the widest need so far per column, which is what keeps a column from
    // shrinking when shorter rows arrive.
    if (w > widths_[static_cast<std::size_t>(i)]) {
      widths_[static_cast<std::size_t>(i)] = w;
      view->horizontalHeader()->resizeSection(i, w);
    }
  }
}

void ArrayBrowse::show() {
  auto* view = static_cast<QTableView*>(view_.data());
  auto* model = static_cast<ArrayModel*>(model_.data());
  // Set before the view is checked, so the caller's variable is right even when no view exists. 0
  // stands for an empty list.
  if (track_) *track_ = rows_.empty() ? 0 : cur_ + 1;
  if (!view || !model) return;
  // Setting the current index below fires currentChanged; the flag keeps that from being taken as
  // a move by the user. It must be cleared on every way out after this point.
  syncing_ = true;
  model->reset();
  fitColumns();
  if (!rows_.empty()) {
    // The index is made after the reset, because a reset invalidates earlier ones.
    QModelIndex i = model->index(cur_, 0);
    view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(i);
  }
  syncing_ = false;
}

bool ArrayBrowse::selectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  cur_ = row;
  show();
  return true;
}

void ArrayBrowse::down(int n) {
  // Stops at the last row: with 5 rows and index 3, down(4) ends on index 4.
  if (!rows_.empty()) selectRow(std::min(rowCount() - 1, cur_ + n));
}

void ArrayBrowse::up(int n) {
  if (!rows_.empty()) selectRow(std::max(0, cur_ - n));
}

void ArrayBrowse::enter() {
  if (!rows_.empty() && onSelect_) onSelect_();
}

void ArrayBrowse::refresh() {
  Element::refresh();
  // The list may have become shorter since the last show(), so the current row is brought back
  // into range before it is selected.
  cur_ = std::clamp(cur_, 0, std::max(0, rowCount() - 1));
  show();
}

}  // namespace vivuz::gui
