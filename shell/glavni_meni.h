#pragma once
// The main window: the program's home screen, whose read loop is the program's main loop.
#include <string>
#include <vector>

#include "shell/izlaz.h"

namespace vivuz {

namespace gui {
class Dialog;
}

// Builds the main window and runs it until it is closed. The start parameters are not used.
void GLAVNI_MENI(const std::vector<std::string>& args = {});
// Maximises the window and gives it the input focus.
void WINSIZE_MAX(gui::Dialog& window);
// The firm band: the firm name, " - " and the business year (the data folder's last part).
std::string FIRMA_OZNAKE_FIRME();

}  // namespace vivuz
