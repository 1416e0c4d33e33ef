#pragma once
// The maker's base library: program and data folders, user name, version, the firm settings
// and the field test of the current work area.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/family.h"
#include "platform/db/db.h"

namespace vivuz {

// Program folder: programFolder() (platform/base/family.h), $VIVUZ_HOME else the folder of the
// running executable, unless a test or tool fixed another (no final "/").
std::string GDE_EXE();
inline std::string GDEEXE() { return GDE_EXE(); }
// The name of the running program file, without folder.
std::string AppName();
// A separate program of the family, looked for under each of `names` in turn (without regard
// to letter case) in the program folder, then beside the running executable where it is
// installed. Nothing when it is in neither place.
std::optional<std::filesystem::path> familyProgram(std::initializer_list<const char*> names);
// How a separate program of the family ended (its exit code).
namespace family {
inline constexpr int kDone = 0;       // its work is done
inline constexpr int kFailed = 1;     // it could not be done; the program has said why
inline constexpr int kWrongUse = 2;   // wrong arguments
inline constexpr int kCancelled = 3;  // the user chose not to: nothing to report
}  // namespace family
// Where the compression program leaves the full path of the archive it wrote, for the main
// program's message: in the user's own folder of the program folder.
std::filesystem::path zipAnswerFile();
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
extern std::string f_i;          // the maker's line that ends the maintenance and archive helps

// ---- The maker's configuration: one INI file, ZERI.INI, in the program folder. ----
// Program-wide settings live there; the firm's data lives in XZeri.SYS of the data folder.
namespace cfg {
inline constexpr const char* kArchiveDrive = "Arhiva/Drajv";       // one letter A-Z
inline constexpr const char* kDriveFolders = "Drajvovi";           // group: letter = folder
inline constexpr const char* kViewer = "Pregled/Program";          // kViewerOwn or kViewerDesktop
inline constexpr const char* kViewerOwn = "VIVUZ";
inline constexpr const char* kViewerDesktop = "SISTEM";
inline constexpr const char* kPdfReaderPage = "Web/PdfCitac";      // the PDF reader's download page
inline constexpr const char* kMakerSite = "Web/Zeri";              // the maker's web site
inline constexpr const char* kMasterCode = "Sifre/Glavna";         // one character, no default
inline constexpr const char* kSwitchCode = "Sifre/Prekidac";       // the year-list switch's code
inline constexpr const char* kPassword1 = "Lozinke/CFG_LOZINKA_1"; // initial passwords, no default
inline constexpr const char* kPassword2 = "Lozinke/CFG_LOZINKA_2";
inline constexpr const char* kPassword3 = "Lozinke/CFG_LOZINKA_3";
inline constexpr const char* kClosingLine = "Tekst/f_i";
}  // namespace cfg

std::filesystem::path settingsFile();
// The value of a setting; its default when the file does not have it (see cfg::).
std::string setting(const std::string& key);
// Writes a setting into ZERI.INI (the whole file is replaced through a temporary name).
// False, with a message naming the file, when it could not be written.
bool setSetting(const std::string& key, const std::string& value, std::string* error = nullptr);
// Whether a typed answer is the master code of the setting cfg::kMasterCode (case counts).
// The master code has no default: while the setting is empty no answer is the master code,
// an empty one least of all.
bool isMasterCode(std::string_view typed);

// The folder a drive letter stands for: $VIVUZ_DRIVE_<letter> when set, else the folder that
// ZERI.INI names for it. Nothing for a letter without a folder, or for a text that is not one
// letter A-Z: such a drive cannot be reached.
std::optional<std::filesystem::path> driveFolder(std::string_view letter);
// One letter A-Z (either case), blanks around it allowed.
bool isDriveLetter(std::string_view text);
// The folder ZERI.INI names for a letter (empty when none), without the environment.
std::string storedDriveFolder(std::string_view letter);
bool setDriveFolder(std::string_view letter, const std::string& folder, std::string* error = nullptr);

// Reads the configuration: the archive drive letter into CFG_ZIPDRAJV, and f_i.
void CFG_PROCITAJ_PARAMETRE();
// The archive folder: the folder the archive drive letter stands for, with DIREDUDO_PRENOS
// (reads the configuration first); nothing when the letter stands for no folder. `shown` gets
// the path as the boxes name it.
std::optional<std::filesystem::path> archiveFolder(std::string* shown = nullptr);
// What a change of the settings left behind when it was cut short (its lock on ZERI.INI) goes,
// unless another workstation is changing them now.
void sweepSettingsLeftovers();
// True when text output is shown by the desktop's own program rather than the program's viewer.
bool desktopViewerChosen();

// ---- The firm's data: XZeri.SYS, a one-row table in the data folder. ----
std::filesystem::path firmDataFile();  // in the current data folder
// Reads P_NAZIV, P_MESTO and P_ADR from the data folder's XZeri.SYS; when the folder has none,
// makes it from the firm data in use (so a new business year inherits the firm). When the file
// cannot be read or made the variables stay as they were and the result says why.
db::Result loadFirmData();
// Writes the firm data into XZeri.SYS (made when missing) and, once written, into the variables.
// InUse when another workstation holds the file.
db::Result saveFirmData(const std::string& naziv, const std::string& mesto, const std::string& adresa);

// ---- Dialogs of the base library. ----
// The firm-data editor: afterwards P_NAZIV, P_MESTO and P_ADR hold what was saved.
void XZ_KEDIT();
// Choice of the archive drive letter and the folder it stands for.
void CFG_ZIPDRAJV_CHECKBOX();
// Choice of the program that shows text output.
void CFG_EDITOR_CHECKBOX();
// Information boxes: where the database is (in the run mode `runMode`, "LOC" or "ADS"), the
// program (with the name of its documents, `document`; empty: "LOVAČKO DRUŠTVO"), its maker.
void LOKACIJA_PROGRAMA_DATABASE(const std::string& runMode);
void XZ_PROGRAM1(const std::string& document);
void XZ_AUTOR1();
#ifdef VIVUZ_TEST_HOOKS
// For tests: the folder chooser of CFG_ZIPDRAJV_CHECKBOX (a folder, or empty when cancelled);
// an empty function restores the desktop's folder dialog.
void setFolderChooser(std::function<std::string(const std::string& start)> chooser);
#endif

// ---- The extended library. ----
// Called before a card builds its browse; the browses keep the kit's colours, so it does nothing.
void BROWSER_COLOR();
// Information boxes on working with and without the database server.
void ADS_SERVER();
void LOC_SERVER();
// A number input box under the title `label`, the field `width` digits wide. Esc and the
// close box leave the initial number (and set *cancelled).
double EUPIS(double initial, int width, const std::string& label, bool* cancelled = nullptr);
// A text input box under the title `label`, as long as the initial text. Esc and the close
// box leave the initial text (and set *cancelled).
std::string EUPIS0(const std::string& initial, const std::string& label, bool* cancelled = nullptr);

}  // namespace vivuz
