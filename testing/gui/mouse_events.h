#pragma once
// Internal to the GUI driver: the mouse as its steps move it over a window's widgets.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/gui/fields.h"
#include "platform/gui/kit.h"

namespace vivuz::gui::test::detail {

// A mouse event of `type` at a point of `w`, sent straight to it.
inline void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent ev(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &ev);
}

// A click at a point of a widget: the focus goes where a click gives it, then the press and
// the release.
inline void clickAt(QWidget* w, QPoint at) {
  QPointer<QWidget> target = w;
  for (QWidget* f = w; f; f = f->parentWidget()) {
    if (f->isEnabled() && (f->focusPolicy() & Qt::ClickFocus)) {
      f->setFocus(Qt::MouseFocusReason);
      break;
    }
    if (f->isWindow()) break;
  }
  if (target) mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  if (target) mouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A point at that share of a widget's width, halfway down.
inline QPoint across(const QRect& r, double share) {
  const int x = r.left() + static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * (r.width() - 1)));
  return QPoint(x, r.center().y());
}

// The entry of a window's get by its number; nullptr when there is none.
inline QLineEdit* entryOf(Dialog* d, int get) {
  if (!d) return nullptr;
  auto gets = d->all<Get>();
  if (get < 0 || get >= static_cast<int>(gets.size())) return nullptr;
  return gets[static_cast<std::size_t>(get)]->edit();
}

}  // namespace vivuz::gui::test::detail
