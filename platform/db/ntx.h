#pragma once
// Internal: NTX index files: key expressions, the header and tree pages, the bulk build, and
// an open index with its page cache, cursor moves, insertion and deletion under the index
// lock of the usual DBF/NTX lock scheme.
//
// Changes are made in place, under the table's change journal (journal.h): the first time a
// page changes in a change, its original goes into the journal; before the first page is
// written, the header is written with the "being changed" mark of its unused tail (and a new
// version); the pages follow; the header without the mark ends it. A reader that finds the
// mark under the index lock knows the writer died, and has the journal put the index right.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/db/dbf.h"
#include "platform/db/journal.h"
#include "platform/db/os_file.h"

namespace vivuz::db::detail {

// The `n` (up to 8) bytes at `p` as the high bytes of a big-endian number, zeros after them:
// keys compared by their first bytes as numbers.
inline uint64_t loadBig(const char* p, size_t n) {
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  return __builtin_bswap64(v);
}

constexpr size_t kMaxDepth = 48;

// A page offset that can name a tree page of a file of `fileSize` bytes.
inline bool validPageOffset(uint32_t off, uint64_t fileSize) {
  return off >= kNtxPage && off % kNtxPage == 0 && static_cast<uint64_t>(off) + kNtxPage <= fileSize;
}

// A key expression: one field, or a "+" chain of character fields.
struct KeyExpr {
  std::string text;  // upper case, no blanks: "POD+SEK"
  char type = 'C';
  int size = 0;
  int dec = 0;
  std::vector<int> fields;  // 0-based field indexes
  bool uses(int field) const;
  // The key of a record (its stored bytes). False when a numeric field holds no number.
  bool make(const char* record, const DbfLayout& layout, char* out) const;
  // The key bytes for a seek text (UTF-8): converted, cut to the key size; numeric and date
  // keys are built from the value the text gives. False when the text cannot be converted.
  bool seekKey(const std::string& text, std::string& out) const;
};
Result parseKeyExpr(std::string_view expr, const DbfLayout& layout, const fs::path& table,
                    KeyExpr& out);
void numericKey(double v, int len, int dec, char* out);

struct NtxHeader {
  uint16_t signature = 6;
  uint16_t version = 1;
  uint32_t root = 0;
  uint32_t freeList = 0;
  uint16_t itemSize = 0;
  uint16_t keySize = 0;
  uint16_t keyDec = 0;
  uint16_t maxItems = 0;
  uint16_t half = 0;
  std::string expr;
};
int ntxMaxItems(int keySize);
Result parseNtxHeader(const unsigned char* b, uint64_t fileSize, const fs::path& file, NtxHeader& out);
void encodeNtxHeader(const NtxHeader& h, unsigned char* out);  // 1024 bytes

struct NtxPage {
  uint32_t off = 0;
  int count = 0;
  std::vector<uint32_t> child;  // count + 1: child[i] before key i, child[count] the rightmost
  std::vector<uint32_t> rec;    // count
  std::vector<char> keys;       // count * key size
  bool dirty = false;
  bool leaf() const { return child[0] == 0; }
};
Result parseNtxPage(const unsigned char* b, const NtxHeader& h, uint64_t fileSize, uint32_t off,
                    const fs::path& file, NtxPage& out);
void encodeNtxPage(const NtxPage& p, const NtxHeader& h, unsigned char* out);

// The pages of an index held in memory, found by their place in the file.
class PageCache {
 public:
  NtxPage* find(uint32_t off) const {
    const size_t i = off / 1024;
    return i < slots_.size() ? slots_[i].get() : nullptr;
  }
  // The page at `off`, made (empty) when not held.
  NtxPage& operator[](uint32_t off) {
    const size_t i = off / 1024;
    if (i >= slots_.size()) slots_.resize(std::max(i + 1, slots_.size() * 2));
    if (!slots_[i]) {
      slots_[i] = std::make_unique<NtxPage>();
      ++count_;
    }
    return *slots_[i];
  }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  // The page held at `from` is held at `to` from now on (the same object).
  void move(uint32_t from, uint32_t to) {
    const size_t a = from / 1024, b = to / 1024;
    if (b >= slots_.size()) slots_.resize(std::max(b + 1, slots_.size() * 2));
    if (slots_[b]) --count_;
    slots_[b] = std::move(slots_[a]);
  }
  void clear() {
    slots_.clear();
    count_ = 0;
  }
  template <class Pred>
  void eraseIf(Pred pred) {
    for (auto& p : slots_)
      if (p && pred(*p)) {
        p.reset();
        --count_;
      }
  }

 private:
  std::vector<std::unique_ptr<NtxPage>> slots_;
  size_t count_ = 0;
};

// Walks every page of a tree in key order, checking page structure and key order. `read`
// fills one 1024-byte page. Used by the checks. `pages` (when given) gets every tree page.
Result walkNtx(const std::function<Result(uint32_t, unsigned char*)>& read, const NtxHeader& h,
               uint64_t fileSize, const fs::path& file,
               const std::function<Result(const char* key, uint32_t rec)>& visit,
               std::unordered_set<uint32_t>* pages = nullptr);

// A position in an index.
struct NtxCursor {
  enum State { None, At, Between, End };
  State state = None;
  std::vector<std::pair<uint32_t, int>> path;  // (page, slot) from the root down
  uint64_t gen = 0;                            // index generation the path belongs to
  std::string key;                             // key and record of the position
  uint32_t rec = 0;
  // Pages entered from above in this walk (one way, the index unchanged): a tree page met
  // twice is referenced twice, and its rows would come again.
  std::unordered_set<uint32_t> entered;
  int way = 0;  // 1 forward, -1 back, 0 not walking
  void clear() { state = None; path.clear(); key.clear(); rec = 0; entered.clear(); way = 0; }
};

// The rows an index is built from: `n` rows of `layout`, read `count` at a time into `buf`.
using RowReader = std::function<Result(long first, long count, char* buf)>;

class NtxIndex {
 public:
  // Reads the header and the root under one index lock. `journal` is the table's, through
  // which the index is put right when a writer died in the middle of a change.
  static Result open(const fs::path& p, const DbfLayout& layout, const fs::path& table,
                     bool exclusive, Journal* journal, std::unique_ptr<NtxIndex>& out);
  // Builds an index of `key` over every row of `table` into a new file renamed onto `target`
  // (InUse when somebody has the target open).
  static Result build(const fs::path& target, Table& table, const KeyExpr& key);
  // Builds several indexes of `table` from one read of it (see "Bulk builds" in
  // ntx_build.cpp): each into a new file, all of them synced together at the end, then each
  // renamed onto its target. `results` tells for each; the returned Result is a failure to
  // read the table.
  struct BuildTarget {
    fs::path path;
    KeyExpr key;
  };
  static Result buildMany(const std::vector<BuildTarget>& targets, Table& table,
                          std::vector<Result>& results);
  // The same in two steps, so that the files of several tables go to disk together: the new
  // files written (each target held against other openers meanwhile), then all of them synced
  // and renamed into place.
  // With `anew`, each new file serves whoever its folder serves (not what the old file had),
  // and, with the table open exclusively, an old file this user may not write is replaced
  // without being held (see db::createIndexes).
  struct Build {
    std::vector<OsFile> holders;
    std::vector<std::unique_ptr<NewFile>> files;  // null where results[i] failed
    std::vector<Result> results;
    bool anew = false;
  };
  static Result buildFiles(const std::vector<BuildTarget>& targets, Table& table, Build& out);
  static void placeFiles(std::vector<Build*>& builds);
  // The same into new files the caller syncs and renames: files[i] gets the index of keys[i].
  static Result buildInto(std::vector<NewFile*>& files, const std::vector<KeyExpr>& keys,
                          const DbfLayout& layout, long rows, const RowReader& read,
                          const fs::path& table, std::vector<Result>& results);

  ~NtxIndex();
  const fs::path& path() const { return file_.path(); }
  std::string tag() const;
  const KeyExpr& key() const { return key_; }
  int keySize() const { return header_.keySize; }
  // Pages of the file (the header's too), as last seen.
  uint64_t pages() const { return fileEnd_ / kNtxPage; }

  // A read session under the index lock (shared use); the header is re-read and the cache
  // dropped when another station changed the index.
  Result begin(bool write = false);
  Result end(bool keep = true);

  // Moves without the index lock (shared use), on pages the last session read or found
  // unchanged. A step that stays within the cursor's leaf page, or that goes up from it to
  // the entry that follows it, needs no page but those: stepWithinPage() tells. Inside a read
  // view every step after the view's first session may try. `missed` is set (and the cursor
  // left as it was) when the step needs a page the cache does not hold: it is then taken
  // again under a session.
  enum class Step { First, Last, Next, Prev };
  bool stepWithinPage(const NtxCursor& c) const;
  Result stepUnchecked(NtxCursor& c, Step s, bool& moved, bool& missed);
  // A read view of the work area: sessions while `on` mark the index as checked for it.
  void setView(bool on) {
    view_ = on;
    viewChecked_ = false;
  }
  bool inView() const { return view_; }
  bool viewChecked() const { return view_ && viewChecked_; }
  // The record numbers a walk in the direction `way` meets next without another page: those
  // of the cursor's leaf page from its entry on, and the entry of the page above that
  // follows them.
  void pageRecords(const NtxCursor& c, int way, std::vector<long>& out) const;
  // The record `ahead` entries on from the cursor's on its leaf page (0 when the page ends
  // before).
  long recordAhead(const NtxCursor& c, int way, int ahead) const;

  // Changes, inside a change of the table's journal. beginWrite takes the index lock for
  // writing (shared use) until endWrite or abandonChange; the originals of what changes go
  // into the journal. A page given back by another writer is taken again only when the tree
  // does not hold it (else the index is reported for a rebuild).
  Result beginWrite();
  Result insert(const char* key, uint32_t rec);
  // `n` keys at once, sorted by key and record: each where insert() would put it, every page
  // they reach entered once (see ntx_merge.cpp). Every page it changes is written anew past
  // the end of the file, the tree above it too, and only the header is written over: the old
  // pages stay as they were (a reader in the middle of a walk still finds the old tree whole,
  // the journal needs no originals of them), unused until the index is built again. It may run
  // on a thread of its own beside another index's: the originals it saves are held until
  // passOriginals() hands them to the journal (before anything is written).
  Result insertSorted(const char* keys, const uint32_t* recs, size_t n);
  void passOriginals();
  Result remove(const char* key, uint32_t rec);
  // Writes the pages and the header of the change through the journal (queued there until
  // the journal's commit). `keyed(r)`, when given, tells whether row r (one this change gave
  // no key) is deleted or has its key in the index: the "rows known" mark moves over such rows
  // only.
  Result commitChange(const std::function<bool(uint32_t)>& keyed = {});
  // The change is on the disk (the journal's commit): the lock goes.
  void endWrite();
  // After the journal put the file back: forgets the change and reads the header again.
  void abandonChange();
  bool changing() const { return changing_; }
  // "Every live row up to this one is in the index", when this index was last written by us
  // (false otherwise).
  bool rowsKnown(uint32_t& upTo) const;

  Result first(NtxCursor& c);
  Result last(NtxCursor& c);
  // `moved` false when there is nothing further (the cursor then stays where it was).
  Result next(NtxCursor& c, bool& moved);
  Result prev(NtxCursor& c, bool& moved);
  // The first key that begins with `prefix` or follows it.
  Result seek(NtxCursor& c, std::string_view prefix);
  // Places the cursor on (key, rec), or between its neighbours when it is not in the index.
  Result find(NtxCursor& c, const std::string& key, uint32_t rec);


 private:
  using Path = std::vector<std::pair<uint32_t, int>>;
  // The page at `off` from the cache, else read (in a read view with the pages after it).
  Result page(uint32_t off, NtxPage*& out);
  Result allocPage(NtxPage*& out);
  void freePage(NtxPage* p);
  Result writeDirty();
  Result writeHeader(bool busy);
  void dropCache();
  Result refreshHeader();
  Result readHeaderPage();
  Result lockAndRefresh(short type);
  Result downLeft(Path& path);
  Result downRight(Path& path);
  Result normForward(Path& path);
  Result normBackward(Path& path, bool& ok);
  template <class Cmp>
  Result lowerBound(Path& path, Cmp cmp);
  Result findExact(Path& path, const char* key, uint32_t rec, bool& found);
  Result capture(NtxCursor& c, const Path& path);
  // A walk goes on: pages entered anew must not have been entered before in it.
  Result enterPages(NtxCursor& c, const Path& path, size_t from, int way);
  Result relocate(NtxCursor& c);
  Result fixUnderflow(Path& path);
  // The bulk merge (ntx_merge.cpp): an entry that goes up to the page above, with the page
  // after it.
  struct Promoted {
    std::string key;
    uint32_t rec = 0;
    uint32_t right = 0;
  };
  Result readPages(const std::vector<uint32_t>& offs);  // those not held, read together
  Result mergeInto(uint32_t off, const char* keys, const uint32_t* recs, size_t n, size_t depth,
                   std::vector<Promoted>& up, uint32_t& movedTo);
  // A page of the tree about to change in a bulk merge: one written before this change is
  // moved to a new place past the end (the same object; its old place left as it was).
  NtxPage* anew(NtxPage* p);
  Result splitFull(NtxPage* p, std::vector<Promoted>& up);

  void touch(NtxPage* p);  // about to change: its original to the journal, mark it dirty
  void saveOriginal(uint32_t off, const unsigned char* bytes, bool checked);
  void startChange();
  void settleRowsKnown(const std::function<bool(uint32_t)>& keyed);
  Result checkFreeList();
  // A write of the file: through the journal's change when one is open.
  Result put(uint64_t off, const void* data, size_t n);
  Result put(uint64_t off, const std::shared_ptr<const std::string>& buf, size_t at, size_t n);

  OsFile file_;
  NtxHeader header_;
  unsigned char head_[kNtxPage] = {};  // the header page as on disk
  KeyExpr key_;
  fs::path table_;
  Journal* journal_ = nullptr;
  bool exclusive_ = false;
  bool writeLocked_ = false;
  bool changing_ = false;
  bool busyWritten_ = false;
  uint64_t seenSerial_ = 0;
  std::unordered_set<uint32_t> saved_;  // pages whose original is in the journal
  uint64_t origEnd_ = 0;
  std::vector<uint32_t> inserted_;  // the records given a key in this change
  bool knownValid_ = false;
  uint32_t knownAtStart_ = 0;
  uint32_t knownNext_ = 0;
  bool freeChecked_ = false;  // the free list holds no page of the tree
  bool changed_ = false;  // pages or header changed since the last header write
  uint64_t fileEnd_ = 0;
  uint64_t gen_ = 1;
  bool unlocked_ = false;  // a step without the lock: a page not cached is not read
  bool missed_ = false;
  bool view_ = false, viewChecked_ = false;
  PageCache cache_;
  Path scratch_;
  std::vector<uint32_t> dirtyList_;  // pages changed since they were last written
  // Originals held back by insertSorted (see there): each page's place, and its bytes in
  // heldBytes_.
  bool holding_ = false;
  bool anew_ = false;  // a bulk merge: pages changed are written anew (see insertSorted)
  std::vector<std::pair<uint32_t, bool>> held_;  // place, checked
  std::string heldBytes_;
};

#ifdef VIVUZ_TEST_HOOKS
// Test hook: index builds use `n` threads whatever the size of the table (0: as usual).
void setBuildThreads(size_t n);
// Test hook: builds fill their leaves whole (true) instead of leaving a fifth of each for keys
// added later (false, as usual).
void setBuildLeavesFull(bool full);
#endif

// Holds a session for the length of a scope.
class IndexSession {
 public:
  IndexSession(NtxIndex& x, bool write) : x_(x) {
    r_ = x.begin(write);
    active_ = r_.isOk();
  }
  ~IndexSession() {
    if (active_) x_.end(false);
  }
  IndexSession(const IndexSession&) = delete;
  IndexSession& operator=(const IndexSession&) = delete;
  const Result& result() const { return r_; }
  // Ends the session keeping (writing) its changes.
  Result commit() {
    active_ = false;
    return x_.end(true);
  }

 private:
  NtxIndex& x_;
  Result r_;
  bool active_ = false;
};

}  // namespace vivuz::db::detail
