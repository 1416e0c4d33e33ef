// The browse over a work area and the ready-made list window, on tables of the engine, driven
// by keys as a person moves through a register.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/gui/browse.h"
#include "platform/gui/kit.h"
#include "support/rows.h"
#include "support/tempdir.h"
#include "support/title_room.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using namespace vivuz::gui;
using test::Driver;
using test::Window;

namespace {

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::closeAll();
    db::setDataFolder(dir.path());
    db::setDefaultExclusive(false);
    db::setHideDeleted(false);
  }
  void TearDown() override {
    db::closeAll();
    db::setHideDeleted(false);
  }

  // LOVCI.DBF with n rows: card numbers 0001.. in record order, names in the opposite order.
  db::WorkArea& hunters(int n) {
    std::vector<db::FieldDef> f = {{"KARTON", 'C', 4, 0}, {"IME", 'C', 20, 0}, {"IZNOS", 'N', 8, 2}, {"CLAN", 'D', 8, 0}};
    EXPECT_TRUE(db::createTable(dir.path() / "LOVCI.DBF", f));
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    EXPECT_TRUE(db::use("LOVCI.DBF", o));
    db::WorkArea* a = db::current();
    for (int i = 1; i <= n; ++i)
      appendRow(*a, {{{"KARTON", strZero(i, 4)},
                      {"IME", "Lovac " + strZero(n - i + 1, 6)},
                      {"IZNOS", i * 10.0},
                      {"CLAN", Date::fromYmd(2024, 3, 1) + i}}});
    a->goTop();
    return *a;
  }

  TempDir dir;
};

Browse& cardBrowse(Dialog& dlg, db::WorkArea& a, double rows = 8) {
  auto& b = dlg.browse(1, 1, a).size(50, rows);
  b.field("Karton", "KARTON");
  b.field("Ime", "IME");
  b.field("Iznos", "IZNOS");
  dlg.button(rows + 2, 1, "Izlaz").hotKey(key::Esc).action([&dlg] { dlg.closeKeepingChanges(); });
  return b;
}

}  // namespace

TEST_F(BrowseTest, TheCursorIsTheWorkAreasCurrentRecordAndBack) {
  db::WorkArea& a = hunters(50);
  Driver driver;
  Dialog dlg("SPISAK");
  Browse& b = cardBrowse(dlg, a);
  driver.onWindow("SPISAK", [&](Window& w) {
    const int cap = b.capacity();
    ASSERT_GE(cap, 4);
    EXPECT_EQ(w.rowCount(), cap);
    EXPECT_EQ(w.currentRow(), 0);
    EXPECT_EQ(w.cell(0, 0), "0001");
    struct Step {
      Qt::Key key;
      Qt::KeyboardModifiers mods;
      long record;  // where the area stands afterwards
    };
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 2},
        {Qt::Key_Down, Qt::NoModifier, 3},
        {Qt::Key_PageDown, Qt::NoModifier, cap},          // to the last row on screen
        {Qt::Key_Down, Qt::NoModifier, cap + 1},           // scrolls by one
        {Qt::Key_PageDown, Qt::NoModifier, 2 * cap + 1},   // a page further
        {Qt::Key_PageDown, Qt::ControlModifier, 50},
        {Qt::Key_Down, Qt::NoModifier, 50},                // nothing below the last row
        {Qt::Key_Up, Qt::NoModifier, 49},
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
        {Qt::Key_Up, Qt::NoModifier, 1},
        {Qt::Key_End, Qt::ControlModifier, 50},
        {Qt::Key_Home, Qt::ControlModifier, 1},
    };
    for (const auto& s : steps) {
      w.browseKey(s.key, s.mods);
      EXPECT_EQ(a.recNo(), s.record) << "key " << s.key;
      EXPECT_EQ(w.cell(w.currentRow(), 0), strZero(s.record, 4)) << "key " << s.key;
    }
    // The area moved by an action: a refresh puts the cursor on its record.
    a.goTo(37);
    dlg.refresh();
    EXPECT_EQ(b.recordAt(b.currentRow()), 37);
    EXPECT_EQ(a.recNo(), 37);
    // A click on a row moves the area.
    ASSERT_TRUE(b.selectRow(1));
    EXPECT_EQ(a.recNo(), b.recordAt(1));
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BrowseTest, ItFollowsTheControllingOrderTheHideDeletedSettingAndTheFilter) {
  db::WorkArea& a = hunters(30);
  ASSERT_TRUE(a.createIndex(dir.path() / "L_IME.NTX", "IME"));
  a.goTop();
  Driver driver;
  Dialog dlg("REDOSLED");
  Browse& b = cardBrowse(dlg, a);
  driver.onWindow("REDOSLED", [&](Window& w) {
    EXPECT_EQ(w.cell(0, 0), "0030");  // name order
    EXPECT_EQ(w.cell(1, 0), "0029");
    a.setOrder(0);
    a.goTop();
    dlg.refresh();
    EXPECT_EQ(w.cell(0, 0), "0001");  // record order
    // A deleted row vanishes once deleted rows are hidden; standing on it moves to the next.
    a.goTo(2);
    ASSERT_TRUE(a.deleteRec());
    db::setHideDeleted(true);
    dlg.refresh();
    EXPECT_EQ(a.recNo(), 3);
    EXPECT_EQ(w.cell(0, 0), "0001");
    EXPECT_EQ(w.cell(1, 0), "0003");
    db::setHideDeleted(false);
    dlg.refresh();
    EXPECT_EQ(w.cell(1, 0), "0002");  // shown again, still marked
    a.setFilter([](db::WorkArea& r) { return r.getN("IZNOS") > 250; });
    a.goTop();
    dlg.refresh();
    EXPECT_EQ(w.cell(0, 0), "0026");
    EXPECT_EQ(w.rowCount(), 5);
    // Nothing left to show: an empty browse, and the keys do nothing.
    a.setFilter([](db::WorkArea&) { return false; });
    a.goTop();
    dlg.refresh();
    EXPECT_EQ(w.rowCount(), 0);
    EXPECT_EQ(w.currentRow(), -1);
    w.browseKey(Qt::Key_Down);
    w.browseKey(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(w.rowCount(), 0);
    a.setFilter({});
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
  (void)b;
}

TEST_F(BrowseTest, PageDownShowsTheNextScreenAndAtTheEndTheLastOne) {
  db::WorkArea& a = hunters(40);
  ASSERT_TRUE(a.createIndex(dir.path() / "L_IME.NTX", "IME"));  // cards 0040, 0039, ... 0001
  for (int k : {35, 20, 3}) {
    a.goTo(k);
    ASSERT_TRUE(a.deleteRec());
  }
  db::closeAll();
  // In shared use, as a register reads it, deleted rows hidden.
  db::OpenOptions o;
  o.mode = db::OpenMode::Shared;
  ASSERT_TRUE(db::use("LOVCI.DBF", o));
  db::WorkArea& s = *db::current();
  ASSERT_TRUE(s.orderListAdd(dir.path() / "L_IME.NTX"));
  db::setHideDeleted(true);
  s.goTop();
  std::vector<int> shown;  // the cards in the browse's order
  for (int k = 40; k >= 1; --k)
    if (k != 35 && k != 20 && k != 3) shown.push_back(k);
  const int n = static_cast<int>(shown.size());
  Driver driver;
  Dialog dlg("STRANE");
  Browse& b = cardBrowse(dlg, s);
  driver.onWindow("STRANE", [&](Window& w) {
    const int cap = b.capacity();
    ASSERT_GE(cap, 4);
    ASSERT_LT(2 * cap, n);
    int first = 0, cur = 0;
    for (int press = 0; press < n / cap + 3; ++press) {
      SCOPED_TRACE(press);
      w.browseKey(Qt::Key_PageDown);
      // The cursor goes to the bottom of the screen; from there a page further, or to the
      // last screen when fewer rows than a screen are left.
      if (cur - first + 1 < cap) cur = first + cap - 1;
      else {
        first = std::min(first + cap, n - cap);
        cur = std::min(cur + cap, n - 1);
        if (cur - first + 1 < cap) cur = n - 1;
      }
      ASSERT_EQ(w.rowCount(), cap);
      for (int r = 0; r < cap; ++r)
        EXPECT_EQ(w.cell(r, 0), strZero(shown[static_cast<size_t>(first + r)], 4)) << "row " << r;
      EXPECT_EQ(w.currentRow(), cur - first);
      EXPECT_EQ(s.recNo(), shown[static_cast<size_t>(cur)]);
    }
    EXPECT_EQ(cur, n - 1);
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BrowseTest, ColumnsShowValuesHeadingsTooltipsAndColoursOfTheirRow) {
  db::WorkArea& a = hunters(5);
  Driver driver;
  Dialog dlg("KOLONE");
  auto& b = dlg.browse(1, 1, a).size(60, 8);
  b.field("Evidenc.Broj", "KARTON").tooltip("Broj Evidencionog kartona lovca").color([&] {
    return a.getN("IZNOS") > 20 ? ColorPair{3, 0} : ColorPair{8, 0};
  });
  b.field("Dat.Uclanjenja", "CLAN");
  b.field("Iznos", "IZNOS");
  b.column("Dupli", [&] { return str(a.getN("IZNOS") * 2, 6); });
  int headingClicks = 0;
  b.field("Sort", "IME").onHeadingClick([&] { ++headingClicks; });
  dlg.button(10, 1, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  driver.onWindow("KOLONE", [&](Window& w) {
    EXPECT_EQ(w.cell(0, 1), "02.03.2024");
    EXPECT_EQ(w.cell(0, 2), "   10.00");
    EXPECT_EQ(w.cell(2, 3), "    60");
    EXPECT_EQ(b.cellColor(0, 0), (ColorPair{8, 0}));
    EXPECT_EQ(b.cellColor(2, 0), (ColorPair{3, 0}));
    auto* view = static_cast<QTableView*>(b.view());
    auto* model = view->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Evidenc.Broj");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), "Broj Evidencionog kartona lovca");
    EXPECT_EQ(model->data(model->index(2, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 255));
    // The area stands on the cursor's row again after the rows were read.
    EXPECT_EQ(a.recNo(), 1);
    emit view->horizontalHeader()->sectionClicked(4);
    emit view->horizontalHeader()->sectionClicked(0);  // no action of its own
    EXPECT_EQ(headingClicks, 1);
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BrowseTest, CellsAreEditedOnlyOnceTheLockIsLifted) {
  ScopedScriptedServices boxes;
  db::WorkArea& a = hunters(3);
  bool locked = true;
  Driver driver;
  Dialog dlg("ORUZJE");
  auto& b = dlg.browse(1, 1, a).size(50, 6).editable();
  b.preEdit([&] {
    if (locked) C_GRESKA("Upis zabranjen");
  });
  b.field("Ime", "IME").protect([&] { return locked; });
  dlg.button(8, 1, "&Upis").action([&] {
    locked = false;
    dlg.refresh();
  });
  dlg.button(8, 15, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  driver.onWindow("ORUZJE", [&](Window& w) {
    EXPECT_FALSE(b.editCell("Neko drugi"));
    EXPECT_EQ(boxes->count("error"), 1);
    EXPECT_EQ(boxes->calls.back().text, "Upis zabranjen");
    EXPECT_EQ(a.getC("IME"), padR("Lovac 000003", 20));
    w.press("Upis");
    w.browseKey(Qt::Key_Down);
    EXPECT_TRUE(b.editCell("Neko drugi"));
    EXPECT_EQ(a.recNo(), 2);
    EXPECT_EQ(a.getC("IME"), padR("Neko drugi", 20));
    EXPECT_EQ(w.cell(1, 0), padR("Neko drugi", 20));
    // Enter opens the editor on the current cell.
    w.browseKey(Qt::Key_Return);
    auto* editor = b.view()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Neko drugi");
    w.key(key::Esc);  // the editor keeps its Esc: the window stays
    EXPECT_TRUE(dlg.isOpen());
    w.focusOn("Izlaz");
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_EQ(boxes->count("error"), 1);
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BrowseTest, APostedEnterOpensTheCellWhoseEditorTakesTheRulesOfTheField) {
  ScopedScriptedServices boxes;
  db::WorkArea& a = hunters(3);
  Driver driver;
  Dialog dlg("ORUZJE");
  auto& b = dlg.browse(1, 1, a).size(50, 6).editable();
  b.field("Iznos", "IZNOS");
  b.field("Clan", "CLAN");
  dlg.button(8, 15, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  auto tones = [&] { return boxes->count("tone"); };
  driver.onWindow("ORUZJE", [&](Window& w) {
    postKey(b, key::Enter);
    EXPECT_FALSE(w.cellEditorText());  // not before the action has returned
    w.deliverPosted();
    ASSERT_EQ(w.cellEditorText(), "10.00");
    w.key(key::Esc);
    struct Case {
      int col;
      std::string typed;
      std::string stored;  // the cell afterwards, blanks around removed
      int tones;
      bool open;  // the editor is still open after Enter
    };
    const Case cases[] = {
        {0, "12345,67", "12345.67", 0, false},
        {0, "123456,7", "12345.67", 1, true},  // N8.2 holds five digits before the point: refused whole
        {1, "03.04.1970", "03.04.1970", 0, false},
        {1, "31.02.2024", "03.04.1970", 1, true},  // no such day
        {1, "3x1.12.2026", "31.12.2026", 1, false},  // the mask takes no letter
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      b.selectColumn(c.col);
      w.browseKey(Qt::Key_Return);
      const int before = tones();
      ASSERT_TRUE(w.typeInCell(c.typed));
      EXPECT_EQ(tones() - before, c.tones);
      EXPECT_EQ(w.cellEditorText().has_value(), c.open);
      EXPECT_EQ(allTrim(w.cell(0, c.col)), c.stored);
      if (c.open) w.key(key::Esc);  // the editor takes its Esc and drops the text
      EXPECT_TRUE(dlg.isOpen());
    }
    // A value still being typed is stored when the window closes keeping what was entered.
    b.selectColumn(0);
    w.browseKey(Qt::Key_Return);
    ASSERT_TRUE(w.typeInCell("7", false));
    EXPECT_TRUE(w.press("Izlaz"));
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
  a.goTo(1);
  EXPECT_EQ(a.getN("IZNOS"), 7.0);
  EXPECT_EQ(a.getD("CLAN"), Date::fromYmd(2026, 12, 31));
  EXPECT_EQ(boxes->count("error"), 0);
}

TEST_F(BrowseTest, ACellTheWindowCannotKeepHoldsTheWindowOpenAndSaysWhy) {
  ScopedScriptedServices boxes;
  db::WorkArea& a = hunters(2);
  Driver driver;
  Dialog dlg("ORUZJE");
  auto& b = dlg.browse(1, 1, a).size(50, 6).editable();
  b.field("Clan", "CLAN");
  dlg.button(8, 15, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  dlg.onCloseBox([&] { dlg.closeKeepingChanges(); });
  driver.onWindow("ORUZJE", [&](Window& w) {
    w.browseKey(Qt::Key_Return);
    ASSERT_TRUE(w.cellEditorText());
    w.typeKeys("31022024");  // typed over the date the cell opened with
    EXPECT_EQ(w.cellEditorText(), "31.02.2024");
    EXPECT_TRUE(w.press("Izlaz"));
    w.close();
    EXPECT_TRUE(dlg.isOpen());
    EXPECT_EQ(w.cellEditorText(), "31.02.2024");
    EXPECT_EQ(w.message(), "Neispravan datum");
    w.pressKey(Qt::Key_Home);
    w.typeKeys("28");
    w.close();  // kept, as the exit button keeps it
    EXPECT_FALSE(dlg.isOpen());
  });
  EXPECT_EQ(dlg.read(), kKept);
  EXPECT_TRUE(driver.finished()) << driver.report();
  a.goTo(1);
  EXPECT_EQ(a.getD("CLAN"), Date::fromYmd(2024, 2, 28));
  EXPECT_EQ(boxes->count("tone"), 2);
}

TEST_F(BrowseTest, OnAHundredThousandRowsOnlyTheRowsOnScreenAreRead) {
  std::vector<db::FieldDef> f = {{"BROJ", 'N', 7, 0}};
  ASSERT_TRUE(db::createTable(dir.path() / "VELIKA.DBF", f));
  db::OpenOptions o;
  o.mode = db::OpenMode::Exclusive;
  ASSERT_TRUE(db::use("VELIKA.DBF", o));
  db::WorkArea& a = *db::current();
  for (int i = 1; i <= 100000; ++i) appendRow(a, {{{"BROJ", static_cast<double>(i)}}});
  a.goTop();
  long reads = 0;
  Driver driver;
  Dialog dlg("VELIKA");
  auto& b = dlg.browse(1, 1, a).size(30, 10);
  b.column("Broj", [&] {
    ++reads;
    return str(a.getN("BROJ"), 7);
  });
  dlg.button(12, 1, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  driver.onWindow("VELIKA", [&](Window& w) {
    const long cap = b.capacity();
    w.browseKey(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(a.recNo(), 100000);
    EXPECT_EQ(w.cell(w.currentRow(), 0), " 100000");
    w.browseKey(Qt::Key_PageUp);
    w.browseKey(Qt::Key_PageUp);
    dlg.refresh();
    w.browseKey(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(w.cell(0, 0), "      1");
    // Opening, five moves and a refresh: a handful of screens, never the table.
    EXPECT_LE(reads, 10 * cap);
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BrowseTest, TheScrollThumbDropsTheBrowseOnThatShareOfTheOrder) {
  // Names numbered in a shuffled order, so that a row's number is its place in name order.
  auto shuffled = [&](const char* file, int n) -> db::WorkArea& {
    EXPECT_TRUE(db::createTable(dir.path() / file, {{"IME", 'C', 12, 0}}));
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    EXPECT_TRUE(db::use(file, o));
    db::WorkArea& a = *db::current();
    for (long i = 1; i <= n; ++i)
      appendRow(a, {{{"IME", "Lovac " + strZero(static_cast<double>(i * 7919 % n), 6)}}});
    EXPECT_TRUE(a.createIndex(dir.path() / (std::string(file) + ".NTX"), "IME"));
    a.goTop();
    return a;
  };
  struct Case {
    const char* file;
    int rows;
    bool nameOrder;
  };
  const Case cases[] = {{"MALA.DBF", 50, false}, {"MALA2.DBF", 50, true}, {"VELIKA.DBF", 100000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    db::WorkArea& a = shuffled(c.file, c.rows);
    if (!c.nameOrder) a.setOrder(0);
    a.goTop();
    // The cursor's place in the browse's order.
    auto place = [&] { return c.nameOrder ? static_cast<long>(val(a.getC("IME").substr(6))) : a.recNo() - 1; };
    const long last = c.rows - 1;
    const long near = std::max(2L, c.rows / 50L);  // the thumb is as exact as a pixel of its bar
    Driver driver;
    Dialog dlg("SKROL");
    auto& b = dlg.browse(1, 1, a).size(30, 10);
    b.field("Ime", "IME");
    dlg.button(12, 1, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
    driver.onWindow("SKROL", [&](Window& w) {
      auto* bar = qobject_cast<QScrollBar*>(b.scrollBar());
      ASSERT_NE(bar, nullptr);
      const int cap = b.capacity();
      // From the top, then from wherever the last drop left the browse.
      for (double share : {0.5, 0.9, 0.1, 0.75, 0.0, 1.0, 0.3}) {
        SCOPED_TRACE(share);
        ASSERT_TRUE(w.dragThumb(share));
        EXPECT_NEAR(place(), share * last, near);
        EXPECT_EQ(b.recordAt(b.currentRow()), a.recNo());
        EXPECT_NEAR(bar->value(), share * bar->maximum(), bar->maximum() / 50.0);  // the thumb stays
      }
      ASSERT_TRUE(w.dragThumb(0.0));
      EXPECT_EQ(place(), 0);
      EXPECT_EQ(bar->value(), 0);
      // The track, the wheel over the bar and the keys still move as they did: the track the
      // cursor to the edge of the screen, then a screen further; the wheel three rows.
      ASSERT_TRUE(w.dragThumb(0.5));
      struct Move {
        std::function<bool()> act;
        std::function<long(long place, int row)> expected;
      };
      const Move moves[] = {
          {[&] { return w.clickTrack(true); }, [&](long p, int row) { return p + (cap - 1 - row); }},
          {[&] { return w.clickTrack(true); }, [&](long p, int) { return p + cap; }},
          {[&] { return w.wheelOnScrollBar(-1); }, [](long p, int) { return p + 3; }},
          {[&] { return w.wheelOnScrollBar(1); }, [](long p, int) { return p - 3; }},
          {[&] { return w.browseKey(Qt::Key_Down); }, [](long p, int) { return p + 1; }},
          {[&] { return w.clickTrack(false); }, [](long p, int row) { return p - row; }},
          {[&] { return w.clickTrack(false); }, [&](long p, int) { return p - cap; }},
      };
      for (const auto& m : moves) {
        const long expected = m.expected(place(), b.currentRow());
        ASSERT_TRUE(m.act());
        QCoreApplication::processEvents();
        EXPECT_EQ(place(), expected);
        EXPECT_EQ(b.recordAt(b.currentRow()), a.recNo());
      }
      EXPECT_GT(bar->value(), 0);
      w.key(key::Esc);
    });
    dlg.read();
    EXPECT_TRUE(driver.finished()) << driver.report();
    db::closeAll();
  }
}

namespace {

// Whether the cell shows "…" for want of room, as the view decides it.
bool cut(const Browse& b, int row, int col) {
  auto* view = static_cast<QTableView*>(b.view());
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  const int room = view->horizontalHeader()->sectionSize(col) - 2 * margin;
  return QFontMetrics(view->font()).horizontalAdvance(qs(b.cell(row, col))) > room;
}

}  // namespace

TEST_F(BrowseTest, ColumnsAreAsWideAsTheirFieldsSoNoLaterRowIsCut) {
  // A register opened on an empty table, rows added afterwards.
  db::WorkArea& a = hunters(0);
  Driver driver;
  Dialog dlg("PRAZNA");
  auto& b = dlg.browse(1, 1, a).size(60, 8).font("12.Courier");
  b.field("Evidenc.Broj", "KARTON");
  b.field("Ime", "IME");
  b.field("Iznos", "IZNOS");
  b.field("Datum", "CLAN");
  b.column("Kratko", [&] { return allTrim(a.getC("IME")); });  // a computed column grows
  dlg.button(10, 1, "~Dodaj").action([&] {
    for (const char* name : {"0001", "ŠĆEPANOVIĆ ĐORĐE MWM", "WMWMWMWMWMWMWMWMWMWM"})
      appendRow(a, {{{"KARTON", std::string("0001")},
                     {"IME", std::string(name)},
                     {"IZNOS", 99999.99},
                     {"CLAN", Date::fromYmd(2024, 12, 28)}}});
    dlg.refresh();
  });
  driver.onWindow("PRAZNA", [&](Window& w) {
    EXPECT_EQ(w.rowCount(), 0);
    ASSERT_TRUE(w.press("Dodaj"));
    ASSERT_EQ(w.rowCount(), 3);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < b.columnCount(); ++col) EXPECT_FALSE(cut(b, row, col)) << row << "," << col;
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();

  // A pick list in a proportional font whose longer names come after its first screen.
  db::closeAll();
  db::WorkArea& x = hunters(40);
  for (long r = 31; r <= 40; ++r) {
    x.goTo(r);
    putValues(x, {{"IME", std::string("ŠĆEPANOVIĆ MWMWMWMWM")}});
  }
  x.goTop();
  driver.onWindow("Deo imena  =  a", [&](Window& w) {
    Browse* list = w.browse();
    ASSERT_NE(list, nullptr);
    ASSERT_LT(list->rowCount(), 30);
    w.browseKey(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(list->cell(list->currentRow(), 1), "ŠĆEPANOVIĆ MWMWMWMWM");
    for (int row = 0; row < list->rowCount(); ++row) EXPECT_FALSE(cut(*list, row, 1)) << row;
    w.key(key::Esc);
  });
  listWindow(x,
             {{"Rbr", [&] { return str(x.recNo(), 3); }, "", 3, Qt::AlignRight},
              {"LOVAC", [&] { return x.getC("IME"); }, space(31) + "izaberi pa izlaz sa ( Esc )"}},
             {.caption = "Deo imena  =  a"});
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BrowseTest, TheListWindowLeavesTheChosenRowCurrent) {
  db::WorkArea& a = hunters(5);
  for (int escAfter : {0, 2}) {
    SCOPED_TRACE(escAfter);
    a.goTop();
    Driver driver;
    driver.onWindow("Deo imena  =  Lovac", [&](Window& w) {
      EXPECT_EQ(w.rowCount(), 5);
      EXPECT_EQ(w.cell(0, 0), "  1");
      EXPECT_EQ(w.cell(0, 1), padR("Lovac 000005", 20));
      Browse* b = w.browse();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->columnAt(1).heading(), "LOVAC");
      EXPECT_EQ(b->columnAt(1).footingText(), space(31) + "izaberi pa izlaz sa ( Esc )");
      QScreen* screen = QGuiApplication::primaryScreen();
      QRect desk = screen->availableGeometry();
      EXPECT_EQ(w.widget()->y(), desk.y());  // at the top, centred
      EXPECT_NEAR(w.widget()->x() + w.widget()->width() / 2, desk.center().x(), 2);
      // A third of the desktop, or wider when the caption needs it in the title bar.
      EXPECT_GE(w.widget()->width(), desk.width() * 0.34 - 2);
      EXPECT_TRUE(titleFits(*w.widget()));
      EXPECT_NEAR(b->widget()->width(), w.widget()->width(), 2);  // the rows fill the window
      for (int i = 0; i < escAfter; ++i) w.browseKey(Qt::Key_Down);
      w.key(key::Esc);
    });
    listWindow(a,
               {{"Rbr", [&] { return str(a.recNo(), 3); }, "", 3, Qt::AlignRight},
                {"LOVAC", [&] { return a.getC("IME"); }, space(31) + "izaberi pa izlaz sa ( Esc )"}},
               {.caption = "Deo imena  =  Lovac"});
    EXPECT_EQ(a.recNo(), escAfter + 1);
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

TEST_F(BrowseTest, AGetBoundToAFieldTakesTheFieldsWidthAndReportsARefusedValue) {
  ScopedScriptedServices boxes;
  db::WorkArea& a = hunters(2);
  Driver driver;
  Dialog dlg("KARTICA");
  dlg.get(1, 2).label("Prezime, ime oca i ime  ").bind(a, "IME");
  dlg.get(2, 2).label("Iznos                   ").bind(a, "IZNOS");
  dlg.get(3, 2).label("Datum učlanjenja        ").bind(a, "CLAN");
  dlg.button(5, 2, "Izlaz").hotKey(key::Esc).action([&] { dlg.closeKeepingChanges(); });
  driver.onWindow("KARTICA", [&](Window& w) {
    EXPECT_EQ(w.getText(0), "Lovac 000002");  // shown without its trailing blanks
    EXPECT_EQ(dlg.all<Get>()[0]->edit()->maxLength(), 20);
    w.type("Prezime, ime oca i ime", "Marković Petar");
    w.focus(1);
    EXPECT_EQ(a.getC("IME"), padR("Marković Petar", 20));
    // N 8.2 holds five digits before the point: eight are shown as typed, and refused whole
    // as the field is left; the window says why and the user stays in the field.
    w.type(1, "12345678");
    EXPECT_EQ(boxes->count("tone"), 0);
    EXPECT_EQ(w.getText(1), "12345678");
    w.pressKey(Qt::Key_Tab);
    EXPECT_EQ(boxes->count("tone"), 1);
    EXPECT_EQ(w.message(), "Broj je predugačak za polje");
    EXPECT_EQ(w.focusedGet(), 1);
    EXPECT_EQ(boxes->count("error"), 0);
    EXPECT_DOUBLE_EQ(a.getN("IZNOS"), 10);
    w.type(1, "99.5");
    w.type(2, "01022020");
    w.key(key::Esc);
  });
  dlg.read();
  EXPECT_DOUBLE_EQ(a.getN("IZNOS"), 99.5);
  EXPECT_EQ(a.getD("CLAN"), Date::fromYmd(2020, 2, 1));
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(BrowseTest, ASampleRegisterRendersToAPictureForReview) {
  db::WorkArea& a = hunters(40);
  Dialog dlg("SPISAK LOVACA");
  dlg.icon(1).autoResize();
  dlg.button(-1, 1).picture(200).size(6.9, 2.4);
  auto& b = dlg.browse(2, 1, a).size(81, 13).font("12.Courier");
  b.field("Evidenc.Broj", "KARTON").color([&] { return a.getN("IZNOS") > 200 ? ColorPair{3, 0} : ColorPair{8, 0}; });
  b.field("Prezime i ime lovca", "IME").color(ColorPair{1, 0});
  b.field("Dat.Uclanjenja", "CLAN").color(ColorPair{10, 0});
  dlg.button(0, 1).picture(103).size(5, 2);
  dlg.button(0, 6).size(20, 2).caption([&] { return "Ukupno Lovaca;" + std::to_string(a.lastRec()); });
  auto& t1 = dlg.toolbar(15.6, 2).size(78, 2);
  for (const char* c : {"~Kartica", "~Dodaj u spisak", "~Briši sa spiska", "~Ime", "ka~rton lovca", "~Lovna karta"})
    t1.button(c).pointer(51);
  auto& t2 = dlg.toolbar(17.8, 2).size(78, 2);
  for (const char* c : {"~JMBG", "deo i~mena", "~Sekcija", "~Oružje", "~Članarina"}) t2.button(c);
  t2.button("").picture(1003).size(6.5, 2).tooltip("Uputstvo (F1)");
  t2.button("").picture(15).size(6.5, 2).tooltip("Napusti spisak (Esc)");
  Driver driver;
  std::filesystem::path out = std::filesystem::path(VIVUZ_BINARY_DIR) / "gui-sample-register.png";
  driver.onWindow("SPISAK LOVACA", [&](Window& w) {
    w.browseKey(Qt::Key_Down);
    EXPECT_TRUE(w.savePng(out));
    w.close();
  });
  dlg.read();
  EXPECT_GT(std::filesystem::file_size(out), 1000u);
  EXPECT_TRUE(driver.finished()) << driver.report();
}
