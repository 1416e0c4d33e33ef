// The branches register window: its rows, colour marks and count, its keys, how it opens from
// the hunters sub-window, and a table it cannot open.
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>

#include "branches/fixture.h"
#include "branches/register.h"
#include "hunters/register.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "shell/podmeni.h"
#include "support/bytes.h"
#include "support/workstation.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using gui::ColorPair;
using gui::test::Driver;
using gui::test::Window;

namespace {

const std::string kTitle = "SPISAK PODRUZNICA";

std::vector<std::string> headings(gui::Browse& b) {
  std::vector<std::string> out;
  for (int c = 0; c < b.columnCount(); ++c) out.push_back(b.columnAt(c).heading());
  return out;
}

}  // namespace

TEST_F(BranchesTest, ColourRulesOfTheNumberAndNameCells) {
  struct Case {
    std::string flag, znak, naziv;
    ColorPair number, name;
    bool stored;  // also stored in a branch and checked in the window's cells
  };
  const Case cases[] = {
      {"", "", "NOVI SAD", {8, 0}, {-3, 0}, true},
      {"X", "", "NOVI SAD", {3, 0}, {-3, 0}, true},
      {"", "X", "NOVI SAD", {-4, 0}, {-3, 0}, true},
      {"X", "X", "NOVI SAD", {-4, 0}, {-3, 0}, true},
      {"x", "x", "NOVI SAD", {8, 0}, {-3, 0}, true},  // only the capital letter marks
      {"", "", "", {8, 0}, {3, 0}, true},             // the field is 15 blanks then
      {"", "", "AB", {8, 0}, {-3, 0}, true},          // padded to 15, so not short
      // The rules on their own, with names the register never passes.
      {"", "", "AB", {8, 0}, {-4, 0}, false},
      {"", "", "   ", {8, 0}, {3, 0}, false},
      {"", "", "  ", {8, 0}, {-4, 0}, false},
      {"", "", "", {8, 0}, {-4, 0}, false},
      {"", "", "ABC", {8, 0}, {-3, 0}, false},
  };
  long record = 0;
  std::vector<std::pair<long, const Case*>> rows;
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.flag + "\" \"" + c.znak + "\" \"" + c.naziv + "\"");
    EXPECT_EQ(BSIFRABOJA(c.flag, c.znak), c.number);
    if (!c.stored) {
      EXPECT_EQ(branches::BNAZIVBOJA(c.naziv), c.name);
      continue;
    }
    setBranch(++record, {{"FLAG_", c.flag}, {"ZNAK_", c.znak}, {"PODN_", c.naziv}});
    rows.push_back({record, &c});
  }
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    gui::Browse* b = w.browse();
    ASSERT_NE(b, nullptr);
    ASSERT_GE(w.rowCount(), static_cast<int>(rows.size()));
    for (const auto& [rec, c] : rows) {
      const int row = static_cast<int>(rec - 1);
      SCOPED_TRACE(rec);
      EXPECT_EQ(b->recordAt(row), rec);
      EXPECT_EQ(trim(w.cell(row, 1)), c->naziv);
      EXPECT_EQ(b->cellColor(row, 0), c->number);
      EXPECT_EQ(b->cellColor(row, 1), c->name);
      EXPECT_EQ(b->cellColor(row, 2), (ColorPair{}));
    }
    w.key(gui::key::Esc);
  });
  EXPECT_TRUE(VIVUZ_SPISAK_PODRUZNICA());
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BranchesTest, RegisterListsTheBranchesInRecordOrderWithTheirCount) {
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    gui::Browse* b = w.browse();
    ASSERT_NE(b, nullptr);
    std::vector<std::string> expected = {"BROJ", "NAZIV PODRUZNICE"};
    for (int k = 1; k <= 10; ++k) expected.push_back("sekcija " + strZero(k, 2));
    EXPECT_EQ(headings(*b), expected);
    EXPECT_EQ(b->columnAt(0).tooltipText(),
              "BROJ PODRUZNICE;Klik na desni taster misa sortira kolonu;po opadajucem ili rastucem redosledu stavki");
    EXPECT_EQ(b->columnAt(1).tooltipText(),
              "NAZIV PODRUZNICE;Klik na desni taster misa sortira kolonu;po opadajucem ili rastucem redosledu stavki");
    EXPECT_EQ(w.currentRow(), 0);
    EXPECT_EQ(w.dialog()->focusElement(), b);
    for (int r = 0; r < w.rowCount(); ++r) {
      EXPECT_EQ(w.cell(r, 0), strZero(r + 1, 2));
      EXPECT_EQ(b->recordAt(r), r + 1);
    }
    EXPECT_EQ(w.cell(0, 1), branch(1).podn);
    EXPECT_EQ(w.cell(0, 11), branch(1).sections[9]);
    const auto buttons = w.buttons();
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "Ukupno Podružnica\n30"), buttons.end());
    // Typing and Enter on a cell change nothing.
    EXPECT_FALSE(b->editCell("PROMENA"));
    w.browseKey(Qt::Key_Return);
    EXPECT_TRUE(w.pressTip("Napusti spisak (Esc)"));
  });
  const std::string before = readBytes(file("PODSEK.DBF"));
  EXPECT_TRUE(VIVUZ_SPISAK_PODRUZNICA());
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(readBytes(file("PODSEK.DBF")), before);
  EXPECT_TRUE(boxes->calls.empty());
}

TEST_F(BranchesTest, RegisterOpensTallEnoughForItsThirtyBranchesWhereTheScreenAllows) {
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int row = static_cast<QTableView*>(w.browse()->view())->verticalHeader()->defaultSectionSize();
    const int height = w.widget()->frameGeometry().height();
    // Every branch on the screen at once, or as many as a window as high as the screen holds.
    EXPECT_TRUE(w.rowCount() == 30 || height > screen.height() - row - 40)
        << w.rowCount() << " rows in a window " << height << " high on a screen of " << screen.height();
    EXPECT_GT(w.rowCount(), 14);
    EXPECT_LE(w.widget()->height(), screen.height());
    // The toolbar lies below the browse, inside the window.
    auto* bar = w.dialog()->all<gui::Toolbar>()[0]->widget();
    EXPECT_GE(bar->y(), w.browse()->widget()->geometry().bottom());
    EXPECT_LE(bar->geometry().bottom(), w.widget()->height());
    EXPECT_TRUE(w.pressTip("Napusti spisak (Esc)"));
  });
  EXPECT_TRUE(VIVUZ_SPISAK_PODRUZNICA());
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BranchesTest, KeysReachTheCardTheGuideAndTheExit) {
  // Another table selected at the call is selected again afterwards.
  db::OpenOptions o;
  o.alias = "PRIJE";
  ASSERT_TRUE(db::use("PODSEK.DBF", o).isOk());
  const int before = db::selected();
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    gui::Browse* b = w.browse();
    ASSERT_NE(b, nullptr);
    // Heading clicks on the number and name play the error tone; the others do nothing; the
    // rows keep their order.
    auto* view = qobject_cast<QTableView*>(b->view());
    ASSERT_NE(view, nullptr);
    for (int c : {0, 1, 2, 11}) emit view->horizontalHeader()->sectionClicked(c);
    EXPECT_EQ(boxes->count("tone"), 2);
    EXPECT_EQ(w.cell(0, 0), "01");

    // Alt+K opens the card on the branch under the cursor; the new name shows at once.
    w.browseKey(Qt::Key_Down);
    w.browseKey(Qt::Key_Down);
    driver.onWindow("KARTICA PODRUZNICE br. 03", [](Window& card) {
      EXPECT_TRUE(card.press("&Izmena"));
      EXPECT_TRUE(card.type("Naziv podruznice", "ZRENJANIN"));
      EXPECT_TRUE(card.press("OK"));
    });
    w.key(gui::key::letter('K'));
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(w.currentRow(), 2);
    EXPECT_EQ(trim(w.cell(2, 1)), "ZRENJANIN");
    EXPECT_EQ(w.dialog()->focusElement(), b);

    // F1: the program's guide.
    driver.onWindow("t.txt", [](Window& v) { v.close(); });
    w.key(gui::key::F1);
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_TRUE(fileExistsNoCase(program() / "t.txt"));
    w.key(gui::key::Esc);
  });
  EXPECT_TRUE(VIVUZ_SPISAK_PODRUZNICA());
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(trim(branch(3).podn), "ZRENJANIN");
  EXPECT_EQ(db::area("SIFARNIK"), nullptr);
  EXPECT_EQ(db::selected(), before);
  EXPECT_NE(db::area("PRIJE"), nullptr);
}

TEST_F(BranchesTest, ATableThatCannotBeOpenedOpensNoWindow) {
  const int before = db::selected();
  {
    OtherWorkstation other(dir.path(), "PODSEK.DBF", true);
    ASSERT_TRUE(other.ready());
    Driver driver;  // any window would be a problem
    EXPECT_FALSE(VIVUZ_SPISAK_PODRUZNICA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(shown("net"), std::vector<std::string>{"|"});
    EXPECT_EQ(boxes->calls.size(), 1u);
    EXPECT_EQ(db::area("SIFARNIK"), nullptr);
    EXPECT_EQ(db::current(), nullptr);
    EXPECT_EQ(db::selected(), before);
  }
  // A missing table is named in an error box, not taken for one in use.
  boxes->calls.clear();
  ASSERT_TRUE(eraseFile(file("PODSEK.DBF")));
  Driver driver;
  EXPECT_FALSE(VIVUZ_SPISAK_PODRUZNICA());
  EXPECT_TRUE(driver.finished()) << driver.report();
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].title, kTitle);
  EXPECT_NE(boxes->of("error")[0].text.find("PODSEK"), std::string::npos);
  EXPECT_EQ(boxes->count("net"), 0);
  EXPECT_EQ(db::current(), nullptr);
}

TEST_F(BranchesTest, TheHuntersSubWindowOpensTheRegister) {
  Driver driver;
  driver.onWindow("Vivuz Registar", [&](Window& w) {
    w.press("REGISTAR LOVACA;ON-OFF");
    driver.onWindow(kTitle, [](Window& r) {
      EXPECT_EQ(r.cell(0, 0), "01");
      r.key(gui::key::Esc);
    });
    EXPECT_TRUE(w.press("Registar Podružnica"));
    EXPECT_TRUE(driver.finished()) << driver.report();
    w.press("Izlaz");
  });
  VIVUZ_MENI();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(driver.seen(), (std::vector<std::string>{"Vivuz Registar", kTitle}));
  EXPECT_EQ(db::area("SIFARNIK"), nullptr);
}
