// Moving through an index: a cursor is found again by its key and record after the tree changed,
// and a walk that meets a page twice or keys out of order reports the index for a rebuild.
#include <algorithm>
#include <cstring>

#include "platform/db/ntx.h"
#include "platform/db/ntx_internal.h"

namespace vivuz::db::detail {

namespace {

// Keys compare as unsigned bytes, with no locale; numericKey() builds its texts for this order.
int cmpKey(const char* a, const char* b, size_t n) { return std::memcmp(a, b, n); }

}  // namespace

// Looks only in the cache and reads nothing. True says that the cursor's path still fits the tree
// and ends on a cached leaf, not that the leaf has another entry in the wanted direction.
bool NtxIndex::stepWithinPage(const NtxCursor& c) const {
  if (c.state != NtxCursor::At || c.gen != gen_ || c.path.empty()) return false;
  const NtxPage* p = cache_.find(c.path.back().first);
  return p && p->leaf();
}

Result NtxIndex::stepUnchecked(NtxCursor& c, Step s, bool& moved, bool& missed) {
  moved = false;
  // Both flags are members that last for one step. The switch has no early return, so they are
  // reset after a failed step too.
  unlocked_ = true;
  missed_ = false;
  Result r;
  switch (s) {
    case Step::First:
      r = first(c);
      moved = r && c.state == NtxCursor::At;
      break;
    case Step::Last:
      r = last(c);
      moved = r && c.state == NtxCursor::At;
      break;
    case Step::Next: r = next(c, moved); break;
    case Step::Prev: r = prev(c, moved); break;
  }
  unlocked_ = false;
  missed = missed_;
  missed_ = false;
  return r;
}

// Peeks `ahead` entries from the cursor within its own leaf: at entry 3, way -1 and ahead 2 give
// the record of entry 1. 0 means that the answer is not in this cached leaf. The generation is not
// compared here, so the path must still fit the tree.
long NtxIndex::recordAhead(const NtxCursor& c, int way, int ahead) const {
  if (c.state != NtxCursor::At || c.path.empty()) return 0;
  const NtxPage* p = cache_.find(c.path.back().first);
  if (!p || !p->leaf()) return 0;
  const int i = c.path.back().second + (way < 0 ? -ahead : ahead);
  return i >= 0 && i < p->count ? static_cast<long>(p->rec[static_cast<size_t>(i)]) : 0;
}

// Lists the records a walk would meet from the cursor's own entry to the end of its leaf, then the
// one entry above that comes next. A cursor on an inner page gives only its own record. Pages
// missing from the cache end the list early.
void NtxIndex::pageRecords(const NtxCursor& c, int way, std::vector<long>& out) const {
  out.clear();
  if (c.state != NtxCursor::At || c.path.empty()) return;
  const int step = way < 0 ? -1 : 1;
  for (size_t d = c.path.size(); d-- > 0;) {
    const NtxPage* page = cache_.find(c.path[d].first);
    if (!page) return;
    const NtxPage& p = *page;
    int i = c.path[d].second;
    if (d + 1 == c.path.size()) {
      if (!p.leaf()) {
        if (i >= 0 && i < p.count) out.push_back(static_cast<long>(p.rec[static_cast<size_t>(i)]));
        return;
      }
      for (; i >= 0 && i < p.count; i += step) out.push_back(static_cast<long>(p.rec[static_cast<size_t>(i)]));
      continue;
    }
    // The entry this page holds after (or before) the child the path went down into.
    if (step < 0) --i;
    // On an inner page the path holds a child's index, and child i lies between entries i - 1 and
    // i. From child 2, entry 2 follows going forward and entry 1 going back. If there is no such
    // entry, the child was the outermost one and the search goes a level higher.
    if (i >= 0 && i < p.count) {
      out.push_back(static_cast<long>(p.rec[static_cast<size_t>(i)]));
      return;
    }
  }
}

// ---- Moving through the tree ----

Result NtxIndex::downLeft(Path& path) {
  // Follows the child at the path's last position, then child 0 of each page below, until a child
  // slot is 0, as in a leaf. The leaf may be empty, so normForward() must run before the position
  // is used as an entry.
  for (;;) {
    NtxPage* p = nullptr;
    Result r = page(path.back().first, p);
    if (!r) return r;
    uint32_t c = p->child[static_cast<size_t>(path.back().second)];
    if (c == 0) return Result::ok();
    if (path.size() > kMaxDepth) return damaged(this->path(), "stablo indeksa je kružno");
    path.emplace_back(c, 0);
  }
}

// Mirror of downLeft(): each page entered gets the position `count`, its rightmost child and one
// past its last entry. normBackward() then steps down onto a real entry.
Result NtxIndex::downRight(Path& path) {
  for (;;) {
    NtxPage* p = nullptr;
    Result r = page(path.back().first, p);
    if (!r) return r;
    uint32_t c = p->child[static_cast<size_t>(path.back().second)];
    if (c == 0) return Result::ok();
    if (path.size() > kMaxDepth) return damaged(this->path(), "stablo indeksa je kružno");
    NtxPage* q = nullptr;
    r = page(c, q);
    if (!r) return r;
    path.emplace_back(c, q->count);
  }
}

// A position equal to `count` has no entry, so the page is left. The parent's child index is also
// the index of the entry after that child, so it needs no increment: leaving child 2 lands on
// entry 2. An empty path means past the end of the index.
Result NtxIndex::normForward(Path& path) {
  while (!path.empty()) {
    NtxPage* p = nullptr;
    Result r = page(path.back().first, p);
    if (!r) return r;
    if (path.back().second < p->count) return Result::ok();
    path.pop_back();
  }
  return Result::ok();
}

// Moves to the entry before the position; the path must not be empty. Leaving a page at child 2 of
// its parent gives the parent's entry 1. If every level runs out, the path is empty and `ok` stays
// false.
Result NtxIndex::normBackward(Path& path, bool& ok) {
  ok = false;
  --path.back().second;
  while (path.back().second < 0) {
    path.pop_back();
    if (path.empty()) return Result::ok();
    --path.back().second;
  }
  ok = true;
  return Result::ok();
}

// Finds the first entry for which `cmp` is not negative; `cmp` must be negative for the entries
// before the target and for no later one.
template <class Cmp>
Result NtxIndex::lowerBound(Path& path, Cmp cmp) {
  path.clear();
  uint32_t off = header_.root;
  for (;;) {
    if (path.size() > kMaxDepth) return damaged(this->path(), "stablo indeksa je kružno");
    NtxPage* p = nullptr;
    Result r = page(off, p);
    if (!r) return r;
    int lo = 0, hi = p->count;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (cmp(*p, mid) < 0) lo = mid + 1;
      else hi = mid;
    }
    // The descent goes on even when entry `lo` matches, since an equal entry may stand in the
    // child to its left. If none does, normForward() climbs back to this one.
    path.emplace_back(off, lo);
    uint32_t c = p->child[static_cast<size_t>(lo)];
    if (c == 0) break;
    off = c;
  }
  return normForward(path);
}

// Copies the key and record into the cursor, so that relocate() can find the place again once the
// generation changes. A path that is not empty must end on a real entry, as the norm functions
// leave it. At End the old key and record stay in the cursor.
Result NtxIndex::capture(NtxCursor& c, const Path& path) {
  c.path = path;
  c.gen = gen_;
  if (path.empty()) {
    c.state = NtxCursor::End;
    return Result::ok();
  }
  NtxPage* p = nullptr;
  Result r = page(path.back().first, p);
  if (!r) return r;
  int i = path.back().second;
  const size_t ks = header_.keySize;
  c.key.assign(p->keys.data() + static_cast<size_t>(i) * ks, ks);
  c.rec = p->rec[static_cast<size_t>(i)];
  c.state = NtxCursor::At;
  return Result::ok();
}

// Tries a binary search by key and record first, which is enough where equal keys stand in record
// order. When nothing is found, `path` keeps the place where that search ended, and find() needs
// it for a Between cursor.
Result NtxIndex::findExact(Path& path, const char* key, uint32_t rec, bool& found) {
  found = false;
  const size_t ks = header_.keySize;
  auto byKeyRec = [&](const NtxPage& p, int i) {
    int c = cmpKey(p.keys.data() + static_cast<size_t>(i) * ks, key, ks);
    if (c != 0) return c;
    uint32_t r = p.rec[static_cast<size_t>(i)];
    return r < rec ? -1 : (r > rec ? 1 : 0);
  };
  Result r = lowerBound(path, byKeyRec);
  if (!r) return r;
  if (!path.empty()) {
    NtxPage* p = nullptr;
    r = page(path.back().first, p);
    if (!r) return r;
    if (byKeyRec(*p, path.back().second) == 0) {
      found = true;
      return r;
    }
  }
  // Equal keys need not be in record order (other writers, moved keys): look at all of them.
  Path scan;
  r = lowerBound(scan, [&](const NtxPage& p, int i) {
    return cmpKey(p.keys.data() + static_cast<size_t>(i) * ks, key, ks);
  });
  if (!r) return r;
  while (!scan.empty()) {
    NtxPage* p = nullptr;
    r = page(scan.back().first, p);
    if (!r) return r;
    int i = scan.back().second;
    if (cmpKey(p->keys.data() + static_cast<size_t>(i) * ks, key, ks) != 0) break;
    if (p->rec[static_cast<size_t>(i)] == rec) {
      path = scan;
      found = true;
      return r;
    }
    // On an inner page the next entry in order is the leftmost one below the child to the right,
    // hence downLeft(). In a leaf downLeft() changes nothing, and normForward() climbs if the page
    // is used up.
    ++scan.back().second;
    r = downLeft(scan);
    if (r) r = normForward(scan);
    if (!r) return r;
  }
  return Result::ok();
}

// Records the pages a walk enters, from path level `from` down; a walk in one direction enters a
// page of a sound tree once. A turn or a changed tree starts the record again with the whole path,
// because going back over the same pages is then normal.
Result NtxIndex::enterPages(NtxCursor& c, const Path& path, size_t from, int way) {
  if (c.way != way || c.gen != gen_) {
    c.entered.clear();
    c.way = way;
    from = 0;
  }
  for (size_t i = from; i < path.size(); ++i)
    if (!c.entered.insert(path[i].first).second)
      return staleIndex(this->path(), "stranica " + hexOff(path[i].first) +
                                          " se u stablu pojavljuje dvaput");
  return Result::ok();
}

Result NtxIndex::first(NtxCursor& c) {
  Path path{{header_.root, 0}};
  Result r = downLeft(path);
  c.entered.clear();
  // 0 is neither direction, so enterPages() starts a new record. It runs before normForward(),
  // which may drop pages from the path that were already entered.
  c.way = 0;
  if (r) r = enterPages(c, path, 0, 1);
  if (r) r = normForward(path);
  if (r) r = capture(c, path);
  return r;
}

Result NtxIndex::last(NtxCursor& c) {
  NtxPage* root = nullptr;
  Result r = page(header_.root, root);
  if (!r) return r;
  // Position `count` of the root is its rightmost child. In an empty tree normBackward() finds
  // nothing and the cursor becomes End.
  Path path{{header_.root, root->count}};
  r = downRight(path);
  if (!r) return r;
  c.entered.clear();
  c.way = 0;
  r = enterPages(c, path, 0, -1);
  if (!r) return r;
  bool ok = false;
  r = normBackward(path, ok);
  if (!r) return r;
  if (!ok) path.clear();
  return capture(c, path);
}

// The key is padded with spaces or cut to the index's key size. If the pair is absent, the cursor
// stands Between: its path points at the entry that would follow, or is empty when none does, and
// it keeps the wanted key and record for a later relocate().
Result NtxIndex::find(NtxCursor& c, const std::string& key, uint32_t rec) {
  c.entered.clear();
  c.way = 0;
  std::string k = key;
  k.resize(header_.keySize, ' ');
  Path path;
  bool found = false;
  Result r = findExact(path, k.data(), rec, found);
  if (!r) return r;
  if (found) return capture(c, path);
  c.path = path;
  c.gen = gen_;
  c.key = k;
  c.rec = rec;
  c.state = NtxCursor::Between;
  return Result::ok();
}

Result NtxIndex::relocate(NtxCursor& c) {
  if ((c.state == NtxCursor::At || c.state == NtxCursor::Between) && c.gen != gen_)
    return find(c, c.key, c.rec);  // the walk starts anew there
  return Result::ok();
}

Result NtxIndex::next(NtxCursor& c, bool& moved) {
  moved = false;
  Result r = relocate(c);
  if (!r) return r;
  if (c.state == NtxCursor::None) {
    r = first(c);
    moved = r && c.state == NtxCursor::At;
    return r;
  }
  if (c.state == NtxCursor::End) return r;
  Path path = c.path;
  // Only an At cursor has to advance; the path of a Between cursor already points at the entry to
  // return.
  if (c.state == NtxCursor::At) {
    ++path.back().second;
    // Levels above `from` were entered by earlier steps, so only the pages that downLeft() adds
    // are checked for a repeat.
    const size_t from = path.size();
    r = downLeft(path);
    if (r) r = enterPages(c, path, from, 1);
    if (r) r = normForward(path);
    if (!r) return r;
  }
  if (path.empty()) {
    c.state = NtxCursor::End;
    c.path.clear();
    return r;
  }
  moved = true;
  // Order is checked only between two entries really visited, so a Between cursor gives no key to
  // compare. Equal neighbours are allowed.
  const std::string before = c.state == NtxCursor::At ? c.key : std::string();
  r = capture(c, path);
  if (r && !before.empty() && std::memcmp(before.data(), c.key.data(), before.size()) > 0)
    return staleIndex(this->path(), "ključevi nisu poređani");
  return r;
}

Result NtxIndex::prev(NtxCursor& c, bool& moved) {
  moved = false;
  Result r = relocate(c);
  if (!r) return r;
  if (c.state == NtxCursor::None || c.state == NtxCursor::End ||
      (c.state == NtxCursor::Between && c.path.empty())) {
    // With no entry to step back from, the walk begins at the last one. It uses a cursor of its
    // own, so that `c` stays as it was if the tree is empty or a read fails.
    NtxCursor t;
    r = last(t);
    if (!r) return r;
    if (t.state == NtxCursor::At) {
      c = t;
      moved = true;
    }
    return r;
  }
  // At and Between need no distinction here: in both the wanted entry is the one just before the
  // path's position. On an inner page that is the rightmost entry below the child to the left,
  // which downRight() reaches.
  Path path = c.path;
  const size_t from = path.size();
  r = downRight(path);
  if (r) r = enterPages(c, path, from, -1);
  if (!r) return r;
  bool ok = false;
  r = normBackward(path, ok);
  // Before the first entry the cursor keeps its place and `moved` stays false, whereas next() past
  // the last entry turns it to End.
  if (!r || !ok) return r;
  moved = true;
  const std::string before = c.state == NtxCursor::At ? c.key : std::string();
  r = capture(c, path);
  if (r && !before.empty() && std::memcmp(before.data(), c.key.data(), before.size()) < 0)
    return staleIndex(this->path(), "ključevi nisu poređani");
  return r;
}

// Lands on the first entry whose leading bytes are not below the prefix: among ANA, IVA and IVO,
// "IV" gives IVA and "J" gives End. At does not mean a match, so the caller must compare the key.
// An empty prefix gives the first entry.
Result NtxIndex::seek(NtxCursor& c, std::string_view prefix) {
  const size_t ks = header_.keySize;
  const size_t n = std::min(prefix.size(), ks);
  c.entered.clear();
  c.way = 0;
  Path path;
  Result r = lowerBound(path, [&](const NtxPage& p, int i) {
    return n == 0 ? 1 : cmpKey(p.keys.data() + static_cast<size_t>(i) * ks, prefix.data(), n);
  });
  if (!r) return r;
  return capture(c, path);
}

}  // namespace vivuz::db::detail
