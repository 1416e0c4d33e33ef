// Copies made as one set: nothing replaced until every copy is whole and checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <set>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/staged_copy.h"
#include "support/tempdir.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string read(const fs::path& p) {
  std::string s;
  readFileWhole(p, s);
  return s;
}

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// A child at work that the test ends: killed and waited for at end(), or when the scope ends.
struct Ends {
  pid_t pid;
  ~Ends() { end(); }
  void end() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
  }
};

class StagedCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(from);
    fs::create_directories(to);
    write(from / "A.DBF", std::string(70000, 'a'));
    write(from / "B.NTX", "bbbb");
    write(to / "a.dbf", "old a");  // the same file in another letter case
  }
  void TearDown() override { detail::setCopyFaultHook({}); }
  TempDir dir;
  fs::path from = dir.path() / "from", to = dir.path() / "to";
};

}  // namespace

TEST_F(StagedCopyTest, ReplacesUnderTheTargetsOwnNameAndKeepsItsPermissions) {
  ::chmod((to / "a.dbf").c_str(), 0664);
  ::chmod((from / "B.NTX").c_str(), 0640);
  {
    StagedCopy set;
    std::string err;
    ASSERT_TRUE(set.stage(from / "A.DBF", to / "A.DBF", {}, &err)) << err;
    ASSERT_TRUE(set.stage(from / "b.ntx", to / "B.NTX", {}, &err)) << err;
    // Nothing is in place before the commit.
    EXPECT_EQ(read(to / "a.dbf"), "old a");
    EXPECT_FALSE(fs::exists(to / "B.NTX"));
    ASSERT_TRUE(set.commit(&err)) << err;
  }
  EXPECT_EQ(entries(to), (std::set<std::string>{"a.dbf", "B.NTX"}));
  EXPECT_EQ(read(to / "a.dbf"), std::string(70000, 'a'));
  EXPECT_EQ(read(to / "B.NTX"), "bbbb");
  EXPECT_EQ(fs::status(to / "a.dbf").permissions() & fs::perms::all, static_cast<fs::perms>(0664));
  EXPECT_EQ(fs::status(to / "B.NTX").permissions() & fs::perms::all, static_cast<fs::perms>(0640));
}

TEST_F(StagedCopyTest, AFailedCopyOrCheckReplacesNothingAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    int fault;        // system error of the second file's first piece
    bool refuse;      // the second file's check refuses it
    std::string why;  // part of the error
  };
  const std::vector<Case> cases = {
      {"a read error", EIO, false, "greška uređaja"},
      {"a full disk", ENOSPC, false, "disk je pun"},
      {"a check that refuses the copy", 0, true, "nije ispravna"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    detail::setCopyFaultHook([&](const fs::path& target, long piece) {
      return target.filename() == "B.NTX" && piece == 1 ? c.fault : 0;
    });
    std::string err;
    {
      StagedCopy set;
      ASSERT_TRUE(set.stage(from / "A.DBF", to / "A.DBF", {}, &err)) << err;
      StagedCopy::Check check = [&](const fs::path&, std::string* e) {
        if (c.refuse) *e = "kopija nije ispravna";
        return !c.refuse;
      };
      // A copy that fails is refused at once; a check gives its answer when the set is put in
      // place.
      EXPECT_FALSE(set.stage(from / "B.NTX", to / "B.NTX", check, &err) && set.commit(&err));
      EXPECT_NE(err.find(c.why), std::string::npos) << err;
      EXPECT_TRUE(set.renamed().empty());
    }  // given up: the first copy goes too
    EXPECT_EQ(entries(to), std::set<std::string>{"a.dbf"});
    EXPECT_EQ(read(to / "a.dbf"), "old a");
  }
  // A source that is no ordinary file.
  StagedCopy set;
  std::string err;
  EXPECT_FALSE(set.stage(from, to / "X", {}, &err));
  EXPECT_EQ(entries(to), std::set<std::string>{"a.dbf"});
}

TEST_F(StagedCopyTest, CopiesWhoseMakerIsGoneAreSweptAwayWhicheverComputerMadeThem) {
  // A maker still at work on its copy (it sweeps nothing that the others leave afterwards).
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t working = ::fork();
  if (working == 0) {
    StagedCopy set;
    detail::setCopyFaultHook([&](const fs::path&, long) {
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      ::pause();
      return 0;
    });
    set.stage(from / "A.DBF", to / "FINANS.DBF");
    ::_exit(0);
  }
  Ends ends{working};
  ::close(ready[1]);  // a maker gone before it tells ends the wait
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  // A maker killed in the middle of its copy.
  pid_t killed = ::fork();
  if (killed == 0) {
    StagedCopy set;
    detail::setCopyFaultHook([](const fs::path&, long) { return ::raise(SIGKILL); });
    set.stage(from / "A.DBF", to / "VIVUZ.DBF");
    ::_exit(0);
  }
  ::waitpid(killed, nullptr, 0);
  // A copy of another computer whose maker is gone, under the number of a process that runs
  // here: only the maker's hold counts.
  const std::string other = ".prenos-drugi-" + std::to_string(::getppid()) + "-0.ORUZJE.DBF";
  write(to / other, "half");
  std::set<std::string> copies;
  for (const auto& name : entries(to))
    if (name.rfind(".prenos-", 0) == 0) copies.insert(name);
  ASSERT_EQ(copies.size(), 3u);

  StagedCopy set;
  std::string err;
  ASSERT_TRUE(set.stage(from / "B.NTX", to / "B.NTX", {}, &err)) << err;
  ASSERT_TRUE(set.commit(&err)) << err;
  std::set<std::string> left = entries(to);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(left.count("a.dbf") && left.count("B.NTX"));
  const std::string held = *std::find_if(left.begin(), left.end(), [](const std::string& n) { return n[0] == '.'; });
  EXPECT_TRUE(held.ends_with(".FINANS.DBF")) << held;

  ends.end();
  sweepStagedCopies(to);
  EXPECT_EQ(entries(to), (std::set<std::string>{"a.dbf", "B.NTX"}));
}

namespace {

// A set of four copies into `to`: three replace files there, one is new.
struct FourFiles {
  std::vector<std::pair<std::string, std::string>> files = {
      {"A.DBF", "new a"}, {"B.NTX", "new b"}, {"C.DBF", "new c"}, {"D.SYS", "new d"}};
  void arrange(const fs::path& from, const fs::path& to) const {
    for (const auto& e : fs::directory_iterator(to)) fs::remove(e.path());
    for (const auto& [name, bytes] : files) write(from / name, bytes);
    for (const char* old : {"A.DBF", "B.NTX", "C.DBF"}) write(to / old, std::string("old ") + old);
  }
  // "old", "new", or what is wrong: the files of one set and nothing else (`hidden`: not even
  // a copy, a record or a file kept aside).
  std::string generation(const fs::path& to, bool hidden = true) const {
    bool old = true, now = true;
    for (const auto& [name, bytes] : files) {
      const bool exists = fs::exists(to / name);
      now = now && exists && read(to / name) == bytes;
      old = old && (name == "D.SYS" ? !exists : read(to / name) == "old " + name);
    }
    std::set<std::string> expected, found;
    for (const auto& f : files)
      if (now || f.first != "D.SYS") expected.insert(f.first);
    for (const auto& name : entries(to))
      if (hidden || name.rfind(".prenos-", 0) != 0) found.insert(name);
    if (found != expected) return "other files: " + std::to_string(found.size());
    return now ? "new" : old ? "old" : "mixed";
  }
  bool commit(const fs::path& from, const fs::path& to) const {
    StagedCopy set;
    for (const auto& f : files)
      if (!set.stage(from / f.first, to / f.first)) return false;
    return set.commit();
  }
};

// Commits the set in a child that is killed at its `at`-th rename; true when it was.
bool commitKilledAt(const FourFiles& set, const fs::path& from, const fs::path& to, int at) {
  pid_t pid = ::fork();
  if (pid == 0) {
    detail::setRenameHook([at](int n) {
      if (n == at) ::raise(SIGKILL);
    });
    ::_exit(set.commit(from, to) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

TEST_F(StagedCopyTest, ASetCutBetweenTwoRenamesIsFinishedOrUndoneWhole) {
  const FourFiles set;
  int at = 1;
  for (; at < 20; ++at) {
    SCOPED_TRACE("killed at rename " + std::to_string(at));
    set.arrange(from, to);
    if (!commitKilledAt(set, from, to, at)) break;
    // The copies are there: the set is finished.
    const auto done = finishCutSets(to);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, CutSet::Outcome::Finished);
    EXPECT_EQ(set.generation(to), "new");
    EXPECT_TRUE(finishCutSets(to).empty());

    // The same cut, and then the copies not yet in place are lost: the old set comes back.
    set.arrange(from, to);
    ASSERT_TRUE(commitKilledAt(set, from, to, at));
    for (const auto& e : fs::directory_iterator(to)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".prenos-", 0) == 0 && name.find(".staro") == std::string::npos &&
          name.find(".skup") == std::string::npos)
        fs::remove(e.path());
    }
    const auto undone = finishCutSets(to);
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_EQ(undone[0].outcome, CutSet::Outcome::Undone);
    EXPECT_EQ(set.generation(to), "old");
  }
  EXPECT_EQ(at, 8);  // three files set aside and four renamed into place: seven renames

  // Not cut: the whole set, nothing recorded or kept aside.
  set.arrange(from, to);
  ASSERT_TRUE(set.commit(from, to));
  EXPECT_EQ(set.generation(to), "new");
}

TEST_F(StagedCopyTest, ASetKilledBeforeItsRecordHadItsNameChangesNothingAndLeavesNoFileBehind) {
  // Killed just before its first rename, the record is whole and has its name; the state a kill
  // one step earlier leaves is the same but for that name: the record is still being made.
  const FourFiles set;
  set.arrange(from, to);
  const std::set<std::string> before = entries(to);
  ASSERT_TRUE(commitKilledAt(set, from, to, 1));
  int records = 0;
  for (const auto& e : fs::directory_iterator(to)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".prenos-", 0) != 0 || !name.ends_with(".skup")) continue;
    fs::rename(e.path(), e.path().string() + "-novi");
    ++records;
  }
  ASSERT_EQ(records, 1);
  // No set began to rename: nothing to finish or undo, and the next sweep takes what it left.
  EXPECT_TRUE(finishCutSets(to).empty());
  sweepStagedCopies(to);
  EXPECT_EQ(entries(to), before);
  EXPECT_EQ(set.generation(to), "old");
}

TEST_F(StagedCopyTest, ASetWhoseProcessStillRunsOrWhoseFilesAreHeldIsLeftAlone) {
  const FourFiles set;
  set.arrange(from, to);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    detail::setRenameHook([&](int n) {
      if (n != 3) return;
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      ::pause();
    });
    ::_exit(set.commit(from, to) ? 0 : 1);
  }
  Ends ends{pid};
  ::close(ready[1]);  // a commit gone before it tells ends the wait
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  auto busy = finishCutSets(to);
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].outcome, CutSet::Outcome::Busy);
  ends.end();

  // Gone now; what the caller must hold is held elsewhere: still left as it is.
  std::vector<fs::path> asked;
  busy = finishCutSets(to, [&](const std::vector<fs::path>& targets) {
    asked = targets;
    return std::string("A.DBF je u upotrebi");
  });
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].outcome, CutSet::Outcome::Busy);
  EXPECT_EQ(busy[0].why, "A.DBF je u upotrebi");
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_EQ(set.generation(to, false), "mixed");
  // A copy of this run sweeps nothing the record still needs.
  {
    StagedCopy other;
    ASSERT_TRUE(other.stage(from / "A.DBF", dir.path() / "from" / "E.DBF"));
    ASSERT_TRUE(other.stage(from / "A.DBF", to / "E.DBF"));
  }
  const auto done = finishCutSets(to, [](const std::vector<fs::path>&) { return std::string(); });
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].outcome, CutSet::Outcome::Finished);
  EXPECT_EQ(set.generation(to), "new");
}

TEST_F(StagedCopyTest, AFileChangedAfterTheCutIsNeverReplacedByTheFinishOrTheUndo) {
  const FourFiles set;
  int aside = 0, at = 1;
  for (bool cut = true; cut && at < 20; at += cut) {
    for (const bool finish : {true, false}) {
      SCOPED_TRACE("killed at rename " + std::to_string(at) + (finish ? ", finished" : ", undone"));
      set.arrange(from, to);
      if (!(cut = commitKilledAt(set, from, to, at))) break;
      if (!finish)
        for (const auto& name : entries(to))
          if (name.rfind(".prenos-", 0) == 0 && name.find(".staro") == std::string::npos &&
              name.find(".skup") == std::string::npos)
            fs::remove(to / name);
      // A workstation writes in every file that stands under a name of the set now.
      std::map<std::string, std::string> typed;
      for (const auto& [name, bytes] : set.files)
        if (fs::exists(to / name)) {
          typed[name] = read(to / name) + " typed";
          write(to / name, typed[name]);
        }
      const auto sets = finishCutSets(to);
      ASSERT_EQ(sets.size(), 1u);
      EXPECT_EQ(sets[0].outcome, finish ? CutSet::Outcome::Finished : CutSet::Outcome::Undone);
      // Each file written after the cut is where it was written, or kept aside and named; the
      // undo keeps in place a file the set had not yet replaced.
      for (const auto& [name, bytes] : typed) {
        auto kept = std::find_if(sets[0].keptAside.begin(), sets[0].keptAside.end(),
                                 [&](const auto& k) { return k.first == name; });
        if (kept == sets[0].keptAside.end()) {
          EXPECT_EQ(read(to / name), bytes) << name;
        } else {
          EXPECT_EQ(kept->second, name + ".posle-prekida");
          EXPECT_EQ(read(to / kept->second), bytes) << name;
          ++aside;
        }
        // Nothing of the set's copies is left where the undo put the old set back.
        if (!finish && kept == sets[0].keptAside.end()) EXPECT_NE(read(to / name).rfind("new", 0), 0u) << name;
      }
      // And the folder holds a whole set: every file of the new one, or every old one.
      for (const auto& [name, bytes] : set.files)
        if (finish || name != "D.SYS") EXPECT_TRUE(fs::exists(to / name)) << name;
      EXPECT_TRUE(finishCutSets(to).empty());
    }
  }
  EXPECT_EQ(at, 8);
  EXPECT_GT(aside, 0);
}

namespace {

// Looks at `to` in a child that is killed at its `at`-th rename; true when it was.
bool lookKilledAt(const fs::path& to, int at) {
  pid_t pid = ::fork();
  if (pid == 0) {
    detail::setRenameHook([at](int n) {
      if (n == at) ::raise(SIGKILL);
    });
    finishCutSets(to);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Removes the copies of a cut set that are not in place yet, as if they were lost.
void loseCopies(const fs::path& to) {
  for (const auto& name : entries(to))
    if (name.rfind(".prenos-", 0) == 0 && name.find(".staro") == std::string::npos &&
        name.find(".skup") == std::string::npos)
      fs::remove(to / name);
}

}  // namespace

TEST_F(StagedCopyTest, AFinishOrUndoCutOrRefusedAtAnyRenameIsCompletedByTheNextLookWhichNamesEveryFileKept) {
  const FourFiles set;
  int trials = 0, named = 0;
  for (int cut = 1; cut <= 7; ++cut) {
    for (const bool finish : {true, false}) {
      for (const bool kill : {true, false}) {
        for (int at = 1;; ++at) {
          SCOPED_TRACE("commit killed at rename " + std::to_string(cut) + (finish ? ", finish " : ", undo ") +
                       (kill ? "killed" : "refused") + " at rename " + std::to_string(at));
          set.arrange(from, to);
          ASSERT_TRUE(commitKilledAt(set, from, to, cut));
          if (!finish) loseCopies(to);
          // A workstation writes in every file that stands under a name of the set now.
          std::map<std::string, std::string> typed;
          for (const auto& [name, bytes] : set.files)
            if (fs::exists(to / name)) {
              typed[name] = read(to / name) + " typed";
              write(to / name, typed[name]);
            }
          if (kill) {
            if (!lookKilledAt(to, at)) break;
          } else {
            int renames = 0;
            detail::setRenameFaultHook([&](int n) {
              renames = n;
              return n == at ? EIO : 0;
            });
            const auto first = finishCutSets(to);
            detail::setRenameFaultHook({});
            if (renames < at) break;
            ASSERT_EQ(first.size(), 1u);
            EXPECT_EQ(first[0].outcome, finish ? CutSet::Outcome::Refused : CutSet::Outcome::Stuck);
            EXPECT_NE(first[0].why.find("greška uređaja"), std::string::npos) << first[0].why;
          }
          ++trials;
          // The next look completes the set the way the first one had taken.
          const auto sets = finishCutSets(to);
          ASSERT_EQ(sets.size(), 1u);
          EXPECT_EQ(sets[0].outcome, finish ? CutSet::Outcome::Finished : CutSet::Outcome::Undone);
          const auto& kept = sets[0].keptAside;
          // One whole set: every copy, or every old file and nothing the set added ...
          std::set<std::string> expected;
          for (const auto& [name, bytes] : set.files) {
            if (!finish && name == "D.SYS") {
              EXPECT_FALSE(fs::exists(to / name));
              continue;
            }
            expected.insert(name);
            EXPECT_EQ(read(to / name).rfind(finish ? "new " : "old ", 0), 0u) << name << ": " << read(to / name);
          }
          // ... each file written after the cut where it was written, or kept aside under the
          // name this look gives, and nothing else in the folder.
          for (const auto& [name, bytes] : typed) {
            auto k = std::find_if(kept.begin(), kept.end(), [&](const auto& p) { return p.first == name; });
            if (read(to / name) != bytes) {
              ASSERT_NE(k, kept.end()) << name << " lost";
              EXPECT_EQ(read(to / k->second), bytes) << name;
            }
          }
          for (const auto& [name, aside] : kept) expected.insert(aside);
          EXPECT_EQ(entries(to), expected);
          named += !kept.empty();
          EXPECT_TRUE(finishCutSets(to).empty());
          if (HasFailure()) return;
        }
      }
    }
  }
  EXPECT_EQ(trials, 98);  // every rename of every finish and undo, each way
  EXPECT_GT(named, 50);
}

TEST_F(StagedCopyTest, ACommitWhoseRenameIsRefusedPutsBackWhatItReplacedOrLeavesThatToTheNextLook) {
  const FourFiles set;
  int putBackLater = 0, at = 1;
  for (bool refused = true; refused; at += refused) {
    for (const bool twice : {false, true}) {
      SCOPED_TRACE("rename " + std::to_string(at) + " refused" + (twice ? ", and the next one too" : ""));
      set.arrange(from, to);
      int renames = 0;
      detail::setRenameFaultHook([&](int n) {
        renames = n;
        return n == at || (twice && n == at + 1) ? EIO : 0;
      });
      std::string err;
      bool committed = false;
      {
        StagedCopy copies;
        for (const auto& f : set.files) ASSERT_TRUE(copies.stage(from / f.first, to / f.first));
        committed = copies.commit(&err);
      }
      detail::setRenameFaultHook({});
      if (!(refused = renames >= at)) {
        EXPECT_TRUE(committed);
        EXPECT_EQ(set.generation(to), "new");
        break;
      }
      EXPECT_FALSE(committed);
      EXPECT_NE(err.find("greška uređaja"), std::string::npos) << err;
      // Put back at once, or by the next look, which says why the set was put back.
      if (const auto sets = finishCutSets(to); !sets.empty()) {
        ++putBackLater;
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].outcome, CutSet::Outcome::PutBack);
        EXPECT_EQ(sets[0].why, err);
      }
      EXPECT_EQ(set.generation(to), "old");
    }
  }
  EXPECT_EQ(at, 8);
  EXPECT_GT(putBackLater, 0);
}

TEST_F(StagedCopyTest, WhereMakersKeepApartByTheFoldersNameLockASetRenamesOnlyWhileItHoldsIt) {
  // A folder on a file system without hard links or renames that never replace (played), whose
  // makers have already needed its name lock.
  playFileSystemRefusals(to, true, false);
  write(dir.path() / "made", "x");
  ASSERT_EQ(placeNewFile(dir.path() / "made", to / "C.DBF"), 0);
  ASSERT_TRUE(fs::exists(to / kNameLock));
  // At every rename of the set, a maker of another process would have to wait for the lock.
  std::vector<bool> held;
  detail::setRenameHook([&](int) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open((to / kNameLock).c_str(), O_RDWR | O_CLOEXEC);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      ::_exit(fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EAGAIN ? 0 : 1);
    }
    int status = 1;
    ::waitpid(pid, &status, 0);
    held.push_back(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  });
  StagedCopy set;
  std::string error;
  ASSERT_TRUE(set.stage(from / "A.DBF", to / "A.DBF", {}, &error)) << error;
  ASSERT_TRUE(set.stage(from / "B.NTX", to / "B.NTX", {}, &error)) << error;
  EXPECT_TRUE(set.commit(&error)) << error;
  detail::setRenameHook({});
  playFileSystemRefusals({}, false, false);
  EXPECT_EQ(held, std::vector<bool>(3, true));  // a.dbf set aside, A.DBF and B.NTX put in place
  EXPECT_EQ(read(to / "a.dbf"), std::string(70000, 'a'));
}
