// The weapons card and the membership-fee card, driven as a person uses them: the rows of the
// hunter in the browse, adding, deleting, editing after "&Upis" with the cell editor keeping to
// the field, every way of closing, and the cards that must not open.
#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyleHints>
#include <QTableView>

#include <optional>

#include "hunters/card.h"
#include "hunters/cards.h"
#include "hunters/detail_rows.h"
#include "hunters/fixture.h"
#include "hunters/work_copy.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "support/columns.h"
#include "support/windowed_services.h"
#include "support/workstation.h"
#include "support/x_display.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;

namespace {

const std::string kTitle = "EVIDENCIONI KARTON br.0012 | ILIĆ ANA";

// One of the two cards.
struct CardKind {
  const char* name;
  void (*open)();
  const hunters::WorkCopy& (*copy)();
  const std::vector<db::FieldDef>& (*fields)();
  std::string label;            // the field of the first column, which tells the rows apart
  std::vector<std::string> labels;  // of the master rows 0012 owns, in record order
  std::vector<std::string> headings;
  std::string page;             // the tab page's caption as shown
  char pageKey;                 // Alt with it brings the page to front
  int icon;
  std::string header;
  std::string help;             // title of the help box
  std::string typed, typedLater;  // two values for the first column
  // What a row added at the fixed clock (15.12.2026 10:00:00) holds besides KARTON and STATUS.
  Record added;
  // A text column with room after its value, and the text column right of it.
  int textColumn;
  std::string textField, textValue, besideField;
};

void PrintTo(const CardKind& k, std::ostream* os) { *os << k.name; }

const CardKind kWeapons{
    "Weapons", VIVUZ_TAB_KARTICA_ORUZJA, hunters::weaponsCopy, oruzjeFields, "VRSTA",
    {"KARABIN X", "SAČMARA Y", "PIŠTOLJ Z"},
    {"Vrsta oružja", "Marka oružja", "Fabrički broj", "Oružni list", "status"},
    "Oružje", 'E', 203, "PODACI O ORUZJU LOVCA: ", "KARTICA Oružje", "MALOKALIBARKA", "ŽUĆKOVA PUŠKA",
    {{"MARKA", "1215100000"}}, 1, "MARKA", "TIP 12", "FABRBR"};
const CardKind kFees{
    "Fees", VIVUZ_TAB_KARTICA_CLANARINE, hunters::feesCopy, finansFields, "GODINA",
    {"2019", "2020", "2021"},
    {"Godina", "I rata", "II rata", "Akcije", "Poeni", "Ostalo", "Lovna karta", "status"},
    "Članarina", 'C', 204, "PODACI O ČLANARINI LOVCA: ", "KARTICA Članarina", "2025", "1999",
    {{"LOVNAK", "1215100000"}}, 6, "LOVNAK", "LK-1", "STATUS"};

class DetailCardTest : public RegisterTest, public testing::WithParamInterface<CardKind> {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    fresh();
  }
  void TearDown() override {
    hunters::detail::setMasterRowHook({});
    RegisterTest::TearDown();
  }

  const CardKind& kind() const { return GetParam(); }
  const hunters::WorkCopy& copy() const { return kind().copy(); }

  // Three hunters; ILIĆ ANA (0012) is record 2 and owns master records 2, 4 and 5 of both kinds.
  void fresh() {
    db::closeAll();
    tables({{.karton = "0007", .ime = "ANTIĆ JOVAN"},
            {.karton = "0012", .ime = "ILIĆ ANA"},
            {.karton = "0013", .ime = "PETROVIĆ MARKO"}});
    for (const CardKind* k : {&kWeapons, &kFees})
      detailTables(k->copy(), k->fields(), k->label,
                   {{"0007", "A"}, {"0012", k->labels[0]}, {"0013", "B"}, {"0012", k->labels[1]}, {"0012", k->labels[2]}});
  }

  // The register's work area standing on record `recno`.
  db::WorkArea& standOn(long recno) {
    db::WorkArea& a = openRegister();
    EXPECT_TRUE(a.goTo(recno));
    return a;
  }

  // The first column of the rows on screen.
  std::vector<std::string> labelsShown(Window& w) { return column(w, 0); }

  // The 300 Hz tones of the toolbar's actions.
  int toolTones() {
    int n = 0;
    for (const auto& c : boxes->of("tone")) n += c.text == "300" && c.title == "1";
    return n;
  }

  // The card was never opened: no window, the work copy empty and not in use.
  void expectNoCard(const std::vector<Record>& master) {
    EXPECT_EQ(db::area(copy().copyAlias), nullptr);
    EXPECT_EQ(records(copy().master), master);
    EXPECT_TRUE(records(copy().copy).empty());
    OtherWorkstation other(dir.path(), copy().copy, true);
    EXPECT_TRUE(other.ready());
  }
};

std::string kindName(const testing::TestParamInfo<CardKind>& info) { return info.param.name; }

}  // namespace

TEST_P(DetailCardTest, EveryWayOfClosingWritesTheRowsBackWhileTheHunterIsStillHeld) {
  const CardKind& k = kind();
  enum How { ExitButton, Esc, CloseBox };
  for (How how : {ExitButton, Esc, CloseBox}) {
    SCOPED_TRACE(how);
    fresh();
    const std::vector<Record> before = records(copy().master);
    db::WorkArea& v = standOn(2);
    const int order = v.order();
    int rowsWrittenBack = 0;
    bool heldDuringWriteBack = true;
    hunters::detail::setMasterRowHook([&](long) {
      ++rowsWrittenBack;
      heldDuringWriteBack = heldDuringWriteBack && !otherCanLock(2);
    });
    Driver driver;
    driver.onWindow(kTitle, [&](Window& w) {
      EXPECT_EQ(labelsShown(w), k.labels);
      EXPECT_EQ(w.dialog()->focusElement(), w.browse());
      // Read-only until "&Upis": Enter on a cell only says so.
      w.browseKey(Qt::Key_Return);
      EXPECT_EQ(shown("error"), std::vector<std::string>{"|Upis zabranjen"});
      EXPECT_FALSE(w.cellEditorText());

      EXPECT_TRUE(w.press("&Dodaj"));
      EXPECT_EQ(w.rowCount(), 4);
      EXPECT_EQ(w.currentRow(), 3);
      EXPECT_TRUE(w.press("&Upis"));
      EXPECT_EQ(shown("message"), std::vector<std::string>{"UPIS DOZVOLJEN|Sa kursorom izaberi polje,\rpa sa (Enter) upis u polje"});
      EXPECT_FALSE(w.cellEditorText());  // the Enter arrives once the action has returned
      w.deliverPosted();
      ASSERT_TRUE(w.cellEditorText());
      EXPECT_TRUE(w.typeInCell(k.typed));
      EXPECT_FALSE(w.cellEditorText());

      // The second of the loaded rows, deleted after the question.
      w.browseKey(Qt::Key_Up);
      w.browseKey(Qt::Key_Up);
      boxes->answers = {1};
      EXPECT_TRUE(w.press("&Briši"));
      ASSERT_EQ(boxes->count("yesno"), 1);
      EXPECT_EQ(boxes->of("yesno")[0].title, "BRISE SE");
      EXPECT_EQ(labelsShown(w), (std::vector<std::string>{k.labels[0], k.labels[2], k.typed}));
      EXPECT_EQ(toolTones(), 2);
      // While the card is open, no other workstation gets the hunter.
      EXPECT_FALSE(otherCanLock(2));

      // The first row's cell still being typed in when the window goes.
      w.browseKey(Qt::Key_Up);
      w.browseKey(Qt::Key_Up);
      w.browseKey(Qt::Key_Return);
      ASSERT_TRUE(w.typeInCell(k.typedLater, false));
      if (how == ExitButton) {
        EXPECT_TRUE(w.pressTip("Izlaz (Esc)"));
      }
      if (how == Esc) {
        w.key(gui::key::Esc);  // the editor's own: the typing is dropped
        EXPECT_TRUE(w.dialog()->isOpen());
        w.key(gui::key::Esc);
      }
      if (how == CloseBox) w.close();
    });
    k.open();
    EXPECT_TRUE(driver.finished()) << driver.report();

    std::vector<Record> expected = before;
    // The exit button and the close box keep the cell being typed in; Esc in the cell dropped it.
    if (how != Esc) expected[1][k.label] = k.typedLater;
    expected[3]["*"] = "*";
    Record added = blankRecord(k.fields());
    added["KARTON"] = "0012";
    added["STATUS"] = "4";
    added[k.label] = k.typed;
    for (const auto& [f, value] : k.added) added[f] = value;
    expected.push_back(added);
    EXPECT_EQ(records(copy().master), expected);
    EXPECT_TRUE(records(copy().copy).empty());
    expectWholeIndex(copy());
    EXPECT_EQ(rowsWrittenBack, 4);
    EXPECT_TRUE(heldDuringWriteBack);
    EXPECT_TRUE(otherCanLock(2));
    EXPECT_EQ(db::current(), &v);
    EXPECT_EQ(v.recNo(), 2);
    EXPECT_EQ(v.order(), order);
    EXPECT_EQ(db::area(copy().copyAlias), nullptr);
    EXPECT_FALSE(db::hideDeleted());
    EXPECT_EQ(toolTones(), how == CloseBox ? 2 : 3);
    EXPECT_EQ(boxes->count("error"), 1);
    EXPECT_EQ(boxes->count("net"), 0);
  }
}

TEST_P(DetailCardTest, ThePageItsHelpAndItsKeys) {
  const CardKind& k = kind();
  standOn(2);
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    auto* page = dynamic_cast<gui::TabPage*>(w.find(k.page));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isFront());
    EXPECT_EQ(w.dialog()->all<gui::TabPage>().size(), 1u);
    const auto labels = w.labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), k.header + padR("ILIĆ ANA", 30)), labels.end());
    EXPECT_EQ(w.visiblePictures(), std::vector<int>{k.icon});
    std::vector<std::string> headings;
    for (int c = 0; c < w.browse()->columnCount(); ++c) headings.push_back(w.browse()->columnAt(c).heading());
    EXPECT_EQ(headings, k.headings);
    // Alt with the page's letter brings it to front; Alt+U lifts the lock; F1 shows the help.
    EXPECT_TRUE(w.dialog()->dispatchKey(gui::key::letter(k.pageKey)));
    w.key(gui::key::letter('U'));
    EXPECT_EQ(boxes->count("message"), 1);
    w.deliverPosted();
    EXPECT_TRUE(w.cellEditorText());
    w.key(gui::key::Esc);
    w.key(gui::key::F1);
    ASSERT_EQ(boxes->count("text"), 1);
    EXPECT_EQ(boxes->of("text")[0].title, k.help);
    w.key(gui::key::Esc);
  });
  k.open();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_P(DetailCardTest, EveryColumnShowsWholeWithItsHeadingAtTheCardsSize) {
  const CardKind& k = kind();
  standOn(2);
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    EXPECT_TRUE(w.press("&Dodaj"));  // a row with every column filled, the date-time key the widest
    auto* view = qobject_cast<QTableView*>(w.browse()->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(cutColumns(*view, true), std::vector<std::string>{});
    // The browse stands on the page, beside the header's picture and above the toolbar.
    const QRect page = w.dialog()->all<gui::TabPage>()[0]->childArea()->rect();
    const QRect browse(w.browse()->widget()->mapTo(w.dialog()->all<gui::TabPage>()[0]->childArea(), QPoint(0, 0)),
                       w.browse()->widget()->size());
    EXPECT_TRUE(page.contains(browse));
    w.key(gui::key::Esc);
  });
  k.open();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_P(DetailCardTest, AHunterOrAWorkCopyInUseElsewhereGivesTheNoticeAndNoWindow) {
  const std::vector<Record> master = records(copy().master);
  enum What { HunterHeld, CardOfThatKindOpen };
  for (What what : {HunterHeld, CardOfThatKindOpen}) {
    SCOPED_TRACE(what);
    boxes->calls.clear();
    db::closeAll();
    db::WorkArea& v = standOn(2);
    {
      const std::string table = copy().copy;
      OtherWorkstation other(dir.path(), [what, table] {
        db::OpenOptions o;
        o.alias = "DRUGA";
        if (what == HunterHeld) {
          o.mode = db::OpenMode::Shared;
          return db::use("VIVUZ.DBF", o).isOk() && db::current()->rlock(2).isOk();
        }
        o.mode = db::OpenMode::Exclusive;
        return db::use(table, o).isOk();
      });
      ASSERT_TRUE(other.ready());
      Driver driver;  // any window would be a problem
      kind().open();
      EXPECT_TRUE(driver.finished()) << driver.report();
      EXPECT_EQ(shown("net"), std::vector<std::string>{"|"});
      EXPECT_EQ(boxes->calls.size(), 1u);
      EXPECT_EQ(db::current(), &v);
      EXPECT_EQ(v.recNo(), 2);
    }
    // The hunter is free again at once.
    EXPECT_TRUE(otherCanLock(2));
    expectNoCard(master);
  }
}

TEST_P(DetailCardTest, NoCardWithoutACurrentHunterForARemovedOneOrOneWithoutANumber) {
  enum Where { EmptyTable, PastTheEnd, MarkedDeleted, NoCardNumber };
  struct Case {
    Where where;
    std::string box;  // "kind|title|text" of the one box or tone
  };
  const Case cases[] = {
      {EmptyTable, "tone|3|300"},
      {PastTheEnd, "tone|3|300"},
      {MarkedDeleted, "error|OBRISAN IZ REGISTRA:|ILIĆ ANA"},
      {NoCardNumber, "error|EVIDENCIONI KARTON|Lovac nema evidencioni broj."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    db::closeAll();
    if (c.where == EmptyTable) tables({});
    else tables({{.karton = "0007", .ime = "ANTIĆ JOVAN"},
                 {.karton = c.where == NoCardNumber ? "" : "0012", .ime = "ILIĆ ANA", .deleted = c.where == MarkedDeleted}});
    // Rows of the master with a blank card number, which a blank number would have loaded.
    detailTables(copy(), kind().fields(), kind().label, {{"", "BEZ BROJA"}, {"0012", kind().labels[0]}});
    const std::vector<Record> master = records(copy().master);
    db::WorkArea& v = openRegister();
    if (c.where == PastTheEnd) {
      v.goBottom();
      v.skip(1);
    } else if (c.where != EmptyTable) {
      ASSERT_TRUE(v.goTo(2));
    }
    Driver driver;
    kind().open();
    EXPECT_TRUE(driver.finished()) << driver.report();
    ASSERT_EQ(boxes->calls.size(), 1u);
    const auto& call = boxes->calls[0];
    EXPECT_EQ(call.kind + "|" + call.title + "|" + call.text, c.box);
    if (c.where != EmptyTable && c.where != PastTheEnd) {
      EXPECT_TRUE(otherCanLock(2));
    }
    expectNoCard(master);
  }
}

TEST_F(DetailCardTest, TheFeeCellsTakeOnlyWhatTheirFieldsHold) {
  standOn(2);
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    gui::Browse* b = w.browse();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(w.press("&Upis"));
    w.deliverPosted();
    w.key(gui::key::Esc);
    struct Case {
      int col;  // 0 GODINA C4, 1 IRATA N15.2, 6 LOVNAK C15, 7 STATUS C1
      std::string typed;
      std::string stored;  // the cell afterwards, without blanks around
      int tones;           // refused keys, or a refused Enter
      bool open;           // the cell is still open after Enter
    };
    const Case cases[] = {
        {1, "1234,50", "1234.50", 0, false},
        {1, "-7.5", "-7.50", 0, false},
        {1, "abc", "-7.50", 3, false},                // no key taken; Enter keeps what the cell held
        // A number that does not fit is refused whole on Enter, the cell open with what was
        // typed: a third decimal, a second separator, a sign after a digit, a thirteenth digit.
        {1, "12,345", "-7.50", 1, true},
        {1, "1,2.3", "-7.50", 1, true},
        {1, "1-2", "-7.50", 1, true},
        {1, "1234567890123", "-7.50", 1, true},
        {1, "0001234567890,12", "1234567890.12", 0, false},  // zeros in front take no room
        {1, "123456789012,34", "123456789012.34", 0, false},  // as wide as the field
        {0, "20245", "2024", 1, false},               // never longer than the field
        {6, "ЛК-12", "", 1, true},                    // no character of code page 1250
        {6, "Č-77/2026", "Č-77/2026", 0, false},
        {7, "XY", "X", 1, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      ASSERT_TRUE(b->selectRow(0));
      ASSERT_TRUE(b->selectColumn(c.col));
      w.browseKey(Qt::Key_Return);
      const int before = boxes->count("tone");
      ASSERT_TRUE(w.typeInCell(c.typed));
      EXPECT_EQ(boxes->count("tone") - before, c.tones);
      EXPECT_EQ(w.cellEditorText().has_value(), c.open);
      EXPECT_EQ(allTrim(w.cell(0, c.col)), c.stored);
      if (c.open) w.key(gui::key::Esc);
    }
    EXPECT_EQ(boxes->count("error"), 0);
    EXPECT_TRUE(w.pressTip("Izlaz (Esc)"));
  });
  VIVUZ_TAB_KARTICA_CLANARINE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  const Record row = records("FINANS.DBF")[1];
  EXPECT_EQ(row.at("GODINA"), "2024");
  EXPECT_EQ(row.at("IRATA"), "123456789012.34");
  EXPECT_EQ(row.at("LOVNAK"), "Č-77/2026");
  EXPECT_EQ(row.at("STATUS"), "X");
}

TEST_F(DetailCardTest, TheMiddleButtonPastesOverTheWholeAmountWhereverItIsClicked) {
  // Under X11 the middle button pastes the primary selection, a text selected anywhere, where it
  // is clicked. Into the editor of "I rata" (12.50), opened with Enter, it goes over the whole
  // amount wherever it is clicked, as an amount is typed over everywhere else, and Enter
  // stores it; a text no amount is typed with is refused as it is pasted, the editor keeping
  // the amount.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) {
    // The offscreen platform has no primary selection: the test runs on an X display.
    ASSERT_FALSE(isRerun()) << "the X display has no primary selection";
    expectPassesUnderX11();
    return;
  }
  standOn(2);
  struct Case {
    std::string selected;
    double at;  // where the editor is clicked, a share of its width
    std::string shown, message, stored;
  };
  const Case cases[] = {{"50", 0.0, "50", "", "50.00"},
                        {"3", 0.5, "3", "", "3.00"},
                        {"1234,5", 1.0, "1234,5", "", "1234.50"},
                        {"abc", 0.0, "12.50", "U polje se upisuje samo broj", "12.50"},
                        {"5 0", 0.5, "12.50", "U polje se upisuje samo broj", "12.50"}};
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    gui::Browse* b = w.browse();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(w.press("&Upis"));
    w.deliverPosted();
    w.key(gui::key::Esc);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.selected + " at " + std::to_string(c.at));
      ASSERT_TRUE(b->selectRow(0));
      ASSERT_TRUE(b->selectColumn(1));
      w.browseKey(Qt::Key_Return);
      ASSERT_TRUE(w.typeInCell("12,50"));
      ASSERT_EQ(allTrim(w.cell(0, 1)), "12.50");
      w.browseKey(Qt::Key_Return);
      ASSERT_TRUE(w.cellEditorText());
      clipboard->setText(gui::qs(c.selected), QClipboard::Selection);
      ASSERT_TRUE(w.middleClickFocused(c.at));
      EXPECT_EQ(allTrim(w.cellEditorText().value_or("")), c.shown);
      EXPECT_EQ(w.message(), c.message);
      w.key(gui::key::Enter);
      EXPECT_FALSE(w.cellEditorText());
      EXPECT_EQ(allTrim(w.cell(0, 1)), c.stored);
    }
    EXPECT_TRUE(w.pressTip("Izlaz (Esc)"));
  });
  VIVUZ_TAB_KARTICA_CLANARINE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(records("FINANS.DBF")[1].at("IRATA"), "12.50");
}

TEST_F(DetailCardTest, AnAmountAsWideAsItsFieldShowsWholeInItsNarrowColumnAndTheYearWhole) {
  db::closeAll();
  {
    db::OpenOptions ex;
    ex.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use("FINANS.DBF", ex));
    db::WorkArea* f = db::current();
    ASSERT_TRUE(f->goTo(2));
    ASSERT_TRUE(f->put("IRATA", 123456789012.34));
    ASSERT_TRUE(f->put("IIRATA", 500.0));
    db::closeAll();
  }
  standOn(2);
  Driver driver;
  driver.onWindow(kTitle, [&](Window& w) {
    gui::Browse* b = w.browse();
    ASSERT_NE(b, nullptr);
    auto* view = static_cast<QTableView*>(b->view());
    QAbstractItemModel* model = view->model();
    const QFontMetrics fm(view->font());
    // The room for the text in a cell of that column, as the view draws it.
    const int frame = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    auto shownAs = [&](int col) {
      const QString text = model->data(model->index(0, col), Qt::DisplayRole).toString();
      return fm.elidedText(text, view->textElideMode(), view->horizontalHeader()->sectionSize(col) - frame);
    };
    // The whole amount, its column as wide as it needs; a small amount keeps the narrow column.
    EXPECT_EQ(shownAs(1), "123456789012.34");
    EXPECT_EQ(shownAs(2), "500.00");
    EXPECT_EQ(shownAs(0), "2019");  // the year's column is as long as its field
    EXPECT_LT(view->horizontalHeader()->sectionSize(2), view->horizontalHeader()->sectionSize(1));
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA_CLANARINE();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_P(DetailCardTest, ACellClickedAgainIsOnlyChosenAndEnterOpensItForTyping) {
  // After "&Upis" the card opens the chosen cell by itself, and its box tells the user to choose
  // a cell and press Enter. However he does that (a click on the cell again, Enter, an arrow to
  // the cell beside), what he types next is what is stored, and keys typed into a cell he has
  // not opened change nothing.
  const CardKind& k = kind();
  enum Way { ClickedAgainEnter, ClickedAgainTyped, ClickedAgainEnterRealBox, EnterAsTheBoxSays, RightEnter };
  struct Case {
    Way way;
    std::string stored, beside;  // the text column and the one right of it afterwards
  };
  const Case cases[] = {
      {ClickedAgainEnter, "ZZ", ""},
      {ClickedAgainTyped, k.textValue, ""},
      {ClickedAgainEnterRealBox, "ZZ", ""},
      {EnterAsTheBoxSays, "ZZ", ""},
      {RightEnter, k.textValue, "Z"},
  };
  const int pause = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    fresh();
    {
      db::OpenOptions ex;
      ex.mode = db::OpenMode::Exclusive;
      ASSERT_TRUE(db::use(copy().master, ex));
      ASSERT_TRUE(db::current()->goTo(2));  // the hunter's first row
      ASSERT_TRUE(db::current()->put(k.textField, k.textValue));
      db::closeAll();
    }
    standOn(2);
    std::optional<WindowedServices> realBoxes;
    if (c.way == ClickedAgainEnterRealBox) realBoxes.emplace();
    Driver driver;
    driver.onWindow(kTitle, [&](Window& w) {
      const int col = k.textColumn;
      ASSERT_TRUE(w.clickCell(0, col, 0.5));  // the cell chosen, then the entries allowed
      ASSERT_EQ(w.browse()->currentColumn(), col);
      w.key(gui::key::letter('U'));
      w.deliverPosted();
      ASSERT_EQ(w.cellEditorText(), k.textValue);
      switch (c.way) {
        case ClickedAgainEnter:
        case ClickedAgainTyped:
        case ClickedAgainEnterRealBox:
          ASSERT_TRUE(w.clickCell(0, col, 0.8));
          w.wait(pause);
          EXPECT_FALSE(w.cellEditorText()) << "a click opened the cell";
          EXPECT_EQ(w.browse()->currentRow(), 0);
          EXPECT_EQ(w.browse()->currentColumn(), col);
          if (c.way != ClickedAgainTyped) w.pressKey(Qt::Key_Return);
          break;
        case EnterAsTheBoxSays: w.pressKey(Qt::Key_Return); break;
        case RightEnter:
          w.pressKey(Qt::Key_Right);
          EXPECT_EQ(w.browse()->currentColumn(), col + 1);
          w.pressKey(Qt::Key_Return);
          break;
      }
      w.typeKeys(c.way == RightEnter ? "Z" : "ZZ");
      if (c.way != ClickedAgainTyped) w.pressKey(Qt::Key_Return);
      EXPECT_FALSE(w.cellEditorText());
      EXPECT_EQ(w.browse()->currentRow(), 0);
      EXPECT_TRUE(w.pressTip("Izlaz (Esc)"));  // keeps whatever a cell being typed in holds
    });
    if (c.way == ClickedAgainEnterRealBox)
      driver.onWindow("UPIS DOZVOLJEN", [](Window& box) { box.pressKey(Qt::Key_Return); });
    k.open();
    EXPECT_TRUE(driver.finished()) << driver.report();
    realBoxes.reset();
    installServices(&*boxes);
    const Record row = records(copy().master)[1];
    EXPECT_EQ(row.at(k.textField), c.stored);
    EXPECT_EQ(row.at(k.besideField), c.beside);
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, DetailCardTest, testing::Values(kWeapons, kFees), kindName);
