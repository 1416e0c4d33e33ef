// Several workstations: two work areas of one process play two stations (their locks are
// open-file-description locks), and two processes append and change keys at the same time.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "db_fixture.h"

namespace dbtest {
namespace {

using db::Status;

class Stations : public DbTest {
 protected:
  // Returns the area that `use()` has just made current, or null after a recorded failure that
  // does not stop the test, so callers assert on the pointer before using it. Each call in a test
  // needs its own alias, since both stations open the same table.
  db::WorkArea* station(const std::string& table, const std::string& alias,
                        db::OpenMode mode = db::OpenMode::Shared) {
    db::OpenOptions o;
    o.alias = alias;
    o.mode = mode;
    db::Result r = db::use(table, o);
    EXPECT_TRUE(r.isOk()) << r.message;
    return r.isOk() ? db::current() : nullptr;
  }
};

TEST_F(Stations, OpenModesConflictAsBetweenTwoWorkstations) {
  hunters("H", {{"0001", "A"}});
  // `hunters()` leaves the table open as the current area; it is closed first so that only the
  // stations below hold the file.
  db::closeAll();
  db::WorkArea* a = station("H", "A");
  ASSERT_NE(a, nullptr);
  db::OpenOptions ex;
  ex.alias = "B";
  ex.mode = db::OpenMode::Exclusive;
  db::Result r = db::use("H", ex);
  EXPECT_EQ(r.status, Status::InUse) << r.message;
  EXPECT_NE(r.message.find("H.DBF"), std::string::npos);
  EXPECT_NE(station("H", "B"), nullptr);  // a second shared open is fine
  db::closeAll();

  // The other way round: an exclusive holder keeps out shared and exclusive opens alike. The
  // refused opens must leave alias B free, because it is tried again each time.
  ASSERT_NE(station("H", "A", db::OpenMode::Exclusive), nullptr);
  db::OpenOptions sh;
  sh.alias = "B";
  sh.mode = db::OpenMode::Shared;
  EXPECT_EQ(db::use("H", sh).status, Status::InUse);
  EXPECT_EQ(db::use("H", ex).status, Status::InUse);
  db::closeArea("A");
  EXPECT_TRUE(db::use("H", ex).isOk());  // free again once closed
}

TEST_F(Stations, RecordAndFileLocksExcludeEachOther) {
  hunters("H", {{"0001", "A"}, {"0002", "B"}, {"0003", "C"}});
  db::closeAll();
  db::WorkArea* a = station("H", "A");
  db::WorkArea* b = station("H", "B");
  ASSERT_TRUE(a && b);

  ASSERT_TRUE(a->rlock(1).isOk());
  db::Result r = b->rlock(1);
  EXPECT_EQ(r.status, Status::InUse) << r.message;
  EXPECT_NE(r.message.find("H.DBF"), std::string::npos);
  ASSERT_TRUE(b->rlock(2).isOk());
  ASSERT_TRUE(a->rlock(3).isOk());  // added to the locks A holds
  EXPECT_TRUE(a->isLocked(1));
  EXPECT_TRUE(a->isLocked(3));
  EXPECT_FALSE(a->isLocked(2));
  EXPECT_EQ(b->rlock(3).status, Status::InUse);

  EXPECT_EQ(a->flock().status, Status::InUse);  // B holds record 2
  b->unlock();
  // This also shows that A's own refused `flock()` did not give up the record locks A already had;
  // otherwise B would get the file here.
  EXPECT_EQ(b->flock().status, Status::InUse);  // A holds records 1 and 3
  a->unlock();
  ASSERT_TRUE(a->flock().isOk());
  EXPECT_EQ(b->rlock(2).status, Status::InUse);
  EXPECT_EQ(b->flock().status, Status::InUse);
  EXPECT_EQ(b->appendBlank().status, Status::InUse);  // the new row would be under A's lock
  // The refused append must leave no blank row behind, so the count is still the three starting
  // rows.
  EXPECT_EQ(b->lastRec(), 3);
  ASSERT_TRUE(a->appendBlank().isOk());  // A appends under its own file lock
  EXPECT_TRUE(a->put("KARTON", std::string("0004")).isOk());
  a->unlock();
  ASSERT_TRUE(b->rlock(2).isOk());
  // A's append made row 4, so this one is row 5. The new row's lock is added to B's lock on row 2
  // and does not replace it: both are still refused to A at the end.
  ASSERT_TRUE(b->appendBlank().isOk());
  EXPECT_EQ(b->recNo(), 5);
  EXPECT_TRUE(b->isLocked(5));
  EXPECT_EQ(a->rlock(5).status, Status::InUse);  // the new row stays locked for B

  // A stray open and close of the same file elsewhere drops nobody's locks.
  {
    // Classic POSIX record locks belong to the process, and closing any descriptor of the file
    // drops them all. Locks on the open file description survive that, so B's locks must outlast
    // the structure read, the third station's open and close, and the table check.
    std::vector<db::FieldDef> f;
    ASSERT_TRUE(db::readStructure("H", f).isOk());
    db::WorkArea* c = station("H", "C");
    ASSERT_NE(c, nullptr);
    db::closeArea("C");
    EXPECT_TRUE(db::checkTable("H").isOk());
  }
  EXPECT_EQ(a->rlock(5).status, Status::InUse);
  EXPECT_EQ(a->rlock(2).status, Status::InUse);
}

TEST_F(Stations, OneStationSeesTheOthersAppendsChangesAndDeletes) {
  hunters("H", {{"0001", "A"}});
  db::closeAll();
  db::WorkArea* a = station("H", "A");
  db::WorkArea* b = station("H", "B");
  ASSERT_TRUE(a && b);
  // B stands on row 1 before the others exist, so the `skip()` calls below must walk on to rows
  // appended after B opened the table.
  ASSERT_TRUE(b->goTop().isOk());
  EXPECT_EQ(b->lastRec(), 1);

  for (const char* k : {"0002", "0003"}) {
    ASSERT_TRUE(a->appendBlank().isOk());
    ASSERT_TRUE(a->put("KARTON", std::string(k)).isOk());
    // The unlock writes the new row out and frees it; B reads the value only after this.
    a->unlock();
  }
  EXPECT_EQ(b->lastRec(), 3);  // from the file size
  ASSERT_TRUE(b->skip(1).isOk());
  EXPECT_EQ(b->getC("KARTON"), "0002");
  ASSERT_TRUE(b->skip(1).isOk());
  EXPECT_EQ(b->getC("KARTON"), "0003");
  // The header count is kept for readers that trust it.
  EXPECT_EQ(u32(readFile(file("H.DBF")), 4), 3u);

  // A change and a delete are there at the next read of the row.
  ASSERT_TRUE(a->goTo(1).isOk());
  // Without an argument `rlock()` takes the current row, so the `goTo()` has to come first.
  ASSERT_TRUE(a->rlock().isOk());
  ASSERT_TRUE(a->put("IME", std::string("Promenjeno")).isOk());
  ASSERT_TRUE(a->deleteRec().isOk());
  a->unlock();
  // B has been on another row; moving back to row 1 reads it again, which brings in both the new
  // name and the deleted mark.
  ASSERT_TRUE(b->goTo(1).isOk());
  EXPECT_EQ(b->getC("IME").substr(0, 10), "Promenjeno");
  EXPECT_TRUE(b->deleted());
  db::setHideDeleted(true);
  EXPECT_EQ(walk(b), (std::vector<long>{2, 3}));
}

TEST_F(Stations, ANewRowEntersTheIndexesWhenItsWriterCommitsIt) {
  hunters("H", {{"0001", "A"}});
  ASSERT_TRUE(db::current()->createIndex("K", "KARTON").isOk());
  db::closeAll();
  db::WorkArea* a = station("H", "A");
  db::WorkArea* b = station("H", "B");
  ASSERT_TRUE(a && b);
  // Each station attaches the index for itself; the order list belongs to the work area, not to
  // the table.
  ASSERT_TRUE(a->orderListAdd("K").isOk());
  ASSERT_TRUE(b->orderListAdd("K").isOk());

  ASSERT_TRUE(a->appendBlank().isOk());
  ASSERT_TRUE(a->put("KARTON", std::string("0777")).isOk());
  EXPECT_EQ(b->lastRec(), 2);  // the row is there at once, blank
  ASSERT_TRUE(b->goTo(2).isOk());
  EXPECT_EQ(b->getC("KARTON"), "    ");
  EXPECT_FALSE(b->seek("0777"));  // its values and keys come when A commits it
  EXPECT_EQ(b->rlock(2).status, Status::InUse);
  a->unlock();
  // The commit happens inside `unlock()`, so its outcome is read from `lastResult()`.
  EXPECT_TRUE(a->lastResult().isOk());
  EXPECT_TRUE(b->seek("0777"));
  EXPECT_EQ(b->recNo(), 2);
  EXPECT_EQ(b->getC("KARTON"), "0777");

  // Taking locks keeps what was written to the new row; a move commits, and so does closing.
  ASSERT_TRUE(a->appendBlank().isOk());
  ASSERT_TRUE(a->put("IME", std::string("Nov")).isOk());
  // Row 3 is still uncommitted here. Neither the file lock nor the record lock taken after it may
  // discard or reload the row's buffer.
  ASSERT_TRUE(a->flock().isOk());
  ASSERT_TRUE(a->rlock(1).isOk());
  EXPECT_EQ(a->getC("IME").substr(0, 3), "Nov");
  a->unlock();
  ASSERT_TRUE(b->goTo(3).isOk());
  EXPECT_EQ(b->getC("IME").substr(0, 3), "Nov");
  // Row 3 never got a card, so its key is blank and would sort first. Deleting it lets the walk at
  // the end show that hidden rows are passed over in index order too.
  ASSERT_TRUE(a->goTo(3).isOk());
  ASSERT_TRUE(a->rlock().isOk());
  ASSERT_TRUE(a->deleteRec().isOk());
  a->unlock();
  db::setHideDeleted(true);
  ASSERT_TRUE(a->appendBlank().isOk());
  ASSERT_TRUE(a->put("KARTON", std::string("0778")).isOk());
  // No unlock here: leaving row 4 is what has to commit it and put its key in the index.
  ASSERT_TRUE(a->goTop().isOk());
  EXPECT_TRUE(b->seek("0778"));
  ASSERT_TRUE(a->appendBlank().isOk());
  ASSERT_TRUE(a->put("KARTON", std::string("0779")).isOk());
  // Row 5 is committed by the close alone.
  db::closeArea("A");
  EXPECT_TRUE(b->seek("0779"));
  EXPECT_EQ(walk(b), (std::vector<long>{1, 2, 4, 5}));  // row 3 (blank key, deleted) hidden
  EXPECT_TRUE(db::checkIndex("K", "H").isOk());
}

TEST_F(Stations, SharedIndexesStayRightWhenBothAppendAndChangeKeys) {
  hunters("VIVUZ", {{"0500", "M"}});
  db::WorkArea* w = db::current();
  ASSERT_TRUE(w->createIndex("L_KARTON", "KARTON").isOk());
  ASSERT_TRUE(w->createIndex("L_IME", "IME").isOk());
  db::closeAll();
  db::WorkArea* a = station("VIVUZ", "A");
  db::WorkArea* b = station("VIVUZ", "B");
  ASSERT_TRUE(a && b);
  for (auto* s : {a, b}) {
    // The first index added stays the controlling order, so `seek()` and `walk()` below go by card
    // although the name index is added after it.
    ASSERT_TRUE(s->orderListAdd("L_KARTON").isOk());
    ASSERT_TRUE(s->orderListAdd("L_IME").isOk());
  }
  std::mt19937 rng(7);
  // A model of the table, from record number to the card last written. It starts with the one
  // existing row, so the modulo below never divides by zero.
  std::map<long, std::string> karton{{1, "0500"}};
  for (int i = 0; i < 400; ++i) {
    db::WorkArea* s = i % 2 ? a : b;
    char k[8];
    // Zero padding to four digits makes text order the same as number order and fills the whole
    // field, so the value read back equals `k` with no trailing blanks.
    std::snprintf(k, sizeof k, "%04d", static_cast<int>(rng() % 1000));
    // One step in five rewrites a key: of 400 steps 80 change a row and 320 append, leaving 321
    // rows. Five is odd, so the changes fall to both stations in turn (i = 4 to B, i = 9 to A).
    if (i % 5 == 4) {
      long r = static_cast<long>(rng() % karton.size()) + 1;
      ASSERT_TRUE(s->goTo(r).isOk());
      ASSERT_TRUE(s->rlock().isOk());
      ASSERT_TRUE(s->put("KARTON", std::string(k)).isOk());
      karton[r] = k;
    } else {
      ASSERT_TRUE(s->appendBlank().isOk());
      ASSERT_TRUE(s->put("KARTON", std::string(k)).isOk());
      ASSERT_TRUE(s->put("IME", "Ime " + std::to_string(i)).isOk());
      karton[s->recNo()] = k;
    }
    s->unlock();
    // Each station finds what the other just wrote.
    db::WorkArea* o = s == a ? b : a;
    ASSERT_TRUE(o->seek(k)) << k;
    // Only the card is compared, not the record number: with 1000 possible cards, duplicates are
    // expected and the seek may stop at another row with the same key.
    EXPECT_EQ(o->getC("KARTON"), k);
  }
  std::vector<std::pair<std::string, long>> want;
  for (auto& [r, k] : karton) want.emplace_back(k, r);
  // The map yields rows by record number and the stable sort keeps that for equal cards, so the
  // indexes must list duplicates in record order: rows 3 and 9 with the same card come as 3, 9.
  std::stable_sort(want.begin(), want.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<long> order;
  for (auto& p : want) order.push_back(p.second);
  EXPECT_EQ(walk(a), order);
  EXPECT_EQ(walk(b), order);
  EXPECT_TRUE(db::checkIndex("L_KARTON", "VIVUZ").isOk());
  EXPECT_TRUE(db::checkIndex("L_IME", "VIVUZ").isOk());
}

TEST_F(Stations, NothingIsReplacedWhileAnotherStationHasItOpen) {
  hunters("H", {{"0001", "A"}});
  ASSERT_TRUE(db::current()->createIndex("K", "KARTON").isOk());
  db::closeAll();
  hunters("DRUGA", {{"0002", "B"}});
  db::WorkArea* other = db::current();
  db::WorkArea* a = station("H", "A");
  ASSERT_TRUE(a->orderListAdd("K").isOk());
  // Taken while A has both files open. Comparing the bytes afterwards shows that each refusal
  // comes before anything is truncated or written.
  const std::string dbf = readFile(file("H.DBF")), ntx = readFile(file("K.NTX"));

  EXPECT_EQ(db::createTable("H", hunterFields()).status, Status::InUse);
  // The lower-case name with its extension must be found to be the same table as H.
  EXPECT_EQ(db::createStructTable("h.dbf").status, Status::InUse);
  EXPECT_EQ(other->copyTo("H").status, Status::InUse);
  EXPECT_EQ(other->copyStructure("H").status, Status::InUse);
  EXPECT_EQ(other->createIndex("K", "KARTON").status, Status::InUse);
  EXPECT_EQ(readFile(file("H.DBF")), dbf);
  EXPECT_EQ(readFile(file("K.NTX")), ntx);
  db::closeArea("A");
  EXPECT_TRUE(other->copyTo("H").isOk());
  EXPECT_TRUE(other->createIndex("K", "KARTON").isOk());
}

// ---- Two processes ----

// Appends `n` rows and changes keys of random rows, as one workstation. Returns 0 on success.
int workstation(const fs::path& folder, int id, int n) {
  // Runs in a child process, where a test assertion would not reach the parent. Each step that can
  // fail has its own return code, 10 to 17, which becomes the exit status the parent prints.
  db::setDataFolder(folder);
  db::OpenOptions o;
  o.mode = db::OpenMode::Shared;
  if (db::Result r = db::use("VIVUZ", o); !r) {
    std::fprintf(stderr, "workstation %d: %s\n", id, r.message.c_str());
    return 10;
  }
  db::WorkArea* w = db::current();
  if (!w->orderListAdd("L_KARTON") || !w->orderListAdd("L_IME")) return 11;
  // The seed depends on the id, so the two processes draw different sequences, yet each draws the
  // same one on every run.
  std::mt19937 rng(static_cast<unsigned>(id * 7919));
  for (int i = 0; i < n; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%04d", static_cast<int>(rng() % 500));
    if (i % 4 == 3) {
      // By the first change (i = 3) this process has appended three rows itself, so `lastRec()` is
      // not zero and the result lies between 1 and the last row.
      long r = static_cast<long>(rng() % static_cast<unsigned>(w->lastRec())) + 1;
      if (!w->goTo(r)) return 12;
      db::Result lr;
      // Only a lock held by the other process is worth waiting for: up to 1000 tries with 200
      // microseconds between them. Any other failure ends the loop at once and is returned below.
      for (int t = 0; t < 1000 && (lr = w->rlock()).status == Status::InUse; ++t) usleep(200);
      if (!lr) return 13;
      if (!w->put("KARTON", std::string(k))) return 14;
    } else {
      db::Result ar;
      for (int t = 0; t < 1000 && (ar = w->appendBlank()).status == Status::InUse; ++t) usleep(200);
      if (!ar) return 15;
      if (!w->put("KARTON", std::string(k))) return 16;
      // Id and step together make every name unique, which lets the parent detect a lost or
      // doubled row. Key changes leave the name alone.
      if (!w->put("IME", "Stanica " + std::to_string(id) + " red " + std::to_string(i))) return 17;
    }
    w->unlock();
  }
  // The caller ends with `_exit()`, which runs no destructors or exit handlers, so the tables are
  // closed here.
  db::closeAll();
  return 0;
}

TEST_F(Stations, TwoProcessesAppendAndChangeKeysAtTheSameTime) {
  hunters("VIVUZ", {});
  ASSERT_TRUE(db::current()->createIndex("L_KARTON", "KARTON").isOk());
  ASSERT_TRUE(db::current()->createIndex("L_IME", "IME").isOk());
  // Closed before the fork: inherited descriptors would share one open file description, and with
  // it its locks, between the processes.
  db::closeAll();
  const int n = 600;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> kids;
  for (int id = 1; id <= 2; ++id) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char c;
      // With its own write end closed, a child sees end of file and exits with 20 if the parent
      // goes away before giving the start.
      close(go[1]);
      if (read(go[0], &c, 1) != 1) _exit(20);  // both start together
      // `_exit()` keeps the child from returning into the test runner and going on with the
      // parent's tests.
      _exit(workstation(dir.path(), id, n));
    }
    kids.push_back(pid);
  }
  close(go[0]);
  // One byte for each child; both block in `read()` until this write.
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "workstation failed with code " << WEXITSTATUS(status);
  }

  db::WorkArea* w = open("VIVUZ", db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  // Every fourth step changes a row instead of appending: 600 - 150 = 450 appends for each
  // process, 900 in all.
  const long appended = 2 * (n - n / 4);
  EXPECT_EQ(w->lastRec(), appended);
  EXPECT_EQ(u32(readFile(file("VIVUZ.DBF")), 4), static_cast<uint32_t>(appended));
  // No row lost or written twice.
  std::set<std::string> names;
  std::vector<std::string> kartons;
  // Must run before an index is attached: the rows then come in record order, and `kartons[i]` is
  // the card of row i + 1, as the sort below relies on.
  ASSERT_TRUE(w->eval([&](db::WorkArea& a) {
    names.insert(a.getC("IME"));
    kartons.push_back(a.getC("KARTON"));
  }).isOk());
  EXPECT_EQ(names.size(), static_cast<size_t>(appended));
  {  // how often the two stations took turns in record order (for the log only)
    int turns = 0;
    char last = 0;
    w->eval([&](db::WorkArea& a) {
      // Character 8 of "Stanica 1 red 0" is the station's digit.
      char s = a.getC("IME")[8];
      turns += last && s != last;
      last = s;
    });
    // Recorded and not asserted, because the interleaving depends on how the system schedules the
    // two processes.
    RecordProperty("turns", turns);
  }
  ASSERT_TRUE(w->orderListAdd("L_KARTON").isOk());
  ASSERT_TRUE(w->orderListAdd("L_IME").isOk());
  std::vector<long> want(kartons.size());
  for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<long>(i + 1);
  // Sorts row numbers by card with equal cards left in record order, the order the card index must
  // give whichever process wrote the key.
  std::stable_sort(want.begin(), want.end(), [&](long x, long y) {
    return kartons[static_cast<size_t>(x - 1)] < kartons[static_cast<size_t>(y - 1)];
  });
  EXPECT_EQ(walk(w), want);
  ASSERT_TRUE(w->setOrder("L_IME").isOk());
  EXPECT_EQ(walk(w).size(), static_cast<size_t>(appended));
  EXPECT_TRUE(db::checkIndex("L_KARTON", "VIVUZ").isOk());
  EXPECT_TRUE(db::checkIndex("L_IME", "VIVUZ").isOk());
  EXPECT_TRUE(db::checkTable("VIVUZ").isOk());
}

}  // namespace
}  // namespace dbtest
