// An upgrade of old structures killed at its writes: the process ends at once (kill -9) at a
// chosen write, then the program starts again, hunters are added and it starts again; not one
// hunter or branch name may be lost. In a folder an office shares, one member's start finishes
// what the other's upgrade left.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "data/fixture.h"
#include "data/tables.h"
#include "platform/base/text.h"
#include "support/members.h"
#include "support/rows.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

constexpr int kOldHunters = 150;
constexpr int kNewHunters = 200;

std::string card(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", n);
  return b;
}

class UpgradeCrash : public DataFolderTest {
 protected:
  // A data folder whose hunters table and branch table have older structures (no EMAIL,
  // no RBR), with their rows.
  void oldFolder() {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    VIVUZ_BAZA_PODATAKA();
    ASSERT_TRUE(db::createTable(file("VIVUZ.DBF"), {{"KARTON", 'C', 4, 0}, {"POD", 'C', 2, 0},
                                                    {"SEK", 'C', 2, 0}, {"IME", 'C', 30, 0},
                                                    {"POSTA", 'N', 5, 0}}).isOk());
    std::vector<db::FieldDef> branch(podsekFields().begin(), podsekFields().end() - 1);
    ASSERT_TRUE(db::createTable(file("PODSEK.DBF"), branch).isOk());
    append("VIVUZ.DBF", 1, kOldHunters);
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use("PODSEK.DBF", o).isOk());
    for (int i = 1; i <= 30; ++i)
      appendRow(*db::current(), {{{"PODB_", card(i).substr(2)}, {"PODN_", "OGRANAK " + std::to_string(i)}}});
    db::closeAll();
  }
  // Hunters first..last, as the register adds them.
  void append(const char* table, int first, int last) {
    db::OpenOptions o;
    o.alias = "DODAJ";
    o.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(table, o).isOk());
    db::WorkArea* a = db::current();
    const bool number = a->fields()[static_cast<size_t>(a->fieldPos("POSTA") - 1)].type == 'N';
    for (int i = first; i <= last; ++i) {
      const db::Value posta = number ? db::Value(11000.0 + i) : db::Value(std::to_string(11000 + i));
      appendRow(*a, {{{"KARTON", card(i)}, {"IME", "LOVAC " + card(i)}, {"POSTA", posta}}});
    }
    db::closeAll();
  }
  // Runs the check at start in a child process that kills itself at the `at`-th write of the
  // upgrades. True when it was killed there (false: the upgrades had fewer writes).
  bool startKilledAt(int at) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int writes = 0;
      setUpgradeHook([&writes, at](const char*) {
        if (++writes == at) ::raise(SIGKILL);
      });
      VIVUZ_BAZA_PODATAKA();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

}  // namespace

TEST_F(UpgradeCrash, EveryHunterAndBranchOutlivesAKillAtAnyWrite) {
  // The writes of the hunters' upgrade: the copy, the new table, one per row, the last write,
  // the new table in place, the copy erased; then the same for the 30 branches.
  const int hunters = 2 + kOldHunters + 3;
  const std::vector<int> points = {1, 2, 3, 2 + kOldHunters / 2, 2 + kOldHunters, hunters - 2,
                                   hunters - 1, hunters, hunters + 1, hunters + 20, hunters + 34,
                                   hunters + 35};
  for (int at : points) {
    SCOPED_TRACE(at);
    oldFolder();
    ASSERT_TRUE(startKilledAt(at));

    // The next start finishes or repeats the upgrade; hunters are added past the copy's
    // count; two more starts.
    boxes->calls.clear();
    VIVUZ_BAZA_PODATAKA();
    append("VIVUZ.DBF", 1001, 1000 + kNewHunters);
    VIVUZ_BAZA_PODATAKA();
    VIVUZ_BAZA_PODATAKA();

    EXPECT_TRUE(boxes->of("error").empty()) << boxes->of("error")[0].text;
    EXPECT_EQ(wholeDataFolder(dir.path(), {{"VIVUZ.DBF", kOldHunters + kNewHunters}, {"PODSEK.DBF", 30}}),
              "");
    db::OpenOptions o;
    ASSERT_TRUE(db::use("VIVUZ.DBF", o).isOk());
    db::WorkArea* a = db::current();
    EXPECT_TRUE(a->hasField("EMAIL"));
    std::set<std::string> cards;
    for (long r = 1; r <= a->lastRec(); ++r) {
      a->goTo(r);
      cards.insert(a->getC("KARTON"));
      EXPECT_EQ(trim(a->getC("IME")), "LOVAC " + a->getC("KARTON"));
      EXPECT_EQ(a->getC("POSTA"), std::to_string(11000 + std::stoi(a->getC("KARTON"))));
    }
    EXPECT_EQ(cards.size(), static_cast<size_t>(kOldHunters + kNewHunters));
    ASSERT_TRUE(db::use("PODSEK.DBF", o).isOk());
    a = db::current();
    EXPECT_TRUE(a->hasField("RBR"));
    for (long r = 1; r <= 30; ++r) {
      a->goTo(r);
      EXPECT_EQ(trim(a->getC("PODN_")), "OGRANAK " + std::to_string(r));
    }
    db::closeAll();
  }
  setUpgradeHook({});
}

// An upgrade one member of an office left cut short, in a folder of the office's group: the
// copy it made serves the other member too, whose start finishes it.
class UpgradeOfTheOffice : public UpgradeCrash, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    REQUIRE_TWO_MEMBERS();
    UpgradeCrash::SetUp();
  }
};

TEST_P(UpgradeOfTheOffice, ACopyOneMemberLeftIsSeenToByTheOthersStart) {
  oldFolder();
  db::closeAll();
  shareWithOffice(dir.path(), GetParam());
  // Member B's start is killed once the upgraded hunters table is in place: the copy of the old
  // one is all that is left of the upgrade.
  const std::string b = asMember(kMemberB, [] {
    setUpgradeHook([](const char* step) {
      if (std::string(step) == "zamena") ::raise(SIGKILL);
    });
    VIVUZ_BAZA_PODATAKA();
    return std::string("not killed");
  });
  EXPECT_EQ(b, "!child ended abnormally");
  ASSERT_TRUE(fs::exists(file("XDAVRO.DBF")));
  // Member A's start counts every row of the copy in the table and takes the copy away.
  const std::string a = asMember(kMemberA, [this] {
    boxes->calls.clear();
    VIVUZ_BAZA_PODATAKA();
    db::closeAll();
    std::string out;
    for (const auto& box : boxes->of("error")) out += box.text + "\n";
    return out;
  });
  EXPECT_EQ(a, "");
  EXPECT_FALSE(fs::exists(file("XDAVRO.DBF")));
  EXPECT_EQ(wholeDataFolder(dir.path(), {{"VIVUZ.DBF", kOldHunters}, {"PODSEK.DBF", 30}}), "");
}

INSTANTIATE_TEST_SUITE_P(GroupFolders, UpgradeOfTheOffice, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "SetGroup" : "PlainGroup"; });
