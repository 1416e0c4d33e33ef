// Power cuts. The writes, syncs and renames of a change are recorded through the engine's file
// layer; then, for every point where the power may go, the folder is rebuilt as a disk may
// hold it afterwards: what was synced (a file's bytes by its sync, its name by a sync of the
// folder), and of the rest every prefix in the order it was done and a few hundred random
// choices of whole 512-byte sectors (seeded, so that a failure repeats). Each such folder,
// opened by the engine somewhere else, must hold the table before or after the change, every
// index listing exactly its rows.
#include "power_cut_fixture.h"

namespace dbtest {
namespace {

TEST_F(PowerCut, AnAppendInSharedUseIsBeforeOrAfterAtEveryCut) {
  const State before = startRows();
  State after = before;
  after.push_back({"1777", pad("Novi lovac", 30), "03", "  ", false});
  auto events = recordChange([](const std::function<void()>& record) {
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    if (!w) return false;
    record();
    if (!w->appendBlank() || !w->put("KARTON", std::string("1777")) ||
        !w->put("IME", std::string("Novi lovac")) || !w->put("POD", std::string("03")))
      return false;
    w->unlock();
    return w->lastResult().isOk();
  });
  // One round: the journal synced once (and the folder, for the journal made now); the table
  // and its indexes are synced later, with the changes after it.
  std::map<uint64_t, int> syncs = syncsOf(events);
  EXPECT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0], 1);
  for (const auto& [ino, n] : syncs) EXPECT_EQ(n, 1) << "file " << ino;
  for (const Event& e : events)
    if (e.kind == Event::Sync) EXPECT_EQ(e.path.filename(), ".VIVUZ.DBF.jrn");
  EXPECT_GT(everyCut(events, {before, after}, false, 2801), 40);
}

TEST_F(PowerCut, AReplaceOfThreeFieldsIsWholeOldOrWholeNewAtEveryCut) {
  const State before = startRows();
  State after = before;
  after[4].karton = "1001";
  after[4].ime = pad("Promenjen", 30);
  after[4].pod = "08";
  auto events = recordChange([](const std::function<void()>& record) {
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    if (!w || !w->goTo(5) || !w->rlock()) return false;
    record();
    if (!w->put("KARTON", std::string("1001")) || !w->put("IME", std::string("Promenjen")) ||
        !w->put("POD", std::string("08")))
      return false;
    w->unlock();
    return w->lastResult().isOk();
  });
  EXPECT_GT(everyCut(events, {before, after}, false, 2802), 30);
}

TEST_F(PowerCut, APackIsBeforeOrAfterAtEveryCut) {
  const State before = startRows();
  State packed;
  for (const Row& r : before)
    if (!r.deleted) packed.push_back(r);
  auto events = recordChange([](const std::function<void()>& record) {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    if (!w) return false;
    record();
    return w->pack().isOk();
  });
  EXPECT_GT(everyCut(events, {before, packed}, false, 2803), 30);
}

TEST_F(PowerCut, AnIndexBuildLeavesTheOldIndexOrTheNewOneWholeAtEveryCut) {
  auto events = recordChange([](const std::function<void()>& record) {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive, false);
    if (!w) return false;
    record();
    return w->createIndexes({{"L_IME", "IME"}, {"L_POD", "POD"}}).isOk();
  });
  EXPECT_GT(everyCut(events, {startRows()}, true, 2804), 20);
}

TEST_F(PowerCut, ExclusiveWorkCommittedAtOnceIsBeforeOrAfterAtEveryCut) {
  const State before = startRows();
  State after = before;
  after.push_back({"0001", pad("Prvi", 30), "  ", "  ", false});
  after[9].pod = "88";
  after[9].ime = pad("Deseti", 30);
  after[19].deleted = true;
  auto events = recordChange([](const std::function<void()>& record) {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    if (!w) return false;
    record();
    return w->appendBlank() && w->put("KARTON", std::string("0001")) && w->put("IME", std::string("Prvi")) &&
           w->goTo(10) && w->put("POD", std::string("88")) && w->put("IME", std::string("Deseti")) &&
           w->goTo(20) && w->deleteRec() && w->commit();
  });
  EXPECT_GT(everyCut(events, {before, after}, false, 2805), 30);
}

// Many new rows at once (more than 64 KiB of them): they go in place before the commit, known
// to the journal by their check sums, and are synced together with it. A cut that leaves the
// commit on the disk without all of them is no commit.
TEST_F(PowerCut, ManyNewRowsWrittenBeforeTheirCommitAreWholeOrNotThereAtEveryCut) {
  const State after = withManyNewRows();
  auto events = recordChange(appendManyNewRows);
  // Two rounds: the journal with the originals, then the files with the commit.
  int rounds = 0, syncs = 0;
  bool inRound = false;
  for (const Event& e : events) {
    if (e.kind == Event::Sync) {
      ++syncs;
      if (!inRound) ++rounds;
      inRound = true;
    } else if (e.kind != Event::SyncFolder) {
      inRound = false;
    }
  }
  EXPECT_EQ(rounds, 2);
  EXPECT_GE(syncs, 4);
  EXPECT_GT(everyCut(events, {startRows(), after}, false, 2808), 40);
}

// Exclusive work grown large writes its journal and its writes early, piece by piece: a cut
// anywhere among the pieces is still before or after.
TEST_F(PowerCut, ExclusiveWorkWrittenInPiecesIsBeforeOrAfterAtEveryCut) {
  detail::setJournalQueueLimit(3000);
  State after = startRows();
  for (int i = 0; i < 40; ++i) after[static_cast<size_t>(i * 5)].ime = pad("Promena " + std::to_string(i), 30);
  for (int i = 0; i < 6; ++i) after.push_back({"05" + std::to_string(10 + i), pad("Dodat", 30), "  ", "  ", false});
  auto events = recordChange([](const std::function<void()>& record) {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    if (!w) return false;
    record();
    for (int i = 0; i < 40; ++i)
      if (!w->goTo(1 + i * 5) || !w->put("IME", "Promena " + std::to_string(i))) return false;
    for (int i = 0; i < 6; ++i)
      if (!w->appendBlank() || !w->put("KARTON", "05" + std::to_string(10 + i)) || !w->put("IME", std::string("Dodat")))
        return false;
    return w->commit().isOk();
  });
  detail::setJournalQueueLimit(0);
  int pieces = 0;
  for (const Event& e : events) pieces += e.kind == Event::Sync && e.path.filename() == ".VIVUZ.DBF.jrn" ? 1 : 0;
  EXPECT_GT(pieces, 2);
  EXPECT_GT(everyCut(events, {startRows(), after}, false, 2806), 60);
}

// Rows of another table appended in shared use, in chunks: a cut anywhere leaves the table as
// it was after some chunk, every index whole. Each chunk writes each index page it touches once
// and syncs its journal once (the table and indexes are synced later).
TEST_F(PowerCut, ABulkAppendInSharedUseIsWholeChunksAtEveryCut) {
  constexpr int kChunk = 48;
  ASSERT_TRUE(makeNewRows());
  detail::setBulkChunkRows(kChunk);
  auto events = recordChange([](const std::function<void()>& record) {
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    if (!w) return false;
    record();
    return w->appendFrom("NOVI").isOk();
  });
  detail::setBulkChunkRows(0);
  // A chunk is committed by its journal's sync; its pages are written after it.
  std::map<std::pair<uint64_t, uint64_t>, int> written;  // (file, page) -> writes in this chunk
  int chunks = 0;
  auto chunkEnds = [&] {
    for (const auto& [page, n] : written) EXPECT_EQ(n, 1) << "chunk " << chunks << ", page " << page.second;
    written.clear();
  };
  for (const Event& e : events) {
    const bool journal = e.path.filename() == ".VIVUZ.DBF.jrn";
    if (e.kind == Event::Sync) {
      EXPECT_TRUE(journal) << "a file synced in a chunk: " << e.path;
      chunkEnds();
      ++chunks;
    }
    if (e.kind != Event::Write || e.path.extension() != ".NTX") continue;
    for (uint64_t at = e.off / kNtxPageBytes; at * kNtxPageBytes < e.off + e.data.size(); ++at)
      if (at > 0) ++written[{e.ino, at}];  // the header goes twice: marked busy, then whole
  }
  chunkEnds();
  EXPECT_EQ(chunks, 3);
  EXPECT_GT(everyCut(events, chunkStates(kChunk), false, 2807), 60);
}

// A card opened, its row locked, saved with the values it had, and closed: nothing is
// written, nothing synced.
TEST_F(PowerCut, AnEditWithoutChangesSyncsNothing) {
  auto events = recordChange([](const std::function<void()>& record) {
    record();
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    if (!w || !w->goTo(7) || !w->rlock()) return false;
    for (const char* f : {"KARTON", "IME", "POD"})
      if (!w->put(f, w->getC(f))) return false;
    w->unlock();
    bool ok = w->lastResult().isOk() && w->commit().isOk();
    db::closeAll();
    return ok;
  });
  EXPECT_TRUE(syncsOf(events).empty());
  for (const Event& e : events) EXPECT_NE(e.kind, Event::Write) << e.path;
}

}  // namespace
}  // namespace dbtest
