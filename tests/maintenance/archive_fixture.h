#pragma once
// A program folder and a data folder (year_archive_fixture.h) whose archive drive letter Q
// stands for a folder of the test: its DIREDUDO_PRENOS is the archive folder of the transfers;
// transfers run in a child killed at a rename or a copy.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "maintenance/year_archive_fixture.h"
#include "platform/base/staged_copy.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "support/folder_snapshot.h"

class ArchiveDriveTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    std::filesystem::create_directories(drive);
    setenv("VIVUZ_DRIVE_Q", drive.c_str(), 1);
    ASSERT_TRUE(vivuz::setSetting(vivuz::cfg::kArchiveDrive, "Q"));
    vivuz::REFERAT = "VIVUZ";
    vivuz::naziv_dokumenta = "LOVAČKO DRUŠTVO";
  }
  void TearDown() override {
    unsetenv("VIVUZ_DRIVE_Q");
    vivuz::detail::setCopyFaultHook({});
    vivuz::detail::setRenameHook({});
    vivuz::detail::setRenameFaultHook({});
    vivuz::detail::setRecordReadFaultHook({});
    ProgramFolderTest::TearDown();
  }

  std::filesystem::path drive = dir.path() / "USB";
  std::filesystem::path archive = drive / "DIREDUDO_PRENOS";
};

// Runs `work` in a child process that `arm` readies to be killed (it sets the hook that kills
// it); true when the child was killed.
inline bool killedIn(const std::function<void()>& arm, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    arm();
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

// Runs `work` in a child killed at its `at`-th rename of a transfer; true when it was.
inline bool killedAtRename(int at, const std::function<void()>& work) {
  return killedIn(
      [at] {
        vivuz::detail::setRenameHook([at](int n) {
          if (n == at) ::raise(SIGKILL);
        });
      },
      work);
}

// Runs `work` in a child killed at its `at`-th piece copied; true when it was.
inline bool killedAtCopy(long at, const std::function<void()>& work) {
  return killedIn(
      [at] {
        vivuz::detail::setCopyFaultHook([at, n = 0L](const std::filesystem::path&, long) mutable {
          if (++n == at) ::raise(SIGKILL);
          return 0;
        });
      },
      work);
}
