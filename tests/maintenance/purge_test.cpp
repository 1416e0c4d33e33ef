// The purges of the maintenance window and their typed confirmation: what each leaves in the
// tables, that a table held by another workstation stops a purge before it changes anything,
// and the period purge's year and questions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "hunters/work_copy.h"
#include "maintenance/brisanje.h"
#include "maintenance/fixture.h"
#include "maintenance/kept.h"
#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "support/rows.h"
#include "support/workstation.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

// The tests script both sides of a purge before calling it: yes/no answers wait in boxes->answers,
// and handlers given to a Driver answer the windows by title. The purge then runs to its end
// inside the call, so the tables are read back through rows() only afterwards, and
// driver.finished() is checked after the call because expectations inside a handler count for
// nothing if its window never opened.
class PurgeTest : public MaintenanceTest {
 protected:
  // The hook set in one test captures that test's local variables by reference. Left in place, it
  // would reach into a finished test at the next purge, so it is emptied here whatever the test's
  // result.
  void TearDown() override {
    detail::setCheckedHook({});
    MaintenanceTest::TearDown();
  }
  // The hunters 0002 to 0004, and fee rows of two years with one row marked deleted.
  void standardFolder() {
    // The fourth value marks a row deleted: 0003 of 2025 is in the file but must be gone once a
    // table is packed. Hunter 0001 is left out on purpose, so finding him after the register purge
    // proves the purge put him there.
    fill({"0002", "0003", "0004"}, {{"0002", "2025", 100},
                                    {"0002", "2026", 200},
                                    {"0003", "2025", 300, true},
                                    {"0003", "2026", 400},
                                    {"0004", "2025", 500}});
  }
  // Puts a row into a work copy, as a card that ended without its write-back leaves it.
  void leaveInWorkCopy(const std::string& copy, const std::string& karton, const std::string& godina) {
    // A failed ASSERT in this helper ends only the helper, not the test that called it; the test
    // would go on with a work copy lacking its row.
    db::OpenOptions ex;
    ex.alias = "OSTATAK";
    ex.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(copy, ex));
    db::WorkArea* a = db::current();
    TableRow row{{{"KARTON", karton}}};
    // With an empty godina the row names KARTON alone, so a copy that has no GODINA field could
    // take it too.
    if (!godina.empty()) row.values.emplace_back("GODINA", godina);
    appendRow(*a, row);
    // The copy was opened exclusively, so it has to be let go here: the purge under test opens the
    // same file itself.
    db::closeArea("OSTATAK");
  }
  // Answers the period purge's year box.
  static void typeYear(Driver& driver, const std::string& year) {
    // The handler runs when the purge opens its year box, after this function has returned, so the
    // year is captured by value and not by reference.
    driver.onWindow("GODINA", [year](Window& w) {
      EXPECT_TRUE(w.type(0, year));
      w.key(gui::key::Enter);
    });
  }
  // The columns by which fee rows are compared. rows() joins them with a bar, so the fee of card
  // 0001 for 2006 reads "0001|2006".
  static const std::vector<std::string> kFee;
};

const std::vector<std::string> PurgeTest::kFee = {"KARTON", "GODINA"};

}  // namespace

// Each case sets the master code, types one entry and compares the result of ZADAJ_SIFRU. Blanks
// before the code are accepted, while another letter case, a shortened word or one letter too many
// is refused.
TEST_F(PurgeTest, TypedConfirmationTakesTheCodeWordOrTheMasterCodeOnly) {
  struct Case {
    std::string typed;
    std::string master;  // the setting; empty: none
    bool accepted;
    bool confirm = true;  // false: the dialog is left with Esc
  };
  // Two rules are easy to break here. An empty entry stays refused even when the master code is
  // empty too, so two empty strings must not count as a match; and a master code adds to the code
  // word without replacing it, so "Zamolnik" passes with "#" set.
  const Case cases[] = {
      {"Zamolnik", "", true},
      {"   Zamolnik", "", true},
      {"zamolnik", "", false},
      {"Zamol", "", false},
      {"ZamolnikX", "", false},
      {"", "", false},
      {"#", "#", true},
      {"  #  ", "#", true},
      {"", "#", false},
      {"#", "", false},
      {"Zamolnik", "#", true},
      // Typed and then left without Enter: never taken.
      {"Zamolnik", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\" master \"" + c.master + "\"");
    // The setting is written for every case, the empty ones included. Otherwise "#" from an
    // earlier case would still be in force when "#" is typed with no master code, and that entry
    // would be accepted.
    ASSERT_TRUE(setSetting(cfg::kMasterCode, c.master));
    boxes->calls.clear();
    Driver driver;
    driver.onWindow("Zamolnik", [&](Window& w) {
      ASSERT_EQ(w.getCount(), 1);
      EXPECT_EQ(w.dialog()->all<gui::Get>()[0]->labelText(), "šifra:");
      EXPECT_TRUE(w.type(0, c.typed));
      w.key(c.confirm ? gui::key::Enter : gui::key::Esc);
    });
    // The handler above refers to c and runs inside this call, which returns only when the dialog
    // has closed.
    EXPECT_EQ(ZADAJ_SIFRU("Zamolnik", "šifra:"), c.accepted);
    EXPECT_TRUE(driver.finished()) << driver.report();
    // Leaving with Esc is a refusal like any other: the right word typed and then abandoned still
    // brings the notice of a wrong code.
    if (c.accepted) EXPECT_TRUE(boxes->calls.empty());
    else EXPECT_EQ(shown("error"), (std::vector<std::string>{"Zamolnik|Netačna šifra"}));
  }
}

TEST_F(PurgeTest, RegisterPurgeLeavesTheSampleHunterWithHisWeaponsAndFeeAndKeepsTheBranches) {
  standardFolder();
  // The whole file is kept as bytes, so a branch table remade with equal rows but a different
  // header would also be noticed.
  const std::string branches = readBytes(data / "PODSEK.DBF");
  boxes->answers = {1};
  Driver driver;
  typeCode(driver, "Zamolnik");
  EXPECT_TRUE(BRISANJE_REGISTRA());
  EXPECT_TRUE(driver.finished()) << driver.report();

  EXPECT_EQ(rows("VIVUZ.DBF", {"KARTON"}), (std::vector<std::string>{"0001"}));
  EXPECT_EQ(rows("ORUZJE.DBF", {"KARTON"}), (std::vector<std::string>{"0001", "0001"}));
  EXPECT_EQ(rows("FINANS.DBF", kFee), (std::vector<std::string>{"0001|2006"}));
  EXPECT_EQ(readBytes(data / "PODSEK.DBF"), branches);
  // wholeDataFolder is given the row count expected in each table and returns an empty string when
  // it finds nothing to report. The counts are the sample hunter, his two weapons, his one fee and
  // the 30 branches.
  EXPECT_EQ(wholeDataFolder(data, {{"VIVUZ.DBF", 1}, {"ORUZJE.DBF", 2}, {"FINANS.DBF", 1}, {"PODSEK.DBF", 30}}), "");

  const auto question = boxes->of("yesno");
  ASSERT_EQ(question.size(), 1u);
  EXPECT_EQ(question[0].text, "Nepovratno brisanje svih lovaca\rsa spiska odnosno Registra lovaca.\n");
  EXPECT_EQ(question[0].title, "Brisanje registra lovaca");
  EXPECT_EQ(question[0].extra, (std::vector<std::string>{"X"}));
  ASSERT_FALSE(boxes->of("waitOn").empty());
  EXPECT_EQ(boxes->of("waitOn")[0].text, "Brisanje podataka u toku");
  EXPECT_EQ(shown("message"), (std::vector<std::string>{"Brisanje Registra|REGISTAR OBRISAN"}));
  std::vector<std::string> tones;
  for (const auto& t : boxes->of("tone")) tones.push_back(t.text);
  // Only the first and the last tone are fixed, 300 at the start and 800 at the end; tones between
  // them are free to change.
  EXPECT_EQ(tones.front(), "300");
  EXPECT_EQ(tones.back(), "800");
}

// Both purges run one after the other on the same folder, so the checks at the end cover their
// joint effect: one fee row, 30 branches and a hunter table equal byte for byte to the one read at
// the start.
TEST_F(PurgeTest, FeePurgeAndBranchPurgeRemakeTheirTableAndKeepTheOthers) {
  standardFolder();
  // A hunter of branch 02, section 03 keeps his codes when the branch list is made anew.
  const std::string hunters = readBytes(data / "VIVUZ.DBF");
  {
    boxes->answers = {1};
    Driver driver;
    typeCode(driver, "Zamolnik");
    EXPECT_TRUE(BRISANJE_RACUNA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(rows("FINANS.DBF", kFee), (std::vector<std::string>{"0001|2006"}));
    EXPECT_EQ(shown("message"), (std::vector<std::string>{"Brisanje Računa|RAČUNI/ČLANARINE OBRISANI"}));
    // This purge leaves the window as it is: no tones.
    EXPECT_EQ(boxes->count("tone"), 0);
  }
  {
    // Branch 3 renamed, so the default names coming back can be seen.
    db::OpenOptions ex;
    ex.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use("PODSEK.DBF", ex));
    // Records are numbered from 1 but the lists compared below from 0, so record 3 is element [2]
    // both in rows() and in builtInBranchNames().
    db::current()->goTo(3);
    putValues(*db::current(), {{"PODN_", std::string("PROMENJENA")}});
    // The table was opened exclusively for the renaming and must be closed before the branch purge
    // makes it anew.
    db::closeAll();
    boxes->calls.clear();
    boxes->answers = {1};
    Driver driver;
    typeCode(driver, "Zamolnik");
    EXPECT_TRUE(BRISANJE_ULICA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(rows("PODSEK.DBF", {"PODB_"}).size(), 30u);
    EXPECT_EQ(rows("PODSEK.DBF", {"PODN_"})[2], builtInBranchNames()[2][0]);
    EXPECT_EQ(shown("message"), (std::vector<std::string>{"Brisanje Podružnica|PODRUŽNICE OBRISANE"}));
  }
  EXPECT_EQ(rows("VIVUZ.DBF", {"KARTON", "POD", "SEK"}),
            (std::vector<std::string>{"0002|02|03", "0003|02|03", "0004|02|03"}));
  EXPECT_EQ(readBytes(data / "VIVUZ.DBF"), hunters);
  EXPECT_EQ(wholeDataFolder(data, {{"VIVUZ.DBF", 3}, {"FINANS.DBF", 1}, {"PODSEK.DBF", 30}}), "");
}

// Each purge is run against each table listed for it, the work copies included. A purge must find
// the held table before its first write, because a stop halfway would leave the tables out of step
// with each other.
TEST_F(PurgeTest, ATableHeldByAnotherWorkstationStopsThePurgeBeforeAnyChange) {
  struct Case {
    std::string purge;
    std::function<bool()> run;
    std::string held;   // the table another workstation has open
    std::string named;  // what the notice names
  };
  // The name in the notice is not always the file name: the period purge calls FINANS.DBF
  // "Računi", yet names its work copy FINANS0.DBF as it is.
  const Case cases[] = {
      {"registar", BRISANJE_REGISTRA, "VIVUZ.DBF", "VIVUZ.DBF"},
      {"registar", BRISANJE_REGISTRA, "FINANS.DBF", "FINANS.DBF"},
      {"registar", BRISANJE_REGISTRA, "ORUZJE0.DBF", "ORUZJE0.DBF"},  // a weapons card is open
      {"racuni", BRISANJE_RACUNA, "FINANS.DBF", "FINANS.DBF"},
      {"racuni", BRISANJE_RACUNA, "FINANS0.DBF", "FINANS0.DBF"},
      {"podruznice", BRISANJE_ULICA, "PODSEK.DBF", "PODSEK.DBF"},
      {"period", BRISANJE_PERIODA, "FINANS.DBF", "Računi"},
      {"period", BRISANJE_PERIODA, "FINANS0.DBF", "FINANS0.DBF"},
  };
  standardFolder();
  // Rows a card left behind would be written back by a purge that goes on: they must stay.
  leaveInWorkCopy("FINANS0.DBF", "0004", "2024");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.purge + " with " + c.held + " in use");
    // The folder is filled once, before the loop, so each case starts from what the last one left.
    // Taking the picture anew each time pins a change on the case that made it.
    const auto before = picture();
    OtherWorkstation other(data, c.held, false);
    ASSERT_TRUE(other.ready());
    boxes->calls.clear();
    // The period purge asks twice, before and after the year; the register purge uses only the
    // first answer.
    boxes->answers = {1, 1};
    Driver driver;
    typeCode(driver, "Zamolnik");
    if (c.purge == "period") typeYear(driver, "2025");
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(driver.finished()) << driver.report();
    other.leave();
    // shown() writes title, bar and text. This notice has no title, so the line begins with the
    // bar.
    EXPECT_EQ(shown("net"), (std::vector<std::string>{"|" + c.named}));
    EXPECT_EQ(boxes->count("message"), 0);
    EXPECT_EQ(boxes->count("waitOn"), 0);
    EXPECT_EQ(boxes->count("tone"), 0);
    EXPECT_TRUE(picture() == before) << "a file changed";
  }
}

TEST_F(PurgeTest, ATableTakenAfterTheCheckStopsTheRegisterPurgeWithoutItsClosingMessage) {
  standardFolder();
  const auto fees = rows("FINANS.DBF", kFee);
  std::unique_ptr<OtherWorkstation> other;
  // The hook takes the weapons table after the purge has found all its tables free, which the
  // check before the work cannot foresee. The pointer lives outside the lambda so that the table
  // stays held until leave().
  detail::setCheckedHook([&] { other = std::make_unique<OtherWorkstation>(data, "ORUZJE.DBF", false); });
  boxes->answers = {1};
  Driver driver;
  typeCode(driver, "Zamolnik");
  EXPECT_FALSE(BRISANJE_REGISTRA());
  EXPECT_TRUE(driver.finished()) << driver.report();
  ASSERT_TRUE(other && other->ready());
  other->leave();
  EXPECT_EQ(shown("net"), (std::vector<std::string>{"|ORUZJE.DBF"}));
  EXPECT_EQ(boxes->count("message"), 0);
  // The purge stopped at the weapons: the fee table was not touched; the window is enabled
  // and the wait window gone.
  EXPECT_EQ(rows("FINANS.DBF", kFee), fees);
  // As many wait windows were closed as opened, so the early return does not leave one standing.
  EXPECT_EQ(boxes->of("waitOff").size(), boxes->of("waitOn").size());
}

TEST_F(PurgeTest, NoToTheQuestionOrAWrongCodeChangesNothing) {
  standardFolder();
  const auto before = picture();
  for (bool yes : {false, true}) {
    boxes->calls.clear();
    boxes->answers = {yes ? 1 : 0};
    Driver driver;
    // On "no" the purge must not reach the code window, so no handler is registered for it. On
    // "yes" the lower-case word is typed, which the confirmation refuses.
    if (yes) typeCode(driver, "zamolnik");
    EXPECT_FALSE(BRISANJE_REGISTRA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(boxes->count("waitOn"), 0);
    EXPECT_EQ(boxes->count("message"), 0);
  }
  EXPECT_TRUE(picture() == before);
}

TEST_F(PurgeTest, PeriodPurgeDeletesTheYearsRowsExactlyAndPacksTheTable) {
  struct Case {
    std::string year;  // typed into the year box
    std::string asked;  // the year as the second question names it
    std::vector<FeeRow> fees;
    std::vector<std::string> left;
  };
  // In the first case the rows of 0002 and 0004 for 2025 are deleted, the marked row of 0003 goes
  // with the packing, and three rows remain. In the last, "25" becomes "  25" and removes only the
  // row stored that way; "25", "0025" and " 25 " differ as characters and stay, the last read back
  // as " 25" without its end blank.
  const Case cases[] = {
      {"2025", "2025",
       {{"0002", "2025"}, {"0002", "2026"}, {"0003", "2025", 0, true}, {"0003", "2026"}, {"0004", "2025"}},
       {"0001|2006", "0002|2026", "0003|2026"}},
      // No row of the year: nothing more goes, but the rows marked before are packed out.
      {"1999", "1999", {{"0002", "2025"}, {"0003", "2026", 0, true}}, {"0001|2006", "0002|2025"}},
      // The year is compared as its four characters, right-aligned.
      {"25", "  25", {{"0002", "  25"}, {"0002", "25"}, {"0002", "0025"}, {"0002", " 25 "}},
       {"0001|2006", "0002|25", "0002|0025", "0002| 25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("year " + c.year);
    // The tables are filled anew for each case, so no row left by one year's purge turns up in the
    // next case's result.
    fill({"0002", "0003", "0004"}, c.fees);
    boxes->answers = {1, 1};
    Driver driver;
    typeCode(driver, "Zamolnik");
    typeYear(driver, c.year);
    EXPECT_TRUE(BRISANJE_PERIODA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(rows("FINANS.DBF", kFee), c.left);
    const auto questions = boxes->of("yesno");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "Nepovratno brisanje sa Računa samo onih\rknjiženja koja pripadaju zadatom periodu\n");
    EXPECT_EQ(questions[1].text, "Brišu se članarine iz " + c.asked + " godine\n");
    EXPECT_EQ(questions[1].title, "Brisanje perioda");
    ASSERT_FALSE(boxes->of("waitOn").empty());
    EXPECT_EQ(boxes->of("waitOn")[0].text, "Brisanje perioda u toku");
    EXPECT_EQ(shown("message"), (std::vector<std::string>{"Brisanje perioda|KNJIŽENJA ČLANARINA ZA PERIOD OBRISANA"}));
    // The expected number of fee rows follows from the list itself: 3, 2 and 4 for the three
    // cases.
    EXPECT_EQ(wholeDataFolder(data, {{"FINANS.DBF", static_cast<long>(c.left.size())}, {"VIVUZ.DBF", 3}}), "");
  }
}

// One row left in the work copy is of another year and one of the purged year. The first must
// reach the fee table and stay; the second must be written back before the deletion, or it would
// return to the table after its year was purged.
TEST_F(PurgeTest, PeriodPurgeWritesBackWhatAFeeCardLeftBeforeItPacks) {
  standardFolder();
  leaveInWorkCopy("FINANS0.DBF", "0004", "2024");
  leaveInWorkCopy("FINANS0.DBF", "0004", "2025");
  boxes->answers = {1, 1};
  Driver driver;
  typeCode(driver, "Zamolnik");
  typeYear(driver, "2025");
  EXPECT_TRUE(BRISANJE_PERIODA());
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(rows("FINANS.DBF", kFee), (std::vector<std::string>{"0001|2006", "0002|2026", "0003|2026", "0004|2024"}));
  EXPECT_TRUE(rows("FINANS0.DBF", kFee).empty());
}

TEST_F(PurgeTest, PeriodPurgeEndsWithNothingOpenedOnACancelledYearOrANoToTheYear) {
  standardFolder();
  const auto before = picture();
  struct Case {
    std::string name;
    std::function<void(Driver&)> year;
    int answers;  // yes/no questions asked
  };
  // The count tells how far the purge got: 1 means it ended at the year box, where 0 is treated
  // like Esc, and 2 means the question naming the year was asked and refused.
  const Case cases[] = {
      {"year box left with Esc", [](Driver& d) { d.onWindow("GODINA", [](Window& w) { w.key(gui::key::Esc); }); }, 1},
      {"year 0", [](Driver& d) { typeYear(d, "0"); }, 1},
      {"no to the year", [](Driver& d) { typeYear(d, "2025"); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fee table is held elsewhere: an attempt to open it would show the notice.
    OtherWorkstation other(data, "FINANS.DBF", true);
    ASSERT_TRUE(other.ready());
    boxes->calls.clear();
    // Yes to the purge, then no to the year. The first two cases never get as far as the second
    // answer.
    boxes->answers = {1, 0};
    Driver driver;
    typeCode(driver, "Zamolnik");
    c.year(driver);
    EXPECT_FALSE(BRISANJE_PERIODA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(boxes->count("yesno"), c.answers);
    EXPECT_EQ(boxes->count("net"), 0);
    EXPECT_EQ(boxes->count("waitOn"), 0);
  }
  EXPECT_TRUE(picture() == before);
}

TEST_F(PurgeTest, DemoButtonExplainsAndChangesNothing) {
  standardFolder();
  const auto before = picture();
  // Either answer must leave the folder as it was; the button only shows its text.
  for (int answer : {0, 1}) {
    boxes->calls.clear();
    boxes->answers = {answer};
    DEMO_DBF();
    EXPECT_EQ(shown("question"),
              (std::vector<std::string>{
                  "DEMO DBF|Iz Databse VIVUZ.DBF koja služi kao demo DBF;uklanjaju se svi lični zaštićeni podaci "
                  "lovaca;a umesto njih se upisuju izmišljeni demo podaci; ;Pre ove operacije izvršiti arhiviranje "
                  "podataka;i sklanjanje podataka na eksterni mrdijum:; USB Flash Memorijsku karticu, USB drajv, CD...;"}));
  }
  EXPECT_TRUE(picture() == before);
}

TEST_F(PurgeTest, TheAnonymisersNameListAndReplacementName) {
  // The number picks the new surname from the list and the first name is kept: 2 gives MARKOVIĆ
  // JOVAN. With 3 and a list of one name that name is still used, while 5, above the 3 passed as
  // the next argument, leaves the name alone.
  EXPECT_EQ(FIME("PETROVIĆ JOVAN", 2, 3, {"A", "MARKOVIĆ", "C"}), "MARKOVIĆ JOVAN");
  EXPECT_EQ(FIME("PETROVIĆ", 3, 3, {"JANKOVIĆ"}), "JANKOVIĆ");
  EXPECT_EQ(FIME("PETROVIĆ JOVAN", 5, 3, {"A"}), "PETROVIĆ JOVAN");
  // With the desktop viewer set, the report is handed over to be opened, which is recorded as an
  // "open" call and counted at the end.
  ASSERT_TRUE(setSetting(cfg::kViewer, cfg::kViewerDesktop));
  STAMPAJ({"PETROVIĆ JOVAN", "ILIĆ ANA"}, {"MARKOVIĆ JOVAN", "JANKOVIĆ ANA"});
  const fs::path file = program / "TXT" / "IZVESTAJ.TXT";
  // The report is written in code page 1250, so it is converted before it is compared with the
  // literals here. Each hunter gives two lines under one number, the real name and the changed
  // one.
  EXPECT_EQ(linesAfterBreaks(fromCp1250(readBytes(file))),
            (std::vector<std::string>{"  1     PETROVIĆ JOVAN --- stvarno", "  1     MARKOVIĆ JOVAN --- izmenjeno",
                                      "  2     ILIĆ ANA --- stvarno", "  2     JANKOVIĆ ANA --- izmenjeno"}));
  EXPECT_EQ(boxes->count("open"), 1);
}

TEST_F(PurgeTest, AWorkCopyHeldThroughTheCreatorsStaysHeld) {
  standardFolder();
  auto open = [](const char* table, const char* alias) {
    db::OpenOptions ex;
    ex.alias = alias;
    ex.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(table, ex));
  };
  open("ORUZJE0.DBF", "ORUZJE0");
  open("PODSEK.DBF", "PODSEK");
  {
    // FINANS_CR closes the areas it finds open, except those a living KeepOpen names. PODSEK is
    // not named and is closed at once; ORUZJE0 lasts until the guard's block ends, and the second
    // FINANS_CR closes it.
    KeepOpen keep({"ORUZJE0"});
    ASSERT_TRUE(FINANS_CR());
    EXPECT_NE(db::area("ORUZJE0"), nullptr);
    EXPECT_EQ(db::area("PODSEK"), nullptr);
  }
  ASSERT_TRUE(FINANS_CR());
  EXPECT_EQ(db::area("ORUZJE0"), nullptr);
}
