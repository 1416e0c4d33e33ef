// What is done with the chain of a journal that a writer left: changes committed and not
// applied done again, a change begun and not committed undone, each only where the files
// still hold what the chain could have left there; what another program changed since kept
// and reported (see journal.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/db/journal_settle.h"

namespace vivuz::db::detail {

using namespace settle;

namespace {

// The windows of a file the chain touched: sector-aligned ranges of at most 1 MiB.
std::vector<std::pair<uint64_t, uint64_t>> windowsOf(const Settling& s, const FilePlan& f) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (size_t idx : f.ents) {
    const JournalEntry& e = s.chain.entries[idx];
    const uint64_t end = e.type == JournalEntry::IndexHeader ? kNtxPage : s.endOf(e);
    if (end > e.off) ranges.emplace_back(e.off / kSector * kSector, (end + kSector - 1) / kSector * kSector);
  }
  if (f.undo && f.sizeNow > f.undoSize)
    ranges.emplace_back(f.undoSize / kSector * kSector, (f.sizeNow + kSector - 1) / kSector * kSector);
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<uint64_t, uint64_t>> out;
  for (auto [a, b] : ranges) {
    if (!out.empty() && a <= out.back().second) out.back().second = std::max(out.back().second, b);
    else out.emplace_back(a, b);
  }
  std::vector<std::pair<uint64_t, uint64_t>> split;
  for (auto [a, b] : out)
    for (uint64_t x = a; x < b; x += 1 << 20) split.emplace_back(x, std::min(b, x + (1 << 20)));
  return split;
}

// Marks an index as being changed (our mark in its header's unused tail): whoever opens it is
// told to build it again.
Result markStale(FilePlan& f) {
  if (!f.there || f.sizeNow < kNtxPage) return Result::ok();
  unsigned char tail[3] = {'V', 'Z', 1};
  Result r = f.file.writeAt(kNtxOurMark, tail, 3);
  if (r) f.wrote = true;
  return r;
}

// How a settling goes: `write` false finds only (and fills the views when given).
Result walk(Settling& s, bool write, std::vector<std::tuple<uint64_t, uint64_t, std::shared_ptr<Overlay>>>* views) {
  std::vector<std::pair<size_t, std::string>> data;
  std::string cur, t;
  std::vector<char> absent, ok, covered, held, present, fromUndo;
  for (FilePlan& f : s.files) {
    if (!f.there) continue;
    if (write && f.foreign && !f.table) continue;  // left as the other program left it
    if (write && s.tableForeign && f.index) {
      // The table is not what the chain left: its indexes are built again, and until then
      // nobody follows them.
      Result r = markStale(f);
      if (!r) return r;
      continue;
    }
    std::shared_ptr<Overlay> view = views ? std::make_shared<Overlay>() : nullptr;
    std::vector<std::pair<uint64_t, uint64_t>> windows = windowsOf(s, f);
    bool indexLocked = false;
    if (write && f.index && f.differs) {
      // An index is put right under its lock, marked as being changed first and its header
      // written last, as a writer changes it: a reader of another station waits, or meets the
      // mark and waits for this repair, never a tree half old and half new.
      // (Waited for a while only: a reader of this process may hold it across calls.)
      for (int i = 0; s.lockIndexes && i < 200 && !(indexLocked = f.file.lock(F_WRLCK, kLockBase, 1, false)); ++i)
        ::usleep(5000);
      Result r = markStale(f);
      if (!r) return r;
      std::reverse(windows.begin(), windows.end());
    }
    struct Unlock {
      FilePlan& f;
      bool on;
      ~Unlock() {
        if (on) f.file.unlock(kLockBase, 1);
      }
    } unlock{f, indexLocked};
    for (auto [a, b] : windows) {
      Result r = dataIn(s, f, a, b, data);
      if (r) r = readWindow(f, a, b, cur, absent);
      if (!r) return r;
      if (!write && !views) {
        judge(s, f, a, cur, absent, ok, covered, held, data);
        for (size_t i = 0; i < cur.size(); ++i) {
          if (f.table && held[i] && a + i >= s.rowsEnd(s.chainCount))
            f.heldRows.insert(rowOf(s, a + i));
          if (!covered[i] || ok[i]) continue;
          f.foreign = true;
          if (f.table) f.foreignRows.insert(rowOf(s, a + i));
        }
      }
      t = cur;
      present.assign(cur.size(), 0);
      for (size_t i = 0; i < cur.size(); ++i) present[i] = !absent[i];
      target(s, f, a, t, present, fromUndo, data);
      if (!write && !views) {
        for (size_t i = 0; i < cur.size() && !f.differs; ++i) f.differs = present[i] && (absent[i] || t[i] != cur[i]);
        continue;
      }
      // What the parts the other program did not touch get; written a whole sector at a time
      // (each cell of a write kept by its check sums stays whole), where anything differs. A
      // table whose header the other program changed (replaced, or counted other rows) gets
      // nothing of the committed changes, only the change undone put back, and nothing past the
      // rows it counts now. Rows another program counts past the chain's get nothing at all.
      const uint64_t chainEnd = s.rowsEnd(s.chainCount);
      const uint64_t nowEnd = s.rowsEnd(s.countNow);
      for (size_t i = 0; f.table && i < cur.size(); ++i) {
        const uint64_t at = a + i;
        const long row = rowOf(s, at);
        if (f.foreignRows.count(row) || f.keptRows.count(row) || (s.headerForeign && (!fromUndo[i] || at >= nowEnd)) ||
            (s.keepCount && at >= chainEnd && at < nowEnd)) {
          t[i] = cur[i];
          present[i] = !absent[i];
        }
      }
      auto differs = [&](size_t i) { return present[i] && (absent[i] || t[i] != cur[i]); };
      for (size_t i = 0; i < cur.size();) {
        const size_t sector = static_cast<size_t>(((a + i) / kSector + 1) * kSector - a);
        const size_t to = std::min(sector, cur.size());
        bool any = false;
        for (size_t x = i; x < to && !any; ++x) any = differs(x);
        if (!any) {
          i = to;
          continue;
        }
        // This sector and the differing ones after it, up to the last byte that is there.
        size_t k = to;
        for (;;) {
          const size_t next = std::min(k + static_cast<size_t>(kSector), cur.size());
          bool more = false;
          for (size_t x = k; x < next && !more; ++x) more = differs(x);
          if (!more || next == k) break;
          k = next;
        }
        size_t end = i;
        for (size_t x = i; x < k; ++x)
          if (present[x]) end = x + 1;
        for (size_t x = i; x < end; ++x)
          if (!present[x]) t[x] = absent[x] ? '\0' : cur[x];
        if (views) {
          view->put(a + i, t.data() + i, end - i);
        } else if (end > i) {
          r = f.file.writeAt(a + i, t.data() + i, end - i);
          if (!r) return r;
          f.wrote = true;
        }
        for (size_t x = i; x < end; ++x)
          if (f.table && differs(x)) {
            const long row = rowOf(s, a + x);
            if (row > 0) (fromUndo[x] ? f.rowsUndone : f.rowsRedone).insert(row);
          }
        i = k;
      }
    }
    // Its size after: cut back (a change undone, or one that cut it), where nothing foreign
    // would go with the cut.
    uint64_t want = f.undo ? f.undoSize : f.redoSize;
    if (f.table && s.keepCount) want = std::max<uint64_t>(want, s.rowsEnd(s.countNow) + 1);
    if (f.table && (s.tableForeign || s.headerForeign)) {
      // Never below a row the other program changed or kept, nor below the rows its header
      // counts.
      const uint64_t last = std::max<uint64_t>(f.foreignRows.empty() ? 0 : *f.foreignRows.rbegin(),
                                               f.keptRows.empty() ? 0 : *f.keptRows.rbegin());
      const uint64_t counted = s.headerForeign ? s.countNow : (s.rTarget - s.headerLen) / std::max<uint32_t>(1, s.recordLen);
      want = std::max<uint64_t>(want, s.rowsEnd(std::max(last, counted)) + 1);
      if (!f.undo) want = f.sizeNow;
    }
    const bool cut = want < f.sizeNow && !(f.foreign && !f.table);
    // A table that ends right after its counted rows ends with the end mark there (a new row
    // nobody counted, written over the mark and taken away by the cut, leaves its delete mark).
    char mark = 0x1A;
    size_t got = 0;
    const bool endMark = (write || views) && f.table && s.recordLen && !s.tableForeign && !s.headerForeign &&
                         (cut ? want : f.sizeNow) == s.rTarget + 1 && f.file.readSome(s.rTarget, &mark, 1, got) &&
                         got == 1 && mark != 0x1A;
    if (views) {
      uint64_t size = cut ? want : f.sizeNow;
      for (const auto& [off, run] : view->runs) size = std::max<uint64_t>(size, off + run.len);
      view->size = size;
      if (cut) view->cut(want);
      if (endMark) view->put(s.rTarget, "\x1A", 1);
      views->emplace_back(f.file.dev(), f.file.ino(), std::move(view));
    } else if (write && (cut || endMark)) {
      if (endMark) {
        Result r = f.file.writeAt(s.rTarget, "\x1A", 1);
        if (!r) return r;
      }
      // Cut once every byte written here is on the disk (see settleChain).
      if (cut) f.cutTo = want;
      f.wrote = true;
    }
  }
  return Result::ok();
}

// Builds the plans of the files the chain names (their entries, sizes, the change to undo).
Result plan(Settling& s, const fs::path& journal, bool needWrite, bool* readOnly) {
  const fs::path folder = journal.parent_path();
  const JournalChain& c = s.chain;
  s.changeOf.assign(c.entries.size(), -1);
  for (size_t k = 0; k < c.changes.size(); ++k)
    for (size_t i = c.changes[k].first; i < c.changes[k].end; ++i) s.changeOf[i] = static_cast<int>(k);
  if (!c.changes.empty() && !c.changes.back().committed) s.tail = static_cast<int>(c.changes.size() - 1);
  if (c.older) s.tail = c.changes.empty() ? -1 : 0;
  const std::string tableName = tableOf(journal).filename().string();
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const JournalEntry& e = c.entries[i];
    if (e.type == JournalEntry::Rename || s.changeOf[i] < 0) continue;
    auto [it, added] = at.try_emplace(e.name, s.files.size());
    if (added) {
      s.files.emplace_back();
      s.files.back().name = e.name;
      s.files.back().firstSize = ~0ull;
    }
    FilePlan& f = s.files[it->second];
    switch (e.type) {
      case JournalEntry::Size:
        if (f.firstSize == ~0ull) {
          f.firstSize = e.off;
          f.firstFloor = e.data.size() >= 8 ? std::min(getU64(u(e.data.data())), e.off) : e.off;
        }
        f.bound = std::max(f.bound, e.off);
        break;
      case JournalEntry::IndexHeader: f.index = true; [[fallthrough]];
      case JournalEntry::Bytes:
      case JournalEntry::Image:
      case JournalEntry::Sums:
        f.ents.push_back(i);
        f.longest = std::max(f.longest, (e.type == JournalEntry::IndexHeader ? kNtxPage : s.endOf(e)) - e.off);
        f.bound = std::max(f.bound, s.endOf(e));
        break;
      case JournalEntry::Extent: f.bound = std::max(f.bound, e.off); break;
      default: break;
    }
  }
  for (FilePlan& f : s.files) {
    if (f.firstSize == ~0ull) f.firstSize = 0;
    std::sort(f.ents.begin(), f.ents.end(), [&](size_t a, size_t b) {
      return c.entries[a].off != c.entries[b].off ? c.entries[a].off < c.entries[b].off : a < b;
    });
    f.table = sameName(f.name, tableName);
    Result r = f.file.open(folder / f.name, needWrite);
    if (r.status == Status::Missing) continue;  // nothing to put back into it
    if (!r) {
      if (readOnly && mayNotWrite(folder / f.name)) {
        *readOnly = true;
        return Result::ok();
      }
      return r;
    }
    f.there = true;
    if (!(r = f.file.size(f.sizeNow))) return r;
  }
  return Result::ok();
}

// The sizes the files get: cut back to what the change undone found (for the files it met),
// else as the committed changes leave them.
void sizes(Settling& s) {
  const JournalChain& c = s.chain;
  for (FilePlan& f : s.files) {
    f.undo = false;
    f.redoSize = f.firstSize;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const JournalEntry& e = c.entries[i];
      if (e.name != f.name) continue;
      if (s.changeOf[i] == s.tail && s.tail >= 0) {
        if (e.type == JournalEntry::Size && !f.undo) {
          f.undo = true;
          f.undoSize = e.off;
        }
        continue;
      }
      if (!s.committedChange(s.changeOf[i])) continue;
      if (e.type == JournalEntry::Image || e.type == JournalEntry::Sums) f.redoSize = std::max(f.redoSize, s.endOf(e));
      else if (e.type == JournalEntry::Extent) f.redoSize = std::max(f.redoSize, e.off);
      else if (e.type == JournalEntry::CutTo) f.redoSize = e.off;
    }
  }
}

// The table's header as the chain leaves it (for the end of its rows), the count the chain
// leaves and the one the table has now.
Result tableRows(Settling& s) {
  for (FilePlan& f : s.files) {
    if (!f.table || !f.there) continue;
    std::vector<std::pair<size_t, std::string>> data;
    std::string cur, t;
    std::vector<char> absent, present, fromUndo;
    Result r = dataIn(s, f, 0, 32, data);
    if (r) r = readWindow(f, 0, 32, cur, absent);
    if (!r) return r;
    s.countNow = cur.size() >= 8 && !absent[7] ? getU32(u(cur.data()) + 4) : 0;
    std::string head = cur;
    for (const auto& [idx, bytes] : data) {
      const JournalEntry& e = s.chain.entries[idx];
      if (e.type != JournalEntry::Sums && e.off == 0 && bytes.size() >= 12) head = bytes.substr(0, 32);
    }
    s.rTarget = 0;
    s.countGrown = s.keepCount = false;
    t = cur;
    present.assign(t.size(), 0);
    for (size_t i = 0; i < t.size(); ++i) present[i] = !absent[i];
    target(s, f, 0, t, present, fromUndo, data);
    s.headerLen = getU16(u(head.data()) + 8);
    s.recordLen = getU16(u(head.data()) + 10);
    if (s.recordLen == 0) return Result::ok();
    s.rTarget = s.rowsEnd(getU32(u(t.data()) + 4));
    // The count the chain leaves: the one it found first, as its changes leave it.
    t = cur;
    for (size_t i = 0; i < t.size(); ++i) present[i] = !absent[i];
    size_t first = ~size_t{0};
    for (const auto& [idx, bytes] : data) {
      const JournalEntry& e = s.chain.entries[idx];
      if (e.type != JournalEntry::Bytes || e.off > 4 || e.off + bytes.size() < 8 || idx > first) continue;
      first = idx;
      t.replace(4, 4, bytes, static_cast<size_t>(4 - e.off), 4);
    }
    target(s, f, 0, t, present, fromUndo, data);
    s.chainCount = getU32(u(t.data()) + 4);
    if (s.countNow > s.chainCount) {
      // Larger, and no count the chain wrote or found (judged as any other bytes): another
      // program counted rows after the chain's. Then it keeps its count, and its rows.
      std::vector<char> ok, covered, held;
      if (!(r = dataIn(s, f, 0, kSector, data)) || !(r = readWindow(f, 0, kSector, cur, absent))) return r;
      judge(s, f, 0, cur, absent, ok, covered, held, data);
      for (size_t i = 4; i < 8; ++i) s.countGrown = s.countGrown || (covered[i] && !ok[i]);
      if (s.countGrown) {
        s.keepCount = true;
        s.rTarget = s.rowsEnd(s.countNow);
      }
    }
    // Its fields, for the card numbers of the rows told about.
    std::string whole(s.headerLen, '\0');
    size_t got = 0;
    if (f.file.readSome(0, whole.data(), whole.size(), got) && got == whole.size())
      s.layoutKnown = parseDbfHeader(whole, s.headerLen + static_cast<uint64_t>(getU32(u(whole.data()) + 4)) * s.recordLen,
                                     f.file.path(), s.layout)
                          .isOk();
  }
  return Result::ok();
}

// Rows the header counts past the chain's (the count of another program, or the one the change
// undone wrote): past the last of them that holds what the change undone wrote, where another
// program counted more rows, its own new rows; below that, rows it changed. Where it counted
// more rows or changed any, the count found stays, and the rows of the change undone among them
// stay too (told about: the user did not see them added).
void rowsPastTheChain(Settling& s) {
  if (s.countNow <= s.chainCount || s.recordLen == 0) return;
  const long lo = static_cast<long>(s.chainCount) + 1, hi = static_cast<long>(s.countNow);
  for (FilePlan& f : s.files) {
    if (!f.table || !f.there) continue;
    auto in = [&](long r) { return r >= lo && r <= hi && !f.foreignRows.count(r); };
    long lastHeld = 0;
    for (long r : f.heldRows)
      if (in(r)) lastHeld = std::max(lastHeld, r);
    if (s.countGrown)
      for (auto it = f.foreignRows.lower_bound(std::max(lastHeld + 1, lo)); it != f.foreignRows.end() && *it <= hi;)
        it = f.foreignRows.erase(it);
    const auto changed = f.foreignRows.lower_bound(lo);
    if (s.countGrown || (changed != f.foreignRows.end() && *changed <= hi)) {
      s.keepCount = true;
      s.rTarget = s.rowsEnd(s.countNow);
      for (long r : f.heldRows)
        if (in(r)) f.keptRows.insert(r);
      for (auto it = changed; it != f.foreignRows.end() && *it <= hi; ++it) f.keptRows.insert(*it);
    }
    f.foreign = !f.foreignRows.empty() || !f.keptRows.empty();
  }
}

// The last committed change is torn when a part of it that was written in place before its
// commit (kept by its check sums) is not on the disk: the power went before its sync ended.
// Then it was never committed, and it is undone.
void findTorn(Settling& s) {
  if (s.tail >= 0 || s.chain.changes.empty() || !s.chain.changes.back().committed) return;
  const JournalChange& last = s.chain.changes.back();
  const int lastIdx = static_cast<int>(s.chain.changes.size() - 1);
  std::vector<std::pair<size_t, std::string>> data;
  for (FilePlan& f : s.files) {
    if (!f.there) continue;
    uint64_t found = ~0ull;
    for (size_t i = last.first; i < last.end; ++i)
      if (s.chain.entries[i].type == JournalEntry::Size && s.chain.entries[i].name == f.name && found == ~0ull)
        found = s.chain.entries[i].off;
    for (size_t idx : f.ents) {
      const JournalEntry& e = s.chain.entries[idx];
      if (s.changeOf[idx] != lastIdx || e.type != JournalEntry::Sums) continue;
      bool torn = false;
      cellsOf(e).each(e.off, getU64(u(e.data.data())), [&](uint64_t k, uint64_t ps, uint64_t pe) {
        if (torn) return;
        std::string b(static_cast<size_t>(pe - ps), '\0');
        size_t got = 0;
        if (!f.file.readSome(ps, b.data(), b.size(), got)) return;
        if (got == b.size() && partSum(b.data(), ps, b.size(), f.index) == cellSum(e, k)) return;
        if (!dataIn(s, f, ps, pe, data)) return;
        // A part written again later in the change is done again from there (or checked there).
        bool later = false;
        for (const auto& [oi, bytes] : data) {
          const JournalEntry& o = s.chain.entries[oi];
          later = later || (oi > idx && s.changeOf[oi] == lastIdx &&
                            (o.type == JournalEntry::Image || o.type == JournalEntry::Sums) &&
                            o.off < pe && s.endOf(o) > ps);
        }
        if (later) return;
        // What the cell held before the change's last write there, byte by byte: what another
        // write of the change left (a cell of it that holds its sum; the end mark of a batch of
        // rows the next batch was to write over), else nothing past the size it found, or its
        // original.
        std::vector<char> left(b.size(), 0);
        for (const auto& [oi, bytes] : data) {
          const JournalEntry& o = s.chain.entries[oi];
          if (s.changeOf[oi] != lastIdx || o.type != JournalEntry::Sums || oi == idx) continue;
          cellsOf(o).each(o.off, getU64(u(o.data.data())), [&](uint64_t m, uint64_t qs, uint64_t qe) {
            if (qe <= ps || qs >= pe) return;
            std::string q(static_cast<size_t>(qe - qs), '\0');
            size_t n = 0;
            if (!f.file.readSome(qs, q.data(), q.size(), n) || n != q.size() ||
                partSum(q.data(), qs, q.size(), f.index) != cellSum(o, m))
              return;
            for (uint64_t x = std::max(qs, ps); x < std::min(qe, pe); ++x) left[static_cast<size_t>(x - ps)] = 1;
          });
        }
        bool before = true;
        for (uint64_t x = ps; x < pe && before; ++x) {
          const size_t i = static_cast<size_t>(x - ps);
          if (left[i] || (x >= std::min(found, f.firstFloor) && (i >= got || b[i] == 0))) continue;
          bool orig = false;
          for (const auto& [oi, bytes] : data) {
            const JournalEntry& o = s.chain.entries[oi];
            if (s.changeOf[oi] != lastIdx || (o.type != JournalEntry::Bytes && o.type != JournalEntry::IndexHeader)) continue;
            if (x < o.off || x >= o.off + bytes.size()) continue;
            orig = i < got && ((o.flags & kUnchecked) || b[i] == bytes[static_cast<size_t>(x - o.off)]);
            if (orig) break;
          }
          before = orig;
        }
        torn = before;
      });
      if (torn) {
        s.tail = lastIdx;  // never on the disk whole: undone
        return;
      }
    }
  }
}

}  // namespace

Result syncNamed(const fs::path& journal, const JournalChain& chain) {
  const fs::path folder = journal.parent_path();
  std::set<std::string> names;
  for (const std::string& n : chain.named)
    if (plainName(n)) names.insert(n);
  for (const JournalEntry& e : chain.entries)
    if (plainName(e.name) && e.type != JournalEntry::Rename) names.insert(e.name);
  std::vector<OsFile> files;
  files.reserve(names.size());
  for (const std::string& n : names) {
    OsFile f;
    if (f.open(folder / n, false)) files.push_back(std::move(f));
  }
  std::vector<OsFile*> all;
  for (OsFile& f : files) all.push_back(&f);
  return syncAll(all);
}

Result checkpoint(OsFile& j, const fs::path& journal, JournalChain& chain) {
  Result r = syncNamed(journal, chain);
  return r ? startChain(j, chain) : r;
}

Result startChain(OsFile& j, JournalChain& chain) {
  Result r = Result::ok();
  // The chain it replaces (anything past the head, or a journal of an older form) is written
  // over by the next piece: the new head is on the disk first, so that a cut in the next
  // round never leaves the old head in front of a part of the old chain.
  const bool behind = chain.end > kSector || chain.older;
  chain = JournalChain{};
  chain.salt = newSalt();
  const std::string head = makePiece(chain.salt, 0, kHeadPiece, {});
  if (!(r = j.writeAt(0, head.data(), head.size()))) return r;
  if (behind && !(r = j.sync())) return r;
  chain.head = true;
  chain.nextSeq = 1;
  chain.end = head.size();
  return r;
}

Result settleChain(OsFile& j, const fs::path& journal, JournalChain& chain, SettleMode mode, bool* readOnly,
                   bool* found) {
  if (readOnly) *readOnly = false;
  if (found) *found = false;
  const fs::path folder = journal.parent_path();
  if (!chain.needsSettling() && (mode != SettleMode::Everything || !chain.hasChanges())) return Result::ok();
  if (found) *found = true;
  std::string why = chain.damage.empty() ? validate(chain, journal) : chain.damage;
  bool renames = false;
  for (const JournalChange& c : chain.changes) renames = renames || c.renames;
  if (why.empty() && renames && chain.older) why = "dnevnik starijeg oblika navodi zamene datoteka";
  if (!why.empty()) {
    if (readOnly && mayNotWrite(folder)) {
      *readOnly = true;
      return Result::ok();
    }
    std::string kept;
    Result r = keepAside(j, journal, chain.older ? std::min<uint64_t>(chain.bytes + (1 << 20), 2ull << 30) : chain.end, kept);
    notice(Status::Damaged, tableOf(journal),
           "Dnevnik izmena tabele " + fileName(tableOf(journal)) + " ne može da se primeni (" + why +
               "): datoteke nisu menjane." + (r ? " Dnevnik je sačuvan u " + kept + "." : std::string()));
    return checkpoint(j, journal, chain);
  }
  if (renames) return completeRenames(j, journal, chain, true, readOnly);
  Settling s(j, chain);
  s.lockIndexes = mode != SettleMode::OwnChange;
  Result r = plan(s, journal, true, readOnly);
  if (!r || (readOnly && *readOnly)) return r;
  findTorn(s);
  sizes(s);
  if (!(r = tableRows(s)) || !(r = walk(s, false, nullptr))) return r;
  rowsPastTheChain(s);
  bool foreign = false;
  for (const FilePlan& f : s.files) {
    foreign = foreign || f.foreign;
    if (f.table) {
      s.tableForeign = f.foreign;
      s.headerForeign = f.foreignRows.count(0) > 0;
    }
  }
  if (!(r = walk(s, true, nullptr))) return r;
  std::vector<OsFile*> wrote;
  for (FilePlan& f : s.files)
    if (f.wrote) wrote.push_back(&f.file);
  if (!(r = syncAll(wrote))) return r;
  // The cuts come after the bytes before them are on the disk: a part of a write that reaches
  // past the size a file is cut back to then holds, whatever the power leaves, either what
  // the write left or the originals before that size (see judge).
  for (FilePlan& f : s.files)
    if (f.cutTo != ~0ull && !(r = f.file.truncate(f.cutTo))) return r;
  if (foreign) {
    std::string kept;
    if (!keepAside(j, journal, chain.end, kept)) kept.clear();
    tellForeign(s, journal, kept);
  }
  return checkpoint(j, journal, chain);
}

Result viewSettled(const fs::path& journal) {
  OsFile j;
  Result r = j.open(journal, false, false);
  if (r.status == Status::Missing) return Result::ok();
  if (!r) return r;
  JournalChain chain;
  if (!(r = readChain(j, chain))) return r;
  dropViews(journal);
  bool renames = false;
  for (const JournalChange& c : chain.changes) renames = renames || c.renames;
  if (!chain.needsSettling() || renames || !chain.damage.empty() || !validate(chain, journal).empty())
    return Result::ok();  // the files as they are
  Settling s(j, chain);
  if (!(r = plan(s, journal, false, nullptr))) return r;
  findTorn(s);
  sizes(s);
  if (!(r = tableRows(s)) || !(r = walk(s, false, nullptr))) return r;
  rowsPastTheChain(s);
  std::vector<std::string> differ;
  for (const FilePlan& f : s.files)
    if (f.foreign) differ.push_back(f.name);
  if (!differ.empty()) {
    const fs::path table = tableOf(journal);
    notice(Status::Damaged, table,
           "Tabela " + fileName(table) + ": prekinuta izmena ne odgovara datotekama " + joined(differ) +
               " (u međuvremenu ih je menjao drugi program)");
    return Result::ok();
  }
  std::vector<std::tuple<uint64_t, uint64_t, std::shared_ptr<Overlay>>> views;
  if (!(r = walk(s, false, &views))) return r;
  setViews(journal, std::move(views));
  return Result::ok();
}

}  // namespace vivuz::db::detail
