#pragma once
// Routines of the shell that no menu, window or button reaches any more (ARCHITECTURE.md section
// 6 lists them). Why they stay: they are the system's own routines, kept under the names the
// system knows them by, so that whoever meets a name finds its routine; these two are what a
// sub-window uses should it ask before it closes.
#include "platform/gui/kit.h"

namespace vivuz::podmeni {

// The sub-windows' own exit questions, apart from the main window's EXIT_OK (shell/izlaz.h).
// EXIT_OK asks "Izlaz iz programa" and closes the window keeping its changes on yes; EXIT_ABORT
// asks "Exit and Abort Changes?" and abandons the window on yes. Both return true.
bool EXIT_OK(gui::Dialog& window);
bool EXIT_ABORT(gui::Dialog& window);

}  // namespace vivuz::podmeni
