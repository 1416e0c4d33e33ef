// A start on a data folder whose archive transfer was cut short: a set that another workstation
// keeps from being finished ends the program after its box, and what a workstation types on the
// folder meanwhile is never thrown away by the start that later finishes the set; sends and
// receives killed while they copy leave no hidden copy behind the next start; a start that
// finishes a set, keeps a file typed meanwhile aside and is killed or has a rename refused
// leaves the set to be finished by the next start, which names the file kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/tables.h"
#include "maintenance/arhiva.h"
#include "maintenance/archive_fixture.h"
#include "platform/base/staged_copy.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "shell/start.h"
#include "startup/startup.h"
#include "support/workstation.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

class CutTransferStart : public ArchiveDriveTest {
 protected:
  void SetUp() override {
    ArchiveDriveTest::SetUp();
    APLIKACIJA = "LOC";
    setMainWindow([this](const std::vector<std::string>&) { opened = ZERI_START(); });
    // Every table with its indexes and the firm's file, sent to the archive; then one more
    // hunter here, so the archive's set and the folder's differ.
    VIVUZ_BAZA_PODATAKA();
    ASSERT_TRUE(loadFirmData().isOk());
    db::closeAll();
    ASSERT_TRUE(POSALJI_PODATKE_U_ARHIVU());
    append("VIVUZ.DBF", "0003");
    INDEKSI();
    db::closeAll();
    local = snapshot(data);
    boxes->calls.clear();
  }
  void TearDown() override {
    setMainWindow({});
    ArchiveDriveTest::TearDown();
  }
  // A row for card `karton` appended to `table` of the data folder, as a workstation's user
  // types it.
  void append(const std::string& table, const std::string& karton) {
    db::OpenOptions o;
    o.alias = "UNOS";
    ASSERT_TRUE(db::use(data / table, o).isOk());
    ASSERT_TRUE(db::current()->appendBlank().isOk());
    ASSERT_TRUE(db::current()->put("KARTON", karton).isOk());
    ASSERT_TRUE(db::current()->commit().isOk());
    db::closeArea("UNOS");
  }
  // Whether `table` holds a row for card `karton`.
  bool holds(const fs::path& table, const std::string& karton) {
    db::OpenOptions o;
    o.alias = "PROVERA";
    o.readOnly = true;
    if (!db::use(table, o)) return false;
    bool found = false;
    for (long r = 1; r <= db::current()->lastRec() && !found; ++r) {
      db::current()->goTo(r);
      found = db::current()->getC("KARTON") == karton;
    }
    db::closeArea("PROVERA");
    return found;
  }
  void receive() {
    boxes->answers = {1};
    PREUZMI_PODATKE_IZ_ARHIVE2();
  }
  // A whole start: MAIN's result.
  int start() {
    opened = false;
    const int r = programFolderReady() ? MAIN({}) : 1;
    db::closeAll();
    return r;
  }
  std::string errors() {
    std::string out;
    for (const auto& b : boxes->of("error")) out += b.text + "\n";
    return out;
  }
  static std::string hiddenCopies(const fs::path& folder) {
    std::string out;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().starts_with(".prenos-")) out += e.path().filename().string() + " ";
    return out;
  }

  Snapshot local;
  bool opened = false;
};

TEST_F(CutTransferStart, ABusyTableEndsTheStartAndWhatIsTypedMeanwhileIsKept) {
  int ended = 0, keptAside = 0, at = 1;
  for (; at < 60; ++at) {
    SCOPED_TRACE("receive killed at rename " + std::to_string(at));
    db::closeAll();
    restore(data, local);
    bool typed = false;
    if (!killedAtRename(at, [this] { receive(); })) break;
    {
      // Another workstation has a table of the set open (one that is there between the two
      // renames of its own): the set cannot be finished now.
      OtherWorkstation other(data, [] {
        for (const char* table : {"VIVUZ.DBF", "PODSEK.DBF", "ORUZJE.DBF"}) {
          db::OpenOptions o;
          o.mode = db::OpenMode::Shared;
          if (db::use(table, o)) return true;
        }
        return false;
      });
      ASSERT_TRUE(other.ready());
      boxes->calls.clear();
      const int r = start();
      if (r != 0) {
        ++ended;
        EXPECT_FALSE(opened) << "the main window opened on a folder of two sets";
        EXPECT_NE(errors().find("ne može da se završi"), std::string::npos) << errors();
        EXPECT_NE(errors().find("Program završava rad."), std::string::npos) << errors();
      } else {
        // Cut before the first rename: nothing had changed, the folder is the old set.
        EXPECT_TRUE(opened);
        EXPECT_EQ(errors(), "");
      }
      // The other workstation's user types a fee row meanwhile.
      // (Cut between the two renames of the fee table itself, it has none to type in.)
      typed = fs::exists(data / "FINANS.DBF");
      if (typed) append("FINANS.DBF", "0777");
    }
    boxes->calls.clear();
    EXPECT_EQ(start(), 0) << errors();
    EXPECT_TRUE(opened);
    // The row is where it was typed, or kept aside under a name the box gives.
    const fs::path aside = data / "FINANS.DBF.posle-prekida";
    if (typed && (fs::exists(aside) || !holds(data / "FINANS.DBF", "0777"))) {
      EXPECT_TRUE(holds(aside, "0777")) << errors();
      EXPECT_NE(errors().find(aside.string()), std::string::npos) << errors();
      ++keptAside;
    }
    EXPECT_EQ(hiddenCopies(data), "");
    if (HasFailure()) break;
  }
  EXPECT_EQ(at, 25);
  EXPECT_GT(ended, 20);
  EXPECT_GT(keptAside, 0);
}

TEST_F(CutTransferStart, ARecordADeviceErrorKeepsFromBeingReadStopsTheStartWithAdviceThatFitsIt) {
  ASSERT_TRUE(killedAtRename(3, [this] { receive(); }));
  const Snapshot before = snapshot(data);
  boxes->calls.clear();
  detail::setRecordReadFaultHook([](const fs::path&) { return EIO; });
  const int r = start();
  detail::setRecordReadFaultHook({});
  EXPECT_NE(r, 0);
  EXPECT_FALSE(opened) << "the main window opened on a folder of two sets";
  // The reason, and what to do about it: the disk, not anybody's permissions.
  EXPECT_NE(errors().find("greška uređaja pri čitanju ili pisanju"), std::string::npos) << errors();
  EXPECT_NE(errors().find("proveri disk na kome je folder"), std::string::npos) << errors();
  EXPECT_EQ(errors().find("omogući čitanje"), std::string::npos) << errors();
  EXPECT_NE(errors().find("Program završava rad."), std::string::npos) << errors();
  EXPECT_TRUE(snapshot(data) == before) << "the start changed or removed files of the cut set";
  // The record read again, the next start finishes the set.
  boxes->calls.clear();
  EXPECT_EQ(start(), 0) << errors();
  EXPECT_TRUE(opened);
}

TEST_F(CutTransferStart, AFinishThatKeptAFileAsideIsFinishedByTheNextStartWhetherKilledOrRefused) {
  // The weapons differ between the archive and the folder too: a folder of two sets shows.
  append("ORUZJE.DBF", "0003");
  db::closeAll();
  local = snapshot(data);
  const fs::path aside = data / "FINANS.DBF.posle-prekida";
  int trials = 0;
  // The receive cut before the first rename of the hunters, or of the fees.
  for (const int cut : {3, 11}) {
    for (const bool kill : {true, false}) {
      int at = 1;
      for (; at < 60; ++at) {
        SCOPED_TRACE("receive cut at rename " + std::to_string(cut) + ", its finish " +
                     (kill ? "killed" : "refused") + " at rename " + std::to_string(at));
        db::closeAll();
        restore(data, local);
        ASSERT_TRUE(killedAtRename(cut, [this] { receive(); }));
        // A workstation that was at work already types a fee into the old fee table.
        append("FINANS.DBF", "0777");
        boxes->calls.clear();
        if (kill) {
          if (!killedAtRename(at, [this] { start(); })) break;
        } else {
          int renames = 0;
          detail::setRenameFaultHook([&renames, at](int n) {
            renames = n;
            return n == at ? EIO : 0;
          });
          const int r = start();
          detail::setRenameFaultHook({});
          if (renames < at) break;
          // The start ends, and says what stopped it.
          EXPECT_NE(r, 0);
          EXPECT_FALSE(opened) << "the main window opened on a folder of two sets";
          EXPECT_NE(errors().find("greška uređaja"), std::string::npos) << errors();
          EXPECT_NE(errors().find("Program završava rad."), std::string::npos) << errors();
          EXPECT_EQ(errors().find("više ne postoje"), std::string::npos) << errors();
        }
        ++trials;
        boxes->calls.clear();
        EXPECT_EQ(start(), 0) << errors();
        EXPECT_TRUE(opened);
        // Every file of the archive's set, the fee typed meanwhile kept aside, and the box says
        // where.
        EXPECT_FALSE(holds(data / "VIVUZ.DBF", "0003"));
        EXPECT_FALSE(holds(data / "ORUZJE.DBF", "0003"));
        EXPECT_FALSE(holds(data / "FINANS.DBF", "0777"));
        EXPECT_TRUE(holds(aside, "0777"));
        EXPECT_NE(errors().find("sada je završen"), std::string::npos) << errors();
        EXPECT_NE(errors().find("sačuvan je kao " + aside.string() + "."), std::string::npos) << errors();
        EXPECT_EQ(hiddenCopies(data), "");
        if (HasFailure()) return;
      }
      // Eleven files or seven left to put in place, each after the file it replaces goes aside.
      EXPECT_EQ(at, cut == 3 ? 23 : 15);
    }
  }
  EXPECT_EQ(trials, 2 * (22 + 14));
}

TEST_F(CutTransferStart, SendsAndReceivesKilledWhileCopyingLeaveNoHiddenCopyAfterTheNextStart) {
  int left = 0;
  for (int piece = 1; piece <= 12; ++piece) {
    SCOPED_TRACE("killed at copy " + std::to_string(piece));
    ASSERT_TRUE(killedAtCopy(piece, [this] { receive(); }));
    ASSERT_TRUE(killedAtCopy(piece, [] { POSALJI_PODATKE_U_ARHIVU(); }));
    left += !hiddenCopies(data).empty() && !hiddenCopies(archive).empty();
    boxes->calls.clear();
    EXPECT_EQ(start(), 0) << errors();
    EXPECT_EQ(hiddenCopies(data), "");
    EXPECT_EQ(hiddenCopies(archive), "");
    EXPECT_EQ(snapshot(data), local);
    if (HasFailure()) break;
  }
  EXPECT_EQ(left, 12);
}

}  // namespace
