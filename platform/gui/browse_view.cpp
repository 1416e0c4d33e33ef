// The browse's view: Qt shows exactly the rows read for the screen, the cursor on the area's
// current record; keys, the wheel, clicks and the scroll bar move the browse, never Qt's scrolling.
#include "platform/gui/browse.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "platform/gui/browse_internal.h"
#include "platform/gui/kit_internal.h"
#include "platform/gui/layout.h"
#include "platform/gui/table_view.h"
#include "platform/gui/title_bar.h"

namespace vivuz::gui {

// ---- View: keys, wheel and clicks move the browse, not Qt's own scrolling. ----

class BrowseView : public QTableView {
 public:
  BrowseView(Browse* b, QWidget* parent) : QTableView(parent), b_(b) {}

 protected:
  // Keys that move the cursor go to the browse and return before Qt sees them: the model holds
  // just the rows on screen, so Qt's own navigation would stop at the last of them. Other keys,
  // such as Home without Ctrl, go on to QTableView.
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
        // While a cell is being edited Return falls through to QTableView; the browse's enter()
        // runs only outside the editing state.
        if (state() != QAbstractItemView::EditingState) {
          b_->enter();
          if (keyFromProgram(e)) b_->offerCell();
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
    b_->resized();
  }
  void showEvent(QShowEvent* e) override {
    QTableView::showEvent(e);
    // Before it is visible capacity() estimates the rows from the heading and frame; now it can
    // measure the viewport, so the count is checked again.
    b_->resized();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // The point is in viewport coordinates, and one below the last row gives an invalid index and
    // does nothing. QTableView's handler is not called, so its own double-click editing does not
    // start.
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
    // Section positions count from the header's viewport, while the footer spans the whole box, so
    // the frame and the row header, if visible, are added.
    int left = view_->frameWidth() + (view_->verticalHeader()->isVisible() ? view_->verticalHeader()->width() : 0);
    for (int c = 0; c < b_->columnCount(); ++c) {
      int x = left + view_->horizontalHeader()->sectionViewportPosition(c);
      int w = view_->horizontalHeader()->sectionSize(c);
      // A footing may run past its column to the footer's right edge: for a column at x 100, 50
      // wide, in a footer 400 wide, the text gets max(50, 300) - 3 = 297 pixels.
      p.drawText(QRect(x + 3, 0, std::max(w, width() - x) - 3, height()), Qt::AlignLeft | Qt::AlignVCenter,
                 qs(b_->columnAt(c).footingText()));
    }
  }

 private:
  Browse* b_;
  QTableView* view_;
};

}  // namespace

// ---- Browse ----

Browse::~Browse() = default;

Browse& Dialog::browse(double row, double col, db::WorkArea& area) {
  return adopt(std::unique_ptr<Browse>(new Browse(*this, area))).at(row, col);
}

// The box holds the view, the bar to its right and, below both, the footer. The member pointers
// are set at the end; until then show() returns without doing anything and capacity() answers 1.
QWidget* Browse::create(QWidget* parent, Layout& lay) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* view = new BrowseView(this, box);
  auto* model = new BrowseModel(this, view);
  view->setModel(model);
  auto* delegate = new CellDelegate(this, view);
  view->setItemDelegate(delegate);
  delegate_ = delegate;
  setUpTableView(*view, font_);
  // Qt's bar would range over the model's rows, which are one screen; the BrowseBar added below
  // stands for the whole order.
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->horizontalHeader()->setSectionsClickable(true);
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, view, [this](int c) {
    if (c >= 0 && c < columnCount() && columns_[static_cast<size_t>(c)]->headingClick_)
      columns_[static_cast<size_t>(c)]->headingClick_();
  });
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
                   [this](const QModelIndex& now, const QModelIndex&) {
                     // The current index changes both when the user picks a cell and when show()
                     // places the cursor. syncing_ tells them apart, so that drawing the cursor
                     // does not move the area.
                     if (!syncing_ && now.isValid()) rowClicked(now.row(), now.column());
                   });
  QObject::connect(view->itemDelegate(), &QAbstractItemDelegate::closeEditor, view, [this] {
    if (postEdit_) postEdit_();
  });
  // Colours of the rows and of the cursor.
  QPalette pal = view->palette();
  QColor fg = paletteColor(rowColors_.fg), bg = paletteColor(rowColors_.bg);
  if (fg.isValid()) pal.setColor(QPalette::Text, fg);
  if (bg.isValid()) pal.setColor(QPalette::Base, bg);
  QColor hbg = paletteColor(cursorColors_.bg);
  // A cursor foreground of 0 takes the background colour of the rows. Colours that are not valid
  // leave the palette's own in place.
  QColor hfg = cursorColors_.fg == 0 ? bg : paletteColor(cursorColors_.fg);
  if (hbg.isValid()) pal.setColor(QPalette::Highlight, hbg);
  if (hfg.isValid()) pal.setColor(QPalette::HighlightedText, hfg);
  view->setPalette(pal);

  auto* bar = new BrowseBar([this](int delta) { wheel(delta); }, box);
  // The range is fixed whatever the number of rows: thumbValue() scales the cursor's place to it,
  // and the drop below divides by it again.
  bar->setRange(0, kThumbRange);
  bar->setPageStep(kThumbRange / 10);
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
    // A thumb dropped a quarter of the way down gives a share of 0.25. The slider no longer counts
    // as down here, so the show() that ends the jump can set the thumb.
    jumpTo(static_cast<double>(bar->sliderPosition()) / kThumbRange);
  });
  grid->addWidget(view, 0, 0);
  grid->addWidget(bar, 0, 1);
  bool footings = std::any_of(columns_.begin(), columns_.end(), [](const auto& c) { return !c->footing_.empty(); });
  if (footings) {
    auto* foot = new Footer(this, view, box);
    grid->addWidget(foot, 1, 0, 1, 2);
    footer_ = foot;
  }
  box->setFocusPolicy(Qt::StrongFocus);
  // Dialog::focus() gives the focus to the box; the proxy hands it to the view, which handles the
  // keys.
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
  // The grid is laid out first, so that the view has its final height when fill() asks capacity()
  // for the number of rows.
  if (widget_ && widget_->layout()) widget_->layout()->activate();
  posKnown_ = false;
  settle();
  fill(0);
}

void Browse::wheel(int angleDelta) {
  // One notch of the wheel is 120 and moves three rows: 240 gives 2 steps and up(6), -120 gives
  // down(3).
  int steps = angleDelta / 120;
  if (steps > 0) up(3 * steps);
  else if (steps < 0) down(-3 * steps);
}

// Counts whole rows only: a viewport 205 pixels high with rows of 20 holds 10. The answer is at
// least 1, so callers may use capacity() - 1 as a row number.
int Browse::capacity() const {
  auto* view = static_cast<QTableView*>(view_.data());
  if (!view) return 1;
  int rowH = std::max(1, view->verticalHeader()->defaultSectionSize());
  if (view->isVisible()) return std::max(1, view->viewport()->height() / rowH);
  // Not shown yet: the view's height less its heading and frame.
  int h = view->height();
  // A view that has no height yet takes that of its box, less the footer.
  if (widget_ && h <= 0) h = widget_->height() - (footer_ ? footer_->height() : 0);
  // The heading's height is measured once (it measures every heading's text).
  if (headingHeight_ < 0) headingHeight_ = view->horizontalHeader()->sizeHint().height();
  int avail = h - headingHeight_ - 2 * view->frameWidth();
  return std::max(1, avail / rowH);
}

void Browse::show() {
  auto* view = static_cast<QTableView*>(view_.data());
  auto* model = static_cast<BrowseModel*>(model_.data());
  if (!view || !model) return;
  // Resetting the model drops Qt's current cell, so it is set again from cur_ and curCol_.
  // Meanwhile syncing_ keeps rowClicked() and resized() from acting on what these steps set off.
  syncing_ = true;
  model->reset();
  fitColumns();
  if (!rows_.empty()) {
    // With no columns the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; the inner max keeps it at 0.
    curCol_ = std::clamp(curCol_, 0, std::max(0, columnCount() - 1));
    QModelIndex i = model->index(cur_, curCol_);
    view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  syncing_ = false;
  auto* bar = static_cast<QScrollBar*>(scroll_.data());
  // A thumb held by the user is left where the mouse has it. Otherwise it is set with the bar's
  // signals blocked, so that no listener takes it for a move.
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
  // Fewer rows than fit, with both ends of the order on screen, means there are no more to read: 5
  // rows on a screen of 10 stay as they are.
  if (rows_.size() < static_cast<size_t>(capacity()) && atTop_ && atBottom_) return;
  if (rows_.empty()) return;
  // fill() anchors the screen on the area's current record, so the area must stand on the cursor's
  // row first.
  area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
  fill(cur_);
}

// ---- The ready-made list window. ----

void listWindow(db::WorkArea& area, const std::vector<ListColumn>& columns, const ListWindowOptions& o) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QSize desk = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  // The share of the desktop, or as wide as the caption needs in the title bar.
  int w = std::max({200, static_cast<int>(desk.width() * o.widthPercent / 100), titleBarWidth(qs(o.caption))});
  int h = std::max(120, static_cast<int>(desk.height() * o.heightPercent / 100));
  Dialog dlg(o.caption);
  dlg.sizePixels(w, h).placement(Placement::TopCenter).autoResize();
  auto& b = dlg.browse(0, 0, area).pixels().size(w, h).font(o.font).colors(o.rows, o.cursor);
  for (const auto& c : columns) b.column(c.heading, c.value).footing(c.footing).width(c.width).align(c.align);
  dlg.firstFocus(b);
  // read() returns when the window has closed; only then do the dialog and its browse, local to
  // this function, go away.
  dlg.read();
}

}  // namespace vivuz::gui
