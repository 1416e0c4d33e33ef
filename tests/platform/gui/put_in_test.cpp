// A text put into an entry field at once, every way a user does it: pasted with Ctrl+V,
// Shift+Insert or the field's menu while he is in the field, pasted with X11's middle button
// (which brings him into the field), dropped onto the field he is in, or dropped from another
// program's window onto a field he is not in. Each goes in as typed text does: over the whole
// of a number or a date, into a text where it is put; refused whole, with the message typing
// it gives, when it holds anything the field has no place for; stored when the field is left,
// and at once when the user was never in the field.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <string>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "support/refusals.h"
#include "support/x_display.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using namespace vivuz::gui;
using test::Driver;
using test::Window;

namespace {

using namespace refusals;

constexpr const char* kBadCharacter = "Znak nije dozvoljen u polju";

// An amount of the picture 9999.99 holding 12.50, a date holding 15.03.2024, a code of six
// characters holding "AB".
enum class Kind { Amount, Date, Code };
enum class Way { CtrlV, ShiftInsert, Menu, Middle, DropIn, DropElsewhere };

const char* name(Way w) {
  static const char* n[] = {"Ctrl+V", "Shift+Insert", "menu", "middle button", "drop in", "drop elsewhere"};
  return n[static_cast<int>(w)];
}

struct Case {
  Kind kind;
  std::string put;
  std::string shown;       // the field just after it, the user in it
  std::string putMessage;  // the message as it is put in
  std::string leaveMessage;  // the message as the field is left with it
  std::string stored;      // the value afterwards, as the field shows it
};

struct Outcome {
  std::string shown, putMessage, leaveMessage, stored;
  int focused = -1;  // the field the user is in after the put
};

// Opens a window of three fields ("Pre", the field of that kind, "Posle") and puts the text into
// the middle one that way, at its left edge; the user, in it (or in "Pre" for the middle button
// and a drop elsewhere), leaves it with Enter. A drop elsewhere is made while another program's
// window is the active one, and the window is activated again after it.
Outcome putInto(Kind kind, Way way, const std::string& text) {
  ScopedScriptedServices boxes;
  double amount = 12.5;
  Date date = Date::fromYmd(2024, 3, 15);
  std::string pre = "PRE", code = "AB    ", posle = "POSLE";
  Dialog dlg("UNOS");
  dlg.get(1, 1).label("Pre  ").bind(pre);
  switch (kind) {
    case Kind::Amount: dlg.get(2, 1).label("Iznos").bind(amount).picture("9999.99").size(20, 1); break;
    case Kind::Date: dlg.get(2, 1).label("Datum").bind(date); break;
    case Kind::Code: dlg.get(2, 1).label("Šifra").bind(code).size(20, 1); break;
  }
  dlg.get(3, 1).label("Posle").bind(posle);
  dlg.enterExits(false);
  Outcome out;
  Driver driver;
  driver.onWindow("UNOS", [&](Window& w) {
    QGuiApplication::clipboard()->setText(qs(text));
    if (way == Way::Middle || way == Way::DropElsewhere) {
      ASSERT_TRUE(w.focus(0));
    } else {
      // In the field, the cursor at its start: a paste over a number or a date goes over all of
      // it all the same.
      ASSERT_TRUE(w.focus(1));
      w.pressKey(Qt::Key_Home);
    }
    switch (way) {
      case Way::CtrlV: w.pressKey(Qt::Key_V, Qt::ControlModifier); break;
      case Way::ShiftInsert: w.pressKey(Qt::Key_Insert, Qt::ShiftModifier); break;
      case Way::Menu: ASSERT_TRUE(w.contextMenuItem(1, 0, QKeySequence::Paste)); break;
      case Way::Middle:
        QGuiApplication::clipboard()->setText(qs(text), QClipboard::Selection);
        ASSERT_TRUE(w.middleClick(1, 0));
        break;
      case Way::DropIn: ASSERT_TRUE(w.dropText(1, 0, text)); break;
      case Way::DropElsewhere:
        w.deactivate();
        ASSERT_TRUE(w.dropText(1, 0, text));
        w.activate();
        break;
    }
    out.shown = trim(w.getText(1));
    out.putMessage = w.message();
    out.focused = w.focusedGet();
    if (out.focused == 1) {
      w.key(key::Enter);
      out.leaveMessage = w.message();
    }
    w.dialog()->abort();
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
  switch (kind) {
    case Kind::Amount: out.stored = allTrim(str(amount, 7, 2)); break;
    case Kind::Date: out.stored = date.str(); break;
    case Kind::Code: out.stored = trim(code); break;
  }
  EXPECT_EQ(pre, "PRE");
  return out;
}

}  // namespace

TEST(KitPutIn, EveryWayATextGoesInAtOnceIsTheWayTypingGoes) {
  // X11's middle button pastes its primary selection, which the offscreen platform has not: the
  // test runs on an X display.
  if (!QGuiApplication::clipboard()->supportsSelection()) {
    ASSERT_FALSE(isRerun()) << "the X display has no primary selection";
    expectPassesUnderX11();
    return;
  }
  const Case cases[] = {
      // An amount: replaced whole wherever the cursor or the pointer stands, a text no amount
      // is typed with refused as it goes in, one too wide refused when the field is left.
      {Kind::Amount, "50", "50", "", "", "50.00"},
      {Kind::Amount, "1,5", "1,5", "", "", "1.50"},
      {Kind::Amount, " 7.25\n", "7.25", "", "", "7.25"},
      {Kind::Amount, "abc", "12.50", kNotNumber, "", "12.50"},
      {Kind::Amount, "12 5", "12.50", kNotNumber, "", "12.50"},
      {Kind::Amount, "12345", "12345", "", kTooWide, "12.50"},
      // A date: replaced whole, written day first or year first; a day that does not exist is
      // refused when the field is left, a character no date is typed with as it goes in.
      {Kind::Date, "21.12.2010", "21.12.2010", "", "", "21.12.2010"},
      {Kind::Date, "2010-12-21", "21.12.2010", "", "", "21.12.2010"},
      {Kind::Date, "2010/12/21", "21.12.2010", "", "", "21.12.2010"},
      {Kind::Date, "2010.12.21.", "21.12.2010", "", "", "21.12.2010"},
      {Kind::Date, "31.02.2024", "31.02.2024", "", kBadDate, "15.03.2024"},
      {Kind::Date, "21.12.2010 x", "15.03.2024", kDateKeys, "", "15.03.2024"},
      {Kind::Date, "211220100", "15.03.2024", kDateKeys, "", "15.03.2024"},
      // A text: put in where it goes, never cut to what the field holds.
      {Kind::Code, "CD", "CDAB", "", "", "CDAB"},
      {Kind::Code, "CD\n", "CDAB", "", "", "CDAB"},
      {Kind::Code, "CDEFG", "AB", kTooLong, "", "AB"},
      {Kind::Code, "C\nD", "AB", kBadCharacter, "", "AB"},
  };
  for (const Case& c : cases)
    for (Way way : {Way::CtrlV, Way::ShiftInsert, Way::Menu, Way::Middle, Way::DropIn, Way::DropElsewhere}) {
      SCOPED_TRACE("\"" + c.put + "\" by " + name(way));
      const Outcome got = putInto(c.kind, way, c.put);
      if (way == Way::DropElsewhere) {
        // Never in the field, the user stays where he was; what was dropped is taken at once,
        // or refused then, and the field shows what is stored.
        EXPECT_EQ(got.focused, 0);
        EXPECT_EQ(got.putMessage, c.putMessage.empty() ? c.leaveMessage : c.putMessage);
        EXPECT_EQ(got.shown, c.stored);
      } else {
        EXPECT_EQ(got.focused, 1);
        EXPECT_EQ(got.putMessage, c.putMessage);
        EXPECT_EQ(got.shown, c.shown);
        EXPECT_EQ(got.leaveMessage, c.leaveMessage);
      }
      EXPECT_EQ(got.stored, c.stored);
    }
}
