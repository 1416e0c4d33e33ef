#pragma once
// A data folder with the thirty branches that start-up makes, a program folder of its own, a
// fixed clock and scripted boxes; helpers to change a branch on disk and to read one back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/fixture.h"
#include "data/tables.h"
#include "platform/base/numbers.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"

class BranchesTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::filesystem::create_directories(program());
    vivuz::setProgramFolder(program());
    ASSERT_TRUE(vivuz::C_PODSEK(1));
    boxes->calls.clear();
  }
  void TearDown() override {
    DataFolderTest::TearDown();
    vivuz::setProgramFolder({});
  }
  std::filesystem::path program() const { return dir.path() / "program"; }

  // Branch n's fields as the table holds them, read through an area of its own.
  struct Branch {
    std::string podb, podn;
    std::vector<std::string> sections;  // SE01_ .. SE10_
    std::string flag, znak;
  };
  Branch branch(long n) {
    using namespace vivuz;
    Branch b;
    const int before = db::selected();
    db::OpenOptions o;
    o.alias = "CHECK";
    o.mode = db::OpenMode::Shared;
    o.readOnly = true;
    db::Result r = db::use("PODSEK.DBF", o);
    EXPECT_TRUE(r.isOk()) << r.message;
    if (!r) return b;
    db::WorkArea* a = db::current();
    EXPECT_TRUE(a->goTo(n).isOk());
    b.podb = a->getC("PODB_");
    b.podn = a->getC("PODN_");
    for (int k = 1; k <= 10; ++k) b.sections.push_back(a->getC("SE" + strZero(k, 2) + "_"));
    b.flag = a->getC("FLAG_");
    b.znak = a->getC("ZNAK_");
    db::closeArea("CHECK");
    db::select(before);
    return b;
  }

  // Writes fields of branch n with the table held exclusively, then closes it.
  void setBranch(long n, const std::vector<std::pair<std::string, std::string>>& values) {
    using namespace vivuz;
    db::OpenOptions o;
    o.alias = "SET";
    o.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use("PODSEK.DBF", o).isOk());
    db::WorkArea* a = db::current();
    ASSERT_TRUE(a->goTo(n).isOk());
    for (const auto& [field, value] : values) ASSERT_TRUE(a->put(field, value).isOk()) << field;
    db::closeArea("SET");
  }

  // Opens PODSEK.DBF as the register does and stands on branch n, for calling the card directly.
  vivuz::db::WorkArea& openOn(long n) {
    using namespace vivuz;
    db::OpenOptions o;
    o.alias = "SIFARNIK";
    o.mode = db::OpenMode::Shared;
    db::Result r = db::use("PODSEK.DBF", o);
    EXPECT_TRUE(r.isOk()) << r.message;
    db::WorkArea* a = db::current();
    EXPECT_TRUE(a->goTo(n).isOk());
    return *a;
  }

  // The calls of one kind as "title|text".
  std::vector<std::string> shown(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& c : boxes->of(kind)) out.push_back(c.title + "|" + c.text);
    return out;
  }
};
