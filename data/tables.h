#pragma once
// The data tables of the registers: their structures, creators with seed rows, the check and
// upgrade at start, the index rebuild, and the branch and section name arrays.
#include <array>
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

// Creators: each replaces its table (when no other workstation has it open) and leaves no
// table open. False when the table could not be made; the user has been told why.
bool VIVUZ_CR(int n);  // n == 1: with the sample member
bool FINANS_CR();
bool ORUZJE_CR();
bool C_PODSEK(int n);  // n == 1: with the thirty default branches
bool PUNI_POD();
bool PUNI_POD1();
void VIVUZ_DBF_PODRUZNICA();

// The built-in names of branches 1 to 14: branch name, then its section names.
const std::vector<std::vector<std::string>>& builtInBranchNames();

// The check at start: creates missing tables, upgrades old structures, rebuilds the indexes.
void VIVUZ_BAZA_PODATAKA();
bool REKONSTRUISI_LOVCE();
bool REKONSTRUISI_PODRUZNICE();

// Rebuilds the five index files.
void INDEKSI();

// The branch and section names of the reports: PODRUZ[i] is branch i+1, S[i][k] section k+1
// of branch i+1; an element without a value stays empty.
struct BranchNames {
  std::array<std::optional<std::string>, 30> PODRUZ;
  std::array<std::array<std::optional<std::string>, 10>, 30> S;
};
int SEKCIJE1(BranchNames& names);

}  // namespace vivuz
