// Reading in shared use: another station's changed and deleted rows show at once in a walk, a
// key it inserted into the page a walk stands on shows by the next page, a row whose key it
// changed is met once, under its new key; the index is checked once per page, not per row;
// and a walk inside a read view meets exactly the rows a walk outside it meets.
#include <fstream>
#include <set>

#include "db_fixture.h"
#include "platform/db/dbf.h"

namespace dbtest {
namespace {

// This process's read calls (syscr); false where the system does not keep them.
bool readCalls(uint64_t& out) {
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (in >> key >> value)
    if (key == "syscr:") {
      out = value;
      return true;
    }
  return false;
}

// Every case twice: rows read through a mapping of the table, and with calls only (read ahead
// in a read view), as where the system gives no mapping.
class SharedRead : public DbTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr int kRows = 300;  // about thirteen leaves of the name index

  // H: hunters "Lovac 0001".."Lovac 0300" in a shuffled record order, with the name index.
  void SetUp() override {
    DbTest::SetUp();
    db::detail::setTableMapping(GetParam());
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < kRows; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "Lovac %04d", (i * 37) % kRows + 1);
      rows.emplace_back(std::to_string(1000 + i), name);
    }
    db::WorkArea* w = hunters("H", rows);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->createIndex("L_IME", "IME").isOk());
    db::closeAll();
  }

  void TearDown() override {
    DbTest::TearDown();
    db::detail::setTableMapping(true);
  }

  db::WorkArea* station(const std::string& alias) {
    db::WorkArea* w = open("H", db::OpenMode::Shared, alias);
    if (w) EXPECT_TRUE(w->orderListAdd("L_IME").isOk());
    return w;
  }

  // (record, name) of every row from where the area stands to the end, in its order.
  static std::vector<std::pair<long, std::string>> rest(db::WorkArea* w) {
    std::vector<std::pair<long, std::string>> out;
    while (!w->eof()) {
      out.emplace_back(w->recNo(), w->getC("IME"));
      if (!w->skip(1).isOk()) break;
    }
    return out;
  }

  // The record of the row named "Lovac n".
  static long recordOf(int n) {
    for (int i = 0; i < kRows; ++i)
      if ((i * 37) % kRows + 1 == n) return i + 1;
    return 0;
  }

  static std::string name(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "Lovac %04d", n);
    return std::string(b) + std::string(30 - 10, ' ');
  }
};

TEST_P(SharedRead, AnotherStationsChangedAndDeletedRowsShowAtOnce) {
  db::WorkArea* b = station("B");
  db::WorkArea* a = station("A");
  ASSERT_TRUE(b && a);
  // B stands on the third row of the first page; A changes the fourth and deletes the fifth.
  ASSERT_TRUE(b->goTop().isOk());
  ASSERT_TRUE(b->skip(2).isOk());
  ASSERT_EQ(b->getC("IME"), name(3));
  ASSERT_TRUE(a->goTo(recordOf(4)).isOk());
  ASSERT_TRUE(a->rlock().isOk());
  ASSERT_TRUE(a->put("IZNOS", 42.0).isOk());
  ASSERT_TRUE(a->goTo(recordOf(5)).isOk());
  ASSERT_TRUE(a->rlock().isOk());
  ASSERT_TRUE(a->deleteRec().isOk());
  a->unlock();
  ASSERT_TRUE(b->skip(1).isOk());
  EXPECT_EQ(b->getN("IZNOS"), 42.0);
  ASSERT_TRUE(b->skip(1).isOk());
  EXPECT_EQ(b->getC("IME"), name(5));
  EXPECT_TRUE(b->deleted());
  // Hidden, the deleted row is stepped over at once.
  db::setHideDeleted(true);
  ASSERT_TRUE(b->skip(-1).isOk());
  EXPECT_EQ(b->getC("IME"), name(4));
  ASSERT_TRUE(b->skip(1).isOk());
  EXPECT_EQ(b->getC("IME"), name(6));
}

TEST_P(SharedRead, KeysAnotherStationInsertsOrChangesLeaveAWalkWhole) {
  db::WorkArea* b = station("B");
  db::WorkArea* a = station("A");
  ASSERT_TRUE(b && a);
  ASSERT_TRUE(b->goTop().isOk());
  ASSERT_TRUE(b->skip(4).isOk());  // "Lovac 0005", in the first page
  // A inserts a name into that page just after it, and moves "Lovac 0007" to the end.
  ASSERT_TRUE(a->appendBlank().isOk());
  ASSERT_TRUE(a->put("IME", std::string("Lovac 0005a")).isOk());
  a->unlock();
  ASSERT_TRUE(a->goTo(recordOf(7)).isOk());
  ASSERT_TRUE(a->rlock().isOk());
  ASSERT_TRUE(a->put("IME", std::string("Zadnji")).isOk());
  a->unlock();

  const auto seen = rest(b);
  ASSERT_TRUE(b->lastResult().isOk()) << b->lastResult().message;
  // Every row once, in name order; the moved row under its new name only; the inserted one at
  // most once (it shows by the next page).
  std::set<long> records;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(records.insert(seen[i].first).second) << "record " << seen[i].first << " twice";
    if (i > 0) EXPECT_LE(seen[i - 1].second, seen[i].second);
    EXPECT_NE(seen[i].second, name(7));
  }
  EXPECT_EQ(seen.back().second, "Zadnji" + std::string(24, ' '));
  for (int n = 5; n <= kRows; ++n)
    if (n != 7) EXPECT_TRUE(records.count(recordOf(n))) << "Lovac " << n << " missed";
  // A walk from the top meets the inserted row.
  ASSERT_TRUE(b->goTop().isOk());
  const auto all = rest(b);
  EXPECT_EQ(all.size(), static_cast<size_t>(kRows) + 1);
  EXPECT_EQ(all[5].second, "Lovac 0005a" + std::string(19, ' '));
}

TEST_P(SharedRead, AWalkChecksTheIndexOncePerPageNotOncePerRow) {
  db::WorkArea* b = station("B");
  ASSERT_NE(b, nullptr);
  uint64_t before = 0, after = 0;
  if (!readCalls(before)) GTEST_SKIP() << "no read counters in /proc/self/io";
  ASSERT_TRUE(b->goTop().isOk());
  long n = 0;
  while (!b->eof()) {
    ++n;
    ASSERT_TRUE(b->skip(1).isOk());
  }
  ASSERT_TRUE(readCalls(after));
  EXPECT_EQ(n, kRows);
  // At most a read of each row (none where the table is mapped), and of the index header once per page (checking at every row reads
  // the header every time: twice the rows).
  EXPECT_LT(after - before, static_cast<uint64_t>(kRows + kRows / 4));
}

// Inside a read view a walk meets the index's leaves in the order they lie in the file: they
// are read together, under one check, not each under one of its own (a read of the header and
// one of the leaf, about thirteen leaves here).
TEST_P(SharedRead, AWalkInsideAReadViewReadsTheLeavesTogether) {
  db::WorkArea* b = station("B");
  ASSERT_NE(b, nullptr);
  uint64_t before = 0, after = 0;
  if (!readCalls(before)) GTEST_SKIP() << "no read counters in /proc/self/io";
  long n = 0;
  {
    db::ReadView view(*b);
    ASSERT_TRUE(b->goTop().isOk());
    while (!b->eof()) {
      ++n;
      ASSERT_TRUE(b->skip(1).isOk());
    }
  }
  ASSERT_TRUE(readCalls(after));
  EXPECT_EQ(n, kRows);
  // Mapped: the header, the leaves in one or two reads, a few parts of the table. With calls,
  // the rows' batches besides (a read and a check per leaf come to about forty).
  EXPECT_LT(after - before, GetParam() ? 8u : 24u);
}

TEST_P(SharedRead, AWalkInsideAReadViewMeetsWhatAWalkOutsideItMeets) {
  db::WorkArea* b = station("B");
  ASSERT_NE(b, nullptr);
  // Some rows deleted (hidden) and some left out by a filter.
  {
    db::WorkArea* a = station("A");
    for (int n : {1, 2, 25, 26, 27, 100, 299, 300}) {
      ASSERT_TRUE(a->goTo(recordOf(n)).isOk());
      ASSERT_TRUE(a->rlock().isOk());
      ASSERT_TRUE(a->deleteRec().isOk());
    }
    a->unlock();
    db::closeArea("A");
  }
  db::setHideDeleted(true);
  b->setFilter([](db::WorkArea& w) { return w.getC("KARTON").back() != '3'; });
  // Forwards, backwards, and back and forth, in name order and in record order.
  auto moves = [](db::WorkArea* w) {
    std::vector<long> out;
    w->goTop();
    while (!w->eof()) {
      out.push_back(w->recNo());
      w->skip(1);
    }
    w->goBottom();
    while (!w->bof()) {
      out.push_back(w->recNo());
      w->skip(-1);
    }
    w->goTop();
    for (int step : {7, -3, 30, -1, 1, 50, -49, 200, -2, 40}) {
      w->skip(step);
      out.push_back(w->eof() ? -1 : w->recNo());
    }
    w->goTo(150);
    w->skip(1);
    out.push_back(w->recNo());
    w->skip(-2);
    out.push_back(w->recNo());
    return out;
  };
  for (int order : {1, 0}) {
    SCOPED_TRACE(order ? "name order" : "record order");
    ASSERT_TRUE(b->setOrder(order).isOk());
    const std::vector<long> outside = moves(b);
    // A view that knows nothing of its rows, and one that was told of fewer than it meets.
    for (long rows : {0L, 5L}) {
      SCOPED_TRACE("rows told " + std::to_string(rows));
      std::vector<long> inside;
      {
        db::ReadView view(*b, rows);
        inside = moves(b);
      }
      EXPECT_EQ(inside, outside);
    }
    EXPECT_TRUE(b->lastResult().isOk()) << b->lastResult().message;
  }
  // What the area itself writes inside a view shows in it.
  ASSERT_TRUE(b->setOrder(1).isOk());
  db::ReadView view(*b);
  ASSERT_TRUE(b->goTop().isOk());
  ASSERT_TRUE(b->skip(3).isOk());
  const long moved = b->recNo();
  ASSERT_TRUE(b->rlock().isOk());
  ASSERT_TRUE(b->put("IME", std::string("Lovac 0200a")).isOk());
  b->unlock();
  ASSERT_TRUE(b->goTop().isOk());
  const auto seen = rest(b);
  std::vector<long> order;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (i > 0) EXPECT_LE(seen[i - 1].second, seen[i].second);
    order.push_back(seen[i].first);
  }
  EXPECT_EQ(std::count(order.begin(), order.end(), moved), 1);
}

}  // namespace
}  // namespace dbtest

namespace dbtest {
namespace {

INSTANTIATE_TEST_SUITE_P(Reads, SharedRead, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Mapped" : "WithCalls"; });

// Rows are read through a mapping of the table where the system gives one. A file cut shorter
// under it (a station putting back the rows of a change whose writer died) ends the process
// with SIGBUS at a read of a mapped page past the end, unless the engine catches it: the move
// must fail with a message, and the row must be read as usual once the file is whole again.
TEST_P(SharedRead, AMovePastTheEndOfAFileCutUnderItsMappingFailsWithoutEndingTheProgram) {
  db::WorkArea* a = station("A");
  ASSERT_NE(a, nullptr);
  const long last = recordOf(kRows);
  ASSERT_TRUE(a->goTo(last).isOk());
  ASSERT_EQ(a->getC("IME"), name(kRows));
  const std::string whole = readFile(file("H.DBF"));
  const size_t header = static_cast<unsigned char>(whole[8]) | static_cast<unsigned char>(whole[9]) << 8;
  ASSERT_GT(whole.size(), header + 3 * 4096);
  fs::resize_file(file("H.DBF"), header);
  db::Result cut = a->goTo(last);
  EXPECT_FALSE(cut.isOk());
  EXPECT_FALSE(cut.message.empty());
  writeFile(file("H.DBF"), whole);
  ASSERT_TRUE(a->goTo(last).isOk());
  EXPECT_EQ(a->getC("IME"), name(kRows));
}

}  // namespace
}  // namespace dbtest
