// The main window's menu bar: its entries and items in both run modes, the routine each item
// reaches, what follows it, and the business-year change that ends the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <fstream>

#include "maintenance/year_archive_fixture.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/gui/array_browse.h"
#include "platform/gui/kit.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "shell/glavni_meni.h"
#include "shell/main_window_fixture.h"
#include "shell/meni.h"
#include "startup/startup.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

// The order matters: RestartWatch goes through this list and notes the tables it finds, so an
// equal list means that all of them were there.
const std::vector<std::string> kSixTables = {"VIVUZ.DBF",  "PODSEK.DBF",  "FINANS.DBF",
                                             "ORUZJE.DBF", "FINANS0.DBF", "ORUZJE0.DBF"};

// Adds to the main window's fixture the login marker, the removal of the routine hook and two
// helpers for the window's title and band.
class MenuTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    withoutLogin();
  }
  void TearDown() override {
    // The hooks capture local variables of the test by reference, so the hook must not outlive the
    // test. Removing it here also covers a test that an assertion ended early.
    setMenuRoutineHook({});
    MainWindowTest::TearDown();
  }
  // Reads APLIKACIJA at the moment of the call, so a test that changes the run mode has to do it
  // before asking for the title.
  static std::string title() { return APLIKACIJA + " | VIVUZ | v." + GDE_VER(); }
  // The firm band's text as the main window shows it now.
  static std::string band(Window& w) {
    // The band is recognised by the " - " between name and year, as in "DRUŠTVO - 2026". The first
    // such label is taken, and an empty text means there is none.
    for (const auto& l : w.labels())
      if (l.find(" - ") != std::string::npos) return l;
    return {};
  }
};

// Captions are kept as the program writes them, with "~" before the access letter. An entry
// without items is one that acts by itself, such as "~Kraj".
struct Entry {
  std::string caption;
  std::vector<std::string> items;  // "" = separator
};

// Only the first caption depends on the run mode; the items, including both server items, are the
// same in "LOC" and "ADS", which differ in what is enabled.
std::vector<Entry> expectedBar(const std::string& mode) {
  return {
      {mode, {" Rad sa ADS serverom", " Rad bez ADS servera", "", " Kraj"}},
      {"~Opcije",
       {"~Oznake firme kartica", "", "Promena poslovne godine", "", "Gde se arhiviraju podaci",
        "Čime se pregledaju podaci", ""}},
      {"VIVUZ",
       {"Evidencije u lovačkom društvu", "", "Registar Podružnica", "", "Registar Lovaca", "",
        "Spiskovi po podružnicama", "", "Uplaćena godišnja članarina", "", "Dužnici godišnje članarine", "",
        "Evidencija Članarine", "", "Uputstvo za rad", ""}},
      {"ODSTREL", {"Divljač i Plan odstrela", "", "Uputstvo za rad", ""}},
      {"~PDF dokumenta", {"PDF dokumenta", ""}},
      {"~Baza podataka",
       {"~Rekonstrukcija ® baze podataka", "", "~Održavanje baze podataka", "", "~Arhiviranje baze podataka", "",
        "~Zipovanje baze podataka", "", "Prelaz iz godine u godinu", "", "Lokacija baze podataka", ""}},
      {"O~vlašćenja", {"Password Menadžer", ""}},
      {"~Help", {"~Generalni Help", "", "~Program", "~Autor", ""}},
      {"~Kraj", {}},
  };
}

}  // namespace

TEST_F(MenuTest, EveryEntryAndItemInOrderInBothRunModes) {
  for (const std::string mode : {"LOC", "ADS"}) {
    SCOPED_TRACE(mode);
    // Set before title() is called and before the window starts, since both depend on it. The
    // fixture puts "LOC" back afterwards.
    APLIKACIJA = mode;
    std::vector<std::string> reached;
    // Returning true tells the menu that the routine has been dealt with, so this test sees the
    // name that was reached without the routine's own windows.
    setMenuRoutineHook([&](const std::string& name) {
      reached.push_back(name);
      return true;
    });
    Driver d;
    d.onWindow(title(), [&](Window& w) {
      auto& elements = w.dialog()->elements();
      // The cast gives null if the first element is of another type, so the position of the bar is
      // checked along with its presence.
      auto* bar = dynamic_cast<gui::MenuBar*>(elements.front().get());
      ASSERT_NE(bar, nullptr) << "the menu bar is the window's first element";
      const auto expected = expectedBar(mode);
      ASSERT_EQ(bar->entries().size(), expected.size());
      // What Qt shows: the captions with their access letters, leading blanks kept.
      auto* qbar = qobject_cast<QMenuBar*>(bar->widget());
      ASSERT_NE(qbar, nullptr);
      ASSERT_EQ(qbar->actions().size(), static_cast<qsizetype>(expected.size()));
      for (std::size_t i = 0; i < expected.size(); ++i) {
        gui::SubMenu* entry = bar->entries()[i];
        EXPECT_EQ(entry->text(), expected[i].caption);
        QAction* shown = qbar->actions()[static_cast<qsizetype>(i)];
        EXPECT_EQ(shown->text(), gui::qtCaption(expected[i].caption));
        std::vector<std::string> items;
        // A separator is turned into an empty text, the same form the expected table uses, so that
        // one comparison covers items, separators and their order.
        for (auto* m : entry->items()) items.push_back(m->separator() ? "" : m->text());
        EXPECT_EQ(items, expected[i].items) << expected[i].caption;
        // An entry without a drop-down has no QMenu, and the other branch checks that the table
        // expects no items for it either.
        if (QMenu* menu = shown->menu()) {
          std::vector<std::string> qtItems;
          for (QAction* a : menu->actions()) qtItems.push_back(a->isSeparator() ? "" : a->text().toStdString());
          std::vector<std::string> want;
          for (const auto& it : expected[i].items) want.push_back(gui::qtCaption(it).toStdString());
          EXPECT_EQ(qtItems, want) << expected[i].caption;
        } else {
          EXPECT_TRUE(expected[i].items.empty());
        }
      }
      // The start derives this flag from the run mode; the fixture sets it back to false, so the
      // "LOC" tests do not inherit it.
      EXPECT_EQ(lads, mode == "ADS");
      EXPECT_EQ(w.menuEnabled(mode, " Rad sa ADS serverom"), mode == "ADS");
      EXPECT_EQ(w.menuEnabled(mode, " Rad bez ADS servera"), mode == "LOC");
      w.dialog()->refresh();  // the enabling stays for the whole run
      EXPECT_EQ(w.menuEnabled(mode, " Rad sa ADS serverom"), mode == "ADS");
      // The item of the other mode is disabled, so choosing it must fail and reach nothing. That
      // is why a single routine name is expected after the window has closed.
      EXPECT_TRUE(w.chooseMenu(mode, mode == "ADS" ? " Rad sa ADS serverom" : " Rad bez ADS servera"));
      EXPECT_FALSE(w.chooseMenu(mode, mode == "ADS" ? " Rad bez ADS servera" : " Rad sa ADS serverom"));
      EXPECT_TRUE(w.dialog()->isOpen());
      // Emptied here so that the counts below speak of " Kraj" alone.
      boxes->calls.clear();
      EXPECT_TRUE(w.chooseMenu(mode, " Kraj"));
      // " Kraj" closes the window at once: no exit question, no wait window.
      EXPECT_EQ(boxes->count("alert"), 0);
      EXPECT_EQ(boxes->count("waitOn"), 0);
    });
    GLAVNI_MENI();
    EXPECT_TRUE(d.finished()) << d.report();
    EXPECT_EQ(reached, std::vector<std::string>{mode == "ADS" ? "ADS_SERVER" : "LOC_SERVER"});
  }
}

TEST_F(MenuTest, EachItemReachesItsRoutineAndOnlySomeRefreshTheBand) {
  const std::string hlp = (dir.path() / "HLP").string();
  struct Case {
    std::string entry, item, routine;
    bool refreshes;
  };
  // The hook receives the routine's name with its argument where there is one. That tells apart
  // the paid list, with .T., from the debtors' list, with .F., which share one routine, and it
  // shows which manual is asked for.
  const Case cases[] = {
      {"~Opcije", "~Oznake firme kartica", "XZ_KEDIT", true},
      {"~Opcije", "Gde se arhiviraju podaci", "CFG_ZIPDRAJV_CHECKBOX", false},
      {"~Opcije", "Čime se pregledaju podaci", "CFG_EDITOR_CHECKBOX", false},
      {"VIVUZ", "Evidencije u lovačkom društvu", "DC_SpawnUrl(" + hlp + "/VIVUZ.pdf)", false},
      {"VIVUZ", "Registar Podružnica", "VIVUZ_SPISAK_PODRUZNICA", false},
      {"VIVUZ", "Registar Lovaca", "VIVUZ_SPISAK_LOVACA", false},
      {"VIVUZ", "Spiskovi po podružnicama", "VIVUZ_LISTA_PODRUZNICA", false},
      {"VIVUZ", "Uplaćena godišnja članarina", "VIVUZ_LISTA_PODRUZNICA_PLACANJE(.T.)", false},
      {"VIVUZ", "Dužnici godišnje članarine", "VIVUZ_LISTA_PODRUZNICA_PLACANJE(.F.)", false},
      {"VIVUZ", "Evidencija Članarine", "VIVUZ_FINANSIJSKI_IZVESTAJ", false},
      {"VIVUZ", "Uputstvo za rad", "VIVUZ_HLP", false},
      {"ODSTREL", "Divljač i Plan odstrela",
       "DC_SpawnUrl(" + hlp + "/VIVUZ-registar-divljaci-plan-odstrela.pdf)", false},
      {"ODSTREL", "Uputstvo za rad", "ODSTREL_HLP", false},
      {"~PDF dokumenta", "PDF dokumenta", "PDF_DOKUMENTA", false},
      {"~Baza podataka", "~Rekonstrukcija ® baze podataka", "REKONSTRUKCIJA", false},
      {"~Baza podataka", "~Održavanje baze podataka", "ODRZAVANJE", true},
      {"~Baza podataka", "~Arhiviranje baze podataka", "ARHIVIRANJE", false},
      {"~Baza podataka", "~Zipovanje baze podataka", "ZIPOVANJE", false},
      {"~Baza podataka", "Prelaz iz godine u godinu", "PRELAZ_IZ_GODINE_U_GODINU", true},
      {"~Baza podataka", "Lokacija baze podataka", "LOKACIJA_PROGRAMA_DATABASE", false},
      {"O~vlašćenja", "Password Menadžer", "XPASSWORD_MANAGER", false},
      {"~Help", "~Generalni Help", "HELPSHOW(VIVUZ.HTML)", false},
      {"~Help", "~Program", "XZ_PROGRAM1", false},
      {"~Help", "~Autor", "XZ_AUTOR1", false},
  };
  std::vector<std::string> reached;
  int calls = 0;
  // Each stand-in renames the firm, so the band shows whether the window was refreshed.
  setMenuRoutineHook([&](const std::string& name) {
    reached.push_back(name);
    // The counter makes every new name different from the one before, so a band that was refreshed
    // can never look like one that was not.
    P_NAZIV = "FIRMA " + std::to_string(++calls);
    return true;
  });
  Driver d;
  d.onWindow(title(), [&](Window& w) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.item);
      // Taken before the choice, as the text an item without a refresh must leave alone. The first
      // item shows "FIRMA 1 - 2026"; the next two set the name to FIRMA 2 and FIRMA 3, yet the
      // band keeps FIRMA 1. It next changes at the sixteenth item, to "FIRMA 16 - 2026".
      const std::string before = band(w);
      // Emptied for each item, so the comparison also fails when one choice reaches two routines.
      reached.clear();
      ASSERT_TRUE(w.chooseMenu(c.entry, c.item));
      EXPECT_EQ(reached, std::vector<std::string>{c.routine});
      EXPECT_TRUE(w.dialog()->isOpen());
      EXPECT_EQ(band(w), c.refreshes ? "FIRMA " + std::to_string(calls) + " - 2026" : before);
    }
    w.chooseMenu("LOC", " Kraj");
  });
  GLAVNI_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(boxes->count("error") + boxes->count("message") + boxes->count("alert"), 0);
}

TEST_F(MenuTest, YearChangeChecksTheFolderInUseSaysRestartAndEnds) {
  // The year list left without a choice: the tables of the unchanged folder are checked (a
  // missing work copy is made again), the message comes and the program ends.
  Driver d;
  d.onWindow(title(), [&](Window& w) {
    // The tables are closed first so that none of them holds the file about to be removed.
    db::closeAll();
    // This file is the sign to look for: the start has already made it, so finding it after the
    // run means that the year change checked the tables again.
    fs::remove(data / "ORUZJE0.DBF");
    EXPECT_TRUE(w.chooseMenu("~Opcije", "Promena poslovne godine"));
  });
  // The list opens while the menu choice above is still running, so its handler has to be
  // registered before the main window is started.
  d.onWindow("Promena Godine", [](Window& w) { EXPECT_TRUE(w.press("&NE")); });
  GLAVNI_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_TRUE(fileExistsNoCase(data / "ORUZJE0.DBF"));
  auto said = boxes->of("message");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, "RESTARTUJ PROGRAM");
  EXPECT_EQ(said[0].title, "");
  EXPECT_EQ(boxes->count("alert"), 0);  // no exit question
}

namespace {

// Looks at the new year folder and the main window when "RESTARTUJ PROGRAM" is shown.
class RestartWatch : public ScriptedServices {
 public:
  fs::path folder;
  std::vector<std::string> tablesThen;
  std::string bandThen;
  void messageBox(const std::string& text, const std::string& title) override {
    // The base class still records the call, so count() and of() work on this object as on the
    // fixture's boxes.
    ScriptedServices::messageBox(text, title);
    if (text != "RESTARTUJ PROGRAM") return;
    for (const auto& t : kSixTables)
      if (fileExistsNoCase(folder / t)) tablesThen.push_back(t);
    // There may be no main window when the message comes; the band text then stays empty and the
    // comparison in the test fails.
    if (gui::Dialog* main = gui::appWindow())
      for (auto* s : main->all<gui::Say>())
        if (s->text().find(" - ") != std::string::npos) bandThen = s->text();
  }
};

}  // namespace

TEST_F(MenuTest, YearChangeToAnEmptyYearMakesItsTablesBeforeTheMessage) {
  RestartWatch watch;
  // From here on the boxes go to this object and not to the fixture's, so the counts are read from
  // it as well.
  installServices(&watch);
  watch.folder = data.parent_path() / "2027";
  fs::create_directories(watch.folder);
  P_NAZIV = "DRUŠTVO";
  setMenuRoutineHook([&](const std::string& name) {
    // Only the year change is replaced; for other names false is returned, which leaves them to
    // the program.
    if (name != "PROMENI_GODINU") return false;
    // The year list chose 2027: it is now the data folder.
    db::setDataFolder(watch.folder);
    // The working folder moves together with the data folder, as the fixture sets both to the same
    // place. Its teardown returns to the folder from before the test.
    fs::current_path(watch.folder);
    return true;
  });
  Driver d;
  d.onWindow(title(), [&](Window& w) {
    EXPECT_EQ(band(w), "DRUŠTVO - 2026");
    EXPECT_TRUE(w.chooseMenu("~Opcije", "Promena poslovne godine"));
  });
  GLAVNI_MENI();
  // The object lives on this function's stack, so it is taken out of use before the function ends.
  installServices(nullptr);
  EXPECT_TRUE(d.finished()) << d.report();
  // All the tables were there, in the list's order, when the message came, although the folder was
  // empty at the start.
  EXPECT_EQ(watch.tablesThen, kSixTables);
  // The band had already changed from 2026 to 2027, so the window was refreshed before the message
  // too.
  EXPECT_EQ(watch.bandThen, "DRUŠTVO - 2027");
  EXPECT_EQ(watch.count("alert"), 0);
}

TEST_F(MenuTest, YearChangeThroughTheYearListRecordsTheYearMakesItsTablesAndEnds) {
  // The year 2027 chosen in the list: recorded for the user, its tables made before the
  // message, and the program ends. A year the data location cannot use ends it at once, with
  // no table made anywhere and the year in use still recorded.
  RestartWatch watch;
  installServices(&watch);
  watch.folder = data.parent_path() / "2027";
  fs::create_directories(watch.folder);
  // Records the 2026 folder as the data address, so that the check after the run can see it
  // replaced by the 2027 one.
  writeServerDbf(serverDbfPath(), data.string());
  godina_rada = "2026";
  Driver d;
  d.onWindow(title(), [&](Window& w) { EXPECT_TRUE(w.chooseMenu("~Opcije", "Promena poslovne godine")); });
  d.onWindow("Promena Godine", [](Window& w) {
    auto* years = w.dialog()->all<gui::ArrayBrowse>().at(0);
    // Both years have a folder, and the new one must stand in the first row. This is asserted
    // before the row is selected, so the test cannot go on with another year.
    ASSERT_EQ(years->cell(0, 0), "2027");
    years->selectRow(0);
    EXPECT_TRUE(w.press("&DA"));
  });
  GLAVNI_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(readDataAddress(), watch.folder.string());
  EXPECT_EQ(watch.tablesThen, kSixTables);
  ASSERT_EQ(watch.count("message"), 1);
  EXPECT_EQ(watch.count("error"), 0);
  installServices(nullptr);
}

namespace {

// Stands for a data location that refuses the chosen year: it both returns false and clears the
// usable flag.
class RefusingLocation : public DataLocation {
 public:
  bool __BAZA() override {
    usable_ = false;
    return false;
  }
};

}  // namespace

TEST_F(MenuTest, YearChangeToAYearThatCannotBeUsedEndsWithoutCheckingTables) {
  const fs::path other = data.parent_path() / "2027";
  fs::create_directories(other);
  writeServerDbf(serverDbfPath(), data.string());
  RefusingLocation refusing;
  Driver d;
  d.onWindow(title(), [&](Window& w) {
    // Installed only once the main window is open, so that the start still works with the normal
    // location and just the year change meets the refusal.
    installDataLocation(&refusing);
    EXPECT_TRUE(w.chooseMenu("~Opcije", "Promena poslovne godine"));
    // The window is already closed when the menu choice returns; no further step by the user is
    // needed.
    EXPECT_FALSE(w.dialog()->isOpen());
  });
  d.onWindow("Promena Godine", [](Window& w) {
    w.dialog()->all<gui::ArrayBrowse>().at(0)->selectRow(0);
    EXPECT_TRUE(w.press("&DA"));
  });
  GLAVNI_MENI();
  // The refusing location is a local object, so it is removed before it goes out of scope.
  installDataLocation(nullptr);
  EXPECT_TRUE(d.finished()) << d.report();
  // The address is still the 2026 folder: a refused year is not left recorded for the next start.
  EXPECT_EQ(readDataAddress(), data.string());
  // The chosen folder exists but holds nothing, which shows that no table was made there.
  EXPECT_TRUE(fs::is_empty(other));
  EXPECT_EQ(boxes->count("message"), 0);  // no "RESTARTUJ PROGRAM"
}

TEST_F(MenuTest, AYearThatCannotBeUsedFromTheMaintenanceWindowClosesItAndTheMainWindow) {
  const fs::path other = data.parent_path() / "2027";
  fs::create_directories(other);
  writeServerDbf(serverDbfPath(), data.string());
  RefusingLocation refusing;
  Driver d;
  d.onWindow(title(), [&](Window& w) {
    installDataLocation(&refusing);
    // Three windows lie one inside the other here: the main window, the maintenance window and the
    // year list. The refusal happens in the innermost, and each of the outer two has to be found
    // closed when the call made from it returns.
    EXPECT_TRUE(w.chooseMenu("~Baza podataka", "~Održavanje baze podataka"));
    EXPECT_FALSE(w.dialog()->isOpen());
  });
  d.onWindow("Održavanje podataka", [](Window& w) {
    EXPECT_TRUE(w.press("Promena Poslovne Godine"));
    // Checked inside the maintenance window's own handler, so its closing is seen before control
    // goes back to the main window.
    EXPECT_FALSE(w.dialog()->isOpen());
  });
  d.onWindow("Promena Godine", [](Window& w) {
    w.dialog()->all<gui::ArrayBrowse>().at(0)->selectRow(0);
    EXPECT_TRUE(w.press("&DA"));
  });
  GLAVNI_MENI();
  installDataLocation(nullptr);
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(readDataAddress(), data.string());
  EXPECT_EQ(boxes->count("message"), 0);
}

TEST_F(MenuTest, EndingThroughTheMenu) {
  // "~Kraj" asks first ("  Ne  " keeps the window); " Kraj" ends at once.
  boxes->answers = {2};
  {
    // The block ends this driver before the second one of the test is created.
    Driver d;
    d.onWindow(title(), [&](Window& w) {
      EXPECT_TRUE(w.chooseMenu("~Kraj"));
      EXPECT_TRUE(w.dialog()->isOpen());
      EXPECT_TRUE(w.chooseMenu("LOC", " Kraj"));
      EXPECT_FALSE(w.dialog()->isOpen());
    });
    GLAVNI_MENI();
    EXPECT_TRUE(d.finished()) << d.report();
  }
  // One question for two choices: "~Kraj" asked it, and " Kraj" closed the window without asking
  // again.
  ASSERT_EQ(boxes->count("alert"), 1);
  EXPECT_EQ(boxes->of("alert")[0].text, "Izlaz iz programa");

  // "Password Menadžer" without the password program: its box, and the program ends without
  // the exit question.
  boxes->calls.clear();
  Driver d;
  d.onWindow(title(), [&](Window& w) {
    // No hook is set in this test, so the real routine runs and finds that the program is missing.
    EXPECT_TRUE(w.chooseMenu("O~vlašćenja", "Password Menadžer"));
    EXPECT_FALSE(w.dialog()->isOpen());
  });
  GLAVNI_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "Nema programa Q_PASSWORD.EXE");
  EXPECT_EQ(boxes->of("error")[0].title, "Password sistem");
  EXPECT_EQ(boxes->count("alert"), 0);
}

TEST_F(MenuTest, PdfManualsOpenWithTheDesktopOrNameTheMissingFile) {
  // The society's manual is there (in a folder of another letter case), the culling one is not.
  fs::create_directories(dir.path() / "hlp");
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the menu looks for it.
  std::ofstream(dir.path() / "hlp" / "vivuz.PDF") << "%PDF-1.4";
  Driver d;
  d.onWindow(title(), [&](Window& w) {
    EXPECT_TRUE(w.chooseMenu("VIVUZ", "Evidencije u lovačkom društvu"));
    EXPECT_TRUE(w.chooseMenu("ODSTREL", "Divljač i Plan odstrela"));
    // Makes the desktop refuse from here on, so choosing the same manual again now gives an error
    // box.
    boxes->openResult = false;  // no program for PDF files
    EXPECT_TRUE(w.chooseMenu("VIVUZ", "Evidencije u lovačkom društvu"));
    w.chooseMenu("LOC", " Kraj");
  });
  GLAVNI_MENI();
  EXPECT_TRUE(d.finished()) << d.report();
  auto opened = boxes->of("open");
  // Three choices but two attempts to open: the missing manual is reported without asking the
  // desktop, while the refused attempt is still recorded.
  ASSERT_EQ(opened.size(), 2u);
  // The path handed over is the one found on disk, in its own letter case.
  EXPECT_EQ(opened[0].text, (dir.path() / "hlp" / "vivuz.PDF").string());
  auto errors = boxes->of("error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].title, "NEMA FAJLA:");
  // The missing file is named as the program asked for it, with the folder in capitals, because
  // there was no file whose spelling could be used.
  EXPECT_EQ(errors[0].text, (dir.path() / "HLP" / "VIVUZ-registar-divljaci-plan-odstrela.pdf").string());
  EXPECT_EQ(errors[1].title, "NIJE OTVOREN FAJL:");
}
