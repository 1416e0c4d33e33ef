// The table check that runs at every start, on a full data folder, against SQLite building
// the same five indexes on the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "data/tables.h"
#include "platform/db/db.h"
#include "platform/services.h"
#include "support/hunters.h"

namespace {

void BM_StartupCheck(benchmark::State& state) {
  long hunters = bench::rowsFromEnv(100000);
  auto folder = bench::dataFolderWith(hunters, "startup");
  vivuz::ScopedScriptedServices quiet;
  vivuz::db::setDataFolder(folder);
  vivuz::VIVUZ_BAZA_PODATAKA();  // makes the work copies once
  for (auto _ : state) vivuz::VIVUZ_BAZA_PODATAKA();
  state.counters["hunters"] = static_cast<double>(hunters);
}

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void BM_SqliteFiveIndexes(benchmark::State& state) {
  long hunters = bench::rowsFromEnv(100000);
  // On disk beside the generated tables, as ours are.
  auto file = bench::dataFolderWith(hunters, "startup") / "yardstick.sqlite";
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  exec(db, "CREATE TABLE vivuz(karton TEXT, sek TEXT, pod TEXT, ime TEXT, mesto TEXT)");
  exec(db, "CREATE TABLE finans(karton TEXT, godina TEXT, irata REAL)");
  exec(db, "CREATE TABLE oruzje(karton TEXT, vrsta TEXT)");
  exec(db, "BEGIN");
  sqlite3_stmt *v, *f, *o;
  sqlite3_prepare_v2(db, "INSERT INTO vivuz VALUES(?,?,?,?,'BEOGRAD')", -1, &v, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO finans VALUES(?,?,500)", -1, &f, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO oruzje VALUES(?,'LOVAČKI KARABIN')", -1, &o, nullptr);
  for (long i = 1; i <= hunters; ++i) {
    bench::insertHunter(v, i);
    std::string card = bench::cardOf(i);
    for (int y = 0; y < 3; ++y) {
      std::string year = std::to_string(2024 + y);
      sqlite3_bind_text(f, 1, card.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(f, 2, year.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(f);
      sqlite3_reset(f);
    }
    for (int w = 0; w < 2; ++w) {
      sqlite3_bind_text(o, 1, card.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(o);
      sqlite3_reset(o);
    }
  }
  exec(db, "COMMIT");
  sqlite3_finalize(v);
  sqlite3_finalize(f);
  sqlite3_finalize(o);
  for (auto _ : state) {
    exec(db, "DROP INDEX IF EXISTS l_karton; DROP INDEX IF EXISTS l_ime; DROP INDEX IF EXISTS l_sek;"
             "DROP INDEX IF EXISTS f_karton; DROP INDEX IF EXISTS o_karton;");
    exec(db, "CREATE INDEX l_karton ON vivuz(karton); CREATE INDEX l_ime ON vivuz(ime);"
             "CREATE INDEX l_sek ON vivuz(pod || sek); CREATE INDEX f_karton ON finans(karton);"
             "CREATE INDEX o_karton ON oruzje(karton);");
  }
  sqlite3_close(db);
  std::filesystem::remove(file);
  state.counters["hunters"] = static_cast<double>(hunters);
}

}  // namespace

BENCHMARK(BM_StartupCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFiveIndexes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
