#pragma once
// Power cuts. The writes, syncs and renames of a change are recorded through the engine's file
// layer; then, for every point where the power may go, the folder is rebuilt as a disk may
// hold it afterwards: what was synced (a file's bytes by its sync, its name by a sync of the
// folder), and of the rest every prefix in the order it was done and a few hundred random
// choices of whole 512-byte sectors (seeded, so that a failure repeats). Each such folder,
// opened by the engine somewhere else, must hold one of the states allowed, every index
// listing exactly its rows.
#include <sys/stat.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "crash_fixture.h"
#include "cut_ops.h"
#include "platform/db/journal.h"
#include "platform/db/os_file.h"
#include "platform/db/workarea.h"
#include "testing/base/scripted_services.h"

namespace dbtest {

namespace detail = vivuz::db::detail;
using Event = detail::FileEvent;

// What a disk holds of a folder: the bytes of each file (by its number) and the names.
struct Disk {
  std::map<uint64_t, std::string> files;
  std::map<std::string, uint64_t> names;
};

inline bool dataEvent(const Event& e) { return e.kind == Event::Write || e.kind == Event::Truncate; }
inline bool nameEvent(const Event& e) {
  return e.kind == Event::Create || e.kind == Event::Rename || e.kind == Event::Remove;
}

constexpr uint64_t kSector = 512;
constexpr uint64_t kNtxPageBytes = 1024;

// Takes `e` onto `d`; for a write, `keep` (when given) chooses which of its sectors land.
inline void apply(Disk& d, const Event& e, const std::vector<bool>* keep = nullptr) {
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

inline size_t sectorsOf(const Event& e) {
  if (e.kind != Event::Write || e.data.empty()) return 0;
  return (e.off + e.data.size() - 1) / kSector - e.off / kSector + 1;
}

// What everyCut asks of each state beyond its rows and indexes.
struct CutChecks {
  // The number of events recorded when each change in turn returned to its caller (see
  // recordChanges); allowed[i + 1] is the state after change i. A state cut at or after the
  // mark of change i must hold that state or a later one: a change that returned stays.
  std::vector<size_t> marks;
  // No error box may be shown while the state is opened: a table that is right raises no alarm.
  bool noBox = false;
  // Random states tried over all the cuts together (besides every prefix).
  int randomStates = 300;
  // Prefixes of the unsynced events tried at each cut, spread evenly, the first and the last
  // among them (0: every one).
  size_t prefixesPerCut = 0;
  // Each state opened in the boot the change was made in, as when the machine that holds the
  // folder lost power and the station did not (else: in another boot).
  bool sameBoot = false;
};

class PowerCut : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    detail::setFileSyncs(false);  // the disk is the model's; the real one need not wait
    ASSERT_TRUE(makeHunters(startRows()));
    snapshot();
  }
  void TearDown() override {
    detail::setBootIdForTests("");
    detail::setFileRecorder({});
    detail::setFileSyncs(true);
    DbTest::TearDown();
  }

  // Takes the files of the folder as the disk holds them before the change.
  void snapshot() {
    start_ = Disk{};
    for (const auto& e : fs::directory_iterator(dir.path())) {
      struct stat st {};
      ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
      start_.names[e.path().filename().string()] = st.st_ino;
      start_.files[st.st_ino] = readFile(e.path());
    }
  }

  // Runs `change` (which opens what it needs first and calls `record` when the change begins),
  // keeping every event of the folder from then on.
  std::vector<Event> recordChange(const std::function<bool(const std::function<void()>&)>& change) {
    return recordChanges([&](const std::function<void()>& record, const std::function<void()>&) { return change(record); },
                         nullptr);
  }

  // The same for several changes in a row: `change` calls `mark` each time a change returned
  // to it, and `marks` gets the number of events recorded by then.
  std::vector<Event> recordChanges(
      const std::function<bool(const std::function<void()>&, const std::function<void()>&)>& change,
      std::vector<size_t>* marks) {
    std::vector<Event> events;
    const fs::path folder = dir.path();
    auto record = [&] {
      detail::setFileRecorder([&, folder](const Event& e) {
        const fs::path at = e.kind == Event::SyncFolder ? e.path : e.path.parent_path();
        if (at == folder) events.push_back(e);
      });
    };
    auto mark = [&] {
      if (marks) marks->push_back(events.size());
    };
    EXPECT_TRUE(change(record, mark));
    detail::setFileRecorder({});
    db::closeAll();
    return events;
  }

  // Calls `visit` with each state a power cut may leave of `events` (what was synced, and of
  // the rest every prefix in order and random choices of whole sectors), the number of events
  // done before the cut and of the changes returned by then (see CutChecks::marks); stops
  // when it returns false.
  using Visit = std::function<bool(const Disk&, size_t cut, size_t returned, const std::string& how)>;
  void forEachCut(const std::vector<Event>& events, unsigned seed, const CutChecks& more, const Visit& visit) {
    std::mt19937 rng(seed);
    const size_t cuts = events.size() + 1;
    const size_t total = static_cast<size_t>(more.randomStates);
    const int randomPerCut = static_cast<int>((total + cuts - 1) / cuts);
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
      // The changes that had returned before the cut.
      size_t returned = 0;
      while (returned < more.marks.size() && more.marks[returned] <= k) ++returned;
      // Every prefix of what was not synced yet (or as many as asked, spread evenly).
      const size_t step = more.prefixesPerCut ? std::max<size_t>(1, (open.size() + 1) / more.prefixesPerCut) : 1;
      for (size_t j = 0; j <= open.size(); j += (j + step > open.size() && j < open.size()) ? open.size() - j : step) {
        Disk d = sure;
        for (size_t i = 0; i < j; ++i) apply(d, *open[i]);
        if (!visit(d, k, returned, "the first " + std::to_string(j) + " unsynced events")) return;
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
        if (!visit(d, k, returned, how)) return;
      }
    }
  }

  // Puts the files of `d` in `folder` (made anew).
  static void putDisk(const fs::path& folder, const Disk& d) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, ino] : d.names) writeFile(folder / name, d.files.at(ino));
  }

  // Every state a power cut may leave of `events`, checked; the number of states checked.
  int everyCut(const std::vector<Event>& events, const std::vector<State>& allowed, bool newIndex, unsigned seed,
               const CutChecks& more = {}) {
    std::set<size_t> seen;
    const fs::path disk = dir.path().parent_path() / (dir.path().filename().string() + "-disk");
    int checked = 0;
    bool ok = true;
    // Each state is opened as after the power came back: in another boot of the system, or in
    // the same one when the folder lies on another machine.
    detail::setBootIdForTests(more.sameBoot ? std::string() : std::string(16, 'B'));
    forEachCut(events, seed, more, [&](const Disk& d, size_t k, size_t returned, const std::string& how) {
      // Only the states after the changes that had returned before the cut remain.
      const std::vector<State> left(allowed.begin() + static_cast<long>(std::min(returned, allowed.size())),
                                    allowed.end());
      std::string all;
      for (const auto& [name, ino] : d.names) all += name + '\0' + d.files.at(ino) + '\0';
      if (!seen.insert(std::hash<std::string>()(all) ^ returned).second) return true;
      putDisk(disk, d);
      ++checked;
      std::string fault;
      if (more.noBox) {
        vivuz::ScopedScriptedServices shown;
        fault = checkWhole(disk, left, newIndex);
        std::string boxes;
        for (const auto& c : shown->calls)
          if (c.kind == "error") boxes += "[" + c.title + " | " + c.text + "] ";
        if (fault.empty() && !boxes.empty()) fault = "an error box was shown: " + boxes;
      } else {
        fault = checkWhole(disk, left, newIndex);
      }
      if (!fault.empty() && !more.marks.empty()) fault = said(disk, allowed, newIndex, returned, fault);
      EXPECT_EQ(fault, "") << "power cut after event " << k << " of " << events.size() << ", " << how;
      ok = fault.empty();
      return ok;
    });
    if (ok) fs::remove_all(disk);
    return checked;
  }

  // A fault of a state checked against changes that returned, told in few words: which
  // state the folder holds instead (the rows of a whole table are too many to read).
  static std::string said(const fs::path& disk, const std::vector<State>& allowed, bool newIndex, size_t returned,
                          const std::string& fault) {
    for (size_t i = 0; i < allowed.size(); ++i)
      if (checkWhole(disk, {allowed[i]}, newIndex).empty())
        return i < returned ? "the folder holds the state after " + std::to_string(i) + " of the changes, but " +
                                  std::to_string(returned) + " had returned before the cut"
                            : fault;  // rows right, the alarm or an index wrong
    return briefly(fault);
  }

  Disk start_;
};

// 1,300 new rows in exclusive use, committed at once (more than 64 KiB: written in place
// before their commit, known to the journal by their check sums), `record` called when the
// table is open; and the rows after it.
inline bool appendManyNewRows(const std::function<void()>& record) {
  db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
  if (!w) return false;
  record();
  for (int i = 0; i < 1300; ++i)
    if (!w->appendBlank() || !w->put("KARTON", std::to_string(3000 + i)) || !w->put("IME", "Novi " + std::to_string(i)))
      return false;
  return w->commit().isOk();
}
inline State withManyNewRows() {
  State s = startRows();
  for (int i = 0; i < 1300; ++i) s.push_back({std::to_string(3000 + i), pad("Novi " + std::to_string(i), 30), "  ", "  ", false});
  return s;
}

// Syncs of each file, by its number; of the folder under 0.
inline std::map<uint64_t, int> syncsOf(const std::vector<Event>& events) {
  std::map<uint64_t, int> n;
  for (const Event& e : events) {
    if (e.kind == Event::Sync) ++n[e.ino];
    if (e.kind == Event::SyncFolder) ++n[0];
  }
  return n;
}

}  // namespace dbtest
