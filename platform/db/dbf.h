#pragma once
// Internal: the DBF file itself: header and field descriptors, field values in their stored
// form, and an open table file with its memo file.
//
// New rows and the header count: in shared use a row added for a writer that fills it in
// before committing it (appendBlank) goes into the file at once, blank with the delete mark,
// but the header does not count it yet; the change that commits it (its values, its keys)
// raises the header count to it. So a row past the header count whose record lock nobody holds
// was left by a writer that died (or by a power cut in the middle of its writing, with any
// part of it on the disk), and the next opener takes it away, while a committed row is counted
// and stays, even when it is blank and deleted and has its keys in the indexes. A writer whose
// commit of its new row fails takes the row away itself. Rows are counted only by a committed change (an
// append that commits at once, the commit of a new row, exclusive work at its commit) and
// the count goes down only with the rows themselves (a dead row taken away, a change put
// back, a pack, a zap). A count raised over another station's new row (a later row committed
// first) errs on the safe side: if that row's writer dies, the row stays, blank and deleted.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/db/db.h"
#include "platform/db/journal.h"
#include "platform/db/memo.h"
#include "platform/db/os_file.h"

namespace vivuz::db::detail {

constexpr unsigned char kLdidCp1250 = 0xC8;
constexpr int kMaxFields = 1024;

// The code-page mark a table made again keeps: the one of the table file held open for the
// replacement (when it has a table header), else the code page 1250 mark.
uint8_t keptCodePageMark(OsFile& held);

struct DbfLayout {
  unsigned char head[32] = {};  // the first 32 header bytes as found (kept on rewrite)
  uint16_t headerLen = 0;
  uint16_t recordLen = 0;
  uint32_t headerCount = 0;
  std::vector<FieldDef> fields;
  std::vector<int> offsets;  // byte offset of each field inside a record (flag at 0)
  bool hasMemo = false;
  // Upper-case name -> 0-based index, looked up by any string without making one.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> byName;

  uint8_t version() const { return head[0]; }
  uint8_t ldid() const { return head[29]; }
  // 0-based index of a field; the name may be in any case and carry blanks around it.
  int find(std::string_view name) const;
};

// Reads the header of a table out of `bytes` (the first bytes of the file, the whole header
// at least) for a file of `fileSize` bytes. Every inconsistency is a Damaged result naming
// `file`: a short file, an unknown version, descriptors without their terminator, lengths
// that disagree, a header that promises more rows than the file holds.
Result parseDbfHeader(std::string_view bytes, uint64_t fileSize, const fs::path& file,
                      DbfLayout& out);
// Checks and normalises a field list for a new table (upper-case names, fixed D/L/M widths).
Result normaliseFields(const std::vector<FieldDef>& in, std::vector<FieldDef>& out);
// The header of a new table: 32 bytes, descriptors, 0x0D 0x00.
std::string makeDbfHeader(const std::vector<FieldDef>& fields, uint8_t version, uint8_t ldid,
                          uint32_t count);
// Fills a layout from a field list (for a table about to be written).
void layoutFromFields(const std::vector<FieldDef>& fields, DbfLayout& out);
void stampDate(unsigned char* head);  // bytes 1..3 = today

// Stored forms. All text here is code page 1250.
bool parseNumber(std::string_view raw, double& value, bool* blank = nullptr);
bool parseStoredDate(std::string_view raw, Date& out);
bool parseLogical(char c, bool& out);
bool parseMemoBlock(std::string_view raw, uint32_t& block);
// STR() of a number with a decimal point whatever the locale ("*" when it does not fit).
std::string storedNumber(double v, int len, int dec);
// The stored form of a number; false when it does not fit the width.
bool formatNumber(double v, int len, int dec, std::string& out);

#ifdef VIVUZ_TEST_HOOKS
// Test hook: tables opened from now on may be read through a mapping (the default) or with
// calls only, as where the system gives no mapping.
void setTableMapping(bool on);
#endif
// True when `type` (a file system's type as statfs gives it) is a network file system, whose
// tables are never read through a mapping (see Table::chooseReads).
bool networkFileSystem(long type);
#ifdef VIVUZ_TEST_HOOKS
// Test hook: tables opened from now on are taken to lie on a file system of this type (0: the
// one the system says).
void setFileSystemType(long type);
// Test hook: rows appended in exclusive use go to the file when this many bytes of them have
// gathered (0: as usual, a megabyte), so that small tables write batches over each other's end
// mark.
void setTableTailBytes(size_t bytes);
#endif

// An open table file and its memo file. Every write goes through the table's change journal
// when a change is open there: a row overwritten keeps its original there, and the size and
// first bytes of the file are saved before rows are added.
class Table {
 public:
  // Opens with the open-mode lock (shared or exclusive) on the DBF and on its DBT.
  static Result open(const fs::path& path, bool exclusive, bool readOnly,
                     std::unique_ptr<Table>& out);
  // Opens for reading a header only (no lock, no memo).
  static Result peek(const fs::path& path, DbfLayout& out);

  const fs::path& path() const { return path_; }
  const DbfLayout& layout() const { return layout_; }
  OsFile& file() { return file_; }
  Memo* memo() { return memo_.get(); }
  bool exclusive() const { return exclusive_; }
  bool readOnly() const { return readOnly_; }

  // Rows in the file, deleted ones included. In shared use it comes from the file size, so
  // another workstation's appends show at once.
  Result count(long& out);
  long cachedCount() const { return count_; }
  // A row as it is in the file now (exclusive use: as this station wrote it). `how` the row is
  // met: at random (a seek, an index walk: read with a call until that part of the file has
  // been met often enough), or by a walk in record order (through the mapping).
  enum class Access { Random, InOrder };
  Result readRecord(long recno, char* buf, Access how = Access::Random);
  Result readRecords(long first, long n, char* buf);
  // Asks the processor to bring a mapped row into its cache, for a walk about to meet it.
  void prefetchRow(long recno) const;
  // A walk about to meet every row (a report's read view): parts met at random are mapped as
  // in a long walk from the start, and the file is read ahead of them in order.
  void expectLongWalk() {
    metAtRandom_ = std::max(metAtRandom_, kLongWalk + 1);
    walksAll_ = true;
  }

  // A screen's view (a browse's page: a few rows, as many screens as the user pages) is open:
  // the rows it meets at random are read with calls, never mapped, and do not count towards a
  // long walk, however far the user pages (a mapped window would bring in far more than the
  // screens show). Parts already mapped are read through the mapping.
  void beginScreen() { ++screens_; }
  void endScreen() {
    if (screens_ > 0) --screens_;
  }

  // Rows read ahead for a walk (see the top of workarea.h for when): a run in record order,
  // or the rows an index page names. A row taken from them is as fresh as the read that
  // brought it. They are dropped on any write through this table, on dropAhead(), and when a
  // walk asks in the other direction (`way`: 1 forward, -1 back; 0 asks without walking).
  bool takeAhead(long recno, int way, char* buf);
  // Reads about 64 KiB of rows from `recno` on in the direction `way`, in one read.
  Result readAheadRun(long recno, int way);
  // Reads the rows `recs` (those the table has), neighbours together, the rest side by side
  // in one batch of reads.
  Result readAheadRows(std::vector<long> recs, int way);
  void dropAhead();
  // True when the table may be read through a mapping (not on a network file system), and
  // when the part of the file that holds row `recno` is read through it already: its rows cost
  // no call. A row read from it is as fresh as one read with a call (on a local file system
  // the mapping shows the file as the system holds it).
  bool mappable() const { return mappable_; }
  bool warmAt(long recno) const;
  bool mapped() const { return map_ != nullptr; }
  Result writeRecord(long recno, const char* buf);
  // Writes a record at `recno` (= rows + 1) followed by 0x1A and counts it; with `counted`
  // false (a new row of shared use not yet committed) the header count is left as it is.
  Result appendRecord(long recno, const char* buf, bool counted = true);
  // Writes `n` rows from `first` (= rows + 1) in one write, followed by 0x1A, and counts them
  // (in shared use the caller holds the header lock; exclusive use counts them at the commit).
  // Their bytes are `n` rows from `at` of `rows`, which the caller changes no more.
  Result appendRows(long first, const std::shared_ptr<const std::string>& rows, size_t at, long n);
  // Rewrites count and date (deferred in exclusive use until flush()).
  Result writeHeaderCount();
  // Shared use: takes away the new row `recno` added for a writer whose commit of it failed,
  // when it is still the last row (a full disk then shuts nobody out).
  void dropNewRow(long recno);
  // Shared use: the header counts rows up to `recno` at least (a new row is committed). The
  // header lock is held from then on until releaseHeader() (the change is on the disk).
  Result countCommitted(long recno);
  void releaseHeader();
  Result flush(bool sync);
  void markChanged() { changed_ = true; }
  Journal& journal() { return *journal_; }
  // After the journal put the file back: forgets what was cached and counted.
  void reload();

  // After the file was replaced by a rewritten one (pack, zap): adopt the new descriptors.
  void adopt(OsFile&& dbf, std::unique_ptr<Memo> memo, long count);

  Table() = default;
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

 private:
  // Rows are read with calls, or through a read-only shared mapping of the file (kept in step
  // with every write by the system) made when first needed: for walks in record order, and, in
  // a long walk at random (more than kLongWalk rows met so since the open), for each window of
  // kWindow bytes of the file once kCallsBeforeMapping rows of it were met, the whole window
  // asked for at once (in a walk announced to meet every row, the kStretch around it; see
  // table_reads.cpp). A browse's screens never pay for a mapping, however many the user pages:
  // its first touches cost more than the calls they save. Rows past its end (the file grew)
  // are mapped again when asked for.
  // Rows appended in exclusive use wait in `tail_` and go to the file together, each written
  // once: when 1 MiB has gathered (tailBytes), at a flush, and before rows are read in bulk.
  static constexpr size_t kAheadBytes = 64 * 1024;
  static size_t tailBytes();
  uint64_t rowOffset(long recno) const {
    return layout_.headerLen + static_cast<uint64_t>(recno - 1) * layout_.recordLen;
  }
  void chooseReads();  // at the open: may the file be mapped; the descriptor for rows met at random
  void mapFile();
  void unmapFile();
  // Rows met at random are read through a descriptor of their own that asks the system for no
  // read-ahead (each read brings in the pages of its row, not the rows around it), unless a
  // change or a view has bytes of the file that the file itself has not.
  OsFile& rowReads() { return randomReads_.isOpen() && !file_.overlay() ? randomReads_ : file_; }
  // Asks the system to read ahead of a walk in record order through the mapping.
  void readAheadOfWalk(uint64_t off);
  void populate(uint64_t from, uint64_t n);  // `n` bytes of the mapping from `from`
  void streamAheadOfLongWalk();
  uint64_t streamedTo_ = 0;  // a walk of every row: the file asked for up to here
  bool walksAll_ = false;     // a walk of every row was announced since the open
  static constexpr uint64_t kWindow = 64 * 1024;
  static constexpr uint64_t kStretch = 1 << 20;  // a walk of every row: brought in so much at a time
  static constexpr uint8_t kCallsBeforeMapping = 3;
  static constexpr uint64_t kLongWalk = 16384;
  uint64_t metAtRandom_ = 0;  // rows met at random since the open (outside screens)
  int screens_ = 0;           // screens' views open
  bool longWalk() const { return metAtRandom_ > kLongWalk; }
  static constexpr uint8_t kWarm = 255;
  bool mappable_ = false;
  std::vector<uint8_t> seen_;  // per window: rows of it read with calls so far, or kWarm
  size_t windowAt(long recno);  // the window that holds row `recno` (seen_ holds it from now on)
  // A row met at random, `seen` the count of its window: true when it is read through the
  // mapping (its window warm, or met often enough in a long walk; in a screen's view only a
  // warm one), else one more of the window's rows counted as read with a call.
  bool mappedWhenMet(uint8_t& seen);
  Result flushTail();
  // A write of the file: through the journal's change when one is open.
  Result put(uint64_t off, const void* data, size_t n);
  Result put(uint64_t off, const std::shared_ptr<const std::string>& buf, size_t at, size_t n);
  long tailRows() const { return static_cast<long>(tail_.size() / layout_.recordLen); }
  // Saves what a change may need to put back before the file is first written in it.
  void saveHead();
  // Rows at the end past the header count that no station holds (a writer that died before
  // committing them, whatever they hold) are taken away.
  Result dropDeadNewRows();
  // The count the header holds now (shared use: another station may have changed it).
  Result storedCount(long& out);
  // `known`: the first 8 bytes of the file as just read under the header lock.
  Result writeCount(long n, const unsigned char* known = nullptr);
  void dropCache();

  char* map_ = nullptr;
  uint64_t mapLen_ = 0;
  uint64_t aheadFrom_ = 0, aheadTo_ = 0;  // the part of the mapping asked to be read ahead
  OsFile randomReads_;
  std::string tail_;
  long tailFirst_ = 0;
  // Rows read ahead: their numbers in ascending order, each with its place in aheadBytes_.
  std::vector<std::pair<long, size_t>> ahead_;
  std::string aheadBytes_;
  int aheadWay_ = 0;

  fs::path path_;
  OsFile file_;
  std::unique_ptr<Journal> journal_;
  uint64_t seenSerial_ = 0;
  bool headSaved_ = false;
  long origRows_ = 0;
  std::unordered_set<long> savedRows_;
  std::unique_ptr<Memo> memo_;
  DbfLayout layout_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool headerDirty_ = false;
  bool headerHeld_ = false;
  bool changed_ = false;
  long count_ = 0;
};

fs::path memoPathFor(const fs::path& dbf);

}  // namespace vivuz::db::detail
