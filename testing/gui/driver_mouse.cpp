// The GUI driver's mouse: clicks that go to a window as the window system gives them, the
// middle and the right button, a text dropped into a field, and a browse's scroll bar.
#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "platform/gui/browse.h"
#include "platform/gui/look.h"
#include "testing/gui/driver.h"
#include "testing/gui/mouse_events.h"

namespace vivuz::gui::test {

using namespace detail;

namespace {
// The window system's mouse: a click or a double click at a point of a widget goes to its
// window, which gives it to what lies on top there and gives the focus as a click does.
bool windowClick(QWidget* w, QPoint at, bool twice, Qt::MouseButton button = Qt::LeftButton) {
  QWidget* top = w ? w->window() : nullptr;
  QWindow* handle = top ? top->windowHandle() : nullptr;
  if (!handle || !w->isVisible()) return false;
  const QPoint p = w->mapTo(top, at);
  if (twice) QTest::mouseDClick(handle, button, Qt::NoModifier, p);
  else QTest::mouseClick(handle, button, Qt::NoModifier, p);
  return true;
}

// The viewport of a browse and the point of one of its cells at that share of its width;
// nullptr when the browse has no such cell.
QWidget* cellPoint(Browse* b, int row, int col, double share, QPoint& at) {
  auto* view = b ? qobject_cast<QAbstractItemView*>(b->view()) : nullptr;
  if (!view || !view->model()) return nullptr;
  const QModelIndex i = view->model()->index(row, col);
  if (!i.isValid()) return nullptr;
  at = across(view->visualRect(i), share);
  return view->viewport();
}
}  // namespace

bool Window::clickCell(int row, int col, double share, int browseIndex) {
  QPoint at;
  QWidget* port = cellPoint(browse(browseIndex), row, col, share, at);
  return port && windowClick(port, at, false);
}

bool Window::doubleClick(int get, double share) {
  QLineEdit* e = entryOf(dialog(), get);
  return e && windowClick(e, across(e->rect(), share), true);
}

bool Window::middleClick(int get, double share) {
  QLineEdit* e = entryOf(dialog(), get);
  return e && windowClick(e, across(e->rect(), share), false, Qt::MiddleButton);
}

bool Window::middleClickFocused(double share) {
  if (!w_ || !w_->isVisible()) return false;
  QWidget* f = w_->focusWidget();
  return f && f != w_ && windowClick(f, across(f->rect(), share), false, Qt::MiddleButton);
}

bool Window::contextMenuItem(int get, double share, QKeySequence::StandardKey does) {
  QLineEdit* e = entryOf(dialog(), get);
  if (!e || !windowClick(e, across(e->rect(), share), false, Qt::RightButton)) return false;
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  // The item names its key after a tab, whatever language its caption is in.
  const QString key = "\t" + QKeySequence(does).toString(QKeySequence::NativeText);
  for (QAction* a : menu->actions()) {
    if (!a->text().endsWith(key)) continue;
    if (!a->isEnabled() || !menu->windowHandle()) break;
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
    return true;
  }
  menu->close();
  return false;
}

bool Window::dropText(int get, double share, std::string_view text) {
  QLineEdit* e = entryOf(dialog(), get);
  if (!e || !e->isVisible()) return false;
  QMimeData data;
  data.setText(qs(text));
  const QPointF at = across(e->rect(), share);
  const auto actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(e, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at.toPoint(), actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(e, &move);
  QDropEvent drop(at, actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(e, &drop);
  return drop.isAccepted();
}

void Window::deactivate() {
  if (w_ && QApplication::activeWindow() == w_) QApplication::setActiveWindow(nullptr);
}

void Window::activate() {
  if (!w_ || !w_->isVisible()) return;
  QApplication::setActiveWindow(w_);
}

bool Window::doubleClickCell(int row, int col, double share, int browseIndex) {
  QPoint at;
  QWidget* port = cellPoint(browse(browseIndex), row, col, share, at);
  if (!port) return false;
  clickAt(port, at);
  mouse(port, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  mouse(port, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  return true;
}

namespace {

QScrollBar* scrollBarOf(Browse* b) { return b ? qobject_cast<QScrollBar*>(b->scrollBar()) : nullptr; }

QRect barPart(QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  opt.upsideDown = bar->invertedAppearance();
  if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

}  // namespace

bool Window::dragThumb(double share, int browseIndex) {
  QPointer<QScrollBar> bar = scrollBarOf(browse(browseIndex));
  if (!bar || !bar->isVisible() || !bar->isEnabled()) return false;
  const QRect groove = barPart(bar, QStyle::SC_ScrollBarGroove);
  const QRect thumb = barPart(bar, QStyle::SC_ScrollBarSlider);
  const QPoint grip = thumb.center();
  // Where the grip point is when the thumb's top stands at `share` of its travel.
  const double travel = groove.height() - thumb.height();
  const QPoint drop(grip.x(), static_cast<int>(std::lround(groove.top() + std::clamp(share, 0.0, 1.0) * travel)) +
                                  (grip.y() - thumb.top()));
  mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  if (!bar || !bar->isSliderDown()) return false;
  const int steps = 5;
  for (int i = 1; i <= steps && bar; ++i)
    mouse(bar, QEvent::MouseMove, grip + (drop - grip) * i / steps, Qt::NoButton, Qt::LeftButton);
  if (bar) mouse(bar, QEvent::MouseButtonRelease, drop, Qt::LeftButton, Qt::NoButton);
  return true;
}

bool Window::clickTrack(bool below, int browseIndex) {
  QPointer<QScrollBar> bar = scrollBarOf(browse(browseIndex));
  if (!bar || !bar->isVisible() || !bar->isEnabled()) return false;
  const QRect page = barPart(bar, below ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage);
  if (page.isEmpty()) return false;
  mouse(bar, QEvent::MouseButtonPress, page.center(), Qt::LeftButton, Qt::LeftButton);
  if (bar) mouse(bar, QEvent::MouseButtonRelease, page.center(), Qt::LeftButton, Qt::NoButton);
  return true;
}

bool Window::wheelOnScrollBar(int notches, int browseIndex) {
  QPointer<QScrollBar> bar = scrollBarOf(browse(browseIndex));
  if (!bar || !bar->isVisible()) return false;
  const QPoint at = bar->rect().center();
  QWheelEvent ev(QPointF(at), QPointF(bar->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &ev);
  return true;
}

}  // namespace vivuz::gui::test
