#pragma once
// The branches register: every branch of PODSEK.DBF (record n is branch n) with the names of its
// ten sections and the colour marks of its number and name, the record count, and the branch
// card that edits one branch's name and section names under a record lock.
//
// The register keeps one work area, SIFARNIK (PODSEK.DBF shared, no index), while its window is
// open; it writes nothing itself. The count and the number cell's colour are the hunters
// register's BRARTIKALA and BSIFRABOJA (hunters/register.h); the name cell has a rule of its own,
// branches::BNAZIVBOJA.
#include <string>

#include "platform/gui/kit.h"

namespace vivuz {

// Opens PODSEK.DBF shared as SIFARNIK, runs the register until it is closed, then closes the
// table and selects the work area that was selected at the call. False when the table could not
// be opened: the user has been told why, no window opened and nothing was left open.
bool VIVUZ_SPISAK_PODRUZNICA();

// Heading click on the number and name columns: the error tone, and nothing is sorted.
int KOLONA_SORT();

// The branch card on the current record of the selected work area (the register's SIFARNIK):
// locks the record, edits the branch name and the ten section names, stores them on "OK" (or
// Esc) and nothing on "Cancel" or the close box, releases the lock. A record locked by another
// workstation gets the table-in-use notice and no card. Returns 0 in every case; the work area
// stays selected and on the same record.
int VIVUZ_KARTICA_PODRUZNICE();

namespace branches {

// Branch-name cell: (-3, 0); (3, 0) for a name of blanks only; (-4, 0) for a name shorter than
// three characters, trailing blanks counted (later rules win). The register passes the whole
// 15-character field, so the last rule never applies there.
gui::ColorPair BNAZIVBOJA(const std::string& naziv);

}  // namespace branches
}  // namespace vivuz
