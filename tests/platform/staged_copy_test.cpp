// Copies made as one set: nothing replaced until every copy is whole and checked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/files.h"
#include "platform/staged_copy.h"
#include "support/tempdir.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string read(const fs::path& p) {
  std::string s;
  readFileWhole(p, s);
  return s;
}

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

class StagedCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(from);
    fs::create_directories(to);
    write(from / "A.DBF", std::string(70000, 'a'));
    write(from / "B.NTX", "bbbb");
    write(to / "a.dbf", "old a");  // the same file in another letter case
  }
  void TearDown() override { detail::setCopyFaultHook({}); }
  TempDir dir;
  fs::path from = dir.path() / "from", to = dir.path() / "to";
};

}  // namespace

TEST_F(StagedCopyTest, ReplacesUnderTheTargetsOwnNameAndKeepsItsPermissions) {
  ::chmod((to / "a.dbf").c_str(), 0664);
  ::chmod((from / "B.NTX").c_str(), 0640);
  {
    StagedCopy set;
    std::string err;
    ASSERT_TRUE(set.stage(from / "A.DBF", to / "A.DBF", {}, &err)) << err;
    ASSERT_TRUE(set.stage(from / "b.ntx", to / "B.NTX", {}, &err)) << err;
    // Nothing is in place before the commit.
    EXPECT_EQ(read(to / "a.dbf"), "old a");
    EXPECT_FALSE(fs::exists(to / "B.NTX"));
    ASSERT_TRUE(set.commit(&err)) << err;
  }
  EXPECT_EQ(entries(to), (std::set<std::string>{"a.dbf", "B.NTX"}));
  EXPECT_EQ(read(to / "a.dbf"), std::string(70000, 'a'));
  EXPECT_EQ(read(to / "B.NTX"), "bbbb");
  EXPECT_EQ(fs::status(to / "a.dbf").permissions() & fs::perms::all, static_cast<fs::perms>(0664));
  EXPECT_EQ(fs::status(to / "B.NTX").permissions() & fs::perms::all, static_cast<fs::perms>(0640));
}

TEST_F(StagedCopyTest, AFailedCopyOrCheckReplacesNothingAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    int fault;        // system error of the second file's first piece
    bool refuse;      // the second file's check refuses it
    std::string why;  // part of the error
  };
  const std::vector<Case> cases = {
      {"a read error", EIO, false, "greška uređaja"},
      {"a full disk", ENOSPC, false, "disk je pun"},
      {"a check that refuses the copy", 0, true, "nije ispravna"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    detail::setCopyFaultHook([&](const fs::path& target, long piece) {
      return target.filename() == "B.NTX" && piece == 1 ? c.fault : 0;
    });
    std::string err;
    {
      StagedCopy set;
      ASSERT_TRUE(set.stage(from / "A.DBF", to / "A.DBF", {}, &err)) << err;
      StagedCopy::Check check = [&](const fs::path&, std::string* e) {
        if (c.refuse) *e = "kopija nije ispravna";
        return !c.refuse;
      };
      // A copy that fails is refused at once; a check gives its answer when the set is put in
      // place.
      EXPECT_FALSE(set.stage(from / "B.NTX", to / "B.NTX", check, &err) && set.commit(&err));
      EXPECT_NE(err.find(c.why), std::string::npos) << err;
      EXPECT_TRUE(set.renamed().empty());
    }  // given up: the first copy goes too
    EXPECT_EQ(entries(to), std::set<std::string>{"a.dbf"});
    EXPECT_EQ(read(to / "a.dbf"), "old a");
  }
  // A source that is no ordinary file.
  StagedCopy set;
  std::string err;
  EXPECT_FALSE(set.stage(from, to / "X", {}, &err));
  EXPECT_EQ(entries(to), std::set<std::string>{"a.dbf"});
}

TEST_F(StagedCopyTest, CopiesLeftByAProcessThatIsGoneAreSweptAway) {
  // A copy of a process that ended (killed in the middle of a run) and one of a process that
  // still runs.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string mine = stagedNameFor(to / "X").filename().string();  // ".prenos-<host>-<pid>.X"
  const std::string prefix = mine.substr(0, mine.rfind('-') + 1);
  const std::string dead = prefix + std::to_string(child) + ".VIVUZ.DBF";
  const std::string alive = prefix + std::to_string(::getppid()) + ".VIVUZ.DBF";
  write(to / dead, "half");
  write(to / alive, "running");
  StagedCopy set;
  std::string err;
  ASSERT_TRUE(set.stage(from / "B.NTX", to / "B.NTX", {}, &err)) << err;
  ASSERT_TRUE(set.commit(&err)) << err;
  EXPECT_EQ(entries(to), (std::set<std::string>{"a.dbf", "B.NTX", alive}));
}
