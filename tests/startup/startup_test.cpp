#include <gtest/gtest.h>

#include <fstream>

#include "platform/date.h"
#include "platform/db/db.h"
#include "platform/engines.h"
#include "platform/files.h"
#include "platform/location.h"
#include "platform/maker.h"
#include "platform/services.h"
#include "startup/startup.h"
#include "support/tempdir.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

class StartTest : public testing::Test {
 protected:
  void SetUp() override {
    db::closeAll();
    setProgramFolder(dir.path());
    setUserName("sekretar");
    DbeReset();
  }
  void TearDown() override {
    db::closeAll();
    setProgramFolder({});
    setUserName("");
    setMainWindow({});
    installDataLocation(nullptr);
    setFixedClock(std::nullopt);
  }
  void touch(const std::string& name) { std::ofstream(dir.path() / name) << ""; }

  TempDir dir;
  ScopedScriptedServices boxes;
};

}  // namespace

TEST_F(StartTest, RunModeAndClientFileCheck) {
  struct Case {
    std::vector<std::string> present;
    bool ends;
    std::string mode;
    std::vector<std::string> listed;
  };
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
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    boxes->calls.clear();
    for (const auto& f : c.present) touch(f);
    EXPECT_EQ(APPSYS(), !c.ends);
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
    for (const auto& f : c.listed) expect += (dir.path() / f).string() + "\r";
    expect += "\r ";
    EXPECT_EQ(box.text, expect);
  }
}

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
  DbeFailNextLoad("NTXDBE");
  EXPECT_FALSE(DBESYS());
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "Database Engine NTXDBE not loaded");
  EXPECT_EQ(boxes->of("error")[0].title, "STOP");

  // The server engine is never loaded in the local mode, so its failure shows nothing there.
  DbeReset();
  boxes->calls.clear();
  APLIKACIJA = "LOC";
  DbeFailNextLoad("ADSDBE");
  EXPECT_TRUE(DBESYS());
  EXPECT_TRUE(boxes->calls.empty());
}

namespace {

struct RecordingLocation : DataLocation {
  std::vector<std::string> calls;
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
    installDataLocation(&loc);
    setMainWindow([&](const std::vector<std::string>& args) {
      loc.calls.push_back("WINDOW " + args.at(0) + " " + args.at(1));
    });
    APLIKACIJA = c.mode;
    EXPECT_EQ(MAIN({"a", "b"}), 0);
    EXPECT_EQ(loc.calls, c.calls) << c.mode << c.transition;
    EXPECT_EQ(cUser, "sekretar");
  }
}

TEST_F(StartTest, FreshProgramFolderGetsMarkerServerTableAndDataFolder) {
  setFixedClock(DateTime{Date::fromYmd(2026, 12, 15), 8, 0, 0});
  std::string err;
  ASSERT_TRUE(prepareProgramFolder(&err)) << err;
  EXPECT_TRUE(fileExistsNoCase(dir.path() / "ADSNO"));
  fs::path server = dir.path() / "sekretar" / "SERVER.DBF";
  ASSERT_TRUE(fs::exists(server));
  fs::path expected = dir.path() / "FIRME" / "FIRMA-01" / "2026";
  EXPECT_EQ(readDataAddress(), expected.string());

  // The start goes on into that folder and makes the tables there.
  APLIKACIJA = "LOC";
  setMainWindow([](const std::vector<std::string>&) { ZERI_START(); });
  MAIN({});
  EXPECT_EQ(GDE_SAM(), expected.string());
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

TEST_F(StartTest, DiagnosticShowsTheLocation) {
  std::ofstream(dir.path() / "server.net") << "  SERVER1  ";
  Server_DRIVE = "S";
  klijent_DRIVE = "K";
  DB_adresa = "/x/2026";
  TEST1("7");
  ASSERT_EQ(boxes->count("text"), 1);
  auto box = boxes->of("text")[0];
  EXPECT_EQ(box.title, "TEST | 7");
  EXPECT_EQ(box.extra, (std::vector<std::string>{
                           "Iz fajla server.net upisani naziv je: ", "SERVER1",
                           "formirana PUBLIC server_DRIVE  = S", "formirana PUBLIC klijent_DRIVE = K",
                           " ", "Iz __DB_PUT() adresa database je", "/x/2026"}));
}
