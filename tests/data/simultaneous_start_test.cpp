// Several workstations starting at the same moment on one empty data folder: each one's check
// at start runs in a process of its own, all let go at once.
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "data/fixture.h"
#include "data/tables.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

// Starts `n` processes that wait at one gate and then run the check at start in `folder`;
// returns how many of them ended normally.
int startTogether(const fs::path& folder, int n) {
  int gate[2];
  if (::pipe(gate) != 0) return 0;
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      db::closeAll();
      db::setDataFolder(folder);
      char c;
      (void)!::read(gate[0], &c, 1);  // until the gate opens
      VIVUZ_BAZA_PODATAKA();
      ::_exit(0);
    }
    if (pid > 0) pids.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // the gate opens for all of them at once
  int normal = 0;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    normal += WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return normal;
}

}  // namespace

using SimultaneousStarts = DataFolderTest;

TEST_F(SimultaneousStarts, EveryTableIsMadeOnceAndNothingTemporaryIsLeft) {
  const int kStarts = 4, kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    fs::path folder = dir.path() / std::to_string(round);
    fs::create_directory(folder);
    ASSERT_EQ(startTogether(folder, kStarts), kStarts);
    // Made once: the seed rows are there once, however many starts made the table.
    EXPECT_EQ(wholeDataFolder(folder, {{"PODSEK.DBF", 30}, {"VIVUZ.DBF", 1}, {"FINANS.DBF", 1},
                                       {"ORUZJE.DBF", 2}, {"FINANS0.DBF", 0}, {"ORUZJE0.DBF", 0}}),
              "");
  }
}
