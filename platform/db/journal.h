#pragma once
// Internal: the change journal of a table, which makes every change to a table, its memo file
// and its indexes whole or not at all, whether the process is killed, a write is refused or
// the power goes.
//
// How it works (a rollback journal of our own, one per table: ".NAME.DBF.jrn" beside it):
// - A change (a row edit, an append, a commit of exclusive work, an index build, a pack, a
//   zap, a re-made table) runs under the journal lock, an open-file-description write lock on
//   the journal file. Writers of all stations take it in turn; it is never held while waiting
//   for anything but the index and header locks, which it always comes before. Every write of
//   ours to the files of the table happens under it. The journal file is made by the first
//   writer (in one step with its opening) and removed only by one that holds its lock and
//   finds it empty; a writer that finds its journal removed under its lock makes it again,
//   so no opener can make another station's change fail.
// - The writes of a change in place are queued (write(), truncate()): the journal gets the
//   original bytes of every place they overwrite, the bytes written there, each file's size
//   and how far the change makes it grow. Reads of a file through its OsFile see the queued
//   writes meanwhile. At the commit the journal is written and synced in one piece, then the
//   queued writes are done in order, then every file they changed is synced once, and then the
//   journal is emptied. A change that queued nothing syncs nothing. A change grown large writes
//   its journal and its queue early (spill()), one more piece each time.
// - Each piece carries one check sum over all of it: a piece cut short by a kill or a power cut
//   is no piece, and what follows it counts for nothing.
// - Files are named relative to the journal's own folder, so a copied or renamed folder, or
//   one reached by another path, is put right in itself; nothing outside it is ever written.
// - A journal that still holds a change when someone takes its lock was left by a writer that
//   died (or failed). Its originals go back only when every file still holds what the change
//   could have left there: below the size the change found committed every byte is the
//   original or one the change wrote, and the size lies between that and the largest the
//   change made. Then the originals are written back, the files cut to their old sizes and
//   synced, and the index headers get a new version number so that every station drops what
//   it had cached. Otherwise another program (or a backup put back) changed the files since:
//   the journal is kept aside under a name that says so, nothing is changed, and the table is
//   reported.
// - A set of files replaced together (pack, zap, a table and its memo file made again) is
//   written and synced under temporary names first; then the journal names each rename (and
//   what it expects to replace), the journal is synced, the renames are done and the folder
//   synced, and the journal is emptied. A journal with renames is completed, not rolled back.
// - Who looks: every opener of the table; every writer when it takes the lock; a reader that
//   meets an index page marked "being changed" (a mark in the unused tail of the index
//   header, set while pages are written in place) or a row whose key differs from the index
//   entry that led to it. A writer that is still alive holds the lock, so the reader waits
//   for it instead of rolling back its work.
// - A reader who may not write (a folder made read-only after a change was cut) sees the
//   files as they were before the cut change, without writing anything.
// - The files stay in their usual formats; only the journal and the index header tail are
//   ours, and readers of other programs see whole files whenever nobody is writing them.
#include <cstdint>
#include <map>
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
  // file (a table's rows past its header count are not): bytes from there on may be missing
  // after a power cut and are not held against the journal.
  void saveSize(const fs::path& file, uint64_t size, uint64_t floor);
  void saveSize(const fs::path& file, uint64_t size) { saveSize(file, size, size); }
  // `checked`: the bytes are the file's own (an index page the writer made again from what it
  // read is not), so a file that holds other bytes there was changed by someone else.
  void saveBytes(const fs::path& file, uint64_t off, const void* data, size_t n, bool checked = true);
  void saveIndexHeader(const fs::path& file, const unsigned char* page);  // 1024 bytes
  // A rename of a set; what `to` is now (its size and first bytes, or that it is missing) is
  // what the journal expects to replace.
  void saveRename(const fs::path& from, const fs::path& to);

  // A write of the change in place, queued until the journal is on the disk (see the top);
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
  // The change is whole: the journal and the queued writes go to the disk, every file changed
  // is synced, the journal is emptied and its lock let go.
  Result commit();
  // The change failed half-way: every original is put back, then the lock is let go.
  Result rollback();
  // Lets the journal file go (the table is closing), removing it when empty and nobody holds
  // it; a change still open is rolled back.
  void close();

  // Puts right what a writer that died left behind `table` (waiting for a living one to end).
  // `found` tells whether there was anything to put right (or to set aside, or to show as it
  // was before).
  static Result recover(const fs::path& table, bool* found = nullptr);

 private:
  struct Queued {
    OsFile* file;
    uint64_t off;
    std::shared_ptr<const std::string> buf;  // `len` bytes from `at`, shared with the overlay
    size_t at, len;
    bool truncate;
  };
  struct FileState {
    uint64_t origSize = 0;
    uint64_t maxEnd = 0;
  };
  Result openLocked(uint64_t& size);
  void append(uint8_t type, uint8_t flags, const std::string& name, uint64_t off, const void* data, size_t n);
  FileState& stateOf(OsFile& f, const std::string& name);
  void queue(OsFile& f, const FileState& s, uint64_t off, std::shared_ptr<const std::string> buf, size_t at,
             size_t n, bool truncate);
  void dropQueue();
  void end();
  // Originals gathered past the limit go to the disk early, in a piece of their own.
  void keepBounded();

  fs::path path_, folder_;
  OsFile file_;
  bool active_ = false;
  uint64_t serial_ = 0;
  uint32_t salt_ = 0;
  uint32_t pieces_ = 0;   // pieces written in this change
  bool renames_ = false;  // the change names renames
  bool folderSynced_ = false;  // the journal's name is on the disk
  std::string buf_;       // entries of the piece being gathered
  Result deferred_;       // a piece written early (originals alone) that failed: the change fails
  uint64_t written_ = 0;  // bytes of the journal written in this change
  std::vector<Queued> queue_;
  size_t queuedBytes_ = 0;
  std::vector<OsFile*> overlaid_;  // files whose reads see queued writes
  std::vector<OsFile*> changed_;   // files written in place in this change
  std::map<std::string, FileState> files_;
  std::unordered_map<std::string, std::string> names_;  // path -> name in the journal
};

// Test hook: the bytes a change queues before it writes its journal and its writes early, in
// pieces (0: as usual).
void setJournalQueueLimit(size_t bytes);

// Renames the new files (written whole, see NewFile) onto their targets as one change of the
// journal of `table`: a kill among the renames is completed by the next opener.
Result replaceTogether(const fs::path& table, const std::vector<NewFile*>& files);

// ---- The journal file (journal_file.cpp) ----

// One entry of a journal.
struct JournalEntry {
  enum Type : uint8_t {
    Size = 1, Bytes = 2, IndexHeader = 3, Rename = 4, Image = 5, Extent = 6, CutTo = 7,
    Sums = 8,  // what a write put in whole pieces of kSumPiece bytes: a check sum (u64) of each
  };
  uint8_t type = 0;
  uint8_t flags = 0;  // Bytes: kUnchecked
  std::string name;   // relative to the journal's folder
  uint64_t off = 0;
  std::string data;
};
constexpr uint8_t kUnchecked = 1;
// A write whose place and length are whole pieces of this many bytes (index pages) is known to
// the journal by a check sum of each piece instead of its bytes: a power cut keeps a piece of
// a disk whole or not at all, and a kill leaves whole pieces of such a write.
constexpr size_t kSumPiece = 512;
uint64_t pieceSum(const char* p, size_t n);
// The entries of every whole piece of the journal `j` (also of the older forms, whose files
// are named by a full path: taken by their names in the journal's folder).
Result readJournal(const OsFile& j, std::vector<JournalEntry>& out, bool& current);
// One piece of the current form: head, entries, check sum. `piece` holds kJournalPieceHead
// bytes for the head, then the entries; the head is filled in and the check sum appended.
constexpr size_t kJournalPieceHead = 16;
void sealPiece(uint32_t salt, uint32_t seq, std::string& piece);
void journalEntry(std::string& body, uint8_t type, uint8_t flags, const std::string& name, uint64_t off,
                  const void* data, size_t n);
uint32_t newSalt();

// Puts right the change the journal `j` (locked, at `journal`) holds: completes its renames or
// puts its originals back, after checking that the files still match it (see the top; `own`:
// a change of this process that failed, not checked). A journal that does not match is set
// aside and reported; `readOnly` is set when the files may not be written (nothing is done).
Result putRight(OsFile& j, const fs::path& journal, bool own, bool lockIndexes, bool* readOnly = nullptr);
// Shows the files of a change cut in a folder that may not be written as they were before it,
// to this process (see setViews).
Result viewBefore(const fs::path& journal);

}  // namespace vivuz::db::detail
