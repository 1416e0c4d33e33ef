// The fee reports on a full register: 100,000 hunters and 300,000 fee rows (three years of one
// row per hunter; card numbers are four digits, so each card has the rows of ten hunters), for
// a year that has rows (2025) and a year that has none (2022).
//
// - FeeSums: the fees of the year summed by card, one pass over FINANS.DBF (its exclusive
//   opening and closing included), against SQLite computing the same sums (GROUP BY card) on
//   the same rows, copied from the table in this run into a database file beside it: once by
//   a scan, once through an index on year and card.
// - FeePaymentFile (all hunters, debtors) and FeeStatementFile: the whole report file as the
//   user gets it: the fee table opened, F_KARTON.NTX rebuilt, the fees read, the hunters
//   chosen (the code check of every row) and ordered, the file written.
//
//   VIVUZ_BENCH_ROWS=100000 bench_fee_reports      (hunters; fee rows are three times as many)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "reports/fees.h"
#include "reports/reports.h"
#include "support/engine_data.h"
#include "support/hunters.h"
#include "testing/base/scripted_services.h"

namespace {

namespace db = vivuz::db;
namespace fs = std::filesystem;
using bench::check;
using bench::fail;
using vivuz::reports::Fee;
using vivuz::reports::Fees;

long hunters() { return bench::rowsFromEnv(100000); }

// What this process made beside the generated tables, removed at its end.
std::vector<fs::path>& madeHere() {
  static std::vector<fs::path> made;
  return made;
}

const fs::path& folder() {
  static const fs::path f = [] {
    fs::path p = bench::dataFolderWith(hunters(), "fee-reports");
    db::setDataFolder(p);
    fs::path program = p.parent_path() / ("vivuz-bench-fee-reports-program-" + std::to_string(::getpid()));
    fs::create_directories(program);
    madeHere().push_back(program);
    vivuz::setProgramFolder(program);
    return p;
  }();
  return f;
}

// Argument 0: the year with rows; 1: the year without.
const char* yearOf(const benchmark::State& state) { return state.range(0) ? "2022" : "2025"; }

Fees ourSums(const std::string& year) {
  db::OpenOptions ex;
  ex.mode = db::OpenMode::Exclusive;
  check(db::use("FINANS.DBF", ex), "FINANS.DBF");
  Fees fees;
  check(vivuz::reports::readFees(*db::current(), year, fees), "FINANS.DBF");
  db::closeAll();
  return fees;
}

void BM_FeeSums(benchmark::State& state) {
  folder();
  std::size_t cards = 0;
  for (auto _ : state) cards = ourSums(yearOf(state)).size();
  state.counters["cards"] = static_cast<double>(cards);
}

void BM_FeePaymentFile(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  const bool svi = state.range(1) == 0;
  for (auto _ : state)
    if (!vivuz::reports::writeFeePayment({"00", "00"}, yearOf(state), svi)) fail("the fee-payment report was not written");
  state.counters["hunters"] = static_cast<double>(hunters());
}

void BM_FeeStatementFile(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  for (auto _ : state)
    if (!vivuz::reports::writeFeeStatement({"00", "00"}, yearOf(state))) fail("the fee statement was not written");
  state.counters["hunters"] = static_cast<double>(hunters());
}

// ---- The yardstick. ----

// The fee rows as our table holds them, the amounts in cents, the deleted mark kept.
struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* sums = nullptr;
  Sqlite() {
    fs::path file = folder() / ("fee-reports-" + std::to_string(::getpid()) + ".sqlite");
    fs::remove(file);
    madeHere().push_back(file);
    db = bench::sqlOpen(file);
    bench::sqlExec(db,
                   "CREATE TABLE finans(karton TEXT, godina TEXT, irata INTEGER, iirata INTEGER, akcije INTEGER, "
                   "poeni INTEGER, ostalo INTEGER, lovnak TEXT, deleted INTEGER)");
    bench::sqlExec(db, "BEGIN");
    sqlite3_stmt* ins = bench::sqlPrepare(db, "INSERT INTO finans(rowid, karton, godina, irata, iirata, akcije, poeni, "
                                              "ostalo, lovnak, deleted) VALUES(?,?,?,?,?,?,?,?,?,?)");
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    o.readOnly = true;
    check(db::use("FINANS.DBF", o), "FINANS.DBF");
    db::WorkArea* a = db::current();
    for (a->goTop(); !a->eof(); a->skip(1)) {
      sqlite3_bind_int64(ins, 1, a->recNo());
      sqlite3_bind_text(ins, 2, a->getC("KARTON").c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, a->getC("GODINA").c_str(), -1, SQLITE_TRANSIENT);
      int col = 4;
      for (const char* f : {"IRATA", "IIRATA", "AKCIJE", "POENI", "OSTALO"})
        sqlite3_bind_int64(ins, col++, std::llround(a->getN(f) * 100));
      sqlite3_bind_text(ins, 9, a->getC("LOVNAK").c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 10, a->deleted());
      if (sqlite3_step(ins) != SQLITE_DONE) fail("sqlite insert");
      sqlite3_reset(ins);
    }
    db::closeAll();
    sqlite3_finalize(ins);
    bench::sqlExec(db, "COMMIT");
    // The licence number is that of the card's lowest-numbered row: SQLite takes the bare
    // column from the row that gives min().
    sums = bench::sqlPrepare(db,
                             "SELECT karton, min(rowid), lovnak, count(*), sum(irata), sum(iirata), sum(akcije), "
                             "sum(poeni), sum(ostalo) FROM finans WHERE godina = ?1 AND deleted = 0 GROUP BY karton");
  }
  ~Sqlite() {
    sqlite3_finalize(sums);
    sqlite3_close(db);
  }
  void index() { bench::sqlExec(db, "CREATE INDEX IF NOT EXISTS f_godina ON finans(godina, karton)"); }

  Fees select(const std::string& year) {
    sqlite3_bind_text(sums, 1, year.c_str(), -1, SQLITE_TRANSIENT);
    Fees out;
    auto text = [this](int col) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(sums, col))); };
    while (sqlite3_step(sums) == SQLITE_ROW) {
      Fee& f = out.addRow(text(0));
      f.lovnak = text(2);
      f.rows = static_cast<long>(sqlite3_column_int64(sums, 3));
      f.irata = sqlite3_column_int64(sums, 4);
      f.iirata = sqlite3_column_int64(sums, 5);
      f.akcije = sqlite3_column_int64(sums, 6);
      f.poeni = sqlite3_column_int64(sums, 7);
      f.ostalo = sqlite3_column_int64(sums, 8);
    }
    sqlite3_reset(sums);
    return out;
  }
};

Sqlite& sqlite() {
  static Sqlite s;
  return s;
}

// Both give the same sums, or the comparison means nothing.
void sameSums(const std::string& year) {
  const Fees ours = ourSums(year), theirs = sqlite().select(year);
  if (ours.size() != theirs.size()) fail("the sums differ in their cards");
  ours.forEach([&](const std::string& card, const Fee& f) {
    const Fee* found = theirs.find(card);
    if (!found) fail("a card is missing from SQLite's sums");
    const Fee& g = *found;
    if (f.rows != g.rows || f.irata != g.irata || f.iirata != g.iirata || f.akcije != g.akcije || f.poeni != g.poeni ||
        f.ostalo != g.ostalo || f.lovnak != g.lovnak)
      fail("the sums of card " + card + " differ");
  });
}

void BM_SqliteFeeSumsByScan(benchmark::State& state) {
  folder();
  sameSums(yearOf(state));
  for (auto _ : state) benchmark::DoNotOptimize(sqlite().select(yearOf(state)));
}

void BM_SqliteFeeSumsByIndex(benchmark::State& state) {
  folder();
  sqlite().index();
  sameSums(yearOf(state));
  for (auto _ : state) benchmark::DoNotOptimize(sqlite().select(yearOf(state)));
}

}  // namespace

// First argument: 0 the year with rows, 1 the year without. Second (fee payment): 0 all
// hunters, 1 the debtors.
BENCHMARK(BM_FeeSums)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFeeSumsByScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFeeSumsByIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeePaymentFile)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeeStatementFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  db::closeAll();
  for (const auto& p : madeHere()) fs::remove_all(p);
  return 0;
}
