// A table in a folder of an office, used by two members at once, each a user account of its own
// in the office's group (the folder with the set-group mark, so new files take its group, and
// without it): the journal one member's change makes, and the index he builds, serve the other
// too, while he has the table open and after he is killed in the middle of a change.
#include "db_fixture.h"
#include "support/held_child.h"
#include "support/members.h"
#include "support/peers.h"

namespace dbtest {
namespace {

class GroupFolder : public DbTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    REQUIRE_TWO_MEMBERS();
    DbTest::SetUp();
    db::WorkArea* w = hunters("T.DBF", {{"0001", "PRVI"}});
    ASSERT_NE(w, nullptr);
    db::closeAll();
    shareWithOffice(dir.path(), GetParam());
  }
  // Opens the table shared with its index, as a station does.
  db::Result openShared() {
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    o.alias = "T";
    db::Result r = db::use(file("T.DBF"), o);
    if (r) r = db::current()->orderListAdd(file("T_KARTON.NTX"));
    return r;
  }
  // A row for `karton` appended and committed: empty when it is written, else why not.
  db::Result append(const std::string& karton) {
    db::Result r = db::current()->appendBlank();
    if (r) r = db::current()->put("KARTON", karton);
    if (r) r = db::current()->commit();
    return r;
  }
  // Member `m` opens the table, types a row for `karton` and closes it.
  std::string typeAs(const Member& m, const std::string& karton) {
    return asMember(m, [&] {
      db::Result r = openShared();
      if (r) r = append(karton);
      db::closeAll();
      return r ? std::string() : r.message;
    });
  }
};

TEST_P(GroupFolder, OneMembersJournalAndIndexServeTheOtherWhileHeWorksAndAfterHeIsKilled) {
  // Member A builds the index: a file made anew in the folder.
  ASSERT_EQ(asMember(kMemberA,
                     [&] {
                       db::OpenOptions o;
                       o.mode = db::OpenMode::Exclusive;
                       db::Result r = db::use(file("T.DBF"), o);
                       if (r) r = db::current()->createIndex(file("T_KARTON.NTX"), "KARTON");
                       db::closeAll();
                       return r ? std::string() : r.message;
                     }),
            "");
  {
    // A types a row and keeps the table open: his journal stays beside it.
    HeldChild a([&] { return becomeMember(kMemberA) && openShared() && append("0002"); });
    ASSERT_TRUE(a.ready());
    ASSERT_TRUE(fs::exists(file(".T.DBF.jrn")));
    EXPECT_EQ(typeAs(kMemberB, "0003"), "");
  }
  {
    // A is killed with a change open: a row locked and a value put, never committed.
    HeldChild a([&] {
      return becomeMember(kMemberA) && openShared() && db::current()->goTo(1) && db::current()->rlock() &&
             db::current()->put("KARTON", "9999");
    });
    ASSERT_TRUE(a.ready());
    a.kill();
  }
  EXPECT_EQ(typeAs(kMemberB, "0004"), "");
  EXPECT_EQ(typeAs(kMemberA, "0005"), "");
  EXPECT_EQ(cardsByTable(dir.path().string(), "T.DBF"), "T.DBF: 0001 0002 0003 0004 0005\n");
  // The index leads to every row, by its key, and to nothing else.
  db::Result checked = db::checkIndexRows(file("T_KARTON.NTX"), file("T.DBF"));
  EXPECT_TRUE(checked.isOk()) << checked.message;
}

INSTANTIATE_TEST_SUITE_P(GroupFolders, GroupFolder, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "SetGroup" : "PlainGroup"; });

}  // namespace
}  // namespace dbtest
