#pragma once
// Internal: the change journal of a table, which makes every change to a table, its memo file
// and its indexes whole or not at all, and durable when its commit returns, whether the
// process is killed, a write is refused or the power goes; and whose repair can itself be cut
// any number of times.
//
// How it works (one journal per table: ".NAME.DBF.jrn" beside it, a regular file of the
// folder, never followed through a link):
// - A change (a row edit, an append, a commit of exclusive work, an index build, a pack, a
//   zap, a re-made table) runs under the journal lock, an open-file-description write lock on
//   byte 0 of the journal file. Writers of all stations take it in turn; it is never held
//   while waiting for anything but the index and header locks, which it always comes before.
//   Every write of ours to the files of the table happens under it.
// - The journal is a chain of pieces, each at a multiple of 512 bytes: a head piece at 0 with
//   a salt of its own, then pieces numbered on from it, each carrying the salt and one check
//   sum over itself. The chain ends at the first piece that is not whole, not numbered next or
//   of another salt, so a piece cut short by a kill or a power cut counts for nothing, and so
//   does whatever an earlier chain left behind it. A synced piece is never written over until
//   the chain starts again.
// - The writes of a change are queued (write(), truncate()); reads through the file see them
//   meanwhile. At the commit the change goes to the journal as one piece: the original bytes
//   of every place it overwrites (to undo it), and the bytes it writes (to do it again). That
//   piece is synced, alone: then the change is committed, and durable. Only then are the
//   queued writes done in the files, unsynced, and an "applied" piece is put after it (with
//   the number of the system's boot, never synced). A change that queued nothing syncs
//   nothing.
// - A large change (64 KiB of writes and more, or grown past the queue's limit) is not copied to
//   the journal: its originals and a check sum of each cell of its writes (a disk sector at
//   most; in a table a row at most, see Cells) go there in a piece of their own, synced, then
//   its writes in place (spill()); a write into a table's header goes there whole, so the count
//   it leaves is known. Its commit piece is synced together with every file it wrote. A commit
//   piece on the disk without all the writes it sums was never committed whole (the power went
//   in that round): the change is undone.
// - The files are synced when the chain starts again (a checkpoint): when it has grown past
//   its limit, when a station closes the table and the chain holds pieces since the last one,
//   after a repair, and before a set of renames. Then a new head is written at 0 and synced
//   before the next piece goes over the chain it replaces (a cut in the next round must never
//   leave the old head in front of what is left of the old chain); a station that closes the
//   table and removes the journal writes no head. A journal is removed, emptied or begun again
//   only after such a sync of every file its chain changed.
// - Who looks: every writer when it takes the lock, every opener, and a reader that meets an
//   index page marked "being changed" (a mark in the unused tail of the index header, set
//   while pages are written in place) or a row whose key differs from the index entry that
//   led to it. A living writer holds the lock, so the one who looks waits for it. A change
//   committed and not applied, or one begun and not committed, was left by a writer that
//   died: the first is done again, the second undone (originals back, files cut to their old
//   sizes, index headers given a version nobody has seen). The first opener of a table (no
//   other open holds it) also does again every change of the chain, applied or not, and then
//   syncs the files: the folder may lie on another machine (a file server, an external disk)
//   that lost power while this one ran on, so this system's boot says nothing of what reached
//   that disk. Both only ever write the bytes a change wrote or found, so a repair cut
//   anywhere is finished by the next one who looks.
// - Nothing is done unless every file still holds what the chain could have left there: at
//   each place a change wrote or saved, its original, a byte it wrote, or (past the size the
//   chain found) nothing; the table's row count one the chain wrote or found. A change is
//   judged by all its writes together: a cell that two of its writes reached is the chain's by
//   either. Nothing the chain would not put back is held against it: rows counted neither by
//   the chain nor by the header now (nobody's committed rows); what a committed change wrote in
//   place where no later change wrote or saved anything (it is never written again); the date
//   of the table's header (a stamp, whoever wrote it); and in rows the header counts past the
//   chain's, anything but what the change undone wrote there. The chain never writes into rows
//   another program counts past its own: a count grown past the one the chain leaves stays, and
//   the rows after the chain's are that program's own new rows, or (where they still hold what
//   the change undone wrote, or that program changed them) rows of the change undone it came to
//   count, which stay with the count. Otherwise, and there, another program changed what the
//   chain would put back: every row that still holds what the chain left is put right, every
//   other place is left as that program left it, the journal is kept aside under a name the
//   user can see, and a notice (db.h) tells which rows that program changed and which rows of
//   the change undone stay.
// - A set of files replaced together (pack, zap, a table and its memo file made again) is
//   written and synced under temporary names first; then the journal names each rename (and
//   what it expects to replace) in a piece of its own, synced, the renames are done and the
//   folder synced, and the chain starts again. A journal with renames is completed.
// - A reader who may not write (a folder made read-only after a change was cut) sees the
//   files as the next writer will put them, without writing anything.
// - The files stay in their usual formats; only the journal and the index header tail are
//   ours, and readers of other programs see whole files whenever nobody is writing them.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/os_file.h"

namespace vivuz::db::detail {

constexpr uint32_t kNtxPage = 1024;

// Our bytes in the unused tail of an index header page.
constexpr size_t kNtxOurMark = 1008;    // 'V' 'Z': the bytes below are ours
constexpr size_t kNtxBusy = 1010;       // 1 while pages of a change are being written in place
constexpr size_t kNtxSeenVersion = 1012;  // u16: the version the row mark below goes with
constexpr size_t kNtxRowsKnown = 1016;  // u32: every live row up to this one has its key inside
constexpr uint32_t kRowsUnknown = 0xFFFFFFFF;

// Byte of a table's journal file held by a process that makes the table under a name of its
// own (TableHold in db.h), beside the journal lock at byte 0.
constexpr off_t kMakerLock = 1;

// ---- The journal file (journal_file.cpp) ----

// One entry of a journal. Its data stays in the journal file (read when needed, see
// entryData) but for the small entries a plan needs at once.
struct JournalEntry {
  enum Type : uint8_t {
    Size = 1,         // off: the file's size when the change first met it; data: u64 floor
    Bytes = 2,        // original bytes at off
    IndexHeader = 3,  // the original header page of an index
    Rename = 4,       // name: the new file; data: target name, its size and first bytes
    Image = 5,        // bytes the change writes at off
    Extent = 6,       // the change makes the file at least off bytes long
    CutTo = 7,        // the change cuts the file to off bytes
    Sums = 8,         // a write whose bytes are in the file, not here: a check sum (u64) of
                      // each of its cells (Cells)
  };
  uint8_t type = 0;
  uint8_t flags = 0;  // Bytes: kUnchecked; Sums: kRowCells
  std::string name;   // relative to the journal's folder
  uint64_t off = 0;
  uint64_t at = 0;    // where its data lies in the journal file
  uint32_t len = 0;   // its length
  std::string data;   // the data, for Size, Rename and Sums entries (and entries of older forms)
};
constexpr uint8_t kUnchecked = 1;
constexpr uint8_t kRowCells = 2;
constexpr uint64_t kSector = 512;
uint64_t pieceSum(const char* p, size_t n);

// The cells a write kept by check sums is split into, each with a sum of its own: one disk
// sector at most, and in a table one row at most, the header's date, count and the rest apart.
// So a byte another program changed is told by the row it lies in, and a row that a later
// write of the same change wrote again (the end mark after a batch of rows, written over by
// the next batch) is a cell of both writes, told right by the later one.
struct Cells {
  uint32_t headerLen = 0, recordLen = 0;  // of a table (recordLen 0: sectors only)
  // The first boundary of a cell after `x`.
  uint64_t next(uint64_t x) const {
    uint64_t b = (x / kSector + 1) * kSector;
    if (recordLen == 0) return b;
    if (x >= headerLen) return std::min<uint64_t>(b, headerLen + ((x - headerLen) / recordLen + 1) * recordLen);
    for (uint64_t field : {uint64_t{1}, uint64_t{4}, uint64_t{8}, uint64_t{headerLen}})
      if (field > x) return std::min(b, field);
    return b;
  }
  // Calls f(k, from, to) for the k-th cell [from, to) of the `n` bytes at `off`.
  template <class F>
  void each(uint64_t off, uint64_t n, F&& f) const {
    uint64_t k = 0;
    for (uint64_t x = off; x < off + n; ++k) {
      const uint64_t e = std::min(off + n, next(x));
      f(k, x, e);
      x = e;
    }
  }
  // The number of cells of the `n` bytes at `off`, counted up to `most` + 1 at most.
  uint64_t count(uint64_t off, uint64_t n, uint64_t most = ~0ull) const {
    uint64_t k = 0;
    for (uint64_t x = off; x < off + n && k <= most; ++k) x = std::min(off + n, next(x));
    return k;
  }
};
// A Sums entry's data: the length of its write (u64); with kRowCells the table's header and
// row lengths (u32 each); then a sum (u64) per cell.
inline size_t sumsBegin(uint8_t flags) { return flags & kRowCells ? 16 : 8; }
Cells cellsOf(const JournalEntry& e);
// Bytes of an index header that a repair may change as it goes (the version, our mark, the
// busy mark and the version our row mark goes with): never held against a journal, nor in the
// check sums of a part of an index file.
inline bool ntxHeaderFree(uint64_t at) {
  return at == 2 || at == 3 || at == kNtxOurMark || at == kNtxOurMark + 1 || at == kNtxBusy ||
         at == kNtxSeenVersion || at == kNtxSeenVersion + 1;
}
// The check sum of `n` bytes at `off` of a file (of an index: its header's free bytes as zero).
uint64_t partSum(const char* p, uint64_t off, size_t n, bool index);

// The changes of a chain, in order. A change is committed when its commit piece is whole,
// applied when an applied piece follows it (which names the boot it was written in).
struct JournalChange {
  size_t first = 0, end = 0;  // its entries
  bool committed = false, applied = false;
  bool renames = false;
};

// What a journal file holds.
struct JournalChain {
  std::vector<JournalEntry> entries;
  std::vector<JournalChange> changes;
  bool head = false;      // a whole head piece at 0
  uint32_t salt = 0;
  uint32_t nextSeq = 0;   // the number of the next piece
  uint64_t end = 0;       // where the next piece goes
  uint64_t bytes = 0;     // of the pieces after the head
  std::set<std::string> named;  // the files its pieces name (also those read before `from`)
  bool older = false;     // left by an earlier build (a journal of one change, to be undone)
  std::string damage;     // why the chain cannot be trusted ("" when it can)
  // How the chain ends: every change applied (or none), the last one committed and not
  // applied, or the last one begun and not committed.
  enum class Tail { Clean, Unapplied, Open } tail = Tail::Clean;
  bool hasChanges() const { return !changes.empty(); }
  bool needsSettling() const { return tail != Tail::Clean || older || !damage.empty(); }
};
// Reads the chain of journal `j` piece by piece (never more than it can hold in bounded
// memory; a journal that would need more is damaged). From `from` on when given (the state
// of the chain up to a piece read before): then `out` only gains what follows it. `size`:
// the journal's size when the caller knows it.
Result readChain(const OsFile& j, JournalChain& out, const JournalChain* from = nullptr,
                 const uint64_t* size = nullptr);
// The data of an entry (read from the journal file unless the entry holds it).
Result entryData(const OsFile& j, const JournalEntry& e, std::string& out);

// Pieces.
enum PieceKind : uint8_t { kHeadPiece = 1, kPartPiece = 2, kCommitPiece = 3, kAppliedPiece = 4 };
// A piece of `kind` holding `body` (entries, see journalEntry), its check sum, and zeros up to
// a multiple of kSector.
std::string makePiece(uint32_t salt, uint32_t seq, uint8_t kind, const std::string& body);
void journalEntry(std::string& body, uint8_t type, uint8_t flags, const std::string& name, uint64_t off,
                  const void* data, size_t n);
uint32_t newSalt();
// This system's boot (16 bytes; zeros where it cannot be told).
const std::string& bootId();
#ifdef VIVUZ_TEST_HOOKS
// Test hook: the boot this process takes itself to run in (16 bytes; "" the system's), for a
// test that plays the start after a power cut in the same boot.
void setBootIdForTests(const std::string& id);
#endif

// Opens a journal file as one: never through a symbolic link, and only a regular file of one
// name. `create`: made when missing (`created` tells), with the permissions and the group of
// its table from the moment it has its name, so every station that may change the table may
// use it.
Result openJournalFile(OsFile& f, const fs::path& p, bool create, bool* created = nullptr);
// Gives the file `f` of `journal` (or kept aside from it) the permissions and the group of its
// table.
void giveTableMode(const OsFile& f, const fs::path& journal);

// ---- Putting a chain right (journal_settle.cpp) ----

enum class SettleMode {
  DeadWriter,  // only what a writer that died left: a change not applied, or not committed
  OwnChange,   // the same for a change of this process that failed (it holds the index locks)
  Everything,  // the first opener: every change done again, applied or not
};
// Puts right what the chain of journal `j` (locked, at `journal`) holds, then syncs the files
// it names and starts the chain again (written into `chain`). A chain that no longer fits the
// files is kept aside and reported. `readOnly` is set (and nothing done) when the files may
// not be written; `found` when there was anything to put right.
Result settleChain(OsFile& j, const fs::path& journal, JournalChain& chain, SettleMode mode, bool* readOnly,
                   bool* found = nullptr);
// Syncs every file the chain names and starts it again (startChain).
Result checkpoint(OsFile& j, const fs::path& journal, JournalChain& chain);
// Syncs every file the chain of `journal` names.
Result syncNamed(const fs::path& journal, const JournalChain& chain);
// Starts the chain of journal `j` again with a new head, synced when anything of the chain it
// replaces lies past it (the next piece goes over that).
Result startChain(OsFile& j, JournalChain& chain);
// Shows the files of a change cut in a folder that may not be written as the next writer will
// put them, to this process (see setViews).
Result viewSettled(const fs::path& journal);
// See setIndexesRebuiltNext in db.h.
void setIndexesRebuiltNextFlag(bool on);
// The table of a journal (".NAME.DBF.jrn" -> NAME.DBF in the same folder).
fs::path tableOf(const fs::path& journal);

// ---- Changes (journal.cpp) ----

class Journal {
 public:
  explicit Journal(const fs::path& table);
  ~Journal() { close(); }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  static fs::path pathFor(const fs::path& table);
  const fs::path& path() const { return path_; }

  // Takes the journal lock (waiting for another station's change to end), puts right what a
  // writer that died left, and starts a change.
  Result begin();
  bool active() const { return active_; }
  // Changes begun through this object: a part that keeps "already saved" marks per change
  // knows from it when they are stale.
  uint64_t serial() const { return serial_; }

  // Originals, remembered before the bytes they describe change (a writer saves a place once
  // per change, before its first write there). `floor`: the size of what is committed in the
  // file (a table's rows past its header count are not). `onDisk`: `size` was just read from
  // the file itself (the journal then asks it no more).
  void saveSize(const fs::path& file, uint64_t size, uint64_t floor, bool onDisk = false);
  void saveSize(const fs::path& file, uint64_t size) { saveSize(file, size, size); }
  // `checked`: the bytes are the file's own (an index page the writer made again from what it
  // read is not), so a file that holds other bytes there was changed by someone else.
  void saveBytes(const fs::path& file, uint64_t off, const void* data, size_t n, bool checked = true);
  void saveIndexHeader(const fs::path& file, const unsigned char* page);  // 1024 bytes
  // `file` is a table with this header and row length: its writes are summed by rows.
  void saveRowLayout(const fs::path& file, uint32_t headerLen, uint32_t recordLen);
  // A rename of a set; what `to` is now (its size and first bytes, or that it is missing) is
  // what the journal expects to replace.
  void saveRename(const fs::path& from, const fs::path& to);

  // A write of the change in place, queued until the change is committed (see the top);
  // reads of `f` see it at once. `f` must live until the change ends.
  Result write(OsFile& f, uint64_t off, const void* data, size_t n);
  // The same with bytes the journal takes over (not copied), or `n` bytes from `at` of a
  // buffer it shares with the caller (who changes it no more).
  Result write(OsFile& f, uint64_t off, std::string&& data);
  Result write(OsFile& f, uint64_t off, std::shared_ptr<const std::string> buf, size_t at, size_t n);
  Result truncate(OsFile& f, uint64_t size);
  // The journal so far on the disk (synced), then the queued writes done.
  Result spill();
  // The journal so far on the disk (synced): a set of renames is named there before the first.
  Result flush();
  // The change is whole: committed (synced) in the journal, then done in the files, and the
  // journal lock let go.
  Result commit();
  // The change failed: what was written of it is undone (unless it was committed), then the
  // lock is let go.
  Result rollback();
  // Lets the journal file go (the table is closing): a change still open is rolled back; the
  // last station to close syncs the files and removes the journal.
  void close();

  // Puts right what a writer that died left behind `table` (waiting for a living one to end).
  // `own`: the caller's open of the table, if any (another open of it means another living
  // station). `found` tells whether there was anything to put right (or to set aside, or to
  // show as it will be). `reader`: the caller only reads, and opens the table as it is where
  // the journal keeps writers out (told in a box).
  static Result recover(const fs::path& table, bool* found = nullptr, const OsFile* own = nullptr,
                        bool reader = false);

 private:
  struct FileState;
  struct Queued {
    OsFile* file;
    FileState* state;
    uint64_t off;
    std::shared_ptr<const std::string> buf;  // `len` bytes from `at`, shared with the overlay
    size_t at, len;
    bool truncate;
  };
  struct FileState {
    uint64_t origSize = 0;
    uint64_t maxEnd = 0;    // the largest size noted in the journal
    uint64_t disk = ~0ull;  // its size in the file itself, as last seen or written (~0: not known)
    OsFile* file = nullptr;
    bool index = false;     // an index (its header's free bytes are not in the check sums)
    Cells cells;            // how its writes are summed
  };
  Result openLocked();
  Result settle();
  Result writePiece(uint8_t kind, std::string& body, bool sync, const std::vector<OsFile*>& alsoSync = {});
  void append(uint8_t type, uint8_t flags, const std::string& name, uint64_t off, const void* data, size_t n);
  FileState& stateOf(OsFile& f, const std::string& name);
  void queue(OsFile& f, FileState& s, uint64_t off, std::shared_ptr<const std::string> buf, size_t at, size_t n,
             bool truncate);
  // Journal entries of the queued writes: their bytes, or (`inPlace`) their sums.
  void describeQueue(bool inPlace);
  Result doQueue(std::vector<Queued>& work);
  Result reserveSpace();
  void dropQueue();
  void end();
  void keepBounded();
  void markApplied();

  fs::path path_, folder_;
  OsFile file_;
  uint64_t fileSize_ = 0;   // the journal file's size, known while its lock is held
  bool active_ = false;
  bool committed_ = false;  // the commit piece is on the disk
  uint64_t serial_ = 0;
  JournalChain chain_;      // the chain as last read or written here (no entries kept)
  bool chainKnown_ = false;
  uint32_t pieces_ = 0;     // pieces written in this change
  bool renames_ = false;    // the change names renames
  bool folderSynced_ = false;  // the journal's name is on the disk
  std::string buf_;         // entries of the piece being gathered
  Result deferred_;         // a piece written early (originals alone) that failed: the change fails
  std::vector<Queued> queue_;
  size_t queuedBytes_ = 0;
  std::vector<OsFile*> overlaid_;  // files whose reads see queued writes
  std::vector<OsFile*> spilled_;   // files written in place before the commit
  std::map<std::string, FileState> files_;
  std::unordered_map<std::string, std::string> names_;  // path -> name in the journal
};

#ifdef VIVUZ_TEST_HOOKS
// Test hook: the bytes a change queues before it writes its journal and its writes early, in
// pieces (0: as usual).
void setJournalQueueLimit(size_t bytes);
// Test hook: the size of a chain past which the files are synced and it starts again (0: as
// usual).
void setJournalChainLimit(size_t bytes);
#endif

// Renames the new files (written whole, see NewFile) onto their targets as one change of the
// journal of `table`: a kill among the renames is completed by the next opener.
Result replaceTogether(const fs::path& table, const std::vector<NewFile*>& files);

}  // namespace vivuz::db::detail
