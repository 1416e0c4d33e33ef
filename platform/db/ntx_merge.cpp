// Many keys into an open index at once (bulk appends): the keys, sorted, are merged into the
// tree in one pass from the root down. Each page is entered once, the pages below it that the
// keys reach are read together, each leaf takes all its new keys in one merge, and a page that
// overflows is split at once into as many pages as it needs. Every key lands exactly where
// insert() would have put it, and the pages touched are written once, anew past the end of the
// file with the pages above them, so that only the header is written over (ntx.h).
#include <cstring>

#include "platform/db/ntx.h"
#include "platform/db/ntx_internal.h"

namespace vivuz::db::detail {

namespace {

// (a, ra) comes before (b, rb) in the order insert() keeps: by key, then a new key after every
// equal one with a record number not above its own.
inline bool notAfter(const char* a, uint32_t ra, const char* b, uint32_t rb, size_t ks) {
  const int c = std::memcmp(a, b, ks);
  return c < 0 || (c == 0 && ra <= rb);
}

}  // namespace

Result NtxIndex::readPages(const std::vector<uint32_t>& offs) {
  std::vector<uint32_t> want;
  for (uint32_t off : offs) {
    if (cache_.find(off)) continue;
    if (!validPageOffset(off, fileEnd_)) return damaged(path(), "stranica " + hexOff(off) + " je van datoteke");
    want.push_back(off);
  }
  if (want.empty()) return Result::ok();
  std::string bytes(want.size() * kNtxPage, '\0');
  std::vector<ReadPiece> pieces(want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    pieces[i].off = want[i];
    pieces[i].len = kNtxPage;
    pieces[i].dst = bytes.data() + i * kNtxPage;
  }
  Result r = readPieces(file_, pieces);
  if (!r) return r;
  for (size_t i = 0; i < want.size(); ++i) {
    if (pieces[i].got != kNtxPage) return damaged(path(), "datoteka je kraća nego što zaglavlje kaže");
    NtxPage p;
    const auto* raw = reinterpret_cast<const unsigned char*>(pieces[i].dst);
    r = parseNtxPage(raw, header_, fileEnd_, want[i], path(), p);
    if (!r) return r;
    // A leaf the merge reads takes keys: its original for the journal is the bytes just read
    // (unless it is written anew elsewhere).
    if (p.leaf() && !anew_) saveOriginal(want[i], raw, true);
    cache_[want[i]] = std::move(p);
  }
  return r;
}

Result NtxIndex::splitFull(NtxPage* p, std::vector<Promoted>& up) {
  const int max = header_.maxItems;
  if (p->count <= max) return Result::ok();
  const size_t ks = header_.keySize;
  // q pages of about the same fill, with the q - 1 entries between them going up.
  const int total = p->count;
  const int q = (total + 1 + max) / (max + 1);
  const int inPages = total - (q - 1);
  const int base = inPages / q, extra = inPages % q;
  std::vector<NtxPage*> pages{p};
  for (int t = 1; t < q; ++t) {
    NtxPage* n = nullptr;
    Result r = allocPage(n);
    if (!r) return r;
    pages.push_back(n);
  }
  std::vector<char> keys = std::move(p->keys);
  std::vector<uint32_t> recs = std::move(p->rec), child = std::move(p->child);
  size_t at = 0;
  for (int t = 0; t < q; ++t) {
    const size_t c = static_cast<size_t>(base + (t < extra ? 1 : 0));
    NtxPage* d = pages[static_cast<size_t>(t)];
    d->keys.assign(keys.begin() + static_cast<long>(at * ks), keys.begin() + static_cast<long>((at + c) * ks));
    d->rec.assign(recs.begin() + static_cast<long>(at), recs.begin() + static_cast<long>(at + c));
    d->child.assign(child.begin() + static_cast<long>(at), child.begin() + static_cast<long>(at + c + 1));
    d->count = static_cast<int>(c);
    at += c;
    if (t + 1 < q) {
      up.push_back({std::string(keys.data() + at * ks, ks), recs[at], pages[static_cast<size_t>(t) + 1]->off});
      ++at;
    }
  }
  return Result::ok();
}

NtxPage* NtxIndex::anew(NtxPage* p) {
  if (!anew_ || p->off >= origEnd_) {
    touch(p);
    return p;
  }
  const uint32_t to = static_cast<uint32_t>((fileEnd_ + kNtxPage - 1) / kNtxPage * kNtxPage);
  fileEnd_ = static_cast<uint64_t>(to) + kNtxPage;
  cache_.move(p->off, to);
  p->off = to;
  dirtyList_.push_back(to);
  p->dirty = true;
  changed_ = true;
  return p;
}

Result NtxIndex::mergeInto(uint32_t off, const char* keys, const uint32_t* recs, size_t n, size_t depth,
                           std::vector<Promoted>& up, uint32_t& movedTo) {
  if (depth > kMaxDepth) return damaged(path(), "stablo indeksa je kružno");
  movedTo = off;
  const size_t ks = header_.keySize;
  NtxPage* p = nullptr;
  Result r = page(off, p);
  if (!r) return r;
  if (p->leaf()) {
    p = anew(p);
    movedTo = p->off;
    std::vector<char> mk;
    std::vector<uint32_t> mr;
    mk.reserve((static_cast<size_t>(p->count) + n) * ks);
    mr.reserve(static_cast<size_t>(p->count) + n);
    size_t i = 0, j = 0;
    const size_t have = static_cast<size_t>(p->count);
    while (i < have || j < n) {
      const bool old = j == n || (i < have && notAfter(p->keys.data() + i * ks, p->rec[i], keys + j * ks, recs[j], ks));
      const char* k = old ? p->keys.data() + i * ks : keys + j * ks;
      mk.insert(mk.end(), k, k + ks);
      mr.push_back(old ? p->rec[i++] : recs[j++]);
    }
    inserted_.insert(inserted_.end(), recs, recs + n);
    p->keys = std::move(mk);
    p->rec = std::move(mr);
    p->count = static_cast<int>(p->rec.size());
    p->child.assign(p->rec.size() + 1, 0u);
    ++gen_;
    return splitFull(p, up);
  }
  // Which keys go below which entry: key j goes to child[c], c the number of entries before it.
  const size_t entries = static_cast<size_t>(p->count);
  std::vector<size_t> from(entries + 2, n);
  {
    size_t c = 0;
    from[0] = 0;
    for (size_t j = 0; j < n; ++j) {
      while (c < entries && notAfter(p->keys.data() + c * ks, p->rec[c], keys + j * ks, recs[j], ks)) from[++c] = j;
    }
    while (c < entries) from[++c] = n;
  }
  std::vector<uint32_t> below;
  for (size_t c = 0; c <= entries; ++c)
    if (from[c + 1] > from[c]) below.push_back(p->child[c]);
  if (!(r = readPages(below))) return r;
  // Each child's new entries (from its splits) with it, in the page's order; a child written
  // anew elsewhere is pointed at there.
  std::vector<std::pair<size_t, std::vector<Promoted>>> grown;
  std::vector<std::pair<size_t, uint32_t>> moved;
  for (size_t c = 0; c <= entries; ++c) {
    if (from[c + 1] == from[c]) continue;
    std::vector<Promoted> childUp;
    uint32_t to = 0;
    r = mergeInto(p->child[c], keys + from[c] * ks, recs + from[c], from[c + 1] - from[c], depth + 1, childUp, to);
    if (!r) return r;
    if (to != p->child[c]) moved.emplace_back(c, to);
    if (!childUp.empty()) grown.emplace_back(c, std::move(childUp));
  }
  if (grown.empty() && moved.empty()) return r;
  p = anew(p);
  movedTo = p->off;
  for (const auto& [c, to] : moved) p->child[c] = to;
  if (grown.empty()) return r;
  std::vector<char> nk;
  std::vector<uint32_t> nr, nc;
  size_t g = 0;
  for (size_t c = 0; c <= entries; ++c) {
    nc.push_back(p->child[c]);
    if (g < grown.size() && grown[g].first == c) {
      for (Promoted& u : grown[g].second) {
        nk.insert(nk.end(), u.key.begin(), u.key.end());
        nr.push_back(u.rec);
        nc.push_back(u.right);
      }
      ++g;
    }
    if (c < entries) {
      nk.insert(nk.end(), p->keys.begin() + static_cast<long>(c * ks), p->keys.begin() + static_cast<long>((c + 1) * ks));
      nr.push_back(p->rec[c]);
    }
  }
  p->keys = std::move(nk);
  p->rec = std::move(nr);
  p->child = std::move(nc);
  p->count = static_cast<int>(p->rec.size());
  ++gen_;
  return splitFull(p, up);
}

Result NtxIndex::insertSorted(const char* keys, const uint32_t* recs, size_t n) {
  if (n == 0) return Result::ok();
  holding_ = true;  // until passOriginals()
  anew_ = true;
  struct Done {
    bool& on;
    ~Done() { on = false; }
  } done{anew_};
  std::vector<Promoted> up;
  Result r = readPages({header_.root});
  uint32_t root = header_.root;
  if (r) r = mergeInto(header_.root, keys, recs, n, 0, up, root);
  if (r && root != header_.root) {
    header_.root = root;
    changed_ = true;
  }
  // The root split: new levels above it until one page holds them.
  while (r && !up.empty()) {
    NtxPage* root = nullptr;
    if (!(r = allocPage(root))) break;
    root->child.assign(1, header_.root);
    for (Promoted& u : up) {
      root->keys.insert(root->keys.end(), u.key.begin(), u.key.end());
      root->rec.push_back(u.rec);
      root->child.push_back(u.right);
    }
    root->count = static_cast<int>(root->rec.size());
    header_.root = root->off;
    changed_ = true;
    up.clear();
    r = splitFull(root, up);
  }
  return r;
}

}  // namespace vivuz::db::detail
