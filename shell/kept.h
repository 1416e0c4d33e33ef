#pragma once
// Routines of the shell that no menu, window or button reaches any more. They are kept as the
// program has them; ARCHITECTURE.md section 6 lists them.
#include "platform/gui/kit.h"

namespace vivuz::podmeni {

// The sub-windows' own exit questions, apart from the main window's EXIT_OK (shell/izlaz.h).
// EXIT_OK asks "Izlaz iz programa" and closes the window keeping its changes on yes; EXIT_ABORT
// asks "Exit and Abort Changes?" and abandons the window on yes. Both return true.
bool EXIT_OK(gui::Dialog& window);
bool EXIT_ABORT(gui::Dialog& window);

}  // namespace vivuz::podmeni
