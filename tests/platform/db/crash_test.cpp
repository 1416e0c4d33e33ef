// Changes cut short. A child process does one operation and is killed at its N-th write,
// truncate or rename (N = 1, 2, ... until the operation ends whole), or has that step refused
// as a full disk would. What is left must open as the files were before the operation or as
// they are after it, whole: the rows in our engine and in python3-dbfread, every index listing
// exactly the rows in key order in our engine and in index_dump.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "crash_fixture.h"
#include "platform/base/text.h"
#include "platform/db/journal.h"
#include "platform/db/ntx.h"
#include "platform/db/os_file.h"
#include "platform/db/workarea.h"
#include "support/peers.h"
#include "testing/base/scripted_services.h"

namespace dbtest {
namespace {

using db::Status;
namespace detail = vivuz::db::detail;

class Crash : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(makeHunters(startRows()));
    for (const auto& e : fs::directory_iterator(dir.path())) pristine_[e.path().filename()] = readFile(e.path());
  }

  void restore() {
    db::closeAll();
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    for (const auto& [name, bytes] : pristine_) writeFile(dir.path() / name, bytes);
  }

  // Opens the table as the next workstation would; its rows.
  State rowsNow() {
    State s;
    db::WorkArea* w = open("VIVUZ", db::OpenMode::Shared);
    if (!w) return s;
    for (long r = 1; r <= w->lastRec(); ++r) {
      EXPECT_TRUE(w->goTo(r).isOk());
      s.push_back({w->getC("KARTON"), w->getC("IME"), w->getC("POD"), w->getC("SEK"), w->deleted()});
    }
    db::closeAll();
    return s;
  }

  // Every index lists exactly the rows of `s` in (key, record) order, in our engine, in our
  // checks and (with `peers`) in index_dump; dbfread reads the same rows.
  void expectWhole(const State& s, bool peers) {
    db::WorkArea* w = open("VIVUZ", db::OpenMode::Exclusive);  // also clears what a kill left
    ASSERT_NE(w, nullptr);
    for (const Index& x : indexes()) {
      SCOPED_TRACE(x.file);
      const std::vector<long> want = orderOf(s, x);
      db::Result r = w->orderListAdd(x.file);
      ASSERT_TRUE(r.isOk()) << r.message;
      ASSERT_TRUE(w->setOrder(x.file).isOk());
      EXPECT_EQ(walk(w), want);
      r = db::checkIndexRows(x.file, "VIVUZ");
      EXPECT_TRUE(r.isOk()) << r.message;
      if (peers && !dumpTool_.empty()) {
        std::string out = runTool(dumpTool_ + " --type=char '" + file(std::string(x.file) + ".NTX").string() + "' t 2>&1");
        std::string expect;
        for (long rec : want) expect += x.of(s[static_cast<size_t>(rec - 1)]) + " " + std::to_string(rec) + "\n";
        EXPECT_EQ(out, expect);
      }
    }
    EXPECT_TRUE(db::checkTable("VIVUZ").isOk());
    db::closeAll();
    // Nothing of the cut operation is left beside the files (the makers' name lock, where the file
    // system asks for one, is no file of an operation).
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string n = e.path().filename().string();
      EXPECT_TRUE(n[0] != '.' || n == vivuz::kNameLock ||
                  (n.size() > 4 && n.substr(n.size() - 4) == ".jrn" && fs::file_size(e.path()) == 0))
          << "left behind: " << n;
    }
    if (peers && python_) {
      std::string got = runTool("cd '" + dir.path().string() + "' && /usr/bin/python3 -c \""
                                "import dbfread\n"
                                "t = dbfread.DBF('VIVUZ.DBF')\n"
                                "for r in t: print(r['KARTON'] + '|' + r['IME'] + '|' + r['POD'] + '|' + r['SEK'])\n"
                                "print(len(t.deleted))\" 2>&1");
      std::string expect;
      size_t deleted = 0;
      for (const Row& r : s) {
        if (r.deleted) ++deleted;
        else expect += r.karton + "|" + vivuz::trim(r.ime) + "|" + vivuz::trim(r.pod) + "|" + vivuz::trim(r.sek) + "\n";
      }
      EXPECT_EQ(got, expect + std::to_string(deleted) + "\n");
    }
  }

  // Runs `op` in a child killed at each step in turn; after each kill the files must hold one
  // of `states` (the first is the state before), and after the last trial the last state.
  // The peers read every other trial's files (`peersEachTime`: every trial's). Returns the
  // number of trials.
  int killAtEveryStep(const std::function<bool()>& op, const std::vector<State>& states,
                      detail::WriteFault how = detail::WriteFault::Kill, bool peers = true,
                      bool peersEachTime = false) {
    for (int n = 1; n < 500; ++n) {
      SCOPED_TRACE("killed at step " + std::to_string(n));
      restore();
      pid_t pid = ::fork();
      if (pid == 0) {
        db::setDataFolder(dir.path());
        detail::setWriteFault(how, n);
        bool ok = op();
        detail::setWriteFault(detail::WriteFault::None);
        db::closeAll();
        ::_exit(ok ? 0 : 1);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      if (!killed && n == 1) ADD_FAILURE() << "no step was cut (status " << status << ")";
      EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the operation failed";
      State now = rowsNow();
      if (!killed) {
        EXPECT_EQ(show(now), show(states.back()));
        expectWhole(now, peers);
        return n;
      }
      bool known = std::find(states.begin(), states.end(), now) != states.end();
      EXPECT_TRUE(known) << show(now);
      if (!known) return n;
      expectWhole(now, peers && (peersEachTime || n % 2 == 1));
      if (HasFailure()) return n;
    }
    ADD_FAILURE() << "the operation never ended";
    return 0;
  }

  // The same with the N-th step refused as a full disk would, in this process: the operation
  // reports it, and the files hold one of `states` (each change before the refused one whole).
  int fullDiskAtEveryStep(const std::function<bool()>& op, const std::vector<State>& states) {
    for (int n = 1; n < 500; ++n) {
      SCOPED_TRACE("refused at step " + std::to_string(n));
      restore();
      const long start = detail::writeSteps();
      detail::setWriteFault(detail::WriteFault::Fail, n);
      const bool ok = op();
      const bool reached = detail::writeSteps() - start >= n;
      detail::setWriteFault(detail::WriteFault::None);
      db::closeAll();
      State now = rowsNow();
      if (!reached) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(show(now), show(states.back()));
        expectWhole(now, false);
        return n;
      }
      // A refused rename that the journal could complete still gives the whole result.
      if (ok) {
        EXPECT_EQ(show(now), show(states.back()));
      }
      bool known = ok || std::find(states.begin(), states.end() - 1, now) != states.end() - 1;
      EXPECT_TRUE(known) << show(now);
      expectWhole(now, false);
      if (HasFailure()) return n;
    }
    ADD_FAILURE() << "the operation never ended";
    return 0;
  }

  void SetUpPeers() {
    for (const char* p : {"/usr/bin/index_dump", "/usr/local/bin/index_dump"})
      if (::access(p, X_OK) == 0) dumpTool_ = p;
    python_ = havePythonDbfread();
  }

  std::map<fs::path, std::string> pristine_;
  std::string dumpTool_;
  bool python_ = false;
};

// Runs the steps of an operation in turn, stopping at the first that fails (as a caller
// that shows the error does); true when all of them went through.
using Steps = std::vector<std::function<db::Result()>>;
bool steps(db::WorkArea* w, const Steps& list) {
  if (!w) return false;
  for (const auto& f : list)
    if (!f().isOk()) return false;
  return w->lastResult().isOk();
}

// A hunter appended in shared use: the blank row, then its values and keys.
Steps appendSteps(db::WorkArea* w) {
  return {[=] { return w->appendBlank(); }, [=] { return w->put("KARTON", std::string("1777")); },
          [=] { return w->put("IME", std::string("Novi lovac")); }, [=] { return w->put("POD", std::string("03")); },
          [=] {
            w->unlock();
            return w->lastResult();
          }};
}
bool appendShared() {
  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  return steps(w, appendSteps(w));
}
Row appended() { return {"1777", pad("Novi lovac", 30), "03", "  ", false}; }

// A row's card number, name and branch changed in shared use: one change, whole or not there.
Steps replaceSteps(db::WorkArea* w) {
  return {[=] { return w->goTo(5); }, [=] { return w->rlock(); },
          [=] { return w->put("KARTON", std::string("1001")); },
          [=] { return w->put("IME", std::string("Promenjen")); },
          [=] { return w->put("POD", std::string("08")); },
          [=] {
            w->unlock();
            return w->lastResult();
          }};
}
bool replaceShared() {
  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  return steps(w, replaceSteps(w));
}
State replaced() {
  State s = startRows();
  s[4].karton = "1001";
  s[4].ime = pad("Promenjen", 30);
  s[4].pod = "08";
  return s;
}

// Exclusive work committed at once: two rows added, two changed, one deleted.
bool exclusiveBatch() {
  db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
  return steps(w, {[=] { return w->appendBlank(); },
                   [=] { return w->put("KARTON", std::string("0001")); },
                   [=] { return w->put("IME", std::string("Prvi")); },
                   [=] { return w->appendBlank(); },
                   [=] { return w->put("KARTON", std::string("1999")); },
                   [=] { return w->goTo(10); },
                   [=] { return w->put("POD", std::string("88")); },
                   [=] { return w->put("IME", std::string("Deseti")); },
                   [=] { return w->goTo(20); },
                   [=] { return w->deleteRec(); },
                   [=] { return w->commit(); }});
}

TEST_F(Crash, AnAppendAndAReplaceInSharedUseAreWholeOrNotThereAtEveryKill) {
  SetUpPeers();
  const State before = startRows();
  State after = before;
  after.push_back(appended());
  int n = killAtEveryStep(appendShared, {before, after});
  RecordProperty("append_steps", n);
  EXPECT_GT(n, 10);

  // Killed at any write of a three-field edit: the whole old row or the whole new one.
  n = killAtEveryStep(replaceShared, {before, replaced()});
  RecordProperty("replace_steps", n);
  EXPECT_GT(n, 6);

  // A write cut in its middle (a page boundary) is no different.
  killAtEveryStep(appendShared, {before, after}, detail::WriteFault::Torn, false);
}

// A row edited, then a row appended, by one station killed at any write of the two: opened
// after a restart (every change of the journal done again), the table ends where its header's
// count says, with the end mark there, as dbfread (which reads up to the end mark) sees it.
TEST_F(Crash, AnEditThenAnAppendKilledAtEveryStepLeaveTheEndMarkAfterTheLastRow) {
  SetUpPeers();
  if (!python_) GTEST_SKIP() << "python3-dbfread not installed";
  State both = replaced();
  both.push_back(appended());
  auto editThenAppend = [] {
    detail::setBootIdForTests(std::string(16, 'K'));  // the boot of the station killed
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    Steps all = replaceSteps(w);
    for (auto& step : appendSteps(w)) all.push_back(std::move(step));
    return steps(w, all);
  };
  detail::setBootIdForTests(std::string(16, 'R'));  // each open after a restart (another boot)
  const int n = killAtEveryStep(editThenAppend, {startRows(), replaced(), both}, detail::WriteFault::Kill, true, true);
  detail::setBootIdForTests("");
  EXPECT_GT(n, 12);
}

// Runs `work` in a child process that is killed as soon as it is done, closing nothing, as a
// workstation that dies in the middle of its work. True when it was killed.
bool diesAfter(const fs::path& folder, const std::function<void()>& work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    db::setDataFolder(folder);
    work();
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A new row committed blank and deleted (added and given up in one card) is a row like any
// other: it stays, with its keys, while the next opener takes away the one after it, whose
// writer died before committing it.
TEST_F(Crash, ACommittedBlankDeletedRowStaysAndADeadNewRowAfterItGoes) {
  SetUpPeers();
  State after = startRows();
  after.push_back({"    ", pad("", 30), "  ", "  ", true});
  restore();
  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->deleteRec().isOk());
  w->unlock();
  ASSERT_TRUE(w->lastResult().isOk()) << w->lastResult().message;
  db::closeAll();
  ASSERT_TRUE(diesAfter(dir.path(), [] {
    db::WorkArea* c = openHunters(db::OpenMode::Shared);
    if (c && c->appendBlank().isOk()) c->put("KARTON", std::string("1777"));
  }));
  const auto withDead = fs::file_size(file("VIVUZ.DBF"));
  EXPECT_EQ(show(rowsNow()), show(after));
  EXPECT_LT(fs::file_size(file("VIVUZ.DBF")), withDead);  // the dead row was there
  expectWhole(after, true);
}

// A table under a temporary name whose maker died in the middle of its work goes whole: its
// memo file and its journal with it.
TEST_F(Crash, ATableErasedAfterItsWriterDiedTakesItsJournalAndMemoWithIt) {
  const std::set<std::string> before = namesIn(dir.path());
  std::vector<db::FieldDef> fields = hunterFields();
  fields.push_back({"NAPOMENA", 'M', 10, 0});
  ASSERT_TRUE(db::createTable("VIVUZ.DBF.77-1.pre", fields).isOk());
  ASSERT_TRUE(diesAfter(dir.path(), [] {
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    if (db::use("VIVUZ.DBF.77-1.pre", o).isOk() && db::current()->appendBlank().isOk())
      db::current()->put("NAPOMENA", std::string("Beleška"));
  }));
  ASSERT_TRUE(fs::exists(file(".VIVUZ.DBF.77-1.pre.jrn")));
  EXPECT_TRUE(db::eraseTable("VIVUZ.DBF.77-1.pre"));
  EXPECT_EQ(namesIn(dir.path()), before);
}

TEST_F(Crash, ExclusiveWorkIsWholeAtCommitOrNotThere) {
  SetUpPeers();
  const State before = startRows();
  State after = before;
  after.push_back({"0001", pad("Prvi", 30), "  ", "  ", false});
  after.push_back({"1999", pad("", 30), "  ", "  ", false});
  after[9].pod = "88";
  after[9].ime = pad("Deseti", 30);
  after[19].deleted = true;
  int n = killAtEveryStep(exclusiveBatch, {before, after});
  EXPECT_GT(n, 10);
  killAtEveryStep(exclusiveBatch, {before, after}, detail::WriteFault::Torn, false);
}

// Many new rows at once go in place before their commit (past everything committed): a kill
// at any write, or one that tears it, leaves the table and its indexes without them or with
// all of them, and whatever of them reached the files before the kill goes with the next open.
TEST_F(Crash, ManyNewRowsAreWholeOrNotThereAtEveryKill) {
  SetUpPeers();
  State after = startRows();
  for (int i = 0; i < 1300; ++i) after.push_back({std::to_string(3000 + i), pad("Novi " + std::to_string(i), 30), "  ", "  ", false});
  auto many = [] {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    if (!w) return false;
    for (int i = 0; i < 1300; ++i)
      if (!w->appendBlank() || !w->put("KARTON", std::to_string(3000 + i)) || !w->put("IME", "Novi " + std::to_string(i)))
        return false;
    return w->commit().isOk();
  };
  EXPECT_GT(killAtEveryStep(many, {startRows(), after}), 5);
  killAtEveryStep(many, {startRows(), after}, detail::WriteFault::Torn, false);
}

TEST_F(Crash, PackZapAndIndexBuildsAreWholeOrNotThereAtEveryKill) {
  SetUpPeers();
  const State before = startRows();
  State packed;
  for (const Row& r : before)
    if (!r.deleted) packed.push_back(r);
  auto pack = [] {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    return w && w->pack().isOk();
  };
  EXPECT_GT(killAtEveryStep(pack, {before, packed}), 5);
  auto zap = [] {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    return w && w->zap().isOk();
  };
  EXPECT_GT(killAtEveryStep(zap, {before, {}}), 5);
  auto build = [] {
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    if (!db::use("VIVUZ", o)) return false;
    return db::current()->createIndex("L_IME", "IME").isOk() && db::current()->reindex().isOk();
  };
  EXPECT_GT(killAtEveryStep(build, {before}), 1);
}

// The rows of another table (NOVI, see crash_fixture.h) appended in shared use in chunks of
// 48 rows: each chunk is one change, whole or not there, its keys merged into each index at
// once (the last leaf of the name index split into several pages).
class BulkCrash : public Crash {
 protected:
  static constexpr int kChunk = 48;
  void SetUp() override {
    Crash::SetUp();
    ASSERT_TRUE(makeNewRows());
    for (const char* n : {"NOVI.DBF"}) pristine_[n] = readFile(file(n));
    detail::setBulkChunkRows(kChunk);
  }
  void TearDown() override {
    detail::setBulkChunkRows(0);
    Crash::TearDown();
  }
};

bool appendFromShared() {
  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  return steps(w, {[=] { return w->appendFrom("NOVI"); }});
}

TEST_F(BulkCrash, BulkAppendsInSharedUseAreWholeChunksAtEveryKill) {
  SetUpPeers();
  EXPECT_GT(killAtEveryStep(appendFromShared, chunkStates(kChunk)), 10);
  EXPECT_GT(fullDiskAtEveryStep(appendFromShared, chunkStates(kChunk)), 10);
}

// Three indexes built together from one read of the table, on several threads: each index is
// the old one or the new one, whole.
TEST_F(Crash, IndexesBuiltTogetherOnSeveralThreadsAreWholeAtEveryKill) {
  SetUpPeers();
  detail::setBuildThreads(3);
  auto build = [] {
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    if (!db::use("VIVUZ", o)) return false;
    std::vector<std::pair<fs::path, std::string>> list;
    for (const Index& x : indexes()) list.emplace_back(x.file, x.key);
    return db::current()->createIndexes(list).isOk();
  };
  EXPECT_GT(killAtEveryStep(build, {startRows()}), 5);
  detail::setBuildThreads(0);
}

// A journal of the oldest form (check sums byte by byte), left by a writer of an older build
// that died, cannot be checked against the files (it names no sizes, keeps no bytes it
// wrote): it is kept aside where the user sees it and nothing is written.
TEST_F(Crash, AJournalOfTheOldestFormIsKeptAsideNotApplied) {
  restore();
  std::string t = readFile(file("VIVUZ.DBF"));
  const size_t row = u16(t, 8), len = u16(t, 10);
  const std::string original = t.substr(row, len);
  t.replace(row + 1, 4, "9999");  // the change the writer made in place
  writeFile(file("VIVUZ.DBF"), t);
  auto put32 = [](std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  const uint32_t salt = 12345;
  const std::string path = file("VIVUZ.DBF").string();
  std::string entry;
  entry += '\x02';  // the bytes of a place, as they were
  entry.append(3, '\0');
  put32(entry, static_cast<uint32_t>(path.size()));
  put32(entry, static_cast<uint32_t>(row));
  put32(entry, 0);
  put32(entry, static_cast<uint32_t>(original.size()));
  entry += path + original;
  uint32_t h = 2166136261u ^ salt;
  for (char c : entry) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  put32(entry, h);
  std::string journal = "VZJ1";
  put32(journal, salt);
  writeFile(file(".VIVUZ.DBF.jrn"), journal + entry);
  const std::string table = readFile(file("VIVUZ.DBF"));
  vivuz::ScopedScriptedServices boxes;
  State s = rowsNow();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].karton, "9999");
  EXPECT_EQ(readFile(file("VIVUZ.DBF")), table);
  ASSERT_EQ(boxes->calls.size(), 1u);
  EXPECT_NE(boxes->calls[0].text.find("ne može da se primeni"), std::string::npos) << boxes->calls[0].text;
  EXPECT_NE(boxes->calls[0].text.find("VIVUZ.DBF.jrn.ne-odgovara"), std::string::npos) << boxes->calls[0].text;
  EXPECT_EQ(readFile(file("VIVUZ.DBF.jrn.ne-odgovara")), journal + entry);
}

TEST_F(Crash, AFullDiskLeavesEveryOperationUndoneAndSaysSo) {
  const State before = startRows();
  State after = before;
  after.push_back(appended());
  EXPECT_GT(fullDiskAtEveryStep(appendShared, {before, after}), 10);
  // A write refused in the middle of an edit leaves none of its fields written.
  EXPECT_GT(fullDiskAtEveryStep(replaceShared, {before, replaced()}), 6);
  State batch = before;
  batch.push_back({"0001", pad("Prvi", 30), "  ", "  ", false});
  batch.push_back({"1999", pad("", 30), "  ", "  ", false});
  batch[9].pod = "88";
  batch[9].ime = pad("Deseti", 30);
  batch[19].deleted = true;
  EXPECT_GT(fullDiskAtEveryStep(exclusiveBatch, {before, batch}), 10);
  State packed;
  for (const Row& r : before)
    if (!r.deleted) packed.push_back(r);
  EXPECT_GT(fullDiskAtEveryStep([] {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    return w && w->pack().isOk();
  }, {before, packed}), 5);
}

}  // namespace
}  // namespace dbtest
