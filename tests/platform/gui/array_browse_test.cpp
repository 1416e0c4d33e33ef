// The browse over an array of text rows: its cells, the font and colour of each column, the
// tracked row, a new list, and the select action.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QBrush>
#include <QFont>
#include <QTableView>

#include "platform/gui/array_browse.h"
#include "platform/gui/kit.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using namespace vivuz::gui;
using test::Driver;
using test::Window;

TEST(ArrayBrowseTest, ShowsTheRowsWithEachColumnsFontAndColourAndTracksTheCursor) {
  ArrayBrowse::Rows rows = {{"2008", "(3) 1.2 MB"}, {"2007", "slobodno"}, {"2006"}};
  int nPointer = 0, selected = 0;
  Driver d;
  d.onWindow("Godine", [&](Window& w) {
    auto& b = *w.dialog()->all<ArrayBrowse>().at(0);
    ASSERT_EQ(b.rowCount(), 3);
    EXPECT_EQ(b.cell(0, 1), "(3) 1.2 MB");
    EXPECT_EQ(b.cell(2, 1), "");  // a short row
    EXPECT_EQ(b.currentRow(), 1);
    EXPECT_EQ(nPointer, 2);

    auto* view = qobject_cast<QTableView*>(b.view());
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* m = view->model();
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Baza podataka");
    EXPECT_TRUE(m->data(m->index(0, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m->data(m->index(0, 1), Qt::ForegroundRole).value<QBrush>().color(), paletteColor(8));
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::BackgroundRole).isValid());  // the default background
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::ForegroundRole).isValid());

    // The keys and clicks of the view move the cursor, and the tracked number with it.
    view->setFocus();
    view->setCurrentIndex(m->index(2, 0));
    EXPECT_EQ(nPointer, 3);
    b.up(5);
    EXPECT_EQ(nPointer, 1);

    // A new list: the cursor stays where it can.
    b.down();
    b.rows({{"2009", "slobodno"}});
    b.refresh();
    EXPECT_EQ(b.rowCount(), 1);
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(nPointer, 1);
    EXPECT_EQ(b.cell(0, 0), "2009");

    // Enter on the list, in a window where Enter has no other use.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(selected, 1);
    b.rows({});
    b.refresh();
    EXPECT_EQ(b.currentRow(), -1);
    EXPECT_EQ(nPointer, 0);
    b.enter();  // nothing to select
    EXPECT_EQ(selected, 1);
    w.key(key::Esc);
  });
  Dialog dlg("Godine");
  auto& b = arrayBrowse(dlg, 0, 0).size(16, 8).rows(rows).start(2).track(nPointer).onSelect([&] { ++selected; });
  b.column("Godina", 0).width(5).font("10.Courier Bold");
  b.column("Baza podataka", 1).width(8).font("8.Helv").color(ColorPair{8, -3});
  dlg.read();
  EXPECT_TRUE(d.finished()) << d.report();
}
