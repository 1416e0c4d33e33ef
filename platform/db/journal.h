#pragma once
// Internal: the change journal of a table, which makes every change to a table, its memo file
// and its indexes whole or not at all, whether the process is killed or a write is refused.
//
// How it works (a rollback journal of our own, one per table: ".NAME.DBF.jrn" beside it):
// - A change (an append, a replace, a delete mark, a commit of exclusive work, an index build,
//   a pack, a zap, a re-made table) runs under the journal lock, an open-file-description
//   write lock on the journal file. Writers of all stations take it in turn; it is never
//   held while waiting for anything but the index locks, which it always comes before.
// - Before any byte of a file changes in place, the original bytes go into the journal: rows
//   as they were, the first bytes of the table and memo headers, index pages as they were,
//   the index header page, and the size of each file (bytes added at the end are cut off
//   again). Every entry carries a check sum, so an entry cut short by a kill is no entry.
// - A change is whole when the journal is emptied (cut to length 0) at its end. A journal
//   that still holds entries when someone takes its lock was left by a writer that died (or
//   failed): its originals are written back, the files cut to their old sizes, and the index
//   headers get a new version number so that every station drops what it had cached.
// - A set of files replaced together (pack, zap, a table and its memo file made again) is
//   written under temporary names first; then the journal names each rename, the renames are
//   done, and the journal is emptied. A journal with renames is completed, not rolled back.
// - Who looks: every opener of the table; every writer when it takes the lock; a reader that
//   meets an index page marked "being changed" (a mark in the unused tail of the index
//   header, set while pages are written in place) or a row whose key differs from the index
//   entry that led to it. A writer that is still alive holds the lock, so the reader waits
//   for it instead of rolling back its work.
// - The files stay in their usual formats; only the journal and the index header tail are
//   ours, and readers of other programs see whole files whenever nobody is writing them.
#include <cstdint>
#include <string>
#include <unordered_set>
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

class Journal {
 public:
  explicit Journal(const fs::path& table) : path_(pathFor(table)) {}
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

  // Originals, remembered before the bytes they describe change. They are buffered; flush()
  // writes them, and every writer calls it before it changes a file in place.
  void saveSize(const fs::path& file, uint64_t size);
  void saveBytes(const fs::path& file, uint64_t off, const void* data, size_t n);
  void saveIndexHeader(const fs::path& file, const unsigned char* page);  // 1024 bytes
  void saveRename(const fs::path& from, const fs::path& to);
  Result flush();
  // The change is whole: the journal is emptied and its lock let go.
  Result commit();
  // The change failed half-way: every original is put back, then the lock is let go.
  Result rollback();
  // Removes the empty journal file when no station is in a change (the table is closing).
  void close();

  // Puts right what a writer that died left behind `table` (waiting for a living one to end).
  // `found` tells whether there was anything to put right.
  static Result recover(const fs::path& table, bool* found = nullptr);

 private:
  Result openLocked();
  void append(uint8_t type, const fs::path& file, uint64_t off, const void* data, size_t n);

  fs::path path_;
  OsFile file_;
  bool active_ = false;
  uint64_t serial_ = 0;
  uint32_t salt_ = 0;
  std::string buf_;      // entries not yet written
  uint64_t written_ = 0;  // bytes of the journal file written in this change
};

// Renames the new files (written whole, see NewFile) onto their targets as one change of the
// journal of `table`: a kill among the renames is completed by the next opener.
Result replaceTogether(const fs::path& table, const std::vector<NewFile*>& files);

}  // namespace vivuz::db::detail
