// Indexes that no longer agree with their table, or whose tree is damaged, are reported
// ("indeks treba ponovo izgraditi", naming the file), never followed: rows another program
// added or changed behind their back, a page referenced twice, a free list into the tree.
// And an index opened while another workstation splits its pages is never taken for damaged.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "db_fixture.h"
#include "support/peers.h"

namespace dbtest {
namespace {

using db::Status;

void put32(std::string& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

class Stale : public DbTest {
 protected:
  // H with 300 hunters (cards 1000..1299 in a shuffled order) and its card index K.
  void makeTable() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 300; ++i) rows.emplace_back(std::to_string(1000 + (i * 37) % 300), "x");
    db::WorkArea* w = hunters("H", rows);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->createIndex("K", "KARTON").isOk());
    db::closeAll();
  }
  static void expectRebuild(const db::Result& r) {
    EXPECT_EQ(r.status, Status::Damaged) << r.message;
    EXPECT_NE(r.message.find("K.NTX"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("indeks treba ponovo izgraditi"), std::string::npos) << r.message;
  }
};

TEST_F(Stale, RowsAnotherProgramAddedOrChangedAreReportedNotFollowed) {
  if (!havePythonDbfread()) GTEST_SKIP() << "python3-dbf not installed";
  makeTable();
  int rc = 0;
  // Another program changes a card number and adds a hunter, leaving the index as it was.
  std::string out = runTool("cd '" + dir.path().string() + "' && /usr/bin/python3 -c \"\n"
                            "import dbf\n"
                            "t = dbf.Table('H.DBF', codepage='cp1250')\n"
                            "t.open(dbf.READ_WRITE)\n"
                            "with t[1] as r: r.karton = '5000'\n"
                            "t.close()\n\" 2>&1", &rc);
  ASSERT_EQ(rc, 0) << out;
  db::WorkArea* w = open("H", db::OpenMode::Shared);
  ASSERT_TRUE(w->orderListAdd("K").isOk());
  // Row 2 is found by its old card, which it no longer has: reported, not returned.
  EXPECT_FALSE(w->seek("1037"));
  expectRebuild(w->lastResult());
  db::Result r = w->goTop();
  while (r.isOk() && !w->eof()) r = w->skip(1);
  expectRebuild(r);
  expectRebuild(db::checkIndexRows("K", "H"));
  EXPECT_TRUE(db::checkIndex("K", "H").isOk());  // the tree itself is sound
  db::closeAll();

  out = runTool("cd '" + dir.path().string() + "' && /usr/bin/python3 -c \"\n"
                "import dbf\n"
                "t = dbf.Table('H.DBF', codepage='cp1250')\n"
                "t.open(dbf.READ_WRITE)\n"
                "with t[1] as r: r.karton = '1037'\n"
                "t.append({'karton': '7777'})\n"
                "t.close()\n\" 2>&1", &rc);
  ASSERT_EQ(rc, 0) << out;
  // A row the index does not know: the card would look free.
  w = open("H", db::OpenMode::Shared);
  expectRebuild(w->orderListAdd("K"));
  EXPECT_EQ(w->orderCount(), 0);
  expectRebuild(db::checkIndexRows("K", "H"));
  // Built again, it is whole.
  ASSERT_TRUE(w->createIndex("K", "KARTON").isOk());
  EXPECT_TRUE(w->seek("7777"));
  EXPECT_EQ(w->recNo(), 301);
  EXPECT_TRUE(db::checkIndexRows("K", "H").isOk());
}

TEST_F(Stale, ATreePageReferencedTwiceOrAFreeListIntoTheTreeIsReported) {
  makeTable();
  const std::string good = readFile(file("K.NTX"));
  const uint32_t root = u32(good, 4);
  ASSERT_GT(u16(good, root), 1);  // a root over several leaves
  const size_t item0 = root + u16(good, root + 2), item1 = root + u16(good, root + 4);
  const uint32_t leaf0 = u32(good, item0);

  // The second child pointer of the root leads to the first leaf again.
  std::string twice = good;
  put32(twice, item1, leaf0);
  writeFile(file("K.NTX"), twice);
  db::WorkArea* w = open("H", db::OpenMode::Shared);
  db::Result r = w->orderListAdd("K");
  long seen = 0;
  while (r.isOk() && !w->eof() && seen < 1000) {
    ++seen;
    r = w->skip(1);
  }
  EXPECT_LT(seen, 300) << "rows came again";
  expectRebuild(r);
  EXPECT_EQ(db::checkIndex("K", "H").status, Status::Damaged);
  db::closeAll();

  // A free list whose head is a leaf of the tree: the check finds it.
  std::string freeInTree = good;
  put32(freeInTree, 8, leaf0);
  writeFile(file("K.NTX"), freeInTree);
  r = db::checkIndex("K", "H");
  EXPECT_EQ(r.status, Status::Damaged);
  EXPECT_NE(r.message.find("slobodnih"), std::string::npos) << r.message;
  writeFile(file("K.NTX"), good);
  EXPECT_TRUE(db::checkIndex("K", "H").isOk());
}

// A free list that names a live page is never used for a new page: the append that would
// need one is refused with the index named for a rebuild, and the tree is left as it was.
TEST_F(Stale, AFreePageStillInTheTreeIsNeverTakenForANewPage) {
  makeTable();
  std::string k = readFile(file("K.NTX"));
  const uint32_t root = u32(k, 4);
  const uint32_t leaf0 = u32(k, root + u16(k, root + 2));
  put32(k, 8, leaf0);
  writeFile(file("K.NTX"), k);
  db::WorkArea* w = open("H", db::OpenMode::Shared);
  ASSERT_TRUE(w->orderListAdd("K").isOk());
  db::Result r;
  int appended = 0;
  for (; appended < 200; ++appended) {
    r = w->appendBlank();
    if (r) r = w->put("KARTON", std::to_string(2000 + appended));
    if (r) {
      w->unlock();
      r = w->lastResult();
    }
    if (!r) break;
  }
  EXPECT_LT(appended, 200);
  expectRebuild(r);
  EXPECT_NE(r.message.find("slobodnih"), std::string::npos) << r.message;
  db::closeAll();
  // The refused change left nothing: the tree holds each page once, as before.
  r = db::checkIndex("K", "H");
  EXPECT_NE(r.message.find("slobodnih"), std::string::npos) << r.message;
  EXPECT_EQ(r.message.find("dvaput"), std::string::npos) << r.message;
}

// A station that opened the table before another program added rows without keys, and then
// appends, moves the "rows known" mark only over rows whose keys it checked: the next opener
// still reports the rows the index lacks.
TEST_F(Stale, TheRowsKnownMarkNeverPassesRowsWithoutKeys) {
  makeTable();
  db::WorkArea* a = open("H", db::OpenMode::Shared, "A");
  ASSERT_TRUE(a->orderListAdd("K").isOk());
  // The other program: the index is not kept by it.
  db::WorkArea* peer = open("H", db::OpenMode::Shared, "PEER");
  for (const char* card : {"8001", "8002"}) {
    ASSERT_TRUE(peer->appendBlank().isOk());
    ASSERT_TRUE(peer->put("KARTON", std::string(card)).isOk());
    peer->unlock();
    ASSERT_TRUE(peer->lastResult().isOk());
  }
  ASSERT_TRUE(a->appendBlank().isOk());
  ASSERT_TRUE(a->put("KARTON", std::string("8003")).isOk());
  a->unlock();
  ASSERT_TRUE(a->lastResult().isOk());
  db::closeAll();
  db::WorkArea* b = open("H", db::OpenMode::Shared);
  db::Result r = b->orderListAdd("K");
  expectRebuild(r);
  EXPECT_NE(r.message.find("zapis 301"), std::string::npos) << r.message;

  // Rows appended by stations that all keep the index (one committed before the other's
  // earlier row) leave the mark at the last of them, and nothing is reported.
  ASSERT_TRUE(b->createIndex("K", "KARTON").isOk());
  db::WorkArea* c = open("H", db::OpenMode::Shared, "C");
  ASSERT_TRUE(c->orderListAdd("K").isOk());
  ASSERT_TRUE(b->appendBlank().isOk());
  ASSERT_TRUE(c->appendBlank().isOk());
  ASSERT_TRUE(c->put("KARTON", std::string("9002")).isOk());
  c->unlock();
  ASSERT_TRUE(c->lastResult().isOk());
  ASSERT_TRUE(b->put("KARTON", std::string("9001")).isOk());
  b->unlock();
  ASSERT_TRUE(b->lastResult().isOk());
  db::closeAll();
  db::WorkArea* d = open("H", db::OpenMode::Shared);
  r = d->orderListAdd("K");
  EXPECT_TRUE(r.isOk()) << r.message;
  EXPECT_TRUE(db::checkIndexRows("K", "H").isOk());
}

TEST_F(Stale, AnIndexOpenedWhileAnotherStationSplitsPagesIsNeverTakenForDamaged) {
  hunters("H", {});
  ASSERT_TRUE(db::current()->createIndex("K", "KARTON").isOk());
  db::closeAll();
  pid_t pid = ::fork();
  if (pid == 0) {
    // The other station appends hunters with keys spread over the tree: page splits all the
    // time, and a new root now and then.
    db::setDataFolder(dir.path());
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    if (!db::use("H", o) || !db::current()->orderListAdd("K")) ::_exit(2);
    db::WorkArea* w = db::current();
    for (int i = 0; i < 200000; ++i) {
      char k[8];
      std::snprintf(k, sizeof k, "%04d", (i * 7919) % 10000);
      if (!w->appendBlank() || !w->put("KARTON", std::string(k))) ::_exit(3);
      w->unlock();
    }
    ::_exit(0);
  }
  int opens = 0, damaged = 0;
  std::string first;
  for (; opens < 1500; ++opens) {
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    ASSERT_TRUE(db::use("H", o).isOk());
    db::Result r = db::current()->orderListAdd("K");
    if (!r) {
      ++damaged;
      if (first.empty()) first = r.message;
    }
    db::closeAll();
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(damaged, 0) << first;
  EXPECT_TRUE(WIFSIGNALED(status)) << "the other station stopped early";
  // What the station stopped in the middle of is put right by the next opener.
  ASSERT_TRUE(db::use("H").isOk());
  db::closeAll();
  db::Result r = db::checkIndexRows("K", "H");
  EXPECT_TRUE(r.isOk()) << r.message;
}

}  // namespace
}  // namespace dbtest
