// Index builds: several indexes from one read of the table, the keys sorted and the pages
// written on several threads. Whatever the number of threads, each index holds every row once
// in key and record order (also as index_dump reads it); an index that cannot be built leaves
// the others built; several tables' indexes are built together.
#include <random>

#include "db_fixture.h"
#include "platform/base/codepage.h"
#include "platform/db/ntx.h"
#include "support/peers.h"

namespace dbtest {
namespace {

namespace detail = vivuz::db::detail;

const std::vector<std::pair<std::string, std::string>> kIndexes = {
    {"X_KARTON", "KARTON"},  // 4 bytes: packed with the record number
    {"X_CLAN", "CLAN"},      // 8 bytes: whole in the first bytes
    {"X_IME", "IME"},        // 30 bytes: the rest compared only between equal first bytes
    {"X_IZNOS", "IZNOS"},    // a number, negative ones too
};

class Builds : public DbTest {
 protected:
  void TearDown() override {
    detail::setBuildThreads(0);
    DbTest::TearDown();
  }

  // `rows` hunters with many equal keys and equal first bytes of names, letters above 0x7F;
  // `inOrder`: cards and names ascending with the records (as cards are handed out), each
  // card three times.
  void makeTable(int rows, bool inOrder = false) {
    db::closeAll();
    ASSERT_TRUE(db::createTable("H", hunterFields()).isOk());
    db::WorkArea* w = open("H");
    ASSERT_NE(w, nullptr);
    std::mt19937 rng(7);
    const char* names[] = {"Petrović Marko", "Petrović Milan", "Petrović", "Šarić Ana", "Čolić",
                           "Ilić Žarko", "Ilić Žarko Đorđe"};
    for (int i = 0; i < rows; ++i) {
      char card[8];
      std::snprintf(card, sizeof card, "%04u", static_cast<unsigned>(inOrder ? i / 3 : rng() % (rows / 4 + 1)));
      ASSERT_TRUE(w->appendBlank().isOk());
      ASSERT_TRUE(w->put("KARTON", std::string(card)).isOk());
      char ordered[32];
      std::snprintf(ordered, sizeof ordered, "Šarić Ana %05d", i / 2);
      ASSERT_TRUE(w->put("IME", inOrder ? std::string(ordered)
                                        : std::string(names[rng() % 7]) + (rng() % 3 ? "" : " " + std::to_string(rng() % 50))).isOk());
      if (rng() % 5) ASSERT_TRUE(w->put("CLAN", Date::fromYmd(2000 + static_cast<int>(rng() % 3), 1, 1 + static_cast<int>(rng() % 3))).isOk());
      ASSERT_TRUE(w->put("IZNOS", static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 4).isOk());
    }
    ASSERT_TRUE(w->commit().isOk());
    db::closeAll();
  }

  // The records of every index in its order, built on `threads` threads.
  std::vector<std::vector<long>> build(size_t threads) {
    detail::setBuildThreads(threads);
    db::WorkArea* w = open("H", db::OpenMode::Shared);
    std::vector<std::vector<long>> out;
    if (!w) return out;
    std::vector<db::Result> each;
    EXPECT_TRUE(w->createIndexes({kIndexes.begin(), kIndexes.end()}, &each).isOk());
    for (size_t i = 0; i < kIndexes.size(); ++i) {
      EXPECT_TRUE(each[i].isOk()) << each[i].message;
      EXPECT_TRUE(w->setOrder(kIndexes[i].first).isOk());
      out.push_back(walk(w));
      db::Result r = db::checkIndexRows(kIndexes[i].first, "H");
      EXPECT_TRUE(r.isOk()) << kIndexes[i].first << ": " << r.message;
    }
    EXPECT_EQ(w->order(), static_cast<int>(kIndexes.size()));  // the last one selected
    db::closeAll();
    return out;
  }
};

TEST_F(Builds, AnyNumberOfThreadsBuildsTheSameIndexesInKeyAndRecordOrder) {
  // Sizes around a page of each key (72, 54 and 24 keys) and several levels.
  struct Case {
    int rows;
    bool inOrder;
  };
  for (Case c : std::vector<Case>{{0, false}, {1, false}, {24, false}, {25, false}, {73, false}, {600, false},
                                  {5000, false}, {5000, true}}) {
    const int rows = c.rows;
    SCOPED_TRACE(std::to_string(rows) + (c.inOrder ? " in order" : ""));
    makeTable(rows, c.inOrder);
    const auto one = build(1);
    ASSERT_EQ(one.size(), kIndexes.size());
    // One thread's order, checked against the keys themselves.
    db::WorkArea* w = open("H", db::OpenMode::Shared);
    ASSERT_NE(w, nullptr);
    for (size_t i = 0; i < kIndexes.size(); ++i) {
      std::vector<std::pair<std::string, long>> keys;
      for (long r = 1; r <= rows; ++r) {
        ASSERT_TRUE(w->goTo(r).isOk());
        db::Value v = w->get(kIndexes[i].second);
        std::string k;
        if (auto* s = std::get_if<std::string>(&v)) k = vivuz::toCp1250(*s);
        else if (auto* d = std::get_if<Date>(&v)) k = d->dtos();
        else {
          char b[32];  // a fixed width: the order of the values
          std::snprintf(b, sizeof b, "%015.4f", 1e6 + std::get<double>(v));
          k = b;
        }
        keys.emplace_back(k, r);
      }
      std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<long> want;
      for (const auto& kr : keys) want.push_back(kr.second);
      EXPECT_EQ(one[i], want) << kIndexes[i].second;
    }
    db::closeAll();
    for (size_t threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(build(threads), one);
    }
  }
}

TEST_F(Builds, IndexDumpReadsAnIndexBuiltOnSeveralThreads) {
  const std::string tool = indexDumpTool();
  if (tool.empty()) GTEST_SKIP() << "index_dump (libdbd-xbase-perl) not installed";
  makeTable(6000);
  const auto order = build(5);
  db::WorkArea* w = open("H", db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  std::string expect;
  for (long r : order[0]) {
    ASSERT_TRUE(w->goTo(r).isOk());
    expect += w->getC("KARTON") + " " + std::to_string(r) + "\n";
  }
  db::closeAll();
  EXPECT_EQ(runTool(tool + " --type=char '" + file("X_KARTON.NTX").string() + "' t 2>&1"), expect);
}

TEST_F(Builds, AnIndexThatCannotBeBuiltLeavesTheOthersAndSeveralTablesBuildTogether) {
  makeTable(300);
  ASSERT_TRUE(db::createTable("G", hunterFields()).isOk());
  db::WorkArea* g = open("G");
  for (int i = 0; i < 80; ++i) {
    ASSERT_TRUE(g->appendBlank().isOk());
    ASSERT_TRUE(g->put("KARTON", std::to_string(9000 - i)).isOk());
  }
  db::closeAll();
  // Letters in a number field of row 7 of H: its number index cannot be built.
  {
    std::string t = readFile(file("H.DBF"));
    const size_t row7 = u16(t, 8) + 6u * u16(t, 10);
    t.replace(row7 + 1 + 4 + 2 + 2 + 30, 10, "    abc   ");
    writeFile(file("H.DBF"), t);
  }
  detail::setBuildThreads(3);
  db::WorkArea* h = open("H", db::OpenMode::Exclusive, "H");
  db::WorkArea* g2 = open("G", db::OpenMode::Exclusive, "G");
  ASSERT_TRUE(h && g2);
  std::vector<std::vector<db::Result>> each;
  db::Result r = db::createIndexes({{h, {{"H_IZNOS", "IZNOS"}, {"H_IME", "IME"}}}, {g2, {{"G_KARTON", "KARTON"}}}}, &each);
  EXPECT_EQ(r.status, db::Status::Damaged);
  ASSERT_EQ(each.size(), 2u);
  ASSERT_EQ(each[0].size(), 2u);
  EXPECT_EQ(each[0][0].status, db::Status::Damaged);
  EXPECT_NE(each[0][0].message.find("zapis 7"), std::string::npos) << each[0][0].message;
  EXPECT_TRUE(each[0][1].isOk()) << each[0][1].message;
  EXPECT_TRUE(each[1][0].isOk()) << each[1][0].message;
  EXPECT_FALSE(fs::exists(file("H_IZNOS.NTX")));
  EXPECT_EQ(h->orderCount(), 1);
  EXPECT_EQ(g2->orderCount(), 1);
  EXPECT_TRUE(g2->seek("8950"));
  EXPECT_EQ(g2->recNo(), 51);
  db::closeAll();
  EXPECT_TRUE(db::checkIndexRows("H_IME", "H").isOk());
  EXPECT_TRUE(db::checkIndexRows("G_KARTON", "G").isOk());
  // Nothing left beside the files.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().filename().string().find(".new") == std::string::npos) << e.path();
}

}  // namespace
}  // namespace dbtest
