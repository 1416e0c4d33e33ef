// The fee card's work copy on a full fee table (3 rows for each of 100,000 hunters, so 300,000
// rows and 30 rows for each four-digit card number): a card only looked at (load, nothing
// written back), a card edited (load, three cells changed, one row added, write-back), and the
// load by reading the whole table when the index is missing. SQLite does the same work on the
// same rows in a database file beside the table, committing at the same points: the load,
// every cell, the add and the write-back.
//
//   VIVUZ_BENCH_ROWS=100000 bench_work_copy        (hunters; fee rows are three times as many)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>


#include <algorithm>
#include <vector>
#include <filesystem>
#include <string>

#include "data/tables.h"
#include "hunters/work_copy.h"
#include "platform/db/db.h"
#include "support/engine_data.h"
#include "support/hunters.h"
#include "support/qt_main.h"
#include "testing/base/scripted_services.h"

namespace {

namespace db = vivuz::db;
namespace fs = std::filesystem;
using bench::check;
using bench::fail;

long hunters() { return bench::rowsFromEnv(100000); }

// The card of the i-th opening: the cards take turns, so the rows each edit adds spread thinly.
std::string cardFor(long i) { return bench::cardOf(1 + i % std::min<long>(hunters(), 9999)); }

// A data folder of this process: the generated fee table, its index and an empty work copy.
struct Folder {
  fs::path path;
  Folder() {
    const fs::path base = bench::dataFolderWith(hunters(), "work_copy");
    path = base.parent_path() / ("vivuz-bench-workcopy-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    bench::copyDurably(base / "FINANS.DBF", path / "FINANS.DBF");
    db::setDataFolder(path);
    check(db::createTable(path / "FINANS0.DBF", vivuz::finansFields()), "FINANS0.DBF");
    db::OpenOptions ex;
    ex.mode = db::OpenMode::Exclusive;
    check(db::use("FINANS.DBF", ex), "FINANS.DBF");
    check(db::current()->createIndex(path / "F_KARTON.NTX", "KARTON"), "F_KARTON.NTX");
    db::closeAll();
  }
  ~Folder() {
    db::closeAll();
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const Folder& folder() {
  static const Folder f;
  db::setDataFolder(f.path);
  return f;
}

void edit(long i) {
  const vivuz::hunters::WorkCopy& w = vivuz::hunters::feesCopy();
  db::WorkArea* c = db::area(w.copyAlias);
  for (long row = 1; row <= 3 && row <= c->lastRec(); ++row) {
    check(c->goTo(row), "goTo");
    if (!vivuz::hunters::writeCell(w, "IRATA", 500.0 + static_cast<double>(i % 1000))) fail("cell");
  }
  vivuz::EVIDENCIJA_CLANARINE_DODAJ(cardFor(i));
}

void BM_FeeCardLooked(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  long i = 0, rows = 0;
  for (auto _ : state) {
    if (!vivuz::EVIDENCIJA_CLANARINE_LOVCA(cardFor(i++))) fail("load");
    rows = db::area("FINANS0")->lastRec();
    vivuz::EVIDENCIJA_CLANARINE_SACUVAJ();
  }
  state.counters["card_rows"] = static_cast<double>(rows);
}

void BM_FeeCardEdited(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  long i = 0;
  for (auto _ : state) {
    if (!vivuz::EVIDENCIJA_CLANARINE_LOVCA(cardFor(i))) fail("load");
    edit(i++);
    vivuz::EVIDENCIJA_CLANARINE_SACUVAJ();
    if (quiet->count("error") + quiet->count("net") > 0) fail("write-back: " + quiet->calls.back().text);
  }
  state.counters["fee_rows"] = static_cast<double>(3 * hunters());
}

// The load when F_KARTON.NTX cannot be used: the whole table read, as every opening once did.
void BM_FeeCardLoadedByScan(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  const Folder& f = folder();
  fs::rename(f.path / "F_KARTON.NTX", f.path / "F_KARTON.OFF");
  long i = 0;
  for (auto _ : state) {
    if (!vivuz::EVIDENCIJA_CLANARINE_LOVCA(cardFor(i++))) fail("load");
    vivuz::EVIDENCIJA_CLANARINE_SACUVAJ();
  }
  fs::rename(f.path / "F_KARTON.OFF", f.path / "F_KARTON.NTX");
}

// ---- The yardstick: the same rows in SQLite, a work table beside the master. ----

struct Sqlite {
  sqlite3* db = nullptr;
  Sqlite() {
    const fs::path file = folder().path / "fees.sqlite";
    const bool fresh = !fs::exists(file);
    db = bench::sqlOpen(file);
    if (!fresh) return;
    const char* columns =
        "(karton TEXT, rec INTEGER, status TEXT, godina TEXT, irata REAL, iirata REAL, akcije REAL, poeni REAL, "
        "ostalo REAL, lovnak TEXT)";
    bench::sqlExec(db, (std::string("CREATE TABLE finans") + columns).c_str());
    bench::sqlExec(db, (std::string("CREATE TABLE finans0") + columns).c_str());
    bench::sqlExec(db, "BEGIN");
    sqlite3_stmt* ins = bench::sqlPrepare(db, "INSERT INTO finans VALUES(?,0,?,?,?,?,?,?,?,?)");
    // The rows of our table, read through the engine.
    db::OpenOptions o;
    o.alias = "SRC";
    o.readOnly = true;
    check(db::use("FINANS.DBF", o), "FINANS.DBF");
    db::area("SRC")->eval([&](db::WorkArea& a) {
      sqlite3_bind_text(ins, 1, a.getC("KARTON").c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, a.getC("STATUS").c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, a.getC("GODINA").c_str(), -1, SQLITE_TRANSIENT);
      int col = 4;
      for (const char* f : {"IRATA", "IIRATA", "AKCIJE", "POENI", "OSTALO"}) sqlite3_bind_double(ins, col++, a.getN(f));
      sqlite3_bind_text(ins, 9, a.getC("LOVNAK").c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) fail("sqlite insert");
      sqlite3_reset(ins);
    });
    db::closeArea("SRC");
    sqlite3_finalize(ins);
    bench::sqlExec(db, "COMMIT");
    bench::sqlExec(db, "CREATE INDEX f_karton ON finans(karton)");
  }
  ~Sqlite() { sqlite3_close(db); }
};

struct SqliteCard {
  sqlite3* db;
  sqlite3_stmt *load, *rows, *cell, *add, *back, *append, *empty;
  explicit SqliteCard(sqlite3* d) : db(d) {
    load = bench::sqlPrepare(db,
                             "INSERT INTO finans0 SELECT karton, rowid, status, godina, irata, iirata, akcije, poeni, "
                             "ostalo, lovnak FROM finans WHERE karton = ? ORDER BY rowid");
    rows = bench::sqlPrepare(db, "SELECT rowid FROM finans0 ORDER BY rowid LIMIT 3");
    cell = bench::sqlPrepare(db, "UPDATE finans0 SET irata = ? WHERE rowid = ?");
    add = bench::sqlPrepare(db,
                            "INSERT INTO finans0 VALUES(?, 0, (SELECT count(*) + 1 FROM finans0), '2026', 0, 0, 0, 0, 0, "
                            "'1215100000')");
    back = bench::sqlPrepare(db,
                             "UPDATE finans SET (status, godina, irata, iirata, akcije, poeni, ostalo, lovnak, karton) = "
                             "(SELECT status, godina, irata, iirata, akcije, poeni, ostalo, lovnak, karton FROM finans0 "
                             "WHERE finans0.rec = finans.rowid) WHERE rowid IN (SELECT rec FROM finans0 WHERE rec > 0)");
    append = bench::sqlPrepare(db,
                               "INSERT INTO finans SELECT karton, 0, status, godina, irata, iirata, akcije, poeni, ostalo, "
                               "lovnak FROM finans0 WHERE rec = 0 ORDER BY rowid");
    empty = bench::sqlPrepare(db, "DELETE FROM finans0");
  }
  ~SqliteCard() {
    for (sqlite3_stmt* s : {load, rows, cell, add, back, append, empty}) sqlite3_finalize(s);
  }
  void step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) fail(std::string("sqlite: ") + sqlite3_errmsg(db));
    sqlite3_reset(s);
  }
  void open(const std::string& card) {
    bench::sqlExec(db, "BEGIN");
    sqlite3_bind_text(load, 1, card.c_str(), -1, SQLITE_TRANSIENT);
    step(load);
    bench::sqlExec(db, "COMMIT");
  }
  void edit(long i, const std::string& card) {
    std::vector<sqlite3_int64> ids;
    while (sqlite3_step(rows) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(rows, 0));
    sqlite3_reset(rows);
    for (sqlite3_int64 id : ids) {
      sqlite3_bind_double(cell, 1, 500.0 + static_cast<double>(i % 1000));
      sqlite3_bind_int64(cell, 2, id);
      step(cell);  // a transaction of its own, as each cell of the card
    }
    sqlite3_bind_text(add, 1, card.c_str(), -1, SQLITE_TRANSIENT);
    step(add);
  }
  void close(bool changed) {
    bench::sqlExec(db, "BEGIN");
    if (changed) {
      step(back);
      step(append);
    }
    step(empty);
    bench::sqlExec(db, "COMMIT");
  }
};

void BM_SqliteFeeCardLooked(benchmark::State& state) {
  Sqlite s;
  SqliteCard c(s.db);
  long i = 0;
  for (auto _ : state) {
    c.open(cardFor(i++));
    c.close(false);
  }
}

void BM_SqliteFeeCardEdited(benchmark::State& state) {
  Sqlite s;
  SqliteCard c(s.db);
  long i = 0;
  for (auto _ : state) {
    const std::string card = cardFor(i);
    c.open(card);
    c.edit(i++, card);
    c.close(true);
  }
}

void BM_SqliteFeeCardLoadedByScan(benchmark::State& state) {
  Sqlite s;
  sqlite3_stmt* scan = bench::sqlPrepare(s.db, "SELECT rowid, * FROM finans NOT INDEXED WHERE karton = ?");
  long i = 0;
  for (auto _ : state) {
    sqlite3_bind_text(scan, 1, cardFor(i++).c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(scan) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(scan, 0));
    sqlite3_reset(scan);
  }
  sqlite3_finalize(scan);
}

}  // namespace

BENCHMARK(BM_FeeCardLooked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFeeCardLooked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeeCardEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFeeCardEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeeCardLoadedByScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFeeCardLoadedByScan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::runWithQt(argc, argv); }
