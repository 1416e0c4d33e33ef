#pragma once
// The window of a separate program of the family stays in front of the window of the main
// program it was started from, whatever the user clicks: the main program names that window in
// the environment of the programs it runs and waits for. Only Qt is needed here, so the
// separate programs use it as well as the kit.
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace vivuz::gui {

inline constexpr const char* kOwnerWindowVariable = "VIVUZ_OWNER_WINDOW";

// The window the environment names: a window of this program with that number, else the other
// program's, where the window system lets it own a window of this one; nothing when none is
// named.
inline QWindow* ownerFromEnvironment() {
  bool ok = false;
  const qulonglong id = qEnvironmentVariable(kOwnerWindowVariable).toULongLong(&ok);
  if (!ok || id == 0) return nullptr;
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->handle() && static_cast<qulonglong>(w->winId()) == id) return w;
  if (QGuiApplication::platformName() == "offscreen") return nullptr;  // no other program's windows
  return QWindow::fromWinId(static_cast<WId>(id));
}

// Keeps a window of its own (one without a parent) in front of the window the environment names.
inline void stayInFrontOfOwner(QWidget* window) {
  if (!window || window->parentWidget()) return;
  QWindow* owner = ownerFromEnvironment();
  if (!owner) return;
  window->winId();
  if (QWindow* handle = window->windowHandle(); handle && handle != owner) handle->setTransientParent(owner);
}

}  // namespace vivuz::gui
