// Power cuts over several changes made one after the other by one station, recorded as one
// list of events. Each state a cut may leave holds the table as it was before the first change
// or after one of them; a change that had returned to its caller before the cut is still
// there (what was committed stays committed); and the engine shows no error box while it opens
// any of those states, for every one of them is a table in order.
#include "power_cut_fixture.h"

namespace dbtest {
namespace {

class PowerCutSequence : public PowerCut {
 protected:
  // VIVUZ made again with rows of 534 bytes (the hunters' fields and two long notes), the
  // rows of the start and the three indexes; the disk before the change taken anew.
  void makeWideHunters() {
    db::closeAll();
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    std::vector<db::FieldDef> fields = hunterFields();
    fields.push_back({"BELESKA1", 'C', 238, 0});
    fields.push_back({"BELESKA2", 'C', 238, 0});
    ASSERT_TRUE(db::createTable("VIVUZ", fields).isOk());
    db::WorkArea* w = open("VIVUZ");
    ASSERT_NE(w, nullptr);
    for (const Row& r : startRows()) {
      ASSERT_TRUE(w->appendBlank() && w->put("KARTON", r.karton) && w->put("IME", r.ime) && w->put("POD", r.pod) &&
                  w->put("SEK", r.sek) && w->put("BELESKA1", std::string(238, 'b')) &&
                  w->put("BELESKA2", std::string(238, 'c')));
      if (r.deleted) {
        ASSERT_TRUE(w->deleteRec().isOk());
      }
    }
    for (const Index& x : indexes()) ASSERT_TRUE(w->createIndex(x.file, x.key).isOk());
    db::closeAll();
    ASSERT_EQ(u16(readFile(file("VIVUZ.DBF")), 10), 534);
    snapshot();
  }
};

// Row 5 edited (card, name, branch), then one row appended, both in shared use.
TEST_F(PowerCutSequence, AnEditThenAnAppendKeepWhatReturnedAndRaiseNoAlarmAtEveryCut) {
  const State before = startRows();
  State edited = before;
  edited[4].karton = "1001";
  edited[4].ime = pad("Promenjen", 30);
  edited[4].pod = "08";
  State both = edited;
  both.push_back({"1777", pad("Novi lovac", 30), "03", "  ", false});
  CutChecks checks;
  checks.noBox = true;
  auto events = recordChanges(
      [](const std::function<void()>& record, const std::function<void()>& mark) {
        db::WorkArea* w = openHunters(db::OpenMode::Shared);
        if (!w) return false;
        record();
        if (!w->goTo(5) || !w->rlock() || !w->put("KARTON", std::string("1001")) ||
            !w->put("IME", std::string("Promenjen")) || !w->put("POD", std::string("08")))
          return false;
        w->unlock();
        if (!w->lastResult()) return false;
        mark();
        if (!w->appendBlank() || !w->put("KARTON", std::string("1777")) ||
            !w->put("IME", std::string("Novi lovac")) || !w->put("POD", std::string("03")))
          return false;
        w->unlock();
        if (!w->lastResult()) return false;
        mark();
        return true;
      },
      &checks.marks);
  ASSERT_EQ(checks.marks.size(), 2u);
  EXPECT_GT(everyCut(events, {before, edited, both}, false, 2901, checks), 60);
}

// Ten rows appended one after the other into a table whose rows are 534 bytes long, so that
// every row crosses a 512-byte sector of the disk: a cut leaves the rows of some number of
// those appends (each whole), never a row of another card or name, never fewer than had
// returned, and no alarm.
TEST_F(PowerCutSequence, TenAppendsOfRowsAcrossSectorsKeepWhatReturnedAtEveryCut) {
  makeWideHunters();
  if (HasFatalFailure()) return;
  auto card = [](int i) { return std::to_string(7100 + i); };
  auto name = [](int i) { return pad("Dodati lovac " + std::to_string(i), 30); };
  std::vector<State> states{startRows()};
  for (int i = 0; i < 10; ++i) {
    State s = states.back();
    s.push_back({card(i), name(i), "05", "01", false});
    states.push_back(s);
  }
  CutChecks checks;
  checks.noBox = true;
  checks.randomStates = 400;
  checks.prefixesPerCut = 24;
  auto events = recordChanges(
      [&](const std::function<void()>& record, const std::function<void()>& mark) {
        db::WorkArea* w = openHunters(db::OpenMode::Shared);
        if (!w) return false;
        record();
        for (int i = 0; i < 10; ++i) {
          if (!w->appendBlank() || !w->put("KARTON", card(i)) || !w->put("IME", name(i)) ||
              !w->put("POD", std::string("05")) || !w->put("SEK", std::string("01")) ||
              !w->put("BELESKA1", std::string(238, static_cast<char>('a' + i))) ||
              !w->put("BELESKA2", std::string(238, static_cast<char>('k' + i))))
            return false;
          w->unlock();
          if (!w->lastResult()) return false;
          mark();
        }
        return true;
      },
      &checks.marks);
  ASSERT_EQ(checks.marks.size(), 10u);
  EXPECT_GT(everyCut(events, states, false, 2902, checks), 100);
}

// The repair itself cut by the power. A change is cut by a kill (a row edit after its commit,
// so that it is done again; exclusive work written in place before its commit, so that it is
// undone), and the next open's repair is recorded: every state a power cut may leave of that
// repair opens as the table before or after the change, with no alarm.
TEST_F(PowerCutSequence, ARepairCutByThePowerIsFinishedByTheNextOpen) {
  const auto pristine = filesOf(dir.path());
  State work = startRows();
  for (long r = 1; r <= 60; ++r) work[static_cast<size_t>(r - 1)].ime = pad("Posao " + std::to_string(r), 30);
  auto exclusiveWork = [] {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    if (!w) return false;
    for (long r = 1; r <= 60; ++r)
      if (!w->goTo(r) || !w->put("IME", "Posao " + std::to_string(r))) return false;
    return w->commit().isOk();
  };
  struct Case {
    const char* what;
    std::function<bool()> op;
    State after;
    size_t queueLimit;
  };
  const Case cases[] = {{"a row edit", replaceFifth, replacedFifth(), 0},
                        {"exclusive work written in pieces", exclusiveWork, work, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putFiles(dir.path(), pristine);
    detail::setJournalQueueLimit(c.queueLimit);
    const long writes = writesOf(dir.path(), c.op);
    ASSERT_GT(writes, 3);
    // Cut after some of its writes in place: late for the edit (committed), early for the
    // work (not yet committed).
    ASSERT_TRUE(cutAt(dir.path(), c.queueLimit ? writes / 2 : 3, c.op));
    detail::setJournalQueueLimit(0);
    snapshot();
    auto events = recordChange([](const std::function<void()>& record) {
      record();
      return openHunters(db::OpenMode::Shared) != nullptr;
    });
    size_t wrote = 0;
    for (const Event& e : events) wrote += e.kind == Event::Write ? 1 : 0;
    EXPECT_GT(wrote, 1u) << "the open repaired nothing";
    CutChecks checks;
    checks.noBox = true;
    EXPECT_GT(everyCut(events, {startRows(), c.after}, false, 2903, checks), 10);
  }
}

// A large change (1,300 rows written in place before their commit, known to the journal by
// their check sums) cut by the power in its commit round, so that the next open must undo it;
// that repair cut by the power too. Every state the second cut may leave opens as the table
// before the change (or after it, where the first cut had left it whole), with no alarm. The
// first cuts: ten chosen at random in the commit's round, and the one that leaves everything
// on the disk but the indexes' headers; each repair is also cut where only its writes over
// those headers reached the disk (they carry versions nobody has seen).
TEST_F(PowerCutSequence, ALargeChangesRepairCutByThePowerIsFinishedByTheNextOpen) {
  const State after = withManyNewRows();
  auto events = recordChange(appendManyNewRows);
  // The commit's round: from the first sync after the last write of the journal before it.
  size_t from = 0, to = 0;
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].kind == Event::Sync) to = i;
  for (size_t i = to; i > 0 && !from; --i)
    if (events[i - 1].kind == Event::Write && events[i - 1].path.filename() == ".VIVUZ.DBF.jrn") from = i;
  ASSERT_LT(from, to);
  auto openAll = [](const std::function<void()>& record) {
    record();
    return openHunters(db::OpenMode::Shared) != nullptr;
  };
  auto isIndexHeader = [](const Event& e) { return e.path.extension() == ".NTX" && e.off < kNtxPageBytes; };
  // Cut states of that round whose repair writes something, ten of them.
  std::vector<Disk> firsts;
  CutChecks pick;
  pick.randomStates = 40 * static_cast<int>(events.size() + 1) / static_cast<int>(to - from + 1);
  const Disk before = start_;
  forEachCut(events, 3101, pick, [&](const Disk& d, size_t k, size_t, const std::string& how) {
    if (k < from || k > to || how.rfind("random", 0) != 0) return true;
    putDisk(dir.path(), d);
    snapshot();
    long writes = 0;
    for (const Event& e : recordChange(openAll)) writes += e.kind == Event::Write || e.kind == Event::Truncate ? 1 : 0;
    if (writes > 2) firsts.push_back(d);
    start_ = before;  // the disk the cuts of the change are made from
    return firsts.size() < 10;
  });
  ASSERT_EQ(firsts.size(), 10u);
  Disk headersLost = before;
  for (size_t i = 0; i < to; ++i)
    if (!isIndexHeader(events[i])) apply(headersLost, events[i]);
  firsts.push_back(headersLost);
  CutChecks checks;
  checks.noBox = true;
  checks.randomStates = 120;
  checks.prefixesPerCut = 16;
  unsigned seed = 3102;
  const fs::path disk = dir.path().parent_path() / (dir.path().filename().string() + "-undo");
  for (const Disk& first : firsts) {
    SCOPED_TRACE("the repair of first cut " + std::to_string(seed - 3101));
    putDisk(dir.path(), first);
    snapshot();
    auto repair = recordChange(openAll);
    EXPECT_GT(everyCut(repair, {startRows(), after}, false, seed++, checks), 10);
    // And the cut that leaves of the undo the indexes' headers alone, with what the repair
    // wrote to its journal before it wrote in place.
    Disk d = start_;
    bool inPlace = false;
    for (const Event& e : repair) {
      const bool journal = e.path.extension() == ".jrn";
      inPlace = inPlace || (e.kind == Event::Write && !journal);
      if (e.kind == Event::Write && (journal ? !inPlace : isIndexHeader(e))) apply(d, e);
    }
    putDisk(disk, d);
    vivuz::ScopedScriptedServices shown;
    EXPECT_EQ(briefly(checkWhole(disk, {startRows(), after})), "");
    EXPECT_EQ(errorBoxes(*shown), "");
    fs::remove_all(disk);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace dbtest

namespace dbtest {
namespace {

// A checkpoint in the middle of a session (the chain grown past its limit): the files are
// synced and the chain starts again with a new head, and the next change's piece goes over the
// chain it replaces. A cut that loses the new head and the first sectors of that piece while
// its later sectors reach the disk must not bring the old chain back: its changes lie in the
// files under later ones. Those states, and every state a cut may leave, open as a table in
// order with no alarm.
TEST_F(PowerCutSequence, ACutAfterACheckpointNeverBringsBackTheChainItReplaced) {
  detail::setJournalChainLimit(16000);
  std::vector<State> states{startRows()};
  State s = startRows();
  s[4].ime = pad("Promenjen", 30);
  states.push_back(s);
  for (int i = 0; i < 12; ++i) {
    s.push_back({std::to_string(7100 + i), pad("Dodat " + std::to_string(i), 30), "04", "  ", false});
    states.push_back(s);
  }
  std::vector<size_t> marks;
  auto events = recordChanges(
      [](const std::function<void()>& record, const std::function<void()>& mark) {
        db::WorkArea* w = openHunters(db::OpenMode::Shared);
        if (!w) return false;
        record();
        if (!w->goTo(5) || !w->rlock() || !w->put("IME", std::string("Promenjen"))) return false;
        w->unlock();
        if (!w->lastResult()) return false;
        mark();
        for (int i = 0; i < 12; ++i) {
          if (!w->appendBlank() || !w->put("KARTON", std::to_string(7100 + i)) ||
              !w->put("IME", "Dodat " + std::to_string(i)) || !w->put("POD", std::string("04")))
            return false;
          w->unlock();
          if (!w->lastResult()) return false;
          mark();
        }
        return true;
      },
      &marks);
  detail::setJournalChainLimit(0);
  ASSERT_EQ(marks.size(), 13u);
  // Each new head written alone (a checkpoint), and the journal's next write after it.
  const fs::path disk = dir.path().parent_path() / (dir.path().filename().string() + "-disk");
  int checkpoints = 0, tried = 0;
  for (size_t h = 0; h < events.size(); ++h) {
    const Event& head = events[h];
    if (head.kind != Event::Write || head.path.filename() != ".VIVUZ.DBF.jrn" || head.off != 0 ||
        head.data.size() != kSector)
      continue;
    size_t next = h + 1;
    while (next < events.size() && !(events[next].kind == Event::Write && events[next].ino == head.ino)) ++next;
    if (next == events.size()) continue;
    ++checkpoints;
    size_t returned = 0;
    while (returned < marks.size() && marks[returned] <= h) ++returned;
    const std::vector<State> left(states.begin() + static_cast<long>(returned), states.end());
    // The new head lost (unless the journal was synced before the piece), and of the piece
    // after it all but its first k sectors.
    for (size_t k = 1; k < sectorsOf(events[next]); ++k) {
      SCOPED_TRACE("checkpoint at event " + std::to_string(h) + ", the piece after it without its first " +
                   std::to_string(k) + " sectors");
      bool headSynced = false;
      for (size_t i = h + 1; i < next; ++i) headSynced = headSynced || (events[i].kind == Event::Sync && events[i].ino == head.ino);
      Disk d = start_;
      for (size_t i = 0; i < next; ++i)
        if (i != h || headSynced) apply(d, events[i]);
      std::vector<bool> keep(sectorsOf(events[next]));
      for (size_t x = k; x < keep.size(); ++x) keep[x] = true;
      apply(d, events[next], &keep);
      putDisk(disk, d);
      vivuz::ScopedScriptedServices shown;
      EXPECT_EQ(briefly(checkWhole(disk, left)), "");
      EXPECT_EQ(errorBoxes(*shown), "");
      ++tried;
      if (HasFailure()) return;
    }
  }
  fs::remove_all(disk);
  EXPECT_GT(checkpoints, 0);
  EXPECT_GT(tried, 3);
  CutChecks checks;
  checks.noBox = true;
  checks.marks = marks;
  checks.prefixesPerCut = 12;
  EXPECT_GT(everyCut(events, states, false, 2904, checks), 100);
}

}  // namespace
}  // namespace dbtest
