// The report parameter prompt C_ZADAJ, driven as a person would.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include <functional>

#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "reports/report.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"
#include "ui/viewer.h"

using namespace vivuz;
using vivuz::gui::test::Driver;
using vivuz::gui::test::Window;

namespace {

// Goes through the dialog's elements by id and focuses the one that matches. An unknown id changes
// nothing, and the focus stays where it was.
void focusId(Window& w, const std::string& id) {
  for (const auto& e : w.dialog()->elements())
    if (e->id() == id) w.dialog()->focus(*e);
}

}  // namespace

TEST(ReportPrompt, WhatEachInputReturns) {
  struct Case {
    std::string what, initial;
    std::function<void(Window&)> steps;
    std::string result;
  };
  // What Esc does depends on the focus: in the field it accepts the typed text, on OK it returns
  // the initial value, on the cancel button it cancels. A field of blanks is trimmed to an empty
  // string, the same result as cancelling, so a caller cannot tell the two apart.
  const Case cases[] = {
      {"Enter in the field", "0000", [](Window& w) { w.type(0, "0608"), w.key(gui::key::Enter); }, "0608"},
      {"Esc in the field accepts", "0000", [](Window& w) { w.type(0, "06"), w.key(gui::key::Esc); }, "06"},
      {"OK", "0000", [](Window& w) { w.type(0, "0203"), w.pressId("OK"); }, "0203"},
      {"a fifth character is refused", "0000", [](Window& w) { w.type(0, "06081"), w.pressId("OK"); }, "0608"},
      {"blanks around are dropped", "  12 ", [](Window& w) { w.type(0, " 6 "), w.key(gui::key::Enter); }, "6"},
      {"cancel", "0000", [](Window& w) { w.type(0, "0203"), w.pressId("CANCEL"); }, ""},
      {"Esc on the cancel button", "0000", [](Window& w) { focusId(w, "CANCEL"), w.key(gui::key::Esc); }, ""},
      {"Enter on the cancel button", "0000", [](Window& w) { focusId(w, "CANCEL"), w.key(gui::key::Enter); }, ""},
      {"Esc on the OK button", "0000", [](Window& w) { focusId(w, "OK"), w.key(gui::key::Esc); }, "0000"},
      {"a field of blanks", "0000", [](Window& w) { w.type(0, "    "), w.pressId("OK"); }, ""},
      {"the close box cancels", "0000", [](Window& w) { w.type(0, "0608"), w.close(); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Driver driver;
    std::string shown;
    driver.onWindow("Podružnica + Sekcija", [&](Window& w) {
      // The field is read before the steps type into it, so this is the initial value as the user
      // first sees it, already trimmed.
      shown = w.getText(0);
      c.steps(w);
    });
    EXPECT_EQ(C_ZADAJ("Podružnica + Sekcija", c.initial, 4), c.result);
    EXPECT_EQ(shown, allTrim(c.initial));
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

TEST(ReportPrompt, HelpShowsTheReportsTextOrTheHintAndTheWindowStaysOpen) {
  ScopedScriptedServices boxes;
  for (bool reportHelp : {true, false}) {
    SCOPED_TRACE(reportHelp ? "the report's help" : "no help set");
    // The help text holds for the lifetime of this object, one round of the loop. With an empty
    // text the prompt shows its general hint.
    reports::ReportHelp help(reportHelp ? reports::codeHelpText() : std::string());
    // Boxes of the earlier round are cleared, so the count below is of this round alone.
    boxes->calls.clear();
    Driver driver;
    driver.onWindow("Podružnica + Sekcija", [](Window& w) {
      // Typing and accepting after the help only works if the window is still there, and the
      // returned "02" proves it.
      EXPECT_TRUE(w.press("HELP"));
      w.type(0, "02");
      w.key(gui::key::Enter);
    });
    EXPECT_EQ(C_ZADAJ("Podružnica + Sekcija", "0000", 4), "02");
    EXPECT_TRUE(driver.finished()) << driver.report();
    ASSERT_EQ(boxes->count("message"), 1);
    EXPECT_EQ(boxes->of("message")[0].title, "HELP");
    EXPECT_EQ(boxes->of("message")[0].text,
              reportHelp ? reports::codeHelpText() : "Upisati podatak i kliknutu na OK ili na ENTER ili EXIT");
  }
  EXPECT_EQ(hheellpp, "");  // a report's help ends with the report
}

TEST(ReportPrompt, SmallWindowCentredOnTheDesktopWithAFixedPitchField) {
  Driver driver;
  // The checks run inside the handler because the window exists only until the prompt returns.
  driver.onWindow("Kalendarska Godina", [](Window& w) {
    QDialog* d = w.dialog()->window();
    auto [dw, dh] = desktopSize();
    // The expected place is worked out from the actual desktop size, so the test does not depend
    // on the screen it runs on.
    auto [x, y] = CENTERPOS({400, 120}, {static_cast<double>(dw), static_cast<double>(dh)});
    EXPECT_EQ(d->pos(), QPoint(x, y));
    EXPECT_EQ(d->size(), QSize(400, 120));
    QLineEdit* e = w.dialog()->all<gui::Get>()[0]->edit();
    EXPECT_EQ(e->geometry(), QRect(2, 50, 380, 30));
    // The limit is the third argument of the call below, and the hidden echo goes with its last
    // argument, true.
    EXPECT_EQ(e->maxLength(), 4);
    EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(e->hasFocus());
    EXPECT_EQ(e->font().pointSize(), 14);
    EXPECT_EQ(w.buttons().size(), 3u);
    // The prompt returns only once its window is closed, so the handler has to end by accepting
    // it.
    w.key(gui::key::Enter);
  });
  EXPECT_EQ(C_ZADAJ("Kalendarska Godina", "2022", 4, true), "2022");
  EXPECT_TRUE(driver.finished()) << driver.report();
}
