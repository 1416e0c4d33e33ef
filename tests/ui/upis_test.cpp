// The input dialog UPIS0, used the way the register's actions use it (and beside it XUPIS).
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "support/font_setups.h"
#include "support/title_room.h"
#include "testing/gui/driver.h"
#include "ui/kept.h"
#include "ui/upis.h"

using namespace vivuz;
using vivuz::gui::test::Driver;
using vivuz::gui::test::Window;

// UPIS0 takes no length of its own: the initial value sets both how much can be typed and how long
// the result is. Each case passes that many blanks.
TEST(Upis0, EnterGivesTheTypedTextPaddedToTheLengthOfTheInitialValue) {
  struct Case {
    int length;
    std::string title, typed, expected;
  };
  const Case cases[] = {
      {4, "NOVI KARTON:", "12", "12  "},
      {4, "KARTON LOVCA", "123456", "1234"},  // the field takes no more than the value's length
      {30, "IME LOVCA", "Petrović", padR("Petrović", 30)},
      {13, "JMBG LOVCA", "0101990710012", "0101990710012"},
      {6, "LOVNA KARTA", "", "      "},         // Enter without typing: blanks, as given
      {25, "NADJI PO DELU IMENA:", " ić", padR(" ić", 25)},  // leading blanks are kept
      {4, "IZDVOJI PO SEKCIJI:", "03", "03  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Driver driver;
    // The handler must be in place before UPIS0 is called, since the call returns only once the
    // window has been closed. The driver finds the window by its title.
    driver.onWindow(c.title, [&](Window& w) {
      ASSERT_EQ(w.getCount(), 1);
      w.type(0, c.typed);
      w.key(gui::key::Enter);
    });
    // With four blanks, "12" comes back as "12" and two blanks, while "123456" is cut to "1234".
    EXPECT_EQ(UPIS0(space(c.length), c.title), c.expected);
    // The checks in the handler run only if the window appears. This one fails when it never did,
    // which would otherwise go unnoticed.
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

// Both ways of cancelling must return the initial value, whatever is in the field by then.
TEST(Upis0, EscOrTheCloseBoxNeverHandBackTypedText) {
  // A card number typed and then cancelled must not be taken as the answer.
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Esc");
    Driver driver;
    driver.onWindow("NOVI KARTON:", [&](Window& w) {
      w.type(0, "0042");
      if (closeBox) w.close();
      else w.key(gui::key::Esc);
    });
    EXPECT_EQ(UPIS0("    ", "NOVI KARTON:"), "    ");
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
  Driver driver;
  driver.onWindow("KARTON LOVCA", [](Window& w) { w.key(gui::key::Esc); });
  // A value that is not blank shows that cancelling returns the argument itself and not just
  // blanks of the same length.
  EXPECT_EQ(UPIS0("0007", "KARTON LOVCA"), "0007");
}

// Measures the open window for an empty, a short and a long value. Length 0 is the edge case: the
// field exists but accepts nothing, and the result is empty.
TEST(Upis0, TheWindowIsAsWideAsTheValueWithTheTitleAsItsOnlyText) {
  for (int length : {0, 4, 30}) {
    SCOPED_TRACE(length);
    Driver driver;
    // Taken while the window is open and compared after UPIS0 has returned, when its widgets can
    // no longer be relied on.
    int fieldWidth = 0, cell = 0;
    driver.onWindow("IME LOVCA", [&](Window& w) {
      gui::Dialog* d = w.dialog();
      ASSERT_NE(d, nullptr);
      QLineEdit* e = d->all<gui::Get>()[0]->edit();
      fieldWidth = e->width();
      cell = d->cellSize().width();
      EXPECT_EQ(e->maxLength(), length);
      expectFixedFont(e->font());
      EXPECT_TRUE(e->font().bold());
      EXPECT_FALSE(w.widget()->windowIcon().isNull());
      // A label may exist, but it must be empty, which leaves the title as the only text.
      for (const auto& l : w.labels()) EXPECT_EQ(l, "");
      EXPECT_GE(w.widget()->width(), e->x() + e->width());
      w.type(0, "abc");
      // "abc" fits into 4 and 30 places unchanged; with length 0 none of it gets in.
      EXPECT_EQ(w.getText(0), length == 0 ? "" : left("abc", length));
      w.key(gui::key::Enter);
    });
    std::string got = UPIS0(space(length), "IME LOVCA");
    EXPECT_EQ(got, length == 0 ? "" : padR("abc", length));
    // Nine cells more than the value: 13 cells for length 4, and still 9 for length 0. Counting in
    // cells and not pixels keeps this true whatever the font's width.
    EXPECT_EQ(fieldWidth, (length + 9) * cell);
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
  expectPassesUnderOtherMonospaceFonts();
}

// A short value makes a narrow field, so the title has to be able to widen the window beyond what
// the field needs.
TEST(Upis0, TheWindowIsAtLeastAsWideAsItsWholeTitleAndNoWiderThanTheScreen) {
  // The title is the only text that says what is asked.
  const std::string longTitle = replicate("PREDUGACAK NASLOV ", 40);
  struct Case {
    int length;
    std::string title;
  };
  // The titles are paired with the value lengths used with them; the hard cases are a title over
  // an empty field and one of 720 characters over a field of four.
  const Case cases[] = {{4, "NOVI KARTON:"},          {30, "IME LOVCA"},         {4, "KARTON LOVCA"},
                        {13, "JMBG LOVCA"},           {6, "LOVNA KARTA"},        {25, "NADJI PO DELU IMENA:"},
                        {4, "IZDVOJI PO SEKCIJI:"},  {0, "UPIŠI:"},             {4, longTitle}};
  for (const auto& c : cases) {
    SCOPED_TRACE(left(c.title, 30));
    Driver driver;
    driver.onWindow(c.title, [&](Window& w) {
      EXPECT_TRUE(titleFits(*w.widget())) << w.widget()->width() << " < " << titleRoomNeeded(gui::qs(c.title));
      w.key(gui::key::Esc);
    });
    UPIS0(space(c.length), c.title);
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
  Driver driver;
  driver.onWindow("UPIŠI:", [](Window& w) {
    EXPECT_TRUE(titleFits(*w.widget()));
    w.key(gui::key::Esc);
  });
  // No title is given, so the window comes up under the default "UPIŠI:", the name the handler
  // waits for.
  XUPIS("  ", "XX");
  EXPECT_TRUE(driver.finished()) << driver.report();
}
