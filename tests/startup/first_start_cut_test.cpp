// A first start cut short at any of its writes (the program folder's marker and server table,
// the data folder, the firm's file, the tables), by a disk that fills up, a device that breaks or
// a kill: every box says why, and the next start runs to its window without a box and leaves no
// file of the work cut short behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/date.h"
#include "platform/base/services.h"
#include "testing/base/scripted_services.h"
#include "platform/db/db.h"
#include "platform/db/os_file.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "shell/start.h"
#include "startup/fixture.h"
#include "startup/startup.h"
#include "support/write_faults.h"
#include "support/tempdir.h"

using namespace vivuz;
namespace fs = std::filesystem;
namespace detail = vivuz::db::detail;

namespace {

// Each start in a program folder of its own (the fixture's is not used).
class FirstStartCut : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    APLIKACIJA = "LOC";
    setFixedClock(DateTime{Date::fromYmd(2026, 12, 15), 8, 0, 0});
    setMainWindow([this](const std::vector<std::string>&) { windowOpened = ZERI_START(); });
  }
  void TearDown() override {
    detail::setWriteFault(detail::WriteFault::None);
    StartTest::TearDown();
  }
  // A whole start: the program folder, then the data location and the main window.
  void start() {
    windowOpened = false;
    if (programFolderReady()) MAIN({});
    db::closeAll();
    fs::current_path(started);
  }
  // The writes of a first start that nothing cuts short.
  long writesOfAFirstStart() {
    TempDir folder;
    setProgramFolder(folder.path());
    const long from = detail::writeSteps();
    start();
    EXPECT_TRUE(windowOpened);
    EXPECT_TRUE(boxes->of("error").empty()) << boxes->of("error")[0].text;
    return detail::writeSteps() - from;
  }
  // The start after one cut short: it opens the window without a box, and sweeps whatever the
  // work cut short left in the program folder `folder`.
  void nextStartMakesEverything(const fs::path& folder) {
    boxes->calls.clear();
    start();
    EXPECT_TRUE(windowOpened);
    EXPECT_TRUE(boxes->of("error").empty()) << boxes->of("error")[0].text;
    EXPECT_EQ(temporaries(folder), "");
  }
  // The files under `folder` that a start's work leaves only when it is cut short.
  static std::string temporaries(const fs::path& folder) {
    std::string found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      for (const char* mark : {".nov", ".tmp", "pomocna", ".prenos-", ".jrn", ".lock"})
        if (name.find(mark) != std::string::npos) found += e.path().string() + " ";
    }
    return found;
  }

  bool windowOpened = false;
};

TEST_F(FirstStartCut, OnAFullDiskOrABrokenDeviceEveryBoxSaysWhyAndTheNextStartMakesEverything) {
  const long steps = writesOfAFirstStart();
  ASSERT_GT(steps, 40);
  for (const RefusedWrites& refused : kRefusedWrites) {
    for (long n = 1; n <= steps; ++n) {
      SCOPED_TRACE(std::string(refused.name) + " from write " + std::to_string(n));
      TempDir folder;
      setProgramFolder(folder.path());
      boxes->calls.clear();
      detail::setWriteFault(refused.fault, n);
      start();
      detail::setWriteFault(detail::WriteFault::None);
      expectEveryBoxSays(*boxes, refused.reason);
      nextStartMakesEverything(folder.path());
      if (HasFailure()) return;
    }
  }
}

TEST_F(FirstStartCut, AKillAtAnyWriteLeavesNothingTheNextStartDoesNotSweep) {
  const long steps = writesOfAFirstStart();
  int left = 0;
  for (long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    TempDir folder;
    setProgramFolder(folder.path());
    pid_t child = ::fork();
    if (child == 0) {
      detail::setWriteFault(detail::WriteFault::Kill, n);
      start();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    left += !temporaries(folder.path()).empty();
    nextStartMakesEverything(folder.path());
    if (HasFailure()) return;
  }
  EXPECT_GT(left, steps / 2);
}

}  // namespace
