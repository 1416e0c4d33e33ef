// A repair cut short. A change is cut at one of its writes; the next workstation's open puts
// it right and is itself cut at one of its own writes, and so is the open after it; then the
// table is opened once more. Whatever was cut, the table holds its rows as they were before the
// change or as they are after it, every index lists exactly those rows, no error box is shown
// on the way (each open meets only what the engine itself left), and no journal is put aside
// as one that does not match.
#include "cut_ops.h"
#include "platform/db/journal.h"
#include "testing/base/scripted_services.h"

namespace dbtest {
namespace {

class RepairCut : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(makeHunters(startRows()));
    pristine_ = filesOf(dir.path());
  }

  // The open of the next workstation (shared, with the indexes), in a child killed at its
  // `step`-th write (0: not killed). Exit 0: opened without a box; 1: the open failed; 3: an
  // error box was shown.
  ChildEnd openCutAt(long step) {
    return inChild(dir.path(), [step](std::string& say) {
      vivuz::ScopedScriptedServices boxes;
      if (step > 0) detail::setWriteFault(detail::WriteFault::Kill, step);
      db::OpenOptions o;
      o.mode = db::OpenMode::Shared;
      db::Result r = db::use("VIVUZ", o);
      for (const Index& x : indexes())
        if (r) r = db::current()->orderListAdd(x.file);
      detail::setWriteFault(detail::WriteFault::None);
      say = r ? errorBoxes(*boxes) : r.message;
      db::closeAll();
      return !r ? 1 : say.empty() ? 0 : 3;
    });
  }

  // Names in the folder that say a journal did not match its files.
  std::string setAside() const {
    std::string out;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find("ne-odgovara") != std::string::npos)
        out += " " + e.path().filename().string();
    return out;
  }

  // Cuts `op` at writes chosen among all of its own (at most `mostOp` of them), the repair
  // of the next open at writes chosen among its own (at most `mostRepair`), the one after at the
  // same write, and checks the table; stops at the first fault. The trials made.
  int cutTheRepair(const std::function<bool()>& op, const std::vector<State>& states, long mostOp, long mostRepair) {
    const long opWrites = writesOf(dir.path(), op);
    EXPECT_GT(opWrites, 1) << "the operation failed or wrote nothing";
    int trials = 0;
    for (long k : spread(opWrites, mostOp)) {
      putFiles(dir.path(), pristine_);
      if (!cutAt(dir.path(), k, op)) {
        ADD_FAILURE() << "the operation was not cut at its write " << k << " of " << opWrites;
        return trials;
      }
      const auto cut = filesOf(dir.path());
      // The writes of the repair the next open makes.
      const long repairWrites = writesOf(dir.path(), [] {
        db::OpenOptions o;
        o.mode = db::OpenMode::Shared;
        return db::use("VIVUZ", o).isOk();
      });
      std::vector<long> js = spread(std::max(repairWrites, 0L), mostRepair);
      js.push_back(repairWrites + 1);  // an open that is not cut
      for (long j : js) {
        const std::string at = "operation cut at write " + std::to_string(k) + " of " + std::to_string(opWrites) +
                               ", the next open's repair at write " + std::to_string(j) + " of " +
                               std::to_string(repairWrites);
        putFiles(dir.path(), cut);
        ++trials;
        ChildEnd first = openCutAt(j);
        if (!first.killed && first.code != 0) {
          ADD_FAILURE() << at << ": that open " << first.how();
          return trials;
        }
        std::string more;
        if (first.killed) {
          // The repair of the open after it cut at the same write.
          ChildEnd second = openCutAt(j);
          more = ", the open after it " + second.how();
          if (!second.killed && second.code != 0) {
            ADD_FAILURE() << at << more;
            return trials;
          }
        }
        std::string fault;
        {
          vivuz::ScopedScriptedServices boxes;
          fault = checkWhole(dir.path(), states);
          const std::string shown = errorBoxes(*boxes);
          if (fault.empty() && !shown.empty()) fault = "an error box was shown: " + shown;
        }
        if (fault.empty() && !setAside().empty()) fault = "a journal was put aside:" + setAside();
        fault = briefly(fault);
        if (!fault.empty()) {
          ADD_FAILURE() << at << more << "; the last open: " << fault;
          return trials;
        }
      }
    }
    return trials;
  }

  std::map<std::string, std::string> pristine_;
};

TEST_F(RepairCut, ARowEditCutAndItsRepairCutTwiceLeaveTheRowOldOrNew) {
  EXPECT_GT(cutTheRepair(replaceFifth, {startRows(), replacedFifth()}, 40, 10), 10);
}

TEST_F(RepairCut, AnAppendCutAndItsRepairCutTwiceLeaveTheTableWithOrWithoutTheRow) {
  State after = startRows();
  after.push_back(appendedOne());
  EXPECT_GT(cutTheRepair(appendOne, {startRows(), after}, 40, 8), 10);
}

// Exclusive work of 40 rows changed and 300 rows added, committed at once, whose journal and
// writes go to the disk in many pieces on the way (a small queue): a cut anywhere among them,
// and its repair cut, still leave the table before or after the work.
TEST_F(RepairCut, ExclusiveWorkWrittenInPiecesCutAndItsRepairCutTwiceIsBeforeOrAfter) {
  constexpr int kAdded = 300;
  State after = startRows();
  for (int i = 0; i < 40; ++i) after[static_cast<size_t>(i * 5)].ime = pad("Promena " + std::to_string(i), 30);
  for (int i = 0; i < kAdded; ++i)
    after.push_back({std::to_string(5000 + (i * 7) % 1000), pad("Dodat " + std::to_string(i), 30), "  ", "  ", false});
  auto work = [] {
    detail::setJournalQueueLimit(3000);
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    if (!w) return false;
    for (int i = 0; i < 40; ++i)
      if (!w->goTo(1 + i * 5) || !w->put("IME", "Promena " + std::to_string(i))) return false;
    for (int i = 0; i < kAdded; ++i)
      if (!w->appendBlank() || !w->put("KARTON", std::to_string(5000 + (i * 7) % 1000)) ||
          !w->put("IME", "Dodat " + std::to_string(i)))
        return false;
    return w->commit().isOk();
  };
  EXPECT_GT(cutTheRepair(work, {startRows(), after}, 8, 6), 30);
}

}  // namespace
}  // namespace dbtest
