// Windows in front of the window they were opened from, whatever the user clicks: windows of
// the kit, boxes, the wait window and the separate programs; a box without a title shows none;
// one key for one element of a window.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QWindow>

#include <fstream>
#include <iterator>

#include "platform/base/services.h"
#include "platform/gui/kit.h"
#include "platform/gui/kit_internal.h"
#include "platform/gui/qt_services.h"
#include "support/tempdir.h"
#include "support/windowed_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using namespace vivuz::gui;
using test::Driver;
using test::Window;

namespace {

// The window a window stays in front of.
const QWindow* ownerOf(const Window& w) {
  return w.widget() && w.widget()->windowHandle() ? w.widget()->windowHandle()->transientParent() : nullptr;
}

}  // namespace

TEST(WindowStack, AWindowOrABoxOpenedFromAnotherStaysInFrontOfIt) {
  WindowedServices s;
  // The application window opens a list, which is no application window; from the list come a
  // box and a small window of its own.
  Dialog app("GLAVNI");
  Dialog list("LISTA");
  Dialog small("DODAJ");
  small.get(1, 1).bind([] { return db::Value(0.0); }, {});
  list.button(1, 1, "Dodaj").action([&] {
    C_GRESKA("Nema mesta", "STOP");
    small.read();
  });
  app.button(1, 1, "Lista").action([&] { list.read(); });
  app.onCreate([](Dialog& d) { setAppWindow(&d); });
  Driver driver;
  driver.onWindow("GLAVNI", [&](Window& w) {
          EXPECT_TRUE(w.press("Lista"));
          w.dialog()->abort();
        })
      .onWindow("LISTA", [&](Window& w) {
        EXPECT_EQ(ownerOf(w), app.window()->windowHandle());
        EXPECT_TRUE(w.press("Dodaj"));
        w.dialog()->abort();
      })
      .onWindow("STOP", [&](Window& w) {
        EXPECT_EQ(ownerOf(w), list.window()->windowHandle());
        w.key(key::Enter);
      })
      .onWindow("DODAJ", [&](Window& w) {
        EXPECT_EQ(ownerOf(w), list.window()->windowHandle());
        w.key(key::Esc);
      });
  app.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST(WindowStack, TheWaitWindowStandsAsideWhileABoxAsksAndComesBackAfter) {
  WindowedServices s;
  Dialog app("GLAVNI");
  bool asideDuringBox = false, backAfterBox = false, shownBefore = false;
  app.button(1, 1, "Radi").action([&] {
    EC_P();
    shownBefore = waitVisible();
    S_NET("FINANS.DBF");
    backAfterBox = waitVisible();
    EC_K();
  });
  Driver driver;
  driver.onWindow("GLAVNI", [&](Window& w) {
    EXPECT_TRUE(w.press("Radi"));
    w.dialog()->abort();
  });
  driver.onWindow("Mreža", [&](Window& w) {
    asideDuringBox = !waitVisible();
    w.key(key::Enter);
  });
  app.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_TRUE(shownBefore);
  EXPECT_TRUE(asideDuringBox) << "the wait window covered the box";
  EXPECT_TRUE(backAfterBox);
  EXPECT_FALSE(waitVisible());
}

TEST(WindowStack, ABoxWithoutATitleShowsNoneNotTheProgramsName) {
  WindowedServices s;
  Driver driver;
  std::string shownTitle = "?";
  driver.onWindow("", [&](Window& w) {
    shownTitle = w.widget()->windowTitle().toStdString();
    w.key(key::Enter);
  });
  C_GRESKA("Upis zabranjen");
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(shownTitle, " ");  // a window manager shows a blank, where it shows the program's name for none
}

TEST(WindowStack, ASeparateProgramIsToldWhichWindowToStayInFrontOf) {
  WindowedServices s;
  TempDir dir;
  const auto answer = dir.path() / "owner.txt";
  Dialog app("GLAVNI");
  app.onCreate([&](Dialog& d) {
    s.qt.runProgram("/bin/sh", {"-c", "printf %s \"$VIVUZ_OWNER_WINDOW\" > \"$0\"", answer.string()}, true);
    d.abort();
  });
  app.read();
  std::ifstream in(answer);
  const std::string named((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(named, std::to_string(static_cast<qulonglong>(app.window()->winId())));
}

TEST(WindowStack, TwoElementsOnOneKeyAreFoundUnlessTheyLieOnDifferentPages) {
  Dialog dlg("OZNAKE");
  auto& first = dlg.tabPage(0, 0, "&Adresa").size(40, 8);
  auto& second = dlg.tabPage(0, 0, "&Oprema").after(first);
  dlg.button(5, 1, "Pomoć").parent(first).hotKey(key::F1);
  dlg.button(5, 1, "Pomoć").parent(second).hotKey(key::F1);  // one page shows at a time
  dlg.button(10, 1, "~OK");
  dlg.button(10, 14, "~Odustani").hotKey(key::Esc);
  Driver driver;
  std::vector<std::string> clashes;
  driver.onWindow("OZNAKE", [&](Window& w) {
    clashes = w.hotKeyClashes();
    w.dialog()->abort();
  });
  dlg.read();
  EXPECT_EQ(clashes, (std::vector<std::string>{"Alt+O: Oprema / OK", "Alt+O: Oprema / Odustani", "Alt+O: OK / Odustani"}));
  // Every window a test opens is looked at so: a clash is the test's problem.
  EXPECT_FALSE(driver.finished());
  EXPECT_NE(driver.report().find("Alt+O: OK / Odustani"), std::string::npos) << driver.report();
}
