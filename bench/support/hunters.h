#pragma once
// Generated data folders for the benchmarks: hunters, fee and weapon rows of the program's
// own structures, made once per size and kept under the system's temporary folder.
#include <filesystem>
#include <string>

struct sqlite3_stmt;

namespace bench {

// Rows of hunters for this run: $VIVUZ_BENCH_ROWS, else `fallback`.
long rowsFromEnv(long fallback);
// A count for this run from the environment variable `name`: its number when that is above
// zero, else `fallback`.
long countFromEnv(const char* name, long fallback);
// A data folder with `hunters` hunters, 3 fee rows and 2 weapon rows per hunter. Each benchmark
// program names its own `purpose`, so programs run side by side never share the tables.
std::filesystem::path dataFolderWith(long hunters, const std::string& purpose);
// The card number, name, branch and section of hunter i (1-based), as the generator made them.
std::string cardOf(long i);
std::string nameOf(long i);
std::string branchOf(long i);   // POD
std::string sectionOf(long i);  // SEK
// The start-up check's yardstick: an SQLite database `sqlite` in `folder` with the rows of the
// folder's VIVUZ, FINANS and ORUZJE tables (as dataFolderWith made them) and no index; made once.
std::filesystem::path startupYardstick(const std::filesystem::path& folder, long hunters);
// Inserts hunter i through a prepared "INSERT INTO vivuz VALUES(?,?,?,?,...)" (card,
// section, branch, name) of the SQLite yardstick.
void insertHunter(sqlite3_stmt* insert, long i);

}  // namespace bench
