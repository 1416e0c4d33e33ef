/*
 * Runs the start piece by piece in a temporary program folder: APPSYS picks the mode from the
 * files it finds, DBESYS loads that mode's engines, and MAIN takes the data location through its
 * steps to the main window. The mode travels between them in the global APLIKACIJA, so a test that
 * skips APPSYS sets it by hand first. MAIN is tried with a location that only records its calls,
 * then with the real one reading a SERVER.DBF. Boxes are scripted, so what a user would see is
 * read back from them, and failed starts are also checked for having made nothing on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "platform/base/date.h"
#include "platform/base/engines.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "shell/start.h"
#include "startup/fixture.h"
#include "startup/startup.h"
#include "support/tempdir.h"
#include "support/unprivileged.h"
#include "support/workstation.h"
#include "testing/base/scripted_services.h"

using namespace vivuz;
namespace fs = std::filesystem;

// The file ADS turns the mode to ADS, and without it the mode is LOC. ADSNO lets the start go on
// whatever client files are missing; without ADSNO all seven must be there, in either mode.
TEST_F(StartTest, RunModeAndClientFileCheck) {
  // Here present names the empty files put in the folder, ends says that APPSYS must stop the
  // start, and listed gives the missing files in the order the box names them.
  struct Case {
    std::vector<std::string> present;
    bool ends;
    std::string mode;
    std::vector<std::string> listed;
  };
  // In the first case ADS and six of the seven client files exist, so the mode is ADS and only
  // ace32.dll is listed. The second has an empty folder: the mode is LOC and all seven are listed.
  const std::vector<Case> cases = {
      {{"ADS", "adsloc32.dll", "adslocal.cfg", "axcws32.dll", "ansi.chr", "extend.chr", "ads.ini"},
       true, "ADS", {"ace32.dll"}},
      {{}, true, "LOC", {"adsloc32.dll", "adslocal.cfg", "ace32.dll", "axcws32.dll", "ansi.chr", "extend.chr", "ads.ini"}},
      {{"ADSNO"}, false, "LOC", {}},
      {{"ADS", "ADSNO"}, false, "ADS", {}},
      {{"adsloc32.dll", "adslocal.cfg", "ace32.dll", "axcws32.dll", "ansi.chr", "extend.chr", "ads.ini"},
       false, "LOC", {}},
  };
  for (const auto& c : cases) {
    // The cases share one folder, and a file left from the case before, ADSNO above all, would
    // change the outcome of the next.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    boxes->calls.clear();
    for (const auto& f : c.present) touch(f);
    EXPECT_EQ(APPSYS(), !c.ends);
    // The mode is set even when the check then stops the start, so it is compared in both
    // outcomes.
    EXPECT_EQ(APLIKACIJA, c.mode);
    EXPECT_EQ(lads, c.mode == "ADS");
    if (!c.ends) {
      EXPECT_TRUE(boxes->calls.empty());
      continue;
    }
    ASSERT_EQ(boxes->count("error"), 1);
    auto box = boxes->of("error")[0];
    EXPECT_EQ(box.title, "ADS SERVER: Nedostaju programi za rad ");
    std::string expect = "* Error:                 \rDatabase Engine ADSDBE not loaded!\r"
                         "Nepotpun Client Engine i ALS Engine\rnedostaju fajlovi:\r \r";
    // Missing files are shown with their full path, each ended by a carriage return, and the whole
    // text is compared, so a change of order or spacing fails too.
    for (const auto& f : c.listed) expect += (dir.path() / f).string() + "\r";
    expect += "\r ";
    EXPECT_EQ(box.text, expect);
  }
}

// The mode decides the default engine: DBFNTX for LOC, ADSDBE for ADS. Each step begins with
// DbeReset, so that engines loaded by the step before cannot answer for this one.
TEST_F(StartTest, EnginesOfEachMode) {
  APLIKACIJA = "LOC";
  EXPECT_TRUE(DBESYS());
  EXPECT_EQ(DbeGetDefault(), "DBFNTX");
  EXPECT_FALSE(DbeLoaded("ADSDBE"));

  DbeReset();
  APLIKACIJA = "ADS";
  EXPECT_TRUE(DBESYS());
  EXPECT_EQ(DbeGetDefault(), "ADSDBE");

  DbeReset();
  // APLIKACIJA is still ADS here, so this also shows that the server mode needs NTXDBE: its
  // failure alone makes DBESYS return false and show the box.
  DbeFailNextLoad("NTXDBE");
  EXPECT_FALSE(DBESYS());
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "Database Engine NTXDBE not loaded");
  EXPECT_EQ(boxes->of("error")[0].title, "STOP");

  // The server engine is never loaded in the local mode, so its failure shows nothing there.
  DbeReset();
  // Drops the NTXDBE box of the step above, which would otherwise fail the check that nothing is
  // shown.
  boxes->calls.clear();
  APLIKACIJA = "LOC";
  DbeFailNextLoad("ADSDBE");
  EXPECT_TRUE(DBESYS());
  EXPECT_TRUE(boxes->calls.empty());
}

namespace {

// Notes each call by name, with the drive for OPEN and CLOSE, and touches no disk. The bool
// methods return false throughout, and the expected lists still run on to the window, so MAIN does
// not take false from them as a reason to stop.
struct RecordingLocation : DataLocation {
  std::vector<std::string> calls;
  // Returned by both transition methods, so one value serves whichever direction the mode makes
  // MAIN ask for.
  int transition = 0;
  std::string SERVER_DRIVE() override { calls.push_back("SERVER_DRIVE"); return "S"; }
  bool PROVERI_PRISTUP_SERVERU() override { calls.push_back("PROVERI"); return false; }
  bool __DB_PUT() override { calls.push_back("DB_PUT"); return false; }
  bool __BAZA() override { calls.push_back("BAZA"); return false; }
  int NAPRAVI_PRELAZ_SA_LOC_NA_ADS() override { calls.push_back("LOC_NA_ADS"); return transition; }
  int NAPRAVI_PRELAZ_SA_ADS_NA_LOC() override { calls.push_back("ADS_NA_LOC"); return transition; }
  bool ADS__OPEN_DIREDUDO(const std::string& d, int) override { calls.push_back("OPEN " + d); return false; }
  bool ADS__CLOSE_DIREDUDO(const std::string& d, const ServerSession&, int) override {
    calls.push_back("CLOSE " + d);
    return false;
  }
};

}  // namespace

TEST_F(StartTest, MainCallsTheDataLocationInOrder) {
  struct Case { std::string mode; int transition; std::vector<std::string> calls; };
  // A transition of 1 makes MAIN repeat DB_PUT and BAZA before the window, while 0 and -1 go
  // straight on. ADS adds the access check after SERVER_DRIVE, and OPEN and CLOSE on either side
  // of the window, both given the S that SERVER_DRIVE returned. LOC asks only for the change from
  // ADS, and ADS only for the change from LOC.
  const std::vector<Case> cases = {
      {"LOC", 0, {"SERVER_DRIVE", "DB_PUT", "BAZA", "ADS_NA_LOC", "WINDOW a b"}},
      {"LOC", -1, {"SERVER_DRIVE", "DB_PUT", "BAZA", "ADS_NA_LOC", "WINDOW a b"}},
      {"LOC", 1, {"SERVER_DRIVE", "DB_PUT", "BAZA", "ADS_NA_LOC", "DB_PUT", "BAZA", "WINDOW a b"}},
      {"ADS", 0, {"SERVER_DRIVE", "PROVERI", "DB_PUT", "BAZA", "LOC_NA_ADS", "OPEN S", "WINDOW a b", "CLOSE S"}},
      {"ADS", 1, {"SERVER_DRIVE", "PROVERI", "DB_PUT", "BAZA", "LOC_NA_ADS", "DB_PUT", "BAZA", "OPEN S",
                  "WINDOW a b", "CLOSE S"}},
  };
  for (const auto& c : cases) {
    RecordingLocation loc;
    loc.transition = c.transition;
    // The location is installed by address and lives for one pass of the loop; the next pass
    // installs its own, and the fixture's TearDown takes the last one out.
    installDataLocation(&loc);
    setMainWindow([&](const std::vector<std::string>& args) {
      // The window writes into the same list as the location, which is what lets one comparison
      // prove its place among the calls. The two arguments show that MAIN hands its own on
      // unchanged.
      loc.calls.push_back("WINDOW " + args.at(0) + " " + args.at(1));
    });
    APLIKACIJA = c.mode;
    EXPECT_EQ(MAIN({"a", "b"}), 0);
    EXPECT_EQ(loc.calls, c.calls) << c.mode << c.transition;
    EXPECT_EQ(cUser, "sekretar");
  }
}

TEST_F(StartTest, FreshProgramFolderGetsMarkerServerTableAndDataFolder) {
  // The default data folder ends in the year of the clock, so a fixed date gives the 2026 expected
  // below.
  setFixedClock(DateTime{Date::fromYmd(2026, 12, 15), 8, 0, 0});
  std::string err;
  ASSERT_TRUE(prepareProgramFolder(&err)) << err;
  EXPECT_TRUE(fileExistsNoCase(dir.path() / "ADSNO"));
  fs::path server = dir.path() / "sekretar" / "SERVER.DBF";
  ASSERT_TRUE(fs::exists(server));
  fs::path expected = dir.path() / "FIRME" / "FIRMA-01" / "2026";
  // The address is already recorded at this point, before MAIN has run.
  EXPECT_EQ(readDataAddress(), expected.string());

  // The start goes on into that folder and makes the tables there.
  APLIKACIJA = "LOC";
  setMainWindow([](const std::vector<std::string>&) { ZERI_START(); });
  MAIN({});
  EXPECT_EQ(GDE_SAM(), expected.string());
  // The working year agrees with the last part of the data folder's path.
  EXPECT_EQ(godina_rada, "2026");
  EXPECT_TRUE(fileExistsNoCase(expected / "VIVUZ.DBF"));
  EXPECT_TRUE(fileExistsNoCase(expected / "L_SEK.NTX"));
  EXPECT_EQ(REFERAT, "VIVUZ");
  EXPECT_EQ(naziv_dokumenta, "LOVAČKO DRUŠTVO");
  EXPECT_EQ(KORISNIK, 0);

  // A used program folder gets no new marker: the server's files are then checked.
  fs::remove(dir.path() / "ADSNO");
  ASSERT_TRUE(prepareProgramFolder(&err));
  EXPECT_FALSE(fileExistsNoCase(dir.path() / "ADSNO"));
}

namespace {

// Every path under `root`, so a test can tell that a failed start made nothing.
std::set<std::string> everythingUnder(const fs::path& root) {
  // Holds paths relative to root and no contents, so comparing two sets finds files made or
  // removed but not files rewritten. With the error code a folder that cannot be read ends the
  // walk instead of throwing, and the set then holds what was found up to there.
  std::set<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    out.insert(fs::relative(it->path(), root).string());
  return out;
}

// Runs MAIN with the real data location, since none is installed here. The window only notes that
// it ran and does not call ZERI_START, so these tests end where the location's work does.
class LocationTest : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    APLIKACIJA = "LOC";
    setMainWindow([this](const std::vector<std::string>&) { windowRan = true; });
  }
  fs::path serverDbf() const { return dir.path() / "sekretar" / "SERVER.DBF"; }
  // The user's SERVER.DBF, recording `address`.
  void recordAddress(const std::string& address) {
    // An ASSERT in this helper leaves the helper only; the calling test goes on with the failure
    // recorded.
    fs::create_directories(serverDbf().parent_path());
    ASSERT_TRUE(db::createTable(serverDbf(), {{"DB_ADRESA_", 'C', 250, 0}}).isOk());
    db::OpenOptions o;
    o.alias = "ADRESA";
    o.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(serverDbf(), o).isOk());
    ASSERT_TRUE(db::current()->appendBlank().isOk());
    ASSERT_TRUE(db::current()->put("DB_ADRESA_", address).isOk());
    // The table was opened exclusively, so it must be closed before the start opens it for itself.
    db::closeArea("ADRESA");
  }
  // Puts a test's next case back at the beginning. Unused answers go too, or they would answer a
  // question of the next case, and so does the data folder, which the cases check to be empty
  // after a failed start.
  void clear() {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    boxes->calls.clear();
    boxes->answers.clear();
    windowRan = false;
    db::setDataFolder({});
  }

  bool windowRan = false;
};

}  // namespace

TEST_F(LocationTest, AnUnusableLocationIsReportedAndNothingIsMade) {
  const fs::path missing = dir.path() / "SHARE" / "FIRMA-01" / "2025";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<int> answers;     // to the question whether to make the folder
    std::string error;            // a part of the one error box, empty: none
    std::string question;         // a part of the question, empty: none asked
  };
  // Each arrangement is a function because clear() empties the folder before each case, so the
  // files can be made only inside the loop.
  const std::vector<Case> cases = {
      {"damaged SERVER.DBF",
       [&] {
         fs::create_directories(serverDbf().parent_path());
         std::ofstream(serverDbf()) << "not a table at all, but long enough to have a header......";
       },
       {}, "oštećena", ""},
      {"SERVER.DBF without the address field",
       [&] {
         fs::create_directories(serverDbf().parent_path());
         ASSERT_TRUE(db::createTable(serverDbf(), {{"ADRESA", 'C', 250, 0}}).isOk());
       },
       {}, "nema polje DB_ADRESA_", ""},
      {"SERVER.DBF with no row: no address, not an empty one",
       [&] {
         fs::create_directories(serverDbf().parent_path());
         ASSERT_TRUE(db::createTable(serverDbf(), {{"DB_ADRESA_", 'C', 250, 0}, {"KORISNIK_", 'C', 30, 0}}).isOk());
       },
       {}, "Tabela " + serverDbf().string() + " nema nijedan red sa lokacijom baze podataka", ""},
      {"SERVER.DBF whose address is a number",
       [&] {
         fs::create_directories(serverDbf().parent_path());
         ASSERT_TRUE(db::createTable(serverDbf(), {{"DB_ADRESA_", 'N', 10, 0}}).isOk());
       },
       {}, "DB_ADRESA_ tabele " + serverDbf().string() + " nije znakovno", ""},
      {"recorded folder missing, the user says no", [&] { recordAddress(missing.string()); },
       {0}, "", missing.string()},
      {"a file where the folder should be",
       [&] {
         // The recorded path itself is a file here. In the next case the same file stands one
         // level higher, as the parent of 2026, and the message differs.
         recordAddress((dir.path() / "GODINA").string());
         std::ofstream(dir.path() / "GODINA") << "x";
       },
       {}, "ne može da se otvori: to nije folder", ""},
      {"a file where a parent folder should be",
       [&] {
         recordAddress((dir.path() / "GODINA" / "2026").string());
         std::ofstream(dir.path() / "GODINA") << "x";
       },
       {}, "ne može da se otvori: deo putanje nije folder", ""},
      {"a new user of a used program folder: the default folder is missing",
       [&] {
         // Another user's table makes the program folder a used one, while sekretar has none yet.
         // Preparing it here, not in the loop, puts what it writes into the set of paths taken
         // before the start. The question must then name the default folder, which does not exist.
         fs::create_directories(dir.path() / "blagajnik");
         ASSERT_TRUE(db::createTable(dir.path() / "blagajnik" / "SERVER.DBF", {{"DB_ADRESA_", 'C', 250, 0}}).isOk());
         std::string err;
         ASSERT_TRUE(prepareProgramFolder(&err)) << err;
       },
       {0}, "", defaultDataFolder().string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    c.arrange();
    boxes->answers = c.answers;
    // Taken after the arrangement and before the start, so that a difference later can come only
    // from the start.
    std::set<std::string> before = everythingUnder(dir.path());

    EXPECT_TRUE(programFolderReady());  // a used program folder: nothing to prepare
    // A result of 1 means that the start stopped before the window; 0 is a start that went
    // through.
    EXPECT_EQ(MAIN({}), 1);

    EXPECT_FALSE(windowRan);
    EXPECT_EQ(everythingUnder(dir.path()), before);
    // A start that stops must leave neither the data folder set nor the working folder changed,
    // since later file work would go to the wrong place.
    EXPECT_TRUE(db::dataFolder().empty());
    EXPECT_EQ(fs::current_path(), started);
    // The count is exact in both directions: a case without an expected error must show no error
    // box, and the others just one, which also makes the index below valid.
    ASSERT_EQ(boxes->count("error"), c.error.empty() ? 0 : 1);
    if (!c.error.empty()) {
      EXPECT_NE(boxes->of("error")[0].text.find(c.error), std::string::npos) << boxes->of("error")[0].text;
      EXPECT_EQ(boxes->of("error")[0].title, "Lokacija baze podataka");
    }
    ASSERT_EQ(boxes->count("yesno"), c.question.empty() ? 0 : 1);
    if (!c.question.empty()) {
      EXPECT_NE(boxes->of("yesno")[0].text.find(c.question), std::string::npos) << boxes->of("yesno")[0].text;
    }
  }
}

// A table that another workstation holds must not be taken for a missing or damaged one: the start
// stops, names the file and says that it is in use.
TEST_F(LocationTest, AServerTableInUseElsewhereIsReportedNotReplaced) {
  recordAddress((dir.path() / "2026").string());
  OtherWorkstation other(serverDbf().parent_path(), "SERVER.DBF");
  // Without a workstation really holding the table the start would find it free and the test would
  // prove nothing.
  ASSERT_TRUE(other.ready());
  EXPECT_EQ(MAIN({}), 1);
  EXPECT_FALSE(windowRan);
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_NE(boxes->of("error")[0].text.find(serverDbf().string()), std::string::npos);
  EXPECT_NE(boxes->of("error")[0].text.find("u upotrebi"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "2026"));
}

TEST_F(LocationTest, AMissingFolderIsMadeWhenTheUserSaysSo) {
  const fs::path folder = dir.path() / "SHARE" / "FIRMA-01" / "2025";
  recordAddress("C:\\SHARE\\FIRMA-01\\2025");  // the drive maps to the program folder
  // The scripted answer 1 is yes; the case above where the user refuses uses 0.
  boxes->answers = {1};
  EXPECT_EQ(MAIN({}), 0);
  EXPECT_TRUE(windowRan);
  ASSERT_EQ(boxes->count("yesno"), 1);
  EXPECT_NE(boxes->of("yesno")[0].text.find(folder.string()), std::string::npos);
  EXPECT_EQ(boxes->of("yesno")[0].extra, std::vector<std::string>{"X"});  // "no" is the default
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(GDE_SAM(), folder.string());
  // The clock is not fixed in this test, and the recorded path ends in 2025, so the year is
  // expected from the folder opened and not from today's date.
  EXPECT_EQ(godina_rada, "2025");
}

TEST_F(LocationTest, WhatPermissionsForbidIsReportedByName) {
  // Run as an ordinary user, whom the permissions bind: what is closed is closed to the owner
  // and to everybody else alike.
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  // Taking away the owner's write is enough, because open gives none to the group or to others.
  const fs::perms readOnly = open & ~fs::perms::owner_write;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<bool()> act;
    std::string expected;  // the boxes shown: kind, title and text
  };
  const fs::path closedYear = dir.path() / "ZATVORENO" / "2026";
  // Each arrangement writes its table and folders first and closes the permissions last, since the
  // closed state would also stop an ordinary user from arranging it.
  const std::vector<Case> cases = {
      {"a program folder that cannot be prepared at the first start", [&] { fs::permissions(dir.path(), readOnly); },
       [] { return programFolderReady(); },
       "error:STOP|Programski folder " + dir.path().string() + " ne može da se pripremi za rad.\rFajl " +
           (dir.path() / "ADSNO").string() + " nije napravljen: nema dozvole za pisanje\r\rProgram završava rad."},
      {"a SERVER.DBF that may not be read",
       [&] {
         recordAddress((dir.path() / "2026").string());
         fs::permissions(serverDbf(), fs::perms::none);
       },
       [] { return MAIN({}) == 0; },
       "error:Lokacija baze podataka|Lokacija baze podataka ne može da se pročita iz " + serverDbf().string() +
           ":\rGreška pri otvaranju datoteke " + serverDbf().string() +
           ": nema dozvole za čitanje\r\rProgram završava rad."},
      {"a folder that may not be made",
       [&] {
         recordAddress((dir.path() / "NOVO" / "2026").string());
         fs::permissions(dir.path(), readOnly);
       },
       [this] {
         // The user agrees, so the start gets as far as trying to make the folder and fails on the
         // parent's permissions. Both boxes are therefore expected, the question and then the
         // error.
         boxes->answers = {1};
         return MAIN({}) == 0;
       },
       "yesno:Lokacija baze podataka|Folder podataka " + (dir.path() / "NOVO" / "2026").string() +
           " ne postoji.\nDa li da se napravi kao nov, prazan folder podataka?\n---\n"
           "error:Lokacija baze podataka|Folder podataka " + (dir.path() / "NOVO" / "2026").string() +
           " ne može da se napravi: nema dozvole za pisanje.\r\rProgram završava rad."},
      {"a folder that may not be written",
       [&] {
         recordAddress(closedYear.string());
         fs::create_directories(closedYear);
         fs::permissions(closedYear, readOnly);
       },
       [] { return MAIN({}) == 0; },
       "error:Lokacija baze podataka|Folder podataka " + closedYear.string() +
           " ne može da se otvori: nema dozvole za pisanje.\r\rProgram završava rad."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Opened before clear(), which cannot remove entries from a folder closed to writing unless
    // the test runs with special rights.
    fs::permissions(dir.path(), open);
    clear();
    c.arrange();
    std::set<std::string> before = everythingUnder(dir.path());
    // The result and the boxes come back as one string, joined by a line of dashes. A start that
    // wrongly succeeds puts "went on" in front, so it cannot match any expected text.
    std::string seen = asOrdinaryUser([&] {
      bool went = c.act();
      std::string out = went ? "went on" : "";
      for (const auto& box : boxes->calls) out += (out.empty() ? "" : "\n---\n") + box.kind + ":" + box.title + "|" + box.text;
      return out;
    });
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(everythingUnder(dir.path()), before);
    fs::permissions(dir.path(), open);
    // Only the last case makes this folder, and setting permissions on a missing path would throw.
    // Opening it again lets its contents be removed afterwards.
    if (fs::exists(closedYear)) fs::permissions(closedYear, open);
  }
}
