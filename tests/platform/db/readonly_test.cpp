// Files the user may only read: an exclusive open fails as one that cannot be had, and is
// never quietly turned into a shared open (another workstation could then change the table
// under an index rebuild). Run as an ordinary user, whom the permissions bind.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "db_fixture.h"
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

// A file marked unchangeable: nobody, the superuser included, may open it for writing (the
// system says EPERM, not EACCES). Unmarked again when the test ends, so its folder can go.
class Unchangeable {
 public:
  explicit Unchangeable(const fs::path& p) : path_(p) { marked_ = mark(true); }
  ~Unchangeable() {
    if (marked_) mark(false);
  }
  Unchangeable(const Unchangeable&) = delete;
  Unchangeable& operator=(const Unchangeable&) = delete;
  bool marked() const { return marked_; }

 private:
  bool mark(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
  }
  fs::path path_;
  bool marked_ = false;
};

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
