// The register window: its rows, order, colours and count, its hot keys, how it opens and
// closes, and resizing.
#include <QDialog>

#include "hunters/fixture.h"
#include "platform/base/services.h"
#include "support/workstation.h"

using namespace vivuz;
using gui::ColorPair;
using gui::test::Driver;
using gui::test::Window;

// Runs the register window through VIVUZ_SPISAK_LOVACA() with a scripted user and compares what it
// shows and leaves behind. Where a window is expected, a callback for its title is registered on
// the Driver before the call; it inspects the window and then closes it, which lets the call
// return. Afterwards driver.finished() is checked, with the driver's report as the failure text.
// Message boxes are recorded in boxes instead, and cardsOnDisk() shows the effect of the purge
// that follows closing.
TEST_F(RegisterTest, RowsComeInNameOrderWithAgesAndMarksInTheirColours) {
  // Birth dates are set relative to today so the expected ages hold on any day. The age is days
  // over 365, rounded: 20257 days is 55.499 and shows 55, 20258 is 55.501 and shows 56, and a
  // birth date 365 days ahead shows -1. No birth date gives four blanks.
  const Date t = today();
  tables({
      {.karton = "0001", .ime = "PETROVIĆ MARKO", .rodjenje = t - 20257, .flag = "X", .adresa = "Glavna 1"},
      {.karton = "0002", .ime = "ČOLIĆ PERA", .flag = "X", .znak = "X"},
      {.karton = "0003", .ime = "ANTIĆ JOVAN", .rodjenje = t - 20258, .znak = "X", .adresakod = "AK-7",
       .clan = Date::fromYmd(2001, 3, 1)},
      {.karton = "0004", .ime = "ILIĆ ŽARKO", .rodjenje = t + 365, .flag = "x", .znak = "x"},
  });
  struct Row {
    std::string card, name, age, address, clan;
    ColorPair cardColour, rowColour;
  };
  // In these rows a capital X in znak gives the card cell {-4, 0}, even beside an X in flag; X in
  // flag alone gives {3, 0}. Lowercase x in both counts as neither and gives {8, 0}.
  const ColorPair red{10, 0}, blue{1, 0};
  // Code page 1250 order: Č after the plain letters.
  const Row expected[] = {
      {"0003", "ANTIĆ JOVAN", "  56", "AK-7", "01.03.2001", {-4, 0}, red},
      {"0004", "ILIĆ ŽARKO", "  -1", "", space(10), {8, 0}, blue},
      {"0001", "PETROVIĆ MARKO", "  55", "", space(10), {3, 0}, blue},
      {"0002", "ČOLIĆ PERA", "    ", "", space(10), {-4, 0}, blue},
  };
  Driver driver;
  driver.onWindow("SPISAK LOVACA", [&](Window& w) {
    gui::Browse* b = w.browse();
    ASSERT_NE(b, nullptr);
    std::vector<std::string> headings;
    for (int c = 0; c < b->columnCount(); ++c) headings.push_back(b->columnAt(c).heading());
    EXPECT_EQ(headings, (std::vector<std::string>{"Evidenc.Broj", "Prezime i ime lovca", "Broj lovne karte",
                                                  "Dat.Uclanjenja", "God.Starosti", "Pošta", "Mesto", "Adresa",
                                                  "Fiksni telefon", "Mobilni telefon", "e-Mail"}));
    ASSERT_EQ(w.rowCount(), 4);
    EXPECT_EQ(w.currentRow(), 0);
    for (int r = 0; r < 4; ++r) {
      const Row& e = expected[r];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(w.cell(r, 0), e.card);
      EXPECT_EQ(trim(w.cell(r, 1)), e.name);
      // A missing membership date shows as ten blanks, so this cell is compared untrimmed.
      EXPECT_EQ(w.cell(r, 3), e.clan);
      EXPECT_EQ(w.cell(r, 4), e.age);
      // The Adresa column shows adresakod, not adresa: card 0001 has "Glavna 1" in adresa and
      // still expects an empty cell.
      EXPECT_EQ(trim(w.cell(r, 7)), e.address);
      EXPECT_EQ(b->cellColor(r, 0), e.cardColour);
      // Column 0 has its own colour; the other ten share the row's.
      for (int c = 1; c < 11; ++c) EXPECT_EQ(b->cellColor(r, c), e.rowColour) << "column " << c;
    }
    EXPECT_EQ(w.buttons()[2], "Ukupno Lovaca\n4");
    w.key(gui::key::Esc);
  });
  EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(RegisterTest, TheCountIncludesRowsMarkedDeletedWhileTheBrowseHidesThem) {
  struct Case {
    std::vector<Hunter> hunters;
    bool hide;
    std::vector<std::string> rows;
    std::string count;
  };
  const Case cases[] = {
      {{}, false, {}, "Ukupno Lovaca\n0"},
      {{{.karton = "0001", .ime = "A"}, {.karton = "0002", .ime = "B", .deleted = true}, {.karton = "0003", .ime = "C"}},
       true, {"0001", "0003"}, "Ukupno Lovaca\n3"},
      {{{.karton = "0001", .ime = "A"}, {.karton = "0002", .ime = "B", .deleted = true}},
       false, {"0001", "0002"}, "Ukupno Lovaca\n2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Closing the window purges the marked rows, so each case needs its tables written afresh.
    tables(c.hunters);
    // Has to be set in every pass, because the purge at the end of the previous one leaves it
    // false.
    db::setHideDeleted(c.hide);
    Driver driver;
    driver.onWindow("SPISAK LOVACA", [&](Window& w) {
      EXPECT_EQ(column(w, 0), c.rows);
      EXPECT_EQ(w.buttons()[2], c.count);
      // Buttons without a caption are exempt. The first case shows that the others stay enabled
      // even with an empty register.
      for (const std::string& b : w.buttons()) EXPECT_TRUE(w.isEnabled(b) || b.empty()) << b;
      w.key(gui::key::Esc);
    });
    EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

TEST_F(RegisterTest, EachHotKeyReachesItsAction) {
  tables({{.karton = "0001", .ime = "PETROVIĆ MARKO"}, {.karton = "0002", .ime = "ANTIĆ JOVAN"}});
  // The work copies the start makes.
  ASSERT_TRUE(db::createTable(file("ORUZJE0.DBF"), oruzjeFields()));
  ASSERT_TRUE(db::createTable(file("FINANS0.DBF"), finansFields()));
  struct Case {
    char key;
    std::string window;  // the input dialog it opens, or "" for none
    std::string call;    // a box it shows instead ("kind|title")
  };
  // K, O and C open on card 0002 although it is stored second: ANTIĆ sorts before PETROVIĆ, so it
  // is the row the browse starts on.
  const Case cases[] = {
      {'D', "NOVI KARTON:", ""},      {'B', "", "yesno|BRISANJE IZ REGISTRA"},
      {'I', "IME LOVCA", ""},         {'R', "KARTON LOVCA", ""},
      {'L', "LOVNA KARTA", ""},       {'J', "JMBG LOVCA", ""},
      {'M', "NADJI PO DELU IMENA:", ""}, {'S', "IZDVOJI PO SEKCIJI:", ""},
      {'K', "EVIDENCIONI KARTON br.0002 | ANTIĆ JOVAN", ""},
      {'O', "EVIDENCIONI KARTON br.0002 | ANTIĆ JOVAN", ""},
      {'C', "EVIDENCIONI KARTON br.0002 | ANTIĆ JOVAN", ""},
  };
  Driver driver;
  driver.onWindow("SPISAK LOVACA", [&](Window& w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, c.key));
      // Keeps calls[0] below the first box of this key and not of an earlier one.
      boxes->calls.clear();
      // Moves the focus off the browse, so the check after the action proves that the focus was
      // brought back and did not simply stay.
      ASSERT_TRUE(w.focusOn("~Kartica"));
      ASSERT_NE(w.dialog()->focusElement(), w.browse());
      // Has to be registered before the key is sent, since the dialog opens while the key is being
      // handled. Esc leaves it without entering anything.
      if (!c.window.empty()) driver.onWindow(c.window, [](Window& d) { d.key(gui::key::Esc); });
      w.key(gui::key::letter(c.key));
      EXPECT_TRUE(driver.finished()) << driver.report();
      if (!c.call.empty()) {
        ASSERT_FALSE(boxes->calls.empty());
        EXPECT_EQ(boxes->calls[0].kind + "|" + boxes->calls[0].title, c.call);
      }
      // After every action the browse has the focus again.
      EXPECT_EQ(w.dialog()->focusElement(), w.browse());
    }
    // The user guide, written to t.txt in the program folder and shown.
    driver.onWindow("t.txt", [](Window& v) { v.close(); });
    w.key(gui::key::F1);
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_TRUE(fileExistsNoCase(dir.path() / "program" / "t.txt"));
    w.key(gui::key::Esc);
  });
  EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(RegisterTest, ATableThatCannotBeOpenedOpensNoWindow) {
  tables({{.karton = "0001", .ime = "A"}});
  {
    OtherWorkstation other(dir.path(), "VIVUZ.DBF", true);
    ASSERT_TRUE(other.ready());
    Driver driver;  // any window would be a problem
    EXPECT_FALSE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    // shown() joins title and text with a bar, so "|" is a box with both empty.
    EXPECT_EQ(shown("net"), std::vector<std::string>{"|"});
    // A purge would add at least its tone, which sounds even when nothing is marked.
    EXPECT_EQ(boxes->calls.size(), 1u);  // and no purge
  }
  boxes->calls.clear();
  // The second cause of failure: the table is free again, as the other workstation's scope has
  // ended, but one of its indexes is missing.
  ASSERT_TRUE(eraseFile(file("L_SEK.NTX")));
  Driver driver;
  EXPECT_FALSE(VIVUZ_SPISAK_LOVACA());
  EXPECT_TRUE(driver.finished()) << driver.report();
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].title, "SPISAK LOVACA");
  EXPECT_NE(boxes->of("error")[0].text.find("L_SEK"), std::string::npos);
  // The table opened before the missing index was noticed must not stay open.
  EXPECT_EQ(db::current(), nullptr);
}

TEST_F(RegisterTest, EveryWayOfClosingClosesTheTablesAndPurges) {
  // 0 is the Esc key, 1 closes the window itself and 2 presses the exit button.
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    tables({{.karton = "0001", .ime = "A"}, {.karton = "0002", .ime = "B", .deleted = true}});
    Driver driver;
    driver.onWindow("SPISAK LOVACA", [how](Window& w) {
      if (how == 0) w.key(gui::key::Esc);
      if (how == 1) w.close();
      if (how == 2) {
        // The exit button is recognised by its Esc hot key, so the test does not depend on its
        // caption.
        for (auto* b : w.dialog()->all<gui::PushButton>())
          if (b->hotKeyCode() == gui::key::Esc) {
            EXPECT_TRUE(b->press());
          }
      }
    });
    EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    // This message comes from the purge, so it proves that this way of closing led there.
    EXPECT_EQ(shown("message"), std::vector<std::string>{"UREDJENJE LOVACA:|UKLONJENO SA SPISKA OBRISANIH KARTICA: 1  "});
    EXPECT_EQ(cardsOnDisk(), std::vector<std::string>{"0001"});
    EXPECT_EQ(db::current(), nullptr);
  }
}

TEST_F(RegisterTest, ResizingScalesEveryElementAndKeepsTheFocus) {
  tables({{.karton = "0001", .ime = "A"}});
  Driver driver;
  driver.onWindow("SPISAK LOVACA", [](Window& w) {
    gui::Dialog* d = w.dialog();
    ASSERT_NE(d, nullptr);
    gui::Browse* b = w.browse();
    QWidget* exit = nullptr;
    for (auto* p : d->all<gui::PushButton>())
      if (p->hotKeyCode() == gui::key::Esc) exit = p->widget();
    ASSERT_NE(exit, nullptr);
    // The focus is placed explicitly so that the check after the resize has a known starting
    // point.
    gui::setAppFocus(*b);
    const QSize browse = b->widget()->size();
    // Mapped to window coordinates, because the position within a parent widget could stay the
    // same while the parent moves.
    const QPoint exitAt = exit->mapTo(w.widget(), QPoint(0, 0));
    w.widget()->resize(w.widget()->size() * 2);
    // The four pixels of tolerance leave room for rounding when sizes are scaled.
    EXPECT_NEAR(b->widget()->width(), 2 * browse.width(), 4);
    EXPECT_NEAR(b->widget()->height(), 2 * browse.height(), 4);
    EXPECT_GT(exit->mapTo(w.widget(), QPoint(0, 0)).y(), exitAt.y());
    EXPECT_EQ(d->focusElement(), b);
    w.key(gui::key::Esc);
  });
  EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
  EXPECT_TRUE(driver.finished()) << driver.report();
}
