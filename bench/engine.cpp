// The table engine on a hunters table of the program's 35 fields, against SQLite doing the
// same work on the same rows in a database file beside the table: index build, seeks by card
// number, ordered scan, appends under three indexes, changes in shared use, pack. A plain
// read() of the table file is the floor for the scans. A summary of the ratios ours/SQLite
// closes the run.
//
// Where SQLite writes, it runs with the durability ours has against a killed process: its
// rollback journal (journal_mode=DELETE) without waiting for the disk (synchronous=OFF); one
// transaction for all where we commit once (exclusive use), one per change where each of ours
// is a change of its own (shared use).
//
//   VIVUZ_BENCH_ROWS=1000000 bench_engine        (default 100,000 hunters)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "platform/services.h"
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

long gRows = 0;

const bench::EngineData& data() { return bench::engineDataWith(gRows); }

long appendCount() { return std::min(kMaxAppends, gRows); }
long changeCount() { return std::min(kMaxChanges, gRows); }

// SQLite as a writer with our durability (see the top).
sqlite3* sqlOpenForWrites(const fs::path& file) {
  sqlite3* s = bench::sqlOpen(file);
  bench::sqlExec(s, "PRAGMA journal_mode=DELETE");
  bench::sqlExec(s, "PRAGMA synchronous=OFF");
  return s;
}

// The rows the change benchmarks change, and the names they get: the same for both engines.
const std::vector<std::pair<long, std::string>>& changes() {
  static const std::vector<std::pair<long, std::string>> v = [] {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<long> pick(1, gRows);
    std::vector<std::pair<long, std::string>> out;
    size_t ime = 0;
    const auto& defs = bench::wideHunterFields();
    for (size_t f = 0; f < defs.size(); ++f)
      if (defs[f].name == "IME") ime = f;
    for (long k = 0; k < changeCount(); ++k) {
      long r = pick(rng);
      out.emplace_back(r, bench::hunterRow(gRows + 1 + k)[ime]);
    }
    return out;
  }();
  return v;
}

// A folder of this process for the copies the benchmarks change.
const fs::path& workFolder() {
  static const fs::path w = [] {
    fs::path p = data().folder.parent_path() /
                 ("vivuz-bench-work-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
  }();
  return w;
}

db::WorkArea* open(const fs::path& table, bool exclusive) {
  db::OpenOptions o;
  o.mode = exclusive ? db::OpenMode::Exclusive : db::OpenMode::Shared;
  check(db::use(table, o), "use");
  return db::current();
}

// The card numbers to look for: hunters drawn at random, the same ones for both engines.
const std::vector<std::string>& seekCards() {
  static const std::vector<std::string> cards = [] {
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<long> pick(1, gRows);
    std::vector<std::string> v;
    v.reserve(kSeeks);
    for (long k = 0; k < kSeeks; ++k) v.push_back(bench::wideCardOf(pick(rng)));
    return v;
  }();
  return cards;
}

// The rows the append benchmarks add: the hunters that follow the table's last one.
const std::vector<std::vector<std::string>>& newRows() {
  static const std::vector<std::vector<std::string>> rows = [] {
    std::vector<std::vector<std::string>> v;
    v.reserve(static_cast<size_t>(appendCount()));
    for (long k = 1; k <= appendCount(); ++k) v.push_back(bench::hunterRow(gRows + k));
    return v;
  }();
  return rows;
}

// Positions of the appended fields in a hunterRow().
struct AppendField {
  const char* name;
  size_t pos;
  char type;
};
const std::vector<AppendField>& appendFields() {
  static const std::vector<AppendField> f = [] {
    std::vector<AppendField> v;
    const auto& defs = bench::wideHunterFields();
    for (const char* n : {"KARTON", "IME", "POD", "SEK", "MESTO", "TELMOB", "RODJENJE"})
      for (size_t k = 0; k < defs.size(); ++k)
        if (defs[k].name == n) v.push_back({n, k, defs[k].type});
    return v;
  }();
  return f;
}

void setRows(benchmark::State& state, double n) { state.counters["rows"] = n; }

// ---- Index build ----

void oursCreateIndex(benchmark::State& state) {
  db::WorkArea* a = open(data().table, true);
  const fs::path target = workFolder() / "X_IME.NTX";
  for (auto _ : state) check(a->createIndex(target, "IME"), "createIndex");
  db::closeAll();
  setRows(state, static_cast<double>(gRows));
}

void sqliteCreateIndex(benchmark::State& state) {
  const fs::path copy = workFolder() / "create_index.sqlite";
  bench::copyDurably(data().sqlite, copy);
  sqlite3* s = bench::sqlOpen(copy);
  for (auto _ : state) {
    state.PauseTiming();
    bench::sqlExec(s, "DROP INDEX IF EXISTS ix_bench");
    state.ResumeTiming();
    bench::sqlExec(s, "CREATE INDEX ix_bench ON hunters(ime)");
  }
  sqlite3_close(s);
  fs::remove(copy);
  setRows(state, static_cast<double>(gRows));
}

// ---- Seeks ----

void oursSeek(benchmark::State& state, bool exclusive) {
  db::WorkArea* a = open(data().table, exclusive);
  check(a->orderListAdd(data().folder / "B_KARTON.NTX"), "orderListAdd");
  const auto& cards = seekCards();
  for (auto _ : state) {
    long hits = 0;
    for (const auto& c : cards) hits += a->seek(c) ? 1 : 0;
    if (hits != kSeeks) fail("seek found " + std::to_string(hits) + " of " + std::to_string(kSeeks));
  }
  db::closeAll();
  state.SetItemsProcessed(state.iterations() * kSeeks);
}

void sqliteSeek(benchmark::State& state) {
  sqlite3* s = bench::sqlOpen(data().sqlite);
  // The whole row, as a seek of ours loads it.
  sqlite3_stmt* st = bench::sqlPrepare(s, "SELECT * FROM hunters WHERE karton = ?");
  const auto& cards = seekCards();
  for (auto _ : state) {
    long hits = 0;
    for (const auto& c : cards) {
      sqlite3_bind_text(st, 1, c.data(), static_cast<int>(c.size()), SQLITE_STATIC);
      if (sqlite3_step(st) == SQLITE_ROW) ++hits;
      sqlite3_reset(st);
    }
    if (hits != kSeeks) fail("sqlite seek found " + std::to_string(hits));
  }
  sqlite3_finalize(st);
  sqlite3_close(s);
  state.SetItemsProcessed(state.iterations() * kSeeks);
}

// ---- Scans ----

// Walks the whole table from the top in the area's controlling order.
void scanAll(benchmark::State& state, db::WorkArea* a, const char* what) {
  for (auto _ : state) {
    long n = 0;
    check(a->goTop(), "goTop");
    while (!a->eof()) {
      ++n;
      check(a->skip(1), "skip");
    }
    if (n != gRows) fail(std::string(what) + " saw " + std::to_string(n) + " rows");
  }
  db::closeAll();
  state.SetItemsProcessed(state.iterations() * gRows);
}

void oursOrderedScan(benchmark::State& state, bool exclusive) {
  db::WorkArea* a = open(data().table, exclusive);
  check(a->orderListAdd(data().folder / "B_IME.NTX"), "orderListAdd");
  scanAll(state, a, "ordered scan");
}

void oursRecordOrderScan(benchmark::State& state) {
  scanAll(state, open(data().table, false), "record-order scan");
}

void sqliteOrderedScan(benchmark::State& state) {
  sqlite3* s = bench::sqlOpen(data().sqlite);
  // Through the index and into the rows, as ours goes from the index to each record.
  sqlite3_stmt* st =
      bench::sqlPrepare(s, "SELECT karton FROM hunters INDEXED BY ix_ime ORDER BY ime");
  for (auto _ : state) {
    long n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_reset(st);
    if (n != gRows) fail("sqlite scan saw " + std::to_string(n) + " rows");
  }
  sqlite3_finalize(st);
  sqlite3_close(s);
  state.SetItemsProcessed(state.iterations() * gRows);
}

void sequentialRead(benchmark::State& state) {
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    int fd = ::open(data().table.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open " + data().table.string());
    long total = 0;
    for (;;) {
      ssize_t got = ::read(fd, buf.data(), buf.size());
      if (got <= 0) break;
      total += got;
      benchmark::DoNotOptimize(buf.data());
    }
    ::close(fd);
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(state.bytes_processed() + total);
  }
}

// ---- Appends under three indexes ----

const char* kIndexFiles[] = {"B_KARTON.NTX", "B_IME.NTX", "B_PODSEK.NTX"};

// A fresh copy of the table and its three indexes in the work folder.
fs::path copyTable(bool withIndexes) {
  fs::path t = workFolder() / "HUNTERS.DBF";
  bench::copyDurably(data().table, t);
  if (withIndexes)
    for (const char* x : kIndexFiles) bench::copyDurably(data().folder / x, workFolder() / x);
  return t;
}

void oursAppend(benchmark::State& state, bool exclusive) {
  const auto& rows = newRows();
  const auto& fields = appendFields();
  for (auto _ : state) {
    state.PauseTiming();
    db::WorkArea* a = open(copyTable(true), exclusive);
    for (const char* x : kIndexFiles) check(a->orderListAdd(workFolder() / x), "orderListAdd");
    state.ResumeTiming();
    for (const auto& row : rows) {
      check(a->appendBlank(), "appendBlank");
      for (const auto& f : fields) {
        if (f.type == 'D') check(a->put(f.name, vivuz::Date::fromDtos(row[f.pos])), "put");
        else check(a->put(f.name, row[f.pos]), "put");
      }
      if (!exclusive) a->unlock();
    }
    check(a->commit(), "commit");
    state.PauseTiming();
    if (a->lastRec() != gRows + appendCount()) fail("appends lost rows");
    db::closeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * appendCount());
}

void sqliteInsert(benchmark::State& state, bool perChange) {
  const auto& rows = newRows();
  const auto& fields = appendFields();
  const fs::path copy = workFolder() / "insert.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    bench::copyDurably(data().sqlite, copy);
    sqlite3* s = sqlOpenForWrites(copy);
    sqlite3_stmt* st = bench::sqlPrepare(
        s, "INSERT INTO hunters(karton, ime, pod, sek, mesto, telmob, rodjenje) "
           "VALUES(?,?,?,?,?,?,?)");
    state.ResumeTiming();
    if (!perChange) bench::sqlExec(s, "BEGIN");
    for (const auto& row : rows) {
      int col = 1;
      for (const auto& f : fields) {
        const std::string& v = row[f.pos];
        sqlite3_bind_text(st, col++, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      }
      if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("sqlite insert: ") + sqlite3_errmsg(s));
      sqlite3_reset(st);
    }
    if (!perChange) bench::sqlExec(s, "COMMIT");
    state.PauseTiming();
    sqlite3_finalize(st);
    sqlite3_close(s);
    state.ResumeTiming();
  }
  fs::remove(copy);
  state.SetItemsProcessed(state.iterations() * appendCount());
}

// ---- Changes in shared use: a name changed, one change per row ----

void oursChange(benchmark::State& state) {
  const auto& list = changes();
  for (auto _ : state) {
    state.PauseTiming();
    db::WorkArea* a = open(copyTable(true), false);
    for (const char* x : kIndexFiles) check(a->orderListAdd(workFolder() / x), "orderListAdd");
    check(a->setOrder(0), "setOrder");
    state.ResumeTiming();
    for (const auto& [r, ime] : list) {
      check(a->goTo(r), "goTo");
      check(a->rlock(), "rlock");
      check(a->put("IME", ime), "put");
      a->unlock();
    }
    state.PauseTiming();
    db::closeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * changeCount());
}

void sqliteUpdate(benchmark::State& state) {
  const auto& list = changes();
  const fs::path copy = workFolder() / "update.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    bench::copyDurably(data().sqlite, copy);
    sqlite3* s = sqlOpenForWrites(copy);
    sqlite3_stmt* st = bench::sqlPrepare(s, "UPDATE hunters SET ime = ? WHERE rowid = ?");
    state.ResumeTiming();
    for (const auto& [r, ime] : list) {
      sqlite3_bind_text(st, 1, ime.data(), static_cast<int>(ime.size()), SQLITE_STATIC);
      sqlite3_bind_int64(st, 2, r);
      if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("sqlite update: ") + sqlite3_errmsg(s));
      sqlite3_reset(st);
    }
    state.PauseTiming();
    sqlite3_finalize(st);
    sqlite3_close(s);
    state.ResumeTiming();
  }
  fs::remove(copy);
  state.SetItemsProcessed(state.iterations() * changeCount());
}

// ---- Pack of a table with every tenth row deleted ----

void oursPack(benchmark::State& state, bool withIndexes) {
  for (auto _ : state) {
    state.PauseTiming();
    db::WorkArea* a = open(copyTable(withIndexes), true);
    if (withIndexes)
      for (const char* x : kIndexFiles) check(a->orderListAdd(workFolder() / x), "orderListAdd");
    check(a->setOrder(0), "setOrder");
    for (long r = 10; r <= gRows; r += 10) {
      check(a->goTo(r), "goTo");
      check(a->deleteRec(), "deleteRec");
    }
    check(a->commit(), "commit");
    state.ResumeTiming();
    check(a->pack(), "pack");
    state.PauseTiming();
    if (a->lastRec() != gRows - gRows / 10) fail("pack kept " + std::to_string(a->lastRec()));
    db::closeAll();
    state.ResumeTiming();
  }
  setRows(state, static_cast<double>(gRows));
}

void sqliteVacuum(benchmark::State& state) {
  const fs::path copy = workFolder() / "vacuum.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    bench::copyDurably(data().sqlite, copy);
    sqlite3* s = bench::sqlOpen(copy);
    bench::sqlExec(s, "DELETE FROM hunters WHERE rowid % 10 = 0");
    state.ResumeTiming();
    bench::sqlExec(s, "VACUUM");
    state.PauseTiming();
    sqlite3_close(s);
    state.ResumeTiming();
  }
  fs::remove(copy);
  setRows(state, static_cast<double>(gRows));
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

void printSummary(const std::map<std::string, double>& t) {
  auto get = [&](const std::string& name) {
    auto it = t.find(name);
    return it == t.end() ? -1.0 : it->second;
  };
  auto ms = [](double s) {
    char b[32];
    if (s < 0) return std::string("-");
    std::snprintf(b, sizeof b, "%.1f", s * 1000);
    return std::string(b);
  };
  auto ratio = [](double a, double b) {
    char buf[32];
    if (a < 0 || b <= 0) return std::string("-");
    std::snprintf(buf, sizeof buf, "%.2f", a / b);
    return std::string(buf);
  };
  std::printf("\nTable engine against SQLite, %ld hunters (ms per operation; aim: ratio <= 1.00)\n",
              gRows);
  std::printf("%-44s %12s %12s %8s\n", "work", "ours", "SQLite", "ratio");
  struct Line {
    std::string label, ours, sqlite;
  };
  const std::string seeks = std::to_string(kSeeks) + " seeks by card number";
  const std::string appends = std::to_string(appendCount()) + " appends, 3 indexes";
  const std::string changesLabel = std::to_string(changeCount()) + " name changes, 3 indexes (shared)";
  const std::vector<Line> lines = {
      {"bulk build of the IME index", "ours/create_index_IME", "sqlite/create_index_ime"},
      {seeks + " (shared)", "ours/seek_KARTON_shared", "sqlite/seek_karton"},
      {seeks + " (exclusive)", "ours/seek_KARTON_exclusive", "sqlite/seek_karton"},
      {"ordered scan by IME (shared)", "ours/ordered_scan_IME_shared", "sqlite/ordered_scan_ime"},
      {"ordered scan by IME (exclusive)", "ours/ordered_scan_IME_exclusive", "sqlite/ordered_scan_ime"},
      {appends + " (exclusive)", "ours/append_3_indexes_exclusive", "sqlite/insert_3_indexes"},
      {appends + " (shared)", "ours/append_3_indexes_shared", "sqlite/insert_3_indexes_per_change"},
      {changesLabel, "ours/change_IME_shared", "sqlite/update_ime_per_change"},
      {"pack, 10% deleted, 3 indexes / VACUUM", "ours/pack_10pct_3_indexes", "sqlite/vacuum_10pct_3_indexes"},
  };
  for (const auto& l : lines) {
    double a = get(l.ours), b = get(l.sqlite);
    std::printf("%-44s %12s %12s %8s\n", l.label.c_str(), ms(a).c_str(), ms(b).c_str(), ratio(a, b).c_str());
  }
  double seq = get("read/sequential_dbf");
  std::printf("\nAgainst one sequential read() of the table file (%s ms; aim for scans: <= 10)\n",
              ms(seq).c_str());
  for (const char* name : {"ours/ordered_scan_IME_shared", "ours/ordered_scan_IME_exclusive",
                           "ours/record_order_scan", "sqlite/ordered_scan_ime", "ours/pack_10pct",
                           "ours/pack_10pct_3_indexes"})
    std::printf("%-44s %12s %12s %8s\n", name, ms(get(name)).c_str(), "", ratio(get(name), seq).c_str());
  std::fflush(stdout);
}

void registerAll() {
  using benchmark::kMillisecond;
  auto reg = [](const char* name, auto fn) {
    return benchmark::RegisterBenchmark(name, fn)->Unit(kMillisecond)->UseRealTime();
  };
  reg("ours/create_index_IME", oursCreateIndex);
  reg("sqlite/create_index_ime", sqliteCreateIndex);
  reg("ours/seek_KARTON_shared", [](benchmark::State& s) { oursSeek(s, false); });
  reg("ours/seek_KARTON_exclusive", [](benchmark::State& s) { oursSeek(s, true); });
  reg("sqlite/seek_karton", sqliteSeek);
  reg("ours/ordered_scan_IME_shared", [](benchmark::State& s) { oursOrderedScan(s, false); });
  reg("ours/ordered_scan_IME_exclusive", [](benchmark::State& s) { oursOrderedScan(s, true); });
  reg("ours/record_order_scan", oursRecordOrderScan);
  reg("sqlite/ordered_scan_ime", sqliteOrderedScan);
  reg("read/sequential_dbf", sequentialRead);
  reg("ours/append_3_indexes_exclusive", [](benchmark::State& s) { oursAppend(s, true); });
  reg("ours/append_3_indexes_shared", [](benchmark::State& s) { oursAppend(s, false); });
  reg("sqlite/insert_3_indexes", [](benchmark::State& s) { sqliteInsert(s, false); });
  reg("sqlite/insert_3_indexes_per_change", [](benchmark::State& s) { sqliteInsert(s, true); });
  reg("ours/change_IME_shared", oursChange);
  reg("sqlite/update_ime_per_change", sqliteUpdate);
  reg("ours/pack_10pct", [](benchmark::State& s) { oursPack(s, false); });
  reg("ours/pack_10pct_3_indexes", [](benchmark::State& s) { oursPack(s, true); });
  reg("sqlite/vacuum_10pct_3_indexes", sqliteVacuum);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gRows = bench::rowsFromEnv(100000);
  if (gRows < 10) fail("VIVUZ_BENCH_ROWS must be at least 10");
  vivuz::ScopedScriptedServices quiet;
  data();  // made before any clock runs
  registerAll();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter.seconds());
  benchmark::Shutdown();
  db::closeAll();
  std::error_code ec;
  fs::remove_all(workFolder(), ec);
  return 0;
}
