#pragma once
// A program folder and a data folder of the current year for tests of the main window: boxes
// are scripted, the run mode is "LOC".
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    vivuz::db::closeAll();
    std::filesystem::create_directories(data);
    vivuz::db::setDataFolder(data);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(data);
    vivuz::setProgramFolder(dir.path());
    vivuz::APLIKACIJA = "LOC";
  }
  void TearDown() override {
    vivuz::db::closeAll();
    std::filesystem::current_path(previous);
    vivuz::setProgramFolder({});
    vivuz::P_NAZIV = "LOVAČKO DRUŠTVO";
    vivuz::APLIKACIJA = "LOC";
    vivuz::lads = false;
  }
  // The password system is switched off by its marker, so no password program runs.
  void withoutLogin() { vivuz::writeMarker(data / "zeri"); }

  TempDir dir;
  std::filesystem::path data = dir.path() / "FIRME" / "FIRMA-01" / "2026";
  std::filesystem::path previous;
  vivuz::ScopedScriptedServices boxes;
};
