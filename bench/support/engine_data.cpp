/*
 * Generates one set of hunter rows and stores it twice, through the table engine and in SQLite, in
 * a temporary folder kept between runs. engineDataWith drives this: makeTable and then makeSqlite
 * fill a private folder, a marker is written last, and a rename puts the folder in place. Both
 * writers take their values from hunterRow, which computes a row from its number alone, so the two
 * copies agree without passing data between them. The list from wideHunterFields fixes the column
 * order for both.
 */
#include "support/engine_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "data/tables.h"
#include "platform/base/date.h"
#include "platform/base/files.h"
#include "testing/base/scripted_services.h"

namespace bench {
namespace {

namespace db = vivuz::db;

// Bump when the rows or the files change, so folders kept from older runs are not reused.
constexpr int kGeneratorVersion = 2;

// hunterRow indexes these five lists with literal remainders (20, 12, 10, 7 and 6), which must
// follow the list lengths.
const char* kSurnames[] = {"PETROVIĆ", "JOVANOVIĆ", "ĐORĐEVIĆ",   "NIKOLIĆ", "MARKOVIĆ",
                           "ŠARIĆ",    "ČOLIĆ",     "ŽIVKOVIĆ",   "ILIĆ",    "PAVLOVIĆ",
                           "ANTIĆ",    "STANIĆ",    "MILOŠEVIĆ",  "LAZIĆ",   "KOVAČEVIĆ",
                           "TOMIĆ",    "RISTIĆ",    "BOŽIĆ",      "VUKOVIĆ", "MITROVIĆ"};
const char* kNames[] = {"JOVAN", "MARKO", "PETAR", "ĐORĐE", "MILAN", "ŽARKO",
                        "NIKOLA", "STEVAN", "DUŠAN", "BRANKO", "ZORAN", "GORAN"};
const char* kPlaces[] = {"BEOGRAD", "ZEMUN", "OBRENOVAC", "LAZAREVAC", "MLADENOVAC",
                         "GROCKA", "SOPOT", "BARAJEVO", "SURČIN", "RIPANJ"};
const char* kStreets[] = {"KRALJA PETRA", "NEMANJINA", "VOJVODE STEPE", "CARA DUŠANA",
                          "BULEVAR OSLOBOĐENJA", "GOSPODARA VUČIĆA", "ŽIVKA DAVIDOVIĆA"};
const char* kJobs[] = {"PENZIONER", "INŽENJER", "ZEMLJORADNIK", "VOZAČ", "LEKAR", "ZANATLIJA"};

// Scrambles a row number into 32 repeatable bits. The last shift folds high bits into the low
// half, the part the cast keeps.
uint32_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

std::string twoDigits(long v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02ld", v);
  return b;
}

std::string dateText(int y, int m, int d) { return vivuz::Date::fromYmd(y, m, d).dtos(); }

// Writes the rows through the engine into `folder`/HUNTERS.DBF and builds the three indexes.
void makeTable(const fs::path& folder, long rows) {
  db::setDataFolder(folder);
  check(db::createTable(folder / "HUNTERS.DBF", wideHunterFields()), "createTable");
  db::OpenOptions ex;
  ex.mode = db::OpenMode::Exclusive;
  check(db::use(folder / "HUNTERS.DBF", ex), "use HUNTERS");
  db::WorkArea* a = db::current();
  const auto& fields = wideHunterFields();
  for (long i = 1; i <= rows; ++i) {
    std::vector<std::string> row = hunterRow(i);
    check(a->appendBlank(), "appendBlank");
    for (size_t f = 0; f < fields.size(); ++f) {
      // A skipped field keeps what appendBlank left in it; makeSqlite stores NULL for the same
      // empty text.
      if (row[f].empty()) continue;
      db::Value v;
      switch (fields[f].type) {
        case 'D': v = vivuz::Date::fromDtos(row[f]); break;
        case 'N': v = std::atof(row[f].c_str()); break;
        default: v = row[f]; break;
      }
      check(a->put(fields[f].name, v), "put");
    }
  }
  // Built after the rows, so the appends above have no index to maintain. POD and SEK are two
  // digits each, so the joined key sorts by branch, then section.
  check(a->createIndex(folder / "B_KARTON.NTX", "KARTON"), "index KARTON");
  check(a->createIndex(folder / "B_IME.NTX", "IME"), "index IME");
  check(a->createIndex(folder / "B_PODSEK.NTX", "POD+SEK"), "index POD+SEK");
  check(a->commit(), "commit");
  db::closeAll();
}

void makeSqlite(const fs::path& file, long rows) {
  sqlite3* db = sqlOpen(file);
  const auto& fields = wideHunterFields();
  std::string create = "CREATE TABLE hunters(", insert = "INSERT INTO hunters VALUES(";
  // Builds both statements in field order, so parameter f + 1 of the insert takes row[f].
  for (size_t f = 0; f < fields.size(); ++f) {
    std::string name = fields[f].name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    create += (f ? ", " : "") + name + (fields[f].type == 'N' ? " INTEGER" : " TEXT");
    insert += f ? ",?" : "?";
  }
  create += ")";
  insert += ")";
  sqlExec(db, create.c_str());
  // One transaction spans the inserts; otherwise SQLite would commit each row by itself.
  sqlExec(db, "BEGIN");
  sqlite3_stmt* st = sqlPrepare(db, insert.c_str());
  for (long i = 1; i <= rows; ++i) {
    std::vector<std::string> row = hunterRow(i);
    for (size_t f = 0; f < fields.size(); ++f) {
      int col = static_cast<int>(f) + 1;
      if (row[f].empty()) sqlite3_bind_null(st, col);
      else if (fields[f].type == 'N') sqlite3_bind_int64(st, col, std::atoll(row[f].c_str()));
      else sqlite3_bind_text(st, col, row[f].c_str(), static_cast<int>(row[f].size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("sqlite insert: ") + sqlite3_errmsg(db));
    // A stepped statement must be reset before it is bound again. Bindings survive the reset, but
    // the loop rebinds every column.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlExec(db, "COMMIT");
  sqlExec(db, "CREATE INDEX ix_karton ON hunters(karton)");
  sqlExec(db, "CREATE INDEX ix_ime ON hunters(ime)");
  sqlExec(db, "CREATE INDEX ix_podsek ON hunters(pod, sek)");
  sqlite3_close(db);
}

}  // namespace

// _Exit runs no destructors and need not flush streams, so the message is flushed first. Callers
// rely on this never returning.
void fail(const std::string& what) {
  std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

void check(const vivuz::db::Result& r, const char* what) {
  if (!r) fail(std::string(what) + ": " + r.message);
}

void sqlExec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    fail(std::string("sqlite: ") + sql + ": " + m);
  }
}

sqlite3_stmt* sqlPrepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
    fail(std::string("sqlite: ") + sql + ": " + sqlite3_errmsg(db));
  return st;
}

sqlite3* sqlOpen(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) fail("sqlite open " + file.string());
  return db;
}

void copyDurably(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) fail("copy " + from.string() + ": " + ec.message());
  // fsync acts on the file, not on this descriptor's own writes, so a read-only descriptor is
  // enough to flush the copy.
  int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) fail("fsync " + to.string());
  ::close(fd);
}

// Built on first use from a copy of the program's list, which stays unchanged.
const std::vector<vivuz::db::FieldDef>& wideHunterFields() {
  static const std::vector<vivuz::db::FieldDef> f = [] {
    std::vector<vivuz::db::FieldDef> v = vivuz::vivuzFields();
    for (auto& d : v)
      if (d.name == "KARTON") d.len = kWideCard;
    return v;
  }();
  return f;
}

// Steps by 7919 and wraps at ten million: row 1106 gives "9992981", and row 1107 reaches 10000900,
// which becomes "0000900". The factor 7919 is a prime other than 2 and 5, so the one-to-one
// condition below holds.
std::string wideCardOf(long i) {
  // i -> (a * i + b) mod 10^7 is one-to-one while a and 10^7 share no factor.
  long v = static_cast<long>((7919LL * i + 1234567LL) % 10000000LL);
  char b[16];
  std::snprintf(b, sizeof b, "%07ld", v);
  return b;
}

std::vector<std::string> hunterRow(long i) {
  const uint32_t h = mix(static_cast<uint64_t>(i));
  std::vector<std::string> r(wideHunterFields().size());
  // Finds a field by name through a map built once. An unknown name makes pos.at throw instead of
  // writing to a wrong column.
  auto at = [&](const char* name) -> std::string& {
    static const std::map<std::string, size_t> pos = [] {
      std::map<std::string, size_t> m;
      const auto& f = wideHunterFields();
      for (size_t k = 0; k < f.size(); ++k) m[f[k].name] = k;
      return m;
    }();
    return r[pos.at(name)];
  };
  at("KARTON") = wideCardOf(i);
  // Branch and section both repeat every 30 rows, so there are just 30 different pairs: rows 1 and
  // 31 both get "08" and "04".
  at("POD") = twoDigits(1 + (i * 7) % 30);
  at("SEK") = twoDigits(1 + (i * 3) % 10);
  // At most 30 characters: 10 + 1 + 6 + 1 + 6 + 1 + 5.
  at("IME") = std::string(kSurnames[h % 20]) + " " + kNames[(h >> 5) % 12] + " " +
              kNames[(h >> 9) % 12] + " " + std::to_string(i % 100000);
  at("ADRESA") = std::string(kStreets[(h >> 13) % 7]) + " " + std::to_string(1 + (h >> 16) % 150);
  at("MESTO") = kPlaces[(h >> 3) % 10];
  at("POSTA") = std::to_string(11000 + (h >> 7) % 500);
  if (h % 3 == 0) at("TELFIX") = "011/" + std::to_string(100000 + (h >> 4) % 900000);
  at("TELMOB") = "06" + std::to_string((h >> 11) % 10) + "/" + std::to_string(1000000 + (h >> 2) % 9000000);
  if (h % 4 == 0) at("EMAIL") = "lovac" + std::to_string(i) + "@example.org";
  // Days stop at 28 so that every month, February included, has them.
  at("CLAN") = dateText(1980 + static_cast<int>(i % 44), 1 + static_cast<int>(i % 12), 1 + static_cast<int>(h % 28));
  at("RODJENJE") = dateText(1940 + static_cast<int>(i % 60), 1 + static_cast<int>((h >> 3) % 12),
                            1 + static_cast<int>(i % 28));
  at("MESTORODJ") = kPlaces[(h >> 17) % 10];
  at("ZAN") = kJobs[(h >> 19) % 6];
  char jmbg[16];
  // A 32-bit h times 1009 stays below 4.4 trillion, so the result fits 13 digits, padded with
  // zeros.
  std::snprintf(jmbg, sizeof jmbg, "%013lld", static_cast<long long>(h) * 1009LL % 10000000000000LL);
  at("JMBG") = jmbg;
  at("LOVNAK") = std::to_string(100000 + i % 900000);
  at("STATUS") = (h % 10 == 0) ? "P" : "A";
  at("RBR") = std::to_string(i % 10000);
  return r;
}

// Each size is made or found once per process, then served from the map. The map has no lock, so
// calls must not overlap between threads.
const EngineData& engineDataWith(long rows) {
  static std::map<long, std::unique_ptr<EngineData>> made;
  auto& slot = made[rows];
  if (slot) return *slot;
  auto d = std::make_unique<EngineData>();
  d->rows = rows;
  d->folder = fs::temp_directory_path() /
              ("vivuz-bench-engine-" + std::to_string(kGeneratorVersion) + "-" + std::to_string(rows));
  d->table = d->folder / "HUNTERS.DBF";
  d->sqlite = d->folder / "yardstick.sqlite";
  // READY is written after both databases, so a folder that has it is complete.
  if (!vivuz::fileExistsNoCase(d->folder / "READY")) {
    // Made aside and renamed into place, so a run beside this one never sees half a folder.
    fs::path part = d->folder;
    part += ".part-" + std::to_string(::getpid());
    fs::remove_all(part);
    fs::create_directories(part);
    std::fprintf(stderr, "making %ld hunters in %s ...\n", rows, d->folder.c_str());
    {
      vivuz::ScopedScriptedServices quiet;
      makeTable(part, rows);
    }
    makeSqlite(part / "yardstick.sqlite", rows);
    vivuz::writeMarker(part / "READY");
    std::error_code ec;
    fs::rename(part, d->folder, ec);
    if (ec) {
      // The rename fails when another process has already placed a filled folder there. READY in
      // it means that copy will do; without it the run stops.
      fs::remove_all(part);
      if (!vivuz::fileExistsNoCase(d->folder / "READY"))
        fail("cannot put " + d->folder.string() + " in place: " + ec.message());
    }
  }
  slot = std::move(d);
  return *slot;
}

}  // namespace bench
