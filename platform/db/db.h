#pragma once
// The table engine: dBASE III tables (DBF), their memo files (DBT) and index files (NTX), opened
// in numbered work areas under aliases, shared by several workstations through byte-range locks.
//
// Text crosses this interface as UTF-8; on disk it is code page 1250. Nothing here throws past
// the caller: every operation that can fail returns a Result, and "in use by another
// workstation" is a status of its own.
//
// What a work area in shared use sees of other workstations:
// - A row another workstation changed, deleted or recalled shows at once: every move (skip,
//   goTo, seek, goTop ...) reads the row it arrives on from the file. A row whose key changed
//   is found where the key now belongs, never twice and never under its old key.
// - Rows another workstation appended show at once (lastRec(), record order); their keys once
//   that workstation committed them.
// - An index is checked (its lock taken, its header read) once per index page a walk enters,
//   not at every row: keys another workstation inserted into the page the walk stands on show
//   from the next page on (or on the next move elsewhere). Acceptable for a browse and a
//   report; a seek and a move to the top or bottom always check.
// - A row met at random (a seek, a walk through an index) is read with a call until its part
//   of the file has been met a few times; a walk in record order, and such parts, read through
//   a mapping of the table, as fresh as a read. On a network file system nothing is mapped.
//   The rows a walk inside a ReadView meets are read ahead in batches; they are as fresh as
//   their batch, which is dropped on any lock, write, move elsewhere or change of direction.
// - Inside a ReadView (below) the index is checked once for the whole view, and the leaves a
//   walk enters are read several at a time, as they lie in the file.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/date.h"

namespace vivuz::db {

namespace fs = std::filesystem;

enum class Status {
  Ok,
  InUse,    // another workstation holds the table, record or lock
  Missing,  // the file does not exist
  Damaged,  // the file is not a valid table / memo / index
  Invalid,  // a bad request: unknown field, value that does not fit, no current record ...
  IoError,  // the system refused a read or write (full disk, permissions)
};

struct Result {
  Status status = Status::Ok;
  std::string message;  // for the user; names the file where there is one
  static Result ok() { return {}; }
  bool isOk() const { return status == Status::Ok; }
  explicit operator bool() const { return isOk(); }
};

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C, N, D, L, M (F is read as N)
  int len = 0;
  int dec = 0;
};

// A field value: text for C and M, number for N, date for D, logical for L.
using Value = std::variant<std::string, double, Date, bool>;

enum class OpenMode { Default, Shared, Exclusive };

struct OpenOptions {
  std::string alias;      // empty: the file stem in upper case
  bool newArea = true;    // false: reuse the currently selected area (closing what it holds)
  OpenMode mode = OpenMode::Default;
  bool readOnly = false;
};

class WorkArea {
 public:
  virtual ~WorkArea() = default;

  virtual int number() const = 0;
  virtual const std::string& alias() const = 0;
  virtual const fs::path& path() const = 0;
  virtual bool exclusive() const = 0;

  // Structure.
  virtual const std::vector<FieldDef>& fields() const = 0;
  virtual int fieldPos(const std::string& name) const = 0;  // 1-based, 0 when absent
  bool hasField(const std::string& name) const { return fieldPos(name) > 0; }

  // Position. recNo() of an empty table or past the end is lastRec() + 1.
  virtual long recNo() const = 0;
  virtual long lastRec() = 0;  // rows in the file, deleted ones included (re-read in shared use)
  virtual bool eof() const = 0;
  virtual bool bof() const = 0;
  virtual bool found() const = 0;  // result of the last seek
  virtual Result goTo(long recno) = 0;
  virtual Result goTop() = 0;
  virtual Result goBottom() = 0;
  virtual Result skip(long n = 1) = 0;

  // Fields of the current record; an unknown name is an Invalid result (get: empty value).
  virtual Value get(const std::string& name) = 0;
  virtual std::string getC(const std::string& name) = 0;  // C and M: trailing blanks kept for C
  virtual double getN(const std::string& name) = 0;
  virtual Date getD(const std::string& name) = 0;
  virtual bool getL(const std::string& name) = 0;
  // Changes the current row; the row is written and indexed, with every other change made to
  // it meanwhile, when it is committed: when the area moves, commits, unlocks or closes (the
  // area sees its change at once, other stations then). A text longer than the field is cut;
  // a number that does not fit, a character outside code page 1250 or a value of the wrong
  // type is refused (Invalid) and the row keeps what it had. In shared use the row must be
  // locked (rlock, flock, or new from appendBlank), else Invalid; the same for deleteRec and
  // recall.
  virtual Result put(const std::string& name, const Value& v) = 0;
  // The value of a field with its result: Invalid for an unknown name, Damaged (naming the
  // file, record and field) for a stored value that is not one of its type, such as letters
  // in a numeric field. get/getC/getN/getD/getL give an empty value then; lastResult() tells.
  virtual Result read(const std::string& name, Value& out) = 0;
  // The result of the last get/getC/getN/getD/getL/read on this area, or of a row that
  // unlock() failed to commit.
  virtual const Result& lastResult() const = 0;
  // True when the field of the current record holds only blanks: a number or date never
  // filled in, which get() gives as 0 or the empty date. False for an unknown name.
  virtual bool blank(const std::string& name) const = 0;

  // Rows.
  // A new blank row becomes current (and locked in shared use). Other stations see it at once,
  // blank and with the delete mark, and its values and keys once it is committed (unlock,
  // commit, a move, close); one whose workstation died before that is taken away.
  virtual Result appendBlank() = 0;
  virtual Result deleteRec() = 0;    // delete mark on the current row
  virtual Result recall() = 0;
  virtual bool deleted() const = 0;
  // Commits the current row, and the exclusive work since the last commit. Every change is
  // whole or not at all when the process is killed, a write is refused (full disk) or the
  // power goes, and on the disk once committed: in shared use the edit of a row (every put,
  // delete and recall until it is committed) and a new row with its values are one change
  // each; in exclusive use all that was changed since the last commit, unlock or close is one.
  // A refused write is reported and undone.
  virtual Result commit() = 0;
  virtual Result zap() = 0;     // needs exclusive use
  virtual Result pack() = 0;    // needs exclusive use; rebuilds the open indexes

  // Locks. rlock adds the record to the locks this area holds; flock locks the whole table (an
  // area opened read-only on a table this user may not write holds it against every writer,
  // not against other readers).
  virtual Result rlock(long recno = 0) = 0;  // 0: the current record
  virtual Result flock() = 0;
  virtual void unlock() = 0;                  // all locks of this area
  virtual bool isLocked(long recno) const = 0;

  // Indexes. The key is a field name or a "+" chain of C fields ("POD+SEK").
  virtual Result createIndex(const fs::path& ntx, const std::string& key) = 0;  // adds and selects it
  // Several indexes of (ntx, key) from one read of the table: the keys sorted on several
  // threads, the files written to disk together at the end. Each is added in this order (the
  // last one selected), as createIndex would one after the other; one that cannot be built
  // is left as it was, the others are built, and the first failure is returned (`each`, when
  // given, gets the result of every one).
  virtual Result createIndexes(const std::vector<std::pair<fs::path, std::string>>& list,
                               std::vector<Result>* each = nullptr) {
    Result first;
    if (each) each->clear();
    for (const auto& [ntx, key] : list) {
      Result r = createIndex(ntx, key);
      if (each) each->push_back(r);
      if (!r && first) first = r;
    }
    return first;
  }
  virtual Result orderListAdd(const fs::path& ntx) = 0;  // the first one added becomes controlling
  virtual void orderListClear() = 0;
  virtual Result setOrder(int n) = 0;  // 0 = record order, 1.. in the order list
  virtual Result setOrder(const std::string& tag) = 0;  // by file stem ("L_IME")
  virtual int order() const = 0;
  virtual int orderCount() const = 0;
  virtual std::string orderKey(int n = 0) const = 0;  // 0: the controlling order
  virtual Result reindex() = 0;
  // Seek in the controlling order: a shorter key finds the first key that begins with it; an
  // empty key finds the first row. Not found: eof() and found() false.
  virtual bool seek(const std::string& key) = 0;

  // Filter with the same reach as the hide-deleted setting; an empty function clears it.
  virtual void setFilter(std::function<bool(WorkArea&)> cond) = 0;
  // LOCATE FOR cond from the top / CONTINUE from the next row. True when found.
  virtual bool locate(std::function<bool(WorkArea&)> cond) = 0;
  virtual bool continueLocate() = 0;
  // Calls `action` on every visible row from the top (or from the current row when `rest`)
  // in the controlling order for which `cond` (if given) holds.
  virtual Result eval(const std::function<void(WorkArea&)>& action,
                      const std::function<bool(WorkArea&)>& cond = {}, bool rest = false) = 0;

  // A read view (see ReadView below); views nest. `rows`: the rows its walks are about to
  // meet, when known (0: not known, maybe every row, as a report's walk).
  virtual void beginReadView(long rows = 0) { (void)rows; }
  virtual void endReadView() {}

  // Copies.
  // The visible rows that meet `cond`, in the controlling order, to a new table of the same
  // structure (replaced if it exists and no one has it open).
  virtual Result copyTo(const fs::path& target, const std::function<bool(WorkArea&)>& cond = {}) = 0;
  virtual Result copyStructure(const fs::path& target) = 0;
  // Appends every row of another table, fields matched by name: a missing field stays empty,
  // an extra one is dropped, a too long text is cut, a number that does not fit is refused.
  virtual Result appendFrom(const fs::path& source) = 0;
};

// A read view of a work area for as long as it lives: a screen of a browse, a report, a copy.
// Inside it (shared use) the indexes are checked once instead of once per page, and the rows of
// a walk are read ahead together (see the top). Moves, reads and writes work as outside it.
// A view that knows how many rows its walks will meet (a screen) says so: no more are read
// ahead than that and one past it.
class ReadView {
 public:
  explicit ReadView(WorkArea& a, long rows = 0) : a_(&a) { a.beginReadView(rows); }
  ~ReadView() { a_->endReadView(); }
  ReadView(const ReadView&) = delete;
  ReadView& operator=(const ReadView&) = delete;

 private:
  WorkArea* a_;
};

// ---- The runtime: work areas, data folder, settings. ----

// The folder bare file names are resolved in (the current business-year folder).
void setDataFolder(const fs::path& folder);
fs::path dataFolder();
// A bare name (with or without ".DBF") in the data folder, or a full path; case-insensitive.
fs::path resolveTable(const fs::path& nameOrPath, const char* ext = ".DBF");

// Open mode used for OpenMode::Default (off = shared).
void setDefaultExclusive(bool exclusive);
// The program-wide hide-deleted setting.
void setHideDeleted(bool hide);
bool hideDeleted();
// While set, a change found cut short that another program has changed the files of since is
// reported without the advice to build the indexes again: the caller builds them next (the
// start of the program does, after opening the tables).
void setIndexesRebuiltNext(bool on);

// ---- Notices. ----

// What the engine has to tell the user beside the result of a call: a change cut short that it
// could not apply, or whose files another program has changed since (its journal is then kept
// aside under a name the user can see). The call goes on and its Result does not carry it; the
// program decides how the user is told, through the sink it installs. Without a sink a notice
// is dropped.
struct Notice {
  Status status = Status::Damaged;
  std::string message;  // for the user; names the table and where the journal was kept
  std::string title;    // what the notice is about, for a heading: "Greška: <table>"
};
using NoticeSink = std::function<void(const Notice&)>;
// The sink every notice goes to from now on, called on the thread that met the notice once the
// call it was met in has returned (the locks that call took let go, so that a sink that waits
// for the user keeps no other station waiting); empty: notices are dropped.
void setNoticeSink(NoticeSink sink);
// A sink for as long as it lives; the one before it comes back after.
class ScopedNoticeSink {
 public:
  explicit ScopedNoticeSink(NoticeSink sink);
  ~ScopedNoticeSink();
  ScopedNoticeSink(const ScopedNoticeSink&) = delete;
  ScopedNoticeSink& operator=(const ScopedNoticeSink&) = delete;

 private:
  NoticeSink before_;
};

Result use(const fs::path& file, const OpenOptions& opt = {});
WorkArea* current();                       // nullptr when the selected area is empty
WorkArea* area(const std::string& alias);  // nullptr when no area has that alias
WorkArea* area(int number);
int selected();                            // number of the selected area
bool select(const std::string& alias);
void select(int number);
void closeArea(const std::string& alias);
void closeArea(int number);
void closeAll();
// Writes every open area's pending changes to disk (COMMIT of all areas).
Result commitAll();

// The indexes of several open tables at once, as each area's createIndexes would build them,
// with every new file written to disk together at the end. `each` (when given) gets the
// results of every area's indexes. With `anew` each index is a file made anew in its folder
// (it serves whoever the folder serves, whatever the old file had) that takes the old one's
// place only once it is whole and on the disk; an index that cannot be built keeps its old
// file. The tables are to be open exclusively then: an old index this user may not write is
// replaced too (the folder lets him), its table's exclusive use keeping every other opener out.
using IndexList = std::vector<std::pair<fs::path, std::string>>;
Result createIndexes(const std::vector<std::pair<WorkArea*, IndexList>>& jobs,
                     std::vector<std::vector<Result>>* each = nullptr, bool anew = false);

// ---- Structures. ----

Result readStructure(const fs::path& table, std::vector<FieldDef>& out);
// Creates (replaces) a table; refused with InUse when another workstation has it open.
Result createTable(const fs::path& target, const std::vector<FieldDef>& fields);
// Erases a table that nobody has open any more (one made under a temporary name, or left
// behind by a process that died) with what the engine keeps beside it: its memo file, its
// change journal and any unfinished new files of them. False when the table stays.
bool eraseTable(const fs::path& table);

// ---- Leftovers of work cut short ----

namespace detail {
class OsFile;
}

// A table made under a name of its own (to be put in place when it is whole) is held by its
// maker while it works, on every workstation: tableHeld() tells that a living process holds
// it, so that whoever sweeps leftovers leaves it alone until the maker lets it go or dies.
// The hold is a lock on the table's change journal (made for it when missing).
class TableHold {
 public:
  TableHold();
  ~TableHold();
  TableHold(const TableHold&) = delete;
  TableHold& operator=(const TableHold&) = delete;
  // Holds `table` (whether or not the table exists yet); InUse when another process holds it.
  Result hold(const fs::path& table);
  // Lets it go. A table that is no longer there (renamed into place, or erased) leaves no
  // journal behind.
  void release();

 private:
  std::unique_ptr<detail::OsFile> journal_;
  fs::path table_;
};
bool tableHeld(const fs::path& table);
// Removes the engine's new files in `folder` (of a pack, a table made again, an index build)
// whose writer died: each writer holds a lock on its own while it lives. Every open of a
// table does the same for the files of that table.
void removeLeftovers(const fs::path& folder);
// An empty structure-extended table (FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3, FIELD_DEC N3).
Result createStructTable(const fs::path& target);
// Creates `target` from the rows of a structure-extended table.
Result createFromStructTable(const fs::path& target, const fs::path& structTable);

// ---- Checks of whole files. ----
// They read a file through without opening it in a work area (no locks) and report the first
// fault found, as Damaged naming the file. They are also the entry points of the fuzzers.

// Header, field descriptors, every record's values and memo pointers.
Result checkTable(const fs::path& table);
// Header and every page of the tree, key order, leaves on one level, a free-page list that
// holds no page of the tree; with `table` also that the key expression fits the table and
// every record number exists.
Result checkIndex(const fs::path& ntx, const fs::path& table = {});
// All that checkIndex does, and reads every row of `table` too: each row (deleted ones
// included) must have exactly one entry, under the key its values give. Slower: for when the
// user asks for it. A fault found is Damaged, naming the index and telling to build it again.
Result checkIndexRows(const fs::path& ntx, const fs::path& table);
// The same over a file's bytes held in memory.
Result checkTableBytes(std::string_view bytes);
Result checkIndexBytes(std::string_view bytes);

}  // namespace vivuz::db
