// The GUI kit, driven the way a person uses a window: typing into fields, pressing buttons and
// keys, choosing menu items and answering nested windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <QTabWidget>

#include "platform/gui/kit.h"
#include "platform/gui/pictures.h"
#include "support/font_setups.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using namespace vivuz::gui;
using test::Driver;
using test::Window;

namespace {

// Runs a dialog with the steps for it; returns how its read ended.
int run(Dialog& dlg, std::function<void(Window&)> steps, Driver& driver) {
  // The steps have to be registered before the read starts. read() blocks until the dialog closes,
  // and a window that opens with no steps waiting is closed at once and reported as unexpected.
  driver.onWindow(dlg.titleText(), std::move(steps));
  return dlg.read();
}

}  // namespace

// Each row builds its own driver and dialog, so nothing typed in one case carries over to the
// next. The length of the value on entry sets the width of the field, and the stored result is
// padded back to that width.
TEST(KitGet, TypedTextComesBackPaddedToTheField) {
  struct Case {
    std::string initial, picture, typed, expected;
  };
  // In the "9999" row, "1a2" goes in one character at a time: 1 is taken, a is refused, 2 lands in
  // the next position, and the result "12" is padded with two blanks to the four characters of the
  // initial value.
  const Case cases[] = {
      {"    ", "", "12", "12  "},
      {"    ", "XXXX", "123456", "1234"},  // never more than the field takes
      {"    ", "!!!!", "ab", "AB  "},      // "!" turns letters to upper case
      {"    ", "9999", "1a2", "12  "},     // a letter has no place in a digit position
      {"      ", "AAAAAA", "x1y", "xy    "},
      {"    ", "", "", "    "},            // Enter without typing leaves the value
      {"", "", "abc", ""},                   // an empty value gives a field that takes nothing
      {"     ", "", "šđčć", "šđčć "},         // lengths count characters, not bytes
      {"AB  ", "", "", "AB  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\" into \"" + c.initial + "\" picture " + c.picture);
    // The dialog writes into the bound variable, so the row's constant text is copied first. The
    // copy is declared before the dialog and therefore outlives it.
    std::string var = c.initial;
    Driver driver;
    Dialog dlg("UNOS");
    auto& g = dlg.get(1, 1).bind(var);
    // Rows with an empty picture leave the call out, which tests a field that never had a picture
    // rather than one given an empty picture.
    if (!c.picture.empty()) g.picture(c.picture);
    int how = run(dlg, [&](Window& w) {
      // A failing ASSERT_TRUE returns from this lambda, not from the test. The window would then
      // still be open, and the driver closes such a window and lists it as a problem, so the read
      // cannot hang.
      ASSERT_TRUE(w.type(0, c.typed));
      w.key(key::Enter);  // the only field: Enter ends the read
    }, driver);
    EXPECT_EQ(how, kKept);
    EXPECT_EQ(var, c.expected);
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

// Four fields, each bound to a variable of another kind or picture, are filled in one read. The
// indexes passed to the steps count the fields from 0 in the order they were created, and Enter on
// the last one ends the read.
TEST(KitGet, NumbersDatesAndLogicalsAreStoredInTheirOwnType) {
  double amount = 0, count = 5;
  Date date;
  bool paid = false;
  Driver driver;
  Dialog dlg("VRSTE");
  dlg.get(1, 1).bind(amount).picture("9999.99");
  dlg.get(2, 1).bind(count).picture("999");
  dlg.get(3, 1).bind(date);
  dlg.get(4, 1).bind(paid);
  int how = run(dlg, [&](Window& w) {
    // The number 5 under the three-digit picture reads back as "5", without the blanks that would
    // fill the picture.
    EXPECT_EQ(w.getText(1), "5");
    w.type(0, "12.5");
    w.key(key::Enter);
    // The minus sign and the 7 are accepted under "999" and the x is dropped, so -7 is stored.
    w.type(1, "-7x");  // the letter is refused
    w.key(key::Enter);
    // The digits go in as day, month and year with no separators: 15, 03, 2024 becomes 15 March
    // 2024.
    w.type(2, "15032024");
    w.key(key::Enter);
    w.type(3, "t");
    w.key(key::Enter);
  }, driver);
  EXPECT_EQ(how, kKept);
  EXPECT_DOUBLE_EQ(amount, 12.5);
  EXPECT_DOUBLE_EQ(count, -7);
  EXPECT_EQ(date, Date::fromYmd(2024, 3, 15));
  EXPECT_TRUE(paid);
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// 31 February has the right shape but is not a real day, so the check happens when the field is
// left with Enter and not while the digits are typed.
TEST(KitGet, AnImpossibleDateIsRefusedWithTheErrorTone) {
  // The scripted services stand in for the real message boxes and sounds while this object lives,
  // and they count the calls, which is how the tone can be checked below.
  ScopedScriptedServices boxes;
  Date date = Date::fromYmd(2020, 1, 2);
  Driver driver;
  Dialog dlg("DATUM");
  dlg.get(1, 1).bind(date);
  int how = run(dlg, [&](Window& w) {
    w.type(0, "31022024");
    w.key(key::Enter);  // refused: the window stays, the field keeps the text
    EXPECT_TRUE(dlg.isOpen());
    // The refused text is shown with the separators added to the digits typed, so the user can
    // correct it in place.
    EXPECT_EQ(w.getText(0), "31.02.2024");
    // The refused Enter left the window open, so the steps must close it themselves. Esc drops the
    // bad text and the variable keeps the date it had before.
    w.key(key::Esc);
  }, driver);
  EXPECT_EQ(how, kAborted);
  EXPECT_EQ(date, Date::fromYmd(2020, 1, 2));
  // Exactly one tone means the refused Enter sounded and the Esc that followed did not.
  EXPECT_EQ(boxes->count("tone"), 1);
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// An aborted read is not a rollback. The first field was stored when Enter left it and keeps "11
// ", while the second is lost because nothing had stored it yet.
TEST(KitGet, EscAndTheCloseBoxLoseOnlyTheFieldBeingTyped) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Esc");
    std::string first = "    ", second = "    ";
    Driver driver;
    Dialog dlg("DVA");
    dlg.get(1, 1).bind(first);
    dlg.get(2, 1).bind(second);
    int how = run(dlg, [&](Window& w) {
      w.type(0, "11");
      w.key(key::Enter);  // stored, on to the second field
      w.type(1, "22");
      if (closeBox) w.close();
      else w.key(key::Esc);
    }, driver);
    EXPECT_EQ(how, kAborted);
    EXPECT_EQ(first, "11  ");
    EXPECT_EQ(second, "    ");
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

// The steps walk through the life of a typed value: held by the field while typing, checked and
// stored when the focus leaves, and stored by a close that keeps changes.
TEST(KitGet, LeavingAFieldStoresItAfterItsValidCheck) {
  std::string name = "     ", code = "  ";
  int changes = 0;
  Driver driver;
  Dialog dlg("POLJA");
  dlg.get(1, 1).label("Ime ").bind(name).changed([&] { ++changes; });
  // The check receives the candidate value as a variant. std::get throws if the type asked for is
  // not the one held, so the type here has to match the bound variable, a string.
  dlg.get(2, 1).label("Šifra ").bind(code).valid([](const Get::Value& v) {
    return std::get<std::string>(v) != "00";
  });
  dlg.button(4, 1, "~Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  run(dlg, [&](Window& w) {
    w.type("Ime", "Ana");
    EXPECT_EQ(name, "     ");  // still being typed
    w.focus(1);                // leaving the field stores it
    EXPECT_EQ(name, "Ana  ");
    EXPECT_EQ(changes, 1);
    w.type("Šifra", "00");
    // The attempt to leave runs the check on "00", which returns false, so the variable still
    // holds its two blanks.
    w.focus(0);  // refused by the valid check
    EXPECT_EQ(code, "  ");
    // Typing replaces the refused text. Had it been appended, the two-character field would still
    // hold "00" and the close below could not have stored "07".
    w.type(1, "07");
    w.key(key::Esc);  // the exit button: closing keeps the field being typed
  }, driver);
  EXPECT_EQ(code, "07");
  // The count stays at 1: the later attempt to move back to this field and the final close left
  // its value as it was, and the second field has no change callback.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// Hiding is a matter of display. The driver still reads the real text from the field, and the
// stored value is padded to eight characters like any other text.
TEST(KitGet, APasswordFieldHidesTheTextButStoresIt) {
  std::string secret = "        ";
  Driver driver;
  Dialog dlg("LOZINKA");
  dlg.get(1, 1).bind(secret).password();
  run(dlg, [&](Window& w) {
    w.type(0, "tajna");
    EXPECT_EQ(w.getText(0), "tajna");
    // The echo mode is checked on the Qt line edit itself, since the text read through the driver
    // looks the same for hidden and plain fields.
    EXPECT_EQ(dlg.all<Get>()[0]->edit()->echoMode(), QLineEdit::Password);
    w.key(key::Enter);
  }, driver);
  EXPECT_EQ(secret, "tajna   ");
}

// Six buttons cover the ways a key can find its target: an explicit hot key, an access letter from
// the caption alone, a disabled button, and picture buttons that have no caption to take a letter
// from.
TEST(KitKeys, HotKeysAndAccessLettersReachTheirButtonsFromAnywhere) {
  std::vector<std::string> log;
  std::string field = "     ";
  Driver driver;
  Dialog dlg("TASTERI");
  dlg.get(0, 1).bind(field);
  auto& bar = dlg.toolbar(2, 1);
  bar.button("~Kartica").hotKey(key::letter('K')).action([&] { log.push_back("kartica"); });
  // No hot key is set here, so the letter B can reach this button only through the marker in its
  // caption.
  bar.button("~Briši sa spiska").action([&] { log.push_back("brisi"); });
  // This button has both a marker and a hot key for D but is disabled, and the table expects D to
  // do nothing.
  bar.button("~Dodaj u spisak").hotKey(key::letter('D')).enabled(false).action([&] { log.push_back("dodaj"); });
  bar.button("ka~rton lovca").hotKey(key::letter('R')).action([&] { log.push_back("karton"); });
  bar.button("").picture(1003).hotKey(key::F1).action([&] { log.push_back("help"); });
  bar.button("").picture(15).hotKey(key::Esc).action([&] {
    log.push_back("izlaz");
    dlg.closeKeepingChanges();
  });
  struct Case {
    int key;
    std::string expect;  // "" = nothing happens
  };
  // Q belongs to no button and D to a disabled one. Both must leave the log empty, and neither may
  // end up as text in the field being typed.
  const Case cases[] = {
      {key::letter('K'), "kartica"}, {key::letter('B'), "brisi"}, {key::letter('D'), ""},
      {key::letter('R'), "karton"},  {key::F1, "help"},          {key::letter('Q'), ""},
  };
  int how = run(dlg, [&](Window& w) {
    w.type(0, "ab");  // keys work while a field is being typed in, and do not disturb it
    for (const auto& c : cases) {
      // The log is emptied before each key, so the comparison also catches a key that fires its
      // button twice or fires another one as well.
      log.clear();
      w.key(c.key);
      EXPECT_EQ(log, c.expect.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expect})
          << "key " << c.key;
    }
    EXPECT_EQ(w.getText(0), "ab");
    // The hot keys ran their actions without storing the field, so the variable is still blank
    // until the close.
    EXPECT_EQ(field, "     ");
    log.clear();
    w.key(key::Esc);
  }, driver);
  EXPECT_EQ(how, kKept);
  EXPECT_EQ(log, std::vector<std::string>{"izlaz"});
  EXPECT_EQ(field, "ab   ");  // closing keeping changes stored the field being typed
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// Buttons without a caption cannot be found by text, so the driver looks them up by tooltip or id.
// The press calls return false for a name that is not there and for a disabled button.
TEST(KitDriver, PictureOnlyButtonsArePressedByTooltipOrId) {
  std::vector<std::string> log;
  Driver driver;
  Dialog dlg("SLIKE");
  auto& bar = dlg.toolbar(1, 1);
  bar.button("").picture(1003).tooltip("Pomoć;F1").action([&] { log.push_back("help"); });
  bar.button("").picture(15).id("izlaz").action([&] { log.push_back("izlaz"); });
  bar.button("").picture(16).tooltip("Zabranjeno").enabled(false).action([&] { log.push_back("x"); });
  run(dlg, [&](Window& w) {
    EXPECT_TRUE(w.pressTip("Pomoć;F1"));
    // The semicolon marks a line break in the tooltip, and a blank in its place finds the same
    // button. That is why "help" appears twice in the log.
    EXPECT_TRUE(w.pressTip("Pomoć F1"));
    EXPECT_FALSE(w.pressTip("Zabranjeno"));
    EXPECT_FALSE(w.pressTip("Nema"));
    EXPECT_FALSE(w.pressId("nema"));
    EXPECT_TRUE(w.pressId("izlaz"));
    w.close();
  }, driver);
  EXPECT_EQ(log, (std::vector<std::string>{"help", "help", "izlaz"}));
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// All three pages carry a button with the same F1 hot key, so the key alone does not decide which
// one runs: the page in front does. The log of page numbers shows which button answered.
TEST(KitKeys, HotKeyOfTheFrontTabPageWinsAndAccessLettersTurnPages) {
  std::vector<int> helped;
  Driver driver;
  Dialog dlg("KARTICA");
  auto& p1 = dlg.tabPage(0, 0, "&Adresa").size(80, 16);
  auto& p2 = dlg.tabPage(0, 0, "&Status").after(p1);
  auto& p3 = dlg.tabPage(0, 0, "Oružj~e").after(p2);
  int n = 0;
  for (TabPage* p : {&p1, &p2, &p3}) {
    ++n;
    dlg.say(2, 2, "STRANA " + std::to_string(n)).parent(*p);
    // The page number is captured by value because the loop goes on changing it. Captured by
    // reference, all three buttons would log 3.
    dlg.button(13, 64).parent(*p).picture(1003).size(6.5, 2.4).hotKey(key::F1).action([&helped, n] {
      helped.push_back(n);
    });
  }
  dlg.button(16, 1).picture(15).size(9, 2).hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  run(dlg, [&](Window& w) {
    EXPECT_TRUE(p1.isFront());
    w.key(key::F1);
    w.key(key::letter('S'));  // Alt+S
    EXPECT_TRUE(p2.isFront());
    w.key(key::F1);
    w.key(key::letter('E'));
    EXPECT_TRUE(p3.isFront());
    w.key(key::F1);
    EXPECT_TRUE(w.showPage("Adresa"));
    w.key(key::F1);
    w.key(key::Esc);
  }, driver);
  // The first three entries come from F1 on each page in turn, and the last 1 from F1 after going
  // back to the first page.
  EXPECT_EQ(helped, (std::vector<int>{1, 2, 3, 1}));
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// Conditions and computed captions are functions that the kit calls again on a refresh. Changing a
// variable they read has no effect on the screen until then.
TEST(KitRefresh, EnableAndShowConditionsAndCaptionsFollowARefresh) {
  bool on = false;
  int count = 3;
  Driver driver;
  Dialog dlg("Vivuz Registar");
  dlg.icon(203);
  // The two pictures lie on the same spot with opposite conditions, so one of them shows at a time
  // and the pair acts as an on and off sign.
  dlg.picture(0, 0, 200).pixels().size(32, 32).visible([&] { return on; });
  dlg.picture(0, 0, 100).pixels().size(32, 32).visible([&] { return !on; });
  auto& box = dlg.groupBox(2.2, 0, "Registar lovaca i članarine").size(32, 18.5);
  // The refresh after the toggle makes the other elements follow: the enabled state of the button
  // below and the choice between the two pictures.
  dlg.button(1, 1, "REGISTAR LOVACA;ON-OFF").parent(box).size(30, 3).font("10.HelvBold").action([&] {
    on = !on;
    dlg.refresh();
  });
  dlg.button(4, 1, "Registar Podružnica").parent(box).size(30, 2).enabled([&] { return on; });
  dlg.button(6, 1).parent(box).size(30, 2).caption([&] { return "Ukupno Lovaca;" + std::to_string(count); });
  dlg.say(8, 1).parent(box).caption([&] { return "Lovaca: " + std::to_string(count); });
  dlg.button(16, 16, "Izlaz").parent(box).size(15, 2).hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  run(dlg, [&](Window& w) {
    EXPECT_FALSE(w.isEnabled("Registar Podružnica"));
    // A press on a disabled button reports false and does not run it, as it would be for a person
    // clicking there.
    EXPECT_FALSE(w.press("Registar Podružnica"));
    EXPECT_EQ(w.visiblePictures(), std::vector<int>{100});
    ASSERT_TRUE(w.press("REGISTAR LOVACA;ON-OFF"));
    EXPECT_TRUE(w.isEnabled("Registar Podružnica"));
    EXPECT_EQ(w.visiblePictures(), std::vector<int>{200});
    count = 4;
    EXPECT_TRUE(w.isVisible("Ukupno Lovaca;3"));  // not refreshed yet
    // This second press turns the flag off again, and the refresh in its action also brings in the
    // new count, so the captions now show 4.
    ASSERT_TRUE(w.press("REGISTAR LOVACA\nON-OFF"));  // either way of writing the break
    EXPECT_FALSE(w.isEnabled("Registar Podružnica"));
    EXPECT_EQ(w.visiblePictures(), std::vector<int>{100});
    EXPECT_TRUE(w.isVisible("Ukupno Lovaca;4"));
    EXPECT_EQ(w.labels(), std::vector<std::string>{"Lovaca: 4"});
    w.key(key::Esc);
  }, driver);
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// The inner read runs inside the outer button's action, which itself runs inside the outer read.
// The driver therefore answers a window within a window, and the checks follow the owner window
// down to the inner dialog and back.
TEST(KitWindows, NestedWindowsAreAnsweredAndTheWindowBelowTakesOverAgain) {
  ScopedScriptedServices boxes;
  // The queue holds the button number the alert box will return, and it ends up in the alert
  // variable at the end of the test.
  boxes->answers = {2};
  Driver driver;
  Dialog outer("SPOLJA");
  outer.onCreate([](Dialog& d) { setAppWindow(&d); });
  Dialog* ownerAfterInner = nullptr;
  int alert = -1;
  outer.button(1, 1, "~Otvori").action([&] {
    Dialog inner("UNUTRA");
    inner.onCreate([](Dialog& d) { setAppWindow(&d); });
    inner.button(1, 1, "~Poruka").action([&] {
      C_GRESKA("Nema;ga", "NEMA");
      alert = ALERTBOX("Izlaz iz programa", {"  DA  ", "  Ne  "}, "Exit", 15);
    });
    inner.button(3, 1, "Izlaz").hotKey(key::Esc).action([&] { inner.closeKeepingChanges(); });
    inner.read();
    // This is recorded right after the inner read returns, while the inner dialog object still
    // exists. The owner must therefore be restored by the end of the read and not by the
    // destructor.
    ownerAfterInner = appWindow();
  });
  outer.button(3, 1, "Izlaz").hotKey(key::Esc).action([&] { outer.closeKeepingChanges(); });
  // Windows are expected in the order they are registered, so the outer one comes first even
  // though its steps finish last.
  driver.onWindow("SPOLJA", [&](Window& w) {
    EXPECT_EQ(appWindow(), &outer);
    // The press does not return until the inner dialog has been answered and closed, so the lines
    // after it already see the state after the nested window.
    ASSERT_TRUE(w.press("Otvori"));
    EXPECT_EQ(ownerAfterInner, &outer);
    EXPECT_EQ(driver.top().title(), "SPOLJA");
    // Window activation arrives as an event, so the queue must run before the active window is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(outer.window()->isActiveWindow());
    w.key(key::Esc);
  });
  driver.onWindow("UNUTRA", [&](Window& w) {
    EXPECT_EQ(appWindow()->titleText(), "UNUTRA");
    EXPECT_EQ(openDialogs().size(), 2u);
    w.press("~Poruka");
    w.key(key::Esc);
  });
  EXPECT_EQ(outer.read(), kKept);
  EXPECT_EQ(driver.seen(), (std::vector<std::string>{"SPOLJA", "UNUTRA"}));
  EXPECT_TRUE(driver.finished()) << driver.report();
  // The scripted boxes record what was shown, and answer from their queue.
  ASSERT_EQ(boxes->calls.size(), 2u);
  EXPECT_EQ(boxes->calls[0].kind, "error");
  EXPECT_EQ(boxes->calls[0].text, "Nema;ga");
  EXPECT_EQ(boxes->calls[0].title, "NEMA");
  EXPECT_EQ(boxes->calls[1].kind, "alert");
  EXPECT_EQ(boxes->calls[1].title, "Exit");
  // The extra list holds the button captions with their blanks kept, followed by the number
  // argument turned into text.
  EXPECT_EQ(boxes->calls[1].extra, (std::vector<std::string>{"  DA  ", "  Ne  ", "15"}));
  EXPECT_EQ(alert, 2);
  EXPECT_TRUE(openDialogs().empty());
}

// A window without matching steps must not hang the test run, because a read with nobody to answer
// it would wait forever. The driver aborts it and notes a problem. driver.finished() is not
// checked here since problems are the expected result.
TEST(KitWindows, TheDriverClosesAndReportsWindowsNobodyExpected) {
  Driver driver;
  Dialog stray("NEOCEKIVAN");
  EXPECT_EQ(stray.read(), kAborted);  // closed at once instead of blocking the test
  driver.onWindow("PRVI", [](Window&) {});
  Dialog other("DRUGI");
  EXPECT_EQ(other.read(), kAborted);
  Dialog open("PRVI");
  driver.onWindow("PRVI", [](Window&) {});  // steps that leave the window open
  EXPECT_EQ(open.read(), kAborted);
  // The indexing below needs three entries, so a wrong count must stop the test here.
  ASSERT_EQ(driver.problems().size(), 3u);
  EXPECT_NE(driver.problems()[0].find("unexpected window \"NEOCEKIVAN\""), std::string::npos);
  EXPECT_NE(driver.problems()[1].find("expected window \"PRVI\", got \"DRUGI\""), std::string::npos);
  EXPECT_NE(driver.problems()[2].find("left open"), std::string::npos);
}

TEST(KitMenu, ItemsFollowTheirConditionsAndAnEntryWithoutItemsActsByItself) {
  bool lads = false;
  std::vector<std::string> log;
  Driver driver;
  Dialog dlg("LOC | VIVUZ");
  auto& bar = dlg.menuBar();
  // This caption is worked out once, while the menu is built, so it stays "LOC" even after the
  // flag changes and the refresh swaps which items are enabled.
  auto& first = bar.subMenu(lads ? "ADS" : "LOC");
  first.item(" Rad sa ADS serverom", [&] { log.push_back("ads"); }).enabled([&] { return lads; });
  first.item(" Rad bez ADS servera", [&] { log.push_back("loc"); }).enabled([&] { return !lads; });
  first.separator();
  first.item(" Kraj", [&] { dlg.closeKeepingChanges(); });
  bar.subMenu("~Opcije").item("~Oznake firme kartica", [&] { log.push_back("firma"); });
  // An entry with an action and no items is chosen by its caption alone, with no second argument.
  bar.subMenu("~Kraj").action([&] { log.push_back("kraj"); });
  int how = run(dlg, [&](Window& w) {
    EXPECT_FALSE(w.menuEnabled("LOC", " Rad sa ADS serverom"));
    EXPECT_TRUE(w.menuEnabled("LOC", " Rad bez ADS servera"));
    EXPECT_FALSE(w.chooseMenu("LOC", " Rad sa ADS serverom"));
    EXPECT_TRUE(w.chooseMenu("LOC", " Rad bez ADS servera"));
    EXPECT_TRUE(w.chooseMenu("Opcije", "Oznake firme kartica"));  // markers may be left out
    EXPECT_TRUE(w.chooseMenu("~Kraj"));
    lads = true;
    // The enabled conditions are read again here, and the two items trade places.
    dlg.refresh();
    EXPECT_TRUE(w.menuEnabled("LOC", " Rad sa ADS serverom"));
    EXPECT_FALSE(w.menuEnabled("LOC", " Rad bez ADS servera"));
    // The leading blank of the item's caption may be left out as well. The item is looked up
    // inside the named submenu, so it is not mixed up with the entry of the same name on the bar.
    EXPECT_TRUE(w.chooseMenu("LOC", "Kraj"));
  }, driver);
  EXPECT_EQ(how, kKept);
  // The choice of the disabled item left no trace, and the closing item logs nothing, so three
  // entries remain.
  EXPECT_EQ(log, (std::vector<std::string>{"loc", "firma", "kraj"}));
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// Three buttons write the codes "1" to "3" into one variable, and the mark is worked out from that
// variable. A choice made by the user runs the callback, while a value set by the program and
// shown by a refresh does not.
TEST(KitElements, RadioButtonsShareTheirVariableAndReportAChoice) {
  std::string option = " ";
  std::vector<std::string> chosen;
  Driver driver;
  Dialog dlg("STATUS");
  const char* captions[] = {"Redovan član", "Počasni član", "Pripravnik"};
  for (int i = 0; i < 3; ++i)
    dlg.radio(3 + i, 2, captions[i]).bind(option, std::to_string(i + 1)).changed([&] { chosen.push_back(option); });
  std::string notes = "prvi red";
  auto& mle = dlg.multiLineEdit(7, 2).bind(notes).size(30, 4);
  dlg.button(12, 2, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  // The state is written as one character per button in creation order, so "x.." means the first
  // is marked and the comparison also shows that no other is.
  auto checked = [&] {
    std::string s;
    for (auto* r : dlg.all<RadioButton>()) s += r->isChecked() ? "x" : ".";
    return s;
  };
  run(dlg, [&](Window& w) {
    EXPECT_EQ(checked(), "...");  // a status outside the three codes selects none
    EXPECT_TRUE(w.choose("Počasni član"));
    EXPECT_TRUE(w.choose("Redovan član"));
    EXPECT_EQ(checked(), "x..");
    // Setting the variable directly moves the mark on the refresh, but the list of choices stays
    // at two entries.
    option = "3";
    dlg.refresh();
    EXPECT_EQ(checked(), "..x");
    // The text is put into the focused edit and not stored yet. The exit button's close that keeps
    // changes is what writes it to the bound variable.
    dlg.focus(mle);
    mle.setText("prvi red\ndrugi red");
    w.key(key::Esc);
  }, driver);
  EXPECT_EQ(chosen, (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(option, "3");
  EXPECT_EQ(notes, "prvi red\ndrugi red");
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// The dialog is built but never read, so positions can be checked without a driver. Cell positions
// are given as row then column, and are compared with the measured cell size because pixel values
// depend on the font.
TEST(KitLayout, CellsPixelsNegativeRowsAndToolbarsArePlacedAsDescribed) {
  Dialog dlg("RASPORED");
  dlg.font("10.Courier");
  auto& up = dlg.button(-1, 1).picture(200).size(6.9, 2.4);
  auto& label = dlg.say(2, 3, "Tekst");
  auto& px = dlg.button(540, 10).pixels().size(48, 48).picture(1021);
  auto& bar = dlg.toolbar(15.6, 2).size(78, 2);
  auto& b1 = bar.button("~Kartica");
  auto& b2 = bar.button("~Dodaj u spisak");
  bar.space();
  auto& b3 = bar.button("").picture(1003).size(6.5, 2);
  auto& b4 = bar.button("").picture(15).size(6.5, 2);
  dlg.build();
  QSize cell = dlg.cellSize();
  expectFixedFont(dlg.window()->font());
  // Row -1 would lie above the window: the content moves down by one row.
  EXPECT_EQ(up.widget()->y(), 0);
  // Column 3 gives the x position. Row 2 becomes 3 because of the shift by one row.
  EXPECT_EQ(label.widget()->geometry().topLeft(), QPoint(3 * cell.width(), 3 * cell.height()));
  // Elements placed in pixels move with the content too, so one cell height is added to the 540.
  // The row comes first here as well, which makes 10 the x position.
  EXPECT_EQ(px.widget()->geometry(), QRect(10, 540 + cell.height(), 48, 48));
  EXPECT_EQ(b1.widget()->geometry(), QRect(0, 0, 13 * cell.width(), 2 * cell.height()));
  EXPECT_EQ(b2.widget()->x(), 13 * cell.width());
  // Two buttons of 13 cells end at 26, and a gap of another 13 puts the next one at 39.
  EXPECT_EQ(b3.widget()->x(), 39 * cell.width());  // after a gap of one button
  // The previous button is 6.5 cells wide, so this one starts at 39 + 6.5 = 45.5 cells, rounded to
  // a whole pixel.
  EXPECT_EQ(b4.widget()->x(), static_cast<int>(std::lround(45.5 * cell.width())));
  // The window holds every element.
  QRect content = dlg.window()->rect();
  // The casts give the three different element types one common pointer type, which the braced
  // list needs.
  for (Element* e : {static_cast<Element*>(&up), static_cast<Element*>(&px), static_cast<Element*>(&bar)}) {
    // A widget's own geometry is relative to its parent, so the corner is mapped to window
    // coordinates before the comparison.
    QRect r(e->widget()->mapTo(dlg.window(), QPoint(0, 0)), e->widget()->size());
    EXPECT_TRUE(content.contains(r)) << e->text();
  }
  expectPassesUnderOtherMonospaceFonts();
}

// The size given to a button is a minimum when its caption needs more room. The text is measured
// with the button's own font, so the check does not depend on which font is installed.
TEST(KitLayout, AButtonsCaptionShowsWholeWhereItsSizeLeavesTooLittleRoom) {
  Dialog dlg("DUGMAD");
  auto& narrow = dlg.button(1, 1, "Odustani od svega").size(4, 1.5);
  auto& pictured = dlg.button(3, 1, "Cancel").picture(11042).size(5, 1.5);
  auto& roomy = dlg.button(5, 1, "OK").size(20, 1.5);
  auto& bare = dlg.button(7, 1).picture(15).size(3, 1.5);
  dlg.build();
  const QSize cell = dlg.cellSize();
  QFontMetrics fm(narrow.widget()->font());
  EXPECT_GE(narrow.widget()->width(), fm.horizontalAdvance("Odustani od svega") + 8);
  auto* p = qobject_cast<QPushButton*>(pictured.widget());
  // With a picture beside the caption the icon width has to fit as well, on top of the text and
  // some margin.
  EXPECT_GE(p->width(), fm.horizontalAdvance("Cancel") + p->iconSize().width() + 12);
  EXPECT_EQ(narrow.widget()->x(), cell.width());  // grown to the right, from where it stands
  EXPECT_EQ(roomy.widget()->width(), 20 * cell.width());  // a size with room is kept
  EXPECT_EQ(bare.widget()->width(), 3 * cell.width());    // a picture alone keeps its size
  // The window has to grow along with the button, or the widened caption would be cut off at its
  // edge.
  EXPECT_LE(narrow.widget()->geometry().right(), dlg.window()->width());
}

// Two ways of reacting to a resize: with automatic resize the elements scale with the window, and
// without it they stay put unless anchored to the bottom.
TEST(KitLayout, ProportionalResizeScalesEveryElementAndAnchorsKeepTheBottom) {
  Dialog scaled("SKALA");
  scaled.autoResize();
  auto& browseLike = scaled.button(2, 1, "Sredina").size(20, 10);
  scaled.size(40, 20);
  scaled.build();
  QRect before = browseLike.widget()->geometry();
  scaled.window()->show();
  scaled.window()->resize(scaled.window()->width() * 2, scaled.window()->height() * 2);
  // The resize is handled through events, so they must run before the new geometry is read.
  QCoreApplication::processEvents();
  QRect after = browseLike.widget()->geometry();
  // The two pixels of tolerance leave room for rounding when positions are scaled.
  EXPECT_NEAR(after.x(), before.x() * 2, 2);
  EXPECT_NEAR(after.width(), before.width() * 2, 2);
  EXPECT_NEAR(after.height(), before.height() * 2, 2);

  Dialog main("GLAVNI");
  main.sizePixels(800, 600);
  auto& band = main.say(504, 0, "FIRMA - 2001").pixels().anchorBottom();
  auto& top = main.say(10, 0, "gore").pixels();
  main.build();
  main.window()->show();
  main.window()->resize(1000, 900);
  QCoreApplication::processEvents();
  // The height goes from 600 to 900, so the anchored band moves down by the same 300, from 504 to
  // 804. The label without an anchor stays at 10.
  EXPECT_EQ(band.widget()->y(), 504 + 300);
  EXPECT_EQ(top.widget()->y(), 10);
  // These windows were shown directly and not through a read, so nothing else in the test closes
  // them.
  scaled.window()->hide();
  main.window()->hide();
}

TEST(KitText, CaptionsColoursAndFontsFollowTheKitsConventions) {
  struct CaptionCase {
    std::string caption, qt, plain;
    char32_t letter;
  };
  // Both markers, the tilde and the single ampersand, name the letter after them, and the access
  // letter is reported in upper case, also beyond ASCII. A doubled ampersand is a literal one and
  // gives no letter, shown as 0.
  const CaptionCase captions[] = {
      {"REGISTAR LOVACA;ON-OFF", "REGISTAR LOVACA\nON-OFF", "REGISTAR LOVACA\nON-OFF", 0},
      {"~Kartica", "&Kartica", "Kartica", U'K'},
      {"ka~rton lovca", "ka&rton lovca", "karton lovca", U'R'},
      {"&Upis", "&Upis", "Upis", U'U'},
      {"Oružj~e", "Oružj&e", "Oružje", U'E'},
      {"~Članarina", "&Članarina", "Članarina", U'Č'},
      {"A && B", "A && B", "A & B", 0},
      {"Izlaz", "Izlaz", "Izlaz", 0},
  };
  for (const auto& c : captions) {
    EXPECT_EQ(us(qtCaption(c.caption)), c.qt) << c.caption;
    EXPECT_EQ(plainCaption(c.caption), c.plain) << c.caption;
    EXPECT_EQ(accessLetter(c.caption), c.letter) << c.caption;
  }
  struct ColourCase {
    int number;
    QColor colour;
  };
  // Numbers with no colour of their own, such as 0, -3 and -4, are expected to give an invalid
  // QColor, which is not the same as black.
  const ColourCase colours[] = {
      {-2, Qt::white}, {1, QColor(0, 0, 255)}, {3, QColor(255, 0, 255)}, {8, QColor(128, 128, 128)},
      {9, QColor(0, 0, 128)}, {10, QColor(128, 0, 0)}, {0, QColor()}, {-3, QColor()}, {-4, QColor()},
  };
  for (const auto& c : colours) EXPECT_EQ(paletteColor(c.number), c.colour) << c.number;
  struct FontCase {
    std::string spec;
    double points;
    bool bold, fixed;
  };
  // The number before the dot is the size in points, and bold is recognised with or without a
  // blank before it. An empty specification gives 8 points, neither bold nor fixed.
  const FontCase fonts[] = {
      {"10.Courier", 10, false, true}, {"20.Helv Bold", 20, true, false}, {"10.HelvBold", 10, true, false},
      {"14.Courier Bold", 14, true, true}, {"8.Helv", 8, false, false}, {"", 8, false, false},
  };
  for (const auto& f : fonts) {
    QFont font = kitFont(f.spec);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), f.points) << f.spec;
    EXPECT_EQ(font.bold(), f.bold) << f.spec;
    if (f.fixed) expectFixedFont(font);
    else EXPECT_FALSE(allOneWidth(font)) << f.spec;
  }
  // A label's colour pair reaches its palette.
  Dialog dlg("BOJE");
  // The first number of the pair is the text colour and the second the background: -2 gives white
  // on the dark red of 10.
  auto& band = dlg.say(0, 0, "LOVAČKO DRUŠTVO").color(ColorPair{-2, 10});
  dlg.build();
  EXPECT_EQ(band.widget()->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(band.widget()->palette().color(QPalette::Window), QColor(128, 0, 0));
  // Qt does not paint a child widget's own background colour unless this flag is set, so the
  // palette alone would not show.
  EXPECT_TRUE(band.widget()->autoFillBackground());
  expectPassesUnderOtherMonospaceFonts();
}

TEST(KitPictures, EveryNamedPictureExistsInItsSizeAndUnknownOnesAreEmpty) {
  struct Case {
    int number;
    QSize size;
  };
  const Case cases[] = {
      {1, {32, 32}},     {12, {120, 180}},  {14, {1440, 1080}}, {15, {32, 32}},    {100, {32, 32}},
      {103, {32, 32}},   {200, {32, 32}},   {201, {32, 32}},    {202, {32, 32}},   {203, {32, 32}},
      {204, {32, 32}},   {205, {32, 32}},   {206, {32, 32}},    {207, {32, 32}},   {208, {32, 32}},
      {209, {32, 32}},
      {1003, {32, 32}},  {1021, {32, 32}},  {1022, {32, 32}},   {1023, {60, 60}},  {2070, {32, 32}},
      {2071, {32, 32}},  {2072, {32, 32}},  {11041, {32, 32}},  {11042, {32, 32}}, {51, {32, 32}},
  };
  for (const auto& c : cases) {
    QPixmap p = picture(c.number);
    // A null picture has no pixels to compare, so the test stops here instead of going on to
    // sample it.
    ASSERT_FALSE(p.isNull()) << c.number;
    EXPECT_EQ(p.size(), c.size) << c.number;
    // Something is drawn: not every pixel is the same.
    QImage img = p.toImage();
    // Every second pixel in both directions is compared with the top left corner. A 32 by 32
    // picture gives 256 samples, of which more than 10 must differ, so a plain filled square
    // fails.
    int differing = 0;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) differing += img.pixel(x, y) != img.pixel(0, 0);
    EXPECT_GT(differing, 10) << c.number;
  }
  EXPECT_TRUE(picture(9999).isNull());
  // A photo from a file, a missing file, and the hand pointer over a button.
  TempDir dir;
  // A built-in picture is saved as the photo file, so the test needs no image of its own. If the
  // save failed, the hasImage check on the photo below would show it.
  picture(12).save(QString::fromStdString((dir.path() / "0007.JPG").string()), "JPG");
  Dialog card("FOTO");
  auto& frame = card.picture(1.8, 57).size(21, 9).sunken().tooltip("Fotografija 160 x 180 piksela; u folderu \\FOTO\\0007.JPG");
  auto& photo = card.picture(0, 0).parent(frame).file(dir.path() / "0007.JPG");
  auto& missing = card.picture(0, 0).file(dir.path() / "ZERI.JPG");
  auto& help = card.button(13, 64).picture(1003).size(6.5, 2.4).pointer(51);
  card.build();
  EXPECT_TRUE(photo.hasImage());
  EXPECT_FALSE(missing.hasImage());
  EXPECT_EQ(photo.widget()->parentWidget(), frame.widget());
  // The semicolon becomes a line break and the blank after it is kept, so the second line starts
  // with a space.
  EXPECT_EQ(frame.widget()->toolTip(), "Fotografija 160 x 180 piksela\n u folderu \\FOTO\\0007.JPG");
  // Qt reports this shape for a cursor made from a picture, which tells it from the standard
  // arrow.
  EXPECT_EQ(help.widget()->cursor().shape(), Qt::BitmapCursor);
  EXPECT_TRUE(pictureIcon(9999).isNull());
  EXPECT_FALSE(pointer(51).pixmap().isNull());
  // A window with an unknown picture still opens.
  Dialog dlg("SLIKE");
  // None of these four numbers names a picture, and building the window must still succeed.
  dlg.icon(9999).background(9998);
  dlg.picture(0, 0, 9997);
  dlg.button(2, 0).picture(9996).size(6, 2);
  dlg.build();
  EXPECT_NE(dlg.window(), nullptr);
}

// A plain character can be both a hot key and text. Where the focus is decides: an editable field
// takes the character, while a button or a read-only field lets it reach the hot key.
TEST(KitKeys, PlainCharacterHotKeysFireOnlyOutsideTextBeingTyped) {
  std::vector<std::string> log;
  std::string field = "     ", shown = "izvestaj";
  Driver driver;
  Dialog dlg("GODINE");
  dlg.get(0, 1).bind(field);
  dlg.get(1, 1).bind(shown).readOnly();
  dlg.button(3, 1, "*").hotKey('(').action([&] { log.push_back("("); });
  dlg.button(3, 5, "+").hotKey('+').action([&] { log.push_back("+"); });
  dlg.button(3, 9, "-").hotKey('-').action([&] { log.push_back("-"); });
  dlg.button(3, 13, "").hotKey('.').action([&] { log.push_back("."); });
  dlg.button(3, 17, "~Kraj").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  run(dlg, [&](Window& w) {
    struct Case {
      std::function<void()> focus;
      std::string where;
      bool fires;
    };
    // The editable field comes last and is entered once, so its text afterwards holds the four
    // characters of that single round. Any character leaking in from the earlier rounds would show
    // up there.
    const Case cases[] = {
        {[&] { w.focusOn("~Kraj"); }, "button", true},
        {[&] { w.focus(1); }, "read-only field", true},
        {[&] { w.focus(0); }, "field being typed", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.where);
      c.focus();
      log.clear();
      for (int code : {'(', '+', '-', '.'}) w.key(code);
      const std::vector<std::string> all = {"(", "+", "-", "."};
      EXPECT_EQ(log, c.fires ? all : std::vector<std::string>());
    }
    EXPECT_EQ(w.getText(0), "(+-.");  // typed into the field instead
    w.key(key::Esc);
  }, driver);
  // Closing with changes kept stores the four characters, padded to the five of the bound value.
  EXPECT_EQ(field, "(+-. ");
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// The round without clearing is the control: it proves that the posted keys do reach the field, so
// the empty text in the other round is due to the clearing.
TEST(KitKeys, KeysTypedAheadAreDropped) {
  QLineEdit field;
  for (bool clear : {false, true}) {
    field.clear();
    // The keys are posted and not sent, so they wait in the queue like real type-ahead. The queue
    // takes ownership of each event, which is why they are created with new and not deleted here.
    for (char c : std::string("ab"))
      QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c))));
    // This must run before the events are processed, because once delivered the characters are
    // already in the field.
    if (clear) clearTypeAhead();
    QCoreApplication::processEvents();
    EXPECT_EQ(field.text(), clear ? "" : "ab");
  }
}
