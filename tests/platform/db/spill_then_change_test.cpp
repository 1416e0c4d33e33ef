// A large change (written in place before its commit, known to the journal by the check sums of
// its cells), then in the same session a change of its last sector: a row appended after its
// rows, or its last row edited; its rows written in one go, or batch after batch, each over the
// end mark the one before left. Killed at any write, or cut by the power, the next open redoes
// both from the chain: it takes neither for another program's, raises no alarm, keeps nothing
// aside, and every index walks exactly the table's rows.
#include "power_cut_fixture.h"

namespace dbtest {
namespace {

// The rows of UVOZ, a table appended in shared use to VIVUZ: cards among those there, names
// after the last one there.
constexpr int kImported = 300;
Row importedRow(int i) {
  char k[8];
  std::snprintf(k, sizeof k, "%04d", (i * 53) % 300 + 1500);
  return {k, pad("Uvezen " + std::to_string(1000 + i), 30), "07", "02", false};
}
struct Sequence {
  const char* what;
  // The two changes, `mark` called after each; and the states before and after each.
  std::function<bool(const std::function<void()>& record, const std::function<void()>& mark)> run;
  std::vector<State> states;
  size_t queueLimit = 0;  // the journal's queue, small enough to spill the first change
  size_t tailBytes = 0;   // exclusive rows go to the file in batches of this many bytes
};

const Row kAppended{"1777", pad("Novi lovac", 30), "03", "  ", false};

std::vector<Sequence> sequences() {
  std::vector<Sequence> out;
  const State bulk = withManyNewRows();
  State appended = bulk;
  appended.push_back(kAppended);
  State edited = bulk;
  edited.back().ime = pad("Promenjen", 30);
  edited.back().pod = "08";
  // The 1,300 rows in exclusive use, committed at once (power_cut_fixture.h); then `next`.
  auto manyThen = [](bool (*next)(db::WorkArea*)) {
    return [next](const std::function<void()>& record, const std::function<void()>& mark) {
      if (!appendManyNewRows(record)) return false;
      mark();
      db::WorkArea* w = db::area("VIVUZ");
      if (!w || !next(w) || !w->commit()) return false;
      mark();
      return true;
    };
  };
  out.push_back({"1,300 rows in exclusive use, then one more", manyThen([](db::WorkArea* w) {
                   return w->appendBlank() && w->put("KARTON", kAppended.karton) && w->put("IME", kAppended.ime) &&
                          w->put("POD", kAppended.pod);
                 }),
                 {startRows(), bulk, appended}});
  out.push_back({"1,300 rows in exclusive use, then the last one edited", manyThen([](db::WorkArea* w) {
                   return w->goTo(w->lastRec()) && w->put("IME", std::string("Promenjen")) &&
                          w->put("POD", std::string("08"));
                 }),
                 {startRows(), bulk, edited}});
  // Each batch of rows written over the end mark the batch before left, all in one change.
  out.push_back({"1,300 rows in exclusive use in batches of 8 KiB, then one more", manyThen([](db::WorkArea* w) {
                   return w->appendBlank() && w->put("KARTON", kAppended.karton) && w->put("IME", kAppended.ime) &&
                          w->put("POD", kAppended.pod);
                 }),
                 {startRows(), bulk, appended}, 0, 8192});
  State imported = startRows();
  for (int i = 0; i < kImported; ++i) imported.push_back(importedRow(i));
  State importedEdited = imported;
  importedEdited.back().ime = pad("Promenjen", 30);
  importedEdited.back().pod = "08";
  out.push_back({"300 rows appended from another table in shared use, then the last one edited",
                 [](const auto& record, const auto& mark) {
                   db::WorkArea* w = openHunters(db::OpenMode::Shared);
                   if (!w) return false;
                   record();
                   if (!w->appendFrom("UVOZ")) return false;
                   mark();
                   if (!w->goTo(w->lastRec()) || !w->rlock() || !w->put("IME", std::string("Promenjen")) ||
                       !w->put("POD", std::string("08")))
                     return false;
                   w->unlock();
                   if (!w->lastResult()) return false;
                   mark();
                   return true;
                 },
                 {startRows(), imported, importedEdited},
                 4000});
  return out;
}

class SpillThenChange : public PowerCut {
 protected:
  void SetUp() override {
    PowerCut::SetUp();
    ASSERT_TRUE(makeRowsTable("UVOZ", kImported, importedRow));
    snapshot();
  }
  void TearDown() override {
    detail::setJournalQueueLimit(0);
    detail::setTableTailBytes(0);
    PowerCut::TearDown();
  }
};

TEST_F(SpillThenChange, KilledAtAnyWriteUpToAndThroughTheCloseTheNextOpenRaisesNoAlarm) {
  detail::setFileSyncs(true);
  const auto pristine = filesOf(dir.path());
  for (const Sequence& c : sequences()) {
    SCOPED_TRACE(c.what);
    detail::setJournalQueueLimit(c.queueLimit);
    detail::setTableTailBytes(c.tailBytes);
    auto op = [&] {
      const bool ok = c.run([] {}, [] {});
      db::closeAll();
      return ok;
    };
    putFiles(dir.path(), pristine);
    const long writes = writesOf(dir.path(), op);
    ASSERT_GT(writes, 5);
    int faults = 0;
    for (long k : spread(writes, 40)) {
      putFiles(dir.path(), pristine);
      ASSERT_TRUE(cutAt(dir.path(), k, op)) << "not cut at write " << k;
      vivuz::ScopedScriptedServices shown;
      std::string fault = briefly(checkWhole(dir.path(), c.states));
      if (fault.empty()) fault = errorBoxes(*shown);
      for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().find("ne-odgovara") != std::string::npos) fault += " kept aside";
      EXPECT_EQ(fault, "") << "killed at write " << k << " of " << writes;
      if (!fault.empty() && ++faults > 3) break;
    }
  }
}

TEST_F(SpillThenChange, CutByThePowerBeforeTheCloseTheNextOpenRaisesNoAlarm) {
  const Disk pristine = start_;
  unsigned seed = 5101;
  for (const Sequence& c : sequences()) {
    for (bool sameBoot : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (sameBoot ? ", opened in the same boot" : ", opened in a new boot"));
      putDisk(dir.path(), pristine);
      snapshot();
      detail::setJournalQueueLimit(c.queueLimit);
      detail::setTableTailBytes(c.tailBytes);
      CutChecks checks;
      checks.noBox = true;
      checks.sameBoot = sameBoot;
      checks.randomStates = 300;
      checks.prefixesPerCut = 24;
      auto events = recordChanges(c.run, &checks.marks);
      detail::setJournalQueueLimit(0);
      detail::setTableTailBytes(0);
      ASSERT_EQ(checks.marks.size(), 2u);
      EXPECT_GT(everyCut(events, c.states, false, seed++, checks), 60);
    }
  }
}

// The power goes in the commit's sync round after the journal reached the disk and before the
// table did, which kept every sector of the batches of rows but the first one of a batch, the
// sector whose start still holds the end mark of the batch before. The change was never on the
// disk whole: the next open undoes it, and finds nothing another program did.
TEST_F(SpillThenChange, ABatchOfRowsWhoseFirstSectorTheDiskLostIsUndone) {
  const Disk pristine = start_;
  detail::setTableTailBytes(8192);
  const std::vector<Event> events = recordChange([](const std::function<void()>& record) { return appendManyNewRows(record); });
  detail::setTableTailBytes(0);
  // The commit's round: the journal's last sync, after which the table is synced.
  size_t round = 0, tableIno = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].path.filename() == "VIVUZ.DBF" && events[i].kind == Event::Write) tableIno = events[i].ino;
    if (events[i].path.filename() == ".VIVUZ.DBF.jrn" && events[i].kind == Event::Sync && tableIno) round = i;
  }
  ASSERT_GT(round, 0u);
  // The table's writes of the change not yet synced: batches of rows, each starting at the end
  // mark of the one before.
  std::vector<size_t> batches;
  for (size_t i = 0; i < round; ++i)
    if (events[i].ino == tableIno && events[i].kind == Event::Write && events[i].data.size() > 4096) batches.push_back(i);
  ASSERT_GT(batches.size(), 3u);
  int checked = 0;
  for (size_t lost : {batches[1], batches[batches.size() / 2], batches.back()}) {
    SCOPED_TRACE("the first sector of the write at " + std::to_string(events[lost].off) + " lost");
    ASSERT_NE(events[lost].off % kSector, 0u) << "a batch that starts at a sector";
    Disk d = pristine;
    for (size_t i = 0; i <= round; ++i) {
      std::vector<bool> keep(std::max<size_t>(sectorsOf(events[i]), 1), true);
      if (i == lost) keep[0] = false;
      apply(d, events[i], &keep);
    }
    const fs::path disk = dir.path().parent_path() / (dir.path().filename().string() + "-disk");
    putDisk(disk, d);
    vivuz::ScopedScriptedServices shown;
    EXPECT_EQ(briefly(checkWhole(disk, {startRows()})) + errorBoxes(*shown), "");
    fs::remove_all(disk);
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

}  // namespace
}  // namespace dbtest
