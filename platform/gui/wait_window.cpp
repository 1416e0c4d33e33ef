// The wait window: a small framed box in the middle of the screen that names the work going on,
// shown over every window without taking the input.
#include "platform/gui/kit.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vivuz::gui {

namespace {
struct Wait {
  QPointer<QWidget> box;
  QPointer<QLabel> label;
  std::string text;
  bool shown = false;
};
Wait& wait() {
  static Wait w;
  return w;
}
}  // namespace

void waitOn(const std::string& text) {
  Wait& w = wait();
  w.text = text;
  w.shown = true;
  if (!qApp) return;
  if (!w.box) {
    auto* box = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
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
  w.box->show();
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

}  // namespace vivuz::gui
