#pragma once
// Internal: the DBF file itself: header and field descriptors, field values in their stored
// form, and an open table file with its memo file.
//
// New rows and the header count: in shared use a row added for a writer that fills it in
// before committing it (appendBlank) goes into the file at once, blank with the delete mark,
// but the header does not count it yet; the change that commits it (its values, its keys)
// raises the header count to it. So a row past the header count that is still blank with the
// delete mark and whose record lock nobody holds was left by a writer that died, and the next
// opener takes it away, while a committed row is counted and stays, even when it is blank and
// deleted and has its keys in the indexes. Rows are counted only by a committed change (an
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
  std::unordered_map<std::string, int> byName;  // upper-case name -> 0-based index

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
  Result readRecord(long recno, char* buf);
  Result readRecords(long first, long n, char* buf);
  Result writeRecord(long recno, const char* buf);
  // Writes a record at `recno` (= rows + 1) followed by 0x1A and counts it; with `counted`
  // false (a new row of shared use not yet committed) the header count is left as it is.
  Result appendRecord(long recno, const char* buf, bool counted = true);
  // Rewrites count and date (deferred in exclusive use until flush()).
  Result writeHeaderCount();
  // Shared use: the header counts rows up to `recno` at least (a new row is committed).
  Result countCommitted(long recno);
  Result flush(bool sync);
  void markChanged() { changed_ = true; }
  Journal& journal() { return *journal_; }
  // After the journal put the file back: forgets what was cached and counted.
  void reload();

  // After the file was replaced by a rewritten one (pack, zap): adopt the new descriptors.
  void adopt(OsFile&& dbf, std::unique_ptr<Memo> memo, long count);

 private:
  // Exclusive use reads through a cache of pages of the file, kept in step with every write
  // (nobody else writes the file then). A row read out of record order costs one read of the
  // pages it spans; rows read one after another in record order (forwards or backwards) are
  // read ahead in runs of pages. When the cache is full, the page used longest ago goes.
  static constexpr size_t kPage = 4096;
  static constexpr uint64_t kAheadPages = 32;  // 128 KiB per read in a run of rows
  static constexpr int kRunForAhead = 2;       // rows in a row in record order before that
  static constexpr size_t kMaxPages = (64u << 20) / kPage;
  struct Page {
    std::unique_ptr<char[]> data;
    size_t len = 0;  // valid bytes
    std::list<uint64_t>::iterator used;  // place in used_
  };
  Result cachedRead(uint64_t off, char* buf, size_t n);
  void cachedWrite(uint64_t off, const char* buf, size_t n);
  // Reads pages first..last in one go (those past the end of the file are left out).
  Result fillPages(uint64_t first, uint64_t last);
  // Saves what a change may need to put back before the file is first written in it.
  void saveHead();
  // New rows at the end whose writer died before committing them (past the header count,
  // blank, with the delete mark, and no station holding their lock) are taken away.
  Result dropDeadNewRows();
  // The count the header holds now (shared use: another station may have changed it).
  Result storedCount(long& out);
  Result writeCount(long n);
  // The page, marked as just used; null when not cached.
  Page* usePage(uint64_t index);
  void dropPage(std::unordered_map<uint64_t, Page>::iterator it);
  void dropCache();
  std::unordered_map<uint64_t, Page> pages_;
  std::list<uint64_t> used_;  // page indexes, the most recently used first
  std::vector<char> scratch_;
  uint64_t lastStart_ = 0, lastEnd_ = 0;  // bytes of the previous read
  int run_ = 0;  // reads that followed on the one before (negative: going back)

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
  bool changed_ = false;
  long count_ = 0;
};

fs::path memoPathFor(const fs::path& dbf);

}  // namespace vivuz::db::detail
