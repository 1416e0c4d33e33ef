#pragma once
// A start in a program folder of its own: the user "sekretar", scripted boxes, no engine
// loaded; afterwards the working folder, the data folder, the main window, the data location
// and the clock are as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/date.h"
#include "platform/base/engines.h"
#include "platform/db/db.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "shell/start.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"

class StartTest : public testing::Test {
 protected:
  void SetUp() override {
    started = std::filesystem::current_path();
    vivuz::db::closeAll();
    vivuz::setProgramFolder(dir.path());
    vivuz::setUserName("sekretar");
    vivuz::DbeReset();
  }
  void TearDown() override {
    std::filesystem::current_path(started);  // a start enters its data folder
    vivuz::db::setDataFolder({});
    vivuz::db::closeAll();
    vivuz::setProgramFolder({});
    vivuz::setUserName("");
    vivuz::setMainWindow({});
    vivuz::installDataLocation(nullptr);
    vivuz::setFixedClock(std::nullopt);
  }
  void touch(const std::string& name) { std::ofstream(dir.path() / name) << ""; }

  TempDir dir;
  vivuz::ScopedScriptedServices boxes;
  std::filesystem::path started;
};
