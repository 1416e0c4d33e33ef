// The archive transfer and the ZIP archive on folders an office shares: a send one member left
// cut short in the archive folder is finished (or undone) by the other member's receive before
// it takes a file, so no data folder ever gets files of two sets; and a ZIP of a data folder
// holds one whole set, the cut transfer finished first or the folder refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "maintenance/maintenance.h"
#include "maintenance/two_sets_fixture.h"
#include "programs/q_zip/zipper.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

class SharedArchive : public TwoSetsTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    REQUIRE_TWO_MEMBERS();
    TwoSetsTest::SetUp();
  }
};

TEST_P(SharedArchive, ASendOneMemberLeftCutIsSeenToBeforeTheOthersReceiveTakesAFile) {
  int finished = 0, at = 1;
  for (; at < 60; ++at) {
    SCOPED_TRACE("send by member A killed at rename " + std::to_string(at));
    restoreSets(GetParam());
    if (!memberKilledAtRename(kMemberA, at, [] { POSALJI_PODATKE_U_ARHIVU(); })) break;
    const std::string told = asMember(kMemberB, [this] {
      receive();
      std::string out;
      for (const auto& b : boxes->calls)
        if (b.kind == "error" || b.kind == "message") out += b.kind + ": " + b.text + "\n";
      return out;
    });
    EXPECT_NE(told.find("PREUZETO IZ ARHIVE"), std::string::npos) << told;
    // The archive holds one set, and the data folder took all of it.
    const std::string archived = whichSet(archive);
    EXPECT_TRUE(archived == "local" || archived == "archive") << archived;
    EXPECT_EQ(whichSet(data), archived);
    finished += archived == "local";
    // Neither member is shut out of what the other made.
    EXPECT_EQ(typeAs(kMemberA, data, "0701"), "");
    EXPECT_EQ(typeAs(kMemberB, data, "0702"), "");
    EXPECT_NE(cards(data).find("0701 0702"), std::string::npos) << cards(data);
    if (HasFailure()) break;
  }
  // Twelve files, each put in place after the one it replaces goes aside.
  EXPECT_EQ(at, 25);
  EXPECT_GT(finished, 20);
}

INSTANTIATE_TEST_SUITE_P(GroupFolders, SharedArchive, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "SetGroup" : "PlainGroup"; });

TEST_F(TwoSetsTest, AZipHoldsOneWholeSetTheCutTransferFinishedFirstOrTheFolderRefused) {
  ASSERT_TRUE(killedAtRename(10, [this] { receive(); }));
  ASSERT_EQ(whichSet(data).rfind("two sets", 0), 0u) << "the cut left no folder of two sets to archive";
  const std::vector<fs::path> records = recordsIn(data);
  ASSERT_EQ(records.size(), 1u);

  // The compression program on its own refuses the folder and names the cut transfer.
  const fs::path zip = dir.path() / "arhiva.zip";
  const qzip::Outcome refused = qzip::packFolder(data, zip);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find(records[0].string()), std::string::npos) << refused.message;
  EXPECT_FALSE(fs::exists(zip));

  // The maintenance window's ZIP sees to the transfer first, then runs the program on a folder
  // of one set.
  std::ofstream(prog / "q_zip") << "#!/bin/sh\n";
  fs::permissions(prog / "q_zip", fs::perms::owner_exec, fs::perm_options::add);
  boxes->runner = [&](const fs::path&, const std::vector<std::string>& args, bool) {
    return qzip::packFolder(args.at(0), zip).ok ? 0 : 1;
  };
  ZIPOVANJE();
  ASSERT_TRUE(fs::exists(zip)) << errors();
  const fs::path unpacked = dir.path() / "RASPAKOVANO";
  fs::create_directories(unpacked);
  int rc = 0;
  runTool("unzip -q -o '" + zip.string() + "' -d '" + unpacked.string() + "' 2>&1", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(whichSet(unpacked), "archive");
  EXPECT_TRUE(recordsIn(data).empty());
}

}  // namespace
