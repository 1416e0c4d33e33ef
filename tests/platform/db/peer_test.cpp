// Independent tools as peers: Debian's python3-dbfread and python3-dbf read what we write and
// write what we read; the Perl XBase index_dump lists our NTX files in our order.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "db_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/text.h"

namespace dbtest {
namespace {

using db::Status;

// The full path keeps another python3 on PATH from being picked, so the modules pythonHas finds
// are those the scripts import.
const char* kPython = "/usr/bin/python3";

// Runs the command through the shell and collects its standard output until end of file. If popen
// fails, the result is empty and status stays untouched, which is why callers preset it to -1.
std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the child and gives a wait status, not a plain exit code; zero still means a
  // normal exit with code 0.
  int st = ::pclose(p);
  if (status) *status = st;
  return out;
}

// Tries a real import, so a module that is installed but broken for this interpreter also leads to
// a skip.
bool pythonHas(const char* module) {
  if (::access(kPython, X_OK) != 0) return false;
  int st = -1;
  run(std::string(kPython) + " -c 'import " + module + "' 2>/dev/null", &st);
  return st == 0;
}

// Returns the first executable path found, or an empty string, which the index tests take as the
// signal to skip.
std::string indexDump() {
  for (const char* p : {"/usr/bin/index_dump", "/usr/local/bin/index_dump"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

class Peers : public DbTest {
 protected:
  // Runs a Python script (in the data folder) with Debian's interpreter; its output.
  std::string python(const std::string& script) {
    // The script sits beside the tables and runs after a cd there, so it can open them by bare
    // names. Each call overwrites the previous script.
    writeFile(file("peer.py"), script);
    int st = -1;
    // Standard error is merged in so that a Python traceback appears in the failure message; it
    // also means a stray warning would end up in the compared text.
    std::string out = run("cd '" + dir.path().string() + "' && " + kPython + " peer.py 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
};

// The rows both Python readers must see, one line per row: the same printer for both.
const char* kPrintRows = R"(
import datetime
def show(rows):
    for r in rows:
        out = []
        for i, v in enumerate(r):
            if v is None and i == len(r) - 1: out.append("''")  # no memo: dbfread says None
            elif v is None: out.append('None')
            elif isinstance(v, bool): out.append('T' if v else 'F')
            elif isinstance(v, (datetime.date,)): out.append(v.isoformat())
            elif isinstance(v, float) or isinstance(v, int): out.append(repr(float(v)))
            else: out.append(repr(str(v).rstrip()))
        print('|'.join(out))
)";

TEST_F(Peers, TablesWeWriteReadBackInDbfreadAndPythonDbf) {
  if (!pythonHas("dbfread") || !pythonHas("dbf")) GTEST_SKIP() << "python3-dbfread or python3-dbf not installed";
  ASSERT_TRUE(db::createTable("NASA", {{"IME", 'C', 20, 0}, {"IZNOS", 'N', 10, 2}, {"BROJ", 'N', 5, 0},
                                       {"DATUM", 'D', 8, 0}, {"AKTIVAN", 'L', 1, 0},
                                       {"BELESKA", 'M', 10, 0}}).isOk());
  db::WorkArea* w = open("NASA");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("IME", std::string("Čačak Šđž ĆČŽĐŠ")).isOk());
  ASSERT_TRUE(w->put("IZNOS", 1234.5).isOk());
  ASSERT_TRUE(w->put("BROJ", 7.0).isOk());
  ASSERT_TRUE(w->put("DATUM", Date::fromYmd(2024, 2, 29)).isOk());
  ASSERT_TRUE(w->put("AKTIVAN", true).isOk());
  ASSERT_TRUE(w->put("BELESKA", std::string("Prvi red ž\r\nDrugi red")).isOk());
  // In this row the number, date and logical fields must come back as None, not as zero or false;
  // the memo comes back as an empty text.
  ASSERT_TRUE(w->appendBlank().isOk());  // everything blank
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("IME", std::string("Minus")).isOk());
  ASSERT_TRUE(w->put("IZNOS", -0.5).isOk());
  ASSERT_TRUE(w->put("BROJ", -1234.0).isOk());
  ASSERT_TRUE(w->put("DATUM", Date::fromYmd(1999, 12, 31)).isOk());
  ASSERT_TRUE(w->put("AKTIVAN", false).isOk());
  ASSERT_TRUE(w->put("BELESKA", std::string(511, 'x')).isOk());
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("IME", std::string("Obrisan")).isOk());
  ASSERT_TRUE(w->put("BELESKA", std::string(1500, 'y')).isOk());
  // Deletion marks the row and leaves it in the file: dbfread lists it apart, while python3-dbf
  // still counts it, hence 3 and 1 below against 4 and 1.
  ASSERT_TRUE(w->deleteRec().isOk());
  db::closeAll();

  // One line per row in record order. The deleted row is the last one, so dbfread's live rows
  // followed by its deleted ones give the same order as python3-dbf. Numbers pass through float,
  // so 7 prints as 7.0, and the memo's line break appears as the escapes repr prints.
  const std::string want =
      "'Čačak Šđž ĆČŽĐŠ'|1234.5|7.0|2024-02-29|T|'Prvi red ž\\r\\nDrugi red'\n"
      "''|None|None|None|None|''\n"
      "'Minus'|-0.5|-1234.0|1999-12-31|F|'" + std::string(511, 'x') + "'\n"
      "'Obrisan'|None|None|None|None|'" + std::string(1500, 'y') + "'\n";
  // dbfread takes the code page from the table's mark; it lists deleted rows apart.
  std::string got = python(std::string(kPrintRows) + R"(
import dbfread
t = dbfread.DBF('NASA.DBF')
show([list(r.values()) for r in t] + [list(r.values()) for r in t.deleted])
print(len(t), len(t.deleted), t.encoding)
)");
  // dbfread lists live rows first, then the deleted one.
  EXPECT_EQ(got, want + "3 1 cp1250\n");
  // No code page is passed here, so python3-dbf also has to take it from the table's header.
  got = python(std::string(kPrintRows) + R"(
import dbf
t = dbf.Table('NASA.DBF')
t.open(dbf.READ_ONLY)
show([[r[f] for f in t.field_names] for r in t])
print(len(t), sum(1 for r in t if dbf.is_deleted(r)), t.codepage.name)
)");
  // The rows are compared as an exact prefix; the summary line is searched for instead, so text
  // after cp1250 in the code page's name does no harm.
  EXPECT_EQ(got.substr(0, want.size()), want);
  EXPECT_NE(got.find("4 1 cp1250"), std::string::npos) << got;
}

TEST_F(Peers, TablesPythonDbfWritesReadInOurEngine) {
  if (!pythonHas("dbf")) GTEST_SKIP() << "python3-dbf not installed";
  python(R"(
import dbf, datetime
t = dbf.Table('TUDJA.DBF', 'IME C(20); IZNOS N(10,2); DATUM D; AKTIVAN L; BELESKA M',
              dbf_type='db3', codepage='cp1250')
t.open(dbf.READ_WRITE)
texts = ['', 'a', 'b' * 510, 'c' * 511, 'd' * 512, 'Ćevapčići i žito, ' * 80]
for i, s in enumerate(texts):
    t.append(('Ђ' if False else 'Šarić %d' % i, i * 1.25 - 2, datetime.date(2020, 1, i + 1) if i else None,
              bool(i % 2) if i != 5 else None, s))
with t[2] as r:
    dbf.delete(r)
t.close()
)");
  db::WorkArea* w = open("TUDJA");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->lastRec(), 6);
  // Must match the script's list entry for entry. A dBase III memo uses 512-byte blocks and an end
  // mark, so lengths 510, 511 and 512 fall around a block's edge; the last text, 18 characters 80
  // times, takes 1440 bytes in cp1250 and spans three blocks.
  const std::vector<std::string> texts = {"", "a", std::string(510, 'b'), std::string(511, 'c'),
                                          std::string(512, 'd'), [] {
                                            std::string s;
                                            for (int i = 0; i < 80; ++i) s += "Ćevapčići i žito, ";
                                            return s;
                                          }()};
  for (long r = 1; r <= 6; ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(w->goTo(r).isOk());
    int i = static_cast<int>(r - 1);
    EXPECT_EQ(w->getC("IME"), vivuz::padR("Šarić " + std::to_string(i), 20));
    // Steps of 1.25 from -2 give values such as -0.75 and 4.25, which two decimals hold without
    // rounding.
    EXPECT_DOUBLE_EQ(w->getN("IZNOS"), i * 1.25 - 2);
    EXPECT_EQ(w->getD("DATUM"), i ? Date::fromYmd(2020, 1, i + 1) : Date());
    // The sixth row's logical was written as None and must read as false; the second and fourth
    // rows are true.
    EXPECT_EQ(w->getL("AKTIVAN"), i != 5 && i % 2 == 1);
    EXPECT_EQ(w->getC("BELESKA"), texts[static_cast<size_t>(i)]);
    // The getters return bare values, so a failed read shows up here.
    EXPECT_TRUE(w->lastResult().isOk()) << w->lastResult().message;
    // Python's t[2] counts from zero, so it is record 3.
    EXPECT_EQ(w->deleted(), r == 3);
  }
  EXPECT_TRUE(db::checkTable("TUDJA").isOk());

  // A row we add to their table reads back in their tool.
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("IME", std::string("Dodao program")).isOk());
  // This memo goes into a file Python laid out; the script below rereads the long memo of row 6 to
  // show that the addition did not overwrite it.
  ASSERT_TRUE(w->put("BELESKA", std::string("Naša beleška")).isOk());
  ASSERT_TRUE(w->put("IZNOS", 99.99).isOk());
  db::closeAll();
  std::string got = python(R"(
import dbf
t = dbf.Table('TUDJA.DBF')
t.open(dbf.READ_ONLY)
r = t[-1]
print(len(t), r.ime.rstrip(), r.iznos, r.beleska)
print(t[5].beleska == 'Ćevapčići i žito, ' * 80)
)");
  EXPECT_EQ(got, "7 Dodao program 99.99 Naša beleška\nTrue\n");
}

class IndexPeer : public Peers {
 protected:
  // (key, record) pairs as index_dump lists them.
  std::vector<std::pair<std::string, long>> dump(const std::string& ntx, size_t keySize) {
    int st = -1;
    std::string out = run(tool + " --type=char '" + file(ntx).string() + "' t 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    std::vector<std::pair<std::string, long>> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      // Keys may contain spaces themselves, so the line is split at the last one. Keys are listed
      // at full width, which puts that space at keySize: "0012 57" splits at 4, and a blank
      // 30-byte name still splits at 30.
      size_t sp = line.rfind(' ');
      EXPECT_EQ(sp, keySize) << "unexpected line: " << line;
      if (sp == std::string::npos) continue;
      rows.emplace_back(line.substr(0, sp), std::stol(line.substr(sp + 1)));
    }
    return rows;
  }
  // (key, record) pairs in the order our engine walks the controlling index.
  static std::vector<std::pair<std::string, long>> ours(db::WorkArea* w, const std::string& field) {
    std::vector<std::pair<std::string, long>> rows;
    db::Result r = w->goTop();
    while (r.isOk() && !w->eof()) {
      // getC gives UTF-8 while the index holds cp1250 bytes, so the key is converted before it is
      // compared with the tool's output.
      rows.emplace_back(vivuz::toCp1250(w->getC(field)), w->recNo());
      r = w->skip(1);
    }
    return rows;
  }
  void SetUp() override {
    // The base fixture's setup must run first; a missing tool leaves the name empty and each test
    // skips itself.
    Peers::SetUp();
    tool = indexDump();
  }
  std::string tool;
};

TEST_F(IndexPeer, IndexDumpListsOurKeysInOurOrder) {
  if (tool.empty()) GTEST_SKIP() << "index_dump (libdbd-xbase-perl) not installed";
  std::mt19937 rng(99);
  // Sizes around one page (72 keys of 4 bytes), and enough for three levels.
  for (int rows : {0, 1, 72, 73, 500, 6000}) {
    SCOPED_TRACE(rows);
    db::closeAll();
    ASSERT_TRUE(db::createTable("VIVUZ", hunterFields()).isOk());
    db::WorkArea* w = open("VIVUZ");
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < rows; ++i) {
      ASSERT_TRUE(w->appendBlank().isOk());
      char k[16];
      // About three rows share each key: 500 rows draw from 167 values. Since the record number is
      // part of each compared pair, the order among equal keys is checked too. The added 1 keeps
      // the divisor from being zero when there is a single row.
      std::snprintf(k, sizeof k, "%04d", static_cast<int>(rng() % (rows / 3 + 1)));  // duplicates
      ASSERT_TRUE(w->put("KARTON", std::string(k)).isOk());
    }
    ASSERT_TRUE(w->createIndex("L_KARTON", "KARTON").isOk());
    // The table stays open while the tool reads the index from disk, so the changes are committed
    // first.
    ASSERT_TRUE(w->commit().isOk());
    auto mine = ours(w, "KARTON");
    // Without the count, a walk that stopped early could match an equally short dump.
    EXPECT_EQ(mine.size(), static_cast<size_t>(rows));
    EXPECT_EQ(dump("L_KARTON.NTX", 4), mine);
  }
}

TEST_F(IndexPeer, IndexDumpAgreesAfterAppendsAndKeyChanges) {
  if (tool.empty()) GTEST_SKIP() << "index_dump (libdbd-xbase-perl) not installed";
  // Accented capitals and the pair Ana and ana make the order depend on more than plain ASCII
  // capitals.
  static const char* first[] = {"Ana", "Čedomir", "Ćira", "Đura", "Žarko", "Šime", "Zoran", "ana"};
  std::mt19937 rng(5);
  ASSERT_TRUE(db::createTable("VIVUZ", hunterFields()).isOk());
  db::WorkArea* w = open("VIVUZ", db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(w->appendBlank().isOk());
    ASSERT_TRUE(w->put("IME", std::string(first[rng() % 8]) + " " + std::to_string(rng() % 100)).isOk());
  }
  w->unlock();
  // The index is built over 300 existing rows, then kept up by the loop below, unlike the previous
  // test, which builds it once and compares.
  ASSERT_TRUE(w->createIndex("L_IME", "IME").isOk());
  // Appends, changes and blanks through the open index: splits, borrows and merges.
  for (int i = 0; i < 1500; ++i) {
    if (i % 3 == 0) {
      ASSERT_TRUE(w->appendBlank().isOk());
    } else {
      ASSERT_TRUE(w->goTo(static_cast<long>(rng() % static_cast<unsigned>(w->lastRec())) + 1).isOk());
      // In shared use an existing row has to be locked before it is changed; the appended row
      // above is written without a separate lock call.
      ASSERT_TRUE(w->rlock().isOk());
    }
    // Every seventh change blanks the name, piling up equal keys that differ by record number
    // alone.
    std::string ime = i % 7 == 0 ? std::string() : std::string(first[rng() % 8]) + " " + std::to_string(rng() % 30);
    ASSERT_TRUE(w->put("IME", ime).isOk());
    w->unlock();
    // Compares after 500, 1000 and 1500 changes, when the table has 467, 634 and 800 rows, so a
    // fault is narrowed to one stretch of the loop.
    if (i % 500 == 499) {
      auto mine = ours(w, "IME");
      EXPECT_EQ(mine.size(), static_cast<size_t>(w->lastRec()));
      EXPECT_EQ(dump("L_IME.NTX", 30), mine) << "after " << i + 1 << " changes";
    }
  }
}

}  // namespace
}  // namespace dbtest
