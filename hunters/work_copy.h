#pragma once
// The work copy of one hunter's weapon rows (ORUZJE0.DBF over ORUZJE.DBF) and fee rows
// (FINANS0.DBF over FINANS.DBF). The weapons and fee cards never edit a master: when a card
// opens, the hunter's rows are copied into the work copy of its kind, the card edits them
// there, and when it closes they are written back into the master.
//
// One mechanism serves both kinds; a WorkCopy describes the pair it works on. The work copy is
// one file in the data folder for every workstation, opened exclusively from the load to the
// write-back, so the whole network has at most one weapons card and one fee card open.
//
// What keeps the hunter's rows and everybody else's safe:
// - REC in a work row is the master row it was loaded from (0 for a new row). No master is
//   packed, emptied or re-made while its work copy is open anywhere or holds rows (whoever
//   does it takes the work copy first: takeWorkCopy), so REC stays valid.
// - A work row goes into master row REC only when that row exists, is not marked deleted and
//   holds the same card number (or is blank: an append that was cut short); otherwise it is
//   appended. A new row's target is recorded in REC before the append, so the write-back can
//   run again after it was cut short at any point and gives what one whole run gives.
// - Rows that stay in a work copy (a crash, a refused write-back) are written back at the next
//   opening of a card of that kind, or before a purge of the master.
// - The work copy is committed after every add, confirmed delete and cell write.
//
// Notices: a work copy in use elsewhere (a card of that kind open on another workstation) and
// a master in use elsewhere at the load give the table-in-use notice S_NET() and the card does
// not open; a master in use at the write-back gives S_NET() and the question whether to try
// again. Any other failure shows the engine's message; nothing is thrown away.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/db.h"

namespace vivuz {

// A key of digits from the current date and time, read from the clock once: with 14
// YYYYMMDDhhmmss, with 12 YYMMDDhhmmss, with any other value or none MMDDhhmmss.
std::string JB(std::optional<double> n = std::nullopt);

namespace hunters {

struct WorkCopy {
  const char* master;       // "ORUZJE.DBF"
  const char* masterAlias;  // "ORUZJE"
  const char* copy;         // "ORUZJE0.DBF"
  const char* copyAlias;    // "ORUZJE0": the alias of the card's browse
  const char* index;        // "O_KARTON.NTX", key KARTON
  std::vector<std::string> carried;  // the fields copied both ways, in copy order
  const char* title;        // title of the load's and the add's error boxes
  const char* card;         // "kartice oružja": what the retry question and notices name
  // The fields a new row gets (besides KARTON and STATUS), from the card number.
  db::Result (*fillNew)(db::WorkArea& copy, const std::string& card);
  // The two lines of the delete question, from the current work row.
  std::pair<std::string, std::string> (*question)(db::WorkArea& copy);
};

const WorkCopy& weaponsCopy();  // ORUZJE0.DBF / ORUZJE.DBF / O_KARTON.NTX
const WorkCopy& feesCopy();     // FINANS0.DBF / FINANS.DBF / F_KARTON.NTX

// Load: rows left in the work copy are written back first, then the work copy is emptied and
// filled with the card's rows of the master, in the master's record order. True: the work copy
// is open (exclusively) and selected, at its first row. False: the user has been told why,
// no table of the pair is open and VIVUZ is selected. Switches deleted-row hiding on.
bool loadWorkCopy(const WorkCopy& w, const std::string& card);
// Add: a new work row for the card becomes the work copy's current row; the work area that
// was selected is selected again. Returns 0.
int addWorkRow(const WorkCopy& w, const std::string& card);
// Delete: after a yes to "BRISE SE" the current work row is marked deleted and the work copy
// goes to its first row; the selected work area stays. Returns 0.
int deleteWorkRow(const WorkCopy& w);
// A cell of the card: writes the value into the field of the current work row (nothing when
// it holds it already) and commits the work copy. False when the value was refused or the
// disk failed; the user has been told why and the row keeps its old value.
bool writeCell(const WorkCopy& w, const std::string& field, const db::Value& value);
// Commits the work copy after the card's browse wrote a cell itself. False as writeCell.
bool commitWorkCopy(const WorkCopy& w);
// Write-back: every work row into the master, the master's index kept current, then the work
// copy emptied and closed. A card that changed nothing does not open the master. When the
// write-back cannot be done the rows stay in the work copy (closed) for the next load, and the
// user is told so. Switches deleted-row hiding off; leaves VIVUZ selected. Returns 0.
int writeBack(const WorkCopy& w);

// For an operation that renumbers, empties or replaces a master: takes the work copy of its
// kind exclusively (alias copyAlias) and writes back what it holds. Ok: held and empty, or
// there is no work copy file (so no card can be open); InUse: a card of that kind is open
// somewhere, or the master is in use; else the engine's message. Holds nothing unless Ok.
db::Result takeWorkCopy(const WorkCopy& w);
void releaseWorkCopy(const WorkCopy& w);

#ifdef VIVUZ_TEST_HOOKS
namespace detail {
// Tests only: called after each master row of a write-back with the work row's number.
void setMasterRowHook(std::function<void(long)> hook);
}  // namespace detail
#endif

}  // namespace hunters

// The weapons card's routines.
bool EVIDENCIJA_ORUZJA_LOVCA(const std::string& karton);
int EVIDENCIJA_ORUZJA_DODAJ(const std::string& karton);
int EVIDENCIJA_ORUZJA_BRISI(const std::string& karton = {});
int EVIDENCIJA_ORUZJA_SACUVAJ();

// The fee card's routines.
bool EVIDENCIJA_CLANARINE_LOVCA(const std::string& karton);
int EVIDENCIJA_CLANARINE_DODAJ(const std::string& karton);
int EVIDENCIJA_CLANARINE_BRISI(const std::string& karton = {});
int EVIDENCIJA_CLANARINE_SACUVAJ();

}  // namespace vivuz
