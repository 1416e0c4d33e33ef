// The table engine on a hunters table of the program's 35 fields, against SQLite doing the
// same work on the same rows in a database file beside the table: index build, seeks by card
// number, ordered and record-order scans, appends under three indexes (one by one and in bulk),
// changes in shared use, pack, a browse's page down, and the start-up check of a data folder.
//
// SQLite runs twice where it reads: with its default cache (2 MB) and with a cache and a mapping
// that hold the whole database; the better of the two is the figure to beat. Where it writes,
// it runs with the durability ours has against a power cut: synchronous=FULL, with its rollback
// journal (journal_mode=DELETE), and for the changes one by one also with its write-ahead log
// (journal_mode=WAL); one transaction for all where we commit once (exclusive use, bulk
// appends), one per change where each of ours is a change of its own (shared use: a card adds
// a hunter or changes a name; fewer of them, as each waits for the disk on both sides). A scan of ours in shared use runs in a read view, as a report
// does, against one SELECT (one read transaction). Beside each figure is the physical limit:
// one sequential read of the same files from the system's cache.
//
// The summary closes the run for every size: the ratios ours / best SQLite, with the aims.
//
//   bench_engine                                  (100,000 and 1,000,000 hunters)
//   VIVUZ_BENCH_ROWS=100000 bench_engine          (one size; a list "a,b" for several)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/tables.h"
#include "platform/db/db.h"
#include "platform/base/services.h"
#include "support/engine_data.h"
#include "support/hunters.h"

namespace {

namespace db = vivuz::db;
namespace fs = std::filesystem;
using bench::check;
using bench::fail;

constexpr long kSeeks = 10000;
constexpr long kMaxAppends = 100000;
constexpr long kMaxChanges = 10000;
constexpr int kScreen = 20;  // rows of a browse's page

std::vector<long> sizes() {
  std::vector<long> out;
  const char* s = std::getenv("VIVUZ_BENCH_ROWS");
  std::stringstream in(s && *s ? s : "100000,1000000");
  std::string part;
  while (std::getline(in, part, ','))
    if (long n = std::atol(part.c_str()); n > 0) out.push_back(n);
  for (long n : out)
    if (n < 10) fail("VIVUZ_BENCH_ROWS must be at least 10");
  if (out.empty()) fail("VIVUZ_BENCH_ROWS names no size");
  return out;
}

long appendCount(long rows) { return std::min(kMaxAppends, rows); }
long changeCount(long rows) { return std::min(kMaxChanges, rows); }
// Changes one by one in shared use, each synced to the disk.
long durableCount(long rows) { return std::min({1000L, std::max(50L, rows / 20), rows}); }

// ---- Data of one size ----

// What the benchmarks of one size share: the engine's data folder, a folder of this process for
// the copies they change, and the rows they look for, append and change (the same for both
// engines).
struct Size {
  long rows = 0;
  const bench::EngineData* data = nullptr;
  fs::path work;
  fs::path newRows;  // NEW_ROWS.DBF: the hunters after the table's last one, for bulk appends
  std::vector<std::string> cards;
  std::vector<std::vector<std::string>> fresh;
  std::vector<std::pair<long, std::string>> changes;
};

std::map<long, Size>& allSizes() {
  static std::map<long, Size> m;
  return m;
}

const std::vector<db::FieldDef>& fields() { return bench::wideHunterFields(); }

size_t fieldIndex(const char* name) {
  for (size_t f = 0; f < fields().size(); ++f)
    if (fields()[f].name == name) return f;
  fail(std::string("no field ") + name);
}

db::Value valueOf(const db::FieldDef& f, const std::string& text) {
  switch (f.type) {
    case 'D': return vivuz::Date::fromDtos(text);
    case 'N': return std::atof(text.c_str());
    default: return text;
  }
}

Size& size(long rows) {
  Size& s = allSizes()[rows];
  if (s.data) return s;
  s.rows = rows;
  s.data = &bench::engineDataWith(rows);
  s.work = s.data->folder.parent_path() /
           ("vivuz-bench-work-" + std::to_string(::getpid()) + "-" + std::to_string(rows));
  fs::remove_all(s.work);
  fs::create_directories(s.work);
  std::mt19937 rng(20240501);
  std::uniform_int_distribution<long> pick(1, rows);
  for (long k = 0; k < kSeeks; ++k) s.cards.push_back(bench::wideCardOf(pick(rng)));
  for (long k = 1; k <= appendCount(rows); ++k) s.fresh.push_back(bench::hunterRow(rows + k));
  std::mt19937 rng2(20240611);
  std::uniform_int_distribution<long> pick2(1, rows);
  const size_t ime = fieldIndex("IME");
  for (long k = 0; k < changeCount(rows); ++k)
    s.changes.emplace_back(pick2(rng2), bench::hunterRow(rows + 1 + k)[ime]);
  // The rows of the bulk appends as a table, as an import brings them.
  s.newRows = s.work / "NEW_ROWS.DBF";
  check(db::createTable(s.newRows, fields()), "createTable NEW_ROWS");
  db::OpenOptions ex;
  ex.mode = db::OpenMode::Exclusive;
  check(db::use(s.newRows, ex), "use NEW_ROWS");
  db::WorkArea* a = db::current();
  for (const auto& row : s.fresh) {
    check(a->appendBlank(), "appendBlank");
    for (size_t f = 0; f < fields().size(); ++f)
      if (!row[f].empty()) check(a->put(fields()[f].name, valueOf(fields()[f], row[f])), "put");
  }
  check(a->commit(), "commit");
  db::closeAll();
  return s;
}

db::WorkArea* open(const fs::path& table, bool exclusive) {
  db::OpenOptions o;
  o.mode = exclusive ? db::OpenMode::Exclusive : db::OpenMode::Shared;
  check(db::use(table, o), "use");
  return db::current();
}

const char* kIndexFiles[] = {"B_KARTON.NTX", "B_IME.NTX", "B_PODSEK.NTX"};

// A fresh copy of the table (and its three indexes) in the work folder.
fs::path copyTable(const Size& s, bool withIndexes) {
  fs::path t = s.work / "HUNTERS.DBF";
  bench::copyDurably(s.data->table, t);
  if (withIndexes)
    for (const char* x : kIndexFiles) bench::copyDurably(s.data->folder / x, s.work / x);
  return t;
}

// ---- SQLite ----

// The database of a size, opened with the default cache or with one that holds it all.
sqlite3* sqlRead(const fs::path& file, bool big) {
  sqlite3* q = bench::sqlOpen(file);
  if (big) {
    std::error_code ec;
    const auto bytes = static_cast<long long>(fs::file_size(file, ec));
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(bytes / 1024 * 2 + 4096);
    const std::string map = "PRAGMA mmap_size=" + std::to_string(bytes * 2 + (64 << 20));
    bench::sqlExec(q, cache.c_str());
    bench::sqlExec(q, map.c_str());
  }
  return q;
}

// SQLite as a writer with our durability (see the top), with its rollback journal or (`wal`)
// its write-ahead log.
sqlite3* sqlWrite(const fs::path& file, bool big, bool wal = false) {
  sqlite3* q = sqlRead(file, big);
  bench::sqlExec(q, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  bench::sqlExec(q, "PRAGMA synchronous=FULL");
  return q;
}

// Reads the whole database once so that its first run does not pay for the disk.
void warm(const fs::path& file) {
  std::vector<char> buf(1 << 20);
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
}

const char* variant(bool big) { return big ? "sqlite_big" : "sqlite"; }

// ---- The physical limit: one sequential read of the files ----

void sequentialRead(benchmark::State& state, std::vector<fs::path> files) {
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    long total = 0;
    for (const auto& f : files) {
      int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) fail("open " + f.string());
      for (;;) {
        ssize_t got = ::read(fd, buf.data(), buf.size());
        if (got <= 0) break;
        total += got;
        benchmark::DoNotOptimize(buf.data());
      }
      ::close(fd);
    }
    state.SetBytesProcessed(state.bytes_processed() + total);
  }
}

// ---- Index build ----

void oursCreateIndex(benchmark::State& state, Size& s) {
  db::WorkArea* a = open(s.data->table, true);
  const fs::path target = s.work / "X_IME.NTX";
  for (auto _ : state) check(a->createIndex(target, "IME"), "createIndex");
  db::closeAll();
}

void sqliteCreateIndex(benchmark::State& state, Size& s, bool big) {
  const fs::path copy = s.work / "create_index.sqlite";
  bench::copyDurably(s.data->sqlite, copy);
  sqlite3* q = sqlRead(copy, big);
  for (auto _ : state) {
    state.PauseTiming();
    bench::sqlExec(q, "DROP INDEX IF EXISTS ix_bench");
    state.ResumeTiming();
    bench::sqlExec(q, "CREATE INDEX ix_bench ON hunters(ime)");
  }
  sqlite3_close(q);
  fs::remove(copy);
}

// ---- Seeks ----

void oursSeek(benchmark::State& state, Size& s, bool exclusive) {
  db::WorkArea* a = open(s.data->table, exclusive);
  check(a->orderListAdd(s.data->folder / "B_KARTON.NTX"), "orderListAdd");
  for (auto _ : state) {
    long hits = 0;
    for (const auto& c : s.cards) hits += a->seek(c) ? 1 : 0;
    if (hits != kSeeks) fail("seek found " + std::to_string(hits) + " of " + std::to_string(kSeeks));
  }
  db::closeAll();
  state.SetItemsProcessed(state.iterations() * kSeeks);
}

void sqliteSeek(benchmark::State& state, Size& s, bool big) {
  sqlite3* q = sqlRead(s.data->sqlite, big);
  // The whole row, as a seek of ours loads it.
  sqlite3_stmt* st = bench::sqlPrepare(q, "SELECT * FROM hunters WHERE karton = ?");
  for (auto _ : state) {
    long hits = 0;
    for (const auto& c : s.cards) {
      sqlite3_bind_text(st, 1, c.data(), static_cast<int>(c.size()), SQLITE_STATIC);
      if (sqlite3_step(st) == SQLITE_ROW) ++hits;
      sqlite3_reset(st);
    }
    if (hits != kSeeks) fail("sqlite seek found " + std::to_string(hits));
  }
  sqlite3_finalize(st);
  sqlite3_close(q);
  state.SetItemsProcessed(state.iterations() * kSeeks);
}

// ---- Scans ----

// Walks the whole table from the top in the area's controlling order (in a read view, as a
// report does, when `view`).
void scanAll(benchmark::State& state, db::WorkArea* a, long rows, bool view, const char* what) {
  for (auto _ : state) {
    std::optional<db::ReadView> v;
    if (view) v.emplace(*a);
    long n = 0;
    check(a->goTop(), "goTop");
    while (!a->eof()) {
      ++n;
      check(a->skip(1), "skip");
    }
    if (n != rows) fail(std::string(what) + " saw " + std::to_string(n) + " rows");
  }
  db::closeAll();
  state.SetItemsProcessed(state.iterations() * rows);
}

void oursOrderedScan(benchmark::State& state, Size& s, bool exclusive, bool view) {
  db::WorkArea* a = open(s.data->table, exclusive);
  check(a->orderListAdd(s.data->folder / "B_IME.NTX"), "orderListAdd");
  scanAll(state, a, s.rows, view, "ordered scan");
}

void oursRecordOrderScan(benchmark::State& state, Size& s, bool view) {
  scanAll(state, open(s.data->table, false), s.rows, view, "record-order scan");
}

void sqliteScan(benchmark::State& state, Size& s, bool big, const char* sql) {
  sqlite3* q = sqlRead(s.data->sqlite, big);
  sqlite3_stmt* st = bench::sqlPrepare(q, sql);
  for (auto _ : state) {
    long n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_reset(st);
    if (n != s.rows) fail("sqlite scan saw " + std::to_string(n) + " rows");
  }
  sqlite3_finalize(st);
  sqlite3_close(q);
  state.SetItemsProcessed(state.iterations() * s.rows);
}

// Through the index and into the rows, as ours goes from the index to each record.
const char* kOrderedSql = "SELECT karton FROM hunters INDEXED BY ix_ime ORDER BY ime";
const char* kRecordOrderSql = "SELECT karton FROM hunters";

// ---- A browse's page down: the engine's moves alone ----

// The next screen of the register by name, read forward from the row after the last one shown
// (three fields of each row), round again at the end.
void oursPageDown(benchmark::State& state, Size& s) {
  db::WorkArea* a = open(s.data->table, false);
  check(a->orderListAdd(s.data->folder / "B_IME.NTX"), "orderListAdd");
  check(a->goTop(), "goTop");
  long last = a->recNo();
  for (auto _ : state) {
    db::ReadView view(*a);
    check(a->goTo(last), "goTo");
    check(a->skip(1), "skip");
    if (a->eof()) check(a->goTop(), "goTop");
    int got = 0;
    for (; got < kScreen && !a->eof(); ++got) {
      benchmark::DoNotOptimize(a->getC("KARTON"));
      benchmark::DoNotOptimize(a->getC("IME"));
      benchmark::DoNotOptimize(a->getC("MESTO"));
      last = a->recNo();
      check(a->skip(1), "skip");
    }
    check(a->goTo(last), "goTo");  // the area on the screen's last row, as the browse leaves it
  }
  db::closeAll();
  state.SetItemsProcessed(state.iterations() * kScreen);
}

// The same rows by a keyset query: the rows after the last one shown, by name and row.
void sqlitePageDown(benchmark::State& state, Size& s, bool big) {
  sqlite3* q = sqlRead(s.data->sqlite, big);
  sqlite3_stmt* st = bench::sqlPrepare(
      q, "SELECT rowid, karton, ime, mesto FROM hunters WHERE (ime, rowid) > (?, ?) "
         "ORDER BY ime, rowid LIMIT ?");
  std::string ime;
  long long row = -1;
  for (auto _ : state) {
    sqlite3_bind_text(st, 1, ime.data(), static_cast<int>(ime.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, row);
    sqlite3_bind_int(st, 3, kScreen);
    int got = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      row = sqlite3_column_int64(st, 0);
      benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
      ime = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 3));
      ++got;
    }
    sqlite3_reset(st);
    if (got < kScreen) {
      ime.clear();
      row = -1;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(q);
  state.SetItemsProcessed(state.iterations() * kScreen);
}

// ---- Appends under three indexes ----

// Each iteration on a fresh copy of the table and its three indexes, opened as asked: `work`
// is timed; then the table must hold `rows` rows (when given).
template <class Work>
void onFreshCopy(benchmark::State& state, Size& s, bool exclusive, long rows, Work work) {
  for (auto _ : state) {
    state.PauseTiming();
    db::WorkArea* a = open(copyTable(s, true), exclusive);
    for (const char* x : kIndexFiles) check(a->orderListAdd(s.work / x), "orderListAdd");
    state.ResumeTiming();
    work(a);
    state.PauseTiming();
    if (rows > 0 && a->lastRec() != rows) fail("the table has " + std::to_string(a->lastRec()) + " rows");
    db::closeAll();
    state.ResumeTiming();
  }
}

// One by one, as a card adds a hunter: a blank row, seven values, committed.
void oursAppend(benchmark::State& state, Size& s, bool exclusive) {
  static const char* names[] = {"KARTON", "IME", "POD", "SEK", "MESTO", "TELMOB", "RODJENJE"};
  const long count = exclusive ? appendCount(s.rows) : durableCount(s.rows);
  onFreshCopy(state, s, exclusive, s.rows + count, [&](db::WorkArea* a) {
    for (const auto& row : std::vector(s.fresh.begin(), s.fresh.begin() + count)) {
      check(a->appendBlank(), "appendBlank");
      for (const char* n : names) {
        const size_t f = fieldIndex(n);
        check(a->put(n, valueOf(fields()[f], row[f])), "put");
      }
      if (!exclusive) a->unlock();
    }
    check(a->commit(), "commit");
  });
  state.SetItemsProcessed(state.iterations() * count);
}

void sqliteInsert(benchmark::State& state, Size& s, bool perChange, bool wal = false) {
  static const char* names[] = {"KARTON", "IME", "POD", "SEK", "MESTO", "TELMOB", "RODJENJE"};
  const long count = perChange ? durableCount(s.rows) : appendCount(s.rows);
  const fs::path copy = s.work / "insert.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    bench::copyDurably(s.data->sqlite, copy);
    sqlite3* q = sqlWrite(copy, false, wal);
    sqlite3_stmt* st = bench::sqlPrepare(
        q, "INSERT INTO hunters(karton, ime, pod, sek, mesto, telmob, rodjenje) VALUES(?,?,?,?,?,?,?)");
    state.ResumeTiming();
    if (!perChange) bench::sqlExec(q, "BEGIN");
    for (const auto& row : std::vector(s.fresh.begin(), s.fresh.begin() + count)) {
      int col = 1;
      for (const char* n : names) {
        const std::string& v = row[fieldIndex(n)];
        sqlite3_bind_text(st, col++, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      }
      if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("sqlite insert: ") + sqlite3_errmsg(q));
      sqlite3_reset(st);
    }
    if (!perChange) bench::sqlExec(q, "COMMIT");
    state.PauseTiming();
    sqlite3_finalize(st);
    sqlite3_close(q);
    state.ResumeTiming();
  }
  fs::remove(copy);
  state.SetItemsProcessed(state.iterations() * count);
}

// In bulk: every row of another table (all 35 fields), as an import or a rebuild brings them.
void oursBulkAppend(benchmark::State& state, Size& s, bool exclusive) {
  onFreshCopy(state, s, exclusive, s.rows + appendCount(s.rows), [&](db::WorkArea* a) {
    check(a->appendFrom(s.newRows), "appendFrom");
    check(a->commit(), "commit");
  });
  state.SetItemsProcessed(state.iterations() * appendCount(s.rows));
}

void sqliteBulkInsert(benchmark::State& state, Size& s, bool big) {
  const fs::path copy = s.work / "bulk.sqlite";
  std::string sql = "INSERT INTO hunters VALUES(";
  for (size_t f = 0; f < fields().size(); ++f) sql += f ? ",?" : "?";
  sql += ")";
  for (auto _ : state) {
    state.PauseTiming();
    bench::copyDurably(s.data->sqlite, copy);
    sqlite3* q = sqlWrite(copy, big);
    sqlite3_stmt* st = bench::sqlPrepare(q, sql.c_str());
    state.ResumeTiming();
    bench::sqlExec(q, "BEGIN");
    for (const auto& row : s.fresh) {
      for (size_t f = 0; f < fields().size(); ++f) {
        const int col = static_cast<int>(f) + 1;
        if (row[f].empty()) sqlite3_bind_null(st, col);
        else if (fields()[f].type == 'N') sqlite3_bind_int64(st, col, std::atoll(row[f].c_str()));
        else sqlite3_bind_text(st, col, row[f].data(), static_cast<int>(row[f].size()), SQLITE_STATIC);
      }
      if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("sqlite insert: ") + sqlite3_errmsg(q));
      sqlite3_reset(st);
    }
    bench::sqlExec(q, "COMMIT");
    state.PauseTiming();
    sqlite3_finalize(st);
    sqlite3_close(q);
    state.ResumeTiming();
  }
  fs::remove(copy);
  state.SetItemsProcessed(state.iterations() * appendCount(s.rows));
}

// ---- Changes in shared use: a name changed, one change per row ----

void oursChange(benchmark::State& state, Size& s) {
  const long count = durableCount(s.rows);
  onFreshCopy(state, s, false, 0, [&](db::WorkArea* a) {
    check(a->setOrder(0), "setOrder");
    for (const auto& [r, ime] : std::vector(s.changes.begin(), s.changes.begin() + count)) {
      check(a->goTo(r), "goTo");
      check(a->rlock(), "rlock");
      check(a->put("IME", ime), "put");
      a->unlock();
    }
  });
  state.SetItemsProcessed(state.iterations() * count);
}

void sqliteUpdate(benchmark::State& state, Size& s, bool wal) {
  const long count = durableCount(s.rows);
  const fs::path copy = s.work / "update.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    bench::copyDurably(s.data->sqlite, copy);
    sqlite3* q = sqlWrite(copy, false, wal);
    sqlite3_stmt* st = bench::sqlPrepare(q, "UPDATE hunters SET ime = ? WHERE rowid = ?");
    state.ResumeTiming();
    for (const auto& [r, ime] : std::vector(s.changes.begin(), s.changes.begin() + count)) {
      sqlite3_bind_text(st, 1, ime.data(), static_cast<int>(ime.size()), SQLITE_STATIC);
      sqlite3_bind_int64(st, 2, r);
      if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("sqlite update: ") + sqlite3_errmsg(q));
      sqlite3_reset(st);
    }
    state.PauseTiming();
    sqlite3_finalize(st);
    sqlite3_close(q);
    state.ResumeTiming();
  }
  fs::remove(copy);
  state.SetItemsProcessed(state.iterations() * count);
}

// ---- Pack of a table with every tenth row deleted ----

void oursPack(benchmark::State& state, Size& s, bool withIndexes) {
  for (auto _ : state) {
    state.PauseTiming();
    db::WorkArea* a = open(copyTable(s, withIndexes), true);
    if (withIndexes)
      for (const char* x : kIndexFiles) check(a->orderListAdd(s.work / x), "orderListAdd");
    check(a->setOrder(0), "setOrder");
    for (long r = 10; r <= s.rows; r += 10) {
      check(a->goTo(r), "goTo");
      check(a->deleteRec(), "deleteRec");
    }
    check(a->commit(), "commit");
    state.ResumeTiming();
    check(a->pack(), "pack");
    state.PauseTiming();
    if (a->lastRec() != s.rows - s.rows / 10) fail("pack kept " + std::to_string(a->lastRec()));
    db::closeAll();
    state.ResumeTiming();
  }
}

void sqliteVacuum(benchmark::State& state, Size& s) {
  const fs::path copy = s.work / "vacuum.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    bench::copyDurably(s.data->sqlite, copy);
    sqlite3* q = bench::sqlOpen(copy);
    bench::sqlExec(q, "DELETE FROM hunters WHERE rowid % 10 = 0");
    state.ResumeTiming();
    bench::sqlExec(q, "VACUUM");
    state.PauseTiming();
    sqlite3_close(q);
    state.ResumeTiming();
  }
  fs::remove(copy);
}

// ---- The start-up check of a data folder ----

fs::path startupFolder(long rows) {
  static std::map<long, fs::path> made;
  auto& f = made[rows];
  if (f.empty()) {
    vivuz::ScopedScriptedServices quiet;
    f = bench::dataFolderWith(rows, "startup");
    db::setDataFolder(f);
    vivuz::VIVUZ_BAZA_PODATAKA();  // makes the work copies once
    db::closeAll();
  }
  return f;
}

std::vector<fs::path> startupTables(long rows) {
  const fs::path f = startupFolder(rows);
  return {f / "VIVUZ.DBF", f / "FINANS.DBF", f / "ORUZJE.DBF"};
}

void oursStartupCheck(benchmark::State& state, long rows) {
  const fs::path f = startupFolder(rows);
  vivuz::ScopedScriptedServices quiet;
  db::setDataFolder(f);
  for (auto _ : state) vivuz::VIVUZ_BAZA_PODATAKA();
  db::closeAll();
}

// The five indexes on the same rows, in a database beside the tables.
fs::path startupSqlite(long rows) { return bench::startupYardstick(startupFolder(rows), rows); }

void sqliteFiveIndexes(benchmark::State& state, long rows, bool big) {
  sqlite3* q = sqlRead(startupSqlite(rows), big);
  for (auto _ : state) {
    state.PauseTiming();
    bench::sqlExec(q, "DROP INDEX IF EXISTS l_karton; DROP INDEX IF EXISTS l_ime; DROP INDEX IF EXISTS l_sek;"
                      "DROP INDEX IF EXISTS f_karton; DROP INDEX IF EXISTS o_karton;");
    state.ResumeTiming();
    bench::sqlExec(q, "CREATE INDEX l_karton ON vivuz(karton); CREATE INDEX l_ime ON vivuz(ime);"
                      "CREATE INDEX l_sek ON vivuz(pod || sek); CREATE INDEX f_karton ON finans(karton);"
                      "CREATE INDEX o_karton ON oruzje(karton);");
  }
  sqlite3_close(q);
}

// The most memory the start-up check of `folder` takes beyond what the process held before it,
// in MiB: its resident memory looked at every half millisecond while it runs. Run by a fresh
// process of this program (see main), so that no memory a benchmark let go is reused unseen.
double measureStartupMemory(const fs::path& folder) {
  auto resident = [] {
    long size = 0, pages = -1;
    std::ifstream("/proc/self/statm") >> size >> pages;
    return pages;
  };
  vivuz::ScopedScriptedServices quiet;
  db::setDataFolder(folder);
  const long before = resident();
  if (before < 0) return -1;
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread watch([&] {
    while (!done) {
      peak = std::max(peak.load(), resident());
      ::usleep(500);
    }
  });
  vivuz::VIVUZ_BAZA_PODATAKA();
  db::closeAll();
  done = true;
  watch.join();
  return static_cast<double>(peak - before) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

constexpr const char* kMemoryArg = "--startup-memory";

double startupMemory(long rows) {
  const fs::path f = startupFolder(rows);
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl("/proc/self/exe", "bench_engine", kMemoryArg, f.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[64];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty() ? std::atof(out.c_str()) : -1;
}

// ---- The summary ----

// Keeps the time per iteration (seconds) of every benchmark that ran.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& r : reports) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      seconds_[r.run_name.function_name] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
  }
  const std::map<std::string, double>& seconds() const { return seconds_; }

 private:
  std::map<std::string, double> seconds_;
};

std::string name(const std::string& what, long rows) { return what + "/" + std::to_string(rows); }

void printSummary(const std::map<std::string, double>& t, long rows, double memory) {
  auto get = [&](const std::string& what) {
    auto it = t.find(name(what, rows));
    return it == t.end() ? -1.0 : it->second;
  };
  // The better SQLite of the two (default cache, or one that holds it all).
  auto best = [&](const std::string& what) {
    double a = get("sqlite/" + what), b = get("sqlite_big/" + what);
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
  };
  auto ms = [](double s) {
    char b[32];
    if (s < 0) return std::string("-");
    std::snprintf(b, sizeof b, "%.2f", s * 1000);
    return std::string(b);
  };
  auto ratio = [](double a, double b) {
    char buf[32];
    if (a < 0 || b <= 0) return std::string("-");
    std::snprintf(buf, sizeof buf, "%.2f", a / b);
    return std::string(buf);
  };
  std::printf("\nTable engine against SQLite, %ld hunters (ms per operation; SQLite: the better of its "
              "default cache and one that holds the database)\n", rows);
  std::printf("%-50s %10s %10s %7s %7s %10s %7s\n", "work", "ours", "SQLite", "ratio", "aim", "limit",
              "x limit");
  struct Line {
    std::string label, ours, sqlite, limit;
    double aim;  // 0: none
  };
  const std::string seeks = std::to_string(kSeeks) + " seeks by card number";
  const std::string n = std::to_string(appendCount(rows)), d = std::to_string(durableCount(rows));
  const std::vector<Line> lines = {
      {"bulk build of the IME index", "ours/create_index_IME", "create_index_ime", "read/dbf", 0},
      {seeks + " (shared)", "ours/seek_KARTON_shared", "seek_karton", "", 0},
      {seeks + " (exclusive)", "ours/seek_KARTON_exclusive", "seek_karton", "", 0},
      {"ordered scan by IME (shared, read view)", "ours/ordered_scan_IME_shared_view", "ordered_scan_ime",
       "read/dbf_ime", 0.6},
      {"ordered scan by IME (shared, row by row)", "ours/ordered_scan_IME_shared", "ordered_scan_ime",
       "read/dbf_ime", 0},
      {"ordered scan by IME (exclusive)", "ours/ordered_scan_IME_exclusive", "ordered_scan_ime",
       "read/dbf_ime", 1.0},
      {"record-order scan (shared, read view)", "ours/record_order_scan_view", "record_order_scan",
       "read/dbf", 0},
      {"record-order scan (shared, row by row)", "ours/record_order_scan", "record_order_scan", "read/dbf", 0},
      {"page down, " + std::to_string(kScreen) + " rows by name (engine part)", "ours/page_down_IME",
       "page_down_ime", "", 1.0},
      {n + " bulk appends, 3 indexes (shared)", "ours/bulk_append_3_indexes_shared", "bulk_insert_3_indexes",
       "read/dbf_3", 1.0},
      {n + " bulk appends, 3 indexes (exclusive)", "ours/bulk_append_3_indexes_exclusive",
       "bulk_insert_3_indexes", "read/dbf_3", 1.0},
      {n + " appends, 3 indexes, one by one (exclusive)", "ours/append_3_indexes_exclusive",
       "insert_3_indexes", "", 0},
      {d + " appends one by one, 3 indexes (shared) / FULL, rollback journal", "ours/append_3_indexes_shared",
       "insert_3_indexes_per_change", "", 0},
      {d + " appends one by one, 3 indexes (shared) / FULL, WAL", "ours/append_3_indexes_shared",
       "insert_3_indexes_per_change_wal", "", 0},
      {d + " name changes, 3 indexes (shared) / FULL, rollback journal", "ours/change_IME_shared",
       "update_ime_per_change", "", 0},
      {d + " name changes, 3 indexes (shared) / FULL, WAL", "ours/change_IME_shared",
       "update_ime_per_change_wal", "", 0},
      {"pack, 10% deleted, 3 indexes / VACUUM", "ours/pack_10pct_3_indexes", "vacuum_10pct_3_indexes",
       "read/dbf_3", 0},
      {"start-up check (5 indexes of 3 tables)", "ours/startup_check", "startup_five_indexes",
       "read/startup_tables", 0.4},
  };
  std::vector<std::string> missed;
  for (const auto& l : lines) {
    const double a = get(l.ours), b = best(l.sqlite), lim = l.limit.empty() ? -1 : get(l.limit);
    std::string aim = l.aim > 0 ? ratio(l.aim, 1) : "";
    std::string flag;
    if (l.aim > 0 && a >= 0 && b > 0) {
      const bool met = a / b <= l.aim;
      flag = met ? " met" : " MISSED";
      if (!met) missed.push_back(l.label + ": " + ratio(a, b) + " (aim " + aim + ")");
    }
    std::printf("%-50s %10s %10s %7s %7s %10s %7s%s\n", l.label.c_str(), ms(a).c_str(), ms(b).c_str(),
                ratio(a, b).c_str(), aim.c_str(), ms(lim).c_str(), ratio(a, lim).c_str(), flag.c_str());
  }
  // The start-up check against the physical limit and its memory.
  const double startup = get("ours/startup_check"), limit = get("read/startup_tables");
  if (startup >= 0 && limit > 0) {
    const bool met = startup / limit <= 6;
    std::printf("%-50s %10s %10s %7s %7s%s\n", "start-up check against one read of its tables", ms(startup).c_str(),
                ms(limit).c_str(), ratio(startup, limit).c_str(), "6.00", met ? " met" : " MISSED");
    if (!met) missed.push_back("start-up check against the read limit: " + ratio(startup, limit) + " (aim 6.00)");
  }
  if (memory >= 0) {
    const bool met = memory < 64;
    std::printf("%-50s %8.1f MiB (aim: under 64 MiB at 1,000,000)%s\n", "start-up check, most memory taken",
                memory, rows >= 1000000 ? (met ? " met" : " MISSED") : "");
    if (rows >= 1000000 && !met) missed.push_back("start-up check memory");
  }
  if (missed.empty()) {
    std::printf("Every aim met at %ld hunters.\n", rows);
  } else {
    std::printf("Aims missed at %ld hunters:\n", rows);
    for (const auto& m : missed) std::printf("  %s\n", m.c_str());
  }
  std::fflush(stdout);
}

void registerSize(long rows) {
  using benchmark::kMillisecond;
  auto reg = [rows](const std::string& what, auto fn) {
    return benchmark::RegisterBenchmark(name(what, rows).c_str(), fn)->Unit(kMillisecond)->UseRealTime();
  };
  Size* s = &size(rows);
  const fs::path dbf = s->data->table, dir = s->data->folder;
  reg("read/dbf", [=](benchmark::State& st) { sequentialRead(st, {dbf}); });
  reg("read/dbf_ime", [=](benchmark::State& st) { sequentialRead(st, {dbf, dir / "B_IME.NTX"}); });
  reg("read/dbf_3", [=](benchmark::State& st) {
    sequentialRead(st, {dbf, dir / "B_KARTON.NTX", dir / "B_IME.NTX", dir / "B_PODSEK.NTX"});
  });
  warm(s->data->sqlite);
  for (bool big : {false, true}) {
    const std::string v = variant(big);
    reg(v + "/create_index_ime", [=](benchmark::State& st) { sqliteCreateIndex(st, *s, big); });
    reg(v + "/seek_karton", [=](benchmark::State& st) { sqliteSeek(st, *s, big); });
    reg(v + "/ordered_scan_ime", [=](benchmark::State& st) { sqliteScan(st, *s, big, kOrderedSql); });
    reg(v + "/record_order_scan", [=](benchmark::State& st) { sqliteScan(st, *s, big, kRecordOrderSql); });
    reg(v + "/page_down_ime", [=](benchmark::State& st) { sqlitePageDown(st, *s, big); });
    reg(v + "/bulk_insert_3_indexes", [=](benchmark::State& st) { sqliteBulkInsert(st, *s, big); });
  }
  reg("ours/create_index_IME", [=](benchmark::State& st) { oursCreateIndex(st, *s); });
  reg("ours/seek_KARTON_shared", [=](benchmark::State& st) { oursSeek(st, *s, false); });
  reg("ours/seek_KARTON_exclusive", [=](benchmark::State& st) { oursSeek(st, *s, true); });
  reg("ours/ordered_scan_IME_shared_view", [=](benchmark::State& st) { oursOrderedScan(st, *s, false, true); });
  reg("ours/ordered_scan_IME_shared", [=](benchmark::State& st) { oursOrderedScan(st, *s, false, false); });
  reg("ours/ordered_scan_IME_exclusive", [=](benchmark::State& st) { oursOrderedScan(st, *s, true, false); });
  reg("ours/record_order_scan_view", [=](benchmark::State& st) { oursRecordOrderScan(st, *s, true); });
  reg("ours/record_order_scan", [=](benchmark::State& st) { oursRecordOrderScan(st, *s, false); });
  reg("ours/page_down_IME", [=](benchmark::State& st) { oursPageDown(st, *s); });
  reg("ours/bulk_append_3_indexes_shared", [=](benchmark::State& st) { oursBulkAppend(st, *s, false); });
  reg("ours/bulk_append_3_indexes_exclusive", [=](benchmark::State& st) { oursBulkAppend(st, *s, true); });
  reg("ours/append_3_indexes_exclusive", [=](benchmark::State& st) { oursAppend(st, *s, true); });
  reg("ours/append_3_indexes_shared", [=](benchmark::State& st) { oursAppend(st, *s, false); });
  reg("sqlite/insert_3_indexes", [=](benchmark::State& st) { sqliteInsert(st, *s, false); });
  reg("sqlite/insert_3_indexes_per_change", [=](benchmark::State& st) { sqliteInsert(st, *s, true); });
  reg("sqlite/insert_3_indexes_per_change_wal", [=](benchmark::State& st) { sqliteInsert(st, *s, true, true); });
  reg("ours/change_IME_shared", [=](benchmark::State& st) { oursChange(st, *s); });
  reg("sqlite/update_ime_per_change", [=](benchmark::State& st) { sqliteUpdate(st, *s, false); });
  reg("sqlite/update_ime_per_change_wal", [=](benchmark::State& st) { sqliteUpdate(st, *s, true); });
  reg("ours/pack_10pct_3_indexes", [=](benchmark::State& st) { oursPack(st, *s, true); });
  reg("sqlite/vacuum_10pct_3_indexes", [=](benchmark::State& st) { sqliteVacuum(st, *s); });
  // The start-up check on a data folder of as many hunters (3 fee and 2 weapon rows each).
  const auto tables = startupTables(rows);
  warm(startupSqlite(rows));
  reg("read/startup_tables", [=](benchmark::State& st) { sequentialRead(st, tables); });
  reg("ours/startup_check", [=](benchmark::State& st) { oursStartupCheck(st, rows); });
  for (bool big : {false, true})
    reg(std::string(variant(big)) + "/startup_five_indexes",
        [=](benchmark::State& st) { sqliteFiveIndexes(st, rows, big); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kMemoryArg) == 0) {
    std::printf("%.2f\n", measureStartupMemory(argv[2]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::vector<long> rows = sizes();
  vivuz::ScopedScriptedServices quiet;
  for (long n : rows) registerSize(n);  // the data is made before any clock runs
  std::map<long, double> memory;
  for (long n : rows) memory[n] = startupMemory(n);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (long n : rows) printSummary(reporter.seconds(), n, memory[n]);
  benchmark::Shutdown();
  db::closeAll();
  std::error_code ec;
  for (auto& [n, s] : allSizes()) fs::remove_all(s.work, ec);
  return 0;
}
