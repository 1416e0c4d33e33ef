#include "platform/db/ntx.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <thread>
#include <atomic>
#include <cstring>
#include <unordered_set>

#include "platform/base/codepage.h"

namespace vivuz::db::detail {

namespace {

constexpr size_t kMaxCachePages = 32768;

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int cmpKey(const char* a, const char* b, size_t n) { return std::memcmp(a, b, n); }

std::string hexOff(uint32_t v) { return std::to_string(v); }

}  // namespace

// ---- Key expressions ----

bool KeyExpr::uses(int field) const {
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

void numericKey(double v, int len, int dec, char* out) {
  std::string s = storedNumber(v, len, dec);
  if (!s.empty() && s[0] == '*') s = storedNumber(0, len, dec);
  bool negative = false;
  for (char& c : s) {
    if (c == ' ') c = '0';
    else if (c == '-') { c = '0'; negative = true; }
  }
  if (negative)
    for (char& c : s)
      if (c >= '0' && c <= '9') c = static_cast<char>(0x2C - (c - '0'));
  std::memcpy(out, s.data(), static_cast<size_t>(len));
}

bool KeyExpr::make(const char* record, const DbfLayout& layout, char* out) const {
  if (type == 'N') {
    int f = fields[0];
    double v = 0;
    if (!parseNumber(std::string_view(record + layout.offsets[f], layout.fields[f].len), v))
      return false;
    numericKey(v, size, dec, out);
    return true;
  }
  if (type == 'L') {
    bool b = false;
    parseLogical(record[layout.offsets[fields[0]]], b);
    out[0] = b ? 'T' : 'F';
    return true;
  }
  char* p = out;
  for (int f : fields) {
    std::memcpy(p, record + layout.offsets[f], static_cast<size_t>(layout.fields[f].len));
    p += layout.fields[f].len;
  }
  return true;
}

namespace {
// The leading number of a text, as VAL() reads it, with a decimal point whatever the locale.
double leadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool point = false;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (s[i] == '.' && !point))) {
    point = point || s[i] == '.';
    ++i;
  }
  double v = 0;
  parseNumber(s.substr(start, i - start), v);  // not a number: 0, as VAL() gives
  return v;
}
}  // namespace

bool KeyExpr::seekKey(const std::string& text, std::string& out) const {
  out.clear();
  if (type == 'N') {
    out.resize(static_cast<size_t>(size));
    numericKey(leadingNumber(text), size, dec, out.data());
    return true;
  }
  if (!tryToCp1250(text, out)) return false;
  if (type == 'L' && !out.empty()) {
    bool b = false;
    parseLogical(out[0], b);
    out = b ? "T" : "F";
  }
  if (out.size() > static_cast<size_t>(size)) out.resize(static_cast<size_t>(size));
  return true;
}

Result parseKeyExpr(std::string_view expr, const DbfLayout& layout, const fs::path& table,
                    KeyExpr& out) {
  out = KeyExpr{};
  std::string text;
  for (char c : expr)
    if (c != ' ' && c != '\t') text += c;
  text = upperAscii(text);
  if (text.empty()) return invalid("Izraz ključa je prazan");
  size_t start = 0;
  for (;;) {
    size_t plus = text.find('+', start);
    std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    int f = layout.find(part);
    if (f < 0)
      return invalid("Izraz ključa \"" + std::string(expr) + "\": polje " + part +
                     " ne postoji u tabeli " + fileName(table));
    out.fields.push_back(f);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  const FieldDef& f0 = layout.fields[out.fields[0]];
  if (out.fields.size() == 1) {
    out.type = f0.type;
    if (out.type == 'M') return invalid("Memo polje " + f0.name + " ne može biti ključ indeksa");
    out.size = f0.len;
    out.dec = f0.type == 'N' ? f0.dec : 0;
  } else {
    out.type = 'C';
    for (int f : out.fields) {
      if (layout.fields[f].type != 'C')
        return invalid("Izraz ključa \"" + std::string(expr) + "\": polje " +
                       layout.fields[f].name + " nije znakovno");
      out.size += layout.fields[f].len;
    }
  }
  if (out.size < 1 || out.size > 256)
    return invalid("Ključ \"" + std::string(expr) + "\" je duži od 256 znakova");
  out.text = text;
  return Result::ok();
}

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

// The first 8 bytes of a key as a big-endian number (zeros after a shorter key).
uint64_t bigEndian(const char* k, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? static_cast<unsigned char>(k[i]) : 0u);
  return v;
}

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

// Threads a build may use.
std::atomic<size_t> gBuildThreads{0};

// Threads a build of `rows` rows uses: one for a small table.
size_t buildThreads(long rows) {
  if (size_t forced = gBuildThreads.load()) return forced;
  if (rows < 20000) return 1;
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp<size_t>(hw == 0 ? 2 : hw, 1, 8);
}

struct Entry {  // a key over 4 bytes: 12 bytes per row
  uint32_t hi, lo, rec;
  uint64_t prefix() const { return (static_cast<uint64_t>(hi) << 32) | lo; }
};

// The bytes at `p` as a big-endian number of `n` (up to 8) bytes.
inline uint64_t loadBig(const char* p, size_t n) {
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  v = __builtin_bswap64(v);
  return n == 8 ? v : v >> (64 - 8 * n) << (64 - 8 * n);
}

class KeySort {
 public:
  // `rows` rows in `parts` parts: part t holds the records from `first[t]` + 1 on, one thread
  // reading them.
  KeySort(const KeyExpr& key, long rows, const std::vector<long>& first)
      : key_(key), ks_(static_cast<size_t>(key.size)), rest(ks_ > 8 ? ks_ - 8 : 0), first_(first) {
    if (ks_ <= 4) packed_.resize(first.size());
    else entries_.resize(first.size());
    if (rest) rest_.resize(static_cast<size_t>(rows) * rest);
  }
  const KeyExpr& key() const { return key_; }
  size_t parts() const { return first_.size(); }
  size_t partSize(size_t i) const { return ks_ <= 4 ? packed_[i].size() : entries_[i].size(); }
  void reserve(size_t part, size_t n) {
    if (ks_ <= 4) packed_[part].reserve(n);
    else entries_[part].reserve(n);
  }

  // The key of record `rec`; each part gets every one of its records, in ascending order.
  void add(size_t part, const char* k, uint32_t rec) {
    if (ks_ <= 4) {
      packed_[part].push_back((bigEndian(k, ks_) & 0xFFFFFFFF00000000ull) | rec);
      return;
    }
    const uint64_t p = bigEndian(k, ks_);
    entries_[part].push_back({static_cast<uint32_t>(p >> 32), static_cast<uint32_t>(p), rec});
    if (rest) std::memcpy(rest_.data() + (rec - 1) * rest, k + 8, rest);
  }

  void sortPart(size_t part) {
    if (ks_ <= 4) {
      std::sort(packed_[part].begin(), packed_[part].end());
      return;
    }
    auto& e = entries_[part];
    std::sort(e.begin(), e.end(), [](const Entry& x, const Entry& y) {
      return x.prefix() < y.prefix() || (x.prefix() == y.prefix() && x.rec < y.rec);
    });
    if (!rest) return;
    // The rest of the keys put in the order of the entries (in place, cycle by cycle), so that
    // the keys with equal first bytes are next to each other in memory.
    char* seg = rest_.data() + static_cast<size_t>(first_[part]) * rest;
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
        std::sort(idx.begin(), idx.end(), [&](uint32_t x, uint32_t y) {
          const int c = compareRest(seg + x * rest, seg + y * rest);
          return c < 0 || (c == 0 && e[x].rec < e[y].rec);
        });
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
      size_t best = SIZE_MAX;
      for (size_t i = 0; i < heads_.size(); ++i) {
        if (!live_[i]) continue;
        if (best == SIZE_MAX || cur_[i] < cur_[best] ||
            (!packed && cur_[i] == cur_[best] && s_.less(i, heads_[i], best, heads_[best])))
          best = i;
      }
      if (best == SIZE_MAX) return false;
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
  };

 private:
  // The rest of the key of entry `i` of a sorted part.
  const char* restAt(size_t part, size_t i) const {
    return rest_.data() + (static_cast<size_t>(first_[part]) + i) * rest;
  }
  int compareRest(const char* p, const char* q) const {
    for (size_t i = 0; i < rest; i += 8) {
      const size_t n = std::min<size_t>(8, rest - i);
      const uint64_t u = loadBig(p + i, n), v = loadBig(q + i, n);
      if (u != v) return u < v ? -1 : 1;
    }
    return 0;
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
  std::vector<char> rest_;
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
    const LevelPlan leaves(n_, h_.maxItems);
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

void setBuildThreads(size_t n) { gBuildThreads = n; }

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
    if (r) {
      b.files[i] = std::make_unique<NewFile>(targets[i].path);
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

bool NtxIndex::stepWithinPage(const NtxCursor& c) const {
  if (c.state != NtxCursor::At || c.gen != gen_ || c.path.empty()) return false;
  const NtxPage* p = cache_.find(c.path.back().first);
  return p && p->leaf();
}

Result NtxIndex::stepUnchecked(NtxCursor& c, Step s, bool& moved, bool& missed) {
  moved = false;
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

long NtxIndex::recordAhead(const NtxCursor& c, int way, int ahead) const {
  if (c.state != NtxCursor::At || c.path.empty()) return 0;
  const NtxPage* p = cache_.find(c.path.back().first);
  if (!p || !p->leaf()) return 0;
  const int i = c.path.back().second + (way < 0 ? -ahead : ahead);
  return i >= 0 && i < p->count ? static_cast<long>(p->rec[static_cast<size_t>(i)]) : 0;
}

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
    if (i >= 0 && i < p.count) {
      out.push_back(static_cast<long>(p.rec[static_cast<size_t>(i)]));
      return;
    }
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
  unsigned char b[kNtxPage];
  Result r = file_.readAt(off, b, kNtxPage);
  if (!r) return r;
  NtxPage p;
  r = parseNtxPage(b, header_, fileEnd_, off, path(), p);
  if (!r) return r;
  out = &(cache_[off] = std::move(p));
  return Result::ok();
}

// ---- Moving through the tree ----

Result NtxIndex::downLeft(Path& path) {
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
    path.emplace_back(off, lo);
    uint32_t c = p->child[static_cast<size_t>(lo)];
    if (c == 0) break;
    off = c;
  }
  return normForward(path);
}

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
    ++scan.back().second;
    r = downLeft(scan);
    if (r) r = normForward(scan);
    if (!r) return r;
  }
  return Result::ok();
}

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
  if (c.state == NtxCursor::At) {
    ++path.back().second;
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
    NtxCursor t;
    r = last(t);
    if (!r) return r;
    if (t.state == NtxCursor::At) {
      c = t;
      moved = true;
    }
    return r;
  }
  Path path = c.path;
  const size_t from = path.size();
  r = downRight(path);
  if (r) r = enterPages(c, path, from, -1);
  if (!r) return r;
  bool ok = false;
  r = normBackward(path, ok);
  if (!r || !ok) return r;
  moved = true;
  const std::string before = c.state == NtxCursor::At ? c.key : std::string();
  r = capture(c, path);
  if (r && !before.empty() && std::memcmp(before.data(), c.key.data(), before.size()) < 0)
    return staleIndex(this->path(), "ključevi nisu poređani");
  return r;
}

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
