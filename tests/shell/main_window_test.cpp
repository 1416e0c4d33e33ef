/*
 * Opens the main window and the hunters' and culling sub-windows and checks what a user meets
 * there: the lettering, the firm band, buttons, pictures and the ways out. A test registers a
 * handler under a window's title on a Driver, then calls the routine that opens that window; the
 * handler acts inside it and has it closed, so that the routine can return. After that the driver
 * is asked whether it finished, and the scripted boxes are compared with what the user should have
 * been asked.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QCoreApplication>
#include <QImage>

#include <functional>
#include <vector>

#include "data/tables.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/gui/kit.h"
#include "platform/gui/pictures.h"
#include "platform/maker/maker.h"
#include "shell/glavni_meni.h"
#include "shell/main_window_fixture.h"
#include "shell/podmeni.h"
#include "startup/startup.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

// The society's lettering on the background picture, looked for above row `above`.
struct Lettering {
  QRect ink;                 // every pixel of the lettering's cream colour
  bool lastLetterWhole = false;  // its last letter, an O, encloses its hole
};

// Works in two steps: the rectangle around all cream pixels above the row, then a flood fill of
// the background around the last letter. Background that the fill cannot reach lies inside the
// letter, so an O cut through its hole reads as not whole.
Lettering findLettering(const QImage& img, int above) {
  auto cream = [&](int x, int y) {
    QRgb c = img.pixel(x, y);
    // The colour (230, 215, 180) passes, with red 50 over blue. White fails because its blue is
    // above 235, and a light grey because its red and blue are less than 15 apart.
    return qRed(c) >= 200 && qGreen(c) >= 190 && qBlue(c) >= 150 && qBlue(c) <= 235 && qRed(c) - qBlue(c) >= 15;
  };
  Lettering l;
  // The smaller bound lets a caller pass INT32_MAX to search the whole picture.
  for (int y = 0; y < std::min(above, img.height()); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (cream(x, y)) l.ink |= QRect(x, y, 1, 1);
  // Without ink there is no last letter to look at, and the steps below would start from an empty
  // rectangle.
  if (l.ink.isEmpty()) return l;
  // The last letter: the ink right of the last column without any.
  auto inkIn = [&](int x) {
    for (int y = l.ink.top(); y <= l.ink.bottom(); ++y)
      if (cream(x, y)) return true;
    return false;
  };
  // Goes left from the last inked column until the next one has no ink. If no column is free, the
  // whole lettering counts as the letter.
  int left = l.ink.right();
  while (left > l.ink.left() && inkIn(left - 1)) --left;
  // One pixel of margin on each side lets the fill run all the way round the letter. Ink in
  // columns 90 to 100 and rows 10 to 20 gives (89, 9) to (101, 21), 13 by 13 pixels.
  const QRect letter(QPoint(left - 1, l.ink.top() - 1), QPoint(l.ink.right() + 1, l.ink.bottom() + 1));
  // Background reached from outside the letter; what is left over is enclosed by it.
  std::vector<char> seen(static_cast<size_t>(letter.width() * letter.height()), 0);
  auto at = [&](int x, int y) -> char& {
    return seen[static_cast<size_t>((y - letter.top()) * letter.width() + (x - letter.left()))];
  };
  // The margin may lie beyond the picture's edge, so the position is tested before the pixel is
  // read; such points count as background.
  auto outside = [&](int x, int y) { return !img.rect().contains(x, y) || !cream(x, y); };
  std::vector<QPoint> todo{letter.topLeft()};
  at(letter.left(), letter.top()) = 1;
  while (!todo.empty()) {
    QPoint p = todo.back();
    todo.pop_back();
    // Only straight steps: strokes that touch just at a corner still hold the fill back.
    for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
      QPoint n = p + d;
      if (!letter.contains(n) || at(n.x(), n.y()) || !outside(n.x(), n.y())) continue;
      // Marked when it is queued, so a point enters the list once and the loop ends.
      at(n.x(), n.y()) = 1;
      todo.push_back(n);
    }
  }
  for (int y = letter.top(); y <= letter.bottom(); ++y)
    for (int x = letter.left(); x <= letter.right(); ++x)
      if (!at(x, y) && outside(x, y)) l.lastLetterWhole = true;
  return l;
}

// The exit question was asked twice, as the exit button asks it, and the tables are closed.
void expectAskedTwiceToExit(const std::vector<ScriptedServices::Call>& asked) {
  // Checked first, as the lines below read the first call, which an empty list does not have.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Izlaz iz programa");
  EXPECT_EQ(asked[0].title, "Exit");
  EXPECT_EQ(asked[0].extra, (std::vector<std::string>{"  DA  ", "  Ne  ", "15"}));
  EXPECT_EQ(db::current(), nullptr);  // the exit closed the tables
}

}  // namespace

TEST_F(MainWindowTest, TheSocietysLetteringIsWholeAndAboveTheBandAtEverySize) {
  // The bare picture is tested before any window, so that a failure at one size can be told from a
  // flaw in the picture itself.
  Lettering own = findLettering(gui::picture(14).toImage(), INT32_MAX);
  EXPECT_TRUE(own.lastLetterWhole) << "the picture cuts its own lettering";
  withoutLogin();
  Driver d;
  d.onWindow("LOC | VIVUZ | v." + GDE_VER(), [&](Window& w) {
    QDialog* win = w.dialog()->window();
    // The window opens maximised; that state is cleared so that the sizes set below take effect.
    win->setWindowState(Qt::WindowNoState);
    for (QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1280, 800), QSize(1920, 1080)}) {
      SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
      win->resize(size);
      // Lets the resize and the new layout happen before anything is measured or grabbed.
      QCoreApplication::processEvents();
      // The band starts at the highest Say, measured in the window's own coordinates: with tops at
      // 540 and 560 it is 540.
      int band = win->height();
      for (auto* say : w.dialog()->all<gui::Say>()) band = std::min(band, say->widget()->mapTo(win, QPoint(0, 0)).y());
      Lettering l = findLettering(win->grab().toImage(), band);
      // At a width of 800 the ink must be wider than 160, which also fails when no lettering was
      // found, as an empty rectangle has width 0.
      EXPECT_GT(l.ink.width(), win->width() / 5);
      // Ink is searched only above the band, so the two rows of distance are what shows a cut:
      // with the band at 500 the ink may end at 497 at the latest.
      EXPECT_LT(l.ink.bottom() + 2, band);  // the band lies below it, not over it
      EXPECT_TRUE(l.lastLetterWhole);
    }
    w.dialog()->abort();
  });
  GLAVNI_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
}

TEST_F(MainWindowTest, OpensMaximisedWithBandAndAsksBeforeExit) {
  withoutLogin();
  // The blanks around the name must be gone in the band, which adds the year from the data folder.
  P_NAZIV = "  LOVAČKO DRUŠTVO ZEMUN  ";
  boxes->answers = {2, 1};  // "  Ne  ", then "  DA  "
  Driver d;
  d.onWindow("LOC | VIVUZ | v." + GDE_VER(), [&](Window& w) {
    EXPECT_TRUE(w.dialog()->window()->windowState() & Qt::WindowMaximized);
    auto labels = w.labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "LOVAČKO DRUŠTVO ZEMUN - 2026"), labels.end());
    // The exit button (a picture, the third): answered "  Ne  " the window stays, "  DA  "
    // closes it.
    auto buttons = w.dialog()->all<gui::PushButton>();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->widget()->toolTip().toStdString(), "Vivuz Registar");
    buttons[2]->press();
    EXPECT_TRUE(w.dialog()->isOpen());
    // A table is opened on purpose: that no table is current after the exit proves something only
    // if one was open before.
    db::use("VIVUZ.DBF");
    buttons[2]->press();
  });
  GLAVNI_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
  expectAskedTwiceToExit(boxes->of("alert"));
  EXPECT_TRUE(fileExistsNoCase(data / "VIVUZ.DBF"));  // the start made the tables
  // The temporary dialog lives until the whole statement ends, so the reference stays valid during
  // the call.
  EXPECT_EQ(EXIT_OK(*std::make_unique<gui::Dialog>(), "ShutDown"), 1);
}

TEST_F(MainWindowTest, EscDoesNothingAndTheCloseBoxAsksBeforeTheProgramEnds) {
  withoutLogin();
  boxes->answers = {2, 0};  // "  Ne  ", then the question closed without a choice
  Driver d;
  d.onWindow("LOC | VIVUZ | v." + GDE_VER(), [&](Window& w) {
    // Esc, once too many after a box or typed ahead, leaves the window as it is.
    w.key(gui::key::Esc);
    w.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(w.dialog()->isOpen());
    EXPECT_EQ(boxes->count("alert"), 0);
    w.close();  // "  Ne  ": the window stays
    EXPECT_TRUE(w.dialog()->isOpen());
    w.close();  // no choice counts as yes, as on the exit button
    EXPECT_FALSE(w.dialog()->isOpen());
  });
  GLAVNI_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
  expectAskedTwiceToExit(boxes->of("alert"));
}

TEST_F(MainWindowTest, RefusedLoginEndsBeforeTheWindowIsMaximised) {
  // No marker and no password program in the program folder: the login refuses.
  Driver d;
  // Stays false if the handler is never called, so the test holds whether or not the window
  // appears before the refusal. For that reason finished() is not checked here.
  bool maximised = false;
  d.onWindow("LOC | VIVUZ | v." + GDE_VER(), [&](Window& w) {
    maximised = w.dialog()->window()->windowState() & Qt::WindowMaximized;
  });
  GLAVNI_MENI();
  EXPECT_FALSE(maximised);
  ASSERT_GE(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].title, "Password sistem");
}

TEST_F(MainWindowTest, FirmBandShowsNameAndYear) {
  struct Case { std::string firm, folder, shown; };
  // The year is the last part of the data folder's path: ".../FIRMA-01/2026" gives 2026, and a
  // bare "2001" gives 2001.
  const Case cases[] = {
      {"  DRUŠTVO  ", (data).string(), "DRUŠTVO - 2026"},
      {"X", "2001", "X - 2001"},
  };
  for (const auto& c : cases) {
    P_NAZIV = c.firm;
    db::setDataFolder(c.folder);
    EXPECT_EQ(FIRMA_OZNAKE_FIRME(), c.shown);
  }
}

TEST_F(MainWindowTest, HuntersSubWindowSwitchEnablesItsButtons) {
  const std::vector<std::string> functions = {"Registar Podružnica", "Registar Lovaca",
                                              "Spiskovi po podružnicama", "Uplaćena godišnja članarina",
                                              "Dužnici godišnje članarine", "Evidencija Članarina"};
  Driver d;
  // Two openings cover both ways out: the first is switched on and off again and left with
  // "Izlaz", the second is left with Esc while still switched on.
  for (int opening = 0; opening < 2; ++opening) {
    d.onWindow("Vivuz Registar", [&](Window& w) {
      EXPECT_EQ(w.visiblePictures(), std::vector<int>{100});  // every opening starts off
      for (const auto& f : functions) EXPECT_FALSE(w.isEnabled(f)) << f;
      EXPECT_TRUE(w.isEnabled("Help"));
      w.press("REGISTAR LOVACA;ON-OFF");
      EXPECT_EQ(w.visiblePictures(), std::vector<int>{200});
      for (const auto& f : functions) EXPECT_TRUE(w.isEnabled(f)) << f;
      if (opening == 0) {
        w.press("REGISTAR LOVACA;ON-OFF");
        EXPECT_EQ(w.visiblePictures(), std::vector<int>{100});
        EXPECT_FALSE(w.isEnabled("Registar Lovaca"));
        w.press("Izlaz");
      } else {
        w.key(gui::key::Esc);
      }
    });
    VIVUZ_MENI();
  }
  EXPECT_TRUE(d.finished()) << d.report();
}

TEST_F(MainWindowTest, HuntersSubWindowOpensTheRegisterAndStaysSwitchedOn) {
  withoutLogin();
  // The sub-window is opened here without the main window's start, so the test makes the tables
  // the register reads.
  VIVUZ_BAZA_PODATAKA();
  Driver d;
  d.onWindow("Vivuz Registar", [&](Window& w) {
    w.press("REGISTAR LOVACA;ON-OFF");
    // Registered before the button is pressed, because the register opens during the press and has
    // to be answered before the checks below can go on.
    d.onWindow("SPISAK LOVACA", [](Window& r) {
      EXPECT_EQ(r.cell(0, 0), "0001");
      r.key(gui::key::Esc);
    });
    EXPECT_TRUE(w.press("Registar Lovaca"));
    EXPECT_EQ(w.visiblePictures(), std::vector<int>{200});
    EXPECT_TRUE(w.isEnabled("Registar Lovaca"));
    w.press("Izlaz");
  });
  VIVUZ_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(d.seen(), (std::vector<std::string>{"Vivuz Registar", "SPISAK LOVACA"}));
}

TEST_F(MainWindowTest, CullingSubWindowSwitchesItsPictures) {
  Driver d;
  d.onWindow("Odstrel Evidencija", [&](Window& w) {
    EXPECT_EQ(w.visiblePictures(), std::vector<int>{203});
    w.press("EVIDENCIJA ODSTRELA;ON-OFF");
    // The list is compared in order, so the sequence of the pictures counts as well as which ones
    // show.
    EXPECT_EQ(w.visiblePictures(), (std::vector<int>{207, 206, 205, 208, 209}));
    w.press("EVIDENCIJA ODSTRELA;ON-OFF");
    EXPECT_EQ(w.visiblePictures(), std::vector<int>{203});
    w.key(gui::key::Esc);
  });
  ODSTREL_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
}
