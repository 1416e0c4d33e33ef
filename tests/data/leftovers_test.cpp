// A start killed while it makes the tables leaves files of its own beside them (tables under a
// name of their own, structure tables, new files of the engine): the next start sweeps every
// one whose maker is gone before it opens any table, so the year list and the archive never
// meet them; a maker that still works keeps its files.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "data/fixture.h"
#include "data/making.h"
#include "data/tables.h"
#include "platform/db/os_file.h"

using namespace vivuz;
namespace fs = std::filesystem;
namespace detail = vivuz::db::detail;

namespace {

class Leftovers : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    detail::setFileSyncs(false);  // many starts; the disk under them is not what is tried here
  }
  void TearDown() override {
    detail::setFileSyncs(true);
    DataFolderTest::TearDown();
  }
  // The names in the folder other than the tables and indexes a start makes.
  std::set<std::string> strangers() const {
    static const std::set<std::string> ours = {"PODSEK.DBF",  "VIVUZ.DBF",    "FINANS.DBF",   "ORUZJE.DBF",
                                               "FINANS0.DBF", "ORUZJE0.DBF",  "L_KARTON.NTX", "L_IME.NTX",
                                               "L_SEK.NTX",   "F_KARTON.NTX", "O_KARTON.NTX", kNameLock};
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (!ours.count(e.path().filename().string())) out.insert(e.path().filename().string());
    return out;
  }
};

// Runs a start on `folder` in a child; with `killAt`, the child is killed at that write. The
// writes the start made when it ran to its end (-1 when it was killed).
long startInChild(const fs::path& folder, long killAt) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    db::closeAll();
    db::setDataFolder(folder);
    detail::setFileSyncs(false);
    const long from = detail::writeSteps();
    if (killAt > 0) detail::setWriteFault(detail::WriteFault::Kill, killAt);
    VIVUZ_BAZA_PODATAKA();
    const long steps = detail::writeSteps() - from;
    (void)!::write(out[1], &steps, sizeof steps);
    ::_exit(0);
  }
  ::close(out[1]);
  long steps = -1;
  if (::read(out[0], &steps, sizeof steps) != static_cast<ssize_t>(sizeof steps)) steps = -1;
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return steps;
}

TEST_F(Leftovers, AStartKilledWhileMakingTablesLeavesNothingForTheNextStart) {
  const long steps = startInChild(dir.path(), 0);
  ASSERT_GT(steps, 20);
  int leftBehind = 0;
  std::set<std::string> kinds;
  for (long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    ASSERT_EQ(startInChild(dir.path(), n), -1);
    const std::set<std::string> left = strangers();
    if (!left.empty()) ++leftBehind;
    for (const std::string& s : left) kinds.insert(s.substr(s.rfind('.')));
    VIVUZ_BAZA_PODATAKA();
    db::closeAll();
    EXPECT_EQ(strangers(), std::set<std::string>{});
    if (HasFailure()) return;
  }
  EXPECT_GT(leftBehind, steps / 2);
  EXPECT_TRUE(kinds.count(".nov")) << "no table under a name of its own was ever left";
  EXPECT_TRUE(kinds.count(".dbf")) << "no structure table was ever left";
  detail::setFileSyncs(true);
  EXPECT_EQ(wholeDataFolder(dir.path(), {{"PODSEK.DBF", 30}, {"VIVUZ.DBF", 1}, {"FINANS.DBF", 1},
                                         {"ORUZJE.DBF", 2}, {"FINANS0.DBF", 0}, {"ORUZJE0.DBF", 0}}),
            "");
}

TEST_F(Leftovers, AMakerThatStillWorksKeepsItsFilesUntilItDies) {
  VIVUZ_BAZA_PODATAKA();
  db::closeAll();
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t maker = ::fork();
  if (maker == 0) {
    db::setDataFolder(dir.path());
    OwnFile made(file("FINANS.DBF"), "nov");
    OwnFile structure(file("pomocna.dbf"), "dbf", "pomocna");
    char c = made.result() && structure.result() && db::createTable(made.path(), finansFields()) ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::kill(::getpid(), SIGKILL);  // dies with its files still there
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const std::set<std::string> working = strangers();
  ASSERT_GE(working.size(), 2u);
  sweepTemporaries(dir.path());
  EXPECT_EQ(strangers(), working);
  (void)!::write(done[1], &c, 1);
  ::waitpid(maker, nullptr, 0);
  VIVUZ_BAZA_PODATAKA();
  db::closeAll();
  EXPECT_EQ(strangers(), std::set<std::string>{});
}

}  // namespace
