// Business years: the year list of the firm folder, its switch, adding and removing a year, and
// the year change recorded in SERVER.DBF.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QTableView>

#include "maintenance/godine.h"
#include "maintenance/maintenance.h"
#include "maintenance/year_archive_fixture.h"
#include "platform/base/files.h"
#include "platform/gui/array_browse.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "support/columns.h"
#include "support/workstation.h"
#include "testing/gui/driver.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

class YearsTest : public ProgramFolderTest {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove(settingsFile(), ec);
    ProgramFolderTest::TearDown();
  }
  static gui::ArrayBrowse& list(Window& w) { return *w.dialog()->all<gui::ArrayBrowse>().at(0); }
  std::string switchContent() const {
    std::string s;
    readFileWhole(prog / "DBF" / "GODINE.ZAF", s);
    return s;
  }
  // Answers the code box of the switch with `typed`.
  static void code(Driver& d, const std::string& typed) {
    d.onWindow("Žuvel", [typed](Window& w) {
      w.type(0, typed);
      w.key(gui::key::Enter);
    });
  }
  std::vector<std::string> texts(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& c : boxes->of(kind)) out.push_back(c.title + ": " + c.text);
    return out;
  }
};

}  // namespace

TEST_F(YearsTest, TheListShowsEveryYearAndOrdinaryFileLatestFirstButNoHiddenEntry) {
  fs::create_directories(firm / "2006" / "STARO");          // only a sub-folder
  fileOfSize(firm / "2006" / ".skriven", 4096);              // and a hidden file
  for (int i = 0; i < 12; ++i) fileOfSize(firm / "2007" / ("F" + std::to_string(i) + ".DBF"), 3670016 / 12 + (i < 4));
  fileOfSize(data / "VIVUZ.DBF", 0);
  fileOfSize(firm / "napomena.txt", 10);
  fs::create_directories(firm / ".kopije" / "x");
  const YearList expected = {
      {"napomena.txt", "slobodno"}, {"2008", "(1) 0.0 MB"}, {"2007", "(12) 3.5 MB"}, {"2006", "slobodno"}};
  EXPECT_EQ(LISTA_GODINA_ARRAY(), expected);

  // The dialog starts on the year in use; with a year that names no folder, on the first row.
  for (const std::string year : {"2008", "1999"}) {
    SCOPED_TRACE(year);
    godina_rada = year;
    Driver d;
    d.onWindow("Promena Godine", [&](Window& w) {
      auto& b = list(w);
      ASSERT_EQ(b.rowCount(), 4);
      EXPECT_EQ(b.cell(2, 0), "2007");
      EXPECT_EQ(b.cell(2, 1), "(12) 3.5 MB");
      EXPECT_EQ(b.currentRow(), year == "2008" ? 1 : 0);
      EXPECT_EQ(b.columnAt(0).fontSpec(), "10.Courier Bold");
      EXPECT_EQ((b.columnAt(1).colors()), (gui::ColorPair{8, -3}));
      EXPECT_FALSE(w.isEnabled("+"));  // no switch file: off
      EXPECT_FALSE(w.isEnabled("-"));
      b.down();
      EXPECT_TRUE(w.press("&DA"));
    });
    EXPECT_EQ(LISTA_GODINA(), year == "2008" ? "2007" : "2008");
    EXPECT_TRUE(d.finished()) << d.report();
  }

  // Cancelled, by "&NE" or by the window's close box: no year.
  for (bool closeBox : {false, true}) {
    Driver d;
    d.onWindow("Promena Godine", [&](Window& w) { closeBox ? w.close() : void(w.press("&NE")); });
    EXPECT_EQ(LISTA_GODINA(), "*");
    EXPECT_TRUE(d.finished()) << d.report();
  }
}

TEST_F(YearsTest, TheListShowsItsHeadingsAndEverySummaryWhole) {
  // More years than the list has rows for, and a summary as long as they come.
  for (int y = 1995; y <= 2007; ++y) fs::create_directories(firm / std::to_string(y));
  for (int i = 0; i < 123; ++i) fileOfSize(firm / "2003" / ("F" + std::to_string(i) + ".DBF"), 1024 * 1024 * 9);
  godina_rada = "2008";
  Driver d;
  d.onWindow("Promena Godine", [&](Window& w) {
    auto* view = qobject_cast<QTableView*>(list(w).view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(list(w).cell(5, 1), "(123) 1107.0 MB");
    EXPECT_EQ(cutColumns(*view, true), std::vector<std::string>{});
    EXPECT_LE(view->geometry().right(), w.widget()->width());
    EXPECT_TRUE(w.press("&NE"));
  });
  EXPECT_EQ(LISTA_GODINA(), "*");
  EXPECT_TRUE(d.finished()) << d.report();
}

TEST_F(YearsTest, ContentSummaryCountsOrdinaryFilesAndRoundsTheMegabytes) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"3,670,016 bytes in 12 files", {}, "(12) 3.5 MB"},
      {"3,700,000 bytes", {{"A.DBF", 3700000}}, "(1) 3.6 MB"},
      {"one empty file", {{"A.DBF", 0}}, "(1) 0.0 MB"},
      {"only hidden files", {{".A.DBF", 5000}}, "slobodno"},
      {"only a sub-folder", {{"SUB/A.DBF", 5000}}, "slobodno"},
      {"nothing", {}, "slobodno"},
  };
  int n = 0;
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Y" + std::to_string(++n);
    fs::create_directories(firm / name);
    if (n == 1)
      for (int i = 0; i < 12; ++i) c.files.push_back({"F" + std::to_string(i), 3670016 / 12 + (i < 4)});
    for (const auto& [f, size] : c.files) fileOfSize(firm / name / f, size);
    EXPECT_EQ(PROVERI_SADRZAJ(name, firm.string()), c.summary);
  }
  // An ordinary file of the firm folder has no content of its own.
  fileOfSize(firm / "popis.txt", 100);
  EXPECT_EQ(PROVERI_SADRZAJ("popis.txt", firm.string()), "slobodno");
}

TEST_F(YearsTest, TheSwitchTakesTheCodeAndTurnsAddAndRemoveOnAndOff) {
  // No switch file, no DBF folder: the first accepted toggle writes "ON" and turns it off at
  // once, the second turns it on.
  ASSERT_FALSE(fs::exists(prog / "DBF"));
  {
    Driver d;
    code(d, "  Žuvel ");
    EXPECT_FALSE(GDODAJUKLONI());
    EXPECT_EQ(switchContent(), "OFF");
    EXPECT_FALSE(GDODAJUKLONI_());
    code(d, "Žuvel");
    EXPECT_TRUE(GDODAJUKLONI());
    EXPECT_EQ(switchContent(), "ON");
    EXPECT_TRUE(GDODAJUKLONI_());
    EXPECT_TRUE(d.finished()) << d.report();
  }
  EXPECT_EQ(texts("text"), (std::vector<std::string>{"ISKLJUČENO: + Dodavanje i - Brisanje",
                                                     "UKLJUČENO: + Dodavanje i - Brisanje"}));

  // Codes that are refused leave the file as it is: another letter case, nothing (also with no
  // master code set), and the master code only once it is set.
  boxes->calls.clear();
  for (const std::string typed : {"žuvel", "", "#"}) {
    Driver d;
    code(d, typed);
    EXPECT_FALSE(GDODAJUKLONI());
    EXPECT_TRUE(d.finished()) << d.report();
  }
  EXPECT_EQ(texts("error"), std::vector<std::string>(3, "STOP: Šifra nije u redu"));
  EXPECT_EQ(switchContent(), "ON");
  ASSERT_TRUE(setSetting(cfg::kMasterCode, "#"));
  {
    Driver d;
    code(d, "#");
    EXPECT_FALSE(GDODAJUKLONI());  // on -> off
    EXPECT_TRUE(d.finished()) << d.report();
  }
  EXPECT_EQ(switchContent(), "OFF");

  // What the file holds: "ON" with a line end is on; anything else is neither, and a toggle
  // then writes and shows nothing.
  for (const auto& [content, on] : std::vector<std::pair<std::string, bool>>{
           {"ON\r\n", true}, {"  ON", true}, {"OFF", false}, {"DA", false}, {"", false}}) {
    std::ofstream(prog / "DBF" / "GODINE.ZAF", std::ios::binary) << content;
    EXPECT_EQ(GDODAJUKLONI_(), on) << content;
  }
  boxes->calls.clear();
  std::ofstream(prog / "DBF" / "GODINE.ZAF", std::ios::binary) << "DA";
  {
    Driver d;
    code(d, "Žuvel");
    EXPECT_FALSE(GDODAJUKLONI());
    EXPECT_TRUE(d.finished()) << d.report();
  }
  EXPECT_EQ(switchContent(), "DA");
  EXPECT_TRUE(boxes->calls.empty());

  // A switch file that cannot be written is reported.
  fs::remove_all(prog / "DBF");
  std::ofstream(prog / "DBF") << "x";  // a file where the folder belongs
  {
    Driver d;
    code(d, "Žuvel");
    EXPECT_FALSE(GDODAJUKLONI());
    EXPECT_TRUE(d.finished()) << d.report();
  }
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_NE(boxes->of("error")[0].text.find("DBF"), std::string::npos);
}

TEST_F(YearsTest, AddingAYearMakesOneEmptyFolderOfFourDigits) {
  YearList ax = LISTA_GODINA_ARRAY();
  struct Case {
    const char* what;
    int yes;           // answer to the question
    std::string typed; // in "DODAJ GODINU"; empty: the box does not come
    bool added;
    std::string box;   // the box that follows
  };
  fileOfSize(firm / "0009", 1);  // an ordinary file where the year's folder would be
  const std::vector<Case> cases = {
      {"5 gives 0005", 1, "5", true, "message STOP: Otvorena poslovna godina 0005"},
      {"the question answered no", 0, "", false, ""},
      {"0 does nothing", 1, "0", false, ""},
      {"a year whose folder exists", 1, "2008", false, ""},
      {"a year whose folder cannot be made", 1, "9", false, "error STOP: Nemoguće otvaranje Godine 0009\rveć postoji"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes->calls.clear();
    boxes->answers = {c.yes};
    Driver d;
    if (!c.typed.empty())
      d.onWindow("DODAJ GODINU", [&](Window& w) {
        w.type(0, c.typed);
        w.key(gui::key::Enter);
      });
    EXPECT_EQ(GDODAJ(nullptr, ax), c.added);
    EXPECT_TRUE(d.finished()) << d.report();
    ASSERT_EQ(boxes->count("yesno"), 1);
    EXPECT_EQ(boxes->of("yesno")[0].text, "Dodavanje nove poslovne godine\rna listu u bazu podataka firme.\n");
    std::string box;
    for (const auto& b : boxes->calls)
      if (b.kind == "message" || b.kind == "error") box = b.kind + " " + b.title + ": " + b.text;
    EXPECT_EQ(box, c.box);
  }
  EXPECT_TRUE(fs::is_directory(firm / "0005"));
  EXPECT_TRUE(fs::is_empty(firm / "0005"));
  EXPECT_EQ(ax.size(), 3u);  // the list was built anew after the addition
  EXPECT_EQ(ax.back()[0], "0005");
}

TEST_F(YearsTest, RemovingAYearTakesOnlyAnEmptyFolderAndNeverTheYearInUse) {
  fs::create_directories(firm / "2007");
  fileOfSize(firm / "2006" / "VIVUZ.DBF", 100);
  YearList ax = LISTA_GODINA_ARRAY();  // 2008, 2007, 2006
  const std::string refused = "Nemoguće brisanje Godine ";
  struct Case {
    const char* what;
    int row;
    int yes;
    bool removed;
    std::string box;
  };
  const std::vector<Case> cases = {
      {"the year in use, empty as it is", 1, 1, false, "error: " + refused + "2008\rzbog postojanja baze podataka godine"},
      {"a year holding its tables", 3, 1, false, "error: " + refused + "2006\rzbog postojanja baze podataka godine"},
      {"the question answered no", 2, 0, false, ""},
      {"an empty year", 2, 1, true, "message: Obrisana poslovna godina 2007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes->calls.clear();
    boxes->answers = {c.yes};
    EXPECT_EQ(GUKLONI(nullptr, ax, c.row), c.removed);
    std::string box;
    for (const auto& b : boxes->calls)
      if (b.kind == "message" || b.kind == "error") box = b.kind + ": " + b.text;
    EXPECT_EQ(box, c.box);
  }
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_TRUE(fs::exists(firm / "2006" / "VIVUZ.DBF"));
  EXPECT_FALSE(fs::exists(firm / "2007"));
  EXPECT_EQ(ax, (YearList{{"2008", "slobodno"}, {"2006", "(1) 0.0 MB"}}));
}

TEST_F(YearsTest, TheListsButtonsAddAYearAndCloseTheListWithoutAChoice) {
  fs::create_directories(prog / "DBF");
  std::ofstream(prog / "DBF" / "GODINE.ZAF") << "ON";
  boxes->answers = {1};
  {
    Driver d;
    d.onWindow("Promena Godine", [&](Window& w) {
      EXPECT_TRUE(w.isEnabled("+"));
      EXPECT_TRUE(w.isEnabled("-"));
      w.key('+');
    });
    d.onWindow("DODAJ GODINU", [](Window& w) {
      w.type(0, "2009");
      w.key(gui::key::Enter);
    });
    EXPECT_FALSE(PROMENI_GODINU());
    EXPECT_TRUE(d.finished()) << d.report();
  }
  EXPECT_TRUE(fs::is_directory(firm / "2009"));
  EXPECT_EQ(readDataAddress(), data.string());

  // The new year is chosen by opening the list again; the switch's key "(" turns the buttons off.
  Driver again;
  again.onWindow("Promena Godine", [&](Window& w) {
    auto& b = list(w);
    EXPECT_EQ(b.cell(0, 0), "2009");
    w.key('(');
    EXPECT_FALSE(w.isEnabled("+"));
    EXPECT_TRUE(b.selectRow(0));
    w.key(gui::key::Enter);
  });
  code(again, "Žuvel");
  EXPECT_TRUE(PROMENI_GODINU());
  EXPECT_TRUE(again.finished()) << again.report();
  EXPECT_EQ(readDataAddress(), (firm / "2009").string());
  EXPECT_EQ(GDE_SAM(), (firm / "2009").string());
  EXPECT_EQ(fs::current_path(), firm / "2009");
  EXPECT_EQ(switchContent(), "OFF");
}

TEST_F(YearsTest, ChoosingTheYearInUseRecordsItAgain) {
  Driver d;
  d.onWindow("Promena Godine", [](Window& w) { EXPECT_TRUE(w.press("&DA")); });
  EXPECT_TRUE(PROMENI_GODINU());
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(readDataAddress(), data.string());
  EXPECT_EQ(GDE_SAM(), data.string());
  ASSERT_EQ(boxes->count("tone"), 1);
  EXPECT_EQ(boxes->of("tone")[0].text, "800");  // the message tone
}

namespace {

// A year folder that the data-location library cannot take into use.
class RefusingLocation : public DataLocation {
 public:
  bool __BAZA() override {
    usable_ = false;
    C_GRESKA("Folder podataka ne može da se otvori.\r\rProgram završava rad.", "Lokacija baze podataka");
    return false;
  }
};

}  // namespace

TEST_F(YearsTest, AYearThatCannotBeRecordedOrUsedLeavesTheLocationAsItWas) {
  const fs::path server = serverDbfPath();
  struct Case {
    const char* what;
    std::function<void()> setUp;   // before the list opens
    std::function<void()> during;  // while it is open
    std::string box;               // title: text; empty: a box naming SERVER.DBF
  };
  std::unique_ptr<OtherWorkstation> other;
  RefusingLocation refusing;
  auto nothing = [] {};
  const std::vector<Case> cases = {
      {"the chosen folder was removed meanwhile", nothing, [&] { fs::remove(firm / "2007"); },
       "STOP: Ne postoji poslovna godina 2007"},
      {"SERVER.DBF held by another workstation",
       [&] {
         other = std::make_unique<OtherWorkstation>(server.parent_path(), "SERVER.DBF");
         ASSERT_TRUE(other->ready());
       },
       nothing, "Mreža: Zauzeto u mreži, ponovi pokušaj"},
      {"an address longer than the field", [&] { writeServerDbf(server, data.string(), 20); }, nothing,
       "Lokacija baze podataka: Lokacija baze podataka ne može da se upiše u " + server.string() + ":\rputanja " +
           (firm / "2007").string() + " je duža od 20 znakova, koliko prima polje DB_ADRESA_"},
      {"no SERVER.DBF", [&] { fs::remove(server); }, nothing, ""},
      {"a year folder the location cannot use", [&] { installDataLocation(&refusing); }, nothing,
       "Lokacija baze podataka: Folder podataka ne može da se otvori.\r\rProgram završava rad."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(firm / "2007");
    writeServerDbf(server, data.string());
    c.setUp();
    const std::string recorded = other ? data.string() : readDataAddress();  // held: not readable now
    boxes->calls.clear();
    Driver d;
    d.onWindow("Promena Godine", [&](Window& w) {
      list(w).selectRow(1);  // 2007
      c.during();
      EXPECT_TRUE(w.press("&DA"));
    });
    EXPECT_FALSE(PROMENI_GODINU());
    EXPECT_TRUE(d.finished()) << d.report();
    other.reset();
    installDataLocation(nullptr);
    ASSERT_EQ(boxes->count("error"), 1);
    const auto e = boxes->of("error")[0];
    if (!c.box.empty()) {
      EXPECT_EQ(e.title + ": " + e.text, c.box);
    } else {
      EXPECT_NE(e.text.find(server.string()), std::string::npos) << e.text;
    }
    EXPECT_EQ(GDE_SAM(), data.string());
    EXPECT_EQ(readDataAddress(), recorded);
  }
}
