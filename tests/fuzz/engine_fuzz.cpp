// libFuzzer target for the table engine's readers: arbitrary bytes as a table (with and without
// its memo file) and as an index, written to files and opened through the public interface.
// Every field of every row is read, an index is walked both ways and sought, and some inputs go
// on to write (append, change, delete, pack, copy), so damaged files meet the upkeep code too.
//
// An input is a 5-byte head and a payload:
//   byte 0, bits 0-2: what the payload is (see Mode); bit 3: write too; bit 4: hide deleted
//   rows; bit 5: open shared instead of exclusive.
//   bytes 1-4: where a payload of two files splits (little-endian, taken modulo its size).
//
// VIVUZ_FUZZ_SEEDS=<folder> engine_fuzz   writes a seed corpus made with the engine and exits.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/date.h"
#include "platform/db/db.h"

namespace {

namespace db = vivuz::db;
namespace fs = std::filesystem;

enum Mode : uint8_t {
  TableOnly = 0,       // payload: a DBF, no DBT beside it
  TableAndMemo = 1,    // payload: DBF | DBT
  IndexOnBase = 2,     // payload: an NTX over the intact base table
  TableAndIndex = 3,   // payload: DBF | NTX
  IndexUpkeep = 4,     // payload: an NTX over the base table, then appends and changes through it
};
constexpr uint8_t kWrite = 0x08, kHideDeleted = 0x10, kShared = 0x20;
constexpr long kMaxRows = 400;  // rows read per walk: enough for every page shape, keeps it fast
constexpr long kMaxBack = 40;   // rows read walking back from the bottom

fs::path gDir;
std::string gBase;  // the intact base table's bytes

const std::vector<db::FieldDef>& baseFields() {
  static const std::vector<db::FieldDef> f = {
      {"KARTON", 'C', 7, 0}, {"IME", 'C', 30, 0},    {"POD", 'C', 2, 0},
      {"SEK", 'C', 2, 0},    {"RBR", 'N', 4, 0},     {"IZNOS", 'N', 10, 2},
      {"RODJENJE", 'D', 8, 0}, {"AKTIVAN", 'L', 1, 0},
  };
  return f;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Rows of the base table, through the engine.
void fillRows(db::WorkArea& a, int rows, bool withMemo) {
  const char* names[] = {"PETROVIĆ JOVAN", "ĐORĐEVIĆ MARKO", "ŠARIĆ PETAR", "ČOLIĆ MILAN",
                         "ŽIVKOVIĆ ŽARKO", "ILIĆ NIKOLA"};
  for (int i = 1; i <= rows; ++i) {
    a.appendBlank();
    a.put("KARTON", std::to_string(1000000 + (i * 7919) % 9000000));
    a.put("IME", std::string(names[i % 6]) + " " + std::to_string(i));
    a.put("POD", std::to_string(10 + i % 30));
    a.put("SEK", std::to_string(10 + i % 9));
    a.put("RBR", static_cast<double>(i % 50 - 10));
    a.put("IZNOS", (i % 7) * 1234.5 - 3000);
    if (i % 5) a.put("RODJENJE", vivuz::Date::fromYmd(1950 + i % 60, 1 + i % 12, 1 + i % 28));
    a.put("AKTIVAN", i % 3 == 0);
    if (withMemo && i % 4 == 0) a.put("BELESKA", repeat("Š", i * 37 % 900));
    if (i % 11 == 0) a.deleteRec();
  }
}

void makeTable(const fs::path& p, int rows, bool withMemo) {
  std::vector<db::FieldDef> f = baseFields();
  if (withMemo) f.push_back({"BELESKA", 'M', 10, 0});
  db::createTable(p, f);
  db::OpenOptions ex;
  ex.mode = db::OpenMode::Exclusive;
  if (!db::use(p, ex)) return;
  fillRows(*db::current(), rows, withMemo);
  db::closeAll();
}

std::string head(uint8_t mode, uint32_t split) {
  std::string h(5, '\0');
  h[0] = static_cast<char>(mode);
  for (int k = 0; k < 4; ++k) h[1 + k] = static_cast<char>((split >> (8 * k)) & 0xFF);
  return h;
}

// The seed corpus: tables with and without memos, indexes built in bulk and by inserts.
void writeSeeds(const fs::path& out) {
  fs::create_directories(out);
  int n = 0;
  auto seed = [&](const std::string& bytes) { writeFile(out / ("seed-" + std::to_string(++n)), bytes); };
  const fs::path dir = gDir / "seeds";
  fs::create_directories(dir);

  makeTable(dir / "M.DBF", 40, true);
  std::string m = readFile(dir / "M.DBF"), mt = readFile(dir / "M.DBT");
  seed(head(TableAndMemo, static_cast<uint32_t>(m.size())) + m + mt);
  seed(head(TableAndMemo | kWrite, static_cast<uint32_t>(m.size())) + m + mt);
  seed(head(TableOnly, 0) + gBase);
  seed(head(TableOnly | kWrite | kHideDeleted, 0) + gBase);

  const char* keys[] = {"KARTON", "IME", "POD+SEK", "RBR", "IZNOS", "RODJENJE", "AKTIVAN"};
  for (const char* key : keys) {
    writeFile(dir / "B.DBF", gBase);
    db::OpenOptions ex;
    ex.mode = db::OpenMode::Exclusive;
    if (!db::use(dir / "B.DBF", ex)) continue;
    db::current()->createIndex(dir / "B.NTX", key);
    db::closeAll();
    std::string x = readFile(dir / "B.NTX");
    seed(head(IndexOnBase, 0) + x);
    seed(head(IndexUpkeep | kShared, 0) + x);
    seed(head(TableAndIndex | kHideDeleted, static_cast<uint32_t>(gBase.size())) + gBase + x);
  }
  // An index grown by inserts and deletes rather than built in one go.
  for (const char* key : {"IME", "KARTON"}) {
    makeTable(dir / "G.DBF", 0, false);
    db::OpenOptions ex;
    ex.mode = db::OpenMode::Exclusive;
    if (!db::use(dir / "G.DBF", ex)) continue;
    db::WorkArea* a = db::current();
    a->createIndex(dir / "G.NTX", key);
    fillRows(*a, 150, false);
    a->goTop();
    for (int i = 0; i < 40 && !a->eof(); ++i) {
      a->put("IME", std::string("PREMEŠTEN ") + std::to_string(i));
      a->skip(3);
    }
    db::closeAll();
    std::string t = readFile(dir / "G.DBF"), x = readFile(dir / "G.NTX");
    seed(head(TableAndIndex | kWrite, static_cast<uint32_t>(t.size())) + t + x);
  }
  fs::remove_all(dir);
}

// ---- Exercising one opened table ----

db::Value sampleValue(const db::FieldDef& f, int k) {
  switch (f.type) {
    case 'N': return static_cast<double>(k * 3 - 5);
    case 'D': return vivuz::Date::fromYmd(2020 + k % 5, 1 + k % 12, 1 + k % 28);
    case 'L': return k % 2 == 0;
    case 'M': return repeat("Ž", k * 301 % 1500);
    default: return std::string("ŠIFRA ") + std::to_string(k);
  }
}

void readRow(db::WorkArea& a) {
  for (const auto& f : std::vector<db::FieldDef>(a.fields())) {
    db::Value v;
    a.read(f.name, v);
  }
  (void)a.deleted();
  (void)a.recNo();
}

void walk(db::WorkArea& a) {
  long n = 0;
  for (a.goTop(); !a.eof() && n < kMaxRows; ++n) {
    readRow(a);
    if (!a.skip(1)) break;
  }
  n = 0;
  for (a.goBottom(); !a.eof() && !a.bof() && n < kMaxBack; ++n) {
    readRow(a);
    if (!a.skip(-1)) break;
  }
  a.skip(-3);
  a.skip(5);
  a.skip(0);
  a.goTo(1);
  a.goTo(a.lastRec());
  a.goTo(a.lastRec() + 1);
}

// Seeks with keys taken from the payload and a few fixed ones.
void seeks(db::WorkArea& a, std::string_view payload) {
  if (a.orderCount() == 0) return;
  std::vector<std::string> keys = {"", "0", "1", "A", "Z", "PETROVIĆ", "-5", "20240101"};
  for (size_t len = 1; len <= 12 && len <= payload.size(); len += 3)
    keys.push_back(vivuz::fromCp1250(payload.substr(payload.size() - len)));
  for (const auto& k : keys) {
    if (a.seek(k)) readRow(a);
    a.skip(1);
  }
}

void writes(db::WorkArea& a) {
  const std::vector<db::FieldDef> fields = a.fields();
  if (a.appendBlank()) {
    int k = 0;
    for (const auto& f : fields) a.put(f.name, sampleValue(f, ++k));
  }
  a.goTop();
  for (int i = 0; i < 6 && !a.eof(); ++i) {
    a.rlock();
    for (const auto& f : fields) a.put(f.name, sampleValue(f, i + 7));
    if (i % 2) a.deleteRec();
    else a.recall();
    a.skip(2);
  }
  a.commit();
  a.unlock();
  a.copyTo(gDir / "COPY.DBF");
  a.appendFrom(gDir / "COPY.DBF");
  if (a.exclusive()) {
    a.pack();
    walk(a);
  }
}

void exercise(const fs::path& table, const fs::path& index, uint8_t flags, std::string_view payload) {
  db::checkTable(table);
  if (!index.empty()) db::checkIndex(index, table);
  db::OpenOptions o;
  o.mode = (flags & kShared) ? db::OpenMode::Shared : db::OpenMode::Exclusive;
  if (!db::use(table, o)) return;
  db::WorkArea& a = *db::current();
  walk(a);
  if (!index.empty() && a.orderListAdd(index)) {
    (void)a.orderKey();
    walk(a);
    seeks(a, payload);
  }
  if (flags & kWrite) {
    writes(a);
    seeks(a, payload);
  }
  db::closeAll();
  if (!index.empty()) db::checkIndex(index, table);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gDir = fs::temp_directory_path() / ("vivuz-fuzz-" + std::to_string(::getpid()));
  fs::remove_all(gDir);
  fs::create_directories(gDir);
  db::setDataFolder(gDir);
  makeTable(gDir / "BASE.DBF", 150, false);
  gBase = readFile(gDir / "BASE.DBF");
  std::atexit([] {
    db::closeAll();
    std::error_code ec;
    fs::remove_all(gDir, ec);
  });
  if (const char* s = std::getenv("VIVUZ_FUZZ_SEEDS"); s && *s) {
    writeSeeds(s);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  const Mode mode = static_cast<Mode>((flags & 7) % 5);
  uint32_t split = 0;
  for (int k = 0; k < 4; ++k) split |= static_cast<uint32_t>(data[1 + k]) << (8 * k);
  std::string_view payload(reinterpret_cast<const char*>(data) + 5, size - 5);
  const size_t cut = payload.empty() ? 0 : split % (payload.size() + 1);

  const fs::path t = gDir / "T.DBF", m = gDir / "T.DBT", x = gDir / "T.NTX";
  std::error_code ec;
  for (const auto& p : {t, m, x, gDir / "COPY.DBF", gDir / "COPY.DBT"}) fs::remove(p, ec);
  db::setHideDeleted((flags & kHideDeleted) != 0);

  switch (mode) {
    case TableOnly:
      db::checkTableBytes(payload);
      writeFile(t, payload);
      exercise(t, {}, flags, payload);
      break;
    case TableAndMemo: {
      writeFile(t, payload.substr(0, cut));
      writeFile(m, payload.substr(cut));
      exercise(t, {}, flags, payload);
      break;
    }
    case IndexOnBase:
    case IndexUpkeep:
      db::checkIndexBytes(payload);
      writeFile(t, gBase);
      writeFile(x, payload);
      exercise(t, x, mode == IndexUpkeep ? static_cast<uint8_t>(flags | kWrite) : flags, payload);
      break;
    case TableAndIndex:
      writeFile(t, payload.substr(0, cut));
      writeFile(x, payload.substr(cut));
      exercise(t, x, flags, payload);
      break;
  }
  db::closeAll();
  db::setHideDeleted(false);
  return 0;
}
