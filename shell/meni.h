#pragma once
// The menu bar of the main window: nine entries, the way to every register, report, help text,
// maintenance function and setting.
#include <functional>
#include <string>

namespace vivuz {

namespace gui {
class Dialog;
}

// Adds the menu bar to the main window's element list (as its first elements) and sets `lads`.
void GLAVNI_MENI_BAR(gui::Dialog& window);

#ifdef VIVUZ_TEST_HOOKS
// For tests: called with the name of every routine a menu item is about to reach, with its
// argument where it has one ("VIVUZ_LISTA_PODRUZNICA_PLACANJE(.F.)", "DC_SpawnUrl(<file>)");
// returning true stands in for the routine, false lets it run. Empty removes the hook.
void setMenuRoutineHook(std::function<bool(const std::string&)> hook);
#endif

}  // namespace vivuz
