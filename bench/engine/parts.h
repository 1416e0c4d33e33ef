#pragma once
// What the parts of the engine benchmark share (see bench/engine.cpp): the data of one size,
// and the works measured on it, ours and SQLite's.
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "support/engine_data.h"

namespace bench::engine {

namespace fs = std::filesystem;
namespace db = vivuz::db;

constexpr long kSeeks = 10000;
constexpr long kMaxAppends = 100000;
constexpr int kScreen = 20;      // rows of a browse's page
constexpr int kScreens = 20;     // page-downs of one repetition
long appendCount(long rows);     // bulk appends and appends one by one in exclusive use
long durableCount(long rows);    // appends and changes one by one, each synced

// What the works of one size share: the engine's data folder, a folder of this process for
// the copies they change, and the rows they look for, append and change (the same for both
// engines), each made when first asked for.
struct Size {
  long rows = 0;
  const EngineData* data = nullptr;
  fs::path work;
  const std::vector<std::string>& cards();                          // to seek
  const std::vector<std::vector<std::string>>& fresh();             // to append
  const std::vector<std::pair<long, std::string>>& changes();       // (row, new name)
  fs::path newRows();  // the fresh rows as a table, as an import brings them (made by prepare)
  // A full data folder for the start-up check and the register, and its rows in SQLite
  // without an index (made by prepare).
  fs::path startup();
  fs::path startupSqlite();
  std::vector<fs::path> startupTables();

 private:
  std::vector<std::string> cards_;
  std::vector<std::vector<std::string>> fresh_;
  std::vector<std::pair<long, std::string>> changes_;
};
Size& size(long rows);
// Makes every file of a size that the works read (once, before any work runs).
void prepare(Size& s);
void dropWorkFolders();

const std::vector<db::FieldDef>& fields();
size_t fieldIndex(const char* name);
db::Value valueOf(const db::FieldDef& f, const std::string& text);
db::WorkArea* open(const fs::path& table, bool exclusive);
extern const char* const kIndexFiles[3];
// A fresh copy of the table (and its three indexes) in the work folder, on the disk.
fs::path copyTable(const Size& s, bool withIndexes);
// Reads a file once, so that what follows finds it in the system's cache.
void warm(const fs::path& file);
double now();  // seconds

// One work measured: `run` does one repetition and returns the seconds it timed (what it
// prepares before its clock starts is not counted). `setup` (untimed) runs once in the
// process before the first repetition; the first repetition in a fresh process is the cold
// pass, those after it the warm pass. `info` (when set) is printed after the repetitions.
struct Work {
  Work(std::string n, std::function<void(Size&)> s, std::function<double(Size&)> r,
       std::function<std::string()> i = {}, bool sl = false)
      : name(std::move(n)), setup(std::move(s)), run(std::move(r)), info(std::move(i)), slow(sl) {}
  std::string name;  // "ours/...", "sqlite/...", "sqlite_big/..." (SQLite: default cache, or one holding it all)
  std::function<void(Size&)> setup;
  std::function<double(Size&)> run;
  std::function<std::string()> info;  // "name value" for param()
  bool slow = false;  // fewer warm repetitions
};
// Every work of the benchmark, in the order they run.
const std::vector<Work>& works();
void addOurWorks(std::vector<Work>& out);
void addSqliteWorks(std::vector<Work>& out);
void addRegisterWorks(std::vector<Work>& out);

// What a work of ours tells the works after it (its `info`: "name value"), given to the next
// processes: the rows per chunk of our bulk appends (SQLite commits as often), the rows on the
// register's screen (SQLite reads as many).
long& param(const std::string& name);
void prepareRegister(Size& s);

// SQLite helpers.
sqlite3* sqlRead(const fs::path& file, bool big);
sqlite3* sqlWrite(const fs::path& file, bool big, bool wal);

// The read limit: one sequential read of `files` (1 MiB at a time), seconds.
double sequentialRead(const std::vector<fs::path>& files);

}  // namespace bench::engine
