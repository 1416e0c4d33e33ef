// Changes of an open index: the pages a change touches (their originals to the table's
// journal), pages taken and given back, insertion and deletion of keys, and the writes that
// put a change on the files (see ntx.h).
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/db/ntx.h"

namespace vivuz::db::detail {

// Alters a B-tree of (key, record number) items in cached pages and puts the result on the file at
// commit. Opening a change resets the per-change state, but keeps a running change while the
// journal's serial stays the same. Insertion and removal then work on cached pages, noting them as
// dirty and, with an active journal, saving an existing page's original before altering it. Splits
// take pages from a free list or the file's end, and merges give them back to the list. Commit
// writes a busy header, the dirty pages and the final header, in that order; abandoning drops the
// cache and rereads the header.
void NtxIndex::startChange() {
  if (changing_ && journal_ && seenSerial_ == journal_->serial()) return;
  changing_ = true;
  seenSerial_ = journal_ ? journal_->serial() : 0;
  saved_.clear();
  busyWritten_ = false;
  inserted_.clear();
  knownValid_ = rowsKnown(knownAtStart_);
  knownNext_ = knownAtStart_;
  origEnd_ = fileEnd_;
  if (journal_ && journal_->active()) {
    journal_->saveSize(path(), fileEnd_, fileEnd_, true);  // the size seen under the index lock
    journal_->saveIndexHeader(path(), head_);
  }
}

// Takes the write lock unless the index is exclusive or already locked by an earlier call. The
// change starts only after the lock and refresh, because startChange copies the file end and
// header as they then stand.
Result NtxIndex::beginWrite() {
  if (!exclusive_ && !writeLocked_) {
    Result r = lockAndRefresh(F_WRLCK);
    if (!r) return r;
    writeLocked_ = true;
  }
  startChange();
  return Result::ok();
}

// Keeps the original of each page at most once per change, since a second save would record bytes
// the change had already altered. While holding_ is set the bytes wait in memory, where entry i of
// held_ owns the kNtxPage bytes at i * kNtxPage in heldBytes_.
void NtxIndex::saveOriginal(uint32_t off, const unsigned char* bytes, bool checked) {
  if (!journal_ || !journal_->active() || off >= origEnd_) return;  // new pages: cut off again
  if (!saved_.insert(off).second) return;
  if (!holding_) {
    journal_->saveBytes(path(), off, bytes, kNtxPage, checked);
    return;
  }
  held_.emplace_back(off, checked);
  heldBytes_.append(reinterpret_cast<const char*>(bytes), kNtxPage);
}

// Hands the waiting originals to the journal in the order they were held, then lets go of their
// memory; swapping with an empty string gives up the buffer, which clear() need not do.
void NtxIndex::passOriginals() {
  holding_ = false;
  for (size_t i = 0; i < held_.size(); ++i)
    journal_->saveBytes(path(), held_[i].first, heldBytes_.data() + i * kNtxPage, kNtxPage, held_[i].second);
  held_.clear();
  std::string().swap(heldBytes_);
}

Result NtxIndex::put(uint64_t off, const void* data, size_t n) {
  if (journal_ && journal_->active()) return journal_->write(file_, off, data, n);
  return file_.writeAt(off, data, n);
}

Result NtxIndex::put(uint64_t off, const std::shared_ptr<const std::string>& buf, size_t at, size_t n) {
  if (journal_ && journal_->active()) return journal_->write(file_, off, buf, at, n);
  return file_.writeAt(off, buf->data() + at, n);
}

// Builds the page from head_, so bytes not set here stay as they were. The version rises once per
// change: from 7, the busy write stores 8 and the final write keeps 8. With no busy write before
// it, the final write does the raising. The members follow only after put succeeds, so a failed
// write leaves them at the old state.
Result NtxIndex::writeHeader(bool busy) {
  unsigned char b[kNtxPage];
  std::memcpy(b, head_, kNtxPage);
  putU16(b, header_.signature);
  putU16(b + 2, header_.version);
  putU32(b + 4, header_.root);
  putU32(b + 8, header_.freeList);
  b[kNtxOurMark] = 'V';
  b[kNtxOurMark + 1] = 'Z';
  b[kNtxBusy] = busy ? 1 : 0;
  if (!busy) {
    putU32(b + kNtxRowsKnown, knownValid_ ? knownNext_ : kRowsUnknown);
    // Must equal the version this same write leaves in the header, hence the added 1 when the busy
    // write has not raised it yet.
    putU16(b + kNtxSeenVersion, static_cast<uint16_t>(header_.version + (busyWritten_ ? 0 : 1)));
  }
  if (!busyWritten_) putU16(b + 2, static_cast<uint16_t>(header_.version + 1));
  Result r = put(0, b, kNtxPage);
  if (!r) return r;
  if (!busyWritten_) header_.version = static_cast<uint16_t>(header_.version + 1);
  std::memcpy(head_, b, kNtxPage);
  busyWritten_ = busyWritten_ || busy;
  return r;
}

// Writes the dirty pages in file order. The list may name an offset twice, because allocPage adds
// one without looking at the dirty flag, so it is sorted and made unique first.
Result NtxIndex::writeDirty() {
  std::vector<NtxPage*> dirty;
  std::sort(dirtyList_.begin(), dirtyList_.end());
  dirtyList_.erase(std::unique(dirtyList_.begin(), dirtyList_.end()), dirtyList_.end());
  for (uint32_t off : dirtyList_) {
    NtxPage* p = cache_.find(off);
    if (p && p->dirty) dirty.push_back(p);
  }
  if (dirty.empty()) return Result::ok();
  // The mark that pages are being written, then the pages.
  Result r = busyWritten_ ? Result::ok() : writeHeader(true);
  if (!r) return r;
  // Cleared only once the busy header is written, so a failure there leaves the list and the dirty
  // flags whole.
  dirtyList_.clear();
  // Every page encoded into one buffer; pages that follow one another in the file go in one
  // write.
  auto bytes = std::make_shared<std::string>(dirty.size() * kNtxPage, '\0');
  for (size_t i = 0; i < dirty.size(); ++i) {
    encodeNtxPage(*dirty[i], header_, reinterpret_cast<unsigned char*>(bytes->data()) + i * kNtxPage);
    dirty[i]->dirty = false;
  }
  std::shared_ptr<const std::string> shared = std::move(bytes);
  // Joins neighbours into runs of at most 256 pages. Dirty pages 2, 3 and 5, counted in kNtxPage
  // units, give two writes: one of two pages, one of a single page. The buffer has no gaps, so a
  // run starts at i * kNtxPage in it whatever its place in the file.
  for (size_t i = 0; i < dirty.size();) {
    size_t j = i + 1;
    while (j < dirty.size() && j - i < 256 && dirty[j]->off == dirty[j - 1]->off + kNtxPage) ++j;
    if (!(r = put(dirty[i]->off, shared, i * kNtxPage, (j - i) * kNtxPage))) return r;
    i = j;
  }
  return r;
}

// Does nothing when no page or root was changed. The known-rows mark is settled first because the
// final header carries it, and that header comes last so that the busy byte is cleared only after
// the pages were written. On failure changed_ stays set.
Result NtxIndex::commitChange(const std::function<bool(uint32_t)>& keyed) {
  Result r = Result::ok();
  if (changed_) {
    settleRowsKnown(keyed);
    r = writeDirty();
    if (r) r = writeHeader(false);
    if (r) changed_ = false;
  }
  return r;
}

// Ends the change and releases only a lock that beginWrite took; an exclusive index has none to
// give back.
void NtxIndex::endWrite() {
  changing_ = false;
  if (writeLocked_) {
    file_.unlock(kLockBase, 1);
    writeLocked_ = false;
  }
}

void NtxIndex::settleRowsKnown(const std::function<bool(uint32_t)>& keyed) {
  // The mark moves over the rows this change gave keys to, and over a row between them only
  // when its key is found in the index: a row another program added without a key stays
  // past it, where the next opener looks for such rows.
  std::sort(inserted_.begin(), inserted_.end());
  uint32_t mark = knownAtStart_;
  for (uint32_t rec : inserted_) {
    // Covers repeated record numbers as well as rows at or below the mark that were given a new
    // key.
    if (rec <= mark) continue;
    while (mark + 1 < rec && keyed && keyed(mark + 1)) ++mark;
    // An unkeyed gap stops the mark for good. From a mark of 10 with rows 11 and 13 inserted, it
    // reaches 11; it goes on to 13 only if keyed(12) is true, and otherwise stays at 11. An empty
    // keyed function counts as no key found.
    if (mark + 1 < rec) break;
    mark = rec;
  }
  knownNext_ = mark;
}

// Forgets everything the change did in memory. The header is read back before the lock is
// released, and if that fails the remembered version is moved by one so that it no longer equals
// the value held until now.
void NtxIndex::abandonChange() {
  dropCache();
  dirtyList_.clear();
  holding_ = false;
  held_.clear();
  heldBytes_.clear();
  inserted_.clear();
  changed_ = false;
  changing_ = false;
  busyWritten_ = false;
  if (!readHeaderPage()) header_.version = static_cast<uint16_t>(header_.version + 1);
  if (writeLocked_) {
    file_.unlock(kLockBase, 1);
    writeLocked_ = false;
  }
}

// Must be called before a page is altered, because the saved original is encoded from the page as
// it is in the cache at this moment.
void NtxIndex::touch(NtxPage* p) {
  if (journal_ && journal_->active() && p->off < origEnd_ && !saved_.count(p->off)) {
    // Made again from what was read: the same tree, not always the same bytes.
    unsigned char b[kNtxPage];
    encodeNtxPage(*p, header_, b);
    saveOriginal(p->off, b, false);
  }
  if (!p->dirty) dirtyList_.push_back(p->off);
  p->dirty = true;
  changed_ = true;
}

// Gives an empty leaf-shaped page, reusing the head of the free list unless the index is in the
// anew_ state, when the file is extended instead. The cache may grow here, so callers look up
// their other pages again.
Result NtxIndex::allocPage(NtxPage*& out) {
  uint32_t off = 0;
  if (header_.freeList != 0 && !freeChecked_ && !anew_) {
    // Pages another writer gave back: none of them may still be in the tree.
    Result r = checkFreeList();
    if (!r) return r;
    freeChecked_ = true;
  }
  if (header_.freeList != 0 && !anew_) {
    off = header_.freeList;
    uint32_t next = 0;
    // A page freed in this change may exist only in the cache, so its link is taken from there
    // before the file is tried.
    if (NtxPage* held = cache_.find(off)) {
      next = held->child[0];
    } else {
      unsigned char b[kNtxPage];
      Result r = file_.readAt(off, b, kNtxPage);
      if (!r) return r;
      uint32_t o = getU16(b + 2);
      // The 16-bit value at byte 2 is where the first item starts, and its first four bytes are
      // the link; the check keeps that read inside the page buffer.
      if (o + 4 > kNtxPage) return damaged(path(), "neispravna slobodna stranica");
      next = getU32(b + o);
      // Saves the exact bytes read. The touch below then finds the page in saved_ and does not
      // encode a substitute from the still empty cache entry.
      saveOriginal(off, b, true);  // the free list goes back as it was if the change fails
    }
    if (next == off || off == header_.root)
      return staleIndex(path(), "lista slobodnih stranica je kružna ili sadrži stranicu stabla");
    if (next != 0 && !validPageOffset(next, fileEnd_))
      return damaged(path(), "lista slobodnih stranica pokazuje van datoteke");
    NtxPage& p = cache_[off];
    if (p.child.empty()) {
      p.off = off;
      p.child.assign(1, 0);
    }
    touch(&p);
    header_.freeList = next;
    out = &p;
  } else {
    // Rounds the end up to a whole page: a file one byte longer than three pages gets the new page
    // at the offset of four pages, and its end becomes five. Such an offset is never below
    // origEnd_, so there is no original to save.
    off = static_cast<uint32_t>((fileEnd_ + kNtxPage - 1) / kNtxPage * kNtxPage);
    fileEnd_ = static_cast<uint64_t>(off) + kNtxPage;
    NtxPage& p = cache_[off];
    p.off = off;
    out = &p;
    p.dirty = true;
    dirtyList_.push_back(off);
    changed_ = true;
  }
  out->count = 0;
  out->keys.clear();
  out->rec.clear();
  out->child.assign(1, 0);
  return Result::ok();
}

// Collects all tree pages with a stack, then walks the free list against that set. An offset met
// twice in either walk, or a page in both, means the index cannot be relied on. It reads the whole
// tree, which is why allocPage remembers success in freeChecked_.
Result NtxIndex::checkFreeList() {
  // Every page of the tree (as this change has it), read past the cache.
  std::unordered_set<uint32_t> tree;
  std::vector<std::pair<uint32_t, size_t>> todo{{header_.root, 0}};
  NtxPage scratch;
  unsigned char b[kNtxPage];
  while (!todo.empty()) {
    const auto [at, depth] = todo.back();
    todo.pop_back();
    if (depth > kMaxDepth || !tree.insert(at).second)
      return staleIndex(path(), "stranica " + std::to_string(at) + " se u stablu pojavljuje dvaput");
    // Cached pages take precedence because they hold this change's unwritten edits. The scratch
    // page can be reused, since its children are on the stack before the next read.
    const NtxPage* p = cache_.find(at);
    if (!p) {
      if (!validPageOffset(at, fileEnd_)) return damaged(path(), "stranica " + std::to_string(at) + " je van datoteke");
      Result r = file_.readAt(at, b, kNtxPage);
      if (r) r = parseNtxPage(b, header_, fileEnd_, at, path(), scratch);
      if (!r) return r;
      p = &scratch;
    }
    if (p->leaf()) continue;
    for (uint32_t c : p->child)
      if (c) todo.emplace_back(c, depth + 1);
  }
  std::unordered_set<uint32_t> seen;
  for (uint32_t at = header_.freeList; at != 0;) {
    if (tree.count(at))
      return staleIndex(path(), "lista slobodnih stranica sadrži stranicu " + std::to_string(at) + " stabla");
    if (!seen.insert(at).second || !validPageOffset(at, fileEnd_))
      return staleIndex(path(), "lista slobodnih stranica je kružna ili pokazuje van datoteke");
    if (const NtxPage* held = cache_.find(at)) {
      at = held->child.empty() ? 0 : held->child[0];
      continue;
    }
    Result r = file_.readAt(at, b, kNtxPage);
    if (!r) return r;
    const uint32_t o = getU16(b + 2);
    if (o + 4 > kNtxPage) return damaged(path(), "neispravna slobodna stranica");
    at = getU32(b + o);
  }
  return Result::ok();
}

// Puts the page at the head of the free list with the link in child[0], so the page freed last is
// reused first. Touching comes before clearing, while the contents can still be saved.
void NtxIndex::freePage(NtxPage* p) {
  touch(p);
  p->count = 0;
  p->keys.clear();
  p->rec.clear();
  p->child.assign(1, header_.freeList);
  header_.freeList = p->off;
}

// ---- Changes ----

Result NtxIndex::insert(const char* key, uint32_t rec) {
  const size_t ks = header_.keySize;
  Path& path = scratch_;  // kept between inserts: no allocation each time
  path.clear();
  uint32_t off = header_.root;
  NtxPage* p = nullptr;
  for (;;) {
    if (path.size() > kMaxDepth) return damaged(this->path(), "stablo indeksa je kružno");
    Result r = page(off, p);
    if (!r) return r;
    // After every equal key with a lower record number: (key, record) order.
    int lo = 0, hi = p->count;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = std::memcmp(p->keys.data() + static_cast<size_t>(mid) * ks, key, ks);
      // With the same key under records 3 and 7, record 5 gets position 1, between them.
      if (c < 0 || (c == 0 && p->rec[static_cast<size_t>(mid)] <= rec)) lo = mid + 1;
      else hi = mid;
    }
    path.emplace_back(off, lo);
    uint32_t c = p->child[static_cast<size_t>(lo)];
    if (c == 0) break;
    off = c;
  }
  touch(p);
  inserted_.push_back(rec);
  size_t i = static_cast<size_t>(path.back().second);
  p->keys.insert(p->keys.begin() + static_cast<long>(i * ks), key, key + ks);
  p->rec.insert(p->rec.begin() + static_cast<long>(i), rec);
  // Leaf children are all zero, but one is added anyway: a page has one child more than it has
  // items, and the splits and merges count on it.
  p->child.insert(p->child.begin() + static_cast<long>(i), 0u);
  ++p->count;
  ++gen_;

  // Split full pages upward.
  for (size_t d = path.size(); d-- > 0;) {
    NtxPage* x = nullptr;
    Result r = page(path[d].first, x);
    if (!r) return r;
    // A page may hold one item too many in memory until this loop reaches it. The first page that
    // fits ends the work, as nothing above it was altered.
    if (x->count <= header_.maxItems) break;
    NtxPage* q = nullptr;
    r = allocPage(q);
    if (!r) return r;
    r = page(path[d].first, x);  // the cache may have grown; look the page up again
    if (!r) return r;
    // Five items give mid 2: x keeps items 0 and 1 with three children, item 2 moves up, and q
    // gets items 3 and 4 with three children. No touch is needed for x, since the step that
    // overfilled it did that.
    const int mid = x->count / 2;
    const size_t m = static_cast<size_t>(mid);
    std::string sepKey(x->keys.data() + m * ks, ks);
    uint32_t sepRec = x->rec[m];
    q->keys.assign(x->keys.begin() + static_cast<long>((m + 1) * ks), x->keys.end());
    q->rec.assign(x->rec.begin() + static_cast<long>(m + 1), x->rec.end());
    q->child.assign(x->child.begin() + static_cast<long>(m + 1), x->child.end());
    q->count = x->count - mid - 1;
    x->keys.resize(m * ks);
    x->rec.resize(m);
    x->child.resize(m + 1);
    x->count = mid;
    // The root itself was split, so a new root with one item and two children goes above it and
    // the tree becomes one level deeper.
    if (d == 0) {
      NtxPage* root = nullptr;
      r = allocPage(root);
      if (!r) return r;
      root->count = 1;
      root->keys.assign(sepKey.begin(), sepKey.end());
      root->rec.assign(1, sepRec);
      root->child = {x->off, q->off};
      header_.root = root->off;
      changed_ = true;
    } else {
      NtxPage* y = nullptr;
      r = page(path[d - 1].first, y);
      if (!r) return r;
      touch(y);
      size_t j = static_cast<size_t>(path[d - 1].second);
      y->keys.insert(y->keys.begin() + static_cast<long>(j * ks), sepKey.begin(), sepKey.end());
      y->rec.insert(y->rec.begin() + static_cast<long>(j), sepRec);
      // Children A, X, B with j = 1 become A, X, X, B, and the second X is then replaced by q.
      y->child.insert(y->child.begin() + static_cast<long>(j), x->off);
      y->child[j + 1] = q->off;
      ++y->count;
    }
  }
  return Result::ok();
}

// Takes out the item matching both key and record; a missing one is reported as a stale index and
// nothing is altered.
Result NtxIndex::remove(const char* key, uint32_t rec) {
  const size_t ks = header_.keySize;
  Path path;
  bool found = false;
  Result r = findExact(path, key, rec, found);
  if (!r) return r;
  if (!found)
    return staleIndex(this->path(), "ključ zapisa " + std::to_string(rec) + " nije u indeksu");
  NtxPage* p = nullptr;
  r = page(path.back().first, p);
  if (!r) return r;
  size_t i = static_cast<size_t>(path.back().second);
  touch(p);
  if (p->leaf()) {
    p->keys.erase(p->keys.begin() + static_cast<long>(i * ks), p->keys.begin() + static_cast<long>((i + 1) * ks));
    p->rec.erase(p->rec.begin() + static_cast<long>(i));
    p->child.erase(p->child.begin() + static_cast<long>(i));
    --p->count;
  } else {
    // Replace by the greatest key of the left subtree, then take that one out of its leaf.
    r = downRight(path);
    if (!r) return r;
    NtxPage* leaf = nullptr;
    r = page(path.back().first, leaf);
    if (!r) return r;
    if (leaf->count == 0 || !leaf->leaf()) return damaged(this->path(), "prazna stranica u stablu");
    touch(leaf);
    size_t j = static_cast<size_t>(leaf->count - 1);
    std::memcpy(p->keys.data() + i * ks, leaf->keys.data() + j * ks, ks);
    p->rec[i] = leaf->rec[j];
    leaf->keys.resize(j * ks);
    leaf->rec.pop_back();
    leaf->child.pop_back();
    --leaf->count;
  }
  ++gen_;
  return fixUnderflow(path);
}

// Walks up from the page that lost an item while pages hold fewer than half. It borrows from a
// sibling if one can spare an item and merges otherwise. The root is left out of the loop because
// it may hold fewer.
Result NtxIndex::fixUnderflow(Path& path) {
  const size_t ks = header_.keySize;
  const int half = header_.half;
  Result r;
  for (size_t d = path.size() - 1; d > 0; --d) {
    NtxPage *x = nullptr, *y = nullptr;
    if (!(r = page(path[d].first, x))) return r;
    if (x->count >= half) break;
    if (!(r = page(path[d - 1].first, y))) return r;
    const size_t j = static_cast<size_t>(path[d - 1].second);
    NtxPage *ls = nullptr, *rs = nullptr;
    if (j > 0) {
      if (!(r = page(y->child[j - 1], ls))) return r;
      // Loading a sibling may move cached pages, so x and y are looked up again.
      if (!(r = page(path[d].first, x)) || !(r = page(path[d - 1].first, y))) return r;
    }
    if (j < static_cast<size_t>(y->count)) {
      if (!(r = page(y->child[j + 1], rs))) return r;
      if (!(r = page(path[d].first, x)) || !(r = page(path[d - 1].first, y))) return r;
      if (j > 0 && !(r = page(y->child[j - 1], ls))) return r;
    }
    // Borrowing turns through the parent: with half 2, left 1, 2, 3, separator 4 and x 5 become 1,
    // 2, then 3, then 4, 5. The last child of the sibling moves along. The parent's count stays
    // the same, so the walk can stop.
    if (ls && ls->count > half) {
      touch(ls);
      touch(x);
      touch(y);
      const size_t n = static_cast<size_t>(ls->count);
      x->keys.insert(x->keys.begin(), y->keys.begin() + static_cast<long>((j - 1) * ks),
                     y->keys.begin() + static_cast<long>(j * ks));
      x->rec.insert(x->rec.begin(), y->rec[j - 1]);
      x->child.insert(x->child.begin(), ls->child[n]);
      ++x->count;
      std::memcpy(y->keys.data() + (j - 1) * ks, ls->keys.data() + (n - 1) * ks, ks);
      y->rec[j - 1] = ls->rec[n - 1];
      ls->keys.resize((n - 1) * ks);
      ls->rec.pop_back();
      ls->child.pop_back();
      --ls->count;
      break;
    }
    // The mirror case: the separator goes to the end of x with the sibling's first child, and the
    // sibling's first item becomes the separator.
    if (rs && rs->count > half) {
      touch(rs);
      touch(x);
      touch(y);
      x->keys.insert(x->keys.end(), y->keys.begin() + static_cast<long>(j * ks),
                     y->keys.begin() + static_cast<long>((j + 1) * ks));
      x->rec.push_back(y->rec[j]);
      x->child.push_back(rs->child[0]);
      ++x->count;
      std::memcpy(y->keys.data() + j * ks, rs->keys.data(), ks);
      y->rec[j] = rs->rec[0];
      rs->keys.erase(rs->keys.begin(), rs->keys.begin() + static_cast<long>(ks));
      rs->rec.erase(rs->rec.begin());
      rs->child.erase(rs->child.begin());
      --rs->count;
      break;
    }
    // Merge with a sibling through the separator between them.
    NtxPage *left = nullptr, *right = nullptr;
    size_t s = 0;
    if (ls) {
      left = ls;
      right = x;
      s = j - 1;
    } else if (rs) {
      left = x;
      right = rs;
      s = j;
    } else {
      break;
    }
    // One side has fewer than half and the other at most half, so with the separator the merged
    // page holds at most 2 * half items. The parent loses an item, so the loop goes on to check
    // it.
    touch(left);
    touch(y);
    left->keys.insert(left->keys.end(), y->keys.begin() + static_cast<long>(s * ks),
                      y->keys.begin() + static_cast<long>((s + 1) * ks));
    left->rec.push_back(y->rec[s]);
    left->keys.insert(left->keys.end(), right->keys.begin(), right->keys.end());
    left->rec.insert(left->rec.end(), right->rec.begin(), right->rec.end());
    left->child.insert(left->child.end(), right->child.begin(), right->child.end());
    left->count += 1 + right->count;
    y->keys.erase(y->keys.begin() + static_cast<long>(s * ks), y->keys.begin() + static_cast<long>((s + 1) * ks));
    y->rec.erase(y->rec.begin() + static_cast<long>(s));
    // Entry s still points to the left page, which now holds everything; only the link to the
    // right page goes.
    y->child.erase(y->child.begin() + static_cast<long>(s + 1));
    --y->count;
    freePage(right);
  }
  NtxPage* root = nullptr;
  if (!(r = page(header_.root, root))) return r;
  if (root->count == 0 && !root->leaf()) {
    // Merging can leave the root with no items and a single child, which then becomes the root,
    // one level less. The child is read first because freePage overwrites child[0]. An empty leaf
    // root stays as the empty index.
    uint32_t only = root->child[0];
    freePage(root);
    header_.root = only;
    changed_ = true;
  }
  return Result::ok();
}

}  // namespace vivuz::db::detail
