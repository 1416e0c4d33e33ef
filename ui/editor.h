#pragma once
// The main window module's small utilities that no menu item, button or start path reaches:
// a plain-text editor over one file with its key help, a message-box shortcut, and the
// caption of the table file chosen in __ALAT__.TXT.
#include <optional>
#include <string>

namespace vivuz {

// The name of the chosen table file, as NAZIV_DBF_FAJLA last read it.
extern std::string Naziv_Fajla;

// Edits a text file (code page 1250, CR LF line ends) in a modal window; no file given means
// USER.LOG of the program folder. "~Save" in its context menu writes the whole text back.
void EDITOR1(std::optional<std::string> file = std::nullopt);
// The editor's key help; returns 0.
int EDITOR1_HELP();
// A message box with `text` ("*" when absent) under `title`; returns 0.
int NILE(const std::string& title, std::optional<std::string> text = std::nullopt);
// " ( Rad sa DBF fajlom <name> ) " or " ( Izbor DBF fajla nije izvršen ) ", centred in 100
// characters, from __ALAT__.TXT in the program folder.
std::string NAZIV_DBF_FAJLA();

}  // namespace vivuz
