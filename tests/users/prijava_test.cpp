// The login of the built-in user variant: the test of a user ID and password, the login
// dialog, the marker switches and the authority levels.
#include <QPushButton>

#include "builtin_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "support/workstation.h"
#include "testing/gui/driver.h"
#include "ui/help.h"
#include "users/dnevnik.h"
#include "users/prijava.h"

using namespace builtin;
using gui::test::Driver;
using gui::test::Window;

namespace {

constexpr const char* kLogin = "ZERI LOGIN:";

// The accessible name of the lock button: the caption it shows ("Stop" locked, "OK" open).
std::string lockCaption(Window& w) {
  for (auto* b : w.dialog()->all<gui::PushButton>())
    if (static_cast<gui::Element*>(b)->id() == "oKey") return b->widget()->accessibleName().toStdString();
  return "?";
}

void focusLock(Window& w) {
  for (auto* b : w.dialog()->all<gui::PushButton>())
    if (static_cast<gui::Element*>(b)->id() == "oKey") w.dialog()->focus(*b);
}

std::string focusedId(Window& w) {
  gui::Element* e = w.dialog()->focusElement();
  return e ? e->id() : "";
}

// Types a pair into the dialog and presses Enter in the password box.
void tryPair(Window& w, const std::string& id, const std::string& password) {
  w.type(0, id);
  w.type(1, password);
  w.key(gui::key::Enter);
}

}  // namespace

TEST_F(BuiltInUsers, TestOfUserIdAndPassword) {
  USER_CREATE();
  // Account 5 keeps a password written in the clear by an earlier program; account 6 is
  // locked (its hash is gone).
  putField(5, "PassWord_", std::string("Stara"));
  {
    auto h = hashes();
    h.erase(5);
    h.erase(6);
    ASSERT_TRUE(writePasswordHashes(pwh(), h));
  }
  struct Case {
    std::string id, password;
    bool valid;
    std::string box;  // "" none, else the text of the refusal
    int tones;
  };
  const Case cases[] = {
      {"01", kPassword1, true, "", 0},
      {"Kvirt", kPassword2, true, "", 0},
      {"  Kvirt  ", "  " + kPassword2 + " ", true, "", 0},  // blanks around count for nothing
      {"kvirt", kPassword2, false, "Korisnik:\nkvirt\nNIJE NA LISTI", 1},  // letter case counts
      {"Kvir", kPassword2, false, "Korisnik:\nKvir\nNIJE NA LISTI", 1},    // no partial match
      {"01", kPassword2, false, "Password:\nLOZINKA NIJE PRIHVACENA", 1},
      {"01", "*", false, "Password:\nLOZINKA NIJE PRIHVACENA", 1},         // the mark is no password
      {"06", kPassword3, false, "Password:\nLOZINKA NIJE PRIHVACENA", 1},  // locked
      {"05", "stara", false, "Password:\nLOZINKA NIJE PRIHVACENA", 1},
      {"05", "Stara", true, "", 0},  // the clear password opens once and is hashed
      {"05", "Stara", true, "", 0},  // then the hash opens it
      {"", kPassword1, false, "", 0},
      {"01", "   ", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.id + "\" / \"" + c.password + "\"");
    boxes->calls.clear();
    KORISNIK = 0;
    EXPECT_EQ(PROVERI_PASSWORD(c.id, c.password), c.valid);
    EXPECT_EQ(boxes->count("tone"), c.tones);
    if (c.box.empty()) {
      EXPECT_EQ(boxes->count("error"), 0);
    } else {
      ASSERT_EQ(boxes->count("error"), 1);
      EXPECT_EQ(boxes->of("error")[0].text, c.box);
      EXPECT_EQ(boxes->of("error")[0].title, "DOZVOLA ZA RAD ODBIJENA");
    }
    EXPECT_EQ(KORISNIK != 0, c.valid);
    EXPECT_EQ(db::current(), nullptr);  // the table is closed again
  }
  // The clear password is gone from the table; its hash took its place.
  EXPECT_EQ(trim(text(5, "PassWord_")), "*");
  EXPECT_TRUE(verifyPassword(hashes().at(5), "Stara"));
  EXPECT_EQ(readBytes(cfg()).find("Stara"), std::string::npos);
  EXPECT_EQ(hashes().count(6), 0u);
}

TEST_F(BuiltInUsers, DamagedPasswordFileIsReportedAndKept) {
  USER_CREATE();
  putField(5, "PassWord_", std::string("Stara"));
  std::ofstream(pwh(), std::ios::app) << "x|y\r\n";
  const std::string damaged = readBytes(pwh());
  EXPECT_FALSE(PROVERI_PASSWORD("01", kPassword1));
  auto errors = boxes->of("error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].text.find(pwh().string()), std::string::npos) << errors[0].text;
  EXPECT_EQ(errors[1].text, "Password:\nLOZINKA NIJE PRIHVACENA");
  // A password in the clear still opens its account, but is not hashed over the damaged file.
  boxes->calls.clear();
  EXPECT_TRUE(PROVERI_PASSWORD("05", "Stara"));
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(trim(text(5, "PassWord_")), "Stara");
  EXPECT_EQ(readBytes(pwh()), damaged);
}

TEST_F(BuiltInUsers, ValidLoginIsRecordedInTheRowAndTheGlobals) {
  USER_CREATE();
  setFixedClock(DateTime{Date::fromYmd(2026, 4, 2), 10, 11, 12});
  ASSERT_TRUE(PROVERI_PASSWORD("Kvirt", kPassword2));
  EXPECT_EQ(KORISNIK, 2);
  EXPECT_EQ(KORISNIKIME, "Kvirt          ");
  EXPECT_EQ(KORISNIKSTATUS, "2");
  EXPECT_EQ(std::get<Date>(field(2, "DATUML_")), Date::fromYmd(2026, 4, 2));
  EXPECT_EQ(text(2, "VREME1_"), "10:11:12    ");
  EXPECT_EQ(text(2, "VREME2_"), "10:11:12    ");
  EXPECT_EQ(std::get<Date>(field(1, "DATUML_")), Date::fromYmd(2026, 3, 14));  // no one else's

  // Held by another workstation: the test is refused and may be tried again.
  OtherWorkstation other(dir.path(), cfg().string());
  ASSERT_TRUE(other.ready());
  boxes->calls.clear();
  EXPECT_FALSE(PROVERI_PASSWORD("Kvirt", kPassword2));
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "Pokusaj ponovo");
  EXPECT_EQ(boxes->of("error")[0].title, "Mreza");
  EXPECT_EQ(boxes->count("tone"), 1);
}

TEST_F(BuiltInUsers, LoginDialogOpensOnlyAfterAConfirmedValidPair) {
  Driver d;
  d.onWindow(kLogin, [&](Window& w) {
    EXPECT_EQ(lockCaption(w), "Stop");
    EXPECT_EQ(focusedId(w), "oID");
    // Enter with an empty user ID: one tone, the focus stays in the user ID box.
    w.focus(1);
    w.key(gui::key::Enter);
    EXPECT_EQ(boxes->count("tone"), 1);
    EXPECT_EQ(focusedId(w), "oID");
    // Esc outside the lock button and the close box do nothing.
    w.key(gui::key::Esc);
    w.close();
    EXPECT_TRUE(w.dialog()->isOpen());
    // A valid pair opens the lock and moves the focus onto it.
    tryPair(w, " 01 ", kPassword1);
    EXPECT_EQ(lockCaption(w), "OK");
    EXPECT_EQ(focusedId(w), "oKey");
    w.key(gui::key::Esc);  // Esc on the open lock ends the dialog
  });
  EXPECT_EQ(USER_UPIS(), 1);
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(KORISNIKIME, "01             ");
  EXPECT_EQ(KORISNIKSTATUS, "1");
  // Its login line went to the user log.
  const std::string logText = fromCp1250(readBytes(log()));
  EXPECT_NE(logText.find("  14.03.2026 - 08:00:00 - 01              " + AppName() + " <\r\n"), std::string::npos);
  EXPECT_EQ(logText.find(kPassword1), std::string::npos);
}

TEST_F(BuiltInUsers, LoginDialogLeftLockedEndsTheProgram) {
  struct Case {
    std::string name;
    std::function<void(Window&)> steps;
  };
  const Case cases[] = {
      {"wrong pair", [](Window& w) { tryPair(w, "01", "pogrešna"); w.pressId("oKey"); }},
      {"valid pair, then a wrong one",
       [](Window& w) {
         tryPair(w, "01", kPassword1);
         tryPair(w, "01", "pogrešna");
         EXPECT_EQ(lockCaption(w), "Stop");
         EXPECT_EQ(focusedId(w), "oID");
         w.pressId("oKey");
       }},
      {"Esc on the lock button",
       [](Window& w) {
         tryPair(w, "01", kPassword1);  // the focus is on the lock button now
         tryPair(w, "01", "pogrešna");
         focusLock(w);
         w.key(gui::key::Esc);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    d.onWindow(kLogin, c.steps);
    EXPECT_FALSE(LOGIN_DIREDUDO());
    EXPECT_TRUE(d.finished()) << d.report();
    EXPECT_EQ(KORISNIK, 0);
  }
  // No login line for a login that did not happen.
  EXPECT_EQ(readBytes(log()), "");
}

TEST_F(BuiltInUsers, LoginDialogHelp) {
  Driver d;
  d.onWindow(kLogin, [&](Window& w) {
    EXPECT_TRUE(w.pressId("oHelp"));
    tryPair(w, "Kvirt", kPassword2);
    w.pressId("oKey");
  });
  EXPECT_TRUE(LOGIN_DIREDUDO());
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(KORISNIK, 2);
  ASSERT_EQ(boxes->count("message"), 1);
  const auto help = boxes->of("message")[0];
  EXPECT_EQ(help.title, "User | Password System");
  std::string expected;
  for (const auto& l : passwordSystemLines()) {
    ASSERT_LE(charLen(l), 54u) << l;
    expected += padR(l, 54) + "\r\n";
  }
  expected += " ";
  EXPECT_EQ(help.text, expected);
  EXPECT_EQ(passwordSystemLines().size(), 21u);
  EXPECT_EQ(passwordSystemLines()[2], "Program će se aktivirati ovim upisom, sve dotle,");
  EXPECT_EQ(passwordSystemLines()[20], "a ne važi za operacije sa nivoom-statusom 1,2 i 3.");
  // The help names the initial password's role, never its value.
  for (const auto& l : passwordSystemLines()) EXPECT_EQ(l.find(kPassword1), std::string::npos);
}

TEST_F(BuiltInUsers, MarkerInTheDataFolderLetsAccountOneInWithoutTheDialog) {
  ASSERT_TRUE(writeMarker(data / "zeri"));
  EXPECT_TRUE(LOGIN_DIREDUDO());  // no window: a dialog would be closed and reported
  EXPECT_EQ(KORISNIK, 1);
  EXPECT_EQ(KORISNIKIME, "Full");
  EXPECT_EQ(KORISNIKSTATUS, "1");
  EXPECT_FALSE(fs::exists(log()));
  EXPECT_TRUE(fs::exists(cfg()));  // the login entry makes the table
}

TEST_F(BuiltInUsers, LoginAgainAfterAQuestion) {
  boxes->answers = {0};
  EXPECT_TRUE(KORISNIK_LOGIN());  // No: nothing happens
  ASSERT_EQ(boxes->count("question"), 1);
  EXPECT_EQ(boxes->of("question")[0].text, "PRIJAVA KORISNIKA");
  EXPECT_EQ(boxes->of("question")[0].title, "PRIJAVA ZA RAD");

  boxes->answers = {1};
  Driver d;
  d.onWindow(kLogin, [&](Window& w) {
    tryPair(w, "07", kPassword3);
    w.pressId("oKey");
  });
  EXPECT_TRUE(KORISNIK_LOGIN());
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(KORISNIK, 7);
  EXPECT_EQ(KORISNIKSTATUS, "3");
}

TEST_F(BuiltInUsers, AuthorityLevels) {
  struct Case {
    int user;
    std::string status;
    int level;
    bool allowed;
    std::string text, title;
  };
  const Case cases[] = {
      {0, "1", 0, false, "NIJE PRIJAVLJEN KORISNIK PROGRAMA - USER", "STOP"},
      {0, "1", 1, false, "NIJE PRIJAVLJEN KORISNIK PROGRAMA - USER", "STOP"},
      {5, "9", 0, true, "", ""},
      {2, "2", 1, false, "NEMATE OVLASCENJE 01", "STOP 02 Kvirt"},
      {2, "2", 2, true, "", ""},
      {2, "2", 3, true, "", ""},
      {1, "1", 1, true, "", ""},
      {4, "4", 3, false, "NEMATE OVLASCENJE 03", "STOP 04 Kvirt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + "/" + c.status + " level " + std::to_string(c.level));
    boxes->calls.clear();
    KORISNIK = c.user;
    KORISNIKSTATUS = c.status;
    KORISNIKIME = "Kvirt          ";
    EXPECT_EQ(OVLASCENJE(c.level), c.allowed);
    if (c.allowed) {
      EXPECT_TRUE(boxes->calls.empty());
    } else {
      ASSERT_EQ(boxes->calls.size(), 1u);
      EXPECT_EQ(boxes->calls[0].text, c.text);
      EXPECT_EQ(boxes->calls[0].title, c.title);
    }
  }
}

TEST_F(BuiltInUsers, MarkerSwitchesOnlyForAccountOne) {
  const fs::path dataMarker = data / "zeri", programMarker = dir.path() / "zeri";
  // Another account: nothing happens, nothing is shown, no authority is asked.
  KORISNIK = 2;
  KORISNIKSTATUS = "1";
  IO_PASSWORD();
  OO_PASSWORD();
  EXPECT_TRUE(boxes->calls.empty());
  // Account 1 without the highest authority: the refusal of the authority check.
  KORISNIK = 1;
  KORISNIKSTATUS = "2";
  KORISNIKIME = "01             ";
  IO_PASSWORD();
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "NEMATE OVLASCENJE 01");
  EXPECT_FALSE(fs::exists(dataMarker));

  KORISNIKSTATUS = "1";
  setFixedClock(DateTime{Date::fromYmd(2026, 5, 6), 7, 8, 9});
  struct Step {
    std::function<int()> fn;
    fs::path marker;
    bool present;
    std::string text;
  };
  const Step steps[] = {
      {IO_PASSWORD, dataMarker, true, "Password sistem firme isključen"},
      {IO_PASSWORD, dataMarker, false, "Password sistem firme uključen"},
      {OO_PASSWORD, programMarker, true, "Centralni Password sistem isključen"},
      {OO_PASSWORD, programMarker, false, "Centralni Password sistem uključen"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    boxes->calls.clear();
    s.fn();
    EXPECT_EQ(fs::exists(s.marker), s.present);
    if (s.present) {
      EXPECT_EQ(readBytes(s.marker), "06.05.2026 07:08:09");
    }
    ASSERT_EQ(boxes->count("error"), 1);
    EXPECT_EQ(boxes->of("error")[0].text, s.text);
    EXPECT_EQ(boxes->of("error")[0].title, "OK");
  }
  // The marker of the data folder switches the running program's login too.
  ASSERT_TRUE(writeMarker(dataMarker));
  EXPECT_EQ(USER_UPIS(), 1);
}
