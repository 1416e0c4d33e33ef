// The wait window: a small framed box in the middle of the screen that names the work going on,
// shown in front of the window the work was started from without taking the input. A window or
// a box opened meanwhile is never covered by it: it stands aside while they are open.
#include "platform/gui/wait_window.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "platform/gui/kit_internal.h"
#include "platform/gui/window_stack.h"

namespace vivuz::gui {

namespace {
struct Wait {
  QPointer<QWidget> box;
  QPointer<QLabel> label;
  std::string text;
  bool shown = false;
  int open = 0;   // windows and boxes open now
  int level = 0;  // of them, those open when the wait window was asked for: it is in front of them
};
Wait& wait() {
  static Wait w;
  return w;
}

// Shows the box in front of the window that takes the input now.
void showBox(Wait& w) {
  if (!w.box) return;
  QWidget* owner = ownerWidget();
  w.box->winId();
  if (owner && owner != w.box) {
    owner->winId();
    if (w.box->windowHandle() && owner->windowHandle()) w.box->windowHandle()->setTransientParent(owner->windowHandle());
  }
  w.box->show();
  w.box->raise();
}

// In front of the windows it was asked for over, aside while one opened later is open.
void update(Wait& w) {
  if (!w.box) return;
  if (w.shown && w.open <= w.level) {
    if (!w.box->isVisible()) showBox(w);
  } else {
    w.box->hide();
  }
}
}  // namespace

void waitOn(const std::string& text) {
  Wait& w = wait();
  w.text = text;
  w.shown = true;
  if (!qApp) return;
  if (!w.box) {
    auto* box = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    box->setFrameStyle(QFrame::Box | QFrame::Raised);
    box->setLineWidth(2);
    auto* lay = new QVBoxLayout(box);
    auto* l = new QLabel(box);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    QFont f = kitFont("12.Helv Bold");
    l->setFont(f);
    lay->addWidget(l);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    w.box = box;
    w.label = l;
  }
  w.label->setText(qs(text));
  w.box->adjustSize();
  w.box->resize(std::max(w.box->width(), 320), std::max(w.box->height(), 80));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) w.box->move(screen->availableGeometry().center() - QPoint(w.box->width() / 2, w.box->height() / 2));
  w.level = w.open;
  showBox(w);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void waitOff() {
  Wait& w = wait();
  w.shown = false;
  w.text.clear();
  if (w.box) w.box->hide();
}

bool waitShown() { return wait().shown; }
std::string waitText() { return wait().text; }
bool waitVisible() {
  const Wait& w = wait();
  return w.box && w.box->isVisible();
}

WaitAside::WaitAside() {
  Wait& w = wait();
  ++w.open;
  update(w);
}

WaitAside::~WaitAside() {
  Wait& w = wait();
  --w.open;
  w.level = std::min(w.level, w.open);
  update(w);
}

}  // namespace vivuz::gui
