// The table check that runs at every start, on a full data folder, against SQLite building
// the same five indexes on the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "data/tables.h"
#include "platform/db/db.h"
#include "support/hunters.h"
#include "testing/base/scripted_services.h"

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
  const auto file = bench::startupYardstick(bench::dataFolderWith(hunters, "startup"), hunters);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  for (auto _ : state) {
    exec(db, "DROP INDEX IF EXISTS l_karton; DROP INDEX IF EXISTS l_ime; DROP INDEX IF EXISTS l_sek;"
             "DROP INDEX IF EXISTS f_karton; DROP INDEX IF EXISTS o_karton;");
    exec(db, "CREATE INDEX l_karton ON vivuz(karton); CREATE INDEX l_ime ON vivuz(ime);"
             "CREATE INDEX l_sek ON vivuz(pod || sek); CREATE INDEX f_karton ON finans(karton);"
             "CREATE INDEX o_karton ON oruzje(karton);");
  }
  sqlite3_close(db);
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
