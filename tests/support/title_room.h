#pragma once
// Whether a window leaves its title bar room for the whole title: at least the title in a bold
// title font beside three frame buttons of the smallest usual size, and never more than the
// screen.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <string>

inline int titleRoomNeeded(const QString& title) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  f.setBold(true);
  const int needed = QFontMetrics(f).horizontalAdvance(title) + 3 * 24;
  return std::min(needed, QGuiApplication::primaryScreen()->availableGeometry().width());
}

inline bool titleFits(const QWidget& window) {
  return window.width() >= titleRoomNeeded(window.windowTitle()) &&
         window.width() <= QGuiApplication::primaryScreen()->availableGeometry().width();
}
