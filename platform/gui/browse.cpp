/*
 * Shows the records of a work area as a table while holding only about one screen of rows in
 * memory. Cursor moves inside the screen change an index; moves past its edge walk the area with
 * skip and read rows again, after which show() hands the result to the Qt model, the selection and
 * the scroll bar. The row buffer, the cursor line cur_, the area's current record and the
 * estimated place pos_ are shared state, and a finished move leaves the area on the record under
 * the cursor. An edit runs from the delegate through the model to writeCell(), which calls the
 * column's setter and reads the row again. Fonts, colours and footings are read once in create(),
 * so they must be set before it; afterPlace() makes the first fill when the size is known.
 */
#include "platform/gui/browse.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/fields.h"
#include "platform/gui/layout.h"
#include "platform/gui/title_bar.h"

namespace vivuz::gui {

// ---- Model: the rows on screen. ----

class BrowseModel : public QAbstractTableModel {
 public:
  BrowseModel(Browse* b, QObject* parent) : QAbstractTableModel(parent), b_(b) {}
  // A valid parent means the children of a cell; a table has none, so the answer there must be 0.
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : b_->rowCount(); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : b_->columnCount(); }

  QVariant data(const QModelIndex& i, int role) const override {
    // The row's cells are indexed by column, which holds because readRow() stores one entry per
    // column. A column added after the rows were read has no entry until the next fill.
    if (!i.isValid() || i.row() >= b_->rowCount() || i.column() >= b_->columnCount()) return {};
    const auto& row = b_->rows_[static_cast<size_t>(i.row())];
    const auto& col = *b_->columns_[static_cast<size_t>(i.column())];
    switch (role) {
      // A number shows its digits, right-aligned, without the blanks that pad it to its width; a
      // text without the blanks that pad it to its field's length.
      case Qt::DisplayRole: {
        const std::string& cell = row.cells[static_cast<size_t>(i.column())];
        return qs(col.isNumber() ? allTrim(cell) : col.fieldType_ == 'C' ? trim(cell) : cell);
      }
      case Qt::EditRole: {
        const std::string& cell = row.cells[static_cast<size_t>(i.column())];
        return qs(col.isNumber() ? allTrim(cell) : trim(cell));
      }
      case Qt::ForegroundRole: {
        QColor c = paletteColor(row.colors[static_cast<size_t>(i.column())].fg);
        // An empty variant leaves the colour to the view's palette, where create() put the colours
        // of the rows and of the cursor.
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
      }
      case Qt::BackgroundRole: {
        QColor c = paletteColor(row.colors[static_cast<size_t>(i.column())].bg);
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
      }
      case Qt::TextAlignmentRole: return static_cast<int>(col.align_);
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || section < 0 || section >= b_->columnCount()) return {};
    const auto& col = *b_->columns_[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return qs(col.heading_);
    if (role == Qt::ToolTipRole && !col.tooltip_.empty()) return qtLines(col.tooltip_);
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& i) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!i.isValid() || !b_->editable_) return f;
    const auto& col = *b_->columns_[static_cast<size_t>(i.column())];
    // Without a setter a column is never editable. The protection is asked anew on each call and
    // is given no row, so its answer can change from one call to the next.
    if (col.set_ && !(col.protect_ && col.protect_())) f |= Qt::ItemIsEditable;
    return f;
  }

  bool setData(const QModelIndex& i, const QVariant& v, int role) override {
    if (role != Qt::EditRole || !i.isValid()) return false;
    // True says only that the text was passed on. The setter reports its own failures, and
    // writeCell() reads the row again, so the cell shows what the area holds and not what was
    // typed.
    b_->writeCell(i.row(), i.column(), us(v.toString()));
    return true;
  }

  void reset() {
    beginResetModel();
    endResetModel();
  }
  void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }

 private:
  Browse* b_;
};

// ---- Cell editor: the rules of the column's field. ----

class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(Browse* b, QObject* parent) : QStyledItemDelegate(parent), b_(b) {
    // The pointer is cleared as soon as closing is announced, since Qt may destroy the widget
    // later. Made in the constructor, this connection runs before the one create() adds, so
    // openEditor() is already null when the post-edit action runs.
    QObject::connect(this, &QAbstractItemDelegate::closeEditor, this, [this] { open_ = nullptr; });
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& i) const override {
    auto* e = new QLineEdit(parent);
    const BrowseColumn& col = b_->columnAt(i.column());
    // A column of computed values has field type 0 and gets a plain line editor without entry
    // rules.
    if (col.fieldType_) guardEntry(e, {col.fieldType_, col.fieldLen_, col.fieldDec_});
    // The event filter sees only the widget, not the model index, so the column number travels
    // with the editor.
    e->setProperty(kColumn, i.column());
    open_ = e;
    return e;
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& i) const override {
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e) return QStyledItemDelegate::setModelData(editor, model, i);
    model->setData(i, typed(e), Qt::EditRole);
  }

  void destroyEditor(QWidget* editor, const QModelIndex& i) const override {
    if (editor == open_) open_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, i);
  }

  QWidget* openEditor() const { return open_; }

  // Stores what the open editor holds (keep) or drops it, and closes the editor.
  void finish(bool keep) {
    // Committing runs the column's setter, which may itself refresh the browse and so close this
    // editor. The guarded copy is therefore tested again before the editor is closed.
    QPointer<QWidget> e = open_;
    if (!e) return;
    if (keep) emit commitData(e);
    if (e) emit closeEditor(e, keep ? NoHint : RevertModelCache);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* ev) override {
    auto* e = qobject_cast<QLineEdit*>(o);
    if (e && e == open_ && ev->type() == QEvent::KeyPress) {
      const int k = static_cast<QKeyEvent*>(ev)->key();
      if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab) {
        // A value the field cannot hold: the user stays in the cell, told why.
        if (b_->refused(e->property(kColumn).toInt(), us(typed(e)), e)) return true;
        // Handled here because Qt's own delegate would answer Tab by opening the editor of the
        // next cell. Closing without a hint leaves the cursor where it is.
        finish(true);
        return true;
      }
    }
    // Leaving the cell for another control of the window stores it as Enter would, or keeps
    // the user in it.
    if (e && e == open_ && ev->type() == QEvent::FocusOut) {
      // Switching to another window or opening a popup is not leaving the cell, so the text is not
      // judged then. For a refused text the event stops here; passed on, it would let Qt commit
      // the text and close the editor.
      const auto reason = static_cast<QFocusEvent*>(ev)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
          b_->refused(e->property(kColumn).toInt(), us(typed(e)), e)) {
        backInto(e);
        return true;
      }
    }
    // A text that fits is stored by Qt's delegate here, as it commits and closes on loss of focus.
    // Escape also goes this way and drops the text.
    return QStyledItemDelegate::eventFilter(o, ev);
  }

 private:
  // Browse::keepEdit() reads this property by the same literal name, so the two must change
  // together.
  static constexpr const char* kColumn = "vivuzColumn";
  // A date's text with the blanks of its mask, as an entry field reads it.
  static QString typed(const QLineEdit* e) { return e->inputMask().isEmpty() ? e->text() : e->displayText(); }
  Browse* b_;
  // Mutable because Qt declares createEditor and destroyEditor const, and both must update it.
  mutable QPointer<QWidget> open_;
};

// ---- View: keys, wheel and clicks move the browse, not Qt's own scrolling. ----

class BrowseView : public QTableView {
 public:
  BrowseView(Browse* b, QWidget* parent) : QTableView(parent), b_(b) {}

 protected:
  // The handled keys return without calling the base class, which knows only the loaded rows and
  // would stop at the last of them. Other keys, such as Left, Right and plain Home, still move the
  // current cell in Qt, and the currentChanged connection made in create() tells the browse.
  void keyPressEvent(QKeyEvent* e) override {
    bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
      case Qt::Key_Down: b_->down(); return;
      case Qt::Key_Up: b_->up(); return;
      case Qt::Key_PageDown: ctrl ? b_->goBottom() : b_->pageDown(); return;
      case Qt::Key_PageUp: ctrl ? b_->goTop() : b_->pageUp(); return;
      case Qt::Key_Home:
        if (ctrl) {
          b_->goTop();
          return;
        }
        break;
      case Qt::Key_End:
        if (ctrl) {
          b_->goBottom();
          return;
        }
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (state() != QAbstractItemView::EditingState) {
          b_->enter();
          return;
        }
        break;
      default: break;
    }
    QTableView::keyPressEvent(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    b_->wheel(e->angleDelta().y());
    e->accept();
  }
  void resizeEvent(QResizeEvent* e) override {
    QTableView::resizeEvent(e);
    // Before the view is visible capacity() works from an estimated height, so both the first show
    // and each resize must check the number of rows again.
    b_->resized();
  }
  void showEvent(QShowEvent* e) override {
    QTableView::showEvent(e);
    b_->resized();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // The base class is not called. The cursor moves to the clicked row first, because enter()
    // acts on cur_ and curCol_; a double click below the last row does nothing.
    QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid()) {
      b_->rowClicked(i.row(), i.column());
      b_->enter();
    }
  }

 private:
  Browse* b_;
};

namespace {

// The scroll bar's positions: the thumb at 0 stands on the first row of the order, at
// kThumbRange on the last.
constexpr int kThumbRange = 1000;

// The wheel over the scroll bar moves the browse as over its rows.
class BrowseBar : public QScrollBar {
 public:
  BrowseBar(std::function<void(int)> wheel, QWidget* parent)
      : QScrollBar(Qt::Vertical, parent), wheel_(std::move(wheel)) {}

 protected:
  void wheelEvent(QWheelEvent* e) override {
    wheel_(e->angleDelta().y());
    e->accept();
  }

 private:
  std::function<void(int)> wheel_;
};

// The footings under the columns.
class Footer : public QWidget {
 public:
  Footer(Browse* b, QTableView* view, QWidget* parent) : QWidget(parent), b_(b), view_(view) {
    setFixedHeight(fontMetrics().height() + 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    int left = view_->frameWidth() + (view_->verticalHeader()->isVisible() ? view_->verticalHeader()->width() : 0);
    for (int c = 0; c < b_->columnCount(); ++c) {
      // The header's viewport position takes horizontal scrolling into account, so a footing stays
      // under its column.
      int x = left + view_->horizontalHeader()->sectionViewportPosition(c);
      int w = view_->horizontalHeader()->sectionSize(c);
      // The width reaches to the right edge of the footer when that is further than the column. At
      // x = 40 with a column of 50 in a footer of 300, the text gets 260 - 3 = 257 pixels, so a
      // long total runs on instead of being cut.
      p.drawText(QRect(x + 3, 0, std::max(w, width() - x) - 3, height()), Qt::AlignLeft | Qt::AlignVCenter,
                 qs(b_->columnAt(c).footingText()));
    }
  }

 private:
  Browse* b_;
  QTableView* view_;
};

// Turns a field value into cell text. A memo gives only its first line ("a\r\nb" shows as "a"), a
// number is formatted to the field's length and decimals, an empty date becomes ten blanks, the
// length of "dd.mm.yyyy", and a value of another kind gives an empty text.
std::string formatValue(const db::Value& v, const db::FieldDef& f) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (f.type != 'M') return *s;
    auto nl = s->find_first_of("\r\n");
    return nl == std::string::npos ? *s : s->substr(0, nl);
  }
  if (const auto* n = std::get_if<double>(&v)) return str(*n, f.len, f.dec);
  if (const auto* d = std::get_if<Date>(&v)) return d->empty() ? space(10) : d->str();
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "T" : "F";
  return {};
}

}  // namespace

// ---- Browse ----

Browse::~Browse() = default;

Browse& Dialog::browse(double row, double col, db::WorkArea& area) {
  return adopt(std::unique_ptr<Browse>(new Browse(*this, area))).at(row, col);
}

// The columns are held by pointer, so the returned reference stays valid while further columns are
// added.
BrowseColumn& Browse::column(std::string heading, TextFn value) {
  auto c = std::make_unique<BrowseColumn>();
  c->heading_ = std::move(heading);
  c->value_ = std::move(value);
  columns_.push_back(std::move(c));
  return *columns_.back();
}

// Both the getter and the setter work on the area's current record, so the caller must place the
// area first, as readRow() and writeCell() rely on. A name the area does not have is taken as a
// text field of length 10. The area is captured by pointer and must outlive the browse.
BrowseColumn& Browse::field(std::string heading, std::string name) {
  db::WorkArea* a = area_;
  name = upper(name);
  db::FieldDef def{name, 'C', 10, 0};
  for (const auto& f : a->fields())
    if (f.name == name) def = f;
  auto& c = column(std::move(heading), [a, def] { return formatValue(a->get(def.name), def); });
  c.fieldType_ = def.type;
  c.fieldLen_ = def.len;
  c.fieldDec_ = def.dec;
  if (def.type == 'N') c.align(Qt::AlignRight | Qt::AlignVCenter);
  c.set([this, a, def](const std::string& text) {
    // A value that does not fit the field is never stored as another one.
    std::optional<db::Value> typed = fieldValue(def.type, def.len, def.dec, text);
    if (!typed) {
      refuse(view_, entryProblem(def.type, def.len, def.dec, text).value_or(refusal::kNumberTooWide));
      return;
    }
    const db::Value& v = *typed;
    // Comparing first keeps an edit closed without a change from causing a write.
    if (a->get(def.name) == v) return;  // the same value writes nothing
    db::Result r = a->put(def.name, v);
    if (!r) C_GRESKA(r.message, "Greška");
  });
  return c;
}

// Takes effect only when called before create(), where the palette is built.
Browse& Browse::colors(ColorPair rows, ColorPair cursor) {
  rowColors_ = rows;
  cursorColors_ = cursor;
  return *this;
}

QWidget* Browse::create(QWidget* parent, Layout& lay) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* view = new BrowseView(this, box);
  auto* model = new BrowseModel(this, view);
  // The model and the delegate must be set before the connections below: the selection model comes
  // into being with the model, and itemDelegate() must already return ours.
  view->setModel(model);
  auto* delegate = new CellDelegate(this, view);
  view->setItemDelegate(delegate);
  delegate_ = delegate;
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  // Editing starts only through enter(), so no click or key can bypass the pre-edit action and the
  // protection of the column.
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Qt's own bar would measure only the loaded rows; the separate bar beside the view stands for
  // the whole order.
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->verticalHeader()->hide();
  view->setWordWrap(false);
  view->horizontalHeader()->setHighlightSections(false);
  view->horizontalHeader()->setSectionsClickable(true);
  if (!font_.empty()) view->setFont(kitFont(font_));
  QFontMetrics fm(view->font());
  // All rows have this one height, and capacity() divides by it to find how many fit.
  view->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
  view->verticalHeader()->setMinimumSectionSize(fm.height() + 2);
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, view, [this](int c) {
    if (c >= 0 && c < columnCount() && columns_[static_cast<size_t>(c)]->headingClick_)
      columns_[static_cast<size_t>(c)]->headingClick_();
  });
  // Catches cursor moves made by Qt itself, such as a click or the Left key. show() sets the
  // current cell too, and syncing_ keeps that from coming back as a click.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
                   [this](const QModelIndex& now, const QModelIndex&) {
                     if (!syncing_ && now.isValid()) rowClicked(now.row(), now.column());
                   });
  // Runs after a dropped edit as well as a stored one, since both end by closing the editor.
  QObject::connect(view->itemDelegate(), &QAbstractItemDelegate::closeEditor, view, [this] {
    if (postEdit_) postEdit_();
  });
  // Colours of the rows and of the cursor.
  QPalette pal = view->palette();
  QColor fg = paletteColor(rowColors_.fg), bg = paletteColor(rowColors_.bg);
  if (fg.isValid()) pal.setColor(QPalette::Text, fg);
  if (bg.isValid()) pal.setColor(QPalette::Base, bg);
  QColor hbg = paletteColor(cursorColors_.bg);
  // A cursor text colour of 0 means the rows' background colour, which gives inverted text. If
  // that colour is invalid too, the palette keeps its own.
  QColor hfg = cursorColors_.fg == 0 ? bg : paletteColor(cursorColors_.fg);
  if (hbg.isValid()) pal.setColor(QPalette::Highlight, hbg);
  if (hfg.isValid()) pal.setColor(QPalette::HighlightedText, hfg);
  view->setPalette(pal);

  auto* bar = new BrowseBar([this](int delta) { wheel(delta); }, box);
  bar->setRange(0, kThumbRange);
  bar->setPageStep(kThumbRange / 10);
  // Each bar action is turned into a move of the browse, because the bar's value is only an
  // estimate and cannot name a row.
  QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this, bar](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: down(); break;
      case QAbstractSlider::SliderSingleStepSub: up(); break;
      case QAbstractSlider::SliderPageStepAdd: pageDown(); break;
      case QAbstractSlider::SliderPageStepSub: pageUp(); break;
      case QAbstractSlider::SliderToMinimum: goTop(); break;
      case QAbstractSlider::SliderToMaximum: goBottom(); break;
      case QAbstractSlider::SliderMove:
        // The thumb being dragged follows the mouse; the drop decides where the browse goes.
        if (bar->isSliderDown()) return;
        break;
      default: break;
    }
    // The bar sets its own value after this handler: put the thumb where the browse stands.
    QTimer::singleShot(0, bar, [this] { show(); });
  });
  QObject::connect(bar, &QScrollBar::sliderReleased, bar, [this, bar] {
    // Only the drop moves the browse: a thumb left at 250 asks for the row 0.25 of the way down.
    jumpTo(static_cast<double>(bar->sliderPosition()) / kThumbRange);
  });
  grid->addWidget(view, 0, 0);
  grid->addWidget(bar, 0, 1);
  // Whether there is a footer is decided here once, so a footing given to a column later adds none
  // if no column had one.
  bool footings = std::any_of(columns_.begin(), columns_.end(), [](const auto& c) { return !c->footing_.empty(); });
  if (footings) {
    auto* foot = new Footer(this, view, box);
    grid->addWidget(foot, 1, 0, 1, 2);
    footer_ = foot;
  }
  box->setFocusPolicy(Qt::StrongFocus);
  box->setFocusProxy(view);
  view_ = view;
  model_ = model;
  scroll_ = bar;
  widget_ = box;
  (void)lay;
  return box;
}

QSize Browse::naturalSize(const Layout& lay) const { return QSize(lay.px(60), lay.py(12)); }

void Browse::afterPlace() {
  // The layout must be applied at once, or capacity() in fill() would measure the view at its old
  // height.
  if (widget_ && widget_->layout()) widget_->layout()->activate();
  posKnown_ = false;
  settle();
  fill(0);
}

// A wheel notch is 120 units and moves three rows, so -240 gives down(6). The division drops the
// rest: a single delta under 120 moves nothing.
void Browse::wheel(int angleDelta) {
  int steps = angleDelta / 120;
  if (steps > 0) up(3 * steps);
  else if (steps < 0) down(-3 * steps);
}

void Browse::jumpTo(double share) {
  db::WorkArea& a = *area_;
  db::ReadView view(a);
  const long total = a.lastRec();
  // The ends go through goTop() and goBottom(), which find the first and last row exactly and not
  // by estimate.
  if (share <= 0 || total <= 1) return goTop();
  if (share >= 1) return goBottom();
  // The row about `share` of the way down, walked to from the nearer end of the order (the
  // count of rows includes hidden ones, so the place is approximate).
  const long target = std::lround(share * static_cast<double>(total - 1));
  // With 1001 records a share of 0.25 gives target 250. Without an order that is simply record
  // 251; with one, the area skips 250 rows from the top, while target 750 is reached by skipping
  // 250 back from the bottom, so at most half the order is walked.
  if (a.order() == 0) {
    a.goTo(target + 1);
  } else if (target <= (total - 1) / 2) {
    a.goTop();
    a.skip(target);
  } else {
    a.goBottom();
    a.skip(-(total - 1 - target));
  }
  // The walk may end on a hidden record or past the end, so the area is settled before it is read.
  // The place is set before fill(), because fill() ends in show(), which works out the thumb from
  // it.
  settle();
  pos_ = target;
  posKnown_ = true;
  fill(cur_);
}

int Browse::thumbValue() {
  const long rows = rowCount();
  if (rows == 0) return 0;
  const long total = std::max(area_->lastRec(), rows);
  // The first or the last row of the order on screen tells where the cursor stands.
  if (atTop_) {
    pos_ = cur_;
    posKnown_ = true;
  } else if (atBottom_) {
    pos_ = total - rows + cur_;
    posKnown_ = true;
  }
  // With the whole list on screen the rows shown are the true count. Counting hidden records here
  // would keep the thumb from reaching the end.
  const long last = atTop_ && atBottom_ ? rows - 1 : total - 1;
  // The middle is the answer when the place is unknown and an order is active, since the record
  // number then says nothing about it.
  double share = 0.5;
  if (last <= 0) share = 0;
  else if (posKnown_) share = static_cast<double>(pos_) / static_cast<double>(last);
  else if (area_->order() == 0) share = static_cast<double>(area_->recNo() - 1) / static_cast<double>(last);
  return std::clamp(static_cast<int>(std::lround(share * kThumbRange)), 0, kThumbRange);
}

// Only whole rows count: a viewport of 210 pixels with rows of 20 gives 10. The result is at least
// 1, also before the view exists, so the fill loops and the anchor's range stay valid.
int Browse::capacity() const {
  auto* view = static_cast<QTableView*>(view_.data());
  if (!view) return 1;
  int rowH = std::max(1, view->verticalHeader()->defaultSectionSize());
  if (view->isVisible()) return std::max(1, view->viewport()->height() / rowH);
  // Not shown yet: the view's height less its heading and frame.
  int h = view->height();
  if (widget_ && h <= 0) h = widget_->height() - (footer_ ? footer_->height() : 0);
  int avail = h - view->horizontalHeader()->sizeHint().height() - 2 * view->frameWidth();
  return std::max(1, avail / rowH);
}

// Reads the record the area stands on; the column functions take no argument, so the caller must
// place the area first. Cells and colours get one entry per column, in column order, and the
// lookups by column depend on that.
Browse::Row Browse::readRow() {
  Row r;
  r.rec = area_->recNo();
  for (const auto& c : columns_) {
    r.cells.push_back(c->value_ ? c->value_() : std::string());
    r.colors.push_back(c->color_ ? c->color_() : ColorPair{});
  }
  return r;
}

void Browse::settle() {
  db::WorkArea& a = *area_;
  if (a.eof()) {
    a.goBottom();
    return;
  }
  // The current record may be hidden (deleted, filtered out): stand on the next visible one.
  a.skip(-1);
  if (a.bof()) a.goTop();
  else a.skip(1);
  if (a.eof()) a.goBottom();
}

// Reads a screen around the area's current record and tries to put that record on line `anchor`.
// Near either end of the order the record lands on another line, so the screen stays full where
// there are rows enough. The area must stand on a visible record or at the end, which here means
// an empty list.
void Browse::fill(int anchor) {
  db::WorkArea& a = *area_;
  db::ReadView view(a);
  rows_.clear();
  const int n = capacity();
  if (a.eof()) {
    cur_ = 0;
    atTop_ = atBottom_ = true;
    show();
    return;
  }
  const long current = a.recNo();
  anchor = std::clamp(anchor, 0, n - 1);
  int above = 0;
  atTop_ = false;
  for (; above < anchor; ++above) {
    a.skip(-1);
    if (a.bof()) {
      atTop_ = true;
      break;
    }
  }
  if (!atTop_) {
    // Looks one row above the screen to learn whether the first line is the top of the order, and
    // steps forward again only if there was such a row.
    a.skip(-1);
    atTop_ = a.bof();
    if (!atTop_) a.skip(1);
  }
  for (int i = 0; i < n && !a.eof(); ++i) {
    rows_.push_back(readRow());
    a.skip(1);
  }
  atBottom_ = a.eof();
  // Near the end: fill the screen from above.
  while (static_cast<int>(rows_.size()) < n && !atTop_ && !rows_.empty()) {
    a.goTo(rows_.front().rec);
    a.skip(-1);
    if (a.bof()) {
      atTop_ = true;
      break;
    }
    rows_.insert(rows_.begin(), readRow());
  }
  cur_ = 0;
  // The cursor is found by record number, because rows put in front have shifted the lines.
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (rows_[static_cast<size_t>(i)].rec == current) cur_ = i;
  // Reading left the area elsewhere; the caller and the column functions expect it on the cursor's
  // record.
  a.goTo(current);
  show();
}

void Browse::fitColumns() {
  // A column is as wide as the window says (never narrower than its heading), else as its
  // heading or its field, whichever is wider: a text field by its length in wide letters, a number by its width in digits, a
  // date as "dd.mm.yyyy". A column of computed values (or a memo) is as wide as the longest
  // value it has shown, counted in wide letters. Columns only grow, so no later row is cut.
  auto* view = static_cast<QTableView*>(view_.data());
  if (!view) return;
  QFontMetrics fm(view->font());
  QFontMetrics hm(view->horizontalHeader()->font());
  const int wide = std::max(fm.horizontalAdvance(QChar('W')), fm.horizontalAdvance(QChar('M')));
  const int digit = fm.horizontalAdvance(QChar('0'));
  const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 4;
  widths_.resize(columns_.size(), 0);
  for (int c = 0; c < columnCount(); ++c) {
    const auto& col = *columns_[static_cast<size_t>(c)];
    int w;
    if (col.width_ > 0) {
      w = std::max(col.width_ * fm.averageCharWidth() + 10, hm.horizontalAdvance(qs(col.heading_)) + 16);
      // A number or a date cut short would read as another one; a column given at least the
      // length of its text field shows every value of it whole.
      const bool whole = col.isNumber() || col.fieldType_ == 'D' || (col.fieldType_ == 'C' && col.fieldLen_ <= col.width_);
      if (whole)
        for (const auto& r : rows_)
          w = std::max(w, fm.horizontalAdvance(qs(allTrim(r.cells[static_cast<size_t>(c)]))) + margin);
    } else {
      // For a number of length 8 with digits 7 pixels wide and a margin of 10, the value needs 66;
      // a heading of 90 pixels needs 106 and wins.
      w = hm.horizontalAdvance(qs(col.heading_)) + 16;
      int value = 0;
      switch (col.fieldType_) {
        case 'C': value = col.fieldLen_ * wide; break;
        case 'N':
        case 'F': value = col.fieldLen_ * digit; break;
        case 'D': value = fm.horizontalAdvance(QStringLiteral("00.00.0000")); break;
        case 'L': value = wide; break;
        default:
          for (const auto& r : rows_)
            value = std::max(value, static_cast<int>(charLen(r.cells[static_cast<size_t>(c)])) * wide);
          break;
      }
      w = std::max(w, value + margin);
    }
    // The comparison is with the last computed width and not with the section's present one, so a
    // width the user dragged stands until a wider value needs more.
    if (w > widths_[static_cast<size_t>(c)]) {
      widths_[static_cast<size_t>(c)] = w;
      view->horizontalHeader()->resizeSection(c, w);
    }
  }
}

void Browse::show() {
  auto* view = static_cast<QTableView*>(view_.data());
  auto* model = static_cast<BrowseModel*>(model_.data());
  if (!view || !model) return;
  // While this is set, currentChanged is not taken for a click and resized() returns at once, so
  // the reset and the wider columns cannot start another fill from inside this one.
  syncing_ = true;
  model->reset();
  fitColumns();
  if (!rows_.empty()) {
    curCol_ = std::clamp(curCol_, 0, std::max(0, columnCount() - 1));
    QModelIndex i = model->index(cur_, curCol_);
    // The model reset has dropped the current cell and the selection, so both are set again from
    // cur_ and curCol_.
    view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  syncing_ = false;
  auto* bar = static_cast<QScrollBar*>(scroll_.data());
  // A thumb held by the user is left alone, or it would jump away from the mouse.
  if (bar && !bar->isSliderDown()) {
    const int v = thumbValue();
    QSignalBlocker block(bar);
    bar->setValue(v);
  }
  if (footer_) footer_->update();
}

void Browse::resized() {
  if (!view_ || syncing_) return;
  if (static_cast<int>(rows_.size()) == capacity()) return;
  if (rows_.size() < static_cast<size_t>(capacity()) && atTop_ && atBottom_) return;
  if (rows_.empty()) return;
  area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
  fill(cur_);
}

long Browse::recordAt(int row) const {
  return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)].rec : 0;
}

std::string Browse::cell(int row, int col) const {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return {};
  return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
}

ColorPair Browse::cellColor(int row, int col) const {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return {};
  return rows_[static_cast<size_t>(row)].colors[static_cast<size_t>(col)];
}

// Steps inside the screen change only the index. From the last line the area is placed on the
// cursor's record and moved one on, and fill() puts the new row on the last line, so the list
// scrolls by one.
void Browse::down(int n) {
  for (int i = 0; i < n && !rows_.empty(); ++i) {
    if (cur_ + 1 < rowCount()) {
      ++cur_;
      ++pos_;
      continue;
    }
    // Earlier steps of this loop did not move the area, so it must be placed here before it skips.
    area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
    area_->skip(1);
    if (area_->eof()) break;
    ++pos_;
    fill(capacity() - 1);
  }
  // Also brings the area back from the end when the loop stopped there.
  if (!rows_.empty()) area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
  show();
}

void Browse::up(int n) {
  for (int i = 0; i < n && !rows_.empty(); ++i) {
    if (cur_ > 0) {
      --cur_;
      --pos_;
      continue;
    }
    area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
    area_->skip(-1);
    if (area_->bof()) break;
    --pos_;
    fill(0);
  }
  if (!rows_.empty()) area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
  show();
}

void Browse::pageDown() {
  if (rows_.empty()) return;
  // The first press only takes the cursor to the last line; the next one, from there, reads a new
  // screen.
  if (cur_ + 1 < rowCount()) {
    pos_ += rowCount() - 1 - cur_;
    cur_ = rowCount() - 1;
    area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
    show();
    return;
  }
  db::ReadView view(*area_);
  db::WorkArea& a = *area_;
  const int n = capacity();
  // The next screen, read forward once from the row after the last one shown, the cursor on
  // its last row.
  a.goTo(rows_.back().rec);
  a.skip(1);
  std::vector<Row> got;
  while (static_cast<int>(got.size()) < n && !a.eof()) {
    got.push_back(readRow());
    a.skip(1);
  }
  // A full page moves the cursor by exactly one screen: with 10 lines, from place 9 to 19. If
  // fewer rows are left this overshoots, but the fill below reaches the bottom and thumbValue()
  // then sets the place anew.
  pos_ += capacity();
  if (static_cast<int>(got.size()) == n) {
    rows_ = std::move(got);
    // The screen just left lies above, so this one cannot be at the top.
    atTop_ = false;
    atBottom_ = a.eof();
    cur_ = n - 1;
    a.goTo(rows_.back().rec);
    show();
    return;
  }
  // Fewer rows than a screen are left: the last screen, the cursor on the last row.
  a.goBottom();
  fill(capacity() - 1);
}

void Browse::pageUp() {
  if (rows_.empty()) return;
  db::ReadView view(*area_);
  if (cur_ > 0) {
    pos_ -= cur_;
    cur_ = 0;
    area_->goTo(rows_[0].rec);
    show();
    return;
  }
  area_->goTo(rows_[0].rec);
  // A skip past the top ends on the first row. The place may then go negative, 4 - 10 = -6, until
  // fill() finds the top and thumbValue() sets it to the cursor's line.
  area_->skip(-capacity());
  pos_ -= capacity();
  fill(0);
}

// No place is set here, because fill() marks the top as reached and thumbValue() derives it from
// that; goBottom() relies on the bottom in the same way.
void Browse::goTop() {
  area_->goTop();
  fill(0);
}

void Browse::goBottom() {
  area_->goBottom();
  fill(capacity() - 1);
}

bool Browse::selectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  pos_ += row - cur_;
  cur_ = row;
  area_->goTo(rows_[static_cast<size_t>(row)].rec);
  show();
  return true;
}

bool Browse::selectColumn(int col) {
  if (col < 0 || col >= columnCount()) return false;
  curCol_ = col;
  show();
  return true;
}

// Does not call show(): Qt has already moved its current cell, and a model reset would come in the
// middle of its handling of the click.
void Browse::rowClicked(int row, int col) {
  if (row < 0 || row >= rowCount()) return;
  pos_ += row - cur_;
  cur_ = row;
  curCol_ = col;
  area_->goTo(rows_[static_cast<size_t>(row)].rec);
}

bool Browse::editCell(const std::string& text) {
  if (!editable_ || rows_.empty()) return false;
  if (preEdit_) preEdit_();
  // Tested again because the pre-edit action may have moved or refreshed the browse and left it
  // empty.
  if (rows_.empty()) return false;
  const auto& col = *columns_[static_cast<size_t>(curCol_)];
  if (!col.set_ || (col.protect_ && col.protect_())) return false;
  if (refused(curCol_, text, view_)) return false;
  writeCell(cur_, curCol_, text);
  // Called here directly, since no editor is opened whose closing would run it. True means the
  // text was handed to the setter, not that the area stored it.
  if (postEdit_) postEdit_();
  return true;
}

bool Browse::fits(int col, const std::string& text) const {
  if (col < 0 || col >= columnCount()) return false;
  const BrowseColumn& c = *columns_[static_cast<size_t>(col)];
  // A column without a field type takes every text; its setter alone decides.
  return !c.fieldType_ || fieldValue(c.fieldType_, c.fieldLen_, c.fieldDec_, text).has_value();
}

// True means the text was refused and the user has been told why, so the caller must not store it.
bool Browse::refused(int col, const std::string& text, QWidget* at) const {
  if (fits(col, text)) return false;
  const BrowseColumn* c = col >= 0 && col < columnCount() ? columns_[static_cast<size_t>(col)].get() : nullptr;
  std::optional<std::string> why;
  if (c && c->fieldType_) why = entryProblem(c->fieldType_, c->fieldLen_, c->fieldDec_, text);
  refuse(at, why.value_or(refusal::kNumberTooWide));
  return true;
}

// True when no editor is left to settle, also if none was open. On false the editor stays open
// with its text and has the focus again. A masked entry is read with its blanks, as the delegate
// reads it.
bool Browse::keepEdit() {
  auto* e = qobject_cast<QLineEdit*>(cellEditor());
  if (!e) return true;
  const QString shown = e->inputMask().isEmpty() ? e->text() : e->displayText();
  if (refused(e->property("vivuzColumn").toInt(), us(shown), e)) {
    e->setFocus(Qt::OtherFocusReason);
    return false;
  }
  endEdit(true);
  return true;
}

QWidget* Browse::cellEditor() const {
  auto* d = static_cast<CellDelegate*>(delegate_.data());
  return d ? d->openEditor() : nullptr;
}

void Browse::endEdit(bool keep) {
  if (auto* d = static_cast<CellDelegate*>(delegate_.data())) d->finish(keep);
}

void Browse::enter() {
  if (rows_.empty()) return;
  if (!editable_) {
    if (onSelect_) onSelect_();
    return;
  }
  if (preEdit_) preEdit_();
  if (rows_.empty()) return;
  // The column is looked up only after the pre-edit action, which may have changed curCol_.
  const auto& col = *columns_[static_cast<size_t>(curCol_)];
  if (!col.set_ || (col.protect_ && col.protect_())) return;
  auto* view = static_cast<QTableView*>(view_.data());
  auto* model = static_cast<BrowseModel*>(model_.data());
  if (view && model) view->edit(model->index(cur_, curCol_));
}

void Browse::writeCell(int row, int col, const std::string& text) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
  const auto& c = *columns_[static_cast<size_t>(col)];
  if (!c.set_) return;
  // The setter writes to the area's current record, so the area goes to the edited row first and
  // back to the cursor's row at the end.
  area_->goTo(rows_[static_cast<size_t>(row)].rec);
  c.set_(text);
  // The whole row is read again, since other columns may be computed from the changed field. The
  // row keeps its line even if the change moves it in the order; a refresh shows the new place.
  rows_[static_cast<size_t>(row)] = readRow();
  area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
  // Only this row is announced as changed; a reset would also drop the current cell.
  if (auto* model = static_cast<BrowseModel*>(model_.data())) model->rowChanged(row);
}

void Browse::refresh() {
  Element::refresh();
  if (!view_) return;
  // The rows are read again: what is being typed in a cell is stored first.
  endEdit(true);
  settle();
  // An action that moved the area to a row off the screen leaves its place in the order unknown.
  if (!rows_.empty() && !area_->eof()) {
    const long now = area_->recNo();
    auto on = std::find_if(rows_.begin(), rows_.end(), [now](const Row& r) { return r.rec == now; });
    if (on == rows_.end()) posKnown_ = false;
    else pos_ += (on - rows_.begin()) - cur_;
  }
  // Keeping the same first row stops the list from jumping at a refresh. Only if that fails is the
  // screen built around the current record.
  if (!area_->eof() && !rows_.empty() && fillFrom(rows_.front().rec, area_->recNo())) return;
  fill(cur_);
}

// Reads a screen that starts at record `top` and takes it only if `current` is in it. The rows are
// gathered aside, so on false the old ones are untouched; either way the area ends on `current`.
bool Browse::fillFrom(long top, long current) {
  db::WorkArea& a = *area_;
  db::ReadView view(a);
  const int n = capacity();
  a.goTo(top);
  // The old first row may have been hidden since, in which case the next visible one takes its
  // place.
  settle();
  std::vector<Row> got;
  for (int i = 0; i < n && !a.eof(); ++i) {
    got.push_back(readRow());
    a.skip(1);
  }
  const bool bottom = a.eof();
  int idx = -1;
  for (int i = 0; i < static_cast<int>(got.size()); ++i)
    if (got[static_cast<size_t>(i)].rec == current) idx = i;
  bool topReached = false;
  // Looks above the first row to learn whether more could be shown. With 10 lines and only the
  // last 6 rows read, rows above mean false, and fill() then adds 4 of them.
  if (idx >= 0) {
    a.goTo(got.front().rec);
    a.skip(-1);
    topReached = a.bof();
  }
  a.goTo(current);
  // The current record is not below the same first row, or rows above could fill the screen.
  if (idx < 0 || (static_cast<int>(got.size()) < n && !topReached)) return false;
  rows_ = std::move(got);
  atTop_ = topReached;
  atBottom_ = bottom;
  cur_ = idx;
  show();
  return true;
}

// ---- The ready-made list window. ----

void listWindow(db::WorkArea& area, const std::vector<ListColumn>& columns, const ListWindowOptions& o) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QSize desk = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  // The share of the desktop, or as wide as the caption needs in the title bar.
  int w = std::max({200, static_cast<int>(desk.width() * o.widthPercent / 100), titleBarWidth(qs(o.caption))});
  // A share that comes out too small is raised: 10 percent of 900 is 90, so the window gets 120.
  int h = std::max(120, static_cast<int>(desk.height() * o.heightPercent / 100));
  Dialog dlg(o.caption);
  dlg.sizePixels(w, h).placement(Placement::TopCenter).autoResize();
  auto& b = dlg.browse(0, 0, area).pixels().size(w, h).font(o.font).colors(o.rows, o.cursor);
  // The columns are given no setter, so none of their cells can be edited.
  for (const auto& c : columns) b.column(c.heading, c.value).footing(c.footing).width(c.width).align(c.align);
  dlg.firstFocus(b);
  // The browse belongs to the local dialog, so `b` is gone when this function returns, while the
  // area stays the caller's.
  dlg.read();
}

}  // namespace vivuz::gui
