// The stack of open windows: the kit's windows in the order they opened, the application
// window named as the owner of boxes, and the window below given the input again when one
// closes.
#include "platform/gui/window_stack.h"

#include <QApplication>
#include <QDialog>

#include <algorithm>

#include "platform/gui/kit_internal.h"

namespace vivuz::gui {

namespace {

std::vector<Dialog*>& stack() {
  static std::vector<Dialog*> s;
  return s;
}
Dialog*& namedApp() {
  static Dialog* d = nullptr;
  return d;
}

}  // namespace

void windowOpened(Dialog* d) { stack().push_back(d); }

void windowGone(Dialog* d) {
  auto& s = stack();
  s.erase(std::remove(s.begin(), s.end(), d), s.end());
  if (namedApp() == d) namedApp() = nullptr;
}

void windowClosed(Dialog* d) {
  windowGone(d);
  const auto& s = stack();
  // The window below takes the input again.
  if (!s.empty() && s.back()->window()) {
    QDialog* w = s.back()->window();
    w->activateWindow();
    if (QWidget* f = w->focusWidget()) f->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void setAppWindow(Dialog* d) { namedApp() = d; }

Dialog* appWindow() {
  Dialog* d = namedApp();
  if (d && d->isOpen()) return d;
  return stack().empty() ? nullptr : stack().back();
}

QWidget* appWidget() {
  Dialog* d = appWindow();
  return d ? d->window() : nullptr;
}

QWidget* ownerWidget() {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  const auto& s = stack();
  for (auto it = s.rbegin(); it != s.rend(); ++it)
    if ((*it)->window() && (*it)->window()->isVisible()) return (*it)->window();
  return appWidget();
}

void setAppFocus(Dialog& d) {
  if (QDialog* w = d.window()) {
    w->activateWindow();
    if (QGuiApplication::platformName() != "offscreen") w->raise();
  }
}

void setAppFocus(Element& e) { e.dialog().focus(e); }

std::vector<Dialog*> openDialogs() { return stack(); }

}  // namespace vivuz::gui
