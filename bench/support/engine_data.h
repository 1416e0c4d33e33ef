#pragma once
// The data folder of the table-engine benchmarks: a hunters table of the program's 35 fields
// (the card number widened to 7 characters, so a million hunters get unique cards), its three
// indexes, and the same rows in an SQLite database beside them as the yardstick.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace bench {

namespace fs = std::filesystem;

constexpr int kWideCard = 7;

// The fields of VIVUZ.DBF with KARTON widened to kWideCard characters.
const std::vector<vivuz::db::FieldDef>& wideHunterFields();

// Card number of hunter i (1-based): 7 digits, unique for i below ten million, spread so that
// record order and card order differ.
std::string wideCardOf(long i);

// One hunter's values as text (UTF-8), in the order of wideHunterFields(); empty fields are "".
// D fields are "YYYYMMDD" or "", the N field RBR is its digits.
std::vector<std::string> hunterRow(long i);

struct EngineData {
  fs::path folder;   // data folder: HUNTERS.DBF, B_KARTON.NTX, B_IME.NTX, B_PODSEK.NTX
  fs::path table;    // HUNTERS.DBF
  fs::path sqlite;   // yardstick.sqlite: table hunters, indexes ix_karton, ix_ime, ix_podsek
  long rows = 0;
};

// Made once per size under the system's temporary folder (kept between runs, rebuilt when
// the generator changes). Several processes asking at once each get a whole folder.
const EngineData& engineDataWith(long rows);

// SQLite helpers for the yardsticks: each aborts the run with a message on failure.
void sqlExec(sqlite3* db, const char* sql);
sqlite3_stmt* sqlPrepare(sqlite3* db, const char* sql);
sqlite3* sqlOpen(const fs::path& file);

// Copies a file and flushes the copy to disk, so the timed work that follows does not pay
// for writing it back.
void copyDurably(const fs::path& from, const fs::path& to);

// Stops the run with a message (a benchmark that measured the wrong thing is worse than none).
[[noreturn]] void fail(const std::string& what);
// Stops the run when an engine call failed.
void check(const vivuz::db::Result& r, const char* what);

}  // namespace bench
