// The maintenance window through the driver, its help, the index rebuild and the starts of the
// compression and data-location programs.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <fstream>

#include "maintenance/fixture.h"
#include "maintenance/maintenance.h"
#include "maintenance/module.h"
#include "platform/base/codepage.h"
#include "platform/maker/location.h"
#include "support/rows.h"
#include "support/workstation.h"
#include "ui/help.h"
#include "ui/viewer.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

// The windows, message boxes and outside programs are all scripted here: a Driver handles the
// maintenance window, boxes records each notice and stands in for running programs, and a viewer
// hook notes the title of each text shown. Both hooks outlive a single call, so TearDown has to
// empty them.
class WindowTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    // The working folder belongs to the whole process, so it is noted here and put back in
    // TearDown, lest a change made in one test reach the next.
    cwd = fs::current_path();
    // The hook dismisses the viewer at once; otherwise the help would wait for someone to close
    // it. It holds a pointer to this fixture and must not stay set after the test.
    setViewerHook([this](TextViewer& v) {
      viewed.push_back(v.windowTitle().toStdString());
      v.reject();
    });
  }
  void TearDown() override {
    odrzavanje::setRoutineHook({});
    setViewerHook({});
    fs::current_path(cwd);
    MaintenanceTest::TearDown();
  }
  // A file standing for an installed program (the runner is scripted, so it never runs).
  void install(const std::string& name) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its permissions change. The owner's execute right is added to those it already has.
    std::ofstream(program / name) << "#!/bin/sh\n";
    fs::permissions(program / name, fs::perms::owner_exec, fs::perm_options::add);
  }
  // The tones since boxes->calls was last cleared, in the order they sounded.
  std::vector<std::string> tones() {
    std::vector<std::string> out;
    for (const auto& t : boxes->of("tone")) out.push_back(t.text);
    return out;
  }

  fs::path cwd;
  std::vector<std::string> viewed;
};

}  // namespace

// ODRZAVANJE returns only when its window has closed, so the whole script, from the first focus
// check to the closing Esc, is registered beforehand and runs inside that one call.
TEST_F(WindowTest, ButtonsHotKeysAndWhatEachButtonReaches) {
  fill({"0002"}, {});
  Driver driver;
  bool disabledWhileRunning = false;
  install("q_zip");
  boxes->runner = [&](const fs::path&, const std::vector<std::string>&, bool) {
    gui::Dialog* app = gui::appWindow();
    // The state is noted at the moment the compression program would be running and checked after
    // the window has closed. The title is compared too, so that another window being disabled does
    // not count.
    disabledWhileRunning = app && app->titleText() == "Održavanje podataka" && !app->window()->isEnabled();
    return 0;
  };
  std::vector<std::string> reached;
  // Returning true takes the call over, so the archive and the year change are only noted and do
  // not open. For other names false lets the real routine run.
  odrzavanje::setRoutineHook([&](const std::string& name) {
    const bool elsewhere = name == "ARHIVIRANJE" || name == "PROMENI_GODINU";
    if (elsewhere) reached.push_back(name);
    return elsewhere;
  });
  driver.onWindow("Održavanje podataka", [&](Window& w) {
    EXPECT_EQ(gui::appWindow(), w.dialog());
    w.savePng(fs::path(VIVUZ_BINARY_DIR) / "maintenance-window.png");  // for review
    const std::vector<std::string> wide = {
        "Rekonstrukcija ® podataka",     "Arhiva i Prenos podataka", "ZIP Arhiva podataka",
        "Podešavanje pristupa podacima", "Promena Poslovne Godine",  "Brisanje registra lovaca",
        "Brisanje članarina lovaca",     "Brisanje računa za period", "Brisanje spiska podružnica",
        "Demo DBF",                      "Help",                      "Kraj"};
    for (const auto& caption : wide) EXPECT_TRUE(w.isVisible(caption)) << caption;
    EXPECT_FALSE(w.isVisible(" "));
    const auto pictures = w.dialog()->all<gui::StaticPicture>();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->number(), 1041);
    ASSERT_NE(w.dialog()->focusElement(), nullptr);
    EXPECT_EQ(w.dialog()->focusElement()->text(), "Rekonstrukcija ® podataka");

    // "." brings the focus back to the first button with a low tone.
    EXPECT_TRUE(w.focusOn("Demo DBF"));
    w.key('.');
    EXPECT_EQ(w.dialog()->focusElement()->text(), "Rekonstrukcija ® podataka");
    EXPECT_EQ(tones(), (std::vector<std::string>{"100"}));

    // Each button reaches its routine; the answers are "no", so nothing changes.
    const std::vector<std::pair<std::string, std::string>> asks = {
        {"Rekonstrukcija ® podataka", "Rekonstrukcija podataka ®"},
        {"Brisanje registra lovaca", "Brisanje registra lovaca"},
        {"Brisanje članarina lovaca", "Brisanje Računa/Članarina"},
        {"Brisanje računa za period", "Brisanje perioda"},
        {"Brisanje spiska podružnica", "Brisanje spiska Podružnica"},
    };
    // The calls are cleared for each button, so the count of one question belongs to that button
    // alone. Captions and titles are paired because they differ: "Brisanje računa za period" asks
    // under "Brisanje perioda".
    for (const auto& [button, title] : asks) {
      boxes->calls.clear();
      EXPECT_TRUE(w.press(button)) << button;
      EXPECT_EQ(boxes->count("yesno"), 1) << button;
      // EXPECT_EQ does not stop the test, so the list is indexed only when the question is really
      // there.
      if (boxes->count("yesno") == 1) {
        EXPECT_EQ(boxes->of("yesno")[0].title, title);
      }
    }
    boxes->calls.clear();
    EXPECT_TRUE(w.press("Demo DBF"));
    EXPECT_EQ(boxes->of("question").at(0).title, "DEMO DBF");
    boxes->calls.clear();
    EXPECT_TRUE(w.press("ZIP Arhiva podataka"));
    EXPECT_EQ(boxes->count("run"), 1);
    // The scripted run returns 0 and leaves no answer file, so the message has no archive path
    // after its text.
    EXPECT_EQ(shown("message"), (std::vector<std::string>{"ARHIVIRANO|ARHIVIRANJE IZVRŠENO"}));
    EXPECT_TRUE(w.dialog()->window()->isEnabled());
    boxes->calls.clear();
    EXPECT_TRUE(w.press("Podešavanje pristupa podacima"));
    EXPECT_EQ(boxes->of("text").at(0).title, "PROMENA POSLOVNE GODINE");
    // The archive and the year change open windows of their own: here only their reach counts.
    boxes->calls.clear();
    EXPECT_TRUE(w.press("Arhiva i Prenos podataka"));
    EXPECT_TRUE(w.press("Promena Poslovne Godine"));
    EXPECT_EQ(reached, (std::vector<std::string>{"ARHIVIRANJE", "PROMENI_GODINU"}));
    // The year button changes the folder alone: no table check, no restart message.
    EXPECT_TRUE(boxes->calls.empty());

    // F1 writes the help and shows it; Esc closes the window.
    w.key(gui::key::F1);
    EXPECT_EQ(viewed, (std::vector<std::string>{"t.txt"}));
    EXPECT_TRUE(w.dialog()->isOpen());
    // This has to stay the last step, since it closes the window the handler works on.
    w.key(gui::key::Esc);
  });
  // The window must put the former application window back when it closes, or later notices would
  // refer to one that is gone.
  gui::Dialog* before = gui::appWindow();
  ODRZAVANJE();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_TRUE(disabledWhileRunning);
  EXPECT_EQ(gui::appWindow(), before);
  EXPECT_TRUE(fs::exists(program / "TXT" / "t.txt"));
}

TEST_F(WindowTest, HelpHasItsSixtySixLinesWithTheMakersLineLast) {
  f_i = "ZERI - Beograd";
  odrzavanje::TXT_UPUTSTVO_ZA_RAD();
  // f_i is global and supplies the last line of text in the help. It is set back right after the
  // call and before the first ASSERT, so a failure below cannot leave the changed value to other
  // tests.
  f_i = "ZERI";
  EXPECT_EQ(viewed, (std::vector<std::string>{"t.txt"}));
  const std::string bytes = readBytes(program / "TXT" / "t.txt");
  ASSERT_EQ(bytes.substr(0, 2), "\r\n");
  // The last line is empty: the file ends with the line break that starts it.
  EXPECT_EQ(bytes.substr(bytes.size() - 7), "ograd\r\n");
  const auto lines = linesAfterBreaks(fromCp1250(bytes));
  // This is an ASSERT because the checks below index the lines directly and would run past the end
  // of a shorter list.
  ASSERT_EQ(lines.size(), 66u);
  const std::map<int, std::string> fixed = {
      {1, " Program: " + AppName() + " 1.0"},
      {2, " Verzija: 1.0"},
      {5, "  REDOVNO ODRZAVANJE PODATAKA"},
      {6, "  ---------------------------"},
      {9, "   Operacija: Rekonstrukcija podataka ®"},
      {19, "      * Rekonstrukciju treba vrsiti uvek posle svakog nasilnog prekida programa"},
      {20, "        (nestanak struje - gašenje rašunara u momentu rada sa referatom i slično),"},
      {21, "        a i kao redovno održavanje podataka najmanje jednom nedeljno."},
      {23, "   Operacija: Brisanje svih dokumenata"},
      {27, "      Pre ove operacije obavezno arhivirati podatke koji će se brisati."},
      {29, "   Operacija: Brisanje dokumenata za period"},
      {37, "   Operacija: Arhiva i prenos podataka"},
      {43, "   Podaci se na eksterni medijum snimaju-arhiviraju NEKOMPRIMOVANI i to fajl"},
      {44, "   po fajl, odnosno svi fajlovi baze podataka pojedinačno."},
      {46, "   Operacija: ZIP Arhiva podataka"},
      {56, "   Operacija: Podešavanje pristupa podacima (Ppp)"},
      {65, "   ZERI - Beograd"},
  };
  for (const auto& [n, text] : fixed) EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], text) << "line " << n;
  for (int n : {3, 4, 7, 8, 10, 11, 16, 18, 22, 24, 28, 30, 36, 38, 45, 47, 55, 57, 62, 63, 64, 66})
    EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], "") << "line " << n;
  // These phrases are looked for anywhere in the text, so they may move to another line without
  // failing the test.
  const std::string all = fromCp1250(bytes);
  for (const char* text : {"      od datuma1 do datuma2 uključujući i oba ova datuma. Dokument pripada skupu",
                           "      iz perioda ako je njegov datum (datum dokumenta) jedan od datuma perioda.",
                           "   ZIP KONTEJNER koji je 6 do 10 puta manji od nekomprimovane baze podataka."})
    EXPECT_NE(all.find(text), std::string::npos) << text;
}

TEST_F(WindowTest, RebuildAsksFirstAndReportsSuccessOnlyWhenEveryIndexWasBuilt) {
  fill({"0002", "0003"}, {{"0002", "2025"}});
  // "No": nothing more happens.
  EXPECT_FALSE(REKONSTRUKCIJA());
  // The question is the only call recorded: a refusal brings no wait window, tone or message.
  EXPECT_EQ(boxes->calls.size(), 1u);
  EXPECT_EQ(boxes->of("yesno").at(0).text,
            "Rekonstrukcija oštećenih podataka\rzbog nasilnog prekida rada programa,\nnestanka struje ili drugog "
            "razloga.\r(popravka oštećene baze podataka)");
  EXPECT_EQ(boxes->of("yesno").at(0).extra, (std::vector<std::string>{"?"}));

  // An index is removed first, so that finding it afterwards proves it was built and not merely
  // left alone.
  fs::remove(data / "L_IME.NTX");
  boxes->calls.clear();
  boxes->answers = {1};
  EXPECT_TRUE(REKONSTRUKCIJA());
  EXPECT_EQ(boxes->of("waitOn").at(0).text, "Rekonstrukcija podataka ® u toku");
  EXPECT_EQ(tones(), (std::vector<std::string>{"300", "800"}));
  EXPECT_EQ(shown("message"), (std::vector<std::string>{"Rekonstrukcija podataka ®|PODACI REKONSTRUISANI"}));
  // One fee row was filled in; the second one counted is the sample row of card 0001.
  EXPECT_EQ(wholeDataFolder(data, {{"VIVUZ.DBF", 2}, {"FINANS.DBF", 2}}), "");

  // The fee table held elsewhere: the others are rebuilt, the fee table is named, no success.
  fs::remove(data / "L_IME.NTX");
  // The bytes of the fee index are kept to show that it is untouched when its table cannot be
  // opened, while the removed name index comes back. A partial rebuild therefore still does useful
  // work but returns false.
  const std::string feeIndex = readBytes(data / "F_KARTON.NTX");
  OtherWorkstation other(data, "FINANS.DBF", false);
  ASSERT_TRUE(other.ready());
  boxes->calls.clear();
  boxes->answers = {1};
  EXPECT_FALSE(REKONSTRUKCIJA());
  other.leave();
  // The notice speaks of ČLANARINE.DBF although the file held is FINANS.DBF.
  EXPECT_EQ(shown("net"), (std::vector<std::string>{"|ČLANARINE.DBF"}));
  EXPECT_EQ(boxes->count("message"), 0);
  EXPECT_TRUE(fs::exists(data / "L_IME.NTX"));
  EXPECT_EQ(readBytes(data / "F_KARTON.NTX"), feeIndex);
}

TEST_F(WindowTest, CompressionRunsTheProgramWithTheDataFolderAndTrustsOnlyItsExitCode) {
  // A data folder whose name has blanks and characters a shell would act on.
  const fs::path odd = dir.path() / "FIRME" / "FIRMA 01; rm -rf $HOME" / "2026";
  fs::create_directories(odd);
  // The folder with the odd name becomes the data folder, so ZIPOVANJE has to pass on exactly this
  // path.
  db::setDataFolder(odd);
  EXPECT_FALSE(fs::exists(program / "q_zip"));
  ZIPOVANJE();
  // The notice names Q_ZIP.EXE, while the file whose presence decides is q_zip.
  EXPECT_EQ(shown("error"), (std::vector<std::string>{"NEMA FAJLA:|" + (program / "Q_ZIP.EXE").string()}));
  EXPECT_EQ(boxes->count("run"), 0);
  EXPECT_EQ(boxes->count("message"), 0);

  install("q_zip");
  struct Case {
    int code;
    std::string kind, title, text;  // no kind: nothing shown
    std::string answer;             // what the program leaves for the message (none: nothing)
  };
  const std::string prog = (program / "q_zip").string();
  const fs::path zip = dir.path() / "USB" / "FIRMA 01-2026-20261215.zip";
  // An answer an earlier run left is never taken for this run's.
  fs::create_directories(zipAnswerFile().parent_path());
  std::ofstream(zipAnswerFile()) << "/stara/arhiva.zip";
  // The first two cases both end with code 0, and only the first writes an answer. The second must
  // therefore show no path at all, not even the one just written. Code 3 is silent, and -1 gets a
  // text of its own because there is no exit code to report.
  const Case cases[] = {
      {0, "message", "ARHIVIRANO", "ARHIVIRANJE IZVRŠENO\r" + zip.string(), zip.string()},
      {0, "message", "ARHIVIRANO", "ARHIVIRANJE IZVRŠENO", ""},
      {3, "", "", "", ""},  // "Odustani": nothing to say
      {2, "error", "ARHIVIRANJE NIJE IZVRŠENO",
       "Program " + prog + " je završio rad sa greškom (kod 2).\rArhiva nije napravljena."},
      {1, "error", "ARHIVIRANJE NIJE IZVRŠENO",
       "Program " + prog + " je završio rad sa greškom (kod 1).\rArhiva nije napravljena."},
      {-1, "error", "ARHIVIRANJE NIJE IZVRŠENO",
       "Program " + prog + " nije pokrenut ili nije normalno završio rad.\rArhiva nije napravljena."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    boxes->calls.clear();
    boxes->runner = [&](const fs::path&, const std::vector<std::string>&, bool wait) {
      // The program must be waited for, since both its exit code and its answer file are used
      // after it ends.
      EXPECT_TRUE(wait);
      if (!c.answer.empty()) std::ofstream(zipAnswerFile()) << c.answer;
      return c.code;
    };
    ZIPOVANJE();
    const auto runs = boxes->of("run");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, prog);
    // The folder arrives as one argument: its blanks, semicolon and "$HOME" are neither split nor
    // expanded.
    EXPECT_EQ(runs[0].extra, (std::vector<std::string>{odd.string()}));
    if (c.kind.empty()) {
      EXPECT_EQ(boxes->count("error") + boxes->count("message"), 0);
      continue;
    }
    EXPECT_EQ(shown(c.kind), (std::vector<std::string>{c.title + "|" + c.text}));
    // A run gives either a message or an error, so the opposite kind must be absent.
    EXPECT_EQ(boxes->count(c.kind == "message" ? "error" : "message"), 0);
  }
}

TEST_F(WindowTest, DataLocationSetUpShowsTheLayoutThenWorksInTheFolderTheProgramRecorded) {
  std::string error;
  ASSERT_TRUE(prepareProgramFolder(&error)) << error;
  FILESERVER();
  const auto texts = boxes->of("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].title, "PROMENA POSLOVNE GODINE");
  EXPECT_EQ(texts[0].extra, odrzavanje::folderLayoutLines());
  // The size is asserted before elements 1 and 20 are read, for indexing a shorter list would be
  // undefined.
  ASSERT_EQ(texts[0].extra.size(), 22u);
  EXPECT_EQ(texts[0].extra[1], " (Konekcija na postojeću lokalnu ili mrežnu bazu podataka) ");
  EXPECT_EQ(texts[0].extra[20], " (na X:\\DIREDUDO\\FIRME\\FIRMA-01\\2007) ili drugu.      ");
  // Without the program there are two tones, the second run further down having only one.
  EXPECT_EQ(tones(), (std::vector<std::string>{"300", "300"}));
  EXPECT_EQ(shown("error"), (std::vector<std::string>{"NEMA FAJLA:|" + (program / "Q_FILESERVER.EXE").string()}));

  // The program records another year's folder; the data folder is that one afterwards.
  install("q_fileserver");
  const fs::path other = dir.path() / "FIRME" / "FIRMA-01" / "2027";
  fs::create_directories(other);
  boxes->calls.clear();
  // This stands for the outside program: it checks how it was started, then does the one thing
  // FILESERVER relies on, writing the new folder into DB_ADRESA_ of the first record.
  boxes->runner = [&](const fs::path& p, const std::vector<std::string>& args, bool wait) {
    EXPECT_EQ(p, program / "q_fileserver");
    EXPECT_TRUE(args.empty());
    EXPECT_TRUE(wait);
    db::OpenOptions ex;
    ex.alias = "S";
    ex.mode = db::OpenMode::Exclusive;
    EXPECT_TRUE(db::use(serverDbfPath(), ex));
    db::current()->goTop();
    putValues(*db::current(), {{"DB_ADRESA_", other.string()}});
    // The exclusive hold ends before the runner returns, so that FILESERVER can read the recorded
    // folder afterwards.
    db::closeArea("S");
    return 0;
  };
  FILESERVER();
  EXPECT_EQ(tones(), (std::vector<std::string>{"300"}));
  EXPECT_EQ(boxes->count("error"), 0);
  // The new folder must be in force in the running program as well as in the table, and GDE_SAM
  // must report the same one.
  EXPECT_EQ(db::dataFolder(), other);
  EXPECT_EQ(GDE_SAM(), other.string());
}
