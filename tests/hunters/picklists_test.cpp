// The pick lists by part of a name, by branch and by section: what the list holds, which hunter
// becomes current, the message when nothing qualifies, and the temporary table, which serves
// the group of a folder an office shares.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "hunters/fixture.h"
#include "platform/base/services.h"
#include "support/members.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;

namespace {

// Name order: ANTIĆ 0002, ILIĆ 0005, JOVANOVIĆ 0003, PETROVIĆ MARKO 0001, PETROVIĆ MARKO 0004.
const std::vector<Hunter> kFive = {
    {.karton = "0001", .ime = "PETROVIĆ MARKO", .pod = "03", .sek = "02"},
    {.karton = "0002", .ime = "ANTIĆ JOVAN", .pod = "03", .sek = "10"},
    {.karton = "0003", .ime = "JOVANOVIĆ PERA", .pod = "12", .sek = "01"},
    {.karton = "0004", .ime = "PETROVIĆ MARKO", .pod = "03", .sek = "02"},
    {.karton = "0005", .ime = "ILIĆ ANA", .pod = "01", .sek = "02"},
};
const std::vector<std::string> kByName = {"0002", "0005", "0003", "0001", "0004"};

}  // namespace

TEST_F(RegisterTest, APickedHunterBecomesCurrentInNameOrder) {
  struct Case {
    std::string button, title, typed, caption;
    std::vector<std::string> listed;  // names in the list, in its order
    int down;                         // rows moved down before Esc
    std::string current;
  };
  const Case cases[] = {
      {"deo i~mena", "NADJI PO DELU IMENA:", "JOVAN", "Deo imena  =  JOVAN", {"ANTIĆ JOVAN", "JOVANOVIĆ PERA"}, 1, "0003"},
      // Two hunters of one name: the very row picked, not the first of that name.
      {"deo i~mena", "NADJI PO DELU IMENA:", "MARKO", "Deo imena  =  MARKO", {"PETROVIĆ MARKO", "PETROVIĆ MARKO"}, 1, "0004"},
      {"deo i~mena", "NADJI PO DELU IMENA:", " MARKO ", "Deo imena  =  MARKO", {"PETROVIĆ MARKO", "PETROVIĆ MARKO"}, 0, "0001"},
      {"~Sekcija", "IZDVOJI PO SEKCIJI:", "03", "Podruznica  =  03", {"ANTIĆ JOVAN", "PETROVIĆ MARKO", "PETROVIĆ MARKO"}, 2, "0004"},
      {"~Sekcija", "IZDVOJI PO SEKCIJI:", "0302", "Sekcija  =  0302", {"PETROVIĆ MARKO", "PETROVIĆ MARKO"}, 0, "0001"},
      {"~Sekcija", "IZDVOJI PO SEKCIJI:", "1", "Sekcija  =  1", {"JOVANOVIĆ PERA"}, 0, "0003"},
      {"~Sekcija", "IZDVOJI PO SEKCIJI:", "031", "Sekcija  =  031", {"ANTIĆ JOVAN"}, 0, "0002"},
  };
  tables(kFive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + " '" + c.typed + "'");
    Driver driver;
    driver.onWindow("SPISAK LOVACA", [&](Window& w) {
      boxes->calls.clear();
      EXPECT_TRUE(w.press(c.button));
      EXPECT_EQ(currentCard(w), c.current);
      EXPECT_EQ(column(w, 0), kByName);
      EXPECT_EQ(db::area("VIVUZ")->order(), 1);
      EXPECT_EQ(shown("tone"), std::vector<std::string>{"1|300"});
      EXPECT_EQ(boxes->calls.size(), 1u);
      EXPECT_TRUE(pickTables().empty());
      w.key(gui::key::Esc);
    });
    answer(driver, c.title, c.typed);
    driver.onWindow(c.caption, [&](Window& list) {
      ASSERT_EQ(list.rowCount(), static_cast<int>(c.listed.size()));
      for (int r = 0; r < list.rowCount(); ++r) {
        EXPECT_EQ(list.cell(r, 0), padL(std::to_string(r + 1), 3));
        EXPECT_EQ(trim(list.cell(r, 1)), c.listed[static_cast<size_t>(r)]);
      }
      EXPECT_EQ(pickTables().size(), 1u);  // while the list is shown
      for (int i = 0; i < c.down; ++i) list.browseKey(Qt::Key_Down);
      list.key(gui::key::Esc);
    });
    EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

TEST_F(RegisterTest, APickListWithNothingInItSaysSoAndLeavesNoTable) {
  struct Case {
    std::string button, title, typed, message;  // "" for blank input: nothing happens at all
  };
  const Case cases[] = {
      {"deo i~mena", "NADJI PO DELU IMENA:", "jovan", "Sekvenca slova:\r\njovan\r\nnije nadjena"},
      {"~Sekcija", "IZDVOJI PO SEKCIJI:", "0999", "Sekcija:\r\n0999\r\nnije nadjena"},
      {"~Sekcija", "IZDVOJI PO SEKCIJI:", "09", "Podruznica:\r\n09\r\nnije nadjena"},
      {"deo i~mena", "NADJI PO DELU IMENA:", "", ""},
      {"~Sekcija", "IZDVOJI PO SEKCIJI:", "", ""},
  };
  tables(kFive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + " '" + c.typed + "'");
    Driver driver;
    driver.onWindow("SPISAK LOVACA", [&](Window& w) {
      // Start from card order on ILIĆ, so that a change of order or row shows.
      db::area("VIVUZ")->setOrder("L_KARTON");
      db::area("VIVUZ")->goBottom();
      w.dialog()->refresh();
      boxes->calls.clear();
      EXPECT_TRUE(w.press(c.button));
      EXPECT_EQ(currentCard(w), "0005");
      EXPECT_EQ(db::area("VIVUZ")->order(), c.message.empty() ? 3 : 1);
      if (c.message.empty()) {
        EXPECT_TRUE(boxes->calls.empty());
      } else {
        EXPECT_EQ(shown("tone"), std::vector<std::string>{"2|600"});
        EXPECT_EQ(shown("error"), std::vector<std::string>{"NEMA|" + c.message});
        EXPECT_EQ(boxes->calls.size(), 2u);
      }
      EXPECT_TRUE(pickTables().empty());
      w.key(gui::key::Esc);
    });
    answer(driver, c.title, c.typed);
    EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

TEST_F(RegisterTest, APickedHunterRemovedMeanwhileIsNotFound) {
  tables(kFive);
  db::setHideDeleted(true);
  db::WorkArea& a = openRegister();
  ASSERT_EQ(a.getC("KARTON"), "0002");
  Driver driver;
  answer(driver, "NADJI PO DELU IMENA:", "MARKO");
  driver.onWindow("Deo imena  =  MARKO", [&](Window& list) {
    list.browseKey(Qt::Key_Down);
    // Another workstation removes the hunter while the list is open.
    db::OpenOptions o;
    o.alias = "OTHER";
    o.mode = db::OpenMode::Shared;
    ASSERT_TRUE(db::use("VIVUZ.DBF", o));
    db::WorkArea* other = db::current();
    other->goTo(4);
    ASSERT_TRUE(other->rlock());
    ASSERT_TRUE(other->deleteRec());
    other->unlock();
    db::closeArea("OTHER");
    db::select("X");
    list.key(gui::key::Esc);
  });
  TRAZI_DEONAZIVA(SIFARNIK, nullptr);
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(a.getC("KARTON"), "0002");
  EXPECT_EQ(shown("error"), std::vector<std::string>{"NEMA|Sekvenca slova:\r\nMARKO\r\nnije nadjena"});
  EXPECT_TRUE(pickTables().empty());
}

TEST_F(RegisterTest, EveryPickListGetsATableNoOneElseIsUsing) {
  // Within one second (the clock is fixed) the names differ.
  const auto first = hunters::claimPickTable();
  const auto second = hunters::claimPickTable();
  EXPECT_EQ(first.filename(), "100000.XXX");
  EXPECT_EQ(second.filename(), "100000_1.XXX");
  eraseFile(first);
  eraseFile(second);
  // Workstations claiming at the same moment each get a name of their own.
  constexpr int kStations = 6;
  int out[2], go[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < kStations; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);
      std::string name = hunters::claimPickTable().filename().string();
      name.resize(16, ' ');
      (void)!::write(out[1], name.data(), name.size());
      ::_exit(0);
    }
    pids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // all start at once
  ::close(out[1]);
  std::set<std::string> names;
  char buf[16];
  while (::read(out[0], buf, sizeof buf) == static_cast<ssize_t>(sizeof buf)) names.insert(trim(std::string(buf, 16)));
  ::close(out[0]);
  for (pid_t p : pids) ::waitpid(p, nullptr, 0);
  EXPECT_EQ(names.size(), static_cast<size_t>(kStations));
  EXPECT_EQ(pickTables().size(), static_cast<size_t>(kStations));
}

TEST_F(RegisterTest, APickTableServesTheGroupOfAFolderAnOfficeShares) {
  REQUIRE_TWO_MEMBERS();
  for (const bool setgid : {false, true}) {
    SCOPED_TRACE(setgid ? "with the set-group mark" : "without it");
    tables(kFive);
    shareWithOffice(dir.path(), setgid);
    // Member B, whose mask keeps everything from his group, makes a pick list's table as the
    // pick list does: its name claimed, the hunters copied into it.
    const std::string made = asMember(kMemberB, [] {
      const std::filesystem::path table = hunters::claimPickTable();
      db::Result r = table.empty() ? db::Result{db::Status::IoError, "no name"} : hunters::openTable();
      if (r) r = db::area("VIVUZ")->copyTo(table);
      db::closeAll();
      struct stat st {};
      if (!r || ::stat(table.c_str(), &st) != 0) return "!" + r.message;
      eraseFile(table);
      return std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 0777);
    });
    EXPECT_EQ(made, std::to_string(kOfficeGroup) + " " + std::to_string(0660));
  }
}
