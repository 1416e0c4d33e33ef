// A start on a data folder that an office shares, its stations separate user accounts of one
// group: a receive one member left cut short is finished by the other member's start, every file
// either of them makes serves both, and a record of a cut transfer that a member may not read
// stops his start with its name and the reason, and nothing it may name is removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "maintenance/two_sets_fixture.h"
#include "shell/start.h"
#include "startup/startup.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

class SharedFolderStart : public TwoSetsTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    REQUIRE_TWO_MEMBERS();
    TwoSetsTest::SetUp();
    setMainWindow([this](const std::vector<std::string>&) { opened = ZERI_START(); });
  }
  void TearDown() override {
    setMainWindow({});
    TwoSetsTest::TearDown();
  }
  // A whole start by member `m`: MAIN's result, whether the main window opened, then the
  // error boxes, one a line.
  std::string startAs(const Member& m) {
    return asMember(m, [this] {
      opened = false;
      boxes->calls.clear();
      const int r = programFolderReady() ? MAIN({}) : 1;
      db::closeAll();
      return std::to_string(r) + (opened ? " otvoren\n" : " zatvoren\n") + errors();
    });
  }

  bool opened = false;
};

TEST_P(SharedFolderStart, AReceiveOneMemberLeftCutIsFinishedByTheOthersStartAndBothTypeAfter) {
  int finished = 0, at = 1;
  for (; at < 60; ++at) {
    SCOPED_TRACE("receive by member A killed at rename " + std::to_string(at));
    restoreSets(GetParam());
    if (!memberKilledAtRename(kMemberA, at, [this] { receive(); })) break;
    const std::string b = startAs(kMemberB);
    EXPECT_EQ(b.substr(0, b.find('\n')), "0 otvoren") << b;
    const std::string set = whichSet(data);
    EXPECT_TRUE(set == "archive" || set == "local") << set;
    finished += set == "archive";
    // Neither member is shut out of a table or an index the other made.
    EXPECT_EQ(typeAs(kMemberA, data, "0701"), "");
    EXPECT_EQ(typeAs(kMemberB, data, "0702"), "");
    EXPECT_NE(cards(data).find("0701 0702"), std::string::npos) << cards(data);
    // A's next start has nothing to put right, and says nothing.
    EXPECT_EQ(startAs(kMemberA), "0 otvoren\n");
    if (HasFailure()) break;
  }
  // Twelve files, each put in place after the one it replaces goes aside.
  EXPECT_EQ(at, 25);
  EXPECT_GT(finished, 20);
}

TEST_P(SharedFolderStart, ARecordTheOtherMemberMayNotReadStopsHisStartAndNothingIsRemoved) {
  for (const int cut : {3, 10, 17}) {
    SCOPED_TRACE("receive by member A killed at rename " + std::to_string(cut));
    restoreSets(GetParam());
    ASSERT_TRUE(memberKilledAtRename(kMemberA, cut, [this] { receive(); }));
    // The record is A's alone, as a program that gave its records no group left it.
    const std::vector<fs::path> records = recordsIn(data);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(::chown(records[0].c_str(), kMemberA.uid, kMemberA.own), 0);
    ASSERT_EQ(::chmod(records[0].c_str(), 0600), 0);
    const Snapshot before = snapshot(data);

    const std::string b = startAs(kMemberB);
    EXPECT_EQ(b.rfind("0 ", 0), std::string::npos) << b;
    EXPECT_NE(b.find(" zatvoren\n"), std::string::npos) << b;
    EXPECT_NE(b.find(records[0].string()), std::string::npos) << b;
    EXPECT_NE(b.find("nema dozvole za čitanje"), std::string::npos) << b;
    EXPECT_NE(b.find("Program završava rad."), std::string::npos) << b;
    EXPECT_TRUE(snapshot(data) == before) << "the start changed or removed files of the cut set";

    // A, whose record it is, finishes the set at his next start.
    EXPECT_EQ(startAs(kMemberA).substr(0, 10), "0 otvoren\n");
    EXPECT_EQ(whichSet(data), "archive");
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(GroupFolders, SharedFolderStart, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "SetGroup" : "PlainGroup"; });

}  // namespace
