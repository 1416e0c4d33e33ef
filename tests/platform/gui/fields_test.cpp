// Entry fields typed into as a keyboard does, key by key into the field as the window opened
// it: the first key over a number or a date, what each kind of field refuses and what it says
// then, Up and Down between fields, and the ways out of a window.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <optional>
#include <string>
#include <vector>

#include "platform/gui/kit.h"
#include "support/refusals.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using namespace vivuz::gui;
using test::Driver;
using test::Window;

namespace {

using namespace refusals;

// The kinds of field the program has, each with the value it opens with.
enum class Kind { Year, Amount, Date, Code, Name };

struct Outcome {
  std::string typed;    // what the field shows after the keys
  std::string message;  // the message shown after the keys, or after Enter when that refuses
  int tones = 0;
  bool kept = false;    // Enter stored the value and moved on
  std::string stored;   // the variable afterwards, as text
};

// Opens a window whose first field is of that kind, types the keys into it as it opened and
// presses Enter.
Outcome typeInto(Kind kind, const std::string& keys, const std::function<void(Window&)>& before = {}) {
  ScopedScriptedServices boxes;
  double year = 2000, amount = 12.5;
  Date date = Date::fromYmd(2024, 3, 15);
  std::string code = "0000", name = "Ana  ", next = "  ";
  Dialog dlg("POLJE");
  switch (kind) {
    case Kind::Year: dlg.get(1, 1).bind(year).picture("9999"); break;
    case Kind::Amount: dlg.get(1, 1).bind(amount).picture("9999.99"); break;
    case Kind::Date: dlg.get(1, 1).bind(date); break;
    case Kind::Code: dlg.get(1, 1).bind(code).picture("XXXX").replaceOnType(); break;
    case Kind::Name: dlg.get(1, 1).bind(name); break;
  }
  dlg.get(2, 1).bind(next);
  Outcome out;
  Driver driver;
  driver.onWindow("POLJE", [&](Window& w) {
    if (before) before(w);
    w.typeKeys(keys);
    out.typed = w.getText(0);
    w.key(key::Enter);
    out.message = w.message();
    out.kept = w.focusedGet() == 1;
    w.dialog()->abort();
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
  out.tones = boxes->count("tone");
  switch (kind) {
    case Kind::Year: out.stored = std::to_string(static_cast<long>(year)); break;
    case Kind::Amount: out.stored = std::to_string(static_cast<long>(amount * 100)); break;
    case Kind::Date: out.stored = date.str(); break;
    case Kind::Code: out.stored = code; break;
    case Kind::Name: out.stored = name; break;
  }
  return out;
}

}  // namespace

TEST(KitFields, WhatEachKindOfFieldMakesOfKeysTypedAsItOpened) {
  struct Case {
    Kind kind;
    std::string keys;
    Outcome expected;
  };
  const Case cases[] = {
      // A number: the first key replaces the value shown; what is typed shows as it is typed
      // and is taken or refused whole on Enter, the user kept in the field, told why. Only a
      // key no number has is refused as it is typed; the next key takes its message away.
      {Kind::Year, "2027", {"2027", "", 0, true, "2027"}},
      {Kind::Year, "10000", {"10000", kTooWide, 1, false, "2000"}},
      {Kind::Year, "02027", {"02027", "", 0, true, "2027"}},  // zeros in front take no room
      {Kind::Year, "12,5", {"12,5", kWhole, 1, false, "2000"}},
      {Kind::Year, "-3", {"-3", "", 0, true, "-3"}},
      {Kind::Year, "x", {"2000", "", 1, true, "2000"}},  // the value stays as it was
      {Kind::Year, "x7", {"7", "", 1, true, "7"}},       // and the next key replaces it
      {Kind::Year, "20-", {"20-", kNotNumber, 1, false, "2000"}},
      {Kind::Year, "31.02.2020", {"31.02.2020", kNotNumber, 1, false, "2000"}},
      {Kind::Amount, "12,5", {"12,5", "", 0, true, "1250"}},
      {Kind::Amount, "1,234", {"1,234", kDecimals, 1, false, "1250"}},
      {Kind::Amount, "123456", {"123456", kTooWide, 1, false, "1250"}},
      {Kind::Amount, "-3", {"-3", "", 0, true, "-300"}},
      {Kind::Amount, "-", {"-", kNotNumber, 1, false, "1250"}},
      // A date: typed over from its first position; a day that does not exist is refused on
      // Enter, with the user still in the field.
      {Kind::Date, "01022020", {"01.02.2020", "", 0, true, "01.02.2020"}},
      {Kind::Date, "31.02.2020", {"31.02.2020", kBadDate, 1, false, "15.03.2024"}},
      {Kind::Date, "2027", {"20.27.    ", kBadDate, 1, false, "15.03.2024"}},
      {Kind::Date, "12,5", {"12.5 .    ", kBadDate, 2, false, "15.03.2024"}},
      {Kind::Date, "-3", {"3 .  .    ", kBadDate, 2, false, "15.03.2024"}},
      {Kind::Date, "", {"15.03.2024", "", 0, true, "15.03.2024"}},
      // A text typed anew over what it shows, never longer than its field.
      {Kind::Code, "0608", {"0608", "", 0, true, "0608"}},
      {Kind::Code, "10000", {"1000", "", 1, true, "1000"}},
      // A text the window opens on is selected as Tab leaves it: typing replaces it.
      {Kind::Name, "x", {"x", "", 0, true, "x    "}},
      {Kind::Name, "xyz", {"xyz", "", 0, true, "xyz  "}},
      {Kind::Name, "xyzuv", {"xyzuv", "", 0, true, "xyzuv"}},
      {Kind::Name, "xyzuvw", {"xyzuv", "", 1, true, "xyzuv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + " keys \"" + c.keys + "\"");
    const Outcome got = typeInto(c.kind, c.keys);
    EXPECT_EQ(got.typed, c.expected.typed);
    EXPECT_EQ(got.message, c.expected.message);
    EXPECT_EQ(got.tones, c.expected.tones);
    EXPECT_EQ(got.kept, c.expected.kept);
    EXPECT_EQ(got.stored, c.expected.stored);
  }
}

TEST(KitFields, OnceTheCursorHasMovedKeysEditTheValueInPlace) {
  // Backspace, the arrows or a click: the user edits what is there.
  Outcome got = typeInto(Kind::Year, "5", [](Window& w) {
    w.pressKey(Qt::Key_End);
    w.pressKey(Qt::Key_Backspace);
  });
  EXPECT_EQ(got.typed, "2005");
  // Backspace as the field opened takes away the selected value: what is typed is all there is.
  got = typeInto(Kind::Year, "5", [](Window& w) { w.pressKey(Qt::Key_Backspace); });
  EXPECT_EQ(got.typed, "5");
  got = typeInto(Kind::Year, "1", [](Window& w) { w.pressKey(Qt::Key_Home); });
  EXPECT_EQ(got.typed, "12000");  // a fifth digit does not fit: refused whole on Enter
  EXPECT_EQ(got.message, kTooWide);
  EXPECT_EQ(got.stored, "2000");
  got = typeInto(Kind::Date, "2025", [](Window& w) {
    for (int i = 0; i < 4; ++i) w.pressKey(Qt::Key_Left);
  });
  EXPECT_EQ(got.stored, "15.03.2025");
  // Delete takes away what follows the cursor, and what is left is the number kept.
  struct AfterDelete {
    Kind kind;
    std::string keys, typed;
    std::optional<std::string> message;  // not looked at when none
    std::string stored;
  };
  const std::vector<AfterDelete> deletes = {
      {Kind::Year, "3", "3000", std::nullopt, "3000"},
      {Kind::Year, "", "000", std::nullopt, "0"},
      {Kind::Date, "", " 5.03.2024", "", "05.03.2024"},  // read as the day it shows
  };
  for (const AfterDelete& c : deletes) {
    SCOPED_TRACE("Home, Delete, then \"" + c.keys + "\" into kind " + std::to_string(static_cast<int>(c.kind)));
    got = typeInto(c.kind, c.keys, [](Window& w) {
      w.pressKey(Qt::Key_Home);
      w.pressKey(Qt::Key_Delete);
    });
    EXPECT_EQ(got.typed, c.typed);
    if (c.message) {
      EXPECT_EQ(got.message, *c.message);
    }
    EXPECT_EQ(got.stored, c.stored);
  }
  // Kept in a field whose value was refused as he left it, the user goes on where he was.
  got = typeInto(Kind::Date, "24", [](Window& w) {
    w.typeKeys("300120");
    w.pressKey(Qt::Key_Tab);
    w.deliverPosted();
    EXPECT_EQ(w.focusedGet(), 0);
    EXPECT_EQ(w.message(), kBadDate);
  });
  EXPECT_EQ(got.stored, "30.01.2024");
  // Back in a field left before, the first key replaces again.
  got = typeInto(Kind::Year, "7", [](Window& w) {
    w.typeKeys("19");
    w.pressKey(Qt::Key_Tab);
    w.pressKey(Qt::Key_Backtab);
  });
  EXPECT_EQ(got.stored, "7");
}

TEST(KitFields, UpAndDownGoThroughTheFieldsInTheOrderOfEnterOnTheFrontPage) {
  ScopedScriptedServices boxes;
  std::string a = "    ", b = "    ", c = "    ", d = "    ", e = "    ";
  Date when;
  Driver driver;
  Dialog dlg("POLJA");
  auto& first = dlg.tabPage(0, 0, "&Prva").size(40, 10);
  auto& second = dlg.tabPage(0, 0, "&Druga").after(first);
  dlg.get(2, 1).parent(first).label("A").bind(a);
  dlg.get(3, 1).parent(first).label("B").bind(b).enabled(false);
  dlg.get(4, 1).parent(first).label("C").bind(c).readOnly();
  dlg.get(5, 1).parent(first).label("D").bind(when);
  dlg.get(6, 1).parent(first).label("E").bind(d);
  dlg.get(2, 1).parent(second).label("F").bind(e);
  dlg.button(12, 1, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  driver.onWindow("POLJA", [&](Window& w) {
    ASSERT_EQ(w.focusedGet(), 0);
    w.pressKey(Qt::Key_Up);  // the first field stays put
    EXPECT_EQ(w.focusedGet(), 0);
    w.typeKeys("ab");
    w.pressKey(Qt::Key_Down);  // stored, and past the disabled and the read-only field
    EXPECT_EQ(a, "ab  ");
    EXPECT_EQ(w.focusedGet(), 3);
    w.typeKeys("310220");
    w.pressKey(Qt::Key_Down);  // a refused value keeps the user where he is, told why
    EXPECT_EQ(w.focusedGet(), 3);
    EXPECT_EQ(w.message(), kBadDate);
    w.pressKey(Qt::Key_Up);
    EXPECT_EQ(w.focusedGet(), 3);
    w.pressKey(Qt::Key_Home);
    w.typeKeys("01022024");
    w.pressKey(Qt::Key_Down);
    EXPECT_EQ(when, Date::fromYmd(2024, 2, 1));
    EXPECT_EQ(w.focusedGet(), 4);
    w.pressKey(Qt::Key_Down);  // the next field is on the page behind: the last one stays put
    EXPECT_EQ(w.focusedGet(), 4);
    w.pressKey(Qt::Key_Up);
    w.pressKey(Qt::Key_Up);
    EXPECT_EQ(w.focusedGet(), 0);
    // Enter goes the same way as Down.
    w.key(key::Enter);
    EXPECT_EQ(w.focusedGet(), 3);
    w.showPage("&Druga");
    w.focus(5);
    w.pressKey(Qt::Key_Up);  // the first field of its page
    EXPECT_EQ(w.focusedGet(), 5);
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST(KitFields, EscAndTheCloseBoxDoWhatTheWindowSays) {
  ScopedScriptedServices boxes;
  struct Case {
    bool escAborts;
    bool closeBoxKeeps;
    std::function<void(Window&)> leave;
    bool open;            // the window is still open after `leave`
    std::string stored;   // the field's variable afterwards
  };
  const Case cases[] = {
      {true, false, [](Window& w) { w.key(key::Esc); }, false, "    "},
      {false, false, [](Window& w) { w.key(key::Esc); }, true, "    "},
      {true, false, [](Window& w) { w.close(); }, false, "    "},
      {true, true, [](Window& w) { w.close(); }, false, "ab  "},
      {false, true, [](Window& w) { w.close(); }, false, "ab  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.escAborts ? "Esc aborts" : "no Esc") + (c.closeBoxKeeps ? ", close box keeps" : ""));
    std::string v = "    ", other = "    ";
    Driver driver;
    Dialog dlg("IZLAZ");
    dlg.get(1, 1).bind(v);
    dlg.get(2, 1).bind(other);
    dlg.escAborts(c.escAborts);
    if (c.closeBoxKeeps) dlg.onCloseBox([&dlg] { dlg.closeKeepingChanges(); });
    bool open = false;
    driver.onWindow("IZLAZ", [&](Window& w) {
      w.typeKeys("ab");
      c.leave(w);
      open = dlg.isOpen();
      if (open) dlg.abort();
    });
    dlg.read();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(v, c.stored);
  }
}

TEST(KitFields, ClosingKeepingChangesStaysOpenOnAValueTheFieldCannotHold) {
  ScopedScriptedServices boxes;
  Date when = Date::fromYmd(2020, 1, 2);
  Driver driver;
  Dialog dlg("DATUM");
  dlg.get(1, 1).bind(when);
  dlg.button(3, 1, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  driver.onWindow("DATUM", [&](Window& w) {
    w.typeKeys("30022020");
    w.key(key::Esc);
    EXPECT_TRUE(dlg.isOpen());
    EXPECT_EQ(w.message(), kBadDate);
    EXPECT_EQ(w.focusedGet(), 0);
    w.pressKey(Qt::Key_Home);
    w.typeKeys("2");
    w.key(key::Esc);
    EXPECT_FALSE(dlg.isOpen());
  });
  EXPECT_EQ(dlg.read(), kKept);
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(when, Date::fromYmd(2020, 2, 20));
}
