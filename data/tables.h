#pragma once
// The data tables of the registers: their structures, creators with seed rows, the check and
// upgrade at start, the index rebuild, and the branch and section name arrays.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace vivuz {

// Field lists, in the order of the fields in the files.
const std::vector<db::FieldDef>& vivuzFields();   // VIVUZ.DBF, 35 fields
const std::vector<db::FieldDef>& finansFields();  // FINANS.DBF, 10 fields
const std::vector<db::FieldDef>& oruzjeFields();  // ORUZJE.DBF, 7 fields
const std::vector<db::FieldDef>& podsekFields();  // PODSEK.DBF, 15 fields

// Creators: each makes its table under a name of its own with its seed rows and puts it in
// place whole, and leaves no table open. They replace the table (when no other workstation
// has it open), or, as the check at start runs them, make it only when it is missing: a table
// another workstation's start made meanwhile is left to it. False when the table could not be
// made; the user has been told why.
enum class IfExists { Replace, Keep };
bool VIVUZ_CR(int n, IfExists ifExists = IfExists::Replace);  // n == 1: with the sample member
bool FINANS_CR(IfExists ifExists = IfExists::Replace);
bool ORUZJE_CR(IfExists ifExists = IfExists::Replace);
bool C_PODSEK(int n, IfExists ifExists = IfExists::Replace);  // n == 1: the thirty default branches
// While one lives, the creators leave the work areas of these aliases open when they close the
// program's tables: an operation that holds a work copy for the whole re-creation of its master
// keeps it held, so no card can load rows whose record numbers the new table would not keep.
class KeepOpen {
 public:
  explicit KeepOpen(std::vector<std::string> aliases);
  ~KeepOpen();
  KeepOpen(const KeepOpen&) = delete;
  KeepOpen& operator=(const KeepOpen&) = delete;

 private:
  std::vector<std::string> before_;
};
// PUNI_POD appends the thirty default branches to PODSEK.DBF, PUNI_POD1 gives records 1 to 14
// their built-in names; each opens the table for exclusive use, reports a failure and closes
// every table. Given a work area, each fills the branch table open there and leaves it open
// (C_PODSEK so fills the table it is making, before it is put in place).
bool PUNI_POD();
bool PUNI_POD1();
db::Result PUNI_POD(db::WorkArea& a);
db::Result PUNI_POD1(db::WorkArea& a);
// The creation method alone: `target` (a path) with `fields` and no rows, made through a
// structure table of this process's own.
db::Result createThroughStructure(const std::filesystem::path& target, const std::vector<db::FieldDef>& fields);

// The built-in names of branches 1 to 14: branch name, then its section names.
const std::vector<std::vector<std::string>>& builtInBranchNames();

// The check at start: creates missing tables, upgrades old structures, rebuilds the indexes.
// Each table that cannot be opened or made is told about once. False, after a box saying why,
// when the folder holds a set of files cut short that can be neither finished nor undone now:
// no table of it is opened, and the program must end.
bool VIVUZ_BAZA_PODATAKA();
// The upgrades to the current structure. The old table is held for exclusive use; its byte
// copy (XDAVRO.DBF, XPODSEK.DBF) is made first, the rows go into a new table under a name of
// its own, which takes the old table's place only when every row is in it, and the copy is
// erased only once every undeleted row of it is counted in the table now in place; it stays
// when a value could not be carried over (the user is told which field) or when the table
// lacks rows of it (told at every start). A crash or a full disk at any point leaves the old
// table or the new one, whole. With the table missing and its copy there, the upgrade is made
// from the copy; when that fails the table is not made anew (no sample rows over the copy),
// and the next start tries again.
bool REKONSTRUISI_LOVCE();
bool REKONSTRUISI_PODRUZNICE();
#ifdef VIVUZ_TEST_HOOKS
// Tests: called at each write of an upgrade ("kopija", "nova", "red", "upis", "zamena",
// "brisanje"), so a test can end the process there; empty clears it.
void setUpgradeHook(std::function<void(const char* step)> hook);
#endif

// Rebuilds the five index files. True when every one of them was built; a table in use
// elsewhere has been announced and its indexes left as they were.
bool INDEKSI();

// The branch and section names of the reports: PODRUZ[i] is branch i+1, S[i][k] section k+1
// of branch i+1; an element without a value stays empty.
struct BranchNames {
  std::array<std::optional<std::string>, 30> PODRUZ;
  std::array<std::array<std::optional<std::string>, 10>, 30> S;
};
int SEKCIJE1(BranchNames& names);

}  // namespace vivuz
