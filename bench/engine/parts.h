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
// Page-downs of one repetition: $VIVUZ_BENCH_SCREENS, else 20.
int screens();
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
double now();  // seconds (the read limit; a work times itself with a Clock)

// ---- Counts beside the times (counts.cpp) ----

// What the process did in a work's timed span besides taking time (the clock's own reads
// left out):
// - /proc/self/io: read_bytes, the bytes the process had read from the storage layer;
//   write_bytes, the bytes of cached file pages it dirtied (a whole folio for any write into
//   it: where the system caches files in large folios, far more than reaches the disk);
//   rchar and wchar, the bytes through read and write calls, and syscr and syscw, those calls
//   (neither sees the reads of a ring or of a mapping);
// - the disk under the work folder (its counters in /sys/dev/block): sectors read and
//   written in the span by every process and the file system's own journal;
// - syncs of files and of folders, and sync rounds: ours as the engine counts what it asks,
//   SQLite's as it asks its file layer (sqlite_syncs.cpp);
// - system calls, where asked for (--syscalls) and the system lets a process count its own;
//   and of them the fsync and fdatasync calls (the syncs as the system got them: a sync sent
//   through a ring is none, a folder sync a layer makes inside a file's sync is one more);
// - CPU seconds (user and system, every thread).
struct Counts {
  long long readBytes = 0, writeBytes = 0, rchar = 0, wchar = 0, readCalls = 0, writeCalls = 0;
  long long diskRead = 0, diskWritten = 0;  // bytes
  long long syncs = 0, folderSyncs = 0, syncRounds = 0, syscalls = 0, syncCalls = 0;
  // Of the close of the tables after the span, where a work closes them apart (else -1): the
  // syncs of files and the sync rounds it made.
  long long closeSyncs = -1, closeRounds = -1;
  double cpu = 0;
  double span = 0;        // seconds, the whole span (a work may give a part of it as its time)
  long long cached = -1;  // disk-cold: bytes of the work's files still cached when the clock started
};

// The clock of a work's timed span: started when made, stopped by stop(), which returns the
// seconds between and keeps what the process did between for the counts printed beside the
// time. Every work times its span with one Clock, made where the span starts. In a disk-cold
// pass the first clock of the process drops the work's files from the system's cache before
// it starts (see dropFilesBeforeClock).
class Clock {
 public:
  Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  double stop();

 private:
  Counts start_;
  long long ioBytes_ = 0;  // what the look at /proc/self/io at the start read (the end counts it)
  long long counterReads_ = 0;  // syncCallsNow's reads of its counters before the span
  long long cached_ = -1;
  double t0_ = 0;
  bool stopped_ = false;
};
// In a work's process, before its setup: the counters opened (the system calls' when
// `syscalls`), SQLite's syncs counted.
void startCounting(Size& s, bool syscalls);
// Clocks stopped in this process so far, and what the last one counted.
int clocksStopped();
const Counts& lastCounts();
// Closes every table after the last clock stopped, its syncs and sync rounds kept beside what
// that clock counted.
void closeCounted();
// The next clock first drops from the system's cache every file the works of `s` read.
void dropFilesBeforeClock(Size& s);

// SQLite's syncs: its file layer wrapped (made SQLite's default by startCounting), each sync
// of a file counted (SQLite waits for each: a round each) and each folder sync it asks.
struct SqliteSyncs {
  long long files = 0, folders = 0;
};
void countSqliteSyncs();
SqliteSyncs sqliteSyncs();
// The fsync and fdatasync calls of the process so far, where they are counted (--syscalls),
// else -1. Its own reads of the counters are taken off the counts of a span it is asked in.
long long syncCallsNow();

// One work measured: `run` does one repetition and returns the seconds it timed with a Clock
// (what it prepares before its clock starts is not counted). `setup` (untimed) runs once in
// the process before the first repetition; the first repetition in a fresh process is the
// cold pass, those after it the warm pass. `info` (when set) is printed after the
// repetitions.
struct Work {
  Work(std::string n, std::function<void(Size&)> s, std::function<double(Size&)> r,
       std::function<std::string()> i = {}, bool sl = false)
      : name(std::move(n)), setup(std::move(s)), run(std::move(r)), info(std::move(i)), slow(sl) {}
  std::string name;  // "ours/...", "sqlite/...", "sqlite_big/..." (SQLite: default cache, or one holding it all)
  std::function<void(Size&)> setup;
  std::function<double(Size&)> run;
  std::function<std::string()> info;  // "name value" for param()
  bool slow = false;  // fewer warm repetitions
  // A work that writes: how many changes one repetition makes (or rows it appends, `perRow`),
  // for the counts per change.
  long (*changes)(long rows) = nullptr;
  bool perRow = false;
};
// The counts of a repetition as its process prints them after its time: "name=value ...".
std::string countsText(const Counts& c, const Work& w, long rows);

// What the parent collects of one work: the seconds of every repetition of each pass, and
// each count by name beside them (one value a repetition), as the child printed them.
struct Times {
  std::vector<double> cold, warm;
  std::map<std::string, std::vector<double>> coldCounts, warmCounts;
};
// The counts of every work that ran, by pass, and per change (count_summary.cpp).
void printCounts(const std::map<std::string, Times>& t, bool diskCold);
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
