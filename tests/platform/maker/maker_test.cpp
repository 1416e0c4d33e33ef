// The maker's configuration (ZERI.INI), the drive-letter map, the firm's data in XZeri.SYS and
// the maker's dialogs that the menu opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "support/bytes.h"
#include "support/peers.h"
#include "support/tempdir.h"
#include "support/workstation.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"
#include "ui/viewer.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

// Gives each test a temporary program folder with one firm's data folder for 2026 under it, and
// scripted boxes that record what the code shows. The maker's code keeps its state in globals
// (firm name, town, address, archive drive, data address), so SetUp and TearDown put them back to
// known values; a test that changes another global or hook must restore it itself.
class MakerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Tables left open by an earlier test would still point into its folder, so they are closed
    // before the folders change.
    db::closeAll();
    setProgramFolder(dir.path());
    fs::create_directories(data);
    db::setDataFolder(data);
    P_NAZIV = "LOVAČKO DRUŠTVO";
    P_MESTO.clear();
    P_ADR.clear();
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the tables are closed while the temporary
    // folder still exists.
    db::closeAll();
    setProgramFolder({});
    // The chooser set by the archive drive test holds references to that test's local variables,
    // so it must not outlive the test.
    setFolderChooser({});
    P_NAZIV = "LOVAČKO DRUŠTVO";
    P_MESTO.clear();
    P_ADR.clear();
    CFG_ZIPDRAJV = "A";
    DB_adresa.clear();
  }
  // The firm row of a data folder's XZeri.SYS, as the engine reads it: name|town|address.
  static std::string firmRow(const fs::path& folder) {
    // Opened read-only and under an alias of its own, so that the check neither changes the file
    // nor gets mixed up with an area the tested code has open.
    db::OpenOptions opt;
    opt.alias = "PROVERA";
    opt.readOnly = true;
    // A real row holds two "|", so "(nema)" cannot be mistaken for an empty firm, which reads as
    // "||".
    if (!db::use(folder / "XZeri.SYS", opt)) return "(nema)";
    db::WorkArea* a = db::current();
    a->goTop();
    std::string row = trim(a->getC("NAZIV")) + "|" + trim(a->getC("MESTO")) + "|" + trim(a->getC("ADRESA"));
    db::closeArea("PROVERA");
    return row;
  }

  // The order of these members matters: data is built from dir, and members are initialised in the
  // order they are declared.
  TempDir dir;
  fs::path data = dir.path() / "FIRME" / "FIRMA-01" / "2026";
  ScopedScriptedServices boxes;
};

}  // namespace

// Follows the settings from defaults through writing, loading into the globals and a change made
// by hand, to a folder that refuses the file.
TEST_F(MakerTest, SettingsAreKeptInOneIniFileOfTheProgramFolder) {
  // Nothing written yet: the defaults.
  EXPECT_EQ(setting(cfg::kArchiveDrive), "A");
  EXPECT_EQ(setting(cfg::kViewer), cfg::kViewerOwn);
  EXPECT_EQ(setting(cfg::kSwitchCode), "Žuvel");
  EXPECT_EQ(setting(cfg::kMasterCode), "");
  EXPECT_EQ(setting(cfg::kPassword1), "");
  EXPECT_EQ(setting(cfg::kMakerSite), "");
  // Asking for a setting must not create the file; the first setSetting does.
  EXPECT_FALSE(fs::exists(dir.path() / "ZERI.INI"));

  struct Case {
    const char* key;
    std::string value;
  };
  // The values hold what an INI file could spoil: ";" and "#" that may start a comment, an "="
  // inside the value, blanks at both ends and letters outside ASCII.
  const Case cases[] = {
      {cfg::kArchiveDrive, "B"},
      {cfg::kViewer, cfg::kViewerDesktop},
      {cfg::kMakerSite, "https://zeri.example/a,b;c"},
      {cfg::kSwitchCode, "Šifra Đ"},
      {cfg::kMasterCode, "#"},
      {cfg::kPassword2, "x=y"},
      {cfg::kClosingLine, "  ZERI, Beograd  "},
  };
  std::string error;
  for (const auto& c : cases) EXPECT_TRUE(setSetting(c.key, c.value, &error)) << error;
  // Read back in a second loop, after all the writes, so that a write that lost or damaged an
  // earlier key would show.
  for (const auto& c : cases) EXPECT_EQ(setting(c.key), c.value) << c.key;
  const std::string ini = readBytes(dir.path() / "ZERI.INI");
  EXPECT_NE(ini.find("[Arhiva]"), std::string::npos);
  EXPECT_NE(ini.find("Drajv=B"), std::string::npos);

  // The globals do not follow the file by themselves; this call copies the settings into them.
  CFG_PROCITAJ_PARAMETRE();
  EXPECT_EQ(CFG_ZIPDRAJV, "B");
  EXPECT_EQ(f_i, "  ZERI, Beograd  ");
  EXPECT_TRUE(desktopViewerChosen());

  // The file changed by hand (or by another workstation) is read as it now stands.
  std::ofstream(dir.path() / "ZERI.INI", std::ios::trunc) << "[Arhiva]\nDrajv=E\n[Pregled]\nProgram=VIVUZ\n";
  EXPECT_EQ(setting(cfg::kArchiveDrive), "E");
  EXPECT_FALSE(desktopViewerChosen());
  // The rewritten file no longer has this key, so the default is back although "Šifra Đ" was
  // stored before. A value remembered in memory would show up here.
  EXPECT_EQ(setting(cfg::kSwitchCode), "Žuvel");

  // A program folder that cannot be written in: refused, with the file named.
  setProgramFolder(::geteuid() == 0 ? fs::path("/proc") : fs::path("/"));
  // Root can write in "/", so for root the program folder is /proc, where no file can be created.
  // The text is emptied so that what is found in it below comes from this call.
  error.clear();
  EXPECT_FALSE(setSetting(cfg::kArchiveDrive, "C", &error));
  EXPECT_NE(error.find("ZERI.INI"), std::string::npos);
}

TEST_F(MakerTest, TheMasterCodeIsOnlyWhatTheSettingNames) {
  // No setting: nothing passes, an empty answer least of all.
  for (const char* typed : {"", " ", "#", "Žuvel"}) EXPECT_FALSE(isMasterCode(typed)) << typed;
  ASSERT_TRUE(setSetting(cfg::kMasterCode, "Đ"));
  EXPECT_TRUE(isMasterCode("Đ"));
  // The code must match exactly: lower case, a trailing blank and the two-letter spelling "DJ" are
  // all refused.
  for (const char* typed : {"", "đ", "Đ ", "DJ"}) EXPECT_FALSE(isMasterCode(typed)) << typed;
}

TEST_F(MakerTest, ADriveLetterReachesOnlyAFolderNamedForIt) {
  const fs::path b = dir.path() / "usb";
  const fs::path q = dir.path() / "mreza";
  // Stored with a small letter and asked for with a capital one below: case does not matter, and
  // neither do blanks around the letter.
  ASSERT_TRUE(setDriveFolder("b", b.string()));
  std::string error;
  EXPECT_FALSE(setDriveFolder("1", "/tmp", &error));
  EXPECT_FALSE(error.empty());
  struct Case {
    std::string letter;
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {"B", b}, {"b", b}, {" B ", b}, {"Q", std::nullopt}, {"", std::nullopt},
      {"AB", std::nullopt}, {"1", std::nullopt}, {"Č", std::nullopt}, {":", std::nullopt},
  };
  // Neither folder has been created on the disk yet, so driveFolder answers from what is recorded
  // and does not check that the folder exists.
  for (const auto& c : cases) EXPECT_EQ(driveFolder(c.letter), c.folder) << "\"" << c.letter << "\"";
  // The environment names a folder for a letter over the settings.
  ::setenv("VIVUZ_DRIVE_Q", q.c_str(), 1);
  ::setenv("VIVUZ_DRIVE_B", q.c_str(), 1);
  // Q has a folder in the environment alone. B has one in both places, and the environment's wins.
  EXPECT_EQ(driveFolder("Q"), q);
  EXPECT_EQ(driveFolder("B"), q);
  ::unsetenv("VIVUZ_DRIVE_Q");
  ::unsetenv("VIVUZ_DRIVE_B");
  // The environment covered the stored folder without overwriting it, so B is back at its own
  // folder once the variable is gone.
  EXPECT_EQ(storedDriveFolder("B"), b.string());

  // A data folder recorded with a drive letter lies in the folder of that letter.
  DB_adresa = "B:\\FIRME\\FIRMA-02\\2030";
  fs::create_directories(b / "FIRME" / "FIRMA-02" / "2030");
  // "B:" is replaced by the folder bound to B and the backslashes become folder levels, so the
  // address leads to FIRME/FIRMA-02/2030 under usb. That folder is created just before, so that
  // there is something to switch to.
  EXPECT_TRUE(dataLocation().__BAZA());
  EXPECT_EQ(fs::path(GDE_SAM()), b / "FIRME" / "FIRMA-02" / "2030");
}

TEST_F(MakerTest, FirmDataLivesInTheDataFolderAndANewYearInheritsIt) {
  // Set before the first load, because a data folder without XZeri.SYS gets its row from these
  // globals.
  P_NAZIV = "LD ZEMUN";
  P_MESTO = "Zemun";
  P_ADR = "Glavna 1";
  // A folder without the file gets it, with the firm in use.
  ASSERT_TRUE(loadFirmData()) << loadFirmData().message;
  EXPECT_EQ(firmRow(data), "LD ZEMUN|Zemun|Glavna 1");

  // Quotes and letters outside ASCII show that the name survives being written to the table and
  // read back.
  db::Result r = saveFirmData("LD \"Fazan\" Čačak", "Čačak", "Ulica 2");
  ASSERT_TRUE(r) << r.message;
  EXPECT_EQ(P_NAZIV, "LD \"Fazan\" Čačak");
  EXPECT_EQ(firmRow(data), "LD \"Fazan\" Čačak|Čačak|Ulica 2");
  // Overwritten with "?" so that the values checked next can have come from nowhere but the file.
  P_NAZIV = P_MESTO = P_ADR = "?";
  ASSERT_TRUE(loadFirmData());
  EXPECT_EQ(P_NAZIV + "|" + P_MESTO + "|" + P_ADR, "LD \"Fazan\" Čačak|Čačak|Ulica 2");

  // Setting the data folder reads its file; a new year folder inherits the firm.
  const fs::path next = data.parent_path() / "2027";
  fs::create_directories(next);  // a new year is an empty folder
  DB_adresa = next.string();
  // The new folder has no firm file, so switching to it writes one from the firm still in the
  // globals. This is why the globals must hold the old year's firm at the moment of the switch.
  EXPECT_TRUE(dataLocation().__BAZA());
  EXPECT_EQ(firmRow(next), "LD \"Fazan\" Čačak|Čačak|Ulica 2");
  // Saved while 2027 is the folder in use. Going back to 2026 must then bring that folder's own
  // firm, which shows that each folder keeps a separate row.
  ASSERT_TRUE(saveFirmData("DRUGA FIRMA", "", ""));
  DB_adresa = data.string();
  EXPECT_TRUE(dataLocation().__BAZA());
  EXPECT_EQ(P_NAZIV, "LD \"Fazan\" Čačak");
  EXPECT_EQ(boxes->count("error"), 0);

  // A reader independent of the program's own engine opens the table as cp1250, which shows that
  // the file is sound for others too. The step is left out where Python's dbfread is not
  // installed.
  if (havePythonDbfread()) {
    std::string out = runTool("/usr/bin/python3 -c \"import dbfread; t=dbfread.DBF('" + (data / "XZeri.SYS").string() +
                              "', encoding='cp1250'); print([r['NAZIV'] for r in t])\"");
    EXPECT_NE(out.find("Čačak"), std::string::npos) << out;
  }

  // A damaged file is reported, and nothing of it is taken.
  std::ofstream(data / "XZeri.SYS", std::ios::binary | std::ios::trunc) << "not a table";
  P_NAZIV = "KEPT";
  r = loadFirmData();
  EXPECT_FALSE(r);
  EXPECT_NE(r.message.find("XZeri.SYS"), std::string::npos) << r.message;
  EXPECT_EQ(P_NAZIV, "KEPT");
  // The switch of folder succeeds in spite of the damaged file; the user is told in a box. The
  // direct loadFirmData call above met the same damage and reported it in its result, and one box
  // is expected for the two.
  EXPECT_TRUE(dataLocation().__BAZA());
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].title, "Podaci firme");
}

// The rows build on one another: each starts from the firm the row before it left. After "OK" and
// "Enter" the firm is FIRMA 2 in Mesto 2, and the three ways of cancelling must leave it so.
TEST_F(MakerTest, FirmEditorSavesOnlyWhenConfirmed) {
  ASSERT_TRUE(loadFirmData());
  struct Case {
    std::string how;
    bool saved;
  };
  const Case cases[] = {{"OK", true}, {"Enter", true}, {"Esc", false}, {"close", false}, {"Odustani", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string before = P_NAZIV;
    // A new number for each row keeps a name typed and cancelled from looking like one saved
    // earlier.
    const std::string name = "FIRMA " + std::to_string(++n);
    Driver d;
    d.onWindow("Oznake firme", [&](Window& w) {
      ASSERT_EQ(w.getCount(), 3);
      EXPECT_EQ(trim(w.getText(0)), before);
      w.type(0, name);
      w.type(1, "Mesto " + std::to_string(n));
      if (c.how == "Enter") {
        // Enter is pressed in the last of the three fields, where it confirms the dialog.
        w.focus(2);
        w.key(gui::key::Enter);
      } else if (c.how == "Esc") {
        w.key(gui::key::Esc);
      } else if (c.how == "close") {
        w.close();
      } else {
        w.press(c.how);
      }
    });
    XZ_KEDIT();
    EXPECT_TRUE(d.finished()) << d.report();
    EXPECT_EQ(P_NAZIV, c.saved ? name : before);
    // Both the global and the file are checked, since a cancelled edit could leak into either. For
    // "Esc" the typed name is FIRMA 3, and the row must still read "FIRMA 2|Mesto 2|".
    EXPECT_EQ(firmRow(data), c.saved ? name + "|Mesto " + std::to_string(n) + "|" : before + "|" + P_MESTO + "|");
  }

  // Held by another workstation: the notice, and nothing changes.
  OtherWorkstation other(data, "XZeri.SYS");
  // Without the other workstation's hold on the file the save would simply succeed, so there is no
  // point in going on.
  ASSERT_TRUE(other.ready());
  const std::string before = P_NAZIV;
  Driver d;
  d.onWindow("Oznake firme", [&](Window& w) {
    w.type(0, "NE");
    w.press("OK");
  });
  XZ_KEDIT();
  EXPECT_TRUE(d.finished()) << d.report();
  ASSERT_EQ(boxes->count("net"), 1);
  EXPECT_EQ(boxes->of("net")[0].text, "XZeri.SYS");
  // A save that cannot be written must leave the global alone too, or the program would show a
  // name that the file does not hold.
  EXPECT_EQ(P_NAZIV, before);
}

TEST_F(MakerTest, FirmEditorCancelsOnAltOAndKeepsOnAltK) {
  // Each button has a letter of its own: Alt+O, the letter "Odustani" starts with, never saves.
  ASSERT_TRUE(loadFirmData());
  const std::string before = P_NAZIV;
  // "O" has to come first: it leaves the name as it was, so "before" still holds. After "K" the
  // name is a different one.
  for (char letter : {'O', 'K'}) {
    SCOPED_TRACE(letter);
    Driver d;
    d.onWindow("Oznake firme", [&](Window& w) {
      EXPECT_TRUE(w.hotKeyClashes().empty());
      // The text goes into the first field, which has the focus when the dialog opens, and
      // replaces the old name instead of adding to it.
      w.typeKeys("POGREŠAN NAZIV");
      w.key(gui::key::letter(letter));
      EXPECT_FALSE(w.dialog()->isOpen());
    });
    XZ_KEDIT();
    EXPECT_TRUE(d.finished()) << d.report();
    EXPECT_EQ(P_NAZIV, letter == 'O' ? before : "POGREŠAN NAZIV");
  }
}

TEST_F(MakerTest, FirmEditorMovesBetweenItsFieldsWithUpAndDown) {
  ASSERT_TRUE(loadFirmData());
  const std::string naziv = P_NAZIV, mesto = allTrim(P_MESTO);
  Driver d;
  d.onWindow("Oznake firme", [&](Window& w) {
    ASSERT_EQ(w.focusedGet(), 0);
    w.pressKey(Qt::Key_Down);
    EXPECT_EQ(w.focusedGet(), 1);
    // The town is empty in this fixture, so the field ends up holding " 2", and both sides of the
    // last check trim to "2".
    w.typeKeys(" 2");
    w.pressKey(Qt::Key_Down);
    w.pressKey(Qt::Key_Down);  // the last field stays put
    EXPECT_EQ(w.focusedGet(), 2);
    w.pressKey(Qt::Key_Up);
    w.pressKey(Qt::Key_Up);
    // The third Up finds the cursor already in the first field: it goes 2, 1, 0 and stays at 0,
    // without wrapping round to the last field.
    w.pressKey(Qt::Key_Up);
    EXPECT_EQ(w.focusedGet(), 0);
    EXPECT_TRUE(w.press("OK"));
  });
  XZ_KEDIT();
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(P_NAZIV, naziv);
  EXPECT_EQ(allTrim(P_MESTO), allTrim(mesto + " 2"));
}

TEST_F(MakerTest, ArchiveDriveDialogBindsALetterToAFolder) {
  const fs::path usb = dir.path() / "usb";
  fs::create_directories(usb);
  std::string chosen = usb.string();
  // The chooser stands in for the folder dialog. It captures by reference, so each row below
  // changes its answer just by assigning to "chosen".
  setFolderChooser([&](const std::string&) { return chosen; });
  const std::string title = "Gde se arhiviraju podaci";
  {
    Driver d;
    d.onWindow(title, [&](Window& w) {
      EXPECT_EQ(w.getText(0), "A");
      // Typed small, yet the global and the setting must both hold the capital "C".
      w.type(0, "c");
      EXPECT_TRUE(w.press("Drugi ~folder..."));
      // The labels are read after the button was pressed, because the line naming the drive's
      // folder has to follow the new choice before OK stores it.
      bool shown = false;
      for (const auto& l : w.labels()) shown |= l == "Folder drajva: " + usb.string();
      EXPECT_TRUE(shown);
      w.press("OK");
    });
    CFG_ZIPDRAJV_CHECKBOX();
    EXPECT_TRUE(d.finished()) << d.report();
  }
  EXPECT_EQ(CFG_ZIPDRAJV, "C");
  EXPECT_EQ(setting(cfg::kArchiveDrive), "C");
  EXPECT_EQ(driveFolder("C"), usb);
  EXPECT_EQ(boxes->count("error"), 0);

  // Refused: not a letter; a folder that does not exist; cancelled. Nothing changes.
  struct Case {
    std::string letter, folder, how;
    bool error;
  };
  // Each row has one thing wrong: a digit with a good folder, a good letter with a missing folder,
  // and a good pair that is cancelled. Cancelling is no error, so it shows no box.
  const Case cases[] = {
      {"1", usb.string(), "OK", true},
      {"D", (dir.path() / "nema").string(), "OK", true},
      {"D", usb.string(), "Odustani", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter + " " + c.how);
    // The recorded boxes pile up over the whole test, so they are emptied to count each row on its
    // own.
    boxes->calls.clear();
    chosen = c.folder;
    Driver d;
    d.onWindow(title, [&](Window& w) {
      w.type(0, c.letter);
      w.press("Drugi ~folder...");
      w.press(c.how);
    });
    CFG_ZIPDRAJV_CHECKBOX();
    EXPECT_TRUE(d.finished()) << d.report();
    EXPECT_EQ(boxes->count("error"), c.error ? 1 : 0);
    EXPECT_EQ(setting(cfg::kArchiveDrive), "C");
    // Choosing a folder in the dialog is not enough to bind it: D stays without one unless OK
    // accepts both the letter and the folder.
    EXPECT_EQ(storedDriveFolder("D"), "");
  }
}

TEST_F(MakerTest, ViewerChoiceSendsTextOutputToTheDesktopProgram) {
  const fs::path file = dir.path() / "izvestaj.txt";
  std::ofstream(file) << "\r\nred";
  int viewers = 0;
  // The hook counts each opening of the program's own viewer and closes it at once with Esc, so
  // LISTAJ can return. sendEvent delivers the key before it returns and does not take ownership,
  // so the event may live on the stack.
  setViewerHook([&](TextViewer& v) {
    ++viewers;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(v.editor(), &esc);
  });
  {
    Driver d;
    d.onWindow("Čime se pregledaju podaci", [](Window& w) {
      EXPECT_TRUE(w.choose("Program radne površine za tekst"));
      w.press("OK");
    });
    CFG_EDITOR_CHECKBOX();
    EXPECT_TRUE(d.finished()) << d.report();
  }
  EXPECT_TRUE(desktopViewerChosen());
  LISTAJ(file.string());
  // The scripted services recorded the file as handed to the desktop, and the own viewer stayed
  // shut.
  EXPECT_EQ(viewers, 0);
  ASSERT_EQ(boxes->count("open"), 1);
  EXPECT_EQ(boxes->of("open")[0].text, file.string());
  // The desktop's program cannot be started: the program's own viewer shows the text.
  boxes->openResult = false;
  LISTAJ(file.string());
  EXPECT_EQ(viewers, 1);
  {
    Driver d;
    d.onWindow("Čime se pregledaju podaci", [](Window& w) {
      EXPECT_TRUE(w.choose("Pregled u programu"));
      w.key(gui::key::Esc);  // cancelled: the choice stays
    });
    CFG_EDITOR_CHECKBOX();
    EXPECT_TRUE(d.finished()) << d.report();
  }
  EXPECT_TRUE(desktopViewerChosen());
  // The hook refers to the local counter and TearDown does not reset it, so it has to be removed
  // here.
  setViewerHook({});
}

TEST_F(MakerTest, NumberAndTextBoxesGiveTheTypedValueOrTheInitialOneWhenCancelled) {
  struct Case {
    std::string typed;
    bool enter;
    double number;
  };
  for (const Case& c : {Case{"2015", true, 2015}, Case{"2015", false, 2000}}) {
    Driver d;
    d.onWindow("GODINA", [&](Window& w) {
      w.type(0, c.typed);
      w.key(c.enter ? gui::key::Enter : gui::key::Esc);
    });
    // Starts as true so that the Enter row proves the flag is cleared and not just left alone.
    bool cancelled = true;
    EXPECT_EQ(EUPIS(2000, 4, "GODINA", &cancelled), c.number);
    EXPECT_EQ(cancelled, !c.enter);
    EXPECT_TRUE(d.finished()) << d.report();
  }
  for (bool enter : {true, false}) {
    Driver d;
    d.onWindow("Žuvel", [&](Window& w) {
      w.type(0, "Žuvel");
      w.key(enter ? gui::key::Enter : gui::key::Esc);
    });
    bool cancelled = false;
    // The typed text comes back padded to the length of the initial value: five letters and five
    // blanks for a field of ten. The length is counted in characters, as "Ž" takes two bytes in
    // UTF-8.
    EXPECT_EQ(EUPIS0(space(10), "Žuvel", &cancelled), enter ? "Žuvel     " : space(10));
    EXPECT_EQ(cancelled, !enter);
    EXPECT_TRUE(d.finished()) << d.report();
  }
}
