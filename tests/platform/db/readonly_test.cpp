// Files the user may only read: an exclusive open fails as one that cannot be had, and is
// never quietly turned into a shared open (another workstation could then change the table
// under an index rebuild). Run as an ordinary user, whom the permissions bind.
#include <unistd.h>

#include "db_fixture.h"
#include "support/bytes.h"
#include "support/unchangeable.h"
#include "support/unprivileged.h"

namespace dbtest {
namespace {

using db::Status;

class ReadOnlyFiles : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    fs::permissions(dir.path(), fs::perms::all);
  }
  // How an open of `table` in `mode` ends, as the ordinary user: "ok shared", "ok exclusive",
  // "ok read-only ...", or the failure's status and message.
  std::string openAs(const std::string& table, db::OpenMode mode) {
    return asOrdinaryUser([&] {
      db::OpenOptions o;
      o.mode = mode;
      db::Result r = db::use(file(table), o);
      if (!r) {
        std::string left = db::current() ? " (an area is left open)" : "";
        return std::string(r.status == Status::IoError ? "io: " : "other: ") + r.message + left;
      }
      db::WorkArea* w = db::current();
      std::string out = std::string("ok ") + (w->exclusive() ? "exclusive" : "shared");
      if (w->appendBlank().status == Status::Invalid) out += " read-only";
      return out;
    });
  }
};

TEST_F(ReadOnlyFiles, AnExclusiveOpenIsRefusedNotTurnedShared) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}});
  ASSERT_NE(w, nullptr);
  db::closeAll();
  fs::permissions(file("H.DBF"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  EXPECT_EQ(openAs("H.DBF", db::OpenMode::Exclusive),
            "io: Datoteka " + file("H.DBF").string() + " ne može da se otvori isključivo: nema dozvole za pisanje");
  EXPECT_EQ(openAs("H.DBF", db::OpenMode::Shared), "ok shared read-only");

  // A writable table whose memo file may only be read cannot be had exclusively either.
  ASSERT_TRUE(db::createTable("M", {{"KARTON", 'C', 4, 0}, {"NAPOMENA", 'M', 10, 0}}).isOk());
  fs::permissions(file("M.DBT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(file("M.DBF"), fs::perms::all);
  EXPECT_EQ(openAs("M.DBF", db::OpenMode::Exclusive),
            "io: Datoteka " + file("M.DBT").string() + " ne može da se otvori isključivo: nema dozvole za pisanje");
}

TEST_F(ReadOnlyFiles, ATableThatMayNotBeMadeIsNamedWithTheReason) {
  // The new file is written under a temporary name beside its target; the user reads the
  // target's name and the reason in words.
  fs::create_directory(file("ZATVORENO"));
  fs::permissions(file("ZATVORENO"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string seen = asOrdinaryUser([&] {
    return db::createTable(file("ZATVORENO") / "H.DBF", hunterFields()).message;
  });
  EXPECT_EQ(seen, "Greška pri pravljenju datoteke " + (file("ZATVORENO") / "H.DBF").string() +
                      ": nema dozvole za pisanje");
}

TEST_F(ReadOnlyFiles, AnIndexThatMayOnlyBeReadIsToldAsSuchWhenARowIsTyped) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->createIndex(file("H_K.NTX"), "KARTON").isOk());
  db::closeAll();
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(file("H.DBF"), fs::perms::all);
  fs::permissions(file("H_K.NTX"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string seen = asOrdinaryUser([&] {
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    db::Result r = db::use(file("H.DBF"), o);
    if (r) r = db::current()->orderListAdd(file("H_K.NTX"));
    if (r) r = db::current()->appendBlank();
    if (r) r = db::current()->put("KARTON", "0002");
    if (r) r = db::current()->commit();
    return r ? std::string("written") : r.message;
  });
  EXPECT_EQ(seen, "Greška pri zaključavanju datoteke " + file("H_K.NTX").string() + ": nema dozvole za pisanje");
}

TEST_F(ReadOnlyFiles, AnIndexMadeAnewReplacesAnOldOneTheUserMayNotWriteOnlyOnceItIsWhole) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}, {"0002", "B"}});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->createIndex(file("H_K.NTX"), "KARTON").isOk());
  db::closeAll();
  fs::permissions(file("H.DBF"), fs::perms::all);
  fs::permissions(file("H_K.NTX"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string old = readBytes(file("H_K.NTX"));
  // Built anew with the table held exclusively: the folder lets the user put a new index in the
  // old one's place; built over the old one as a change of it, the old one stays as it was.
  for (const bool anew : {false, true}) {
    SCOPED_TRACE(anew ? "anew" : "over the old one");
    const std::string seen = asOrdinaryUser([&] {
      db::OpenOptions o;
      o.mode = db::OpenMode::Exclusive;
      db::Result r = db::use(file("H.DBF"), o);
      std::vector<std::vector<db::Result>> each;
      if (r) r = db::createIndexes({{db::current(), {{file("H_K.NTX"), "KARTON"}}}}, &each, anew);
      db::closeAll();
      return r ? std::string("built") : r.message;
    });
    if (anew) {
      EXPECT_EQ(seen, "built");
      EXPECT_NE(fs::status(file("H_K.NTX")).permissions() & fs::perms::owner_write, fs::perms::none);
      const db::Result r = db::checkIndexRows(file("H_K.NTX"), file("H.DBF"));
      EXPECT_TRUE(r.isOk()) << r.message;
    } else {
      EXPECT_NE(seen, "built");
      EXPECT_EQ(readBytes(file("H_K.NTX")), old);
    }
  }
}

TEST_F(ReadOnlyFiles, AnUnchangeableTableIsReadAndTheUserIsToldItMayNotBeWritten) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}});
  ASSERT_NE(w, nullptr);
  db::closeAll();
  const Unchangeable mark(file("H.DBF"));
  if (!mark.marked()) GTEST_SKIP() << "this user or file system cannot mark a file unchangeable";
  EXPECT_EQ(openAs("H.DBF", db::OpenMode::Shared), "ok shared read-only");
  EXPECT_EQ(openAs("H.DBF", db::OpenMode::Exclusive),
            "io: Datoteka " + file("H.DBF").string() + " ne može da se otvori isključivo: nema dozvole za pisanje");
}

}  // namespace
}  // namespace dbtest
