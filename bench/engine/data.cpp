// The data of the engine benchmark: one size's tables and rows, copies to change, SQLite
// connections with the durability ours has, and the read limit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "data/tables.h"
#include "engine/parts.h"
#include "support/hunters.h"
#include "testing/base/scripted_services.h"

namespace bench::engine {

// Capped by the table's own size too, so a small table at most doubles. Size::fresh() makes
// exactly this many rows.
long appendCount(long rows) { return std::min(kMaxAppends, rows); }
// A twentieth of the rows, held between 50 and 1000 but never more than the table has: 2000 rows
// give 100, 30 rows give 30. The append work indexes fresh() up to this count, so it must not
// exceed appendCount.
long durableCount(long rows) { return std::min({1000L, std::max(50L, rows / 20), rows}); }

const std::vector<db::FieldDef>& fields() { return wideHunterFields(); }

size_t fieldIndex(const char* name) {
  for (size_t f = 0; f < fields().size(); ++f)
    if (fields()[f].name == name) return f;
  fail(std::string("no field ") + name);
}

// Text that holds no number becomes 0 in an 'N' field; types other than 'D' and 'N' take the text
// as it is.
db::Value valueOf(const db::FieldDef& f, const std::string& text) {
  switch (f.type) {
    case 'D': return vivuz::Date::fromDtos(text);
    case 'N': return std::atof(text.c_str());
    default: return text;
  }
}

const char* const kIndexFiles[3] = {"B_KARTON.NTX", "B_IME.NTX", "B_PODSEK.NTX"};

// The steady clock does not jump when the system time is set; only the difference of two readings
// means anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// A map keeps its elements in place, so a Size& handed out stays good when another size is added.
std::map<long, Size>& allSizes() {
  static std::map<long, Size> m;
  return m;
}

}  // namespace

Size& size(long rows) {
  Size& s = allSizes()[rows];
  // A set `data` marks a size already made, so the work folder is emptied only on the first call.
  if (s.data) return s;
  s.rows = rows;
  s.data = &engineDataWith(rows);
  s.work = s.data->folder.parent_path() /
           ("vivuz-bench-work-" + std::to_string(::getpid()) + "-" + std::to_string(rows));
  fs::remove_all(s.work);
  fs::create_directories(s.work);
  return s;
}

const std::vector<std::string>& Size::cards() {
  if (cards_.empty()) {
    // A fixed seed, so repeated runs seek the same cards; a card may come up more than once.
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<long> pick(1, rows);
    for (long k = 0; k < kSeeks; ++k) cards_.push_back(wideCardOf(pick(rng)));
  }
  return cards_;
}

const std::vector<std::vector<std::string>>& Size::fresh() {
  if (fresh_.empty())
    for (long k = 1; k <= appendCount(rows); ++k) fresh_.push_back(hunterRow(rows + k));
  return fresh_;
}

const std::vector<std::pair<long, std::string>>& Size::changes() {
  if (changes_.empty()) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<long> pick(1, rows);
    const size_t ime = fieldIndex("IME");
    // The new name comes from a row past the table's end, as in fresh(); the same record may be
    // picked twice.
    for (long k = 0; k < durableCount(rows); ++k) changes_.emplace_back(pick(rng), hunterRow(rows + 1 + k)[ime]);
  }
  return changes_;
}

// No process id in the name, unlike the work folder: later runs find the file and reuse it.
fs::path Size::newRows() {
  return data->folder.parent_path() / ("vivuz-bench-new-rows-" + std::to_string(rows) + ".DBF");
}

fs::path Size::startup() { return dataFolderWith(rows, "startup"); }
fs::path Size::startupSqlite() { return startupYardstick(startup(), rows); }
std::vector<fs::path> Size::startupTables() {
  const fs::path f = startup();
  return {f / "VIVUZ.DBF", f / "FINANS.DBF", f / "ORUZJE.DBF"};
}

void prepare(Size& s) {
  if (!fs::exists(s.newRows())) {
    // Built under the work folder and renamed only when committed and closed, so another run never
    // finds a half-written table under the shared name.
    const fs::path part = s.work / "NEW_ROWS.DBF";
    check(db::createTable(part, fields()), "createTable NEW_ROWS");
    db::WorkArea* a = open(part, true);
    for (const auto& row : s.fresh()) {
      check(a->appendBlank(), "appendBlank");
      // Empty values are skipped and stay as appendBlank left them.
      for (size_t f = 0; f < fields().size(); ++f)
        if (!row[f].empty()) check(a->put(fields()[f].name, valueOf(fields()[f], row[f])), "put");
    }
    check(a->commit(), "commit");
    db::closeAll();
    std::error_code ec;
    fs::rename(part, s.newRows(), ec);  // another run's may be there already: as good
  }
  // The start-up folder with its work copies and indexes made once.
  vivuz::ScopedScriptedServices quiet;
  db::setDataFolder(s.startup());
  vivuz::VIVUZ_BAZA_PODATAKA();
  db::closeAll();
  s.startupSqlite();
}

void dropWorkFolders() {
  std::error_code ec;
  for (auto& [n, s] : allSizes()) fs::remove_all(s.work, ec);
}

db::WorkArea* open(const fs::path& table, bool exclusive) {
  db::OpenOptions o;
  o.mode = exclusive ? db::OpenMode::Exclusive : db::OpenMode::Shared;
  check(db::use(table, o), "use");
  return db::current();
}

fs::path copyTable(const Size& s, bool withIndexes) {
  fs::path t = s.work / "HUNTERS.DBF";
  copyDurably(s.data->table, t);
  if (withIndexes)
    for (const char* x : kIndexFiles) copyDurably(s.data->folder / x, s.work / x);
  return t;
}

// A file that can't be opened is passed over silently, unlike in sequentialRead.
void warm(const fs::path& file) {
  std::vector<char> buf(1 << 20);
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
}

// The buffer is made before the clock starts, but opening and closing the files count in the time.
double sequentialRead(const std::vector<fs::path>& files) {
  std::vector<char> buf(1 << 20);
  const double t0 = now();
  long total = 0;
  for (const auto& f : files) {
    int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open " + f.string());
    for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;) total += got;
    ::close(fd);
  }
  const double t = now() - t0;
  if (total <= 0) fail("nothing read");
  return t;
}

sqlite3* sqlRead(const fs::path& file, bool big) {
  sqlite3* q = sqlOpen(file);
  if (big) {
    std::error_code ec;
    const auto bytes = static_cast<long long>(fs::file_size(file, ec));
    // A negative cache_size is in KiB: twice the file plus 4 MiB, so a 100 MiB file gets 204 MiB.
    // mmap_size is in bytes, twice the file plus 64 MiB.
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(bytes / 1024 * 2 + 4096);
    const std::string map = "PRAGMA mmap_size=" + std::to_string(bytes * 2 + (64 << 20));
    sqlExec(q, cache.c_str());
    sqlExec(q, map.c_str());
  }
  return q;
}

sqlite3* sqlWrite(const fs::path& file, bool big, bool wal) {
  sqlite3* q = sqlRead(file, big);
  // Set both ways because WAL mode persists in the database file; synchronous belongs to the
  // connection and must be set at every open.
  sqlExec(q, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  sqlExec(q, "PRAGMA synchronous=FULL");
  return q;
}

const std::vector<Work>& works() {
  // Built on the first call and kept, so references to the works stay valid.
  static const std::vector<Work> all = [] {
    std::vector<Work> w;
    addOurWorks(w);
    addSqliteWorks(w);
    addRegisterWorks(w);
    return w;
  }();
  return all;
}

}  // namespace bench::engine
