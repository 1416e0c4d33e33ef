// What a refusal says and where: whole in the smallest window, until the next key and not a
// moment longer than the user stays in its field.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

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

// Lets the window's own time pass, as a user waiting does.
void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

TEST(RefusalMessage, ShowsWholeInANarrowBoxThatGrowsForItAndStaysUntilTheNextKey) {
  ScopedScriptedServices boxes;
  double year = 0;
  Dialog dlg("GOD");
  dlg.font("14.Courier Bold").sizePixels(100, 40);
  dlg.get(1, 1).bind(year).picture("9999");
  Driver driver;
  driver.onWindow("GOD", [&](Window& w) {
    const QSize before = w.widget()->size();
    w.typeKeys("10000");
    w.key(key::Enter);
    ASSERT_EQ(w.message(), kTooWide);
    EXPECT_TRUE(w.messageWhole());
    EXPECT_GT(w.widget()->height(), before.height());  // the box made room under the field
    wait(5200);
    EXPECT_EQ(w.message(), kTooWide);  // no time takes it away
    w.pressKey(Qt::Key_Backspace);
    EXPECT_EQ(w.message(), "");
    EXPECT_EQ(w.widget()->size(), before);
    EXPECT_EQ(w.getText(0), "1000");  // what was typed stayed, to be mended
    w.key(key::Enter);
    EXPECT_FALSE(dlg.isOpen());
  });
  EXPECT_EQ(dlg.read(), kKept);
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(year, 1000);
}

TEST(RefusalMessage, GoesWhenItsFieldIsLeftAndNeverLiesOverTheNextOne) {
  ScopedScriptedServices boxes;
  std::string code = "    ", name = "          ";
  double amount = 0;
  Dialog dlg("POLJA");
  dlg.get(1, 1).label("Šifra").bind(code);
  dlg.get(2, 1).label("Iznos").bind(amount).picture("999.99");
  dlg.get(3, 1).label("Naziv").bind(name);
  dlg.enterExits(false);
  Driver driver;
  driver.onWindow("POLJA", [&](Window& w) {
    w.typeKeys("12345");  // the fifth character does not fit
    EXPECT_EQ(w.message(), kTooLong);
    w.key(key::Enter);
    EXPECT_EQ(w.focusedGet(), 1);
    EXPECT_EQ(w.message(), "");
    w.typeKeys("1234");
    w.pressKey(Qt::Key_Tab);  // refused as it is left: the user stays, told why
    EXPECT_EQ(w.focusedGet(), 1);
    EXPECT_EQ(w.message(), kTooWide);
    EXPECT_TRUE(w.messageWhole());
    w.pressKey(Qt::Key_Backspace);
    w.click(2, 0.5);  // a click into the next field leaves this one
    EXPECT_EQ(w.focusedGet(), 2);
    EXPECT_EQ(w.message(), "");
    w.dialog()->abort();
  });
  dlg.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(code, "1234");
  EXPECT_EQ(amount, 123);
}

TEST(RefusalMessage, ALogicalFieldNamesEveryLetterItTakes) {
  ScopedScriptedServices boxes;
  struct Case {
    std::string keys;
    std::string message;
    bool stored;
  };
  const Case cases[] = {{"x", "Upisuje se D, T ili Y za da, N ili F za ne", false},
                        {"d", "", true},
                        {"n", "", false},
                        {"T", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    bool yes = false;
    Dialog dlg("DA-NE");
    dlg.get(1, 1).bind(yes);
    Driver driver;
    std::string said;
    driver.onWindow("DA-NE", [&](Window& w) {
      w.typeKeys(c.keys);
      said = w.message();
      w.key(key::Enter);
    });
    dlg.read();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(said, c.message);
    EXPECT_EQ(yes, c.stored);
  }
}
