// Every kind of entry (a number, a date, a text, a choice of radio buttons, a browse cell),
// reached every way a user reaches it (Enter, Tab, Shift+Tab, Up, Down, a click on its left or
// right half, Tab then Home, End, Ctrl+A, a paste, keys typed faster than the window answers),
// given the same keys: what the field shows is what was typed where the cursor stood, and Enter
// stores exactly that, or refuses it whole, says why and keeps the user in the field with it.
// A paste goes in whole or not at all: one with a character a date has no place for is refused
// as it is pasted, with the message the key gives, and the date stays as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>

#include <optional>

#include "platform/base/date.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/db/db_fixture.h"
#include "platform/gui/browse.h"
#include "platform/gui/kit.h"
#include "support/refusals.h"
#include "support/rows.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using namespace vivuz::gui;
using test::Driver;
using test::Window;

namespace {

using namespace refusals;

enum class Kind { Number, Date, Text, Choice, Cell };
enum class Way { Enter, Tab, ShiftTab, Up, Down, ClickLeft, ClickRight, Home, End, CtrlA, Paste, Fast };

const char* name(Kind k) {
  static const char* n[] = {"number", "date", "text", "choice", "cell"};
  return n[static_cast<int>(k)];
}
const char* name(Way w) {
  static const char* n[] = {"Enter", "Tab", "ShiftTab", "Up", "Down", "ClickLeft",
                            "ClickRight", "Home", "End", "CtrlA", "Paste", "Fast"};
  return n[static_cast<int>(w)];
}

// What each kind shows as its window opens, and what "retyping it" types.
std::string shownFirst(Kind k) {
  switch (k) {
    case Kind::Number: return "2000";
    case Kind::Date: return "";
    case Kind::Text: return "OBRENOVAC";
    case Kind::Choice: return "1";
    case Kind::Cell: return "10.00";
  }
  return {};
}
std::string retyped(Kind k) { return k == Kind::Date ? "15.03.2024" : shownFirst(k); }

struct Row {
  Kind kind;
  Way way;
  std::string keys;
};

void PrintTo(const Row& r, std::ostream* os) { *os << name(r.kind) << " " << name(r.way) << " \"" << r.keys << "\""; }

// ---- What the user sees, and what it stands for. ----

// Ways that leave the field's whole text selected, so the first key typed replaces it.
bool replacesAll(Way w) {
  return w == Way::Enter || w == Way::Tab || w == Way::ShiftTab || w == Way::Up || w == Way::Down ||
         w == Way::CtrlA || w == Way::Paste || w == Way::Fast;
}

// The field's text after the keys typed with the cursor at `at` (or over the whole text).
std::string afterTyping(Kind k, const std::string& was, bool all, int at, const std::string& keys) {
  if (k == Kind::Date) {
    // An empty date takes its digits from its first position on, in the mask dd.mm.yyyy.
    std::string out = "  .  .    ";
    std::size_t slot = 0;
    static const int places[] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (char c : keys)
      if (c >= '0' && c <= '9' && slot < 8) out[static_cast<std::size_t>(places[slot++])] = c;
    return out;
  }
  std::string text = all ? std::string() : was;
  std::size_t cursor = all ? 0 : static_cast<std::size_t>(at);
  for (char c : keys) {
    if (k == Kind::Text && text.size() >= 15) continue;  // the field holds 15 characters
    text.insert(cursor++, 1, c);
  }
  return text;
}

// A paste the field refuses whole as it goes in: a date's text with a character no date is
// typed with.
bool refusedAsPasted(const Row& r) {
  return r.kind == Kind::Date && r.way == Way::Paste &&
         r.keys.find_first_not_of("0123456789.") != std::string::npos;
}

struct Verdict {
  std::optional<std::string> stored;  // the value kept, as the test reads it back
  std::string refusal;                // else why the field refuses it
};

// A number of `width` places with `decimals` of them after the point: a minus sign first,
// digits, one point or comma; zeros in front take no room.
Verdict numberVerdict(const std::string& shown, int width, int decimals) {
  static const QRegularExpression form("^(-?)([0-9]*)(?:([.,])([0-9]*))?$");
  const auto m = form.match(QString::fromStdString(allTrim(shown)));
  if (!m.hasMatch() || (m.captured(2) + m.captured(4)).isEmpty()) return {std::nullopt, kNotNumber};
  if (m.hasCaptured(3) && decimals == 0) return {std::nullopt, kWhole};
  if (m.captured(4).size() > decimals) return {std::nullopt, kDecimals};
  QString whole = m.captured(2);
  while (whole.startsWith('0')) whole.remove(0, 1);
  const bool negative = !m.captured(1).isEmpty();
  if (whole.size() > width - (decimals ? decimals + 1 : 0) - (negative ? 1 : 0)) return {std::nullopt, kTooWide};
  const double v = QString(allTrim(shown).c_str()).replace(',', '.').toDouble();
  return {str(v, width, decimals), ""};
}

Verdict verdict(Kind k, const std::string& shown) {
  switch (k) {
    case Kind::Number: return numberVerdict(shown, 4, 0);
    case Kind::Cell: return numberVerdict(shown, 8, 2);
    case Kind::Date: {
      if (allTrim(shown) == "..") return {"", ""};
      bool ok = true;
      const Date d = Date::parse(shown, &ok);
      if (!ok) return {std::nullopt, kBadDate};
      return {d.str(), ""};
    }
    case Kind::Text: return {padR(shown, 15), ""};
    case Kind::Choice: return {"1", ""};  // keys typed on a choice change nothing
  }
  return {};
}

// ---- The window. ----

class EntryWays : public dbtest::DbTest, public testing::WithParamInterface<Row> {
 protected:
  // IZNOS of three rows of LOVCI.DBF, 10.00 each.
  db::WorkArea& amounts() {
    EXPECT_TRUE(db::createTable(dir.path() / "LOVCI.DBF", {{"IZNOS", 'N', 8, 2}}));
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    EXPECT_TRUE(db::use("LOVCI.DBF", o));
    db::WorkArea* a = db::current();
    for (int i = 0; i < 3; ++i) appendRow(*a, {{{"IZNOS", 10.0}}});
    a->goTop();
    return *a;
  }
};

// The entry reached the way the row says; for a click, the cursor where the click put it.
void reach(Window& w, const Row& r, int& cursor) {
  if (r.kind == Kind::Cell) {
    Browse* b = w.browse();
    auto toRow = [&](int row) {
      w.browseKey(Qt::Key_Home, Qt::ControlModifier);
      for (int i = 0; i < row; ++i) w.browseKey(Qt::Key_Down);
    };
    switch (r.way) {
      case Way::Tab:
      case Way::ShiftTab:
        // From the field before the browse, or after it; Enter opens the cell.
        w.focus(r.way == Way::Tab ? 0 : 1);
        b->selectRow(1);
        w.pressKey(r.way == Way::Tab ? Qt::Key_Tab : Qt::Key_Backtab,
                   r.way == Way::Tab ? Qt::NoModifier : Qt::ShiftModifier);
        w.pressKey(Qt::Key_Return);
        break;
      case Way::Up:
      case Way::Down:
        toRow(r.way == Way::Up ? 2 : 0);
        w.pressKey(r.way == Way::Up ? Qt::Key_Up : Qt::Key_Down);
        w.pressKey(Qt::Key_Return);
        break;
      case Way::ClickLeft:
      case Way::ClickRight:
      case Way::CtrlA: {
        // A double click opens the cell, as Enter does; a click in it puts the cursor there.
        const double share = r.way == Way::ClickLeft ? 0.2 : 0.85;
        w.doubleClickCell(1, 0, share);
        w.clickFocused(share);
        break;
      }
      default:
        toRow(1);
        w.pressKey(Qt::Key_Return);
        break;
    }
  } else {
    switch (r.way) {
      case Way::Tab:
      case Way::Down:
        w.focus(0);
        w.pressKey(r.way == Way::Tab ? Qt::Key_Tab : Qt::Key_Down);
        break;
      case Way::ShiftTab:
      case Way::Up:
        w.focus(w.getCount() - 1);
        w.pressKey(r.way == Way::Up ? Qt::Key_Up : Qt::Key_Backtab,
                   r.way == Way::Up ? Qt::NoModifier : Qt::ShiftModifier);
        break;
      case Way::ClickLeft:
      case Way::ClickRight:
      case Way::CtrlA:
        w.focus(0);
        if (r.kind == Kind::Choice) w.clickOn("Redovan član");
        else w.click(1, r.way == Way::ClickLeft ? 0.2 : 0.85);
        break;
      default:
        w.focus(0);
        w.key(key::Enter);
        break;
    }
  }
  if (r.way == Way::Home) w.pressKey(Qt::Key_Home);
  if (r.way == Way::End) w.pressKey(Qt::Key_End);
  if (r.way == Way::CtrlA) w.pressKey(Qt::Key_A, Qt::ControlModifier);
  if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget())) cursor = e->cursorPosition();
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
  std::string n = std::string(name(info.param.kind)) + "_" + name(info.param.way) + "_";
  for (char c : info.param.keys) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

std::vector<Row> everyRow() {
  std::vector<Row> rows;
  for (Kind k : {Kind::Number, Kind::Date, Kind::Text, Kind::Choice, Kind::Cell})
    for (int w = 0; w <= static_cast<int>(Way::Fast); ++w)
      for (const std::string& keys : {std::string("2027"), std::string("10000"), std::string("31.02.2020"),
                                      std::string("01.03.2010"), std::string("12,5"), std::string("-3"), retyped(k)})
        rows.push_back({k, static_cast<Way>(w), keys});
  return rows;
}

}  // namespace

TEST_P(EntryWays, StoresWhatTheFieldShowsOrRefusesItWhole) {
  const Row& r = GetParam();
  ScopedScriptedServices boxes;
  std::string pre = "PRE", posle = "POSLE", text = padR(shownFirst(Kind::Text), 15), code = "1";
  double number = 2000;
  Date date;
  db::WorkArea* area = r.kind == Kind::Cell ? &amounts() : nullptr;
  Dialog dlg("UNOS");
  dlg.get(1, 1).label("Pre  ").bind(pre);
  switch (r.kind) {
    case Kind::Number: dlg.get(2, 1).label("Broj ").bind(number).picture("9999").size(20, 1); break;
    case Kind::Date: dlg.get(2, 1).label("Datum").bind(date); break;
    case Kind::Text: dlg.get(2, 1).label("Naziv").bind(text).size(20, 1); break;
    case Kind::Choice:
      dlg.radio(2, 1, "Redovan član").bind(code, "1");
      dlg.radio(3, 1, "Počasni član").bind(code, "2");
      dlg.radio(4, 1, "Pripravnik").bind(code, "3");
      break;
    case Kind::Cell: dlg.browse(2, 1, *area).size(30, 5).editable().field("Iznos", "IZNOS"); break;
  }
  dlg.get(8, 1).label("Posle").bind(posle);
  dlg.enterExits(false);

  std::string shown, typedMessage, message, storedNow;
  int cursor = -1;
  bool reached = false, held = false;
  Driver driver;
  driver.onWindow("UNOS", [&](Window& w) {
    auto fieldText = [&]() -> std::optional<std::string> {
      if (r.kind == Kind::Cell) return w.cellEditorText();
      if (r.kind == Kind::Choice) return std::nullopt;
      return w.focusedGet() == 1 ? std::optional<std::string>(w.getText(1)) : std::nullopt;
    };
    if (r.way == Way::Fast) {
      if (r.kind == Kind::Cell) {
        w.browseKey(Qt::Key_Home, Qt::ControlModifier);
        w.browseKey(Qt::Key_Down);
        w.typeQueued("\r" + r.keys + "\r");
      } else {
        w.focus(0);
        w.typeQueued("\t" + r.keys + "\r");
      }
      reached = true;
    } else {
      reach(w, r, cursor);
      reached = r.kind == Kind::Choice ? dynamic_cast<RadioButton*>(dlg.focusElement()) != nullptr
                                       : fieldText().has_value();
      if (r.way == Way::Paste) w.paste(r.keys);
      else w.typeKeys(r.keys);
      shown = fieldText().value_or("");
      typedMessage = w.message();
      w.key(key::Enter);
    }
    message = w.message();
    held = fieldText().has_value();
    if (held && r.way == Way::Fast) shown = *fieldText();
    w.dialog()->abort();
  });
  dlg.read();
  ASSERT_TRUE(driver.finished()) << driver.report();
  ASSERT_TRUE(reached) << "the entry was not reached that way";

  switch (r.kind) {
    case Kind::Number: storedNow = str(number, 4, 0); break;
    case Kind::Date: storedNow = date.empty() ? "" : date.str(); break;
    case Kind::Text: storedNow = text; break;
    case Kind::Choice: storedNow = code; break;
    case Kind::Cell:
      area->goTo(2);
      storedNow = str(area->getN("IZNOS"), 8, 2);
      break;
  }
  if (r.kind == Kind::Choice) {
    EXPECT_EQ(storedNow, "1") << "keys typed on a choice changed it";
    return;
  }
  if (refusedAsPasted(r)) {
    EXPECT_EQ(typedMessage, kDateKeys);
    EXPECT_EQ(shown, afterTyping(r.kind, shownFirst(r.kind), true, 0, "")) << "a refused paste changed the field";
    EXPECT_EQ(message, "");
    EXPECT_FALSE(held);
    EXPECT_EQ(storedNow, "") << "a refused paste changed what was stored";
    return;
  }
  // What the field shows is what was typed, where the cursor stood.
  int at = cursor;
  if (r.way == Way::Home) at = 0;
  if (r.way == Way::End) at = static_cast<int>(shownFirst(r.kind).size());
  const std::string expected = afterTyping(r.kind, shownFirst(r.kind), replacesAll(r.way), at, r.keys);
  if (r.way != Way::Fast || held) {
    EXPECT_EQ(shown, expected) << "the field does not show what was typed";
  }
  // Enter stores exactly that, or refuses it whole with the user kept in the field.
  const Verdict v = verdict(r.kind, expected);
  if (v.stored) {
    EXPECT_EQ(message, "");
    EXPECT_FALSE(held) << "a value the field holds was refused: " << message;
    EXPECT_EQ(allTrim(storedNow), allTrim(*v.stored));
  } else {
    EXPECT_EQ(message, v.refusal);
    EXPECT_TRUE(held) << "a refused value let the user go on";
    const std::string before = r.kind == Kind::Number ? str(2000, 4, 0) : r.kind == Kind::Cell ? str(10, 8, 2) : "";
    EXPECT_EQ(storedNow, before) << "a refused value changed what was stored";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKindEveryWayIn, EntryWays, testing::ValuesIn(everyRow()), rowName);
