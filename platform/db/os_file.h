#pragma once
// Internal: one open file of the table engine (a DBF, DBT or NTX), reached with pread/pwrite
// and locked with Linux open-file-description locks, so two descriptors of one process
// conflict exactly as two workstations do. The messages every part of the engine uses are in
// messages.h.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/db/messages.h"

namespace vivuz::db::detail {

// Lock offsets of the usual DBF/NTX lock scheme, shared with other programs of that kind.
constexpr off_t kLockBase = 1000000000;         // header/append lock (DBF), index lock (NTX)
constexpr off_t kFileLockStart = kLockBase + 1;  // FLOCK covers every record-lock byte
constexpr off_t kFileLockLen = 1000000000;
constexpr off_t kOpenLock = kHeldByte;  // open mode: read lock shared, write lock exclusive

#ifdef VIVUZ_TEST_HOOKS
// Test hook at the write layer: every write, truncate and rename of the engine counts as one
// step. With a fault set, the step numbered `at` (1 = the next one) is not done as asked:
// Kill ends the process before it, Torn writes the first half of it and then ends the process,
// Fail refuses it as a full disk would (ENOSPC); FailFrom, from it on, refuses every step that
// needs room the file does not have (a write past the space the file holds, a rename), as a
// disk that stays full until the fault is set to None: writes over a file's own bytes and cuts
// still go. DeviceFrom, from it on, refuses every step and every sync as a device that broke
// (EIO). Steps are counted in any case.
enum class WriteFault { None, Kill, Torn, Fail, FailFrom, DeviceFrom };
void setWriteFault(WriteFault fault, long at = 0);
long writeSteps();  // steps since the process started
#endif

// Renames a file over another (one step of the write layer).
Result renameFile(const fs::path& from, const fs::path& to);
// Removes a file (a temporary or a table erased); true when it is gone.
bool removeFile(const fs::path& p);
// True when new files can be made in the folder of `p`.
bool folderWritable(const fs::path& p);
// Puts the folder's names (files made, renamed or removed in it) on the disk.
Result syncFolder(const fs::path& folder);

// Test hooks of the file layer.
// What the engine does to files, in order, for a test that rebuilds what a disk may hold after
// a power cut: files made, writes (with their bytes), truncates, syncs of a file and of a
// folder, renames and removals. `ino` names the file as the system does (it stays when the
// file is renamed).
struct FileEvent {
  enum Kind { Create, Write, Truncate, Sync, SyncFolder, Rename, Remove };
  Kind kind = Write;
  fs::path path, to;
  uint64_t ino = 0;
  uint64_t off = 0;  // Write: where; Truncate: the new size
  std::string data;
};
#ifdef VIVUZ_TEST_HOOKS
void setFileRecorder(std::function<void(const FileEvent&)> recorder);
// Off: syncs are recorded but not asked of the system (a test that needs no disk under it).
void setFileSyncs(bool on);
#endif
// Syncs asked by the engine since the process started: of files and of folders, and in how
// many rounds (a round is one or more syncs sent together and waited for together), for a
// benchmark that shows what a change costs on any disk.
struct SyncCounts {
  uint64_t files = 0, folders = 0, rounds = 0;
};
SyncCounts syncCounts();

// Bytes of a file that are not (or not yet) in the file itself, seen by every read through the
// OsFile that carries them: the writes a change has queued until its journal is on the disk,
// or the originals of a cut change shown to a reader who may not put them back.
struct Overlay {
  // `len` bytes of `buf` from `at` (shared with the write that brought them: never copied).
  struct Run {
    std::shared_ptr<const std::string> buf;
    size_t at = 0, len = 0;
    const char* data() const { return buf->data() + at; }
  };
  std::map<uint64_t, Run> runs;  // by offset, never overlapping
  uint64_t size = 0;             // the size of the file as the overlay has it
  size_t bytes = 0;              // held in `runs`
  void put(uint64_t off, std::shared_ptr<const std::string> buf, size_t at, size_t n);
  void put(uint64_t off, const char* data, size_t n);
  void cut(uint64_t newSize);
  // Copies what the overlay holds of [off, off + n) over `buf` (which holds the file's bytes).
  void patch(uint64_t off, char* buf, size_t n) const;
  // True when it holds any byte of [off, off + n).
  bool touches(uint64_t off, size_t n) const;
};

// Views of the files a cut change left, as they were before it (see Journal::recover): every
// OsFile opened on one of them (by its device and number) reads it so. Kept by the journal
// that holds the change, and dropped with it.
void setViews(const fs::path& journal,
              std::vector<std::tuple<uint64_t, uint64_t, std::shared_ptr<Overlay>>> files);
void dropViews(const fs::path& journal);

class OsFile {
 public:
  OsFile() = default;
  ~OsFile() { close(); }
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;
  OsFile(OsFile&& o) noexcept { *this = std::move(o); }
  OsFile& operator=(OsFile&& o) noexcept;

  // Opens an existing file, read-write when allowed (read-only as a fallback unless
  // `needWrite`). Missing and permission errors become their own results. With `followLinks`
  // false a symbolic link under the name is refused, never followed.
  Result open(const fs::path& p, bool needWrite, bool followLinks = true);
  // Creates a new, empty file that must not exist yet (a temporary next to its target).
  Result createNew(const fs::path& p);
  // Opens `p` read-write, making it when it does not exist (`created` tells); with `as`, a file
  // made has that ownership from the moment it has its name.
  Result openOrCreate(const fs::path& p, bool& created, bool followLinks = true,
                      const std::optional<Ownership>& as = std::nullopt);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }
  // The file was renamed: its name from now on.
  void renamedTo(const fs::path& p) { path_ = p; }
  // The file's number in its file system (for the recorder and the views of cut changes).
  uint64_t ino() const;
  uint64_t dev() const;

  // An overlay (see Overlay) seen by every read and by size(); null when none.
  Overlay* overlay() const { return overlay_.get(); }
  void setOverlay(std::shared_ptr<Overlay> o) { overlay_ = std::move(o); }

  // Whole reads and writes; a short read is a Damaged result ("file too short").
  Result readAt(uint64_t off, void* buf, size_t n) const;
  // Reads up to n bytes; `got` is how many there were.
  Result readSome(uint64_t off, void* buf, size_t n, size_t& got) const;
  Result writeAt(uint64_t off, const void* buf, size_t n);
  Result size(uint64_t& out) const;
  Result truncate(uint64_t n);
  Result sync();
  // The parts of sync(): the event recorded (see setFileRecorder), and the system's sync.
  void noteSync() const;
  Result syncNow();

  // Byte-range locks. tryLock: true when taken; `busy` tells a conflict from a failure.
  bool lock(short type, off_t start, off_t len, bool wait, bool* busy = nullptr);
  void unlock(off_t start, off_t len);

  // True when `p` names the very file this descriptor has open.
  bool sameFileAs(const fs::path& p) const;

 private:
  Result readRaw(uint64_t off, void* buf, size_t n, size_t& got) const;
  void record(FileEvent::Kind kind, uint64_t off = 0, std::string data = {}) const;

  int fd_ = -1;
  bool writable_ = false;
  fs::path path_;
  std::shared_ptr<Overlay> overlay_;
};

// One piece of a scattered read: `len` bytes at `off` into `dst`; `got` is how many came
// (fewer only at the end of the file).
struct ReadPiece {
  uint64_t off = 0;
  size_t len = 0;
  char* dst = nullptr;
  size_t got = 0;
};
// Reads every piece of `f` at once: all of them in flight together (one call on the way in,
// through the system's submission ring where it has one), else one read after the other.
// What a change has queued for the file is seen as by readSome (os_ring.cpp).
Result readPieces(const OsFile& f, std::vector<ReadPiece>& pieces);
// Makes this thread's submission ring now (it is made when first needed otherwise).
void prepareReads();
// Syncs every file, all of them in flight together where the system can (os_ring.cpp).
Result syncAll(const std::vector<OsFile*>& files);
// False while a test has turned the syncs off (setFileSyncs).
#ifdef VIVUZ_TEST_HOOKS
bool syncsAsked();
#else
constexpr bool syncsAsked() { return true; }
#endif
// Counts one round of `files` syncs (see syncCounts).
void countSyncs(size_t files);


// Opens `p` and takes its open-mode lock: a read lock for shared use, a write lock for
// exclusive use. Another workstation's conflicting open is InUse. Retries when the file was
// replaced (renamed over) between the open and the lock.
Result openWithModeLock(OsFile& f, const fs::path& p, bool exclusive, bool readOnly);

// Writes a whole new file next to `target` and renames it into place, so a crash leaves the
// old or the new file. The caller must hold the target's exclusive lock when it exists.
// The temporary file (".NAME.new<pid>-<n>" beside the target) holds its open-mode lock while
// it lives; one left by a process that died is removed by the next open of a table of its
// folder, or the next one made for that target.
class NewFile {
 public:
  // `anew`: the new file serves whoever the target's folder serves, not what the target has.
  explicit NewFile(fs::path target, bool anew = false) : target_(std::move(target)), anew_(anew) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  Result create();
  OsFile& file() { return file_; }
  // Appends through a buffer.
  Result append(const void* data, size_t n);
  Result flushBuffer();
  uint64_t written() const { return written_ + buf_.size(); }
  // Flushes, syncs and renames onto the target.
  Result commit();
  // Flushes and syncs, leaving the rename to the caller (a set of files renamed together).
  Result finish();
  // Starts writing what is written so far to the disk, without waiting: a sync later on finds
  // less left to do.
  void startWriteback();
  void renamed() {
    committed_ = true;
    file_.renamedTo(target_);
  }
  const fs::path& target() const { return target_; }
  const fs::path& temp() const { return temp_; }

 private:
  fs::path target_, temp_;
  OsFile file_;
  std::string buf_;
  uint64_t written_ = 0;
  bool committed_ = false;
  bool anew_ = false;
};

// Removes the temporary files of `target` that no living process holds.
void removeStaleTemps(const fs::path& target);
// The same for every temporary of ours in `folder` (new files of any target).
void removeStaleTempsIn(const fs::path& folder);

// Takes the exclusive open lock of an existing `p` (InUse when anybody has it open), or
// nothing when it does not exist. The lock lives as long as `holder`.
Result lockForReplace(OsFile& holder, const fs::path& p);

inline uint16_t getU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void putU16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putU32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace vivuz::db::detail
