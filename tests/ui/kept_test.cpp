// The routines of the registers' services that nothing calls, kept with these tests (ui/kept.h).
#include <gtest/gtest.h>

#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "testing/gui/driver.h"
#include "ui/kept.h"

using namespace vivuz;
using vivuz::gui::test::Driver;
using vivuz::gui::test::Window;

TEST(Xupis, DefaultsApplyOnlyToArgumentsLeftOut) {
  struct Case {
    std::optional<std::string> value, picture, title, prompt;
    std::string windowTitle, typed, expected, promptShown;
  };
  const Case cases[] = {
      // Nothing given: 10 blanks, "UPIŠI:", no prompt.
      {{}, {}, {}, {}, "UPIŠI:", "abc", padR("abc", 10), ""},
      // A blank value is widened to the picture's length ...
      {"   ", {}, {}, {}, "UPIŠI:", "abcdefghijkl", "abcdefghij", ""},
      // ... a value that is not blank is not.
      {"AB", {}, {}, {}, "UPIŠI:", "xyz", "xy", ""},
      {"    ", "9999", "GODINA", "Kalendarska godina", "GODINA", "20a24", "2024", "Kalendarska godina"},
      {"     ", "!!!!!", "", {}, "", "abc", "ABC  ", ""},  // an empty title stays empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowTitle + " / " + c.typed);
    Driver driver;
    driver.onWindow(c.windowTitle, [&](Window& w) {
      gui::Dialog* d = w.dialog();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->all<gui::Get>()[0]->labelText(), c.promptShown);
      w.type(0, c.typed);
      w.key(gui::key::Enter);
    });
    EXPECT_EQ(XUPIS(c.value, c.picture, c.title, c.prompt), c.expected);
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
  Driver driver;
  driver.onWindow("UPIŠI:", [](Window& w) {
    w.type(0, "nešto");
    w.key(gui::key::Esc);
  });
  EXPECT_EQ(XUPIS("   "), space(10));
}
