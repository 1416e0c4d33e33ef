// Files that hold passwords or their hashes, the built-in user table and the file that tells who
// is logged in are their owner's alone: made readable by nobody else whatever the user's mask, and every later rewrite
// keeps the permissions and the group the file has then (a file its owner set otherwise keeps
// the owner's choice); a group the writer may not give is told about.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/crypto/passwords.h"
#include "platform/db/db.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "programs/q_password/userlist.h"
#include "support/tempdir.h"
#include "support/unprivileged.h"
#include "users/korisnici.h"
#include "users/lozinke.h"

namespace fs = std::filesystem;
using namespace vivuz;

namespace {

// The process's file mask set for a scope, and the one before given back however it ends.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : before_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(before_); }

 private:
  mode_t before_;
};

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

struct PrivateFile {
  const char* name;
  std::function<bool(const fs::path& folder)> make;    // makes the file where there is none
  std::function<bool(const fs::path& folder)> change;  // a change that writes the file anew
};

// A new password for record 2 of USER.CFG, as the administration dialog gives it.
bool newUserPassword(const fs::path& folder, const std::string& password) {
  db::OpenOptions opt;
  opt.alias = "USER";
  opt.mode = db::OpenMode::Exclusive;
  if (!db::use(folder / "USER.CFG", opt)) return false;
  std::string error;
  bool ok = db::current()->goTo(2) && setPassword(*db::current(), password, &error);
  db::closeArea("USER");
  return ok;
}

const PrivateFile kFiles[] = {
    {"Q_PASSWORD.USR",
     [](const fs::path& folder) {
       qpassword::UserList list(folder, HashCost::minimal());
       list.load();
       std::string e;
       return list.addFirstUser("Ana", "prva-lozinka", &e);
     },
     [](const fs::path& folder) {
       qpassword::UserList list(folder, HashCost::minimal());
       list.load();
       std::string e;
       return list.setPassword(*list.find("Ana"), list.find("Ana")->number, "druga-lozinka", &e);
     }},
    {"USER.PWH",
     [](const fs::path&) { return !USER_CREATE().empty(); },
     [](const fs::path& folder) { return newUserPassword(folder, "Nova-2"); }},
    {"ZERI.INI",
     [](const fs::path&) { return setSetting(cfg::kPassword1, "Prvi-1"); },
     [](const fs::path&) { return setSetting(cfg::kMasterCode, "Q"); }},
    // Who is logged in.
    {"USER.TMP",
     [](const fs::path& folder) { return qpassword::writeAnswer(folder, nullptr, nullptr); },
     [](const fs::path& folder) { return qpassword::writeAnswer(folder, nullptr, nullptr); }},
};

class PrivateFiles : public testing::Test {
 protected:
  void SetUp() override {
    db::closeAll();
    db::setDataFolder(dir.path());
    setProgramFolder(dir.path());
    setUserHashCost(HashCost::minimal());
  }
  void TearDown() override {
    db::closeAll();
    setProgramFolder({});
    setUserHashCost(std::nullopt);
  }
  TempDir dir;
};

}  // namespace

TEST_F(PrivateFiles, MadeForTheOwnerAloneAndKeepTheirPermissionsOnEveryRewrite) {
  // The user's mask would let everybody read and write a file made the usual way.
  const ScopedUmask mask(0);
  for (const PrivateFile& f : kFiles) {
    SCOPED_TRACE(f.name);
    const fs::path file = dir.path() / f.name;
    ASSERT_TRUE(f.make(dir.path()));
    EXPECT_EQ(modeOf(file), 0600u) << "made";
    ASSERT_TRUE(f.change(dir.path()));
    EXPECT_EQ(modeOf(file), 0600u) << "changed";

    // The owner set it otherwise (read-only for himself, or readable by his group): the next
    // rewrite keeps that.
    for (unsigned owners : {0400u, 0640u}) {
      fs::permissions(file, static_cast<fs::perms>(owners), fs::perm_options::replace);
      ASSERT_TRUE(f.change(dir.path()));
      EXPECT_EQ(modeOf(file), owners) << "rewritten after the owner set " << std::oct << owners;
    }
    // No temporary file of the rewrites is left beside it.
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

TEST_F(PrivateFiles, TheBuiltInUserTableIsMadeForItsOwnerAlone) {
  // Its names and authority: the table is written in place, so its permissions stay as made.
  const ScopedUmask mask(0);
  ASSERT_FALSE(USER_CREATE().empty());
  EXPECT_EQ(modeOf(dir.path() / "USER.CFG"), 0600u) << "made";
  ASSERT_TRUE(newUserPassword(dir.path(), "Nova-2"));
  EXPECT_EQ(modeOf(dir.path() / "USER.CFG"), 0600u) << "changed";
}

TEST_F(PrivateFiles, TheUsersFolderAndTheFileThatNamesHisDataFolderAreHisAlone) {
  // Which data folder the user's program opens: nobody else may read it or point it elsewhere.
  const ScopedUmask mask(0);
  setUserName("sekretar");
  std::string error;
  EXPECT_TRUE(prepareProgramFolder(&error)) << error;
  EXPECT_EQ(modeOf(dir.path() / "sekretar"), 0700u);
  EXPECT_EQ(modeOf(serverDbfPath()), 0600u);
  setUserName("");
}

namespace {

unsigned groupOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_gid : ~0u;
}

// A group other than this process's own that it may give its files: any group for the
// superuser, else one it belongs to besides its own; nothing when there is none.
std::optional<gid_t> anotherGroup() {
  if (::geteuid() == 0) {
    for (const char* name : {"users", "staff", "nogroup", "daemon"})
      if (const struct group* g = ::getgrnam(name); g && g->gr_gid != ::getegid()) return g->gr_gid;
    return std::nullopt;
  }
  gid_t groups[256];
  const int n = ::getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] != ::getegid()) return groups[i];
  return std::nullopt;
}

}  // namespace

TEST_F(PrivateFiles, ARewriteKeepsTheGroupItsOwnerGaveTheFile) {
  const std::optional<gid_t> group = anotherGroup();
  if (!group) GTEST_SKIP() << "the test's user belongs to no group besides its own";
  for (const PrivateFile& f : kFiles) {
    SCOPED_TRACE(f.name);
    const fs::path file = dir.path() / f.name;
    ASSERT_TRUE(f.make(dir.path()));
    // A program folder shared by a group: the file is the group's to read.
    ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), *group), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(f.change(dir.path()));
    EXPECT_EQ(groupOf(file), *group);
    EXPECT_EQ(modeOf(file), 0640u);
  }
}

TEST_F(PrivateFiles, AGroupTheWriterMayNotGiveIsLostAndTheUserIsTold) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file a group its writer is not in";
  // The password list of a folder shared with the group "root", rewritten by an owner who is
  // not in it.
  qpassword::UserList made(dir.path(), HashCost::minimal());
  made.load();
  std::string e;
  ASSERT_TRUE(made.addFirstUser("Ana", "prva-lozinka", &e)) << e;
  const fs::path file = dir.path() / "Q_PASSWORD.USR";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chown(file.c_str(), 65534, 0), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const struct group* g = ::getgrgid(65534);
  const std::string nobodysGroup = g ? g->gr_name : "65534";
  const std::string notice = asOrdinaryUser([&] {
    qpassword::UserList list(dir.path(), HashCost::minimal());
    list.load();
    std::string error;
    if (!list.setPassword(*list.find("Ana"), list.find("Ana")->number, "druga-lozinka", &error)) return "!" + error;
    return list.takeNotice();
  });
  EXPECT_EQ(notice, "Fajl " + file.string() +
                        " je upisan, ali nije zadržao grupu \"root\" (korisnik koji ga je upisao nije član te grupe): "
                        "sada je u grupi \"" + nobodysGroup + "\".");
  EXPECT_EQ(modeOf(file), 0640u);
}

TEST(WriteFileWhole, AFileMadeAnewFollowsTheMaskAndAReplacementTheFileItReplaces) {
  TempDir dir;
  const ScopedUmask mask(027);
  const fs::path f = dir.path() / "LIST.INI";
  ASSERT_TRUE(writeFileWhole(f, "a"));
  EXPECT_EQ(modeOf(f), 0640u);
  fs::permissions(f, static_cast<fs::perms>(0664), fs::perm_options::replace);
  ASSERT_TRUE(writeFileWhole(f, "b", nullptr, NewFileMode::Private));
  EXPECT_EQ(modeOf(f), 0664u);
}
