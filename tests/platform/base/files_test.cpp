#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/textfile.h"
#include "support/bytes.h"
#include "support/held_child.h"
#include "support/tempdir.h"

using namespace vivuz;

TEST(TextFile, WritesCp1250WithLineBreakBeforeEachLine) {
  TempDir dir;
  fs::path p = dir.path() / "t.txt";
  std::ofstream(p) << "old content that must go";
  std::string err;
  ASSERT_TRUE(writeTextFile(p, {"LOVAČKO", "društvo"}, &err)) << err;
  EXPECT_EQ(readBytes(p), std::string("\r\nLOVA\xC8KO\r\ndru\x9Atvo"));
  // Nothing else is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(TextFile, ReportsFailureInsteadOfHalfAFile) {
  TempDir dir;
  std::string err;
  // A character that code page 1250 cannot hold: nothing is written.
  EXPECT_FALSE(writeTextFile(dir.path() / "a.txt", {"ok", "Жуков"}, &err));
  EXPECT_NE(err.find("a.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));

  // A folder that does not exist.
  err.clear();
  EXPECT_FALSE(writeTextFile(dir.path() / "nema" / "b.txt", {"x"}, &err));
  EXPECT_NE(err.find("b.txt"), std::string::npos);

  // A read-only folder. Root ignores permission bits, so it gets a folder no one may write in.
  fs::path ro = dir.path() / "ro";
  if (::geteuid() == 0) {
    ro = "/proc";
  } else {
    fs::create_directory(ro);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  }
  err.clear();
  EXPECT_FALSE(writeTextFile(ro / "c.txt", {"x"}, &err));
  EXPECT_NE(err.find("c.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(ro / "c.txt"));
  if (::geteuid() != 0) fs::permissions(ro, fs::perms::owner_all);
}

TEST(Files, CaseInsensitiveLookupCopyAndErase) {
  TempDir dir;
  std::ofstream(dir.path() / "POMOCNA.NTX") << "x";
  auto found = findFileNoCase(dir.path(), "pomocna.ntx");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "POMOCNA.NTX");
  EXPECT_FALSE(findFileNoCase(dir.path(), "pomocna.dbf"));
  EXPECT_TRUE(fileExistsNoCase(dir.path() / "Pomocna.Ntx"));

  std::string err;
  EXPECT_TRUE(copyFile(dir.path() / "pomocna.ntx", dir.path() / "COPY.NTX", &err)) << err;
  EXPECT_EQ(readBytes(dir.path() / "COPY.NTX"), "x");
  EXPECT_FALSE(copyFile(dir.path() / "missing", dir.path() / "X", &err));

  EXPECT_TRUE(eraseFile(dir.path() / "pomocna.ntx"));
  EXPECT_FALSE(fs::exists(dir.path() / "POMOCNA.NTX"));
  EXPECT_TRUE(eraseFile(dir.path() / "never-was.txt"));
  EXPECT_EQ(pathFromText("C:\\DIREDUDO\\FIRME"), fs::path("C:/DIREDUDO/FIRME"));
}

TEST(Files, TheWholeFileWriterNeverTakesATemporaryOfAnotherWorkstationsProcessOfTheSameNumber) {
  TempDir dir;
  const fs::path target = dir.path() / "LIST.INI";
  // A process of the same number on another computer, writing LIST.INI of the shared folder:
  // its temporaries have the names this process would give its own first, and it holds them.
  const std::string number = std::to_string(::getpid());
  auto theirs = [&](unsigned n) { return ".LIST.INI." + number + "-" + std::to_string(n) + ".tmp"; };
  HeldChild other([&] {
    bool ok = true;
    for (unsigned n = 0; n < 50; ++n) {
      fs::path made;
      const int fd = makeHeldFile(dir.path(), [&](unsigned) { return theirs(n); }, made, 1);
      if (fd < 0 || ::write(fd, "njihov", 6) != 6) ok = false;
    }
    return ok;
  });
  ASSERT_TRUE(other.ready());
  std::string error;
  EXPECT_TRUE(writeFileWhole(target, "naš", &error)) << error;
  EXPECT_EQ(readBytes(target), "naš");
  // A start's sweep meanwhile leaves what a living writer holds.
  sweepWrittenTemporaries(dir.path());
  for (unsigned n = 0; n < 50; ++n) EXPECT_EQ(readBytes(dir.path() / theirs(n)), "njihov") << n;
  // Its writer gone (killed, or its computer stopped), the next sweep takes them.
  other.release();
  sweepWrittenTemporaries(dir.path());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"LIST.INI"});
}

// A folder on a file system that refuses what some refuse (played for the test's folder): hard
// links and renames that never replace (exFAT through FUSE), or every change of permissions and
// owners (a FAT medium, some shares).
class RefusingFileSystem : public testing::Test {
 protected:
  void TearDown() override { playFileSystemRefusals({}, false, false); }
  TempDir dir;
};

TEST_F(RefusingFileSystem, WithoutLinksOrRenamesThatNeverReplaceOneOfManyMakersPutsItsFileInPlace) {
  playFileSystemRefusals(dir.path(), true, false);
  const fs::path target = dir.path() / "T.DBF";
  // Makers in processes of their own, each with a whole file of its own under a temporary name,
  // all let go at once to put theirs under one name.
  constexpr int kMakers = 8;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> makers;
  for (int i = 0; i < kMakers; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      fs::path made;
      const int fd = makeHeldFile(
          dir.path(), [i](unsigned n) { return ".T." + std::to_string(i) + "-" + std::to_string(n); }, made);
      const std::string text = "maker " + std::to_string(i);
      if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(9);
      char c;
      (void)!::read(go[0], &c, 1);
      const int e = placeNewFile(made, target);
      if (e == EEXIST) ::unlink(made.c_str());
      ::_exit(e == 0 ? 0 : e == EEXIST ? 1 : 2);
    }
    makers.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  int placed = 0, taken = 0;
  for (pid_t pid : makers) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    placed += WEXITSTATUS(status) == 0;
    taken += WEXITSTATUS(status) == 1;
  }
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(taken, kMakers - 1);
  EXPECT_EQ(readBytes(target).rfind("maker ", 0), 0u);
  // A file already there stays whatever a maker puts in its place, and its own stays where it was.
  fs::path made;
  const int fd = makeHeldFile(dir.path(), [](unsigned n) { return ".T.late-" + std::to_string(n); }, made);
  ASSERT_GE(fd, 0);
  const std::string before = readBytes(target);
  EXPECT_EQ(placeNewFile(made, target), EEXIST);
  EXPECT_EQ(readBytes(target), before);
  EXPECT_TRUE(fs::exists(made));
  ::close(fd);
  ::unlink(made.c_str());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{kNameLock, "T.DBF"}));
}

TEST_F(RefusingFileSystem, WhereModesAndOwnersAreRefusedEveryFileAndFolderIsMadeAsTheSystemGivesIt) {
  playFileSystemRefusals(dir.path(), false, true);
  std::string error;
  EXPECT_TRUE(writeFileWhole(dir.path() / "LIST.INI", "a", &error)) << error;
  EXPECT_TRUE(writeFileWhole(dir.path() / "LIST.INI", "b", &error)) << error;  // over one there
  EXPECT_TRUE(writeFileWhole(dir.path() / "ZERI.INI", "c", &error, NewFileMode::Private)) << error;
  EXPECT_TRUE(writeFileWholeAs(dir.path() / "XDAVRO.DBF", "d", ownershipToServe(dir.path() / "LIST.INI"), &error))
      << error;
  EXPECT_EQ(readBytes(dir.path() / "LIST.INI"), "b");
  std::error_code ec;
  EXPECT_TRUE(makeSharedFolder(dir.path() / "2027", ec)) << ec.message();
  EXPECT_TRUE(fs::is_directory(dir.path() / "2027"));
  fs::path made;
  const int fd = makeHeldFile(dir.path(), [](unsigned n) { return ".N." + std::to_string(n); }, made);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(giveOwnership(fd, *ownershipToServe(dir.path()), dir.path() / "N.DBF", &error, nullptr)) << error;
  EXPECT_TRUE(giveNewFileMode(made, NewFileMode::Private, &error)) << error;
  ::close(fd);
  // Outside the folder nothing is refused.
  EXPECT_EQ(changeMode(dir.path(), 0700), EPERM);
  TempDir other;
  EXPECT_EQ(changeMode(other.path(), 0700), 0);
}
