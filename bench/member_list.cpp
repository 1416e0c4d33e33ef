// The member list on a full hunters table, for all branches ("0000") and for one section
// ("0606"): the hunters chosen and ordered (the one pass over the table with the code check,
// then the sort), and the whole report file. The yardstick is SQLite producing the same
// ordered selection from the same rows (every field of each), copied from the table in this
// run into a database file beside it: once by a scan of the table (as ours must read every row
// for the code repair), once through an index on branch, section and name.
//
//   VIVUZ_BENCH_ROWS=100000 bench_member_list      (default 100,000 hunters)
#include <benchmark/benchmark.h>
#include <sqlite3.h>


#include <cstdio>
#include <cstdlib>

#include "data/tables.h"
#include "platform/base/codepage.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "reports/reports.h"
#include "support/hunters.h"
#include "support/qt_main.h"
#include "testing/base/scripted_services.h"

namespace {

namespace fs = std::filesystem;
using vivuz::reports::Codes;
using vivuz::reports::Hunter;

long hunters() { return bench::rowsFromEnv(100000); }

// What this process made beside the generated tables, removed at its end.
std::vector<fs::path>& madeHere() {
  static std::vector<fs::path> made;
  return made;
}

const fs::path& folder() {
  static const fs::path f = [] {
    fs::path p = bench::dataFolderWith(hunters(), "member-list");
    vivuz::db::setDataFolder(p);
    // The report file goes to TXT of a program folder of this process.
    fs::path program = p.parent_path() / ("vivuz-bench-member-list-program-" + std::to_string(::getpid()));
    fs::create_directories(program);
    madeHere().push_back(program);
    vivuz::setProgramFolder(program);
    return p;
  }();
  return f;
}

const Codes kAll{"00", "00"};
const Codes kSection{"06", "06"};
const Codes& codesOf(const benchmark::State& state) { return state.range(0) ? kSection : kAll; }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_member_list: %s\n", what.c_str());
  std::exit(1);
}

void BM_MemberListSelection(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  std::vector<Hunter> out;
  for (auto _ : state)
    if (!vivuz::reports::chosenHunters(codesOf(state), out)) fail("the hunters could not be chosen");
  state.counters["listed"] = static_cast<double>(out.size());
}

void BM_MemberListFile(benchmark::State& state) {
  vivuz::ScopedScriptedServices quiet;
  folder();
  for (auto _ : state)
    if (!vivuz::reports::writeMemberList(codesOf(state))) fail("the member list was not written");
  state.counters["hunters"] = static_cast<double>(hunters());
}

// ---- The yardstick. ----

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) fail(err ? err : sql);
}

// The hunters' rows as our table holds them, every field; the name as its code page 1250
// bytes, so that SQLite's byte order is the order of the list.
struct Sqlite {
  sqlite3* db = nullptr;
  Sqlite() {
    fs::path file = folder() / ("member-list-" + std::to_string(::getpid()) + ".sqlite");
    fs::remove(file);
    madeHere().push_back(file);
    sqlite3_open(file.c_str(), &db);
    vivuz::db::OpenOptions o;
    o.mode = vivuz::db::OpenMode::Shared;
    o.readOnly = true;
    if (!vivuz::db::use("VIVUZ.DBF", o)) fail("VIVUZ.DBF");
    vivuz::db::WorkArea* a = vivuz::db::current();
    const std::vector<vivuz::db::FieldDef> fields = a->fields();
    std::string create = "CREATE TABLE vivuz(", insert = "INSERT INTO vivuz(rowid", values = "VALUES(?";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto& f = fields[i];
      const char* type = f.name == "IME" ? "BLOB" : f.type == 'N' ? "REAL" : f.type == 'L' ? "INTEGER" : "TEXT";
      create += (i ? ", " : "") + f.name + " " + type;
      insert += ", " + f.name;
      values += ",?";
    }
    exec(db, (create + ")").c_str());
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, (insert + ") " + values + ")").c_str(), -1, &ins, nullptr);
    for (a->goTop(); !a->eof(); a->skip(1)) {
      sqlite3_bind_int64(ins, 1, a->recNo());
      int col = 2;
      for (const auto& f : fields) {
        if (f.name == "IME") {
          std::string bytes = vivuz::toCp1250(a->getC(f.name));
          sqlite3_bind_blob(ins, col++, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        } else if (f.type == 'N') {
          sqlite3_bind_double(ins, col++, a->getN(f.name));
        } else if (f.type == 'L') {
          sqlite3_bind_int(ins, col++, a->getL(f.name));
        } else {
          std::string v = f.type == 'D' ? a->getD(f.name).dtos() : a->getC(f.name);
          sqlite3_bind_text(ins, col++, v.c_str(), -1, SQLITE_TRANSIENT);
        }
      }
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    vivuz::db::closeAll();
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
  }
  ~Sqlite() { sqlite3_close(db); }
  void index() { exec(db, "CREATE INDEX IF NOT EXISTS l_pomocna ON vivuz(pod, sek, ime)"); }

  // The same selection: the rows of the codes, ordered by branch, section, name and record.
  std::vector<Hunter> select(const Codes& c) {
    static const char* sql =
        "SELECT rowid, karton, ime, pod, sek, jmbg, lovnak, adresa, rcstatus, rclan FROM vivuz "
        "WHERE (?1 = '00' OR pod = ?1) AND (?2 = '00' OR sek = ?2) ORDER BY pod, sek, ime, rowid";
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
    sqlite3_bind_text(q, 1, c.branch.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 2, c.section.c_str(), -1, SQLITE_STATIC);
    std::vector<Hunter> out;
    auto text = [q](int col) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, col))); };
    while (sqlite3_step(q) == SQLITE_ROW) {
      Hunter h;
      h.recno = sqlite3_column_int64(q, 0);
      h.karton = text(1);
      h.ime = vivuz::fromCp1250(std::string(static_cast<const char*>(sqlite3_column_blob(q, 2)),
                                            static_cast<std::size_t>(sqlite3_column_bytes(q, 2))));
      h.pod = text(3);
      h.sek = text(4);
      h.jmbg = text(5);
      h.lovnak = text(6);
      h.adresa = text(7);
      h.rcstatus = text(8);
      h.rclan = vivuz::Date::fromDtos(text(9));
      out.push_back(std::move(h));
    }
    sqlite3_finalize(q);
    return out;
  }
};

Sqlite& sqlite() {
  static Sqlite s;
  return s;
}

// Both produce the same hunters in the same order, or the comparison means nothing.
void sameSelection(const Codes& c) {
  vivuz::ScopedScriptedServices quiet;
  std::vector<Hunter> ours;
  if (!vivuz::reports::chosenHunters(c, ours)) fail("the hunters could not be chosen");
  std::vector<Hunter> theirs = sqlite().select(c);
  if (ours.size() != theirs.size()) fail("the selections differ in size");
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (ours[i].recno != theirs[i].recno || ours[i].ime != theirs[i].ime) fail("the selections differ in order");
}

void BM_SqliteSelectionByScan(benchmark::State& state) {
  folder();
  sameSelection(codesOf(state));
  for (auto _ : state) benchmark::DoNotOptimize(sqlite().select(codesOf(state)));
}

void BM_SqliteSelectionByIndex(benchmark::State& state) {
  folder();
  sqlite().index();
  sameSelection(codesOf(state));
  for (auto _ : state) benchmark::DoNotOptimize(sqlite().select(codesOf(state)));
}

}  // namespace

// Argument 0: all branches ("0000"); 1: one section ("0606").
BENCHMARK(BM_MemberListSelection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberListFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSelectionByScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSelectionByIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const int rc = bench::runWithQt(argc, argv);
  vivuz::db::closeAll();
  for (const auto& p : madeHere()) fs::remove_all(p);
  return rc;
}
