#pragma once
// Business years: each year of the firm has a data folder of its own, named after the year, and
// all of them lie side by side in the firm folder (the parent of the current data folder). The
// year list shows them with a summary of their files, and while the switch file DBF/GODINE.ZAF
// of the program folder says "ON" a year can be added (an empty folder) or removed (only an
// empty one, never the year in use). PROMENI_GODINU (maintenance.h) records the chosen year
// for the user in SERVER.DBF and makes it the data folder.
#include <filesystem>
#include <string>
#include <vector>

namespace vivuz {

namespace gui {
class ArrayBrowse;
}

// What a year box says of a number that is no year.
inline constexpr const char* kNotAYear = "Godina mora biti broj od 1 do 9999";

// One row per entry of the firm folder: {name, content summary}, the latest year first.
using YearList = std::vector<std::vector<std::string>>;

// The firm folder's entries (year folders and ordinary files; hidden ones left out), in
// descending order of name, each with PROVERI_SADRZAJ.
YearList LISTA_GODINA_ARRAY();
// "(" + files + ") " + megabytes + " MB" for the ordinary, not hidden files of a year folder,
// or "slobodno" when it holds none.
std::string PROVERI_SADRZAJ(const std::string& name, const std::string& firm);
// The year list "Promena Godine": the chosen folder's name, or "*" when none was chosen.
std::string LISTA_GODINA();
// The buttons of the year list: add a year, remove the highlighted one (nPointer from 1),
// toggle the switch; and the switch's state.
bool GDODAJ(gui::ArrayBrowse* oBrowse, YearList& ax);
bool GUKLONI(gui::ArrayBrowse* oBrowse, YearList& ax, int nPointer);
bool GDODAJUKLONI();
bool GDODAJUKLONI_();
// Builds the list anew and hands it to the browse (when there is one).
void OSVEZI_ARRAY(gui::ArrayBrowse* oBrowse, YearList& ax);

// The firm folder and the folder of one year in it.
std::filesystem::path firmFolder();
std::filesystem::path yearFolder(const std::string& name);
// The switch file: DBF/GODINE.ZAF in the program folder.
std::filesystem::path switchFile();

}  // namespace vivuz
