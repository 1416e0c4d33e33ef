#pragma once
// The hunters register: every hunter of VIVUZ.DBF in a browse with its colour marks and the
// record count, two toolbars for the three cards, adding and removing, the four finds and the
// three pick lists; when the window closes, the rows marked deleted leave the hunters, weapons
// and fee tables for good.
//
// The register keeps one work area, VIVUZ (shared, orders L_IME, L_SEK, L_KARTON); its actions
// work on that area's current row and leave the controlling order they chose. Each action
// takes the register's alias (unused) and its browse (may be null outside the window) and
// returns 0.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/gui/kit.h"

namespace vivuz {

namespace gui {
class Browse;
}

// The register's alias ("VIVUZ"), set once the table is open.
extern std::string SIFARNIK;

// Opens the register, runs its window until it is closed, closes every table and purges the
// rows marked deleted. False when VIVUZ.DBF could not be opened: the user has been told why
// and no window opened.
bool VIVUZ_SPISAK_LOVACA();

// Cells and colours of the row VIVUZ stands on.
// Age in whole years (days since RODJENJE / 365, rounded) right-aligned in four characters;
// four blanks without a birth date.
std::string GODINE_STAROSTI();
// Records of the current work area, deleted ones included, as text without blanks.
std::string BRARTIKALA();
// Card-number cell: dark grey; pink when FLAG_ is "X"; (-4, 0) when ZNAK_ is "X".
gui::ColorPair BSIFRABOJA(const std::string& flag, const std::string& znak);
// The other cells: dark red over 55 years, else blue (the name does not matter).
gui::ColorPair BNAZIVBOJA(const std::string& ime);

// Adding and removing.
int DODAJ_NA_SPISAK(const std::string& alias, gui::Browse* browse);
int BRISI_SA_SPISKA(const std::string& alias, gui::Browse* browse);
// Finds.
int PRONADJI_IME(const std::string& alias, gui::Browse* browse);
int PRONADJI_KARTON(const std::string& alias, gui::Browse* browse);
int PRONADJI_LOVNAK(const std::string& alias, gui::Browse* browse);
int PRONADJI_JMBG(const std::string& alias, gui::Browse* browse);
// Pick lists.
int TRAZI_DEONAZIVA(const std::string& alias, gui::Browse* browse);
int TRAZI_SEKCIJU(const std::string& alias, gui::Browse* browse);
int TRAZI_PODRUZNICU(const std::string& alias, gui::Browse* browse, const std::string& code);

namespace hunters {

// Opens VIVUZ.DBF shared in a new work area with the orders L_IME, L_SEK, L_KARTON and goes
// to the first hunter in name order. Nothing stays open when it fails.
db::Result openTable();

// The register's window over its open work area, built by the caller's read() or build().
struct Window {
  std::unique_ptr<gui::Dialog> dialog;
  gui::Browse* browse = nullptr;
};
Window makeWindow(db::WorkArea& vivuz);
// The two picture buttons that end a register's toolbar: the program's guide (F1) and the exit
// (Esc), which closes the window.
void guideAndExit(gui::Dialog& dlg, gui::Toolbar& bar);

// A typed card number as four digits with leading zeros: read as VAL reads it ("12" and
// "12AB" give 0012, text without a number 0000). Empty when the number does not fit four
// digits (negative, with a fraction, over 9999).
std::optional<std::string> cardNumber(std::string_view typed);

// Adds a hunter under the typed card number, as DODAJ_NA_SPISAK does after its question: a
// number that is taken is refused before the file lock is asked for, then appendHunter adds it.
void addHunter(const std::string& typed);
// Appends a row with that card number (also as its name) under the file lock, unless a row
// with the number exists by the time the lock is held; the row, the record count and the
// indexes are on disk before the lock is released. False when nothing was added (the user
// has been told why). Leaves L_KARTON controlling.
bool appendHunter(db::WorkArea& vivuz, const std::string& card);

// Removes the rows marked deleted from VIVUZ.DBF, ORUZJE.DBF and FINANS.DBF (each packed into a
// new file renamed into place, with its indexes rebuilt while it is still held), reports how
// many rows each one lost, and leaves no table open and the hide-deleted setting off.
void purge();

// A name for a pick list's table in the data folder, made from the time of day ("143005.XXX"),
// that no other workstation is using: the file is created here, exclusively, so a second
// search in the same second gets another name. Empty when no file could be created.
std::filesystem::path claimPickTable();

}  // namespace hunters
}  // namespace vivuz
