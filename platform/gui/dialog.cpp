// The dialog and its layout: the window behind the element list, the places of its elements in
// text cells or pixels, its read loop and its close (the stack of open windows: window_stack.cpp).
#include "platform/gui/kit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "platform/base/text.h"
#include "platform/gui/fields.h"
#include "platform/gui/kit_internal.h"
#include "platform/gui/pictures.h"
#include "platform/gui/title_bar.h"

namespace vivuz::gui {

// ---------------------------------------------------------------------------------------------
// Window classes.

DialogWindow::DialogWindow(Dialog* owner) : QDialog(nullptr), owner_(owner) {
  // The Dialog deletes the window in its destructor, so closing must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void DialogWindow::closeEvent(QCloseEvent* ev) {
  // The event is ignored in every case, so Qt does not close the window itself. The program's own
  // action comes first, then abort(), which hides the window through finish(); with neither set,
  // the close box does nothing.
  ev->ignore();
  if (!owner_) return;
  if (owner_->closeBoxAction_) owner_->closeBoxAction_();
  else if (owner_->closeBoxEnds_) owner_->abort();
}

// QDialog calls this for Esc. The base version is not called, so the window stays open unless
// escAborts_ is set.
void DialogWindow::reject() {
  if (owner_ && owner_->escAborts_) owner_->abort();
}

void DialogWindow::resizeTo(QSize s) {
  // Equal minimum and maximum sizes mark a window of fixed size, which resize() could not take
  // past those limits; its fixed size is changed instead.
  if (minimumSize() == maximumSize()) setFixedSize(s);
  else resize(s);
}

// Grows the window, never shrinks it, until r fits. QRect::right() is the last pixel inside, hence
// the + 1: in a window of 300 by 200, a rectangle at (250, 150) of 100 by 80 needs 350 by 230.
void DialogWindow::makeRoomFor(const QRect& r) {
  const QSize need = size().expandedTo(QSize(r.right() + 1, r.bottom() + 1));
  if (need == size()) return;
  // Only the first growth notes the size, so several calls in a row still lead back to the size
  // before them all.
  if (!grownFrom_.isValid()) grownFrom_ = size();
  // Set before the resize, because that resize reaches rescale(), which would otherwise stretch or
  // shift the elements.
  if (owner_) owner_->impl_->layoutHeld = true;
  resizeTo(need);
}

void DialogWindow::giveRoomBack() {
  if (!grownFrom_.isValid()) return;
  // The layout is still held during this resize and released after it, when the window is back at
  // the size its elements were placed for.
  resizeTo(grownFrom_);
  grownFrom_ = QSize();
  if (owner_) owner_->impl_->layoutHeld = false;
}

void ContentArea::paintEvent(QPaintEvent* ev) {
  QWidget::paintEvent(ev);
  if (background_.isNull()) return;
  // Covers the area, anchored at the lower-left corner.
  QSize s = background_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // A picture of 100 by 100 on an area of 300 by 200 is scaled to 300 by 300 and drawn from y =
  // -100: what does not fit is cut off at the top, or at the right for a wide picture.
  p.drawPixmap(QRect(QPoint(0, height() - s.height()), s), background_);
}

void ContentArea::resizeEvent(QResizeEvent* ev) {
  QWidget::resizeEvent(ev);
  if (owner_) owner_->rescale();
}

// ---------------------------------------------------------------------------------------------
// Layout.

QRect Layout::rectFor(const Element& e) const {
  // A button in a toolbar gets its place from the toolbar's slots; other elements use their own
  // row and column, in pixels or text cells.
  double row = e.row_, col = e.col_, w = e.w_, h = e.h_;
  bool pixels = e.pixels_;
  if (auto* tb = dynamic_cast<const Toolbar*>(e.parent_)) {
    // The column is the sum of the widths before the button: after a button of the default width
    // 13 and a gap of 2, the next one stands at 15. A button with a width of its own counts with
    // that.
    double at = 0;
    for (const auto& [b, width] : tb->slots_) {
      if (b == &e) break;
      at += b ? (b->w_ > 0 ? b->w_ : width) : width;
    }
    auto it = std::find_if(tb->slots_.begin(), tb->slots_.end(),
                           [&](const auto& s) { return s.first == &e; });
    if (it != tb->slots_.end()) {
      row = 0;
      col = at;
      if (w <= 0) w = tb->bw_;
      if (h <= 0) h = tb->bh_;
      pixels = false;
    }
  }
  QRect r;
  if (pixels) {
    r = QRect(static_cast<int>(col), static_cast<int>(row), static_cast<int>(w), static_cast<int>(h));
  } else {
    r = QRect(px(col), py(row), px(w), py(h));
  }
  // Width and height are completed separately, so an element may be given one and take the other
  // from its natural size.
  if (r.width() <= 0 || r.height() <= 0) {
    QSize n = e.naturalSize(*this);
    if (r.width() <= 0) r.setWidth(n.width());
    if (r.height() <= 0) r.setHeight(n.height());
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Element.

Element::~Element() = default;

QSize Element::naturalSize(const Layout& lay) const { return QSize(lay.px(10), lay.cell.height()); }

QFont Element::effectiveFont(const Layout& lay) const {
  // The element's own font comes first, then that of its widget once there is one, then the
  // dialog's.
  if (!font_.empty()) return kitFont(font_);
  if (widget_) return widget_->font();
  return lay.font;
}

void Element::applyCommon(Layout&) {
  if (!widget_) return;
  if (!font_.empty()) widget_->setFont(kitFont(font_));
  if (!tooltip_.empty()) widget_->setToolTip(qtLines(tooltip_));
  if (pointer_) widget_->setCursor(pointer(pointer_));
  // Runs the state callbacks for the first time, now that the widget exists.
  refresh();
}

// Each callback is optional; without one the widget keeps the state it has.
void Element::refresh() {
  if (!widget_) return;
  if (enabled_) widget_->setEnabled(enabled_());
  if (shown_) widget_->setVisible(shown_());
  if (color_) applyColors(widget_, color_());
}

bool Element::isEnabled() const { return widget_ && widget_->isEnabled(); }

bool Element::isShown() const {
  if (!widget_) return false;
  QWidget* win = widget_->window();
  // While the window is not visible nothing in it is either, so the widget's own hidden flag
  // decides. In a visible window isVisibleTo() also counts hidden parents, such as a tab page that
  // is not in front.
  if (!win->isVisible()) return !widget_->isHidden();
  return widget_->isVisibleTo(win);
}

// ---------------------------------------------------------------------------------------------
// Dialog.

Dialog::Dialog(std::string title) : title_(std::move(title)), impl_(std::make_unique<Impl>()) {}

Dialog::~Dialog() {
  windowGone(this);
  if (impl_->loop) impl_->loop->quit();
  if (impl_->content) impl_->content->detach();
  // Window and drawing area are detached before the window is deleted. Deleting it takes its child
  // widgets along, and the elements are cleared after that.
  if (impl_->win) {
    impl_->win->detach();
    delete impl_->win.data();
  }
  elements_.clear();
}

Dialog& Dialog::title(std::string text) {
  title_ = std::move(text);
  if (impl_->win) impl_->win->setWindowTitle(qtTitle(title_));
  return *this;
}
Dialog& Dialog::icon(int number) {
  icon_ = number;
  return *this;
}
Dialog& Dialog::font(std::string spec) {
  font_ = std::move(spec);
  return *this;
}
Dialog& Dialog::background(int pic) {
  background_ = pic;
  return *this;
}
Dialog& Dialog::size(double w, double h) {
  sizeW_ = w;
  sizeH_ = h;
  sizePixels_ = false;
  return *this;
}
Dialog& Dialog::sizePixels(int w, int h) {
  sizeW_ = w;
  sizeH_ = h;
  sizePixels_ = true;
  return *this;
}

template <class T>
T& Dialog::make(double row, double col) {
  // A plain new, since constructors such as PushButton's are protected and open to Dialog as a
  // friend, which std::make_unique is not.
  return adopt(std::unique_ptr<T>(new T(*this))).at(row, col);
}

Say& Dialog::say(double row, double col, std::string caption) {
  return make<Say>(row, col).caption(std::move(caption));
}
Get& Dialog::get(double row, double col) { return make<Get>(row, col); }
PushButton& Dialog::button(double row, double col, std::string caption) {
  return make<PushButton>(row, col).caption(std::move(caption));
}
GroupBox& Dialog::groupBox(double row, double col, std::string caption) {
  return make<GroupBox>(row, col).caption(std::move(caption));
}
StaticPicture& Dialog::picture(double row, double col, int number) {
  return make<StaticPicture>(row, col).picture(number);
}
TabPage& Dialog::tabPage(double row, double col, std::string caption) {
  return make<TabPage>(row, col).caption(std::move(caption));
}
RadioButton& Dialog::radio(double row, double col, std::string caption) {
  return make<RadioButton>(row, col).caption(std::move(caption));
}
MultiLineEdit& Dialog::multiLineEdit(double row, double col) { return make<MultiLineEdit>(row, col); }
Toolbar& Dialog::toolbar(double row, double col) { return make<Toolbar>(row, col); }
MenuBar& Dialog::menuBar() {
  // A dialog has one menu bar: further calls return the same one.
  if (!menuBar_) menuBar_ = &adopt(std::unique_ptr<MenuBar>(new MenuBar(*this)));
  return *menuBar_;
}

QDialog* Dialog::window() const { return impl_->win; }
// Before build() no cell has been measured, so it is worked out from the font set so far.
QSize Dialog::cellSize() const { return impl_->lay.cell.isValid() ? impl_->lay.cell : cellFor(kitFont(font_)); }
bool Dialog::isOpen() const { return impl_->open; }

double Dialog::screenRows() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen ? screen->availableGeometry().height() : 768;
  const QStyle* st = QApplication::style();
  const int frame = st->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
  // The result may have a fraction. With 768 pixels of height, 32 of them for title bar and frame,
  // and cells 16 high, it is 46 rows.
  return std::max(0, height - frame) / static_cast<double>(std::max(1, cellSize().height()));
}

Dialog* Dialog::of(const QWidget* w) {
  if (!w) return nullptr;
  auto* dw = qobject_cast<const DialogWindow*>(w->window());
  return dw ? dw->owner() : nullptr;
}

// Runs once, at the first read(): creates the widgets in the order of the element list, places
// them, derives the window's size from them unless one was given, and then places the window.
void Dialog::build() {
  if (impl_->built) return;
  impl_->built = true;
  KeyRouter::install();
  auto* win = new DialogWindow(this);
  impl_->win = win;
  QFont f = kitFont(font_);
  win->setFont(f);
  impl_->lay = Layout{this, f, cellFor(f)};
  Layout& lay = impl_->lay;
  win->setWindowTitle(qtTitle(title_));
  if (icon_) win->setWindowIcon(pictureIcon(icon_));
  win->setSizeGripEnabled(false);
  auto* vbox = new QVBoxLayout(win);
  vbox->setContentsMargins(0, 0, 0, 0);
  vbox->setSpacing(0);
  auto* content = new ContentArea(nullptr, win);
  impl_->content = content;
  vbox->addWidget(content);
  if (background_) content->setBackground(gui::picture(background_));

  struct Top {
    Element* e;
    QWidget* w;
    QRect r;
  };
  std::vector<Top> tops;
  for (auto& up : elements_) {
    Element* e = up.get();
    QWidget* parentW = content;
    if (e->parent_ && e->parent_->childArea()) parentW = e->parent_->childArea();
    QWidget* w = e->create(parentW, lay);
    // The layout sets the menu bar above the drawing area, so its height is not part of the
    // content size and is added to the window's below.
    if (e == menuBar_ && w) vbox->setMenuBar(w);
    if (!w || e->placesItself()) {
      e->applyCommon(lay);
      continue;
    }
    QRect r = e->fitted(lay.rectFor(*e), lay);
    QRect labelRect;
    auto* g = dynamic_cast<Get*>(e);
    if (g && g->labelWidget_) {
      QFontMetrics fm(g->labelWidget_->font());
      QString t = qs(g->label_);
      // The label gets one column per character, blanks included, or more where its trimmed text
      // measures wider. The field then moves right by that width, so the element's place is where
      // the label begins.
      int lw = std::max(lay.px(static_cast<double>(charLen(g->label_))),
                        fm.horizontalAdvance(t.trimmed()) + lay.cell.width() / 2);
      labelRect = QRect(r.x(), r.y(), lw, r.height());
      r.translate(lw, 0);
    }
    if (auto* page = dynamic_cast<TabPage*>(e->parent_)) {
      // Children of a tab page count from the top-left of the page set, tabs included.
      auto* tabs = page->tabs_.data();
      if (tabs && page->page_) {
        // Qt holds back resize events of widgets not yet shown. Sending one makes the tab set lay
        // out its page now, so that the page's offset can be read.
        QResizeEvent re(tabs->size(), QSize());
        QApplication::sendEvent(tabs, &re);
        QPoint off = page->page_->mapTo(tabs, QPoint(0, 0));
        // If the page still reports no offset, the tab bar's height plus 2 stands in for it.
        if (off.y() <= 0) {
          if (auto* tw = qobject_cast<QTabWidget*>(tabs)) off.setY(tw->tabBar()->sizeHint().height() + 2);
        }
        // For a page that begins 24 pixels down, a child at y 40 of the set stands at 16 in the
        // page; one at y 10 would get -14 and is moved to 0.
        r.translate(-off);
        labelRect.translate(-off);
        if (r.y() < 0) r.moveTop(0);
        if (labelRect.isValid() && labelRect.y() < 0) labelRect.moveTop(0);
      }
    }
    bool top = parentW == content;
    if (top) {
      // Elements directly on the content wait until all are known, because the shift below depends
      // on all of them. Children of another element count from their parent and are placed at
      // once.
      tops.push_back({e, w, r});
      if (labelRect.isValid()) tops.push_back({nullptr, g->labelWidget_, labelRect});
    } else {
      w->setGeometry(r);
      impl_->placed.push_back({w, r, false, false});
      if (labelRect.isValid()) {
        g->labelWidget_->setGeometry(labelRect);
        impl_->placed.push_back({g->labelWidget_, labelRect, false, false});
      }
      e->afterPlace();
    }
    e->applyCommon(lay);
  }
  // Shift the content so that negative rows and columns stay inside the window.
  int minX = 0, minY = 0;
  for (auto& t : tops) {
    // Both minimums start at 0, so only negative places cause a shift: with the leftmost element
    // at -8 everything moves 8 to the right, and positive places stay as they are.
    minX = std::min(minX, t.r.x());
    minY = std::min(minY, t.r.y());
  }
  int maxR = 0, maxB = 0, leftMost = INT32_MAX, topMost = INT32_MAX;
  for (auto& t : tops) {
    t.r.translate(-minX, -minY);
    t.w->setGeometry(t.r);
    // The rectangles are kept as placed, after the shift; rescale() works from them.
    impl_->placed.push_back({t.w, t.r, true, t.e && t.e->anchorBottom_});
    // Comes after setGeometry(), since elements measure their widget here: a browse counts its
    // rows, a button sizes its icon.
    if (t.e) t.e->afterPlace();
    maxR = std::max(maxR, t.r.right() + 1);
    maxB = std::max(maxB, t.r.bottom() + 1);
    leftMost = std::min(leftMost, t.r.x());
    topMost = std::min(topMost, t.r.y());
  }
  QSize contentSize;
  QScreen* screen = QGuiApplication::primaryScreen();
  QSize desk = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  if (sizeW_ > 0 && sizeH_ > 0) {
    contentSize = sizePixels_ ? QSize(static_cast<int>(sizeW_), static_cast<int>(sizeH_))
                              : QSize(lay.px(sizeW_), lay.py(sizeH_));
  } else {
    if (tops.empty()) leftMost = topMost = 0;
    // The margin at the right repeats the one at the left, held between half a cell and a whole
    // one: with cells 8 wide, a left edge at 2 gives 4, at 6 gives 6, at 20 gives 8.
    int mx = std::clamp(leftMost, lay.cell.width() / 2, lay.cell.width());
    int my = std::clamp(topMost, lay.cell.height() / 2, lay.cell.height());
    contentSize = QSize(std::max(maxR + mx, lay.px(12)), std::max(maxB + my, lay.py(2)));
  }
  // As wide as the whole title needs, never wider than the screen.
  contentSize.setWidth(std::min(std::max(contentSize.width(), titleBarWidth(qs(title_), win)), desk.width()));
  // The size the kept rectangles belong to, and the divisor in rescale().
  impl_->baseContent = contentSize;
  int barH = menuBar_ && menuBar_->widget() ? menuBar_->widget()->sizeHint().height() : 0;
  win->resize(contentSize.width(), contentSize.height() + barH);
  content->resize(contentSize);
  // Place the window.
  QSize full(contentSize.width(), contentSize.height() + barH);
  QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), desk);
  QPoint at;
  if (placement_ == Placement::TopCenter) {
    at = QPoint(area.x() + (area.width() - full.width()) / 2, area.y());
  } else {
    QWidget* owner = appWidget();
    // Without a visible application window to centre on, the screen's free area is used.
    QRect ref = owner && owner != win && owner->isVisible() ? owner->frameGeometry() : area;
    at = ref.topLeft() + centerPos(full, ref.size());
  }
  win->move(at);
  // This also sets minimum and maximum alike, which DialogWindow::resizeTo() later relies on.
  if (!resizable_) win->setFixedSize(full);
  // From now on a resize of the drawing area moves the elements.
  content->setOwner(this);
}

void Dialog::rescale() {
  // An empty base size would mean a division by zero below. layoutHeld is set while the window has
  // grown to make room, when the elements must stay put.
  if (!impl_->built || !impl_->content || impl_->baseContent.isEmpty() || impl_->layoutHeld) return;
  QSize now = impl_->content->size();
  QSize base = impl_->baseContent;
  // The factors refer to the first size, not the last one, so rounding does not add up over many
  // resizes. From 400 to 600 wide the factor is 1.5: x 10 becomes 15, a width of 101 becomes 152.
  double fx = static_cast<double>(now.width()) / base.width();
  double fy = static_cast<double>(now.height()) / base.height();
  for (auto& p : impl_->placed) {
    if (!p.w) continue;
    if (autoResize_) {
      QRect r(static_cast<int>(std::lround(p.base.x() * fx)), static_cast<int>(std::lround(p.base.y() * fy)),
              static_cast<int>(std::lround(p.base.width() * fx)), static_cast<int>(std::lround(p.base.height() * fy)));
      p.w->setGeometry(r);
    } else if (p.topLevel && p.anchorBottom) {
      // Without automatic resizing only elements anchored to the bottom move: with the area grown
      // from 300 to 350 high they go down by 50 and keep their size.
      p.w->setGeometry(p.base.translated(0, now.height() - base.height()));
    }
  }
}

int Dialog::read() {
  build();
  // Called while already open, it returns at once with the result so far, which is kAborted until
  // finish() sets another.
  if (impl_->open) return impl_->result;
  DialogWindow* win = impl_->win;
  // In front of the window it is opened from, whatever the user clicks.
  QWidget* below = ownerWidget();
  if (below && below != win) {
    // winId() creates the native windows; without them windowHandle() would be null and the two
    // could not be tied together.
    win->winId();
    below->winId();
    if (win->windowHandle() && below->windowHandle()) win->windowHandle()->setTransientParent(below->windowHandle());
  }
  impl_->result = kAborted;
  impl_->open = true;
  impl_->closing = false;
  windowOpened(this);
  refresh();
  win->setWindowModality(Qt::ApplicationModal);
  WaitAside aside;
  win->show();
  if (QGuiApplication::platformName() != "offscreen") win->raise();
  win->activateWindow();
  Element* first = firstFocus_;
  if (!first) {
    for (auto& e : elements_) {
      QWidget* w = e->widget();
      // Group boxes, toolbars and tab pages only hold other elements, so they are passed over in
      // the search for the first field.
      if (w && !e->placesItself() && w->focusPolicy() != Qt::NoFocus && w->isEnabled() &&
          !dynamic_cast<GroupBox*>(e.get()) && !dynamic_cast<Toolbar*>(e.get()) &&
          !dynamic_cast<TabPage*>(e.get())) {
        first = e.get();
        break;
      }
    }
  }
  if (first) focus(*first);
  // Runs with the window shown and the focus set, so it may still move the focus.
  if (onCreate_) onCreate_(*this);
  // onCreate_ may already have closed the dialog. finish() then had no loop to quit, and starting
  // one now would leave read() waiting.
  if (impl_->open) {
    QEventLoop loop;
    impl_->loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    impl_->loop = nullptr;
  }
  return impl_->result;
}

void Dialog::finish(int result) {
  // A second call finds the dialog closed and leaves the first result alone.
  if (!impl_->open) return;
  // A cell being typed in is stored as a get is, or dropped, before the window goes.
  for (auto& e : elements_) e->endTyped(result == kKept);
  impl_->closing = true;
  impl_->result = result;
  // Cleared before the window is hidden, so a finish() set off by the hiding returns at once.
  impl_->open = false;
  if (impl_->win) {
    dropRefusal(impl_->win);
    impl_->win->hide();
  }
  impl_->closing = false;
  windowClosed(this);
  // Quitting the loop lets read() go on and return the result stored above.
  if (impl_->loop) impl_->loop->quit();
}

void Dialog::closeKeepingChanges() {
  if (!impl_->open) return;
  // The field with the focus has not been left yet, so its text is stored here. A get that refuses
  // its value, or an element whose keepTyped() fails, keeps the dialog open.
  if (Element* e = focusElement()) {
    if (auto* g = dynamic_cast<Get*>(e); g && !g->store()) return;
    if (auto* m = dynamic_cast<MultiLineEdit*>(e)) m->store();
  }
  for (auto& e : elements_)
    if (!e->keepTyped()) return;
  finish(kKept);
}

void Dialog::abort() { finish(kAborted); }

void Dialog::refresh() {
  for (auto& e : elements_) e->refresh();
}

void Dialog::setEnabled(bool on) {
  if (impl_->win) impl_->win->setEnabled(on);
}

void Dialog::focus(Element& e) {
  QWidget* w = e.widget();
  if (!w) return;
  // The page must come to the front first: a widget on a hidden page would not get the focus.
  if (auto* page = dynamic_cast<TabPage*>(e.parentElement())) page->press();
  if (impl_->win && impl_->win->isVisible()) impl_->win->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
  // Come to by the window, a field is as Tab leaves it: its text selected, typed over.
  if (auto* g = dynamic_cast<Get*>(&e); g && g->edit()) g->edit()->selectAll();
}

Element* Dialog::focusElement() const {
  if (!impl_->win) return nullptr;
  QWidget* f = impl_->win->focusWidget();
  if (!f) return nullptr;
  Element* best = nullptr;
  for (auto& e : elements_) {
    QWidget* w = e->widget();
    if (!w) continue;
    if (w == f) return e.get();
    // The focus may be on a widget inside the element's own, as with a browse, whose view sits in
    // a box. The search goes on, since a later element may match exactly or lie deeper.
    if (w->isAncestorOf(f) && !e->placesItself()) best = e.get();  // the innermost wins
  }
  return best;
}

}  // namespace vivuz::gui
