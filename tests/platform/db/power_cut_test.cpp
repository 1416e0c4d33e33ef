// Power cuts. The writes, syncs and renames of a change are recorded through the engine's file
// layer; then, for every point where the power may go, the folder is rebuilt as a disk may
// hold it afterwards: what was synced (a file's bytes by its sync, its name by a sync of the
// folder), and of the rest every prefix in the order it was done and a few hundred random
// choices of whole 512-byte sectors (seeded, so that a failure repeats). Each such folder,
// opened by the engine somewhere else, must hold the table before or after the change, every
// index listing exactly its rows.
#include <sys/stat.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "crash_fixture.h"
#include "platform/db/journal.h"
#include "platform/db/os_file.h"
#include "platform/db/workarea.h"

namespace dbtest {
namespace {

namespace detail = vivuz::db::detail;
using Event = detail::FileEvent;

// What a disk holds of a folder: the bytes of each file (by its number) and the names.
struct Disk {
  std::map<uint64_t, std::string> files;
  std::map<std::string, uint64_t> names;
};

bool dataEvent(const Event& e) { return e.kind == Event::Write || e.kind == Event::Truncate; }
bool nameEvent(const Event& e) {
  return e.kind == Event::Create || e.kind == Event::Rename || e.kind == Event::Remove;
}

constexpr uint64_t kSector = 512;
constexpr uint64_t kNtxPageBytes = 1024;

// Takes `e` onto `d`; for a write, `keep` (when given) chooses which of its sectors land.
void apply(Disk& d, const Event& e, const std::vector<bool>* keep = nullptr) {
  const std::string name = e.path.filename().string();
  switch (e.kind) {
    case Event::Create:
      d.names[name] = e.ino;
      d.files[e.ino];
      break;
    case Event::Rename:
      if (auto it = d.names.find(name); it != d.names.end()) {
        d.names[e.to.filename().string()] = it->second;
        d.names.erase(name);
      }
      break;
    case Event::Remove: d.names.erase(name); break;
    case Event::Truncate: d.files[e.ino].resize(e.off, '\0'); break;
    case Event::Write: {
      std::string& f = d.files[e.ino];
      const uint64_t end = e.off + e.data.size();
      size_t piece = 0;
      for (uint64_t at = e.off; at < end; ++piece) {
        const uint64_t next = std::min(end, (at / kSector + 1) * kSector);
        if (!keep || (*keep)[piece]) {
          if (f.size() < next) f.resize(next, '\0');
          f.replace(at, next - at, e.data, at - e.off, next - at);
        }
        at = next;
      }
      break;
    }
    default: break;
  }
}

size_t sectorsOf(const Event& e) {
  if (e.kind != Event::Write || e.data.empty()) return 0;
  return (e.off + e.data.size() - 1) / kSector - e.off / kSector + 1;
}

class PowerCut : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    detail::setFileSyncs(false);  // the disk is the model's; the real one need not wait
    ASSERT_TRUE(makeHunters(startRows()));
    for (const auto& e : fs::directory_iterator(dir.path())) {
      struct stat st {};
      ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
      start_.names[e.path().filename().string()] = st.st_ino;
      start_.files[st.st_ino] = readFile(e.path());
    }
  }
  void TearDown() override {
    detail::setFileRecorder({});
    detail::setFileSyncs(true);
    DbTest::TearDown();
  }

  // Runs `change` (which opens what it needs first and calls `record` when the change begins),
  // keeping every event of the folder from then on.
  std::vector<Event> recordChange(const std::function<bool(const std::function<void()>&)>& change) {
    std::vector<Event> events;
    const fs::path folder = dir.path();
    auto record = [&] {
      detail::setFileRecorder([&, folder](const Event& e) {
        const fs::path at = e.kind == Event::SyncFolder ? e.path : e.path.parent_path();
        if (at == folder) events.push_back(e);
      });
    };
    EXPECT_TRUE(change(record));
    detail::setFileRecorder({});
    db::closeAll();
    return events;
  }

  // Every state a power cut may leave of `events`, checked; the number of states checked.
  int everyCut(const std::vector<Event>& events, const std::vector<State>& allowed, bool newIndex, unsigned seed) {
    std::mt19937 rng(seed);
    std::set<size_t> seen;
    const fs::path disk = dir.path().parent_path() / (dir.path().filename().string() + "-disk");
    int checked = 0;
    const size_t cuts = events.size() + 1;
    const int randomPerCut = static_cast<int>((300 + cuts - 1) / cuts);
    for (size_t k = 0; k < cuts; ++k) {
      // What the disk surely holds after events [0, k), and what it may or may not.
      std::map<uint64_t, size_t> fileSynced;
      size_t folderSynced = 0;
      for (size_t i = 0; i < k; ++i) {
        if (events[i].kind == Event::Sync) fileSynced[events[i].ino] = i + 1;
        if (events[i].kind == Event::SyncFolder) folderSynced = i + 1;
      }
      Disk sure = start_;
      std::vector<const Event*> open;
      for (size_t i = 0; i < k; ++i) {
        const Event& e = events[i];
        const bool synced = dataEvent(e) ? i < fileSynced[e.ino] : nameEvent(e) && i < folderSynced;
        if (synced) apply(sure, e);
        else if (dataEvent(e) || nameEvent(e)) open.push_back(&e);
      }
      auto tryState = [&](const Disk& d, const std::string& how) {
        std::string all;
        for (const auto& [name, ino] : d.names) all += name + '\0' + d.files.at(ino) + '\0';
        if (!seen.insert(std::hash<std::string>()(all)).second) return true;
        fs::remove_all(disk);
        fs::create_directories(disk);
        for (const auto& [name, ino] : d.names) writeFile(disk / name, d.files.at(ino));
        ++checked;
        std::string fault = checkWhole(disk, allowed, newIndex);
        EXPECT_EQ(fault, "") << "power cut after event " << k << " of " << events.size() << ", " << how;
        return fault.empty();
      };
      // Every prefix of what was not synced yet.
      for (size_t j = 0; j <= open.size(); ++j) {
        Disk d = sure;
        for (size_t i = 0; i < j; ++i) apply(d, *open[i]);
        if (!tryState(d, "the first " + std::to_string(j) + " unsynced events")) return checked;
      }
      // Random sectors of the writes not synced, the names changed in order up to a random one.
      if (open.empty()) continue;
      for (int t = 0; t < randomPerCut; ++t) {
        size_t names = 0;
        for (const Event* e : open) names += nameEvent(*e) ? 1 : 0;
        const size_t namesKept = std::uniform_int_distribution<size_t>(0, names)(rng);
        Disk d = sure;
        size_t namesSeen = 0;
        std::string how = "random choice " + std::to_string(t) + " (seed " + std::to_string(seed) + ")";
        for (const Event* e : open) {
          if (nameEvent(*e)) {
            if (namesSeen++ < namesKept) apply(d, *e);
            continue;
          }
          std::vector<bool> keep(std::max<size_t>(sectorsOf(*e), 1));
          for (size_t s = 0; s < keep.size(); ++s) keep[s] = rng() & 1;
          if (e->kind == Event::Truncate) {
            if (keep[0]) apply(d, *e);
          } else {
            apply(d, *e, &keep);
          }
        }
        if (!tryState(d, how)) return checked;
      }
    }
    fs::remove_all(disk);
    return checked;
  }

  Disk start_;
};

// Syncs of each file, by its number; of the folder under 0.
std::map<uint64_t, int> syncsOf(const std::vector<Event>& events) {
  std::map<uint64_t, int> n;
  for (const Event& e : events) {
    if (e.kind == Event::Sync) ++n[e.ino];
    if (e.kind == Event::SyncFolder) ++n[0];
  }
  return n;
}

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
  // One sync of each file written (the journal, three indexes, the table) and of the folder
  // for the journal made now.
  std::map<uint64_t, int> syncs = syncsOf(events);
  EXPECT_EQ(syncs.size(), 6u);
  for (const auto& [ino, n] : syncs) EXPECT_EQ(n, 1) << "file " << ino;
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
// and syncs each file once.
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
  // A chunk ends when its journal is emptied.
  std::map<std::pair<uint64_t, uint64_t>, int> written;  // (file, page) -> writes in this chunk
  std::map<uint64_t, int> synced;
  int chunks = 0;
  for (const Event& e : events) {
    const bool journal = e.path.filename() == ".VIVUZ.DBF.jrn";
    if (journal && e.kind == Event::Truncate) {
      ++chunks;
      for (const auto& [page, n] : written) EXPECT_EQ(n, 1) << "chunk " << chunks << ", page " << page.second;
      for (const auto& [ino, n] : synced) EXPECT_EQ(n, 1) << "chunk " << chunks << ", file " << ino;
      written.clear();
      synced.clear();
    }
    if (e.kind == Event::Sync && !journal) ++synced[e.ino];
    if (e.kind != Event::Write || e.path.extension() != ".NTX") continue;
    for (uint64_t at = e.off / kNtxPageBytes; at * kNtxPageBytes < e.off + e.data.size(); ++at)
      if (at > 0) ++written[{e.ino, at}];  // the header goes twice: marked busy, then whole
  }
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
