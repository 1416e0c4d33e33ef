#pragma once
// The wait window: a small window with a text, shown while the program works.
#include <string>

namespace vivuz::gui {

void waitOn(const std::string& text);
void waitOff();
bool waitShown();
std::string waitText();

}  // namespace vivuz::gui
