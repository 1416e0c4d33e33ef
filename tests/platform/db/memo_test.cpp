// Memo files with a damaged header or damaged block pointers: new memos still go right after
// the last one, and a pointer that leads nowhere is reported instead of read far into the file.
#include <cstring>
#include <variant>

#include "db_fixture.h"

namespace dbtest {
namespace {

class Memos : public DbTest {
 protected:
  // Table M (K C2, TEKST M10) with two memos: 600 and 20 characters, blocks 1-2 and 3.
  void makeTable() {
    ASSERT_TRUE(db::createTable("M", {{"K", 'C', 2, 0}, {"TEKST", 'M', 10, 0}}).isOk());
    db::WorkArea* w = open("M");
    ASSERT_NE(w, nullptr);
    for (const std::string& t : texts_) {
      ASSERT_TRUE(w->appendBlank().isOk());
      ASSERT_TRUE(w->put("TEKST", t).isOk());
    }
    db::closeAll();
    ASSERT_EQ(readFile(file("M.DBT")).size(), 4u * 512);
  }

  void setNextFree(uint32_t next) {
    std::string dbt = readFile(file("M.DBT"));
    for (int k = 0; k < 4; ++k) dbt[static_cast<size_t>(k)] = static_cast<char>((next >> (8 * k)) & 0xFF);
    writeFile(file("M.DBT"), dbt);
  }

  // Points the memo field of row `recno` at `block`.
  void setPointer(long recno, uint32_t block) {
    std::string dbf = readFile(file("M.DBF"));
    std::string digits = std::to_string(block);
    std::string field = std::string(10 - digits.size(), ' ') + digits;
    field.copy(dbf.data() + u16(dbf, 8) + static_cast<size_t>(recno - 1) * u16(dbf, 10) + 3, 10);
    writeFile(file("M.DBF"), dbf);
  }

  std::vector<std::string> texts_ = {std::string(600, 'a'), "dvadeset znakova ČĆŽ"};
};

// A next free block below, at or past the end of the file: the memo goes right after the last
// one in every case, the header is set right, and nothing written before is lost.
TEST_F(Memos, NewMemosGoAtTheEndWhateverTheHeaderSays) {
  const std::vector<uint32_t> nexts = {0, 1, 3, 4, 5, 9, 942743328u, 0x7FFFFFFFu, 0xFFFFFFF0u,
                                       0xFFFFFFFFu};
  for (uint32_t next : nexts) {
    SCOPED_TRACE("next free block " + std::to_string(next));
    makeTable();
    setNextFree(next);
    db::WorkArea* w = open("M");
    ASSERT_NE(w, nullptr);
    // A new memo (3 blocks), and a longer text for row 2 that no longer fits its block.
    const std::string added(1200, 'n'), longer(700, 'd');
    ASSERT_TRUE(w->appendBlank().isOk());
    db::Result r = w->put("TEKST", added);
    ASSERT_TRUE(r.isOk()) << r.message;
    ASSERT_TRUE(w->goTo(2).isOk());
    r = w->put("TEKST", longer);
    ASSERT_TRUE(r.isOk()) << r.message;
    db::closeAll();

    std::string dbt = readFile(file("M.DBT"));
    EXPECT_EQ(dbt.size(), (4u + 3 + 2) * 512);
    EXPECT_EQ(u32(dbt, 0), 9u);
    w = open("M");
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> want = {texts_[0], longer, added};
    for (long rec = 1; rec <= 3; ++rec) {
      ASSERT_TRUE(w->goTo(rec).isOk());
      db::Value v;
      r = w->read("TEKST", v);
      ASSERT_TRUE(r.isOk()) << r.message;
      EXPECT_EQ(std::get<std::string>(v), want[static_cast<size_t>(rec - 1)]) << "row " << rec;
    }
    db::closeAll();
    fs::remove(file("M.DBF"));
    fs::remove(file("M.DBT"));
  }
}

// A memo file left short by another writer (its last block not filled up): the next memo
// starts at the next whole block, as that writer's header says.
TEST_F(Memos, AShortLastBlockIsKept) {
  makeTable();
  std::string dbt = readFile(file("M.DBT"));
  dbt.resize(3 * 512 + 30);  // block 3 holds the 20-character memo and its end mark
  writeFile(file("M.DBT"), dbt);
  db::WorkArea* w = open("M");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("TEKST", std::string("novi")).isOk());
  db::closeAll();
  dbt = readFile(file("M.DBT"));
  EXPECT_EQ(dbt.size(), 5u * 512);
  EXPECT_EQ(u32(dbt, 0), 5u);
  EXPECT_EQ(dbt.substr(4 * 512, 6), "novi\x1A\x1A");
  w = open("M");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->goTo(2).isOk());
  EXPECT_EQ(w->getC("TEKST"), texts_[1]);
}

// Block pointers that lead past the end of the file or into a hole of zeros (space a damaged
// header once reserved): a clear message naming the memo file.
TEST_F(Memos, PointersOutsideTheMemosAreDamage) {
  makeTable();
  // Six blocks of zeros after the memos, then one more memo, so that the hole lies inside.
  std::string dbt = readFile(file("M.DBT"));
  dbt.append(6 * 512, '\0');
  dbt.append("iza rupe\x1A\x1A");
  writeFile(file("M.DBT"), dbt);
  const uint32_t size = static_cast<uint32_t>(dbt.size());
  for (uint32_t block : {5u, 7u, 9u, size / 512 + 1, 942743328u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("block " + std::to_string(block));
    setPointer(2, block);
    db::WorkArea* w = open("M");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->goTo(2).isOk());
    db::Value v;
    db::Result r = w->read("TEKST", v);
    EXPECT_EQ(r.status, db::Status::Damaged);
    EXPECT_NE(r.message.find("M.DBT"), std::string::npos) << r.message;
    db::closeAll();
  }
  // The memo after the hole is there.
  setPointer(2, 10);
  db::WorkArea* w = open("M");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->goTo(2).isOk());
  EXPECT_EQ(w->getC("TEKST"), "iza rupe");
}

}  // namespace
}  // namespace dbtest
