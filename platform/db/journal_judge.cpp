// What the chain could have left in a file, against what it holds, and what it leaves there:
// the judging and the target of a settling (see journal.h).
#include <algorithm>

#include "platform/db/journal_settle.h"

namespace vivuz::db::detail::settle {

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

// What the chain's changes leave at [a, a + t.size()), over the bytes `t` holds (see target).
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

}  // namespace

void judge(Settling& s, FilePlan& f, uint64_t a, const std::string& cur, const std::vector<char>& absent,
           std::vector<char>& ok, std::vector<char>& covered, std::vector<char>& held,
           const std::vector<std::pair<size_t, std::string>>& data) {
  const size_t n = cur.size();
  ok.assign(n, 0);
  covered.assign(n, 0);
  held.assign(n, 0);
  std::vector<char> tailWrote(n, 0);  // a write of the change undone reaches it
  // The last entry that reaches each byte, and whether it is a write in place of a committed
  // change: nothing of that is ever written again (it was on the disk with its commit piece;
  // one cut in that round is the change undone, see findTorn), so what another program wrote
  // there since is not held against the chain.
  std::vector<uint32_t> last(n, 0);
  std::vector<char> inPlace(n, 0);
  for (const auto& [idx, bytes] : data) {
    const JournalEntry& e = s.chain.entries[idx];
    const uint64_t from = std::max(e.off, a), to = std::min(s.endOf(e), a + n);
    if (from >= to) continue;
    const bool undone = s.changeOf[idx] == s.tail;
    const bool write = e.type == JournalEntry::Image || e.type == JournalEntry::Sums;
    for (uint64_t x = from; x < to; ++x) {
      const size_t i = static_cast<size_t>(x - a);
      covered[i] = 1;
      if (undone && write) tailWrote[i] = 1;
      if (idx + 1 > last[i]) {
        last[i] = static_cast<uint32_t>(idx + 1);
        inPlace[i] = e.type == JournalEntry::Sums && s.committedChange(s.changeOf[idx]);
      }
    }
    if (e.type == JournalEntry::Sums) {
      // Judged a cell at a time: the chain's when the cell's sum is the one its write left (a
      // cell two writes reached is the chain's by either).
      const uint64_t len = getU64(u(e.data.data()));
      cellsOf(e).each(e.off, len, [&](uint64_t k, uint64_t ps, uint64_t pe) {
        if (pe <= a || ps >= a + n) return;
        bool whole = ps >= a && pe <= a + n;
        for (uint64_t x = ps; whole && x < pe; ++x) whole = !absent[static_cast<size_t>(x - a)];
        bool same = whole && partSum(cur.data() + (ps - a), ps, static_cast<size_t>(pe - ps), f.index) == cellSum(e, k);
        const bool wrote = same;
        // A cell that reaches past the size the undo cuts back to, whose bytes before that
        // size are their originals again: the undo was there, and what lies past that size
        // goes with its cut.
        if (!same && f.undo && ps < f.undoSize && pe > f.undoSize && ps >= a && f.undoSize <= a + n) {
          same = true;
          for (uint64_t x = ps; same && x < f.undoSize; ++x) same = !absent[x - a] && originalAt(s, data, x, cur[x - a]);
        }
        for (uint64_t x = std::max(ps, a); x < std::min(pe, a + n); ++x) {
          if (same) ok[static_cast<size_t>(x - a)] = 1;
          if (wrote && undone) held[static_cast<size_t>(x - a)] = 1;
        }
      });
      continue;
    }
    const bool unchecked = e.type == JournalEntry::Bytes && (e.flags & kUnchecked);
    for (uint64_t x = from; x < to; ++x) {
      const size_t i = static_cast<size_t>(x - a);
      if (unchecked || (!absent[i] && cur[i] == bytes[static_cast<size_t>(x - e.off)])) {
        ok[i] = 1;
        if (undone && e.type == JournalEntry::Image) held[i] = 1;
      }
    }
  }
  const uint64_t chainEnd = s.rowsEnd(s.chainCount), nowEnd = s.rowsEnd(s.countNow);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t at = a + i;
    // Not written there yet: past what was committed when the chain began (a table's rows past
    // its count were added outside any change, and a power cut may have taken them again).
    if (at >= f.firstFloor && (absent[i] || cur[i] == 0 || (f.table && cur[i] == 0x1A))) ok[i] = 1;
    if (f.index && ntxHeaderFree(at)) ok[i] = 1;
    if (inPlace[i]) ok[i] = 1;
    if (f.table && s.recordLen > 0) {
      // The date of the last change is a stamp, whoever wrote it. A count grown past the one
      // the chain leaves is of rows another program added after the chain's.
      if (at >= 1 && at < 4) ok[i] = 1;
      if (s.countGrown && at >= 4 && at < 8) ok[i] = 1;
      // Rows counted neither by the chain nor by the header now are nobody's committed rows.
      // Rows the header counts past the chain's hold nothing of the chain but what the change
      // undone wrote (its rows, which another program may have come to count): what the chain
      // saved there, and the end mark a committed change wrote there, it neither puts back nor
      // holds against them.
      if (at >= std::max(chainEnd, nowEnd) || (at >= chainEnd && !tailWrote[i])) ok[i] = 1;
    }
  }
  // What a cut back to the size before the change would take away is the chain's to take.
  if (f.undo)
    for (size_t i = 0; i < n; ++i)
      if (a + i >= f.undoSize && !absent[i]) covered[i] = 1;
}

void target(Settling& s, FilePlan& f, uint64_t a, std::string& t, std::vector<char>& present,
            std::vector<char>& fromUndo, const std::vector<std::pair<size_t, std::string>>& data) {
  // A count another program made larger (rows added after the chain's), or one that counts rows
  // it changed past the chain's, stays, with its date.
  const bool keep = f.table && s.keepCount && a == 0 && t.size() >= 8;
  const std::string now = keep ? t.substr(1, 7) : std::string();
  targetOf(s, f, a, t, present, fromUndo, data);
  if (keep) t.replace(1, 7, now);
}

long rowOf(const Settling& s, uint64_t at) {
  if (at < s.headerLen || s.recordLen == 0) return 0;
  return static_cast<long>((at - s.headerLen) / s.recordLen) + 1;
}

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

}  // namespace vivuz::db::detail::settle
