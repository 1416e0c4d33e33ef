/*
 * Generates the program's own tables for the benchmarks, and an SQLite database to compare them
 * with, each reused while it exists on disk. dataFolderWith has fill write the tables through the
 * engine; startupYardstick computes its hunters with the same functions. Card, name, branch and
 * section follow from the hunter's number, so a benchmark can work out a hunter's card without
 * reading a table. Both makers build under a name ending in the process id and rename when done.
 */
#include "support/hunters.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <sqlite3.h>

#include "data/tables.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "testing/base/scripted_services.h"

namespace bench {
namespace {

// nameOf uses the literal remainders 12 and 8 for this list and the next, so they must follow the
// lengths.
const char* kSurnames[] = {"PETROVIĆ", "JOVANOVIĆ", "ĐORĐEVIĆ", "NIKOLIĆ", "MARKOVIĆ", "ŠARIĆ",
                           "ČOLIĆ", "ŽIVKOVIĆ", "STOJANOVIĆ", "ILIĆ", "PAVLOVIĆ", "ANTIĆ"};
const char* kNames[] = {"JOVAN", "MARKO", "PETAR", "ĐORĐE", "MILAN", "ŽARKO", "NIKOLA", "STEVAN"};

void fill(const std::filesystem::path& folder, long hunters) {
  vivuz::ScopedScriptedServices quiet;
  vivuz::db::setDataFolder(folder);
  vivuz::VIVUZ_CR(0);
  vivuz::FINANS_CR();
  vivuz::ORUZJE_CR();
  vivuz::C_PODSEK(1);
  vivuz::db::OpenOptions ex;
  ex.mode = vivuz::db::OpenMode::Exclusive;
  vivuz::db::use("VIVUZ.DBF", ex);
  vivuz::db::WorkArea* v = vivuz::db::current();
  vivuz::db::use("FINANS.DBF", ex);
  vivuz::db::WorkArea* f = vivuz::db::current();
  vivuz::db::use("ORUZJE.DBF", ex);
  vivuz::db::WorkArea* o = vivuz::db::current();
  // Three work areas stay open together; the card number links each hunter to three fee rows (2024
  // to 2026) and two weapon rows.
  for (long i = 1; i <= hunters; ++i) {
    std::string card = cardOf(i);
    v->appendBlank();
    v->put("KARTON", card);
    v->put("IME", nameOf(i));
    v->put("POD", branchOf(i));
    v->put("SEK", sectionOf(i));
    v->put("MESTO", std::string("BEOGRAD"));
    v->put("RODJENJE", vivuz::Date::fromYmd(1950 + i % 50, 1 + i % 12, 1 + i % 28));
    for (int y = 0; y < 3; ++y) {
      f->appendBlank();
      f->put("KARTON", card);
      f->put("GODINA", std::to_string(2024 + y));
      f->put("IRATA", 500.0 + y);
    }
    for (int w = 0; w < 2; ++w) {
      o->appendBlank();
      o->put("KARTON", card);
      o->put("VRSTA", std::string("LOVAČKI KARABIN"));
    }
  }
  vivuz::db::closeAll();
}

}  // namespace

// A variable that is set is taken as atol reads it, so "0" returns 0, where countFromEnv would
// fall back.
long rowsFromEnv(long fallback) {
  if (const char* s = std::getenv("VIVUZ_BENCH_ROWS"); s && *s) return std::atol(s);
  return fallback;
}

long countFromEnv(const char* name, long fallback) {
  const char* s = std::getenv(name);
  const long n = s && *s ? std::atol(s) : 0;
  return n > 0 ? n : fallback;
}

std::string cardOf(long i) {
  // Card numbers are four digits in the program; larger tables reuse them, as in a test load.
  char buf[16];
  // Hunter 10001 gets "0001" like hunter 1, so past 10,000 hunters one card covers the rows of
  // several.
  std::snprintf(buf, sizeof buf, "%04ld", i % 10000);
  return buf;
}

std::string branchOf(long i) {
  char buf[16];
  // 7 shares no factor with 30, so 30 hunters in a row cover all 30 branches: 1 gives "08", 2
  // gives "15".
  std::snprintf(buf, sizeof buf, "%02ld", 1 + (i * 7) % 30);
  return buf;
}

std::string sectionOf(long i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld", 1 + (i * 3) % 10);
  return buf;
}

void insertHunter(sqlite3_stmt* insert, long i) {
  std::string card = cardOf(i), sek = sectionOf(i), pod = branchOf(i), name = nameOf(i);
  // SQLITE_TRANSIENT makes SQLite copy the text, since these strings die on return while the
  // statement lives on.
  sqlite3_bind_text(insert, 1, card.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 2, sek.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 3, pod.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 4, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_step(insert);
  sqlite3_reset(insert);
}

std::string nameOf(long i) {
  // Seeding a fresh generator with i makes the name independent of earlier calls; the number at
  // the end keeps names distinct.
  std::mt19937 rng(static_cast<unsigned>(i));
  return std::string(kSurnames[rng() % 12]) + " " + kNames[rng() % 8] + " " + kNames[rng() % 8] +
         " " + std::to_string(i);
}

std::filesystem::path startupYardstick(const std::filesystem::path& folder, long hunters) {
  namespace fs = std::filesystem;
  const fs::path file = folder / "yardstick.sqlite";
  // An existing database is returned without a look inside, so `hunters` must match the count the
  // folder was made with.
  if (fs::exists(file)) return file;
  // Made aside and renamed into place, so a run beside this one never sees half a database.
  const fs::path part = file.string() + ".part-" + std::to_string(::getpid());
  fs::remove(part);
  sqlite3* db = nullptr;
  sqlite3_open(part.c_str(), &db);
  auto exec = [&](const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
  exec("CREATE TABLE vivuz(karton TEXT, sek TEXT, pod TEXT, ime TEXT, mesto TEXT)");
  exec("CREATE TABLE finans(karton TEXT, godina TEXT, irata REAL)");
  exec("CREATE TABLE oruzje(karton TEXT, vrsta TEXT)");
  exec("BEGIN");
  sqlite3_stmt *v = nullptr, *f = nullptr, *o = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO vivuz VALUES(?,?,?,?,'BEOGRAD')", -1, &v, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO finans VALUES(?,?,500)", -1, &f, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO oruzje VALUES(?,'LOVAČKI KARABIN')", -1, &o, nullptr);
  for (long i = 1; i <= hunters; ++i) {
    insertHunter(v, i);
    const std::string card = cardOf(i);
    for (int y = 0; y < 3; ++y) {
      const std::string year = std::to_string(2024 + y);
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
  exec("COMMIT");
  sqlite3_finalize(v);
  sqlite3_finalize(f);
  sqlite3_finalize(o);
  // The statements are finalized first because sqlite3_close refuses a connection that still has
  // one.
  sqlite3_close(db);
  std::error_code ec;
  fs::rename(part, file, ec);
  if (ec) fs::remove(part);  // another run put its database in place first
  return file;
}

std::filesystem::path dataFolderWith(long hunters, const std::string& purpose) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("vivuz-bench-" + purpose + "-" + std::to_string(hunters));
  if (vivuz::fileExistsNoCase(folder / "READY")) return folder;
  // Made aside and renamed into place, so a run beside this one never sees half a folder.
  fs::path part = folder;
  part += ".part-" + std::to_string(::getpid());
  fs::remove_all(part);
  fs::create_directories(part);
  fill(part, hunters);
  // Written after the tables, so READY marks a complete folder.
  vivuz::writeMarker(part / "READY");
  std::error_code ec;
  // Renaming onto a folder that already holds files fails, so the first finished one stays.
  fs::rename(part, folder, ec);
  if (ec) fs::remove_all(part);  // another run put its folder in place first
  return folder;
}

}  // namespace bench
