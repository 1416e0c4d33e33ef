// A disk that fills up in the middle of an append and stays full. The station whose append it
// was is told so (or its append goes through whole, where the room it needed was taken
// before); the table must still open on another station (asking to write, as every station of
// the program does) with the rows it had, none more: a refused row is neither counted in the
// header nor left counted by the length of the file. Once there is room again, that other
// station appends a row, and the table and its indexes are whole.
#include "cut_ops.h"

namespace dbtest {
namespace {

class FullDisk : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(makeHunters(startRows()));
    pristine_ = filesOf(dir.path());
  }
  void TearDown() override {
    detail::setWriteFault(detail::WriteFault::None);
    DbTest::TearDown();
  }

  // Station A appends a row with the disk full from the `n`-th step of the append on; then
  // station B opens the table, sees its rows and, with room again, appends one. The first fault
  // met ("" when none); `reached` tells whether the append had an `n`-th step.
  std::string trial(long n, bool& reached) {
    const Row later{"1888", pad("Posle punog diska", 30), "  ", "  ", false};
    const Row refused{"1777", pad("Odbijen red", 30), "  ", "  ", false};
    db::closeAll();
    putFiles(dir.path(), pristine_);
    db::WorkArea* a = openHunters(db::OpenMode::Shared, true, "A");
    if (!a) return "station A could not open the table";
    const long from = detail::writeSteps();
    detail::setWriteFault(detail::WriteFault::FailFrom, n);
    bool ok = a->appendBlank() && a->put("KARTON", std::string("1777")) && a->put("IME", std::string("Odbijen red"));
    if (ok) {
      a->unlock();
      ok = a->lastResult().isOk();
    }
    reached = detail::writeSteps() - from >= n;
    if (!reached) {
      // The append made fewer steps: it went through, every step of it tried.
      detail::setWriteFault(detail::WriteFault::None);
      return ok ? "" : "the append failed with room on the disk: " + a->lastResult().message;
    }
    // Station B, the disk still full: the rows of the table, with A's only when it went through.
    State rows = startRows();
    if (ok) rows.push_back(refused);
    State withLater = rows;
    withLater.push_back(later);
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    o.alias = "B";
    db::Result r = db::use("VIVUZ", o);
    db::WorkArea* b = r ? db::current() : nullptr;
    for (const Index& x : indexes())
      if (r) r = b->orderListAdd(x.file);
    if (!r) return "station B could not open the table while the disk was full: " + r.message;
    if (b->lastRec() != static_cast<long>(rows.size()))
      return "station B counts " + std::to_string(b->lastRec()) + " rows while the disk is full (" +
             std::to_string(rows.size()) + " are the table's)";
    // Room again: B appends a row of its own.
    detail::setWriteFault(detail::WriteFault::None);
    db::select("B");
    r = b->appendBlank();
    if (r) r = b->put("KARTON", later.karton);
    if (r) r = b->put("IME", std::string("Posle punog diska"));
    if (r) {
      b->unlock();
      r = b->lastResult();
    }
    if (!r) return "station B's append, with room on the disk again: " + r.message;
    const std::string fault = briefly(checkWhole(dir.path(), {rows, withLater}));
    return fault.empty() ? "" : "the table after station B's append: " + fault;
  }

  std::map<std::string, std::string> pristine_;
};

TEST_F(FullDisk, AnotherStationOpensTheTableWithItsRowsWhileTheDiskStaysFullAfterARefusedAppend) {
  std::vector<std::string> faults;
  long n = 1;
  for (bool reached = true; reached && n < 200; ++n) {
    const std::string fault = trial(n, reached);
    detail::setWriteFault(detail::WriteFault::None);
    if (!fault.empty()) faults.push_back("disk full from step " + std::to_string(n) + " of the append on: " + fault);
  }
  EXPECT_GT(n, 5) << "the append made too few steps";
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << n - 2 << " trials failed:" << all;
}

}  // namespace
}  // namespace dbtest
