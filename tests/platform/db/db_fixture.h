#pragma once
// Shared set-up of the table engine tests: a fresh data folder per test, a fixed clock, and
// small helpers to build tables and read files back.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/date.h"
#include "platform/db/db.h"
#include "support/tempdir.h"

namespace dbtest {

namespace db = vivuz::db;
namespace fs = std::filesystem;
using vivuz::Date;

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t u32(const std::string& s, size_t off) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[off])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[off + 1])) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[off + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[off + 3])) << 24);
}
inline uint16_t u16(const std::string& s, size_t off) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[off]) |
                               (static_cast<unsigned char>(s[off + 1]) << 8));
}

// The hunters' register in small: the fields the indexes of the program use.
inline std::vector<db::FieldDef> hunterFields() {
  return {{"KARTON", 'C', 4, 0}, {"POD", 'C', 2, 0}, {"SEK", 'C', 2, 0},
          {"IME", 'C', 30, 0},   {"IZNOS", 'N', 10, 2}, {"CLAN", 'D', 8, 0},
          {"AKTIVAN", 'L', 1, 0}};
}

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::closeAll();
    db::setDataFolder(dir.path());
    db::setDefaultExclusive(false);
    db::setHideDeleted(false);
    vivuz::setFixedClock(vivuz::DateTime{Date::fromYmd(2025, 3, 15), 10, 0, 0});
  }
  void TearDown() override {
    db::closeAll();
    db::setHideDeleted(false);
    db::setDefaultExclusive(false);
    db::setDataFolder({});
    vivuz::setFixedClock(std::nullopt);
  }

  fs::path file(const std::string& name) const { return dir.path() / name; }

  // Opens `name` and fails the test when it does not open.
  db::WorkArea* open(const std::string& name, db::OpenMode mode = db::OpenMode::Exclusive,
                     const std::string& alias = {}) {
    db::OpenOptions o;
    o.mode = mode;
    o.alias = alias;
    db::Result r = db::use(name, o);
    EXPECT_TRUE(r.isOk()) << r.message;
    return r.isOk() ? db::current() : nullptr;
  }

  // A table of hunters with rows {KARTON, IME} in the given order (exclusive, left open).
  db::WorkArea* hunters(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& rows) {
    EXPECT_TRUE(db::createTable(name, hunterFields()).isOk());
    db::WorkArea* w = open(name);
    if (!w) return nullptr;
    for (const auto& [karton, ime] : rows) {
      EXPECT_TRUE(w->appendBlank().isOk());
      EXPECT_TRUE(w->put("KARTON", karton).isOk());
      EXPECT_TRUE(w->put("IME", ime).isOk());
    }
    return w;
  }

  // Record numbers visited from the top with skip(1).
  static std::vector<long> walk(db::WorkArea* w) {
    std::vector<long> out;
    w->goTop();
    while (!w->eof()) {
      out.push_back(w->recNo());
      if (!w->skip(1).isOk()) break;
    }
    return out;
  }
  static std::vector<long> walkBack(db::WorkArea* w) {
    std::vector<long> out;
    w->goBottom();
    while (!w->bof() && !w->eof()) {
      out.push_back(w->recNo());
      if (!w->skip(-1).isOk()) break;
    }
    return out;
  }

  TempDir dir;
};

}  // namespace dbtest
