// Bulk builds of indexes: keys taken from one read of the table, sorted on several threads and
// written into new files, each of which takes its target's place only whole and on the disk.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/db/ntx.h"

namespace vivuz::db::detail {

Result NtxIndex::build(const fs::path& target, Table& table, const KeyExpr& key) {
  std::vector<BuildTarget> one{{target, key}};
  std::vector<Result> results;
  Result r = buildMany(one, table, results);
  return r ? results[0] : r;
}

namespace {

// ---- Bulk builds ----
// The keys of every index of a build are taken from one read of the table. Each index sorts
// short entries: a key of up to 4 bytes and its record number packed in one 64-bit number; a
// longer key as its first 8 bytes (one number) and its record number, the rest of the key
// kept aside by record and compared only between equal first bytes. The entries are sorted in
// parts on several threads, and the parts merged while the pages are written.

// Runs `jobs` on threads of their own (inline when there is only one).
void runAll(std::vector<std::function<void()>>& jobs) {
  if (jobs.size() == 1) {
    jobs[0]();
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(jobs.size());
  for (auto& j : jobs) threads.emplace_back(j);
  for (auto& t : threads) t.join();
}

// Threads a build may use (0: by the size of the table), and whether its leaves are filled whole.
#ifdef VIVUZ_TEST_HOOKS
std::atomic<size_t> gBuildThreads{0};
std::atomic<bool> gLeavesFull{false};
#else
constexpr size_t gBuildThreads = 0;
constexpr bool gLeavesFull = false;
#endif

// Threads a build of `rows` rows uses: one for a small table.
size_t buildThreads(long rows) {
  if (size_t forced = gBuildThreads) return forced;
  if (rows < 20000) return 1;
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp<size_t>(hw == 0 ? 2 : hw, 1, 8);
}

struct Entry {  // a key over 4 bytes: 12 bytes per row
  uint32_t hi, lo, rec;
  uint64_t prefix() const { return (static_cast<uint64_t>(hi) << 32) | lo; }
};


// Memory about to be filled: its pages made in one call, not one fault at a time.
void prefault(void* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = 4096, a = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page,
                  b = (reinterpret_cast<uintptr_t>(p) + n) / page * page;
  if (b > a) (void)::madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

class KeySort {
 public:
  // `rows` rows in `parts` parts: part t holds the records from `first[t]` + 1 on, one thread
  // reading them.
  KeySort(const KeyExpr& key, long rows, const std::vector<long>& first)
      : key_(key), ks_(static_cast<size_t>(key.size)), rest(ks_ > 8 ? ks_ - 8 : 0), first_(first) {
    if (ks_ <= 4) packed_.resize(first.size());
    else entries_.resize(first.size());
    if (rest) {
      // Every byte is written by the part that reads its row: not cleared first.
      rest_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(rows) * rest);
      prefault(rest_.get(), static_cast<size_t>(rows) * rest);
    }
  }
  const KeyExpr& key() const { return key_; }
  size_t parts() const { return first_.size(); }
  size_t partSize(size_t i) const { return ks_ <= 4 ? packed_[i].size() : entries_[i].size(); }
  void reserve(size_t part, size_t n) {
    if (ks_ <= 4) {
      packed_[part].reserve(n);
      prefault(packed_[part].data(), n * sizeof(uint64_t));
    } else {
      entries_[part].reserve(n);
      prefault(entries_[part].data(), n * sizeof(Entry));
    }
  }

  // The key of record `rec`; each part gets every one of its records, in ascending order.
  void add(size_t part, const char* k, uint32_t rec) {
    if (ks_ <= 4) {
      packed_[part].push_back((loadBig(k, ks_) & 0xFFFFFFFF00000000ull) | rec);
      return;
    }
    const uint64_t p = loadBig(k, std::min<size_t>(ks_, 8));
    entries_[part].push_back({static_cast<uint32_t>(p >> 32), static_cast<uint32_t>(p), rec});
    if (rest) std::memcpy(rest_.get() + (rec - 1) * rest, k + 8, rest);
  }

  void sortPart(size_t part) {
    if (ks_ <= 4) {
      // Key and record in one number: sorted in place, equal keys by record (no second buffer:
      // the start builds several indexes at once, each holding every key).
      // Keys given in record order are often in key order already (card numbers as cards
      // were handed out): then there is nothing to sort.
      auto& p = packed_[part];
      if (!std::is_sorted(p.begin(), p.end())) std::sort(p.begin(), p.end());
      return;
    }
    auto& e = entries_[part];
    auto before = [](const Entry& x, const Entry& y) {
      return x.prefix() < y.prefix() || (x.prefix() == y.prefix() && x.rec < y.rec);
    };
    if (!std::is_sorted(e.begin(), e.end(), before)) std::sort(e.begin(), e.end(), before);
    if (!rest) return;
    // The rest of the keys put in the order of the entries (in place, cycle by cycle), so that
    // the keys with equal first bytes are next to each other in memory.
    char* seg = rest_.get() + static_cast<size_t>(first_[part]) * rest;
    const size_t n = e.size();
    std::vector<bool> done(n, false);
    std::vector<char> hold(rest);
    for (size_t i = 0; i < n; ++i) {
      if (done[i]) continue;
      std::memcpy(hold.data(), seg + i * rest, rest);
      size_t j = i;
      for (;;) {
        done[j] = true;
        const size_t from = e[j].rec - 1 - static_cast<size_t>(first_[part]);
        if (from == i) {
          std::memcpy(seg + j * rest, hold.data(), rest);
          break;
        }
        std::memcpy(seg + j * rest, seg + from * rest, rest);
        j = from;
      }
    }
    // Each run of equal first bytes in the order of the rest of the keys, then the records.
    std::vector<uint32_t> idx;
    std::vector<Entry> runEntries;
    std::vector<char> runRest;
    for (size_t a = 0; a < n;) {
      size_t b = a + 1;
      while (b < n && e[b].prefix() == e[a].prefix()) ++b;
      if (b - a > 1) {
        idx.resize(b - a);
        for (size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<uint32_t>(a + k);
        orderByRest(idx.data(), idx.size(), 0, seg);
        runEntries.resize(idx.size());
        runRest.resize(idx.size() * rest);
        for (size_t k = 0; k < idx.size(); ++k) {
          runEntries[k] = e[idx[k]];
          std::memcpy(runRest.data() + k * rest, seg + idx[k] * rest, rest);
        }
        std::copy(runEntries.begin(), runEntries.end(), e.begin() + static_cast<long>(a));
        std::memcpy(seg + a * rest, runRest.data(), runRest.size());
      }
      a = b;
    }
  }

  // Where `n` threads start writing: for each, the place in every part of the first entry it
  // takes, the first one all zeros. The entries are told apart by their records, so the
  // places split the order exactly.
  std::vector<std::vector<size_t>> splits(size_t n) const {
    const size_t P = parts();
    std::vector<std::vector<size_t>> out(1, std::vector<size_t>(P, 0));
    size_t big = 0;
    for (size_t i = 1; i < P; ++i)
      if (partSize(i) > partSize(big)) big = i;
    for (size_t j = 1; j < n; ++j) {
      const size_t at = partSize(big) * j / n;
      std::vector<size_t> pos(P, 0);
      for (size_t i = 0; i < P; ++i) {
        // The first place in part i not before entry `at` of part `big`.
        size_t lo = 0, hi = partSize(i);
        while (lo < hi) {
          const size_t mid = (lo + hi) / 2;
          if (less(i, mid, big, at)) lo = mid + 1;
          else hi = mid;
        }
        pos[i] = lo;
      }
      out.push_back(std::move(pos));
    }
    return out;
  }

  // A walk through the entries in key and record order from given places in the parts: the
  // least head each time, by its number (packed key and record, or first key bytes) kept side
  // by side, the rest of the key looked at only between equal first bytes.
  class Merge {
   public:
    Merge(const KeySort& s, const std::vector<size_t>& from) : s_(s), heads_(from) {
      cur_.assign(heads_.size(), 0);
      live_.assign(heads_.size(), 0);
      for (size_t i = 0; i < heads_.size(); ++i) load(i);
    }
    // Fills the key and the record; false after the last entry.
    bool next(char* key, uint32_t& rec) {
      const bool packed = s_.ks_ <= 4;
      // The part that gave the last entry gives this one too while its head is below every
      // other part's (parts whose keys do not overlap, as keys in record order often are, are
      // taken one after the other without looking at the others).
      size_t best = last_;
      if (best == SIZE_MAX || !live_[best] || cur_[best] >= bound_) {
        best = SIZE_MAX;
        for (size_t i = 0; i < heads_.size(); ++i) {
          if (!live_[i]) continue;
          if (best == SIZE_MAX || cur_[i] < cur_[best] ||
              (!packed && cur_[i] == cur_[best] && s_.less(i, heads_[i], best, heads_[best])))
            best = i;
        }
        if (best == SIZE_MAX) return false;
        bound_ = UINT64_MAX;
        for (size_t i = 0; i < heads_.size(); ++i)
          if (i != best && live_[i]) bound_ = std::min(bound_, cur_[i]);
        last_ = best;
      }
      const size_t ks = s_.ks_;
      if (packed) {
        const uint64_t v = cur_[best];
        rec = static_cast<uint32_t>(v);
        for (size_t i = 0; i < ks; ++i) key[i] = static_cast<char>(v >> (56 - 8 * i));
      } else {
        const Entry& e = s_.entries_[best][heads_[best]];
        rec = e.rec;
        const uint64_t p = e.prefix();
        for (size_t i = 0; i < ks && i < 8; ++i) key[i] = static_cast<char>(p >> (56 - 8 * i));
        if (s_.rest) std::memcpy(key + 8, s_.restAt(best, heads_[best]), s_.rest);
      }
      ++heads_[best];
      load(best);
      return true;
    }

   private:
    void load(size_t i) {
      if (s_.ks_ <= 4) {
        live_[i] = heads_[i] < s_.packed_[i].size();
        if (live_[i]) cur_[i] = s_.packed_[i][heads_[i]];
      } else {
        live_[i] = heads_[i] < s_.entries_[i].size();
        if (live_[i]) cur_[i] = s_.entries_[i][heads_[i]].prefix();
      }
    }
    const KeySort& s_;
    std::vector<size_t> heads_;
    std::vector<uint64_t> cur_;
    std::vector<char> live_;
    size_t last_ = SIZE_MAX;     // the part that gave the last entry
    uint64_t bound_ = 0;         // the least head of the other parts when it was chosen
  };

 private:
  // The rest of the key of entry `i` of a sorted part.
  const char* restAt(size_t part, size_t i) const {
    return rest_.get() + (static_cast<size_t>(first_[part]) + i) * rest;
  }
  int compareRest(const char* p, const char* q) const {
    for (size_t i = 0; i < rest; i += 8) {
      const size_t n = std::min<size_t>(8, rest - i);
      const uint64_t u = loadBig(p + i, n), v = loadBig(q + i, n);
      if (u != v) return u < v ? -1 : 1;
    }
    return 0;
  }
  // Puts the `n` places `idx` (of entries with equal first bytes, in the order of their
  // records) in the order of the rest of their keys from byte `at` on, equal keys by record:
  // eight bytes at a time, each set sorted side by side with its place, then each run of equal
  // bytes by the next eight.
  void orderByRest(uint32_t* idx, size_t n, size_t at, const char* seg) const {
    const size_t take = std::min<size_t>(8, rest - at);
    std::vector<std::pair<uint64_t, uint32_t>> kv(n);
    for (size_t k = 0; k < n; ++k) kv[k] = {loadBig(seg + idx[k] * rest + at, take), idx[k]};
    std::sort(kv.begin(), kv.end());
    for (size_t k = 0; k < n; ++k) idx[k] = kv[k].second;
    if (at + take >= rest) return;
    for (size_t a = 0; a < n;) {
      size_t b = a + 1;
      while (b < n && kv[b].first == kv[a].first) ++b;
      if (b - a > 1) orderByRest(idx + a, b - a, at + take, seg);
      a = b;
    }
  }

  // Entry `i` of sorted part `a` before entry `j` of sorted part `b`.
  bool less(size_t a, size_t i, size_t b, size_t j) const {
    if (ks_ <= 4) return packed_[a][i] < packed_[b][j];
    const Entry& x = entries_[a][i];
    const Entry& y = entries_[b][j];
    if (x.prefix() != y.prefix()) return x.prefix() < y.prefix();
    if (rest) {
      const int c = compareRest(restAt(a, i), restAt(b, j));
      if (c != 0) return c < 0;
    }
    return x.rec < y.rec;
  }

  KeyExpr key_;
  size_t ks_;
  const size_t rest;  // key bytes after the first 8
  std::vector<long> first_;  // per part: its first record, 0-based
  std::vector<std::vector<uint64_t>> packed_;
  std::vector<std::vector<Entry>> entries_;
  // The rest of each key: by record while the keys are taken, then (each part sorted) in the
  // order of the part's entries, in the part's own stretch.
  std::unique_ptr<char[]> rest_;
};

// The pages of one level of a built tree: `items` entries over as few pages as hold them, the
// entries spread evenly; the entry after each page but the last goes up to the next level.
struct LevelPlan {
  long items = 0, pages = 1, base = 0, extra = 0;
  LevelPlan(long n, long maxItems) : items(n) {
    pages = std::max<long>(1, (n + 1 + maxItems) / (maxItems + 1));
    const long inPages = n - (pages - 1);
    base = inPages / pages;
    extra = inPages % pages;
  }
  long size(long k) const { return base + (k < extra ? 1 : 0); }
  long start(long k) const { return k * (base + 1) + std::min(k, extra); }
  // Page `k` and slot of entry `r`; slot == size(k) is the entry that goes up after page k.
  void locate(long r, long& k, long& slot) const {
    const long big = extra * (base + 2);
    if (r < big) {
      k = r / (base + 2);
      slot = r % (base + 2);
    } else {
      k = extra + (r - big) / (base + 1);
      slot = (r - big) % (base + 1);
    }
  }
};

// Writes the tree of `n` sorted keys into the new file: the header page, the leaves in key
// order, then the pages of each level above, the root last. The leaves are written by several
// threads, each from its own place in the sorted keys; the few entries of the levels above are
// gathered and written after them. Pages and their order differ from a tree grown one key at a
// time, but every reader of such files walks it alike.
class TreeWriter {
 public:
  TreeWriter(NewFile& nf, const KeyExpr& key, long n) : nf_(nf), n_(n) {
    const size_t ks = static_cast<size_t>(key.size);
    h_.signature = 6;
    h_.version = 1;
    h_.keySize = static_cast<uint16_t>(ks);
    h_.itemSize = static_cast<uint16_t>(ks + 8);
    h_.keyDec = static_cast<uint16_t>(key.dec);
    h_.maxItems = static_cast<uint16_t>(ntxMaxItems(key.size));
    h_.half = static_cast<uint16_t>(h_.maxItems / 2);
    h_.expr = key.text;
    first_ = 2u * (h_.maxItems + 2u);
  }

  Result write(const KeySort& sorted, size_t threads) {
    // Leaves a fifth short of full: keys added later at random mostly find room where they
    // land, and a page is written once for them, not split in two.
    const LevelPlan leaves(n_, gLeavesFull ? h_.maxItems : std::max<long>(2, h_.maxItems - h_.maxItems / 5));
    const size_t T = std::max<size_t>(1, std::min<size_t>(threads, static_cast<size_t>(leaves.pages)));
    const auto from = sorted.splits(T);
    std::vector<long> startRank(T + 1, n_);
    for (size_t j = 0; j < T; ++j) {
      long r = 0;
      for (size_t p : from[j]) r += static_cast<long>(p);
      startRank[j] = r;
    }
    std::vector<std::vector<Item>> ups(T);
    std::vector<Result> results(T, Result::ok());
    std::vector<std::function<void()>> jobs;
    for (size_t j = 0; j < T; ++j)
      jobs.push_back([&, j] { results[j] = writeLeaves(sorted, leaves, from[j], startRank[j], startRank[j + 1], ups[j]); });
    runAll(jobs);
    for (const Result& r : results)
      if (!r) return r;
    // The levels above: the entries that went up, each with the page before it.
    Run run(nf_.file());
    if (n_ == 0) {  // an empty table: one empty leaf, the root
      std::vector<unsigned char> empty = freshPage();
      if (Result r = flushPage(run, empty.data(), 0, 0, leafOffset(0)); !r) return r;
    }
    std::vector<Item> items;
    for (auto& u : ups) {
      items.insert(items.end(), std::make_move_iterator(u.begin()), std::make_move_iterator(u.end()));
      u.clear();
    }
    uint32_t nextOff = static_cast<uint32_t>((1 + leaves.pages) * kNtxPage);
    uint32_t below = leafOffset(leaves.pages - 1);  // the last page of the level below
    std::vector<unsigned char> page = freshPage();
    // (A single leaf is the root; else each level up to the one of a single page.)
    while (!items.empty()) {
      const LevelPlan plan(static_cast<long>(items.size()), h_.maxItems);
      std::vector<Item> up;
      for (long k = 0; k < plan.pages; ++k) {
        const long s = plan.start(k), m = plan.size(k);
        const uint32_t off = nextOff;
        nextOff += kNtxPage;
        const uint32_t right = k + 1 < plan.pages ? items[static_cast<size_t>(s + m)].child : below;
        for (long i = 0; i < m; ++i) putItem(page.data(), static_cast<int>(i), items[static_cast<size_t>(s + i)]);
        Result r = flushPage(run, page.data(), static_cast<int>(m), right, off);
        if (!r) return r;
        if (k + 1 < plan.pages) {
          Item u = std::move(items[static_cast<size_t>(s + m)]);
          u.child = off;
          up.push_back(std::move(u));
        }
      }
      below = nextOff - kNtxPage;
      items = std::move(up);
    }
    if (Result r = run.flush(); !r) return r;
    h_.root = nextOff - kNtxPage;
    std::vector<unsigned char> head(kNtxPage, 0);
    encodeNtxHeader(h_, head.data());
    // Ours: not being changed, and every row of the table has its key inside.
    head[kNtxOurMark] = 'V';
    head[kNtxOurMark + 1] = 'Z';
    putU16(head.data() + kNtxSeenVersion, h_.version);
    putU32(head.data() + kNtxRowsKnown, static_cast<uint32_t>(n_));
    return nf_.file().writeAt(0, head.data(), kNtxPage);
  }

 private:
  struct Item {
    std::string key;
    uint32_t rec = 0;
    uint32_t child = 0;  // the page of the keys before it
  };
  static uint32_t leafOffset(long k) { return static_cast<uint32_t>((1 + k) * kNtxPage); }

  std::vector<unsigned char> freshPage() const {
    std::vector<unsigned char> b(kNtxPage, 0);
    for (uint32_t i = 0; i <= h_.maxItems; ++i) putU16(b.data() + 2 + 2 * i, first_ + i * h_.itemSize);
    return b;
  }
  void putItem(unsigned char* b, int slot, const Item& it) const {
    unsigned char* item = b + first_ + static_cast<uint32_t>(slot) * h_.itemSize;
    putU32(item, it.child);
    putU32(item + 4, it.rec);
    std::memcpy(item + 8, it.key.data(), h_.keySize);
  }
  // Pages that follow one another in the file, written together (256 KiB at a time).
  class Run {
   public:
    explicit Run(OsFile& f) : f_(f) {}
    Result add(uint32_t off, const unsigned char* b) {
      if (!bytes_.empty() && off != at_ + bytes_.size())
        if (Result r = flush(); !r) return r;
      if (bytes_.empty()) at_ = off;
      bytes_.append(reinterpret_cast<const char*>(b), kNtxPage);
      return bytes_.size() >= 256 * kNtxPage ? flush() : Result::ok();
    }
    Result flush() {
      if (bytes_.empty()) return Result::ok();
      Result r = f_.writeAt(at_, bytes_.data(), bytes_.size());
      bytes_.clear();
      return r;
    }

   private:
    OsFile& f_;
    uint64_t at_ = 0;
    std::string bytes_;
  };

  // Puts a page of `count` items (in place in `b`) with `right` as its rightmost child into
  // `run` at `off`.
  Result flushPage(Run& run, unsigned char* b, int count, uint32_t right, uint32_t off) {
    putU16(b, static_cast<uint32_t>(count));
    unsigned char* after = b + first_ + static_cast<uint32_t>(count) * h_.itemSize;
    std::memset(after, 0, kNtxPage - static_cast<size_t>(after - b));
    putU32(after, right);
    return run.add(off, b);
  }

  // One thread's leaves: from the first page that starts at or after entry `from` up to the
  // page that starts at or after `to` (the next thread's), with the entries that go up after
  // them.
  Result writeLeaves(const KeySort& sorted, const LevelPlan& plan, const std::vector<size_t>& at,
                     long from, long to, std::vector<Item>& up) {
    KeySort::Merge m(sorted, at);
    Run run(nf_.file());
    std::vector<unsigned char> page = freshPage();
    char key[256];
    uint32_t rec = 0;
    for (long r = from; r < n_; ++r) {
      long k = 0, slot = 0;
      plan.locate(r, k, slot);
      if (r >= to && slot == 0) break;  // the next thread's page
      if (!m.next(key, rec)) return damaged(nf_.target(), "greška u planu izgradnje indeksa");
      if (r == from && from > 0 && slot != 0) {
        // Inside a page the thread before writes: skip to the next page.
        const long next = plan.start(k + 1);
        for (long q = r + 1; q < next && q < n_; ++q) m.next(key, rec);
        r = next - 1;
        continue;
      }
      if (slot < plan.size(k)) {
        unsigned char* item = page.data() + first_ + static_cast<uint32_t>(slot) * h_.itemSize;
        putU32(item, 0);
        putU32(item + 4, rec);
        std::memcpy(item + 8, key, h_.keySize);
        if (slot + 1 == plan.size(k)) {
          Result res = flushPage(run, page.data(), static_cast<int>(slot + 1), 0, leafOffset(k));
          if (!res) return res;
        }
      } else {
        up.push_back({std::string(key, h_.keySize), rec, leafOffset(k)});
      }
    }
    return run.flush();
  }

  NewFile& nf_;
  long n_;
  NtxHeader h_;
  uint32_t first_ = 0;  // offset of the first item slot
};

}  // namespace

Result NtxIndex::buildInto(std::vector<NewFile*>& files, const std::vector<KeyExpr>& keys,
                           const DbfLayout& L, long n, const RowReader& readRows,
                           const fs::path& table, std::vector<Result>& results) {
  const size_t count = keys.size();
  results.assign(count, Result::ok());
  // Each thread reads a share of the rows, takes every index's keys from them and sorts its
  // part of each; then a thread per index merges the parts into the pages.
  const size_t threads = buildThreads(n);
  std::vector<std::unique_ptr<KeySort>> sorts;
  std::vector<long> firsts(threads);
  for (size_t t = 0; t < threads; ++t) firsts[t] = static_cast<long>(static_cast<uint64_t>(n) * t / threads);
  for (const KeyExpr& k : keys) sorts.push_back(std::make_unique<KeySort>(k, n, firsts));
  std::vector<Result> readResult(threads, Result::ok());
  // The first row of each index whose key cannot be made, per thread.
  std::vector<std::vector<long>> badRow(threads, std::vector<long>(count, 0));
  std::vector<std::function<void()>> jobs;
  for (size_t t = 0; t < threads; ++t) {
    jobs.push_back([&, t] {
      const long from = 1 + static_cast<long>(static_cast<uint64_t>(n) * t / threads);
      const long to = static_cast<long>(static_cast<uint64_t>(n) * (t + 1) / threads);  // inclusive
      for (auto& s : sorts) s->reserve(t, static_cast<size_t>(std::max<long>(0, to - from + 1)));
      const long chunk = std::max<long>(1, (256 << 10) / L.recordLen);  // 256 KiB a read
      std::vector<char> buf(static_cast<size_t>(chunk) * L.recordLen);
      char key[256];
      for (long first = from; first <= to; first += chunk) {
        const long m = std::min(chunk, to - first + 1);
        Result r = readRows(first, m, buf.data());
        if (!r) {
          readResult[t] = r;
          return;
        }
        for (long i = 0; i < m; ++i) {
          const char* row = buf.data() + static_cast<size_t>(i) * L.recordLen;
          const auto recno = static_cast<uint32_t>(first + i);
          for (size_t x = 0; x < count; ++x) {
            if (badRow[t][x]) continue;
            if (keys[x].make(row, L, key)) sorts[x]->add(t, key, recno);
            else badRow[t][x] = recno;
          }
        }
      }
      for (size_t x = 0; x < count; ++x)
        if (!badRow[t][x]) sorts[x]->sortPart(t);
    });
  }
  runAll(jobs);
  for (const Result& r : readResult)
    if (!r) return r;
  for (size_t x = 0; x < count; ++x) {
    for (size_t t = 0; t < threads && results[x]; ++t)
      if (badRow[t][x])
        results[x] = damaged(table, "zapis " + std::to_string(badRow[t][x]) + ": polje ključa " +
                                        keys[x].text + " ne sadrži broj");
    if (!results[x]) sorts[x].reset();
  }
  jobs.clear();
  for (size_t x = 0; x < count; ++x) {
    if (!results[x]) continue;
    jobs.push_back([&, x] {
      TreeWriter w(*files[x], sorts[x]->key(), n);
      results[x] = w.write(*sorts[x], (threads + count - 1) / count);
      sorts[x].reset();  // its memory goes as soon as it is written
    });
  }
  if (!jobs.empty()) runAll(jobs);
  return Result::ok();
}

#ifdef VIVUZ_TEST_HOOKS
void setBuildThreads(size_t n) { gBuildThreads = n; }

void setBuildLeavesFull(bool full) { gLeavesFull = full; }
#endif

Result NtxIndex::buildMany(const std::vector<BuildTarget>& targets, Table& table,
                           std::vector<Result>& results) {
  Build b;
  Result r = buildFiles(targets, table, b);
  if (!r) return r;
  std::vector<Build*> all{&b};
  placeFiles(all);
  results = std::move(b.results);
  return r;
}

Result NtxIndex::buildFiles(const std::vector<BuildTarget>& targets, Table& table, Build& b) {
  b.results.assign(targets.size(), Result::ok());
  b.holders = std::vector<OsFile>(targets.size());
  b.files.clear();
  b.files.resize(targets.size());
  std::vector<NewFile*> open;
  std::vector<KeyExpr> keys;
  std::vector<size_t> which;
  for (size_t i = 0; i < targets.size(); ++i) {
    Result r = lockForReplace(b.holders[i], targets[i].path);
    // An old index made anew that this user may not write: nobody has it open while its table is
    // ours alone, and the folder decides whether it may be replaced.
    if (!r && r.status != Status::InUse && b.anew && table.exclusive() &&
        ::faccessat(AT_FDCWD, targets[i].path.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM))
      r = Result::ok();
    if (r) {
      b.files[i] = std::make_unique<NewFile>(targets[i].path, b.anew);
      r = b.files[i]->create();
    }
    if (!r) {
      b.results[i] = r;
      b.files[i].reset();
      continue;
    }
    open.push_back(b.files[i].get());
    keys.push_back(targets[i].key);
    which.push_back(i);
  }
  long n = 0;
  Result r = table.count(n);
  if (!r) return r;
  if (open.empty()) return r;
  std::vector<Result> built;
  r = buildInto(open, keys, table.layout(), n,
                [&](long first, long m, char* buf) { return table.readRecords(first, m, buf); },
                table.path(), built);
  if (!r) return r;
  for (size_t k = 0; k < which.size(); ++k) {
    if (built[k]) {
      b.files[which[k]]->startWriteback();  // on its way to the disk while the next are built
      continue;
    }
    b.results[which[k]] = built[k];
    b.files[which[k]].reset();
  }
  return r;
}

void NtxIndex::placeFiles(std::vector<Build*>& builds) {
  // Every file to disk together, then each renamed into place: each index is whole, old or new.
  std::vector<std::function<void()>> syncs;
  for (Build* b : builds)
    for (size_t i = 0; i < b->files.size(); ++i)
      if (b->files[i]) syncs.push_back([b, i] { b->results[i] = b->files[i]->finish(); });
  if (!syncs.empty()) runAll(syncs);
  std::vector<fs::path> folders;
  for (Build* b : builds) {
    for (size_t i = 0; i < b->files.size(); ++i) {
      if (!b->files[i]) continue;
      if (b->results[i]) b->results[i] = renameFile(b->files[i]->temp(), b->files[i]->target());
      if (b->results[i]) {
        b->files[i]->renamed();
        const fs::path dir = b->files[i]->target().parent_path();
        if (std::find(folders.begin(), folders.end(), dir) == folders.end()) folders.push_back(dir);
      }
      b->files[i].reset();
    }
    b->holders.clear();
  }
  // The new names on the disk.
  for (const fs::path& dir : folders) syncFolder(dir);
}

}  // namespace vivuz::db::detail
