#pragma once
// The window stack: the kit keeps the open windows in order; setAppWindow() names the owner of
// boxes, and when a window closes the one below becomes active again with its focus restored.
#include <vector>

class QWidget;

namespace vivuz::gui {

class Dialog;
class Element;

// Names the application window: the owner of the boxes and of windows opened later.
void setAppWindow(Dialog* d);
// The application window, or the topmost open kit window when none is named or it closed.
Dialog* appWindow();
QWidget* appWidget();
// The window a new window or box is opened over, and stays in front of: the window that takes
// the input now (a box or a kit window), else the application window.
QWidget* ownerWidget();
// Gives the input focus to a window or an element.
void setAppFocus(Dialog& d);
void setAppFocus(Element& e);
// The open kit windows, bottom first.
std::vector<Dialog*> openDialogs();

}  // namespace vivuz::gui
