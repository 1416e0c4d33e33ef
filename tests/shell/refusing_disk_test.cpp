// The program folder and its data folder on a disk whose file system refuses what some refuse,
// played for the test's folder: hard links and renames that never replace (exFAT through FUSE),
// every change of permissions and owners (a FAT medium, some shares), or both. A first start, a
// fee typed, a hunter added through the register, a send, a receive, a receive cut short and the
// next start each work as on any disk, and after each start every index is there and leads to
// every row of its table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hunters/register.h"
#include "maintenance/archive_fixture.h"
#include "maintenance/arhiva.h"
#include "platform/base/date.h"
#include "platform/base/engines.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "shell/start.h"
#include "startup/startup.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

struct Refusals {
  const char* name;
  bool links, modes;
};

class RefusingDisk : public testing::TestWithParam<Refusals> {
 protected:
  void SetUp() override {
    started = fs::current_path();
    db::closeAll();
    fs::create_directories(drive);
    setenv("VIVUZ_DRIVE_Q", drive.c_str(), 1);
    setProgramFolder(prog);
    setUserName("sekretar");
    DbeReset();
    APLIKACIJA = "LOC";
    setFixedClock(DateTime{Date::fromYmd(2026, 12, 15), 8, 0, 0});
    setMainWindow([this](const std::vector<std::string>&) { opened = ZERI_START(); });
    playFileSystemRefusals(dir.path(), GetParam().links, GetParam().modes);
  }
  void TearDown() override {
    playFileSystemRefusals({}, false, false);
    fs::current_path(started);
    db::closeAll();
    db::setDataFolder({});
    unsetenv("VIVUZ_DRIVE_Q");
    setProgramFolder({});
    setUserName("");
    setMainWindow({});
    installDataLocation(nullptr);
    setFixedClock(std::nullopt);
  }
  // A whole start, after which the program works: its window opened without a box, and every
  // table and index of the data folder is there, each index leading to every row of its table.
  void startWorks() {
    opened = false;
    boxes->calls.clear();
    if (programFolderReady()) MAIN({});
    data = db::dataFolder();
    db::closeAll();
    fs::current_path(started);
    EXPECT_TRUE(opened);
    EXPECT_EQ(errors(), "");
    for (const char* table : {"PODSEK.DBF", "VIVUZ.DBF", "FINANS.DBF", "ORUZJE.DBF", "FINANS0.DBF", "ORUZJE0.DBF"})
      EXPECT_TRUE(fs::exists(data / table)) << table;
    const std::vector<std::pair<const char*, const char*>> indexes = {{"L_KARTON.NTX", "VIVUZ.DBF"},
                                                                      {"L_IME.NTX", "VIVUZ.DBF"},
                                                                      {"L_SEK.NTX", "VIVUZ.DBF"},
                                                                      {"F_KARTON.NTX", "FINANS.DBF"},
                                                                      {"O_KARTON.NTX", "ORUZJE.DBF"}};
    for (const auto& [ntx, table] : indexes) {
      const db::Result r = db::checkIndexRows(data / ntx, data / table);
      EXPECT_TRUE(r.isOk()) << ntx << ": " << r.message;
    }
  }
  // A fee for card `karton` typed as a workstation types it, the fee table's index kept: empty
  // when it is written, else why not.
  std::string typeFee(const std::string& karton) {
    db::OpenOptions o;
    o.alias = "UNOS";
    o.mode = db::OpenMode::Shared;
    db::Result r = db::use(data / "FINANS.DBF", o);
    if (r) r = db::current()->orderListAdd(data / "F_KARTON.NTX");
    if (r) r = db::current()->appendBlank();
    if (r) r = db::current()->put("KARTON", karton);
    if (r) r = db::current()->commit();
    db::closeAll();
    return r ? std::string() : r.message;
  }
  // A hunter added under card `typed` through the register's button, as a user does it.
  void addHunter(const std::string& typed) {
    db::setDataFolder(data);
    gui::test::Driver driver;
    driver.onWindow("SPISAK LOVACA", [](gui::test::Window& w) {
      EXPECT_TRUE(w.press("~Dodaj u spisak"));
      w.key(gui::key::Esc);
    });
    driver.onWindow("NOVI KARTON:", [typed](gui::test::Window& w) {
      w.type(0, typed);
      w.key(gui::key::Enter);
    });
    EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    db::closeAll();
  }
  // KARTON of every row of `table`, in record order.
  std::string cards(const std::string& table) {
    db::OpenOptions o;
    o.alias = "CITA";
    o.readOnly = true;
    if (!db::use(data / table, o)) return "!";
    std::string out;
    for (long r = 1; r <= db::current()->lastRec(); ++r) {
      db::current()->goTo(r);
      out += db::current()->getC("KARTON") + " ";
    }
    db::closeAll();
    return out;
  }
  void receive() {
    boxes->answers = {1};
    PREUZMI_PODATKE_IZ_ARHIVE2();
  }
  std::string errors() {
    std::string out;
    for (const auto& b : boxes->of("error")) out += b.title + ": " + b.text + "\n";
    for (const auto& b : boxes->of("net")) out += "in use: " + b.text + "\n";
    return out;
  }
  std::string lastBox() {
    for (auto it = boxes->calls.rbegin(); it != boxes->calls.rend(); ++it)
      if (it->kind == "error" || it->kind == "message") return it->kind + " " + it->title + ": " + it->text;
    return {};
  }

  TempDir dir;
  fs::path prog = dir.path() / "VIVUZ", drive = dir.path() / "USB", archive = drive / "DIREDUDO_PRENOS";
  fs::path data, started;
  ScopedScriptedServices boxes;
  bool opened = false;
};

TEST_P(RefusingDisk, AStartTypingAHunterASendAReceiveACutReceiveAndTheNextStartEachWork) {
  // The first start makes the data folder, every table and every index.
  {
    SCOPED_TRACE("the first start");
    startWorks();
  }
  ASSERT_FALSE(data.empty());
  // Without links and renames that never replace, the makers kept apart by the folder's lock.
  EXPECT_EQ(fs::exists(data / kNameLock), GetParam().links);
  EXPECT_EQ(typeFee("0001"), "");
  addHunter("12");
  EXPECT_NE(cards("FINANS.DBF").find("0001 "), std::string::npos) << cards("FINANS.DBF");
  EXPECT_NE(cards("VIVUZ.DBF").find("0012 "), std::string::npos) << cards("VIVUZ.DBF");

  // Sent into a new archive folder on the same disk, and taken back.
  ASSERT_TRUE(setSetting(cfg::kArchiveDrive, "Q"));
  db::setDataFolder(data);
  boxes->calls.clear();
  POSALJI_PODATKE_U_ARHIVU();
  EXPECT_EQ(lastBox(), "message OK: POSLATO U ARHIVU U FOLDER:\r\n" + archive.string());
  boxes->calls.clear();
  receive();
  EXPECT_EQ(lastBox(), "message OK: PREUZETO IZ ARHIVE IZ FOLDERA:\r\n" + archive.string());

  // A receive killed between two of its renames: the next start finishes it.
  ASSERT_TRUE(killedAtRename(10, [this] { receive(); }));
  {
    SCOPED_TRACE("the start after a receive cut short");
    startWorks();
  }
  EXPECT_NE(cards("FINANS.DBF").find("0001 "), std::string::npos) << cards("FINANS.DBF");
  EXPECT_NE(cards("VIVUZ.DBF").find("0012 "), std::string::npos) << cards("VIVUZ.DBF");
  EXPECT_EQ(typeFee("0002"), "");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RefusingDisk,
                         testing::Values(Refusals{"NoLinksNorRenamesThatNeverReplace", true, false},
                                         Refusals{"NoModes", false, true}, Refusals{"Neither", true, true}),
                         [](const testing::TestParamInfo<Refusals>& p) { return std::string(p.param.name); });

}  // namespace
