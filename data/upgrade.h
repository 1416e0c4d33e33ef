#pragma once
// Internal to data/: what the check at start (setup.cpp) asks of the structure upgrades
// (upgrade.cpp). The upgrades themselves are REKONSTRUISI_LOVCE and REKONSTRUISI_PODRUZNICE
// (tables.h).

namespace vivuz::upgrades {

// Makes each table that is missing while the copy of its upgrade lies in the data folder again
// from that copy.
void remakeFromCopies();

// True while the copy of the hunters' (the branches') upgrade lies in the data folder: the
// table is then made from it, never anew with sample rows.
bool huntersCopyLeft();
bool branchesCopyLeft();

// Sees to the copies the upgrades left behind, the hunters' first (REKONSTRUISI_LOVCE in
// tables.h tells when a copy goes and when it stays).
void finishCopies();

}  // namespace vivuz::upgrades
