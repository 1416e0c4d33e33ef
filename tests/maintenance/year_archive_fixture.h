#pragma once
// A program folder with the user's SERVER.DBF, and a firm folder whose year 2008 is the data
// folder in use; boxes are scripted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/db.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"

// A SERVER.DBF recording `address` in a DB_ADRESA_ field of `width` characters.
inline void writeServerDbf(const std::filesystem::path& file, const std::string& address, int width = 250) {
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(vivuz::db::createTable(file, {{"DB_ADRESA_", 'C', width, 0}, {"KORISNIK_", 'C', 30, 0}}).isOk());
  vivuz::db::OpenOptions o;
  o.alias = "PISEADRESU";
  o.mode = vivuz::db::OpenMode::Exclusive;
  ASSERT_TRUE(vivuz::db::use(file, o).isOk());
  ASSERT_TRUE(vivuz::db::current()->appendBlank().isOk());
  ASSERT_TRUE(vivuz::db::current()->put("DB_ADRESA_", address).isOk());
  vivuz::db::closeArea("PISEADRESU");
}

// A file of `size` bytes (sparse: it costs no disk).
inline void fileOfSize(const std::filesystem::path& p, std::uintmax_t size) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).close();
  std::filesystem::resize_file(p, size);
}

class ProgramFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    vivuz::db::closeAll();
    previous = std::filesystem::current_path();
    std::filesystem::create_directories(prog);
    std::filesystem::create_directories(data);
    vivuz::setProgramFolder(prog);
    vivuz::setUserName("sekretar");
    vivuz::db::setDataFolder(data);
    std::filesystem::current_path(data);
    vivuz::godina_rada = "2008";
    writeServerDbf(vivuz::serverDbfPath(), data.string());
  }
  void TearDown() override {
    vivuz::db::closeAll();
    std::filesystem::current_path(previous);
    vivuz::setProgramFolder({});
    vivuz::setUserName("");
    vivuz::db::setDataFolder({});
    vivuz::godina_rada.clear();
  }

  TempDir dir;
  std::filesystem::path prog = dir.path() / "VIVUZ";
  std::filesystem::path firm = dir.path() / "FIRME" / "FIRMA-01";
  std::filesystem::path data = firm / "2008";
  std::filesystem::path previous;
  vivuz::ScopedScriptedServices boxes;
};
