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

// A help of the folder's windows: writes the four opening lines (the program with its version,
// the version, two empty lines) and then `lines` to TXT/t.txt in the program folder, and shows
// that file; a file that cannot be written is told in a box titled `errorTitle` instead.
void showTxtHelp(const std::vector<std::string>& lines, const char* errorTitle);

// The maintenance help: its 62 lines after the four opening ones, and the routine behind
// "&Help" and F1 that shows them through showTxtHelp.
std::vector<std::string> maintenanceHelpLines();
void TXT_UPUTSTVO_ZA_RAD();

// One purge's texts.
struct Purge {
  std::string question;  // first line of the yes/no question
  const char* title;     // its title
  const char* wait;      // the wait window's text
  bool disables;         // the application window is greyed out, with tones, during the work
  const char* closing;
  const char* closingTitle;
};
// The purge's question and the code word; false changes nothing.
bool confirmed(const Purge& p);
// The wait window around the purge's work and the closing message after it. False, without the
// message, when the work did not get done (the user has been told why).
bool carryOut(const Purge& p, const std::function<bool()>& work);

#ifdef VIVUZ_TEST_HOOKS
// For tests: sees the name of the routine each of the window's buttons reaches before it runs
// (as the button's action names it, e.g. "ARHIVIRANJE"); true keeps the routine from running.
// An empty function removes it.
void setRoutineHook(std::function<bool(const std::string&)> hook);
#endif

// The 22 lines on the folder layout that the data-location set-up shows first.
const std::vector<std::string>& folderLayoutLines();

}  // namespace vivuz::odrzavanje
