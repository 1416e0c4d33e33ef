// The windowed boxes, answered through the test driver, and the program runner.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/base/services.h"
#include "platform/gui/kit.h"
#include "platform/gui/qt_services.h"
#include "support/title_room.h"
#include "support/windowed_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using namespace vivuz::gui;
using test::Driver;
using test::Window;

// Asks through both question boxes while the driver answers them. Each handler is registered
// before the call it answers, because the call returns the answer and so has to be answered while
// it is still running. Esc is expected to give the same false as "Ne", so leaving the box without
// choosing never counts as consent.
TEST(QtServicesBoxes, QuestionsAnswerWithTheButtonPressedAndEscMeansNo) {
  WindowedServices s;
  struct Case {
    std::function<void(Window&)> answer;
    bool expected;
  };
  const Case cases[] = {
      {[](Window& w) { EXPECT_TRUE(w.press("Da")); }, true},
      {[](Window& w) { EXPECT_TRUE(w.press("Ne")); }, false},
      {[](Window& w) { w.key(key::Esc); }, false},
  };
  for (const auto& c : cases) {
    Driver driver;
    driver.onWindow("KRAJ", [&](Window& w) {
      // The ";" in the text passed below is a line separator: "Izlaz iz programa;sada" is shown as
      // two lines.
      EXPECT_EQ(w.text(), "Izlaz iz programa\nsada");
      EXPECT_EQ(w.buttons(), (std::vector<std::string>{"Da", "Ne"}));
      c.answer(w);
    });
    EXPECT_EQ(C__NEDA("Izlaz iz programa;sada", "KRAJ"), c.expected);
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
  Driver driver;
  driver.onWindow("Rekonstrukcija podataka ®", [](Window& w) {
    // F_ND joins its first two arguments as lines, and a bare "\r" inside the first one breaks it
    // too, so two arguments make three lines here.
    EXPECT_EQ(w.text(), "Rekonstrukcija\noštećenih\nnestanka struje");
    EXPECT_FALSE(qobject_cast<QMessageBox*>(w.widget())->iconPixmap().isNull());
    w.press("Da");
  });
  EXPECT_TRUE(F_ND("Rekonstrukcija\roštećenih", "nestanka struje", "?", "Rekonstrukcija podataka ®"));
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// The result is the button's place in the list counted from 1, which leaves 0 free to mean that no
// button was pressed. Closing the window and pressing Esc both have to give that 0.
TEST(QtServicesBoxes, AnAlertBoxGivesTheButtonsNumberOrZeroWhenClosed) {
  WindowedServices s;
  struct Case {
    std::function<void(Window&)> answer;
    int expected;
  };
  const Case cases[] = {
      {[](Window& w) { EXPECT_TRUE(w.press("DA")); }, 1},
      {[](Window& w) { EXPECT_TRUE(w.press("  Ne  ")); }, 2},
      {[](Window& w) { w.close(); }, 0},
      {[](Window& w) { w.key(key::Esc); }, 0},
  };
  for (const auto& c : cases) {
    Driver driver;
    driver.onWindow("Exit", [&](Window& w) {
      EXPECT_EQ(w.text(), "Izlaz iz programa");
      auto* box = qobject_cast<QMessageBox*>(w.widget());
      // A failed ASSERT leaves just this handler, before the pointer is used on the next line.
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->iconPixmap().size(), QSize(32, 32));  // picture 15
      c.answer(w);
    });
    // The blanks around the labels are part of what the caller passes, yet the rows above press
    // one button as "DA" and the other as "  Ne  ": the driver finds a button either way.
    EXPECT_EQ(ALERTBOX("Izlaz iz programa", {"  DA  ", "  Ne  "}, "Exit", 15), c.expected);
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

// Opens five kinds of box in a row, each recognised by its title, and closes them in different
// ways: with OK, Enter and Esc.
TEST(QtServicesBoxes, ErrorMessageTextAndNetworkBoxesShowTheirLines) {
  WindowedServices s;
  Driver driver;
  driver.onWindow("NEMA", [](Window& w) {
    // Each "\r\n" of the message becomes one line break. Taken as two separate breaks, it would
    // put an empty line between the three lines.
    EXPECT_EQ(w.text(), "Sekcija:\n0302\nnije nadjena");
    EXPECT_EQ(qobject_cast<QMessageBox*>(w.widget())->icon(), QMessageBox::Critical);
    w.press("OK");
  });
  driver.onWindow("", [](Window& w) {  // an error box given no title has none
    EXPECT_EQ(w.text(), "bez naslova");
    w.key(key::Enter);
  });
  // C_PORUKA is called below with a text alone, so this title is the one it supplies itself.
  driver.onWindow("Poruka", [](Window& w) {
    EXPECT_EQ(w.text(), "RESTARTUJ PROGRAM");
    w.key(key::Esc);
  });
  driver.onWindow("O programu", [](Window& w) {
    EXPECT_EQ(w.text(), "prvi\ndrugi\ntreći");
    w.press("OK");
  });
  driver.onWindow("Mreža", [](Window& w) {
    // Just the file's name is looked for, so the wording around it may change without breaking the
    // test.
    EXPECT_NE(w.text().find("VIVUZ.DBF"), std::string::npos);
    w.press("OK");
  });
  C_GRESKA("Sekcija:\r\n0302\r\nnije nadjena", "NEMA");
  C_GRESKA("bez naslova");
  C_PORUKA("RESTARTUJ PROGRAM");
  C__PROCITAJ("prvi;drugi;treći", "O programu");
  S_NET("VIVUZ.DBF");
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// A box is normally sized by its text and buttons, so the rows pair short texts such as "x" with
// longer titles, up to one of 400 letters, where the title alone has to set the width.
TEST(QtServicesBoxes, EveryBoxIsAtLeastAsWideAsItsWholeTitle) {
  WindowedServices s;
  const std::string longTitle(400, 'W');
  struct Case {
    std::string title;
    std::function<void()> show;
  };
  const Case cases[] = {
      {"Nedozvoljen broj", [] { C_GRESKA("5", "Nedozvoljen broj"); }},
      {"NEMA", [] { C_GRESKA("Sekcija:\r\n03\r\nnije nadjena", "NEMA"); }},
      {"RESTARTUJ PROGRAM ODMAH", [] { C_PORUKA("x", "RESTARTUJ PROGRAM ODMAH"); }},
      {"Exit", [] { ALERTBOX("Izlaz", {"  DA  ", "  Ne  "}, "Exit", 15); }},
      {"Rekonstrukcija podataka ®", [] { F_ND("a", "b", "?", "Rekonstrukcija podataka ®"); }},
      {longTitle, [&] { C_GRESKA("x", longTitle); }},
  };
  for (const auto& c : cases) {
    // Cut to 30 characters to keep a failure on the 400-letter title readable.
    SCOPED_TRACE(c.title.substr(0, 30));
    Driver driver;
    driver.onWindow(c.title, [&](Window& w) {
      EXPECT_TRUE(titleFits(*w.widget())) << w.widget()->width() << " < " << titleRoomNeeded(qs(c.title));
      // Esc closes the message boxes and the question boxes alike, so one handler serves every
      // row.
      w.key(key::Esc);
    });
    c.show();
    EXPECT_TRUE(driver.finished()) << driver.report();
  }
}

TEST(QtServicesBoxes, BoxesOpenOverTheApplicationWindow) {
  WindowedServices s;
  Driver driver;
  Dialog owner("VLASNIK");
  // The application window is set as the dialog is created, before its button can open a box that
  // needs a parent.
  owner.onCreate([](Dialog& d) { setAppWindow(&d); });
  owner.button(1, 1, "~Poruka").action([] { C_PORUKA("tekst", "PORUKA"); });
  driver.onWindow("VLASNIK", [&](Window& w) {
    // The button's action opens the box, which the second handler answers. The Esc after it closes
    // the owner, so that read() returns.
    w.press("Poruka");
    w.key(key::Esc);
  });
  driver.onWindow("PORUKA", [&](Window& w) {
    EXPECT_EQ(w.widget()->parentWidget(), owner.window());
    w.press("OK");
  });
  owner.read();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

// With the last argument true, runProgram waits and gives the program's exit code, or -1 when it
// could not start or was killed. /usr/bin/test serves as the probe: it exits with 0 when the two
// strings around "=" are equal and 1 when they differ, so {"1", "=", "2"} gives 1.
TEST(QtServicesRun, ProgramsRunWithAnArgumentListAndNeverThroughAShell) {
  QtServices qt;
  struct Case {
    std::filesystem::path program;
    std::vector<std::string> args;
    int expected;
  };
  const Case cases[] = {
      // An argument with blanks and a ";" reaches the program whole: no shell splits it.
      {"/usr/bin/test", {"a b;rm -rf x", "=", "a b;rm -rf x"}, 0},
      {"/usr/bin/test", {"$HOME", "=", "$HOME"}, 0},
      {"/usr/bin/test", {"1", "=", "2"}, 1},
      {"/nonexistent/Q_ZIP.EXE", {}, -1},
      {"/bin/sh", {"-c", "kill -KILL $$"}, -1},  // killed: it did not end normally
      {"/bin/sh", {"-c", "sleep 0.2; exit 3"}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(qt.runProgram(c.program, c.args, true), c.expected) << c.program;
  // Without waiting there is no exit code to give: 0 says that the program was started, -1 that it
  // was not.
  EXPECT_EQ(qt.runProgram("/bin/true", {}, false), 0);
  EXPECT_EQ(qt.runProgram("/nonexistent/program", {}, false), -1);
  // The opener is replaced so that no desktop program starts. /bin/true ignores its argument, so
  // the result tells whether the opener ran, not whether the document exists; this test does not
  // create it.
  qt.opener = "/bin/true";
  EXPECT_TRUE(qt.openDocument("/tmp/HLP/VIVUZ.pdf"));
  qt.opener = "/nonexistent/opener";
  EXPECT_FALSE(qt.openDocument("/tmp/HLP/VIVUZ.pdf"));
}

TEST(QtServicesWait, TheWaitWindowShowsItsTextUntilItIsClosed) {
  WindowedServices s;
  // The wait window is state of the whole process, so the test first makes sure that none is left
  // from before. EC_P opens it and EC_K takes it away; they belong in pairs.
  EXPECT_FALSE(waitShown());
  EC_P("Zatvaranje baze podataka");
  EXPECT_TRUE(waitShown());
  EXPECT_EQ(waitText(), "Zatvaranje baze podataka");
  EC_K();
  EXPECT_FALSE(waitShown());
  // "\r\n", "\r" and "\n" each become one "\n". The pair has to be taken as a unit, or "a\r\nb"
  // would come out with an empty line in the middle.
  EXPECT_EQ(boxLines("a\r\nb\rc\nd"), "a\nb\nc\nd");
}
