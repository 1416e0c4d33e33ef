#pragma once
// Internal: a work area: one open table with its order list, current record, locks, filter.
//
// Every change goes through the table's change journal (journal.h). In shared use the edit of
// a row is one change: every put, delete mark and recall of a locked row is kept until the
// row is committed (unlock, commit, a move, close), and then its values, memos and keys go in
// together; a new row from appendBlank with its values is one change the same way. The index
// pages and headers are written before the row, so a writer that dies half-way leaves index
// entries that lead to rows without their keys, which any reader notices (and has the
// journal put right) instead of rows that no index finds. In exclusive use one change runs
// from the first write to commit(), unlock() or close: a kill before that leaves the files
// as they were at the last commit. A row appended in shared use is written blank with the
// delete mark, and left out of the header count, until its writer commits it, so one whose
// writer died is no live row and the next opener takes it away (see the top of dbf.h).
//
// Reading in shared use. A row is read from the file each time the area arrives on it, and
// its key is made again from it and compared with the index entry that led there (another
// station changed it when they differ: the index is checked and the walk goes on from where
// the row now belongs). The index itself is checked (its lock taken, its header read) once
// per index page: a step within the leaf page read under the last check, or up from it to
// the entry that follows it, uses the pages as they were then; a step down into another page
// checks again, and when the index changed meanwhile the cursor is found again by its key and
// record number. Inside a read view (db.h) the index is checked once for the whole view.
// Rows are read through a mapping of the table (dbf.h), in shared use as in exclusive use; an
// index walk asks for the row a few entries on before it copies the one it stands on. Where
// the system gives no mapping, rows in a read view are read ahead: an index walk reads the rows
// of its leaf page together (one batch of reads), a walk in record order reads 64 KiB at a
// time; what was read ahead is dropped on any lock, write, move elsewhere or change of
// direction.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "platform/db/dbf.h"
#include "platform/db/ntx.h"

namespace vivuz::db::detail {

#ifdef VIVUZ_TEST_HOOKS
// Test hook: bulk appends go in chunks of at most `n` rows (0: as usual).
void setBulkChunkRows(size_t n);
#endif
// The chunks the last bulk append of this process went in (the tests and benchmarks read it).
size_t lastBulkChunks();

// A number as a message shows it.
std::string numberText(double v);

class Area final : public WorkArea {
 public:
  Area(int number, std::string alias, std::unique_ptr<Table> table, bool readOnly);
  ~Area() override;
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  Result close();  // writes what is pending; the destructor does the same silently

  int number() const override { return number_; }
  const std::string& alias() const override { return alias_; }
  const fs::path& path() const override { return table_->path(); }
  bool exclusive() const override { return table_->exclusive(); }

  const std::vector<FieldDef>& fields() const override { return layout().fields; }
  int fieldPos(const std::string& name) const override { return layout().find(name) + 1; }

  long recNo() const override { return recno_; }
  long lastRec() override;
  bool eof() const override { return eof_; }
  bool bof() const override { return bof_; }
  bool found() const override { return found_; }
  Result goTo(long recno) override;
  Result goTop() override;
  Result goBottom() override;
  Result skip(long n = 1) override;

  Value get(const std::string& name) override;
  std::string getC(const std::string& name) override;
  double getN(const std::string& name) override;
  Date getD(const std::string& name) override;
  bool getL(const std::string& name) override;
  Result put(const std::string& name, const Value& v) override;
  Result read(const std::string& name, Value& out) override;
  const Result& lastResult() const override { return last_; }
  bool blank(const std::string& name) const override;

  Result appendBlank() override;
  Result deleteRec() override;
  Result recall() override;
  bool deleted() const override { return !eof_ && rec_[0] == '*'; }
  Result commit() override;
  Result zap() override;
  Result pack() override;

  Result rlock(long recno = 0) override;
  Result flock() override;
  void unlock() override;
  bool isLocked(long recno) const override;

  Result createIndex(const fs::path& ntx, const std::string& key) override;
  Result createIndexes(const std::vector<std::pair<fs::path, std::string>>& list,
                       std::vector<Result>* each = nullptr) override;
  Result orderListAdd(const fs::path& ntx) override;
  void orderListClear() override;
  Result setOrder(int n) override;
  Result setOrder(const std::string& tag) override;
  int order() const override { return order_; }
  int orderCount() const override { return static_cast<int>(orders_.size()); }
  std::string orderKey(int n = 0) const override;
  Result reindex() override;
  bool seek(const std::string& key) override;

  void setFilter(std::function<bool(WorkArea&)> cond) override { filter_ = std::move(cond); }
  bool locate(std::function<bool(WorkArea&)> cond) override;
  bool continueLocate() override;
  Result eval(const std::function<void(WorkArea&)>& action,
              const std::function<bool(WorkArea&)>& cond = {}, bool rest = false) override;

  // createIndexes in steps, so that several areas' new files go to disk together (see
  // db::createIndexes): the files built (under the table's journal lock), then placed by
  // NtxIndex::placeFiles, then the indexes opened.
  struct IndexBuild {
    std::vector<NtxIndex::BuildTarget> targets;
    NtxIndex::Build build;
    bool begun = false;
  };
  Result startIndexes(const std::vector<std::pair<fs::path, std::string>>& list, IndexBuild& b);
  Result endIndexes(IndexBuild& b, Result started, std::vector<Result>* each);

  void beginReadView(long rows = 0) override;
  void endReadView() override;

  Result copyTo(const fs::path& target, const std::function<bool(WorkArea&)>& cond = {}) override;
  Result copyStructure(const fs::path& target) override;
  Result appendFrom(const fs::path& source) override;

 private:
  enum class Step { First, Last, Next, Prev };
  const DbfLayout& layout() const { return table_->layout(); }
  NtxIndex* controlling() const { return order_ > 0 ? orders_[static_cast<size_t>(order_ - 1)].get() : nullptr; }
  long rows();
  Result load(long n, Table::Access how = Table::Access::Random);
  // The current row read again from the file, the index cursor left where it stands.
  Result reloadRow();
  // Loads row `n` met by a walk in the direction `way` (1 forward, -1 back), in index order
  // from the cursor `at` or in record order (null): from the rows read ahead where the walk may
  // take them (see the top).
  Result loadWalk(long n, int way, const NtxCursor* at);
  void toEof();
  bool visible();
  Result indexStep(Step s, bool& moved);
  Result loadFromCursor(bool& skip, int way);
  Result settleForward();   // from the current row on: the first visible one, else eof
  Result settleBackward(bool& any);  // from the current row back: the first visible one
  Result firstVisible();
  Result lastVisible();
  void syncCursor();
  Result decode(int field, Value& out);
  Result checkWritable(const char* what);
  // Puts the delete mark (or a blank) on the current row.
  Result setDeleteFlag(char flag, const char* what);
  // The changes of the current row are kept in memory until the area moves, commits, unlocks
  // or closes; then the row is written with one write and its keys updated once, as one
  // change (shared use), or as part of the exclusive work. A row new from appendBlank is seen
  // by other stations blank at once, and with its values and keys when it is committed (it
  // stays locked until then).
  Result flushRecord();
  // The rows of appendFrom, all converted before any is appended: their bytes one after
  // another, and the memo texts that go with them (in the order of their rows).
  struct NewRows {
    std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    size_t count = 0;
    struct MemoText {
      size_t row, field;
      std::string text;
    };
    std::vector<MemoText> memos;
  };
  Result convertRows(Table& src, NewRows& out);
  // Writes the memos of rows [from, to) and puts their blocks into the rows.
  Result storeMemos(NewRows& rows, size_t from, size_t to);
  // Appends rows from `at` on, `at` moved past them (`last` the last row's number): each
  // index's keys merged into it in one pass (ntx_merge.cpp), then the rows in one write and the
  // count. In shared use the chunk is one change under the header lock and the indexes' write
  // locks, every page it touches written once: as many rows as take about kChunkTime, so that
  // readers and writers of other stations get in between (see workarea_bulk.cpp).
  static constexpr size_t kChunkRows = 200000;
  static constexpr size_t kLeastChunkRows = 256;
  static constexpr std::chrono::milliseconds kChunkTime{1500};
  // What a chunk of k rows is thought to take (seconds), by the sizes of the indexes and what
  // the chunks before took (chunkScale_); the rows of the next chunk (of `left`).
  double chunkScale_ = 1.0;
  std::vector<double> keySpread_;  // per index: its different keys among the new rows
  void spreadOfKeys(const NewRows& rows);
  double chunkCost(size_t k) const;
  size_t chunkSize(size_t left) const;
  Result appendChunk(NewRows& rows, size_t& at, long& last);
  // The keys of `k` rows (from record `first` on) made, sorted and merged into `ix`; safe beside
  // the same for another index on another thread.
  Result mergeKeys(NtxIndex& ix, const char* chunk, size_t k, uint32_t first);
  Result rewriteTable(bool keepRows);
  // The change this area has open in the table's journal (shared use: one per operation;
  // exclusive use: from the first write to commit).
  Result beginChange();
  Result endChange();      // shared use: the change is whole (exclusive use: nothing yet)
  Result commitChanges();  // every index, the header, the journal
  Result finishChange();   // the indexes and the journal: the change on the disk, locks let go
  Result commitIndex(NtxIndex& x);  // its pages and header to the journal's queue
  Result failChange(Result why);  // puts the files back as they were; returns `why`
  // The row loaded from the index matches the entry that led to it; else, in shared use,
  // waits for a writer in progress (or has a dead one's change put back) and looks again.
  // `skip`: the entry went away meanwhile, the walk goes on past it.
  Result checkRowKey(bool& skip);
  // Whether the current cursor entry is in the index (now, under its lock).
  Result entryThere(NtxIndex& x, bool& there);
  Result checkRowsKnown(NtxIndex& x);
  bool lockedHere(long recno) const;
  // The header (append) lock of a new row in shared use, waited for; false with errno set.
  bool lockAppend();
  void unlockAppend();
  // The lock of the new row `recno`, not waited for; false when it cannot be had.
  bool lockNewRow(long recno);
  void unlockNewRow(long recno);

  int number_;
  std::string alias_;
  std::unique_ptr<Table> table_;
  bool readOnly_;
  std::vector<std::unique_ptr<NtxIndex>> orders_;
  int order_ = 0;
  NtxCursor cur_;
  std::string rec_, blank_;
  std::string flushedRec_;    // the current row as written and indexed (while pending_)
  bool pending_ = false;      // rec_ holds changes not yet written
  std::map<int, std::string> memos_;  // memo texts not yet written (code page 1250), by field
  bool keysPending_ = false;  // a new row, still locked, whose keys go in at its commit
  bool provisional_ = false;  // that row is on disk blank with the delete mark (shared use)
  long newRow_ = 0;           // that row, until its commit: taken away again if the commit fails
  long recno_ = 1;
  bool eof_ = true, bof_ = false, found_ = false;
  std::set<long> locks_;
  bool flocked_ = false;
  std::function<bool(WorkArea&)> filter_, locate_;
  int views_ = 0;
  static constexpr size_t kFirstAhead = 8;
  size_t aheadWant_ = kFirstAhead;  // rows of an index page the next batch reads
  long viewRows_ = 0;               // rows the view's walks are still to meet (0: not known)
  bool screenView_ = false;         // the view open is a screen's (it said how many rows)
  int aheadWay_ = 0;
  Result last_;
};

}  // namespace vivuz::db::detail
