// The four finds, each from the last hunter in name order: found or not found, and the order
// the register is left in.
#include "hunters/fixture.h"
#include "platform/base/services.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;

TEST_F(RegisterTest, EachFindLandsOnItsHunterOrSaysNema) {
  tables({
      {.karton = "0012", .ime = "PETROVIĆ MARKO", .lovnak = "AB12", .jmbg = "0101990710012"},
      {.karton = "0003", .ime = "ANTIĆ JOVAN"},
      {.karton = "0005", .ime = "PETROVIĆ ANA", .lovnak = "CD34", .jmbg = "1212985710001"},
      {.karton = "0007", .ime = "ČOLIĆ PERA", .jmbg = "0202002710003"},
  });
  // ČOLIĆ comes after both PETROVIĆ rows in this order, so 0007 is the last hunter by name
  // although 0012 is the highest card.
  const std::vector<std::string> byName = {"0003", "0005", "0012", "0007"};
  const std::vector<std::string> byCard = {"0003", "0005", "0007", "0012"};
  struct Case {
    std::string button, title, typed;
    std::string current;  // "0007" (where it started) when nothing was found
    std::string nema;     // the text of the "NEMA" box, "-" for none
  };
  // The card cases pin how typed text becomes a card number: leading digits are padded with zeros
  // to four places, so 12 finds 0012 and 3AB finds 0003, while 9 and blank input are reported
  // missing as 0009 and 0000. A negative number stays unpadded, as -5.
  const Case cases[] = {
      {"~Ime", "IME LOVCA", "PETROVIĆ", "0005", "-"},
      {"~Ime", "IME LOVCA", "PETROVIĆ M", "0012", "-"},
      {"~Ime", "IME LOVCA", "petrović", "0007", "petrović"},  // letter case counts
      {"~Ime", "IME LOVCA", "", "0003", "-"},                  // every name begins with nothing
      {"ka~rton lovca", "KARTON LOVCA", "12", "0012", "-"},
      {"ka~rton lovca", "KARTON LOVCA", "3AB", "0003", "-"},
      {"ka~rton lovca", "KARTON LOVCA", "9", "0007", "0009"},
      {"ka~rton lovca", "KARTON LOVCA", "", "0007", "0000"},
      {"ka~rton lovca", "KARTON LOVCA", "-5", "0007", "-5"},
      {"~Lovna karta", "LOVNA KARTA", "AB12", "0012", "-"},
      {"~Lovna karta", "LOVNA KARTA", " CD34", "0005", "-"},
      {"~Lovna karta", "LOVNA KARTA", "AB1", "0007", "AB1"},  // exact after trimming
      {"~Lovna karta", "LOVNA KARTA", "", "0003", "-"},        // the first blank one in name order
      {"~JMBG", "JMBG LOVCA", "1212985710001", "0005", "-"},
      {"~JMBG", "JMBG LOVCA", "121298571000", "0007", "121298571000"},
      {"~JMBG", "JMBG LOVCA", "", "0003", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + " '" + c.typed + "'");
    Driver driver;
    // The checks run inside the open register: press() opens the input dialog scripted by answer()
    // below and comes back once the find is done.
    driver.onWindow("SPISAK LOVACA", [&](Window& w) {
      // From the last row, a find that fails must leave 0007 current, and one that succeeds must
      // reach rows above its start.
      w.browseKey(Qt::Key_PageDown, Qt::ControlModifier);
      ASSERT_EQ(currentCard(w), "0007");
      boxes->calls.clear();
      EXPECT_TRUE(w.press(c.button));
      EXPECT_EQ(currentCard(w), c.current);
      // The row on screen and the record of the work area must agree.
      EXPECT_EQ(db::area("VIVUZ")->getC("KARTON"), c.current);
      // A card find leaves the register in card order even when it finds nothing, as the case
      // typed 9 shows.
      EXPECT_EQ(column(w, 0), c.button == "ka~rton lovca" ? byCard : byName);
      std::vector<std::string> expected;
      if (c.nema != "-") expected.push_back("NEMA|" + c.nema);
      EXPECT_EQ(shown("error"), expected);
      // The tone sounds whether found or not, after the box.
      ASSERT_FALSE(boxes->calls.empty());
      EXPECT_EQ(boxes->calls.back().kind + boxes->calls.back().text, "tone400");
      // One tone, plus the box when nothing was found, and no other call.
      EXPECT_EQ(boxes->calls.size(), expected.size() + 1);
      w.key(gui::key::Esc);
    });
    answer(driver, c.title, c.typed);
    EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

TEST_F(RegisterTest, FindsSeeRemovedHuntersOnlyWhileDeletedRowsAreShown) {
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    tables({{.karton = "0001", .ime = "ANTIĆ JOVAN"},
            {.karton = "0002", .ime = "PETROVIĆ ANA", .lovnak = "AB12", .deleted = true}});
    // Hunter 0002 is marked deleted, so this setting alone decides whether the finds below can
    // reach it.
    db::setHideDeleted(hide);
    openRegister();
    struct Find {
      int (*fn)(const std::string&, gui::Browse*);
      std::string title, typed;
    };
    // Each typed value matches only 0002. The finds run without a window, on the area
    // openRegister() selected, hence the null browse.
    for (const Find& f : {Find{PRONADJI_IME, "IME LOVCA", "PETROVIĆ"}, Find{PRONADJI_KARTON, "KARTON LOVCA", "2"},
                          Find{PRONADJI_LOVNAK, "LOVNA KARTA", "AB12"}}) {
      SCOPED_TRACE(f.title);
      boxes->calls.clear();
      Driver driver;
      answer(driver, f.title, f.typed);
      f.fn(SIFARNIK, nullptr);
      EXPECT_TRUE(driver.finished()) << driver.report();
      EXPECT_EQ(db::area("VIVUZ")->getC("KARTON"), hide ? "0001" : "0002");
      EXPECT_EQ(boxes->count("error"), hide ? 1 : 0);
      // Back to 0001, first in both name and card order; otherwise the next find could pass by
      // staying on the 0002 left by this one.
      db::area("VIVUZ")->goTop();
    }
    // The next pass creates the tables anew, and tables() does that before its own closeAll(), so
    // the register's area must be closed here.
    db::closeAll();
  }
}
