#pragma once
// The room a window's title bar needs to show the whole title. The window manager draws the
// title in its own font, mostly a bold one, beside the window's icon and its frame buttons;
// the room allows for that with some to spare, and is never wider than the screen.
//
// Only Qt is needed here, so the separate programs of the family use it as well as the kit.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vivuz::gui {

inline int titleBarWidth(const QString& title, const QWidget* window = nullptr) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  const QFont widgets = QApplication::font();
  if (font.pointSizeF() < widgets.pointSizeF()) font.setPointSizeF(widgets.pointSizeF());
  font.setBold(true);
  QFontMetrics fm(font);
  const int button = std::max(24, fm.height() + 10);
  // The title with a tenth to spare, the icon, three frame buttons and the frame's margins.
  int width = static_cast<int>(std::lround(fm.horizontalAdvance(title) * 1.1)) + 4 * button + 24;
  const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen) width = std::min(width, screen->availableGeometry().width());
  return width;
}

// A message box takes its width from its text when it is shown; an empty item as wide as its
// title bar needs keeps it from being narrower. Call it after the box's last change, just
// before it is shown.
inline void keepTitleWhole(QMessageBox& box) {
  const int width = titleBarWidth(box.windowTitle(), &box);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  std::max(1, grid->columnCount()));
  } else {
    box.setMinimumWidth(width);
  }
}

}  // namespace vivuz::gui
