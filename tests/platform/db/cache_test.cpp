// Reading and writing in exclusive use, by what it asks of the file (the process's own read and
// write counters): rows are read through a mapping of the table (rows read again, in any order,
// cost no read call), what is read stays in step with writes, and appended rows go to the file
// together, each written once.
#include <fstream>
#include <string>

#include "db_fixture.h"

namespace dbtest {
namespace {

struct ReadCounters {
  uint64_t bytes = 0;  // rchar
  uint64_t calls = 0;  // syscr
  uint64_t writes = 0;  // syscw
};

// This process's read counters; false where the system does not keep them.
bool readCounters(ReadCounters& out) {
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  bool bytes = false, calls = false;
  while (in >> key >> value) {
    if (key == "rchar:") out.bytes = value, bytes = true;
    if (key == "syscr:") out.calls = value, calls = true;
    if (key == "syscw:") out.writes = value;
  }
  return bytes && calls;
}

// A C field's value as read: padded with blanks to its width.
std::string padded(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

// The read calls that taking the counters costs by itself.
uint64_t readCountersCost() {
  ReadCounters a, b;
  readCounters(a);
  readCounters(b);
  return b.calls - a.calls;
}

class Cache : public DbTest {
 protected:
  static constexpr long kRows = 12000;  // 537 bytes each: about 6.4 MB

  void SetUp() override {
    DbTest::SetUp();
    ReadCounters c;
    if (!readCounters(c)) GTEST_SKIP() << "no read counters in /proc/self/io";
    makeTable(kRows);
  }

  void makeTable(long rows) {
    ASSERT_TRUE(db::createTable("VELIKA", {{"K", 'C', 10, 0}, {"A", 'C', 255, 0},
                                           {"B", 'C', 255, 0}, {"N", 'N', 16, 0}}).isOk());
    // Rows written straight into the file: row i holds its number in K.
    std::string t = readFile(file("VELIKA.DBF"));
    t.pop_back();  // the end mark
    ASSERT_EQ(u16(t, 10), 537);
    for (long i = 1; i <= rows; ++i) {
      std::string k = std::to_string(i);
      t += ' ' + k + std::string(10 - k.size(), ' ') + std::string(255, 'a') +
           std::string(255, 'b') + std::string(15, ' ') + '1';
    }
    t += '\x1A';
    for (int b = 0; b < 4; ++b) t[4 + b] = static_cast<char>((rows >> (8 * b)) & 0xFF);
    writeFile(file("VELIKA.DBF"), t);
    dataBytes_ = static_cast<uint64_t>(rows) * 537;
  }

  // Reads row `recno` and checks it is that row.
  void visit(db::WorkArea& w, long recno) {
    ASSERT_TRUE(w.goTo(recno).isOk());
    ASSERT_EQ(w.getC("K"), padded(std::to_string(recno), 10));
  }

  uint64_t dataBytes_ = 0;
};

// Rows far apart, in no order (each in a part of the file not read before): a page or two per
// row, as a plain read of the row would cost in shared use, never a large block each.
TEST_F(Cache, RowsOutOfOrderReadLittle) {
  db::WorkArea* w = open("VELIKA");
  ASSERT_NE(w, nullptr);
  const long stride = 131, n = kRows / stride;  // about 70 KB apart
  ReadCounters before, after;
  ASSERT_TRUE(readCounters(before));
  for (long k = 0; k < n; ++k) visit(*w, (k * 37 % n) * stride + 1);
  ASSERT_TRUE(readCounters(after));
  EXPECT_LE(after.bytes - before.bytes, static_cast<uint64_t>(n) * 2 * 4096);
  // Read again, they come from the cache.
  ASSERT_TRUE(readCounters(before));
  for (long k = n - 1; k >= 0; --k) visit(*w, k * stride + 1);
  ASSERT_TRUE(readCounters(after));
  EXPECT_LT(after.calls - before.calls, static_cast<uint64_t>(n) / 4);
}

// A scan in record order, forwards and then backwards with the cache emptied: each byte read
// about once, in reads of many rows each.
TEST_F(Cache, RowsInRecordOrderAreReadAhead) {
  for (bool forwards : {true, false}) {
    SCOPED_TRACE(forwards ? "forwards" : "backwards");
    db::WorkArea* w = open("VELIKA");
    ASSERT_NE(w, nullptr);
    ReadCounters before, after;
    ASSERT_TRUE(readCounters(before));
    ASSERT_TRUE((forwards ? w->goTop() : w->goBottom()).isOk());
    long seen = 0, expect = forwards ? 1 : kRows;
    while (!w->eof() && !w->bof()) {
      ASSERT_EQ(w->getC("K"), padded(std::to_string(expect), 10)) << "row " << seen;
      expect += forwards ? 1 : -1;
      ++seen;
      ASSERT_TRUE(w->skip(forwards ? 1 : -1).isOk());
    }
    ASSERT_TRUE(readCounters(after));
    EXPECT_EQ(seen, kRows);
    EXPECT_LE(after.bytes - before.bytes, dataBytes_ + dataBytes_ / 4);
    EXPECT_LE(after.calls - before.calls, dataBytes_ / (32 * 1024) + 20);
    db::closeAll();
  }
}

// A table of about 70 MB read through: what was read last is read again without a call (the
// mapping holds the whole table).
TEST_F(Cache, AFullCacheKeepsWhatWasReadLast) {
  const long rows = 130000;  // about 70 MB
  makeTable(rows);
  db::WorkArea* w = open("VELIKA");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->goTop().isOk());
  for (long r = 1; r <= rows; ++r) ASSERT_TRUE(w->skip(1).isOk());
  ASSERT_TRUE(w->eof());
  // The last 40 MB, out of order: no read of the file.
  const long from = rows - 40'000'000 / 537;
  ReadCounters before, after;
  ASSERT_TRUE(readCounters(before));
  for (long k = 0; k < 2000; ++k) visit(*w, from + (k * 7919) % (rows - from + 1));
  ASSERT_TRUE(readCounters(after));
  EXPECT_EQ(after.calls - before.calls, readCountersCost());
}

// Changes and appends go into the cached pages too: what is read back is what was written,
// whether the row was cached before the write or not.
TEST_F(Cache, CachedPagesFollowWrites) {
  db::WorkArea* w = open("VELIKA");
  ASSERT_NE(w, nullptr);
  for (long r : {1L, 2L, 500L, 501L, kRows}) visit(*w, r);
  for (long r : {2L, 501L, 7000L, kRows}) {
    ASSERT_TRUE(w->goTo(r).isOk());
    ASSERT_TRUE(w->put("A", std::string("promenjen ") + std::to_string(r)).isOk());
  }
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("K", std::string("novi")).isOk());
  ASSERT_TRUE(w->goTo(1).isOk());
  for (long r : {2L, 501L, 7000L, kRows}) {
    ASSERT_TRUE(w->goTo(r).isOk());
    EXPECT_EQ(w->getC("A"), padded("promenjen " + std::to_string(r), 255));
  }
  ASSERT_TRUE(w->goTo(500).isOk());
  EXPECT_EQ(w->getC("A"), std::string(255, 'a'));
  ASSERT_TRUE(w->goTo(kRows + 1).isOk());
  EXPECT_EQ(w->getC("K"), padded("novi", 10));
  ASSERT_TRUE(w->goBottom().isOk());
  EXPECT_EQ(w->recNo(), kRows + 1);
}

// Rows appended one by one in exclusive use, each given its values, go to the file together at
// the commit: a few writes for them all (each row written once), not one or two per row.
TEST_F(Cache, AppendedRowsGoToTheFileTogether) {
  db::WorkArea* w = open("VELIKA");
  ASSERT_NE(w, nullptr);
  ReadCounters before, after;
  ASSERT_TRUE(readCounters(before));
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(w->appendBlank().isOk());
    ASSERT_TRUE(w->put("K", std::string("n") + std::to_string(i)).isOk());
    ASSERT_TRUE(w->put("A", std::string("dodat")).isOk());
  }
  ASSERT_TRUE(w->commit().isOk());
  ASSERT_TRUE(readCounters(after));
  EXPECT_LT(after.writes - before.writes, 40u);
  // What was written is what is read, in this area and in the next one.
  for (long r : {kRows + 1, kRows + 1000, kRows + 2000}) {
    ASSERT_TRUE(w->goTo(r).isOk());
    EXPECT_EQ(w->getC("K"), padded("n" + std::to_string(r - kRows - 1), 10));
  }
  db::closeAll();
  w = open("VELIKA", db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lastRec(), kRows + 2000);
  ASSERT_TRUE(w->goTo(kRows + 1500).isOk());
  EXPECT_EQ(w->getC("A"), padded("dodat", 255));
}

}  // namespace
}  // namespace dbtest
