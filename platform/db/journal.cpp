// The change journal of a table: changes begun, committed and rolled back (see journal.h for
// how changes are made whole and durable).
#include "platform/db/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/db/messages.h"

namespace vivuz::db::detail {

namespace {
// Queued writes a change keeps before it writes them (and its journal) early.
constexpr size_t kQueueLimit = 32u << 20;
// The pieces a chain holds before the files are synced and it starts again.
constexpr size_t kChainLimit = 2u << 20;
#ifdef VIVUZ_TEST_HOOKS
std::atomic<size_t> gQueueLimit{kQueueLimit};
std::atomic<size_t> gChainLimit{kChainLimit};
#else
constexpr size_t gQueueLimit = kQueueLimit;
constexpr size_t gChainLimit = kChainLimit;
#endif
// A change that writes this much (or more) goes in place before its commit piece, its journal
// holding the originals and the check sums of what it wrote rather than the bytes.
constexpr size_t kLargeChange = 64 << 10;
// The journal grows to twice its size at a time (at least this much), so that most commits
// write over bytes it has.
constexpr uint64_t kLeastGrowth = 16 << 10;
}  // namespace

#ifdef VIVUZ_TEST_HOOKS
void setJournalQueueLimit(size_t bytes) { gQueueLimit = bytes ? bytes : kQueueLimit; }
void setJournalChainLimit(size_t bytes) { gChainLimit = bytes ? bytes : kChainLimit; }
#endif

Journal::Journal(const fs::path& table) : path_(pathFor(table)), folder_(path_.parent_path()) {}

fs::path Journal::pathFor(const fs::path& table) {
  std::string name = "." + table.filename().string() + ".jrn";
  return table.has_parent_path() ? table.parent_path() / name : fs::path(name);
}

Result Journal::openLocked() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!file_.isOpen()) {
      Result r = openJournalFile(file_, path_, true);
      if (!r) {
        if (r.status == Status::IoError && !folderWritable(path_))
          return {Status::IoError, "Izmena tabele nije moguća: u fasciklu " + fileName(folder_) +
                                       " nije dozvoljen upis"};
        return r;
      }
      folderSynced_ = false;  // its name goes to the disk with the first change written in it
      chainKnown_ = false;
    }
    if (!file_.lock(F_WRLCK, 0, 1, true)) return ioError(path_, errno, "zaključavanju");
    // Removed by a station that closed the table meanwhile (see close()): made again. Its size
    // stays known while the lock is held.
    struct stat st {};
    if (::fstat(file_.fd(), &st) != 0) return ioError(path_, errno, "čitanju");
    fileSize_ = static_cast<uint64_t>(st.st_size);
    if (st.st_nlink > 0) return Result::ok();
    file_.close();
  }
  return inUse(path_);
}

Result Journal::settle() {
  JournalChain c;
  Result r = readChain(file_, c, chainKnown_ ? &chain_ : nullptr, &fileSize_);
  if (r && c.needsSettling()) {
    // What a writer that died left is put right, from the whole chain (its entries too).
    if (chainKnown_) r = readChain(file_, c, nullptr, &fileSize_);
    if (r) r = settleChain(file_, path_, c, SettleMode::DeadWriter, nullptr);
  } else if (r && c.bytes > gChainLimit) {
    r = checkpoint(file_, path_, c);  // grown past its limit: it starts again
  }
  if (!r) {
    chainKnown_ = false;
    return r;
  }
  c.entries.clear();
  c.changes.clear();
  chain_ = std::move(c);
  chainKnown_ = true;
  return r;
}

Result Journal::begin() {
  if (active_) return Result::ok();
  Result r = openLocked();
  if (r) r = settle();
  if (!r) {
    file_.unlock(0, 1);
    return r;
  }
  pieces_ = 0;
  buf_.clear();
  files_.clear();
  committed_ = false;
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
  if (buf_.empty() && buf_.capacity() < (1u << 20)) buf_.reserve(1u << 20);
  journalEntry(buf_, type, flags, name, off, data, n);
}

void Journal::saveSize(const fs::path& file, uint64_t size, uint64_t floor, bool onDisk) {
  const std::string& name = nameInFolder(names_, folder_, file);
  unsigned char f[8];
  putU32(f, static_cast<uint32_t>(floor));
  putU32(f + 4, static_cast<uint32_t>(floor >> 32));
  append(JournalEntry::Size, 0, name, size, f, 8);
  FileState& s = files_[name];
  s.origSize = size;
  s.maxEnd = std::max(s.maxEnd, size);
  if (onDisk && s.disk == ~0ull) s.disk = size;
}

void Journal::saveBytes(const fs::path& file, uint64_t off, const void* data, size_t n, bool checked) {
  append(JournalEntry::Bytes, checked ? 0 : kUnchecked, nameInFolder(names_, folder_, file), off, data, n);
  keepBounded();
}

void Journal::saveIndexHeader(const fs::path& file, const unsigned char* page) {
  const std::string& name = nameInFolder(names_, folder_, file);
  files_[name].index = true;
  append(JournalEntry::IndexHeader, 0, name, 0, page, kNtxPage);
  keepBounded();
}

void Journal::saveRowLayout(const fs::path& file, uint32_t headerLen, uint32_t recordLen) {
  Cells& c = files_[nameInFolder(names_, folder_, file)].cells;
  c.headerLen = headerLen;
  c.recordLen = recordLen;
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
  if (it == files_.end()) {
    // A file whose writer saved no size: what it is now.
    uint64_t size = 0;
    const bool read = f.size(size).isOk();
    saveSize(f.path(), read ? size : 0, read ? size : 0, read);
    it = files_.find(name);
  }
  it->second.file = &f;
  return it->second;
}

void Journal::queue(OsFile& f, FileState& s, uint64_t off, std::shared_ptr<const std::string> buf, size_t at,
                    size_t n, bool truncate) {
  if (!f.overlay()) {
    auto o = std::make_shared<Overlay>();
    // Its size in the file (spilled writes are there already), looked at once in a change.
    if (s.disk == ~0ull && !f.size(s.disk)) s.disk = s.origSize;
    o->size = s.disk;
    f.setOverlay(std::move(o));
    overlaid_.push_back(&f);
  }
  if (truncate) f.overlay()->cut(off);
  else f.overlay()->put(off, buf, at, n);
  queue_.push_back({&f, &s, off, std::move(buf), at, n, truncate});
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
  if (!active_) return f.writeAt(off, buf->data() + at, n);
  if (!deferred_) return deferred_;
  if (n == 0) return Result::ok();
  FileState& s = stateOf(f, nameInFolder(names_, folder_, f.path()));
  queue(f, s, off, std::move(buf), at, n, false);
  if (queuedBytes_ + buf_.size() > gQueueLimit) return spill();
  return Result::ok();
}

Result Journal::truncate(OsFile& f, uint64_t size) {
  if (!active_) return f.truncate(size);
  FileState& s = stateOf(f, nameInFolder(names_, folder_, f.path()));
  queue(f, s, size, nullptr, 0, 0, true);
  return Result::ok();
}

void Journal::describeQueue(bool inPlace) {
  for (const Queued& q : queue_) {
    const std::string& name = nameInFolder(names_, folder_, q.file->path());
    FileState& s = files_[name];
    if (q.truncate) {
      append(JournalEntry::CutTo, 0, name, q.off, nullptr, 0);
      continue;
    }
    const uint64_t end = q.off + q.len;
    if (end > s.maxEnd) {
      s.maxEnd = end;
      append(JournalEntry::Extent, 0, name, end, nullptr, 0);
    }
    const char* data = q.buf->data() + q.at;
    // A write into a table's header goes whole even in place: the count it leaves is known.
    if (!inPlace || (s.cells.recordLen > 0 && end <= s.cells.headerLen)) {
      append(JournalEntry::Image, 0, name, q.off, data, q.len);
      continue;
    }
    // In the file before the commit: known by a check sum of each of its cells.
    const uint8_t flags = s.cells.recordLen > 0 ? kRowCells : 0;
    const size_t first = sumsBegin(flags);
    std::string sums(first + s.cells.count(q.off, q.len) * 8, '\0');
    auto* p = reinterpret_cast<unsigned char*>(sums.data());
    putU32(p, static_cast<uint32_t>(q.len));
    putU32(p + 4, static_cast<uint32_t>(static_cast<uint64_t>(q.len) >> 32));
    if (flags & kRowCells) {
      putU32(p + 8, s.cells.headerLen);
      putU32(p + 12, s.cells.recordLen);
    }
    s.cells.each(q.off, q.len, [&](uint64_t k, uint64_t ps, uint64_t pe) {
      const uint64_t h = partSum(data + (ps - q.off), ps, static_cast<size_t>(pe - ps), s.index);
      putU32(p + first + k * 8, static_cast<uint32_t>(h));
      putU32(p + first + 4 + k * 8, static_cast<uint32_t>(h >> 32));
    });
    append(JournalEntry::Sums, flags, name, q.off, sums.data(), sums.size());
  }
}

Result Journal::writePiece(uint8_t kind, std::string& body, bool sync, const std::vector<OsFile*>& alsoSync) {
  JournalChain next = chain_;
  std::string bytes;
  uint64_t at = next.end;
  if (!next.head) {
    // A chain begins: its head goes with its first piece.
    next.salt = newSalt();
    bytes = makePiece(next.salt, 0, kHeadPiece, {});
    at = 0;
    next.head = true;
    next.nextSeq = 1;
    next.bytes = 0;
  }
  bytes += makePiece(next.salt, next.nextSeq, kind, body);
  const size_t piece = bytes.size();
  // Grown to twice its size at a time, so that later commits write over bytes the journal has.
  const uint64_t size = fileSize_;
  if (at + piece > size)
    bytes.resize(static_cast<size_t>(std::max<uint64_t>({at + piece, 2 * size, kLeastGrowth}) - at), '\0');
  Result r = file_.writeAt(at, bytes.data(), bytes.size());
  if (!r && bytes.size() > piece) r = file_.writeAt(at, bytes.data(), piece);
  else if (r) fileSize_ = std::max<uint64_t>(fileSize_, at + bytes.size());
  if (r && sync) {
    std::vector<OsFile*> all{&file_};
    for (OsFile* f : alsoSync)
      if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
    r = syncAll(all);
    // The journal's own name on the disk too (it may have been made since the folder was
    // last synced), once for as long as it is open here.
    if (r && !folderSynced_ && (r = syncFolder(folder_))) folderSynced_ = true;
  }
  if (!r) return r;
  next.end = at + piece;
  ++next.nextSeq;
  next.bytes += body.size();
  for (const auto& [name, st] : files_) next.named.insert(name);
  if (kind == kPartPiece) next.tail = JournalChain::Tail::Open;
  else if (kind == kCommitPiece) next.tail = JournalChain::Tail::Unapplied;
  else if (kind == kAppliedPiece) next.tail = JournalChain::Tail::Clean;
  chain_ = std::move(next);
  if (kind != kAppliedPiece) ++pieces_;
  return r;
}

Result Journal::flush() {
  if (!active_ || buf_.empty()) return Result::ok();
  Result r = Result::ok();
  if (renames_) {
    // A set of renames starts a chain of its own (the files the chain names synced first),
    // and the files it names have their names on the disk before the journal that names them.
    if (pieces_ == 0 && chain_.bytes > 0) {
      JournalChain c = chain_;
      if (!(r = checkpoint(file_, path_, c))) return r;
      chain_ = std::move(c);
    }
    if ((r = syncFolder(folder_))) folderSynced_ = true;
    if (!r) return r;
  }
  r = writePiece(kPartPiece, buf_, true);
  if (r) buf_.clear();
  return r;
}

Result Journal::doQueue(std::vector<Queued>& work) {
  for (Queued& q : work) {
    Result r = q.truncate ? q.file->truncate(q.off) : q.file->writeAt(q.off, q.buf->data() + q.at, q.len);
    if (!r) return r;
    q.state->disk = q.truncate ? q.off : std::max(q.state->disk, q.off + q.len);
  }
  return Result::ok();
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
  describeQueue(true);
  Result r = writePiece(kPartPiece, buf_, true);
  if (!r) return r;
  buf_.clear();
  // The overlays go first: the writes below read nothing, and what they wrote is in the files.
  std::vector<Queued> work;
  work.swap(queue_);
  dropQueue();
  for (Queued& q : work)
    if (std::find(spilled_.begin(), spilled_.end(), q.file) == spilled_.end()) spilled_.push_back(q.file);
  return doQueue(work);
}

Result Journal::reserveSpace() {
  // Room for what the writes after the commit add to a file, taken now: a full disk refuses
  // the change before it is committed, never after.
  std::map<OsFile*, std::pair<uint64_t, uint64_t>> ends;  // the file's size, the end its writes reach
  for (const Queued& q : queue_) {
    if (q.truncate) continue;
    auto& [size, end] = ends.try_emplace(q.file, q.state->disk, 0).first->second;
    end = std::max(end, q.off + q.len);
  }
  for (const auto& [f, span] : ends) {
    const auto [size, end] = span;
    if (size >= end) continue;
    int rc = ::fallocate(f->fd(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size), static_cast<off_t>(end - size));
    if (rc != 0 && errno == ENOSPC) return ioError(f->path(), ENOSPC, "pisanju");
  }
  return Result::ok();
}

void Journal::markApplied() {
  std::string body = bootId();
  (void)writePiece(kAppliedPiece, body, false);
}

Result Journal::commit() {
  if (!active_) return Result::ok();
  if (!deferred_) {
    Result r = deferred_;
    rollback();
    return r;
  }
  if (renames_) {
    // Every file of the set is in place (see replaceTogether): the chain starts again. Its
    // new head is not synced first: the chain it replaces names only renames, all done, which
    // the next one who looks would find done.
    JournalChain c;
    (void)checkpoint(file_, path_, c);
    chain_ = std::move(c);
    end();
    return Result::ok();
  }
  if (queue_.empty() && spilled_.empty()) {
    // Nothing changed in place: nothing to commit, nothing to sync.
    if (pieces_ > 0) {
      std::string none;
      if (writePiece(kCommitPiece, none, false)) markApplied();
    }
    end();
    return Result::ok();
  }
  // A large change goes in place before its commit piece, as a change grown large does
  // (spill()): its originals on the disk first, then its writes; the commit piece is then
  // synced together with every file it wrote. A small one is copied whole into its commit
  // piece and written in place after it: one sync round.
  Result r = queuedBytes_ >= kLargeChange ? spill() : Result::ok();
  const std::vector<OsFile*> synced = spilled_;
  if (r) r = reserveSpace();
  if (r) {
    describeQueue(false);
    r = writePiece(kCommitPiece, buf_, true, synced);
  }
  if (!r) {
    Result back = rollback();
    if (!back) r.message += " (" + back.message + ")";
    return r;
  }
  committed_ = true;
  buf_.clear();
  // Committed: now the writes in place, in their order.
  std::vector<Queued> late;
  late.swap(queue_);
  dropQueue();
  r = doQueue(late);
  if (r) {
    markApplied();
    // Grown past its limit: the files it names are synced and it starts again.
    if (chain_.bytes > gChainLimit) {
      JournalChain c = chain_;
      if (checkpoint(file_, path_, c)) chain_ = std::move(c);
    }
  } else {
    // Done again from the journal, where it is whole; what cannot be done now is done by the
    // next one who looks.
    JournalChain c;
    Result again = readChain(file_, c);
    if (again) again = settleChain(file_, path_, c, SettleMode::OwnChange, nullptr);
    chainKnown_ = false;
    if (again) r = again;
  }
  end();
  return r;
}

Result Journal::rollback() {
  if (!active_) return Result::ok();
  dropQueue();
  buf_.clear();  // what was never written matches no change made in place
  Result r = Result::ok();
  if (!committed_ && pieces_ > 0) {
    // Pieces of this change are on the disk (its writes in place, or a set of renames): it is
    // undone (or its renames completed) from them.
    JournalChain c;
    r = readChain(file_, c);
    if (r) r = settleChain(file_, path_, c, SettleMode::OwnChange, nullptr);
    chainKnown_ = false;
  }
  end();
  return r;
}

void Journal::end() {
  dropQueue();
  buf_.clear();
  if (buf_.capacity() > (4u << 20)) std::string().swap(buf_);  // a large change's memory goes
  deferred_ = Result::ok();
  pieces_ = 0;
  spilled_.clear();
  files_.clear();
  renames_ = false;
  active_ = false;
  committed_ = false;
  file_.unlock(0, 1);
}

void Journal::close() {
  if (active_) rollback();
  if (!file_.isOpen()) return;
  // When nobody is in a change (byte 0): what a writer that died left is put right and the
  // files the chain names are synced; and when no maker holds the table either (byte 1, see
  // TableHold), the journal goes. A writer that opened it meanwhile finds it removed once it
  // has its lock, and makes it again.
  if (file_.lock(F_WRLCK, 0, 1, false)) {
    JournalChain c;
    Result r = readChain(file_, c, chainKnown_ ? &chain_ : nullptr);
    if (r && c.needsSettling() && chainKnown_) r = readChain(file_, c);
    // Pieces since the last checkpoint: the files they name synced (the chain starts again
    // below, unless the journal goes).
    bool synced = false;
    if (r && c.needsSettling()) r = settleChain(file_, path_, c, SettleMode::DeadWriter, nullptr);
    else if (r && c.nextSeq > 1) synced = (r = syncNamed(path_, c)).isOk();
    struct stat st {};
    bool gone = false;
    if (r && (synced || !c.hasChanges())) {
      if (::fstat(file_.fd(), &st) != 0 || st.st_nlink == 0 || !file_.sameFileAs(path_)) {
        gone = true;  // removed by another station meanwhile
      } else if (file_.lock(F_WRLCK, kMakerLock, 1, false)) {
        gone = removeFile(path_);
        file_.unlock(kMakerLock, 1);
      }
    }
    if (synced && !gone) (void)startChain(file_, c);
    file_.unlock(0, 1);
  }
  file_.close();
  chainKnown_ = false;
}

namespace {
// True when another open than `own` holds the table open (a living station).
bool othersHold(const OsFile* own) {
  if (!own || !own->isOpen()) return true;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kOpenLock;
  fl.l_len = 1;
  if (::fcntl(own->fd(), F_OFD_GETLK, &fl) != 0) return true;
  return fl.l_type != F_UNLCK;
}
}  // namespace

Result Journal::recover(const fs::path& table, bool* found, const OsFile* own, bool reader) {
  if (found) *found = false;
  const fs::path p = pathFor(table);
  // A journal that is not a regular file of its own keeps every writer out; a reader sees the
  // table as it is, and is told why nobody may change it.
  auto notPlain = [&](const Result& r) {
    if (!reader) return r;
    notice(r.status, table, r.message);
    dropViews(p);
    return Result::ok();
  };
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) {
    dropViews(p);
    return Result::ok();
  }
  if (!S_ISREG(st.st_mode))
    return notPlain({Status::IoError, "Dnevnik izmena " + fileName(p) +
                                          " nije obična datoteka: tabela ne može da se menja dok se on ne ukloni"});
  if (st.st_size == 0) {
    dropViews(p);
    return Result::ok();
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    OsFile j;
    Result r = openJournalFile(j, p, false);
    if (r.status == Status::Missing) return Result::ok();
    if (!r && ::lstat(p.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return notPlain(r);
    if (!r && ::access(p.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // Nothing may be put right here: a reader sees the files as the next writer will put them.
      if (found) *found = true;
      return viewSettled(p);
    }
    if (!r) return r;
    if (!j.lock(F_WRLCK, 0, 1, true)) return ioError(p, errno, "zaključavanju");
    if (!j.sameFileAs(p)) continue;
    JournalChain c;
    r = readChain(j, c);
    bool readOnly = false;
    const SettleMode mode = othersHold(own) ? SettleMode::DeadWriter : SettleMode::Everything;
    if (r) r = settleChain(j, p, c, mode, &readOnly, found);
    if (r && readOnly) {
      r = viewSettled(p);
    } else if (r) {
      dropViews(p);
      // Nobody else has the table open and nothing is left in the journal: it goes (unless a
      // maker holds the table, byte 1).
      if (mode == SettleMode::Everything && !c.hasChanges() && j.lock(F_WRLCK, kMakerLock, 1, false)) {
        if (j.sameFileAs(p)) removeFile(p);
        j.unlock(kMakerLock, 1);
      }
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
