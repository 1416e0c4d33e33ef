// A disk that fills up, or a device that breaks, at any write of a start on an empty folder or of
// an upgrade: every box gives that reason (never one read back from a table left empty),
// something is said, and once the disk is sound again the next start makes the folder whole
// without a row lost.
#include <functional>
#include <map>
#include <string>

#include "data/fixture.h"
#include "data/tables.h"
#include "platform/db/os_file.h"
#include "support/rows.h"
#include "support/write_faults.h"

using namespace vivuz;
namespace fs = std::filesystem;
namespace detail = vivuz::db::detail;

namespace {

class FullDiskStart : public DataFolderTest {
 protected:
  void empty() {
    db::closeAll();
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
  }
  // A folder of the older structures: hunters without their last fields, branches without
  // their last one, 30 rows each; the other tables as a start makes them.
  void older() {
    empty();
    VIVUZ_BAZA_PODATAKA();
    db::closeAll();
    ASSERT_TRUE(db::createTable(file("VIVUZ.DBF"),
                                {{"KARTON", 'C', 4, 0}, {"POD", 'C', 2, 0}, {"SEK", 'C', 2, 0}, {"IME", 'C', 30, 0}})
                    .isOk());
    std::vector<db::FieldDef> branch(podsekFields().begin(), podsekFields().end() - 1);
    ASSERT_TRUE(db::createTable(file("PODSEK.DBF"), branch).isOk());
    for (const char* t : {"VIVUZ.DBF", "PODSEK.DBF"}) {
      appendRows(t, std::vector<TableRow>(30));
      if (HasFatalFailure()) return;
    }
  }
  // Runs the start on the folder `prepare` makes, with writes `refused` from its n-th write
  // on, for every write the start makes; then, with the disk sound again, a start that must
  // make it whole. The number of starts tried.
  long everyWrite(const RefusedWrites& refused, const std::function<void()>& prepare,
                  const std::map<std::string, long>& rows) {
    prepare();
    const Snapshot prepared = snapshot();
    boxes->calls.clear();
    const long from = detail::writeSteps();
    VIVUZ_BAZA_PODATAKA();
    db::closeAll();
    const long steps = detail::writeSteps() - from;
    EXPECT_TRUE(boxes->of("error").empty());
    for (long n = 1; n <= steps; ++n) {
      SCOPED_TRACE(std::string(refused.name) + " from write " + std::to_string(n));
      restore(prepared);
      boxes->calls.clear();
      detail::setWriteFault(refused.fault, n);
      VIVUZ_BAZA_PODATAKA();
      db::closeAll();
      detail::setWriteFault(detail::WriteFault::None);
      expectEveryBoxSays(*boxes, refused.reason);
      boxes->calls.clear();
      VIVUZ_BAZA_PODATAKA();
      db::closeAll();
      EXPECT_TRUE(boxes->of("error").empty()) << boxes->of("error")[0].text;
      EXPECT_EQ(wholeDataFolder(dir.path(), rows), "");
      if (HasFailure()) return n;
    }
    return steps;
  }
};

TEST_F(FullDiskStart, EveryBoxOfAFirstStartOnAFullDiskSaysSo) {
  EXPECT_GT(everyWrite(kRefusedWrites[0], [this] { empty(); },
                       {{"VIVUZ.DBF", 1}, {"FINANS.DBF", 1}, {"ORUZJE.DBF", 2}, {"PODSEK.DBF", 30}}),
            40);
}

TEST_F(FullDiskStart, EveryBoxOfAnUpgradeOnAFullDiskOrABrokenDeviceSaysWhyAndNoRowIsLost) {
  for (const RefusedWrites& refused : kRefusedWrites)
    EXPECT_GT(everyWrite(refused, [this] { older(); }, {{"VIVUZ.DBF", 30}, {"PODSEK.DBF", 30}}), 20);
}

TEST_F(FullDiskStart, AnIndexRebuildThatCannotWriteKeepsEveryIndexItHad) {
  VIVUZ_BAZA_PODATAKA();
  db::closeAll();
  const Snapshot whole = snapshot();
  const long from = detail::writeSteps();
  ASSERT_TRUE(INDEKSI());
  db::closeAll();
  const long steps = detail::writeSteps() - from;
  ASSERT_GT(steps, 5);
  const std::map<std::string, std::string> tableOf = {{"L_KARTON.NTX", "VIVUZ.DBF"}, {"L_IME.NTX", "VIVUZ.DBF"},
                                                      {"L_SEK.NTX", "VIVUZ.DBF"},    {"F_KARTON.NTX", "FINANS.DBF"},
                                                      {"O_KARTON.NTX", "ORUZJE.DBF"}};
  for (const RefusedWrites& refused : kRefusedWrites) {
    for (long n = 1; n <= steps; ++n) {
      SCOPED_TRACE(std::string(refused.name) + " from write " + std::to_string(n));
      restore(whole);
      boxes->calls.clear();
      detail::setWriteFault(refused.fault, n);
      EXPECT_FALSE(INDEKSI());
      db::closeAll();
      detail::setWriteFault(detail::WriteFault::None);
      expectEveryBoxSays(*boxes, refused.reason);
      // Every index is there, the old one or a new one whole, and leads to every row of its table.
      for (const auto& [ntx, table] : tableOf) {
        const db::Result r = db::checkIndexRows(file(ntx), file(table));
        EXPECT_TRUE(r.isOk()) << r.message;
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
