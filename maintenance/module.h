#pragma once
// What the maintenance window's routines share inside their module.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vivuz::odrzavanje {

// The routines below are the maintenance window's own; other modules have routines of the
// same names.

// Greys out the application window (the maintenance window while it is open, else the main
// window) or gives it back its input.
void appWindowEnabled(bool on);

// `file`, a file of the program folder's TXT folder, with that folder made when it is missing
// (a file that still cannot be written is reported by its writer).
std::filesystem::path inTxtFolder(const std::filesystem::path& file);

// The maintenance help: its 66 lines, and the routine behind "&Help" and F1 that writes them
// to TXT/t.txt in the program folder and shows that file.
std::vector<std::string> maintenanceHelpLines();
void TXT_UPUTSTVO_ZA_RAD();

#ifdef VIVUZ_TEST_HOOKS
// For tests: sees the name of the routine each of the window's buttons reaches before it runs
// (as the button's action names it, e.g. "ARHIVIRANJE"); true keeps the routine from running.
// An empty function removes it.
void setRoutineHook(std::function<bool(const std::string&)> hook);
#endif

// The 22 lines on the folder layout that the data-location set-up shows first.
const std::vector<std::string>& folderLayoutLines();

}  // namespace vivuz::odrzavanje
