// The change journal of a table (see journal.h for how changes are made whole).
#include "platform/db/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace vivuz::db::detail {

namespace {
// Queued writes a change keeps before it writes them (and its journal) early.
constexpr size_t kQueueLimit = 32u << 20;
std::atomic<size_t> gQueueLimit{kQueueLimit};
}  // namespace

void setJournalQueueLimit(size_t bytes) { gQueueLimit = bytes ? bytes : kQueueLimit; }

Journal::Journal(const fs::path& table) : path_(pathFor(table)), folder_(path_.parent_path()) {}

fs::path Journal::pathFor(const fs::path& table) {
  std::string name = "." + table.filename().string() + ".jrn";
  return table.has_parent_path() ? table.parent_path() / name : fs::path(name);
}

Result Journal::openLocked(uint64_t& size) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!file_.isOpen()) {
      bool created = false;
      Result r = file_.openOrCreate(path_, created);
      if (!r) {
        if (r.status == Status::IoError && !folderWritable(path_))
          return {Status::IoError, "Izmena tabele nije moguća: u fasciklu " + fileName(folder_) +
                                       " nije dozvoljen upis"};
        return r;
      }
      (void)created;
      folderSynced_ = false;  // its name goes to the disk with the first change written in it
    }
    if (!file_.lock(F_WRLCK, 0, 1, true)) return ioError(path_, errno, "zaključavanju");
    // Removed by a station that closed the table meanwhile (see close()): made again.
    struct stat st {};
    if (::fstat(file_.fd(), &st) != 0) return ioError(path_, errno, "čitanju");
    size = static_cast<uint64_t>(st.st_size);
    if (st.st_nlink > 0) return Result::ok();
    file_.close();
  }
  return inUse(path_);
}

Result Journal::begin() {
  if (active_) return Result::ok();
  uint64_t size = 0;
  Result r = openLocked(size);
  if (!r) return r;
  if (size > 0) r = putRight(file_, path_, false, true);
  if (!r) {
    file_.unlock(0, 1);
    return r;
  }
  salt_ = newSalt();
  pieces_ = 0;
  buf_.clear();
  written_ = 0;
  files_.clear();
  active_ = true;
  ++serial_;
  return Result::ok();
}

namespace {
// The name of `file` in a journal of `folder`: its own name when it lies there.
const std::string& nameInFolder(std::unordered_map<std::string, std::string>& names, const fs::path& folder,
                                const fs::path& file) {
  auto [it, added] = names.try_emplace(file.string());
  if (!added) return it->second;
  const fs::path dir = file.parent_path();
  std::error_code ec;
  const bool here = dir.lexically_normal() == folder.lexically_normal() ||
                    (dir.empty() && folder.empty()) || fs::equivalent(dir.empty() ? "." : dir,
                                                                      folder.empty() ? "." : folder, ec);
  // A file of another folder keeps its path: a journal naming one is never applied.
  it->second = here ? file.filename().string() : fs::absolute(file, ec).string();
  return it->second;
}
}  // namespace

void Journal::append(uint8_t type, uint8_t flags, const std::string& name, uint64_t off, const void* data,
                     size_t n) {
  if (buf_.empty()) {
    if (buf_.capacity() < (1u << 20)) buf_.reserve(1u << 20);
    buf_.assign(kJournalPieceHead, '\0');  // the head, filled in when it is written
  }
  journalEntry(buf_, type, flags, name, off, data, n);
}

void Journal::saveSize(const fs::path& file, uint64_t size, uint64_t floor) {
  const std::string& name = nameInFolder(names_, folder_, file);
  unsigned char f[8];
  putU32(f, static_cast<uint32_t>(floor));
  putU32(f + 4, static_cast<uint32_t>(floor >> 32));
  append(JournalEntry::Size, 0, name, size, f, 8);
  FileState& s = files_[name];
  s.origSize = size;
  s.maxEnd = std::max(s.maxEnd, size);
}

void Journal::saveBytes(const fs::path& file, uint64_t off, const void* data, size_t n, bool checked) {
  append(JournalEntry::Bytes, checked ? 0 : kUnchecked, nameInFolder(names_, folder_, file), off, data, n);
  keepBounded();
}

void Journal::saveIndexHeader(const fs::path& file, const unsigned char* page) {
  append(JournalEntry::IndexHeader, 0, nameInFolder(names_, folder_, file), 0, page, kNtxPage);
  keepBounded();
}

void Journal::keepBounded() {
  if (!active_ || buf_.size() <= gQueueLimit || !deferred_) return;
  // Nothing is written in place for it: the change goes on, and fails at its next write if
  // this piece could not be written.
  deferred_ = flush();
}

void Journal::saveRename(const fs::path& from, const fs::path& to) {
  const std::string t = nameInFolder(names_, folder_, to);
  // What the rename replaces: its size and first bytes, or nothing.
  std::string data(4, '\0');
  putU32(reinterpret_cast<unsigned char*>(data.data()), static_cast<uint32_t>(t.size()));
  data += t;
  uint64_t size = ~0ull;
  std::string head;
  OsFile now;
  if (now.open(to, false)) {
    if (!now.size(size)) size = ~0ull;
    head.resize(32);
    size_t got = 0;
    if (!now.readSome(0, head.data(), head.size(), got)) got = 0;
    head.resize(got);
  }
  unsigned char s[8];
  putU32(s, static_cast<uint32_t>(size));
  putU32(s + 4, static_cast<uint32_t>(size >> 32));
  data.append(reinterpret_cast<const char*>(s), 8);
  data += head;
  append(JournalEntry::Rename, 0, nameInFolder(names_, folder_, from), 0, data.data(), data.size());
  renames_ = true;
}

Journal::FileState& Journal::stateOf(OsFile& f, const std::string& name) {
  auto it = files_.find(name);
  if (it != files_.end()) return it->second;
  // A file whose writer saved no size: what it is now.
  uint64_t size = 0;
  if (!f.size(size)) size = 0;
  saveSize(f.path(), size);
  return files_[name];
}

void Journal::queue(OsFile& f, const FileState& s, uint64_t off, std::shared_ptr<const std::string> buf, size_t at,
                    size_t n, bool truncate) {
  if (!f.overlay()) {
    auto o = std::make_shared<Overlay>();
    o->size = s.origSize;  // nothing written to it yet in this change
    f.setOverlay(std::move(o));
    overlaid_.push_back(&f);
  }
  if (truncate) f.overlay()->cut(off);
  else f.overlay()->put(off, buf, at, n);
  queue_.push_back({&f, off, std::move(buf), at, n, truncate});
  queuedBytes_ += n;
}

Result Journal::write(OsFile& f, uint64_t off, const void* data, size_t n) {
  if (!active_) return f.writeAt(off, data, n);
  return write(f, off, std::make_shared<const std::string>(static_cast<const char*>(data), n), 0, n);
}

Result Journal::write(OsFile& f, uint64_t off, std::string&& data) {
  if (!active_) return f.writeAt(off, data.data(), data.size());
  const size_t n = data.size();
  return write(f, off, std::make_shared<const std::string>(std::move(data)), 0, n);
}

Result Journal::write(OsFile& f, uint64_t off, std::shared_ptr<const std::string> buf, size_t at, size_t n) {
  const char* data = buf->data() + at;
  if (!active_) return f.writeAt(off, data, n);
  if (!deferred_) return deferred_;
  const std::string& name = nameInFolder(names_, folder_, f.path());
  FileState& s = stateOf(f, name);
  const uint64_t end = off + n;
  // What it writes below the old size (beside the originals there), and how far it grows.
  const uint64_t below = std::min(end, s.origSize);
  if (off < below) {
    const size_t b = static_cast<size_t>(below - off);
    if (off % kSumPiece == 0 && n % (2 * kSumPiece) == 0 && b >= kSumPiece) {
      // Whole pieces by their check sums; a last part of a piece (the old size) byte by byte.
      const size_t whole = b / kSumPiece * kSumPiece;
      std::string sums(whole / kSumPiece * 8, '\0');
      for (size_t i = 0; i < whole / kSumPiece; ++i) {
        const uint64_t h = pieceSum(data + i * kSumPiece, kSumPiece);
        putU32(reinterpret_cast<unsigned char*>(sums.data()) + i * 8, static_cast<uint32_t>(h));
        putU32(reinterpret_cast<unsigned char*>(sums.data()) + i * 8 + 4, static_cast<uint32_t>(h >> 32));
      }
      append(JournalEntry::Sums, 0, name, off, sums.data(), sums.size());
      if (whole < b) append(JournalEntry::Image, 0, name, off + whole, data + whole, b - whole);
    } else {
      append(JournalEntry::Image, 0, name, off, data, b);
    }
  }
  if (end > s.maxEnd) {
    s.maxEnd = end;
    append(JournalEntry::Extent, 0, name, end, nullptr, 0);
  }
  queue(f, s, off, std::move(buf), at, n, false);
  if (queuedBytes_ + buf_.size() > gQueueLimit) return spill();
  return Result::ok();
}

Result Journal::truncate(OsFile& f, uint64_t size) {
  if (!active_) return f.truncate(size);
  const std::string& name = nameInFolder(names_, folder_, f.path());
  const FileState& s = stateOf(f, name);
  append(JournalEntry::CutTo, 0, name, size, nullptr, 0);
  queue(f, s, size, nullptr, 0, 0, true);
  return Result::ok();
}

Result Journal::flush() {
  if (!active_ || buf_.empty()) return Result::ok();
  Result r = Result::ok();
  // The files a set of renames names, and the journal itself, have their names on the disk
  // before the journal that names them does.
  if (renames_ && (r = syncFolder(folder_))) folderSynced_ = true;
  if (!r) return r;
  sealPiece(salt_, pieces_, buf_);
  const size_t size = buf_.size();
  r = file_.writeAt(written_, buf_.data(), size);
  if (r) r = file_.sync();
  // The journal's own name on the disk too (it may have been made since the folder was last
  // synced), once for as long as it is open here.
  if (r && !folderSynced_) r = syncFolder(folder_);
  if (!r) {
    buf_.resize(size - 4);  // as it was before the check sum
    return r;
  }
  folderSynced_ = true;
  written_ += size;
  ++pieces_;
  buf_.clear();
  return r;
}

void Journal::dropQueue() {
  for (OsFile* f : overlaid_) f->setOverlay(nullptr);
  overlaid_.clear();
  queue_.clear();
  queuedBytes_ = 0;
}

Result Journal::spill() {
  if (!active_) return Result::ok();
  if (!deferred_) return deferred_;
  Result r = flush();
  if (!r) return r;
  // The overlays go first: the writes below read nothing, and what they wrote is in the files.
  std::vector<Queued> work;
  work.swap(queue_);
  dropQueue();
  for (Queued& q : work) {
    if (std::find(changed_.begin(), changed_.end(), q.file) == changed_.end()) changed_.push_back(q.file);
    r = q.truncate ? q.file->truncate(q.off) : q.file->writeAt(q.off, q.buf->data() + q.at, q.len);
    if (!r) return r;
  }
  return r;
}

void Journal::end() {
  dropQueue();
  buf_.clear();
  if (buf_.capacity() > (4u << 20)) std::string().swap(buf_);  // a large change's memory goes
  deferred_ = Result::ok();
  written_ = 0;
  pieces_ = 0;
  changed_.clear();
  files_.clear();
  renames_ = false;
  active_ = false;
  file_.unlock(0, 1);
}

Result Journal::commit() {
  if (!active_) return Result::ok();
  Result r = spill();
  if (r) r = syncAll(changed_);
  if (r && written_ > 0) {
    r = file_.truncate(0);
    // A change of several pieces is emptied on the disk too: a later change's first piece
    // written over it must never leave the rest of this one behind to be applied.
    if (r && pieces_ > 1) r = file_.sync();
  }
  if (!r) {
    Result back = rollback();
    if (!back) r.message += " (" + back.message + ")";
    return r;
  }
  end();
  return r;
}

Result Journal::rollback() {
  if (!active_) return Result::ok();
  dropQueue();
  buf_.clear();  // what was never written matches no change made in place
  Result r = Result::ok();
  // Renames named are completed; originals go back where a write was done.
  if (written_ > 0 && (renames_ || !changed_.empty())) r = putRight(file_, path_, true, false);
  else if (written_ > 0) r = file_.truncate(0);
  end();
  return r;
}

void Journal::close() {
  if (active_) rollback();
  if (!file_.isOpen()) return;
  // An empty journal goes when nobody is in a change (byte 0) and no maker holds the table
  // (byte 1, see TableHold); a writer that opened it meanwhile finds it removed once it has
  // its lock, and makes it again.
  if (file_.lock(F_WRLCK, 0, 2, false)) {
    struct stat st {};
    if (::fstat(file_.fd(), &st) == 0 && st.st_size == 0 && st.st_nlink > 0 && file_.sameFileAs(path_))
      removeFile(path_);
    file_.unlock(0, 2);
  }
  file_.close();
}

Result Journal::recover(const fs::path& table, bool* found) {
  if (found) *found = false;
  const fs::path p = pathFor(table);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || st.st_size == 0) {
    dropViews(p);
    return Result::ok();
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    OsFile j;
    Result r = j.open(p, true);
    if (r.status == Status::Missing) return Result::ok();
    if (!r && ::access(p.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // Nothing may be put back here: a reader sees the files as they were before the change.
      if (found) *found = true;
      return viewBefore(p);
    }
    if (!r) {
      return {Status::IoError, "Tabela " + fileName(table) +
                                   " ima prekinutu izmenu koja ne može da se poništi: " + r.message};
    }
    if (!j.lock(F_WRLCK, 0, 1, true)) return ioError(p, errno, "zaključavanju");
    if (!j.sameFileAs(p)) continue;
    uint64_t size = 0;
    r = j.size(size);
    if (r && size > 0) {
      if (found) *found = true;
      bool readOnly = false;
      r = putRight(j, p, false, true, &readOnly);
      if (r && readOnly) r = viewBefore(p);
    } else {
      dropViews(p);
    }
    j.unlock(0, 1);
    return r;
  }
  return inUse(p);
}

Result replaceTogether(const fs::path& table, const std::vector<NewFile*>& files) {
  for (NewFile* f : files)
    if (Result r = f->finish(); !r) return r;
  if (files.size() == 1) return files[0]->commit();
  Journal j(table);
  Result r = j.begin();
  if (!r) return r;
  for (NewFile* f : files) j.saveRename(f->temp(), f->target());
  if (!(r = j.flush())) {
    j.rollback();
    return r;
  }
  for (NewFile* f : files) {
    if (!(r = renameFile(f->temp(), f->target()))) break;
    f->renamed();
  }
  if (r) r = syncFolder(table.parent_path());
  if (!r) {
    // The renames left are completed from the journal, or by the next opener.
    j.rollback();
    for (NewFile* f : files) {
      std::error_code ec;
      if (fs::exists(f->temp(), ec)) return r;
      f->renamed();
    }
    return Result::ok();
  }
  return j.commit();
}

}  // namespace vivuz::db::detail
