// A disk that fills up at any write of a start on an empty folder or of an upgrade: every box
// says the disk is full (never a reason read back from a table left empty), something is said,
// and once there is room again the next start makes the folder whole without a row lost.
#include <functional>
#include <string>

#include "data/fixture.h"
#include "data/tables.h"
#include "platform/db/os_file.h"
#include "support/full_disk.h"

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
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    for (const char* t : {"VIVUZ.DBF", "PODSEK.DBF"}) {
      ASSERT_TRUE(db::use(t, o).isOk());
      for (int i = 1; i <= 30; ++i) ASSERT_TRUE(db::current()->appendBlank().isOk());
      db::closeAll();
    }
  }
  // Runs the start on the folder `prepare` makes, with the disk full from its n-th write on,
  // for every write the start makes; then, with room again, a start that must make it whole.
  // The number of starts tried.
  long everyWrite(const std::function<void()>& prepare, const std::map<std::string, long>& rows) {
    prepare();
    boxes->calls.clear();
    const long from = detail::writeSteps();
    VIVUZ_BAZA_PODATAKA();
    db::closeAll();
    const long steps = detail::writeSteps() - from;
    EXPECT_TRUE(boxes->of("error").empty());
    for (long n = 1; n <= steps; ++n) {
      SCOPED_TRACE("the disk full from write " + std::to_string(n));
      prepare();
      boxes->calls.clear();
      detail::setWriteFault(detail::WriteFault::FailFrom, n);
      VIVUZ_BAZA_PODATAKA();
      db::closeAll();
      detail::setWriteFault(detail::WriteFault::None);
      expectEveryBoxSaysTheDiskIsFull(*boxes);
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
  EXPECT_GT(everyWrite([this] { empty(); },
                       {{"VIVUZ.DBF", 1}, {"FINANS.DBF", 1}, {"ORUZJE.DBF", 2}, {"PODSEK.DBF", 30}}),
            40);
}

TEST_F(FullDiskStart, EveryBoxOfAnUpgradeOnAFullDiskSaysSoAndNoRowIsLost) {
  EXPECT_GT(everyWrite([this] { older(); }, {{"VIVUZ.DBF", 30}, {"PODSEK.DBF", 30}}), 20);
}

}  // namespace
