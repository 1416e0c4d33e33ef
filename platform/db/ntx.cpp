// NTX headers and pages, and the pages of an open index: nothing of a page is taken whose counts
// or offsets fall outside it or the file, and the cache holds only pages read under the index lock.
#include "platform/db/ntx.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/db/ntx_internal.h"

namespace vivuz::db::detail {

namespace {

constexpr size_t kMaxCachePages = 32768;

}  // namespace

// ---- Header and pages ----

int ntxMaxItems(int keySize) {
  int m = 1022 / (keySize + 10) - 1;
  if (m > 2 && m % 2 == 1) --m;
  return m;
}

Result parseNtxHeader(const unsigned char* b, uint64_t fileSize, const fs::path& file, NtxHeader& h) {
  h = NtxHeader{};
  if (fileSize < 2 * kNtxPage) return damaged(file, "indeks je prekratak");
  h.signature = getU16(b);
  if (h.signature == 7)
    return invalid("Indeks " + fileName(file) + " ima FOR uslov, koji ovaj program ne podržava");
  if (h.signature != 6 && h.signature != 3)
    return damaged(file, "nije NTX indeks (oznaka " + std::to_string(h.signature) + ")");
  h.version = getU16(b + 2);
  h.root = getU32(b + 4);
  h.freeList = getU32(b + 8);
  h.itemSize = getU16(b + 12);
  h.keySize = getU16(b + 14);
  h.keyDec = getU16(b + 16);
  h.maxItems = getU16(b + 18);
  h.half = getU16(b + 20);
  if (h.keySize < 1 || h.keySize > 256) return damaged(file, "neispravna dužina ključa");
  if (h.itemSize != h.keySize + 8) return damaged(file, "neispravna dužina stavke");
  if (h.maxItems < 2 || (h.maxItems + 1) * (h.keySize + 10) > 1022)
    return damaged(file, "neispravan broj ključeva po stranici");
  if (h.half < 1 || h.half > h.maxItems) return damaged(file, "neispravna polovina stranice");
  if (h.half > h.maxItems / 2) h.half = static_cast<uint16_t>(h.maxItems / 2);
  if (!validPageOffset(h.root, fileSize)) return damaged(file, "koren stabla je van datoteke");
  if (h.freeList != 0 && !validPageOffset(h.freeList, fileSize))
    return damaged(file, "lista slobodnih stranica pokazuje van datoteke");
  const char* e = reinterpret_cast<const char*>(b + 22);
  size_t n = 0;
  while (n < 256 && e[n] != 0) ++n;
  if (n == 0 || n == 256) return damaged(file, "izraz ključa nije ispravan");
  h.expr.assign(e, n);
  if (b[280] != 0) return invalid("Indeks " + fileName(file) + " je opadajući, što ovaj program ne podržava");
  if (b[278] != 0) return invalid("Indeks " + fileName(file) + " je jedinstveni (UNIQUE), što ovaj program ne podržava");
  return Result::ok();
}

void encodeNtxHeader(const NtxHeader& h, unsigned char* b) {
  std::memset(b, 0, kNtxPage);
  putU16(b, h.signature);
  putU16(b + 2, h.version);
  putU32(b + 4, h.root);
  putU32(b + 8, h.freeList);
  putU16(b + 12, h.itemSize);
  putU16(b + 14, h.keySize);
  putU16(b + 16, h.keyDec);
  putU16(b + 18, h.maxItems);
  putU16(b + 20, h.half);
  std::memcpy(b + 22, h.expr.data(), std::min<size_t>(h.expr.size(), 255));
}

Result parseNtxPage(const unsigned char* b, const NtxHeader& h, uint64_t fileSize, uint32_t off,
                    const fs::path& file, NtxPage& p) {
  p.off = off;
  p.dirty = false;
  int count = getU16(b);
  auto bad = [&](const std::string& what) {
    return damaged(file, "stranica indeksa na " + hexOff(off) + ": " + what);
  };
  if (count > h.maxItems) return bad("previše ključeva (" + std::to_string(count) + ")");
  p.count = count;
  p.child.resize(static_cast<size_t>(count) + 1);
  p.rec.resize(static_cast<size_t>(count));
  p.keys.resize(static_cast<size_t>(count) * h.keySize);
  const uint32_t firstSlot = 2u * (h.maxItems + 2u);
  for (int i = 0; i <= count; ++i) {
    uint32_t o = getU16(b + 2 + 2 * i);
    if (o < firstSlot || o + h.itemSize > kNtxPage) return bad("neispravan pomak stavke");
    const unsigned char* item = b + o;
    uint32_t c = getU32(item);
    if (c != 0 && !validPageOffset(c, fileSize))
      return bad("pokazuje na stranicu " + std::to_string(c) + " van datoteke");
    p.child[i] = c;
    if (i < count) {
      p.rec[i] = getU32(item + 4);
      if (p.rec[i] == 0) return bad("ključ bez broja zapisa");
      std::memcpy(p.keys.data() + static_cast<size_t>(i) * h.keySize, item + 8, h.keySize);
    }
  }
  bool leaf = p.child[0] == 0;
  for (int i = 1; i <= count; ++i)
    if ((p.child[i] == 0) != leaf) return bad("mešaju se list i unutrašnja stranica");
  return Result::ok();
}

void encodeNtxPage(const NtxPage& p, const NtxHeader& h, unsigned char* b) {
  std::memset(b, 0, kNtxPage);
  putU16(b, static_cast<uint32_t>(p.count));
  const uint32_t base = 2u * (h.maxItems + 2u);
  for (uint32_t i = 0; i <= h.maxItems; ++i) putU16(b + 2 + 2 * i, base + i * h.itemSize);
  for (int i = 0; i < p.count; ++i) {
    unsigned char* item = b + base + static_cast<uint32_t>(i) * h.itemSize;
    putU32(item, p.child[i]);
    putU32(item + 4, p.rec[i]);
    std::memcpy(item + 8, p.keys.data() + static_cast<size_t>(i) * h.keySize, h.keySize);
  }
  putU32(b + base + static_cast<uint32_t>(p.count) * h.itemSize, p.child[p.count]);
}

Result walkNtx(const std::function<Result(uint32_t, unsigned char*)>& read, const NtxHeader& h,
               uint64_t fileSize, const fs::path& file,
               const std::function<Result(const char*, uint32_t)>& visit,
               std::unordered_set<uint32_t>* pages) {
  std::unordered_set<uint32_t> own;
  std::unordered_set<uint32_t>& seen = pages ? *pages : own;
  std::string prev;
  bool havePrev = false;
  unsigned char buf[kNtxPage];
  std::function<Result(uint32_t, size_t, int&)> walk = [&](uint32_t off, size_t depth, int& leafDepth) -> Result {
    if (depth > kMaxDepth) return damaged(file, "stablo indeksa je preduboko ili kružno");
    if (!seen.insert(off).second)
      return damaged(file, "stranica indeksa na " + hexOff(off) + " se pojavljuje dvaput");
    Result r = read(off, buf);
    if (!r) return r;
    NtxPage p;
    r = parseNtxPage(buf, h, fileSize, off, file, p);
    if (!r) return r;
    if (p.leaf()) {
      if (leafDepth < 0) leafDepth = static_cast<int>(depth);
      else if (leafDepth != static_cast<int>(depth))
        return damaged(file, "listovi stabla indeksa nisu na istoj dubini");
    }
    for (int i = 0; i <= p.count; ++i) {
      if (p.child[i]) {
        r = walk(p.child[i], depth + 1, leafDepth);
        if (!r) return r;
      }
      if (i < p.count) {
        const char* k = p.keys.data() + static_cast<size_t>(i) * h.keySize;
        if (havePrev && std::memcmp(prev.data(), k, h.keySize) > 0)
          return damaged(file, "ključevi indeksa nisu poređani");
        prev.assign(k, h.keySize);
        havePrev = true;
        r = visit(k, p.rec[i]);
        if (!r) return r;
      }
    }
    return Result::ok();
  };
  int leafDepth = -1;
  return walk(h.root, 0, leafDepth);
}

// ---- The open index ----

NtxIndex::~NtxIndex() = default;  // the work area commits or abandons changes first

std::string NtxIndex::tag() const { return upperAscii(file_.path().stem().string()); }

bool NtxIndex::rowsKnown(uint32_t& upTo) const {
  upTo = getU32(head_ + kNtxRowsKnown);
  return head_[kNtxOurMark] == 'V' && head_[kNtxOurMark + 1] == 'Z' &&
         getU16(head_ + kNtxSeenVersion) == header_.version && upTo != kRowsUnknown;
}

Result NtxIndex::readHeaderPage() {
  uint64_t size = 0;
  Result r = file_.size(size);
  size_t got = 0;
  if (r) r = file_.readSome(0, head_, kNtxPage, got);
  if (r && got < kNtxPage) r = damaged(path(), "indeks je prekratak");
  if (r) r = parseNtxHeader(head_, size, path(), header_);
  if (r) fileEnd_ = size;
  return r;
}

Result NtxIndex::open(const fs::path& p, const DbfLayout& layout, const fs::path& table,
                      bool exclusive, Journal* journal, std::unique_ptr<NtxIndex>& out) {
  auto x = std::make_unique<NtxIndex>();
  Result r = openWithModeLock(x->file_, p, exclusive, false);
  if (!r) return r;
  x->exclusive_ = exclusive && x->file_.writable();
  // Pages are met at random (a seek goes down from the root): a read brings in its own page,
  // not the pages around it. Walks that need many pages ask for them together.
  (void)::posix_fadvise(x->file_.fd(), 0, 0, POSIX_FADV_RANDOM);
  // New files of a build cut short (those beside the table went when the table was opened).
  if (x->file_.writable() && p.parent_path() != table.parent_path()) removeStaleTemps(p);
  x->journal_ = journal;
  x->table_ = table;
  // Header, size and root under one lock: a station splitting pages meanwhile is waited for.
  r = x->lockAndRefresh(F_RDLCK);
  if (!r) return r;
  NtxPage* root = nullptr;
  r = x->page(x->header_.root, root);  // a damaged root shows at once
  if (!x->exclusive_) x->file_.unlock(kLockBase, 1);
  if (!r) return r;
  r = parseKeyExpr(x->header_.expr, layout, table, x->key_);
  if (!r) return {r.status == Status::Invalid ? Status::Damaged : r.status,
                  "Indeks " + fileName(p) + " ne odgovara tabeli: " + r.message};
  if (x->key_.size != x->header_.keySize)
    return damaged(p, "dužina ključa " + std::to_string(x->header_.keySize) +
                          " ne odgovara izrazu " + x->header_.expr + " (" +
                          std::to_string(x->key_.size) + ")");
  out = std::move(x);
  return Result::ok();
}

void NtxIndex::dropCache() {
  cache_.clear();
  freeChecked_ = false;  // another writer's pages given back, maybe
  ++gen_;
}

Result NtxIndex::refreshHeader() {
  unsigned char b[kNtxPage];
  size_t got = 0;
  Result r = file_.readSome(0, b, kNtxPage, got);
  if (!r) return r;
  if (got < kNtxPage) return damaged(path(), "indeks je prekratak");
  if (std::memcmp(b, head_, kNtxPage) == 0) return Result::ok();
  uint16_t version = getU16(b + 2);
  uint32_t root = getU32(b + 4), freeList = getU32(b + 8);
  const bool same = version == header_.version && root == header_.root && freeList == header_.freeList;
  std::memcpy(head_, b, kNtxPage);
  if (!same) {
    // Only a station that changed the index (and so its version) makes the file longer.
    r = file_.size(fileEnd_);
    if (!r) return r;
    if (!validPageOffset(root, fileEnd_)) return damaged(path(), "koren stabla je van datoteke");
    if (freeList != 0 && !validPageOffset(freeList, fileEnd_))
      return damaged(path(), "lista slobodnih stranica pokazuje van datoteke");
    header_.version = version;
    header_.root = root;
    header_.freeList = freeList;
    dropCache();
  }
  return Result::ok();
}

Result NtxIndex::lockAndRefresh(short type) {
  for (int attempt = 0;; ++attempt) {
    if (!exclusive_ && !file_.lock(type, kLockBase, 1, true))
      return ioError(path(), errno, "zaključavanju");
    Result r = attempt == 0 && cache_.empty() && header_.root == 0 ? readHeaderPage() : refreshHeader();
    const bool busy = head_[kNtxOurMark] == 'V' && head_[kNtxOurMark + 1] == 'Z' && head_[kNtxBusy] != 0;
    if (r && !busy) return r;
    if (!exclusive_) file_.unlock(kLockBase, 1);
    if (!r) return r;
    // A writer died while it wrote pages of this index: its journal puts them back. A living
    // writer never lets the index lock go with the mark set.
    bool found = false;
    if (attempt < 2 && journal_ && !journal_->active()) {  // in a change of ours: put right already
      r = Journal::recover(table_, &found);
      if (!r) return r;
      if (found) continue;
    }
    return staleIndex(path(), "izmena prekinuta usred pisanja stranica");
  }
}

Result NtxIndex::begin(bool write) {
  if (write) return beginWrite();
  if (cache_.size() > kMaxCachePages) {
    if (exclusive_ && changed_) {
      // Pages written early (the header, unchanged, still names the tree as it was).
      Result r = writeDirty();
      if (!r) return r;
    }
    cache_.eraseIf([](const NtxPage& p) { return !p.dirty; });
    ++gen_;
  }
  if (!exclusive_) {
    Result r = lockAndRefresh(F_RDLCK);
    if (r && view_) viewChecked_ = true;
    return r;
  }
  return Result::ok();
}

Result NtxIndex::end(bool) {
  if (!exclusive_ && !writeLocked_) file_.unlock(kLockBase, 1);
  return Result::ok();
}

Result NtxIndex::page(uint32_t off, NtxPage*& out) {
  if (NtxPage* held = cache_.find(off)) {
    out = held;
    return Result::ok();
  }
  if (unlocked_) {
    // Read only under the lock: the step is taken again in a session.
    missed_ = true;
    return {Status::InUse, {}};
  }
  if (!validPageOffset(off, fileEnd_))
    return damaged(path(), "stranica " + hexOff(off) + " je van datoteke");
  // A walk in a read view meets the leaves in the order a build wrote them, one after the
  // other in the file: the pages after this one come with it in one read, under the same
  // lock, and its next steps need no session. A page among them that is not one of the
  // tree's (free, or left over) is kept only if it reads as a page; nothing refers to it.
  constexpr uint64_t kTogether = 16;
  const uint64_t n = view_ && !exclusive_ && !writeLocked_
                         ? std::min<uint64_t>(kTogether, (fileEnd_ - off) / kNtxPage)
                         : 1;
  unsigned char b[kTogether * kNtxPage];
  size_t got = 0;
  Result r = file_.readSome(off, b, static_cast<size_t>(n) * kNtxPage, got);
  if (!r) return r;
  if (got < kNtxPage) return damaged(path(), "datoteka je kraća nego što zaglavlje kaže");
  NtxPage p;
  r = parseNtxPage(b, header_, fileEnd_, off, path(), p);
  if (!r) return r;
  cache_[off] = std::move(p);
  for (uint64_t k = 1; k < got / kNtxPage && cache_.size() < kMaxCachePages; ++k) {
    const uint32_t at = off + static_cast<uint32_t>(k * kNtxPage);
    if (cache_.find(at)) continue;
    NtxPage q;
    if (parseNtxPage(b + k * kNtxPage, header_, fileEnd_, at, path(), q)) cache_[at] = std::move(q);
  }
  out = cache_.find(off);
  return Result::ok();
}

}  // namespace vivuz::db::detail
