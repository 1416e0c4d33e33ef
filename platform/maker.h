#pragma once
// The maker's base library: program and data folders, user name, version, the firm settings
// and the field test of the current work area.
#include <filesystem>
#include <string>

namespace vivuz {

// Program folder: $VIVUZ_HOME, else the folder of the running executable (no final "/").
std::string GDE_EXE();
inline std::string GDEEXE() { return GDE_EXE(); }
// The folder of the running executable, where the separate programs of the family are
// installed beside it (the program folder too, unless $VIVUZ_HOME names another).
std::string executableFolder();
// Current business-year data folder (no final "/"): its last component is the year.
std::string GDE_SAM();
std::string GDE_VER();
// The user's name: also the program folder's sub-folder that holds the user's SERVER.DBF.
std::string USER_NAME();
// True when the table of the current work area has a field of that name.
bool POSTOJI_POLJE(const std::string& field);
// Asks where a report goes, in a box titled with the report's title: the screen leaves
// STAMPA "NE", the printer "DA". False when the user cancels; STAMPA is then unchanged.
bool STAMPA_1(const std::string& title);

// For tests and tools: fix the program folder, the user name (empty restores the default).
void setProgramFolder(const std::filesystem::path& folder);
void setUserName(const std::string& name);

// Variables the libraries provide.
extern std::string P_NAZIV;      // firm name
extern std::string P_MESTO;      // firm town
extern std::string P_ADR;        // firm address
extern std::string godina_rada;  // business year in use
extern std::string STAMPA;       // "DA": reports go to the printer
extern std::string CFG_ZIPDRAJV; // archive drive letter

}  // namespace vivuz
