#pragma once
// A program folder and a data folder (year_archive_fixture.h) whose archive drive letter Q
// stands for a folder of the test: its DIREDUDO_PRENOS is the archive folder of the transfers.
#include <cstdlib>
#include <filesystem>

#include "maintenance/year_archive_fixture.h"
#include "platform/base/staged_copy.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"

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
    ProgramFolderTest::TearDown();
  }

  std::filesystem::path drive = dir.path() / "USB";
  std::filesystem::path archive = drive / "DIREDUDO_PRENOS";
};
