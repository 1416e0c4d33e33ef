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

// True when `c` is what the change undone found at `x` (the first original it saved there).
bool originalAt(const Settling& s, const std::vector<std::pair<size_t, std::string>>& data, uint64_t x, char c) {
  size_t first = ~size_t{0};
  char found = 0;
  for (const auto& [idx, bytes] : data) {
    const JournalEntry& e = s.chain.entries[idx];
    if (s.changeOf[idx] != s.tail || idx > first) continue;
    if (e.type != JournalEntry::Bytes && e.type != JournalEntry::IndexHeader) continue;
    if (x < e.off || x >= e.off + bytes.size()) continue;
    first = idx;
    found = bytes[static_cast<size_t>(x - e.off)];
  }
  return first != ~size_t{0} && found == c;
}

// What a part [ps, pe) of a write kept by its check sums (entry `idx`) held when its change was
// done, from `cur` (the bytes of the window at `a`): where a later change of the chain saved
// an original, that original, for the later change may since have written there; elsewhere
// the bytes now. `later` is set where an original was taken. False when a byte of the part
// that no later change saved is missing.
bool heldWhenDone(const Settling& s, size_t idx, uint64_t ps, uint64_t pe, uint64_t a, const std::string& cur,
                  const std::vector<char>& absent, const std::vector<std::pair<size_t, std::string>>& data,
                  std::string& out, std::vector<char>& later) {
  const size_t n = static_cast<size_t>(pe - ps);
  out.assign(cur, static_cast<size_t>(ps - a), n);
  later.assign(n, 0);
  std::vector<size_t> from(n, ~size_t{0});  // the entry whose original was taken
  for (const auto& [oi, bytes] : data) {
    const JournalEntry& o = s.chain.entries[oi];
    if (oi <= idx || s.changeOf[oi] <= s.changeOf[idx]) continue;
    if (o.type != JournalEntry::Bytes && o.type != JournalEntry::IndexHeader) continue;
    for (uint64_t x = std::max(o.off, ps); x < std::min(o.off + bytes.size(), pe); ++x) {
      const size_t i = static_cast<size_t>(x - ps);
      if (oi > from[i]) continue;  // the first original saved after the part was written
      from[i] = oi;
      out[i] = bytes[static_cast<size_t>(x - o.off)];
      later[i] = 1;
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (!later[i] && absent[static_cast<size_t>(ps - a) + i]) return false;
  return true;
}

// What the chain could have left at each byte of [a, b) of a file, against what it holds:
// `cur` the bytes now (`absent` past its end); `ok` set where they are the chain's (or not
// the chain's business); `covered` where the chain wrote or saved anything.
void judge(Settling& s, FilePlan& f, uint64_t a, const std::string& cur, const std::vector<char>& absent,
           std::vector<char>& ok, std::vector<char>& covered, const std::vector<std::pair<size_t, std::string>>& data) {
  const size_t n = cur.size();
  ok.assign(n, 0);
  covered.assign(n, 0);
  // Where the chain puts anything back: what a committed change wrote, or the originals of the
  // change undone. (The originals of a committed change are there to undo it, never used.)
  std::vector<char> putBack(n, 0);
  std::string held;
  std::vector<char> later;
  for (const auto& [idx, bytes] : data) {
    const JournalEntry& e = s.chain.entries[idx];
    const uint64_t from = std::max(e.off, a), to = std::min(s.endOf(e), a + n);
    if (from >= to) continue;
    const bool back = e.type == JournalEntry::Image || e.type == JournalEntry::Sums ? s.committedChange(s.changeOf[idx])
                                                                                     : s.changeOf[idx] == s.tail;
    if (back)
      for (uint64_t x = from; x < to; ++x) putBack[static_cast<size_t>(x - a)] = 1;
    if (e.type == JournalEntry::Sums) {
      // Each part within one sector: the chain's when its sum is the one the write left.
      const uint64_t len = getU64(u(e.data.data()));
      for (uint64_t k = 0, parts = sumParts(e.off, len); k < parts; ++k) {
        const uint64_t ps = std::max(e.off, (e.off / kSector + k) * kSector);
        const uint64_t pe = std::min(e.off + len, (e.off / kSector + k + 1) * kSector);
        if (pe <= a || ps >= a + n) continue;
        bool whole = ps >= a && pe <= a + n;
        for (uint64_t x = ps; whole && x < pe; ++x) whole = !absent[static_cast<size_t>(x - a)];
        const uint64_t sum = getU64(u(e.data.data() + 8 + k * 8));
        bool same = whole && partSum(cur.data() + (ps - a), ps, static_cast<size_t>(pe - ps), f.index) == sum;
        // A later change of the chain wrote over a part of it: the part is the chain's when it
        // held what the write left before that change, and each byte that change saved is
        // judged by that change's own entries.
        bool before = false;
        if (!same && ps >= a && pe <= a + n && heldWhenDone(s, idx, ps, pe, a, cur, absent, data, held, later) &&
            std::find(later.begin(), later.end(), 1) != later.end())
          before = partSum(held.data(), ps, held.size(), f.index) == sum;
        if (before) {
          for (uint64_t x = ps; x < pe; ++x) {
            covered[static_cast<size_t>(x - a)] = 1;
            if (!later[static_cast<size_t>(x - ps)]) ok[static_cast<size_t>(x - a)] = 1;
          }
          continue;
        }
        // A part of the change undone that reaches past the size the undo cuts back to, whose
        // bytes before that size are their originals again: the undo was there, and what lies
        // past that size goes with its cut.
        if (!same && f.undo && s.changeOf[idx] == s.tail && ps < f.undoSize && pe > f.undoSize && ps >= a &&
            f.undoSize <= a + n) {
          same = true;
          for (uint64_t x = ps; same && x < f.undoSize; ++x) same = !absent[x - a] && originalAt(s, data, x, cur[x - a]);
        }
        for (uint64_t x = std::max(ps, a); x < std::min(pe, a + n); ++x) {
          covered[static_cast<size_t>(x - a)] = 1;
          if (same) ok[static_cast<size_t>(x - a)] = 1;
        }
      }
      continue;
    }
    const bool unchecked = e.type == JournalEntry::Bytes && (e.flags & kUnchecked);
    for (uint64_t x = from; x < to; ++x) {
      const size_t i = static_cast<size_t>(x - a);
      covered[i] = 1;
      if (unchecked || (!absent[i] && cur[i] == bytes[static_cast<size_t>(x - e.off)])) ok[i] = 1;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const uint64_t at = a + i;
    // Not written there yet: past what was committed when the chain began (a table's rows past
    // its count were added outside any change, and a power cut may have taken them again).
    if (at >= f.firstFloor && (absent[i] || cur[i] == 0 || (f.table && cur[i] == 0x1A))) ok[i] = 1;
    if (f.index && ntxHeaderFree(at)) ok[i] = 1;
    if (f.table && s.rAll > 0 && at >= s.rAll) ok[i] = 1;  // nobody's committed row
    if (f.table && s.recordLen > 0) {
      // The date of the last change is a stamp, whoever wrote it. A count grown past the one
      // the chain leaves is of rows another program added after the chain's; past the chain's
      // rows, what the chain only saved (to undo a change that is not undone) is theirs.
      if (at >= 1 && at < 4) ok[i] = 1;
      if (s.countGrown && at >= 4 && at < 8) ok[i] = 1;
      if (!putBack[i] && at >= s.headerLen + s.chainCount * s.recordLen) ok[i] = 1;
    }
  }
  // What a cut back to the size before the change would take away is the chain's to take.
  if (f.undo)
    for (size_t i = 0; i < n; ++i)
      if (a + i >= f.undoSize && !absent[i]) covered[i] = 1;
}

// What the chain's changes leave at [a, a + t.size()), over the bytes `t` holds (below).
void targetOf(Settling& s, FilePlan& f, uint64_t a, std::string& t, std::vector<char>& present,
              std::vector<char>& fromUndo, const std::vector<std::pair<size_t, std::string>>& data);

// The bytes the chain leaves at [a, a + t.size()): the committed changes done, the change
// undone put back. `present` tells which of them exist (a cut makes them absent).
void target(Settling& s, FilePlan& f, uint64_t a, std::string& t, std::vector<char>& present,
            std::vector<char>& fromUndo, const std::vector<std::pair<size_t, std::string>>& data) {
  // A count another program made larger (rows added after the chain's) stays, with its date.
  const bool keep = f.table && s.countGrown && a == 0 && t.size() >= 8;
  const std::string now = keep ? t.substr(1, 7) : std::string();
  targetOf(s, f, a, t, present, fromUndo, data);
  if (keep) t.replace(1, 7, now);
}

void targetOf(Settling& s, FilePlan& f, uint64_t a, std::string& t, std::vector<char>& present,
              std::vector<char>& fromUndo, const std::vector<std::pair<size_t, std::string>>& data) {
  const size_t n = t.size();
  fromUndo.assign(n, 0);
  // In the order of the chain.
  std::vector<std::pair<size_t, const std::string*>> order;
  for (const auto& [idx, bytes] : data) order.emplace_back(idx, &bytes);
  std::sort(order.begin(), order.end());
  for (const auto& [idx, bytes] : order) {
    const JournalEntry& e = s.chain.entries[idx];
    const int c = s.changeOf[idx];
    if (!s.committedChange(c) || e.type != JournalEntry::Image) continue;
    for (uint64_t x = std::max(e.off, a); x < std::min(e.off + e.len, a + n); ++x) {
      if (f.table && s.rTarget > 0 && x > s.rTarget) continue;  // rows past the count stay
      t[static_cast<size_t>(x - a)] = (*bytes)[static_cast<size_t>(x - e.off)];
      present[static_cast<size_t>(x - a)] = 1;
    }
  }
  // No change is being written once the chain is put right: an index is not marked so.
  if (f.index && a <= kNtxBusy && a + n > kNtxBusy && a <= kNtxOurMark &&
      t[static_cast<size_t>(kNtxOurMark - a)] == 'V' && t[static_cast<size_t>(kNtxOurMark + 1 - a)] == 'Z')
    t[static_cast<size_t>(kNtxBusy - a)] = 0;
  if (!f.undo) return;
  // The change undone: its originals (the first saved of a place wins), then the cut.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const JournalEntry& e = s.chain.entries[it->first];
    if (s.changeOf[it->first] != s.tail) continue;
    if (e.type != JournalEntry::Bytes && e.type != JournalEntry::IndexHeader) continue;
    std::string bytes = *it->second;
    if (e.type == JournalEntry::IndexHeader && bytes.size() == kNtxPage && a == 0 && n >= kNtxPage) {
      // A version nobody has seen: every station drops the pages it cached of this index.
      auto* b = reinterpret_cast<unsigned char*>(bytes.data());
      const uint16_t now = getU16(reinterpret_cast<const unsigned char*>(t.data()) + 2);
      const uint16_t next = static_cast<uint16_t>(std::max(now, getU16(b + 2)) + 1);
      const bool ours = b[kNtxOurMark] == 'V' && b[kNtxOurMark + 1] == 'Z';
      const bool known = ours && getU16(b + kNtxSeenVersion) == getU16(b + 2);
      putU16(b + 2, next);
      if (ours) {
        b[kNtxBusy] = 0;
        if (known) putU16(b + kNtxSeenVersion, next);
      }
    }
    for (uint64_t x = std::max(e.off, a); x < std::min(e.off + bytes.size(), a + n); ++x) {
      t[static_cast<size_t>(x - a)] = bytes[static_cast<size_t>(x - e.off)];
      present[static_cast<size_t>(x - a)] = 1;
      fromUndo[static_cast<size_t>(x - a)] = 1;
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (a + i >= f.undoSize) present[i] = 0;
}

long rowOf(const Settling& s, uint64_t at) {
  if (at < s.headerLen || s.recordLen == 0) return 0;
  return static_cast<long>((at - s.headerLen) / s.recordLen) + 1;
}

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

// The entries of `f` that reach into [a, b), with their data.
Result dataIn(Settling& s, FilePlan& f, uint64_t a, uint64_t b, std::vector<std::pair<size_t, std::string>>& out) {
  out.clear();
  const uint64_t from = a - std::min(a, f.longest);
  auto it = std::lower_bound(f.ents.begin(), f.ents.end(), from,
                             [&](size_t idx, uint64_t off) { return s.chain.entries[idx].off < off; });
  for (; it != f.ents.end() && s.chain.entries[*it].off < b; ++it) {
    const JournalEntry& e = s.chain.entries[*it];
    const uint64_t end = e.type == JournalEntry::IndexHeader ? kNtxPage : s.endOf(e);
    if (end <= a) continue;
    std::string bytes;
    if (e.type != JournalEntry::Sums) {
      Result r = entryData(s.j, e, bytes);
      if (!r) return r;
    }
    out.emplace_back(*it, std::move(bytes));
  }
  return Result::ok();
}

Result readWindow(FilePlan& f, uint64_t a, uint64_t b, std::string& cur, std::vector<char>& absent) {
  cur.assign(static_cast<size_t>(b - a), '\0');
  absent.assign(cur.size(), 1);
  if (!f.there) return Result::ok();
  size_t got = 0;
  Result r = a < f.sizeNow ? f.file.readSome(a, cur.data(), cur.size(), got) : Result::ok();
  for (size_t i = 0; i < got; ++i) absent[i] = 0;
  return r;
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
  std::vector<char> absent, ok, covered, present, fromUndo;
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
      if (!write) {
        judge(s, f, a, cur, absent, ok, covered, data);
        for (size_t i = 0; i < cur.size(); ++i) {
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
      // (each part a write kept by its check sum stays whole), where anything differs. A table
      // whose header the other program changed (replaced, or counted other rows) gets nothing
      // of the committed changes, only the change undone put back.
      for (size_t i = 0; i < cur.size(); ++i)
        if (f.table && (f.foreignRows.count(rowOf(s, a + i)) || (s.headerForeign && !fromUndo[i]))) {
          t[i] = cur[i];
          present[i] = !absent[i];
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
    if (f.table && s.countGrown) want = std::max<uint64_t>(want, s.headerLen + s.countNow * s.recordLen + 1);
    if (f.table && (s.tableForeign || s.headerForeign)) {
      // Never below a row the other program changed, nor below the rows its header counts.
      const uint64_t last = f.foreignRows.empty() ? 0 : static_cast<uint64_t>(*f.foreignRows.rbegin());
      const uint64_t counted = s.headerForeign ? s.countNow : (s.rTarget - s.headerLen) / std::max<uint32_t>(1, s.recordLen);
      want = std::max<uint64_t>(want, s.headerLen + std::max(last, counted) * s.recordLen + 1);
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

// The table's header as the chain leaves it (for the end of its rows) and the rows any count
// the chain met could have.
Result tableRows(Settling& s) {
  for (FilePlan& f : s.files) {
    if (!f.table || !f.there) continue;
    std::vector<std::pair<size_t, std::string>> data;
    std::string cur, t;
    std::vector<char> absent, present, fromUndo;
    Result r = dataIn(s, f, 0, 32, data);
    if (r) r = readWindow(f, 0, 32, cur, absent);
    if (!r) return r;
    uint64_t most = cur.size() >= 8 && !absent[7] ? getU32(u(cur.data()) + 4) : 0;
    s.countNow = most;
    std::string head = cur;
    for (const auto& [idx, bytes] : data) {
      const JournalEntry& e = s.chain.entries[idx];
      if (e.type == JournalEntry::Sums || e.off > 4 || e.off + bytes.size() < 8) continue;
      most = std::max<uint64_t>(most, getU32(u(bytes.data() + (4 - e.off))));
      if (e.off == 0 && bytes.size() >= 12) head = bytes.substr(0, 32);
    }
    s.rTarget = 0;
    s.countGrown = false;
    t = cur;
    present.assign(t.size(), 0);
    for (size_t i = 0; i < t.size(); ++i) present[i] = !absent[i];
    target(s, f, 0, t, present, fromUndo, data);
    s.headerLen = getU16(u(head.data()) + 8);
    s.recordLen = getU16(u(head.data()) + 10);
    if (s.recordLen == 0) return Result::ok();
    s.rAll = s.headerLen + most * s.recordLen;
    s.rTarget = s.headerLen + static_cast<uint64_t>(getU32(u(t.data()) + 4)) * s.recordLen;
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
      std::vector<char> ok, covered;
      if (!(r = dataIn(s, f, 0, kSector, data)) || !(r = readWindow(f, 0, kSector, cur, absent))) return r;
      judge(s, f, 0, cur, absent, ok, covered, data);
      for (size_t i = 4; i < 8; ++i) s.countGrown = s.countGrown || (covered[i] && !ok[i]);
      if (s.countGrown) s.rTarget = s.headerLen + s.countNow * s.recordLen;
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
      const uint64_t len = getU64(u(e.data.data()));
      for (uint64_t k = 0, parts = sumParts(e.off, len); k < parts; ++k) {
        const uint64_t ps = std::max(e.off, (e.off / kSector + k) * kSector);
        const uint64_t pe = std::min(e.off + len, (e.off / kSector + k + 1) * kSector);
        std::string b(static_cast<size_t>(pe - ps), '\0');
        size_t got = 0;
        if (!f.file.readSome(ps, b.data(), b.size(), got)) continue;
        if (got == b.size() && partSum(b.data(), ps, b.size(), f.index) == getU64(u(e.data.data() + 8 + k * 8))) continue;
        if (!dataIn(s, f, ps, pe, data)) continue;
        // A part written again later in the change is done again from there (or checked there).
        bool later = false;
        for (const auto& [oi, bytes] : data) {
          const JournalEntry& o = s.chain.entries[oi];
          later = later || (oi > idx && s.changeOf[oi] == lastIdx &&
                            (o.type == JournalEntry::Image || o.type == JournalEntry::Sums) &&
                            o.off < pe && s.endOf(o) > ps);
        }
        if (later) continue;
        // What the part held before the change's last write there: what an earlier write of the
        // change left (by its sum), else nothing past the size it found, or its originals.
        bool before = false;
        if (got == b.size()) {
          const uint64_t sum = partSum(b.data(), ps, b.size(), f.index);
          for (const auto& [oi, bytes] : data) {
            const JournalEntry& o = s.chain.entries[oi];
            if (s.changeOf[oi] != lastIdx || o.type != JournalEntry::Sums || oi == idx) continue;
            const uint64_t olen = getU64(u(o.data.data()));
            for (uint64_t m = 0, n = sumParts(o.off, olen); m < n && !before; ++m) {
              const uint64_t qs = std::max(o.off, (o.off / kSector + m) * kSector);
              const uint64_t qe = std::min(o.off + olen, (o.off / kSector + m + 1) * kSector);
              before = qs == ps && qe == pe && getU64(u(o.data.data() + 8 + m * 8)) == sum;
            }
          }
        }
        for (uint64_t x = ps; x < pe && !before; ++x) {
          const size_t i = static_cast<size_t>(x - ps);
          if (x >= std::min(found, f.firstFloor) && (i >= got || b[i] == 0)) {
            before = x + 1 == pe;
            continue;
          }
          bool orig = false;
          for (const auto& [oi, bytes] : data) {
            const JournalEntry& o = s.chain.entries[oi];
            if (s.changeOf[oi] != lastIdx || (o.type != JournalEntry::Bytes && o.type != JournalEntry::IndexHeader)) continue;
            if (x < o.off || x >= o.off + bytes.size()) continue;
            orig = i < got && ((o.flags & kUnchecked) || b[i] == bytes[static_cast<size_t>(x - o.off)]);
            if (orig) break;
          }
          if (!orig) break;
          before = x + 1 == pe;
        }
        if (before) {
          s.tail = lastIdx;  // never on the disk whole: undone
          return;
        }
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
