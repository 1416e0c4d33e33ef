// Files that hold passwords or their hashes are their owner's alone: made readable by nobody
// else, and every later rewrite keeps the permissions the file has then (a file its owner set
// otherwise keeps the owner's choice).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/files.h"
#include "platform/crypto/passwords.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "programs/q_password/userlist.h"
#include "support/tempdir.h"
#include "users/korisnici.h"
#include "users/lozinke.h"

namespace fs = std::filesystem;
using namespace vivuz;

namespace {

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
  // The user's mask would let everybody read a file made the usual way.
  const mode_t mask = ::umask(022);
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
  ::umask(mask);
}

TEST(WriteFileWhole, AFileMadeAnewFollowsTheMaskAndAReplacementTheFileItReplaces) {
  TempDir dir;
  const mode_t mask = ::umask(027);
  const fs::path f = dir.path() / "LIST.INI";
  ASSERT_TRUE(writeFileWhole(f, "a"));
  EXPECT_EQ(modeOf(f), 0640u);
  fs::permissions(f, static_cast<fs::perms>(0664), fs::perm_options::replace);
  ASSERT_TRUE(writeFileWhole(f, "b", nullptr, NewFileMode::Private));
  EXPECT_EQ(modeOf(f), 0664u);
  ::umask(mask);
}
