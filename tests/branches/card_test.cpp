// The branch card: its edit lock, what OK, Esc, Cancel and the close box keep, the record lock,
// and the guide it writes to TXT/t.txt.
#include <QPushButton>

#include <fstream>

#include "branches/fixture.h"
#include "branches/register.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "support/bytes.h"
#include "support/workstation.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

// The driver's scripts are matched by window title, so this must name the same branch as
// openOn(7); branch 8 has a title ending in "08".
const std::string kCard7 = "KARTICA PODRUZNICE br. 07";

// The ways out of the card. All but CancelButton are expected to store the fields.
enum class Closing { OkButton, EscKey, EnterInLastField, CancelButton, CloseBox };

// Leaves the card by the given way. The card's call returns only once its window has closed, so
// every script has to end with one of these or its own press of a closing button.
void closeCard(Window& w, Closing how) {
  switch (how) {
    case Closing::OkButton: EXPECT_TRUE(w.press("OK")); break;
    case Closing::EscKey: w.key(gui::key::Esc); break;
    case Closing::EnterInLastField:
      // Gets count from 0: the branch name is 0 and section k is k, so 10 is section 10, the last
      // field, where Enter closes the card instead of moving on.
      w.focus(10);
      w.key(gui::key::Enter);
      break;
    case Closing::CancelButton: EXPECT_TRUE(w.press("Cancel")); break;
    case Closing::CloseBox: w.close(); break;
  }
}

// Every get of the card, enabled or not.
std::vector<bool> enabledGets(Window& w) {
  std::vector<bool> out;
  for (auto* g : w.dialog()->all<gui::Get>()) out.push_back(g->widget()->isEnabled());
  return out;
}

}  // namespace

TEST_F(BranchesTest, CardStoresWhatWasEnteredWhenClosedWithOkEscEnterOrTheCloseBox) {
  const Branch old = branch(7);
  for (Closing how : {Closing::OkButton, Closing::EscKey, Closing::EnterInLastField, Closing::CloseBox}) {
    SCOPED_TRACE(static_cast<int>(how));
    boxes->calls.clear();
    // Puts the three edited names back before each round. Without it the names stored by the first
    // way of closing would still be there, and a later way that stored nothing would pass.
    setBranch(7, {{"PODN_", old.podn}, {"SE01_", old.sections[0]}, {"SE10_", old.sections[9]}});
    db::WorkArea& a = openOn(7);
    Driver driver;
    // The script is registered before the call below, which runs the card and returns after it
    // closes. An ASSERT that fails in here ends only this lambda, not the test.
    driver.onWindow(kCard7, [&](Window& w) {
      std::vector<std::string> labels;
      for (auto* g : w.dialog()->all<gui::Get>()) labels.push_back(g->labelText());
      ASSERT_EQ(labels.size(), 11u);
      EXPECT_EQ(labels.front(), "Naziv podruznice");
      EXPECT_EQ(labels.back(), "Naziv sekcije 10");
      EXPECT_EQ(trim(w.getText(0)), trim(old.podn));
      // Read-only until "Izmena"; then every field takes input, from section 01 on.
      EXPECT_EQ(enabledGets(w), std::vector<bool>(11, false));
      // A refused type returns false; the field is still read-only at this point.
      EXPECT_FALSE(w.type("Naziv podruznice", "NE"));
      EXPECT_TRUE(w.press("&Izmena"));
      EXPECT_EQ(enabledGets(w), std::vector<bool>(11, true));
      // Index 1 is section 01: the focus skips the branch name at index 0.
      EXPECT_EQ(w.dialog()->focusElement(), w.dialog()->all<gui::Get>()[1]);
      EXPECT_TRUE(w.type("Naziv podruznice", "Čačak"));
      EXPECT_TRUE(w.type("Naziv sekcije 01", "Žabari"));
      EXPECT_TRUE(w.type("Naziv sekcije 10", "ABCDEFGHIJKLMNOPQ"));  // 15 characters fit
      EXPECT_EQ(w.getText(10), "ABCDEFGHIJKLMNO");
      EXPECT_EQ(w.message(), "Unos je predugačak za polje");  // P and Q, each with the tone
      closeCard(w, how);
    });
    EXPECT_EQ(VIVUZ_KARTICA_PODRUZNICE(), 0);
    EXPECT_TRUE(driver.finished()) << driver.report();
    // The area stays selected on the branch, and its lock is released.
    EXPECT_EQ(db::current(), &a);
    EXPECT_EQ(a.recNo(), 7);
    EXPECT_FALSE(a.isLocked(7));
    // The next round's setBranch asks for the table exclusively, so this shared area has to be
    // closed first.
    db::closeArea("SIFARNIK");

    const Branch now = branch(7);
    // The table hands fields back filled with blanks to their width of 15, hence padR. The cut
    // name for section 10 is 15 letters already and needs none.
    EXPECT_EQ(now.podn, padR("Čačak", 15));
    EXPECT_EQ(now.sections[0], padR("Žabari", 15));
    EXPECT_EQ(now.sections[9], "ABCDEFGHIJKLMNO");
    // Sections 02 to 09, which nobody typed in, must come through unchanged: the range drops the
    // first and the last of the ten.
    EXPECT_EQ(std::vector<std::string>(now.sections.begin() + 1, now.sections.end() - 1),
              std::vector<std::string>(old.sections.begin() + 1, old.sections.end() - 1));
    EXPECT_EQ(now.podb, "07");
    // Two calls in all, and both are tones, so no other box came up while typing or storing.
    ASSERT_EQ(boxes->calls.size(), 2u);
    EXPECT_EQ(boxes->count("tone"), 2);
  }
}

TEST_F(BranchesTest, CardUpAndDownMoveBetweenTheNamesSoTheBranchNameGoesWhereItBelongs) {
  const Branch old = branch(7);
  db::WorkArea& a = openOn(7);
  Driver driver;
  driver.onWindow(kCard7, [&](Window& w) {
    EXPECT_TRUE(w.press("&Izmena"));
    ASSERT_EQ(w.focusedGet(), 1);  // "Naziv sekcije 01", as the card's guide has it
    w.pressKey(Qt::Key_Up);
    EXPECT_EQ(w.focusedGet(), 0);
    w.pressKey(Qt::Key_Up);  // the first field stays put
    EXPECT_EQ(w.focusedGet(), 0);
    w.pressKey(Qt::Key_End);
    // Fifteen is the field's full width, so from its end this empties it whatever name branch 7
    // started with.
    for (int i = 0; i < 15; ++i) w.pressKey(Qt::Key_Backspace);
    w.typeKeys("Novi Beograd");
    // Ten steps lead from get 0 to get 10; the two extra ones show that Down stops at the last
    // field.
    for (int i = 0; i < 12; ++i) w.pressKey(Qt::Key_Down);
    EXPECT_EQ(w.focusedGet(), 10);  // and the last
    w.pressKey(Qt::Key_Up);
    EXPECT_EQ(w.focusedGet(), 9);
    EXPECT_TRUE(w.press("OK"));
  });
  VIVUZ_KARTICA_PODRUZNICE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(a.recNo(), 7);
  db::closeArea("SIFARNIK");
  const Branch now = branch(7);
  EXPECT_EQ(now.podn, padR("Novi Beograd", 15));
  // Had Up not moved the focus, "Novi Beograd" would have landed in section 01 and shown up here.
  EXPECT_EQ(now.sections, old.sections);
}

TEST_F(BranchesTest, CardNamesRetypedAreStoredAsTypedHoweverTheFieldWasReached) {
  // "Izmena" puts the user in section 01, Up takes him to the branch's name, Enter and Down to
  // the next sections: what he types there replaces the name it shows.
  setBranch(7, {{"PODN_", "OBRENOVAC"}, {"SE01_", "ZVEČKA"}, {"SE02_", "STUBLINE"}, {"SE03_", "GRABOVAC"}});
  openOn(7);
  Driver driver;
  driver.onWindow(kCard7, [&](Window& w) {
    EXPECT_TRUE(w.press("&Izmena"));
    w.typeKeys("ZVECKA 2");
    w.pressKey(Qt::Key_Up);
    w.typeKeys("OBRENOVAC");
    // Passes through section 01 again without typing: the first Down goes from get 0 to 1, the
    // second to 2. "ZVECKA 2", typed there earlier, must survive the visit.
    w.pressKey(Qt::Key_Down);
    w.pressKey(Qt::Key_Down);
    w.typeKeys("STUBLINE 2");
    w.key(gui::key::Enter);
    w.typeKeys("GRABOVAC 2");
    EXPECT_TRUE(w.press("OK"));
  });
  VIVUZ_KARTICA_PODRUZNICE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  db::closeArea("SIFARNIK");
  const Branch now = branch(7);
  // The same name was typed over itself. Had the keys been added behind the old text, the 15
  // places would hold "OBRENOVACOBRENO".
  EXPECT_EQ(now.podn, padR("OBRENOVAC", 15));
  EXPECT_EQ(now.sections[0], padR("ZVECKA 2", 15));
  EXPECT_EQ(now.sections[1], padR("STUBLINE 2", 15));
  EXPECT_EQ(now.sections[2], padR("GRABOVAC 2", 15));
}

TEST_F(BranchesTest, CardButtonsShowTheirCaptionsWhole) {
  openOn(7);
  Driver driver;
  driver.onWindow(kCard7, [&](Window& w) {
    for (auto* b : w.dialog()->all<gui::PushButton>()) {
      auto* button = qobject_cast<QPushButton*>(b->widget());
      ASSERT_NE(button, nullptr);
      SCOPED_TRACE(b->text());
      // An icon takes its width plus a gap of 4, and the check adds 8 for the edges: a 16 wide
      // icon beside a caption of 50 needs a button of at least 78.
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
      EXPECT_GE(button->width(), QFontMetrics(button->font()).horizontalAdvance(QString::fromStdString(b->text())) + icon + 8);
      EXPECT_LE(button->geometry().right(), w.widget()->width());
    }
    EXPECT_TRUE(w.press("Cancel"));
  });
  VIVUZ_KARTICA_PODRUZNICE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  db::closeArea("SIFARNIK");
}

TEST_F(BranchesTest, CardCancelledStoresNothingEvenFieldsAlreadyLeft) {
  const std::string before = readBytes(file("PODSEK.DBF"));
  for (Closing how : {Closing::CancelButton}) {
    SCOPED_TRACE(static_cast<int>(how));
    db::WorkArea& a = openOn(7);
    Driver driver;
    driver.onWindow(kCard7, [&](Window& w) {
      EXPECT_TRUE(w.press("Izmena"));
      // Each field is left after its edit, so the card has taken it.
      EXPECT_TRUE(w.type("Naziv podruznice", "NOVO"));
      EXPECT_TRUE(w.focus(1));
      EXPECT_TRUE(w.type("Naziv sekcije 01", "PRVA"));
      EXPECT_TRUE(w.focus(2));
      EXPECT_TRUE(w.type("Naziv sekcije 02", "DRUGA"));
      w.key(gui::key::Enter);
      // Enter in section 02 has moved on to section 03, so all three edited fields have been left
      // before the card is cancelled.
      EXPECT_EQ(w.dialog()->focusElement(), w.dialog()->all<gui::Get>()[3]);
      closeCard(w, how);
    });
    EXPECT_EQ(VIVUZ_KARTICA_PODRUZNICE(), 0);
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_FALSE(a.isLocked(7));
    db::closeArea("SIFARNIK");
    // Compares the whole file, after the area is closed, so a change to any record or to the
    // header would show.
    EXPECT_EQ(readBytes(file("PODSEK.DBF")), before);
  }
  EXPECT_TRUE(boxes->calls.empty());
}

TEST_F(BranchesTest, CardKeepsTheUserInAFieldTheTableCannotHold) {
  const std::string before = readBytes(file("PODSEK.DBF"));
  openOn(7);
  Driver driver;
  driver.onWindow(kCard7, [&](Window& w) {
    EXPECT_TRUE(w.press("Izmena"));
    EXPECT_TRUE(w.type("Naziv sekcije 03", "Tokio 東京"));
    // The press itself succeeds, and typing the name did too: the refusal comes only when the card
    // tries to store it.
    EXPECT_TRUE(w.press("OK"));
    // Still open, in that field, and told why.
    EXPECT_EQ(w.dialog()->focusElement(), w.dialog()->all<gui::Get>()[3]);
    ASSERT_EQ(boxes->count("error"), 1);
    EXPECT_EQ(boxes->of("error")[0].title, "Naziv sekcije 03");
    EXPECT_TRUE(w.press("Cancel"));
  });
  VIVUZ_KARTICA_PODRUZNICE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  db::closeArea("SIFARNIK");
  EXPECT_EQ(readBytes(file("PODSEK.DBF")), before);
}

TEST_F(BranchesTest, CardOnABranchLockedElsewhereOpensNoWindow) {
  const std::string before = readBytes(file("PODSEK.DBF"));
  // The other side opens the table shared and locks just record 7, so openOn below can still open
  // the table and only the card's own lock fails. It stays in scope to the end of the test, past
  // the opening of branch 8.
  OtherWorkstation other(dir.path(), [] {
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    if (!db::use("PODSEK.DBF", o)) return false;
    return db::current()->goTo(7).isOk() && db::current()->rlock().isOk();
  });
  ASSERT_TRUE(other.ready());
  db::WorkArea& a = openOn(7);
  {
    Driver driver;  // any window would be a problem
    EXPECT_EQ(VIVUZ_KARTICA_PODRUZNICE(), 0);
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
  // shown joins title and text with a bar, so a lone "|" is one "net" box with neither.
  EXPECT_EQ(shown("net"), std::vector<std::string>{"|"});
  EXPECT_EQ(boxes->calls.size(), 1u);
  EXPECT_EQ(db::current(), &a);
  EXPECT_EQ(a.recNo(), 7);
  // Another branch opens as usual.
  ASSERT_TRUE(a.goTo(8).isOk());
  Driver driver;
  driver.onWindow("KARTICA PODRUZNICE br. 08", [](Window& w) { w.press("Cancel"); });
  VIVUZ_KARTICA_PODRUZNICE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  db::closeArea("SIFARNIK");
  EXPECT_EQ(readBytes(file("PODSEK.DBF")), before);
}

TEST_F(BranchesTest, CardHelpWritesItsGuideIntoAFolderItMakes) {
  const std::string golden = readBytes(fs::path(VIVUZ_SOURCE_DIR) / "tests/fixtures/branches/card_guide.txt");
  // Checks the fixture first: if its bytes changed, say through converted line endings, the
  // failure appears here and not as a wrong guide.
  ASSERT_EQ(golden.size(), 1773u);
  // The folder must be absent at the start, or finding the file later would not prove that the
  // card made it.
  ASSERT_FALSE(fs::exists(program() / "TXT"));
  std::vector<std::string> written;
  openOn(7);
  Driver driver;
  driver.onWindow(kCard7, [&](Window& w) {
    for (int i = 0; i < 2; ++i) {
      // Each Help opens a viewer while the card is still open, so its script is registered inside
      // the card's, once per press. The second press finds t.txt already there and must replace
      // it: appending would give 3546 bytes.
      driver.onWindow("t.txt", [](Window& v) { v.close(); });
      EXPECT_TRUE(w.press("&Help"));
      written.push_back(readBytes(program() / "TXT" / "t.txt"));
    }
    w.press("Cancel");
  });
  VIVUZ_KARTICA_PODRUZNICE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(written, std::vector<std::string>(2, golden));
  EXPECT_EQ(driver.seen(), (std::vector<std::string>{kCard7, "t.txt", "t.txt"}));
  EXPECT_TRUE(boxes->calls.empty());
}

TEST_F(BranchesTest, CardHelpThatCannotBeWrittenIsReportedAndShowsNoOldGuide) {
  struct Case {
    std::string what;
    std::function<void()> spoil;
  };
  const fs::path txt = program() / "TXT";
  const Case cases[] = {
      {"TXT is a file", [&] { std::ofstream(txt) << "x"; }},
      {"t.txt is a folder", [&] {
         // The folder is given something inside, so it cannot be cleared away like an empty one to
         // make room for the file.
         fs::create_directories(txt / "t.txt" / "unutra");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, be it file or folder; the second case could not make its
    // folders under a TXT that is a file.
    fs::remove_all(txt);
    c.spoil();
    boxes->calls.clear();
    openOn(7);
    Driver driver;  // a viewer window would be a problem
    driver.onWindow(kCard7, [&](Window& w) {
      EXPECT_TRUE(w.press("&Help"));
      w.press("Cancel");
    });
    VIVUZ_KARTICA_PODRUZNICE();
    EXPECT_TRUE(driver.finished()) << driver.report();
    // Closed before the ASSERT, as the next case opens the table under the same alias.
    db::closeArea("SIFARNIK");
    ASSERT_EQ(boxes->count("error"), 1);
    EXPECT_EQ(boxes->of("error")[0].title, "KARTICA PODRUZNICE");
    EXPECT_NE(boxes->of("error")[0].text.find("TXT"), std::string::npos);
    // Only the card was seen: after a failed write no viewer may open.
    EXPECT_EQ(driver.seen(), std::vector<std::string>{kCard7});
  }
}
