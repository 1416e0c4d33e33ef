#pragma once
// The confirmed exit from the main window, which its menu bar reaches as well as its button and
// close box.
#include <string>

namespace vivuz {

namespace gui {
class Dialog;
}

// Confirmed exit: asks "Izlaz iz programa" (mode "Exit"), closes the tables and ends the
// window's read loop. Returns 1 for the mode "ShutDown", else 0 (true).
int EXIT_OK(gui::Dialog& window, const std::string& cMode = "Exit");

}  // namespace vivuz
