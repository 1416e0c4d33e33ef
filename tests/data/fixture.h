#pragma once
// A data folder of its own, scripted boxes and a fixed clock for each test of the tables.
#include <gtest/gtest.h>

#include "platform/date.h"
#include "platform/db/db.h"
#include "platform/services.h"
#include "support/tempdir.h"

class DataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    vivuz::db::closeAll();
    vivuz::db::setHideDeleted(false);
    vivuz::db::setDataFolder(dir.path());
    vivuz::setFixedClock(vivuz::DateTime{vivuz::Date::fromYmd(2026, 12, 15), 10, 0, 0});
  }
  void TearDown() override {
    vivuz::db::closeAll();
    vivuz::setFixedClock(std::nullopt);
  }
  std::filesystem::path file(const std::string& name) const { return dir.path() / name; }

  TempDir dir;
  vivuz::ScopedScriptedServices boxes;
};
