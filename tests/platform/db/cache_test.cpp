// Reading and writing in exclusive use, by what it asks of the file (the process's own read and
// write counters): a row met at random costs a read of itself until its part of the file has
// been met a few times in a long walk, a walk in record order and such parts are read through
// a mapping of the table (no read call), except on a network file system; what is read stays
// in step with writes, and appended rows go to the file together, each written once.
#include <fstream>
#include <string>

#include "db_fixture.h"
#include "platform/db/dbf.h"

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

// Rows far apart, in no order (each in a part of the file not read before): a read of the row
// each, never a large block, and never a mapping while the walk is short (a few screens of a
// browse: the first touch of a mapped part costs more than the reads it saves), however often
// they are met. In a long walk at random (a report in another order), parts met again and
// again are mapped: then they cost no read.
TEST_F(Cache, RowsOutOfOrderReadLittleUntilMetOftenInALongWalk) {
  db::WorkArea* w = open("VELIKA");
  ASSERT_NE(w, nullptr);
  const long stride = 131, n = kRows / stride;  // about 70 KB apart
  ReadCounters before, after;
  auto pass = [&](int k) {
    for (long i = 0; i < n; ++i) visit(*w, (i * 37 * k % n) * stride + 1);
  };
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("short walk, pass " + std::to_string(k));
    ASSERT_TRUE(readCounters(before));
    pass(k);
    ASSERT_TRUE(readCounters(after));
    EXPECT_GE(after.calls - before.calls, static_cast<uint64_t>(n));
    EXPECT_LE(after.bytes - before.bytes, static_cast<uint64_t>(n) * 1024);
  }
  // Every row twice, in an order that jumps about: a long walk.
  for (int round = 0; round < 2; ++round)
    for (long i = 0; i < kRows; ++i) visit(*w, (i * 7919 + round) % kRows + 1);
  ASSERT_TRUE(readCounters(before));
  pass(5);
  ASSERT_TRUE(readCounters(after));
  EXPECT_LT(after.calls - before.calls, static_cast<uint64_t>(n) / 4);
}

// A browse's screens meet rows at random too, but however far the user pages (here more rows
// than a long walk, every part of the file met many times) each row costs a read of itself:
// paging never maps a part of the file, whose first touches bring in far more than a screen
// shows. A report's view (no size) after it still turns into a long walk.
TEST_F(Cache, ScreensOfABrowseReadTheirRowsWithCallsHoweverFarTheUserPages) {
  db::WorkArea* w = open("VELIKA");
  ASSERT_NE(w, nullptr);
  constexpr long kScreen = 11, kScreens = 1800;  // 19,800 rows: more than a long walk
  auto screen = [&](long s) {
    db::ReadView view(*w, kScreen);
    for (long j = 0; j < kScreen; ++j) visit(*w, ((s * kScreen + j) * 7919) % kRows + 1);
  };
  for (long s = 0; s < kScreens - 20; ++s) screen(s);
  ReadCounters before, after;
  ASSERT_TRUE(readCounters(before));
  for (long s = kScreens - 20; s < kScreens; ++s) screen(s);
  ASSERT_TRUE(readCounters(after));
  EXPECT_GE(after.calls - before.calls, static_cast<uint64_t>(20 * kScreen));
  EXPECT_LE(after.bytes - before.bytes, static_cast<uint64_t>(20 * kScreen) * 1024);

  {
    db::ReadView report(*w);
    for (int round = 0; round < 3; ++round)
      for (long i = 0; i < 2000; ++i) visit(*w, (i * 7919 + round) % kRows + 1);
  }
  ASSERT_TRUE(readCounters(before));
  for (long i = 0; i < 500; ++i) visit(*w, (i * 7919) % kRows + 1);
  ASSERT_TRUE(readCounters(after));
  EXPECT_LT(after.calls - before.calls, 500u / 4);
}

// Whether a table is ever read through a mapping is the file system's: on a local one (the
// test's own folder, a tmpfs) a walk in record order costs no read; on a network one (as
// statfs would name it) a mapping would not be kept in step with other stations' writes, so
// every row is read with a call, however often it is met.
TEST_F(Cache, OnANetworkFileSystemRowsAreAlwaysReadWithCalls) {
  struct Case {
    const char* name;
    long type;  // 0: as the system says
    fs::path folder;
    bool mapped;
  };
  std::vector<Case> cases = {{"this folder", 0, dir.path(), true},
                             {"NFS", 0x6969, dir.path(), false},
                             {"SMB 2", 0xFE534D42, dir.path(), false},
                             {"CIFS", 0xFF534D42, dir.path(), false}};
  TempDir shm("/dev/shm");
  if (fs::is_directory(shm.path())) cases.push_back({"tmpfs", 0, shm.path(), true});
  for (long local : {0xEF53L, 0x01021994L, 0x58465342L, 0x9123683EL}) EXPECT_FALSE(db::detail::networkFileSystem(local));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::closeAll();
    if (c.folder != dir.path()) fs::copy_file(file("VELIKA.DBF"), c.folder / "VELIKA.DBF", fs::copy_options::overwrite_existing);
    db::detail::setFileSystemType(c.type);
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(c.folder / "VELIKA.DBF", o).isOk());
    db::detail::setFileSystemType(0);
    db::WorkArea* w = db::current();
    ReadCounters before, after;
    ASSERT_TRUE(readCounters(before));
    long seen = 0;
    ASSERT_TRUE(w->goTop().isOk());
    while (!w->eof()) {
      ++seen;
      ASSERT_TRUE(w->skip(1).isOk());
    }
    ASSERT_TRUE(readCounters(after));
    EXPECT_EQ(seen, kRows);
    const uint64_t walk = after.calls - before.calls;
    ASSERT_TRUE(readCounters(before));
    for (int pass = 0; pass < 4; ++pass)
      for (long r = 1; r <= kRows; r += 997) visit(*w, r);
    ASSERT_TRUE(readCounters(after));
    const uint64_t again = after.calls - before.calls;
    if (c.mapped) {
      EXPECT_LE(walk, 10u);
      EXPECT_LE(again, 10u);
    } else {
      EXPECT_GE(walk, dataBytes_ / (64 * 1024));
      EXPECT_GE(again, 4u * static_cast<uint64_t>(kRows / 997));
    }
  }
  db::closeAll();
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

// A table of about 70 MB walked through in record order: what was read last is read again,
// out of order, without a call (the walk mapped the whole table).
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
