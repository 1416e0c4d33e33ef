// The hunters register on a full table: opening its table with the three orders, building its
// window (the browse reads its first screen), a page down, the end of the table and back, and
// the hunter card on a hunter, against SQLite reading the same screens of the same rows through
// an index on the name.
#include <benchmark/benchmark.h>
#include <sqlite3.h>


#include <cstdio>

#include "data/tables.h"
#include "hunters/card.h"
#include "hunters/card_internal.h"
#include "hunters/register.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/gui/browse.h"
#include "support/hunters.h"
#include "support/qt_main.h"
#include "testing/base/scripted_services.h"

namespace {

long hunters() { return bench::rowsFromEnv(100000); }

// The generated folder with the register's indexes built once.
std::filesystem::path folder() {
  auto f = bench::dataFolderWith(hunters(), "register");
  vivuz::db::setDataFolder(f);
  for (const char* ntx : {"L_IME.NTX", "L_SEK.NTX", "L_KARTON.NTX"})
    if (!vivuz::fileExistsNoCase(f / ntx)) {
      vivuz::INDEKSI();
      break;
    }
  return f;
}

void BM_OpenRegisterTables(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  for (auto _ : state) {
    vivuz::db::Result r = vivuz::hunters::openTable();
    if (!r) state.SkipWithError(r.message.c_str());
    vivuz::db::closeAll();
  }
  state.counters["hunters"] = static_cast<double>(hunters());
}

void BM_OpenRegisterWindow(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  int rows = 0;
  for (auto _ : state) {
    if (!vivuz::hunters::openTable()) state.SkipWithError("VIVUZ.DBF");
    {
      auto w = vivuz::hunters::makeWindow(*vivuz::db::area("VIVUZ"));
      w.dialog->build();
      rows = w.browse->rowCount();
    }
    vivuz::db::closeAll();
  }
  state.counters["rows_on_screen"] = rows;
}

// The register's window, open for the moves.
struct Open {
  vivuz::ScopedScriptedServices quiet;
  vivuz::hunters::Window w;
  Open() {
    folder();
    vivuz::hunters::openTable();
    w = vivuz::hunters::makeWindow(*vivuz::db::area("VIVUZ"));
    w.dialog->build();
  }
  ~Open() {
    w = {};
    vivuz::db::closeAll();
  }
};

void BM_RegisterPageDown(benchmark::State& state) {
  Open o;
  vivuz::gui::Browse& b = *o.w.browse;
  vivuz::db::WorkArea& a = b.area();
  for (auto _ : state) {
    const long before = a.recNo();
    b.pageDown();
    if (a.recNo() == before) b.goTop();  // at the end: round again
  }
  state.counters["rows_on_screen"] = b.capacity();
}

void BM_RegisterToEndAndBack(benchmark::State& state) {
  Open o;
  vivuz::gui::Browse& b = *o.w.browse;
  bool end = false;
  for (auto _ : state) {
    end = !end;
    if (end) b.goBottom();
    else b.goTop();
  }
  state.counters["hunters"] = static_cast<double>(hunters());
}

// The hunter card on the hunter in the middle of the table: the lock, which reads his row
// again, the title from it, and the release with its commit; then the same with the card's
// whole window built (its four pages, the branch look-up and the photo).
void openCard(benchmark::State& state, bool window) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  if (!vivuz::hunters::openTable()) state.SkipWithError("VIVUZ.DBF");
  vivuz::db::WorkArea* a = vivuz::db::area("VIVUZ");
  a->goTo(hunters() / 2);
  for (auto _ : state) {
    auto held = vivuz::hunters::card::lockHunter();
    if (!held) {
      state.SkipWithError("the hunter's row could not be locked");
      break;
    }
    if (window) {
      auto card = vivuz::hunters::makeHunterCard(*held->vivuz);
      card->dialog->build();
    } else {
      benchmark::DoNotOptimize(vivuz::hunters::card::title(*held->vivuz));
    }
    vivuz::hunters::card::release(*held);
  }
  vivuz::db::closeAll();
  state.counters["hunters"] = static_cast<double>(hunters());
}

void BM_LockHunterForCard(benchmark::State& state) { openCard(state, false); }
void BM_OpenHunterCard(benchmark::State& state) { openCard(state, true); }

// ---- The yardstick. ----

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

struct Sqlite {
  sqlite3* db = nullptr;
  std::filesystem::path file;
  Sqlite() {
    file = bench::dataFolderWith(hunters(), "register") / "register.sqlite";
    bool fresh = !std::filesystem::exists(file);
    sqlite3_open(file.c_str(), &db);
    if (!fresh) return;
    exec(db, "CREATE TABLE vivuz(karton TEXT, sek TEXT, pod TEXT, ime TEXT, mesto TEXT)");
    exec(db, "BEGIN");
    sqlite3_stmt* v = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO vivuz VALUES(?,?,?,?,'BEOGRAD')", -1, &v, nullptr);
    for (long i = 1; i <= hunters(); ++i) {
      bench::insertHunter(v, i);
    }
    sqlite3_finalize(v);
    exec(db, "COMMIT");
    exec(db, "CREATE INDEX l_ime ON vivuz(ime)");
  }
  ~Sqlite() { sqlite3_close(db); }
};

constexpr int kScreen = 10;

void BM_SqlitePageDown(benchmark::State& state) {
  Sqlite s;
  sqlite3_stmt* next = nullptr;
  sqlite3_prepare_v2(s.db, "SELECT rowid, karton, ime, mesto FROM vivuz WHERE ime > ? ORDER BY ime LIMIT ?", -1,
                     &next, nullptr);
  std::string last;
  for (auto _ : state) {
    sqlite3_bind_text(next, 1, last.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(next, 2, kScreen);
    int got = 0;
    while (sqlite3_step(next) == SQLITE_ROW) {
      last = reinterpret_cast<const char*>(sqlite3_column_text(next, 2));
      ++got;
    }
    sqlite3_reset(next);
    if (got < kScreen) last.clear();
  }
  sqlite3_finalize(next);
}

void BM_SqliteToEndAndBack(benchmark::State& state) {
  Sqlite s;
  sqlite3_stmt* first = nullptr;
  sqlite3_stmt* lastPage = nullptr;
  sqlite3_prepare_v2(s.db, "SELECT rowid, karton, ime, mesto FROM vivuz ORDER BY ime LIMIT 10", -1, &first, nullptr);
  sqlite3_prepare_v2(s.db, "SELECT rowid, karton, ime, mesto FROM vivuz ORDER BY ime DESC LIMIT 10", -1, &lastPage,
                     nullptr);
  bool end = false;
  for (auto _ : state) {
    end = !end;
    sqlite3_stmt* q = end ? lastPage : first;
    while (sqlite3_step(q) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(q, 2));
    sqlite3_reset(q);
  }
  sqlite3_finalize(first);
  sqlite3_finalize(lastPage);
}

}  // namespace

BENCHMARK(BM_OpenRegisterTables)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenRegisterWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterPageDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterToEndAndBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockHunterForCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenHunterCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlitePageDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteToEndAndBack)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench::runWithQt(argc, argv); }
