#pragma once
// Internal: NTX index files: key expressions, the header and tree pages, the bulk build, and
// an open index with its page cache, cursor moves, insertion and deletion under the index
// lock of the usual DBF/NTX lock scheme.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/db/dbf.h"
#include "platform/db/os_file.h"

namespace vivuz::db::detail {

constexpr uint32_t kNtxPage = 1024;
constexpr size_t kMaxDepth = 48;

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

// Walks every page of a tree in key order, checking page structure and key order. `read`
// fills one 1024-byte page. Used by the checks.
Result walkNtx(const std::function<Result(uint32_t, unsigned char*)>& read, const NtxHeader& h,
               uint64_t fileSize, const fs::path& file,
               const std::function<Result(const char* key, uint32_t rec)>& visit);

// A position in an index.
struct NtxCursor {
  enum State { None, At, Between, End };
  State state = None;
  std::vector<std::pair<uint32_t, int>> path;  // (page, slot) from the root down
  uint64_t gen = 0;                            // index generation the path belongs to
  std::string key;                             // key and record of the position
  uint32_t rec = 0;
  void clear() { state = None; path.clear(); key.clear(); rec = 0; }
};

class NtxIndex {
 public:
  static Result open(const fs::path& p, const DbfLayout& layout, const fs::path& table,
                     bool exclusive, std::unique_ptr<NtxIndex>& out);
  // Builds an index of `key` over every row of `table` into a new file renamed onto `target`
  // (InUse when somebody has the target open).
  static Result build(const fs::path& target, Table& table, const KeyExpr& key);

  ~NtxIndex();
  const fs::path& path() const { return file_.path(); }
  std::string tag() const;
  const KeyExpr& key() const { return key_; }
  int keySize() const { return header_.keySize; }

  // A session under the index lock (shared use): read sessions share it, write sessions take
  // it alone; the header is re-read and the cache dropped when another station changed the
  // index. end() writes the changes (deferred to flush() in exclusive use).
  Result begin(bool write);
  Result end(bool keep = true);

  Result insert(const char* key, uint32_t rec);
  Result remove(const char* key, uint32_t rec);

  Result first(NtxCursor& c);
  Result last(NtxCursor& c);
  // `moved` false when there is nothing further (the cursor then stays where it was).
  Result next(NtxCursor& c, bool& moved);
  Result prev(NtxCursor& c, bool& moved);
  // The first key that begins with `prefix` or follows it.
  Result seek(NtxCursor& c, std::string_view prefix);
  // Places the cursor on (key, rec), or between its neighbours when it is not in the index.
  Result find(NtxCursor& c, const std::string& key, uint32_t rec);

  Result flush();  // writes pending pages and the header

 private:
  using Path = std::vector<std::pair<uint32_t, int>>;
  Result page(uint32_t off, NtxPage*& out);
  Result allocPage(NtxPage*& out);
  void freePage(NtxPage* p);
  Result writeDirty();
  void dropCache();
  Result refreshHeader();
  Result downLeft(Path& path);
  Result downRight(Path& path);
  Result normForward(Path& path);
  Result normBackward(Path& path, bool& ok);
  template <class Cmp>
  Result lowerBound(Path& path, Cmp cmp);
  Result findExact(Path& path, const char* key, uint32_t rec, bool& found);
  Result capture(NtxCursor& c, const Path& path);
  Result relocate(NtxCursor& c);
  Result fixUnderflow(Path& path);

  void touch(NtxPage* p);  // about to change: remember it for an undo, mark it dirty

  // What a write session changed, to put back when it fails half-way.
  struct Undo {
    std::vector<NtxPage> pages;
    std::unordered_set<uint32_t> touched;
    std::vector<uint32_t> allocated;
    uint32_t root = 0, freeList = 0;
    uint64_t fileEnd = 0;
    bool changed = false;
  };

  OsFile file_;
  NtxHeader header_;
  std::unique_ptr<Undo> undo_;
  KeyExpr key_;
  bool exclusive_ = false;
  bool writeSession_ = false;
  bool changed_ = false;  // pages or header changed since the last header write
  uint64_t fileEnd_ = 0;
  uint64_t gen_ = 1;
  std::unordered_map<uint32_t, NtxPage> cache_;
  std::vector<uint32_t> dirtyList_;  // pages changed since they were last written
};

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
