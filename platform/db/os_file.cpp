#include "platform/db/os_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/files.h"

namespace vivuz::db::detail {

// ---- The test hook of the write layer ----

#ifdef VIVUZ_TEST_HOOKS
namespace {
// Atomic: the index builds write their files from several threads.
std::atomic<WriteFault> gFault{WriteFault::None};
std::atomic<long> gFaultAt{0};
std::atomic<long> gSteps{0};

// Counts one step; true when it must be refused. Kill and Torn end the process here (Torn
// after `torn` has written half of the step). `room`: whether the step needs room on the disk
// (asked only of a disk that stays full; none given: it does).
bool faultStep(const std::function<void()>& torn = {}, const std::function<bool()>& room = {}) {
  ++gSteps;
  if (gFault == WriteFault::None) return false;
  if (gFault == WriteFault::FailFrom && gFaultAt <= 0) return !room || room();
  if (gFault == WriteFault::DeviceFrom && gFaultAt <= 0) return true;
  if (--gFaultAt > 0) return false;
  switch (gFault.load()) {
    case WriteFault::Kill:
      ::kill(::getpid(), SIGKILL);
      ::_exit(137);
    case WriteFault::Torn:
      if (torn) torn();
      ::kill(::getpid(), SIGKILL);
      ::_exit(137);
    case WriteFault::Fail: {
      WriteFault expect = WriteFault::Fail;
      return gFault.compare_exchange_strong(expect, WriteFault::None);  // one step only
    }
    case WriteFault::FailFrom:
      gFaultAt = 0;
      return !room || room();
    case WriteFault::DeviceFrom:
      gFaultAt = 0;
      return true;
    case WriteFault::None: break;
  }
  return false;
}
// What a refused step fails with: a device that broke, or a full disk.
int faultError() { return gFault == WriteFault::DeviceFrom ? EIO : ENOSPC; }

// A device that broke refuses its syncs too.
bool deviceBroken() { return gFault == WriteFault::DeviceFrom && gFaultAt <= 0; }
}  // namespace

void setWriteFault(WriteFault fault, long at) {
  gFault = fault;
  gFaultAt = at;
}

long writeSteps() { return gSteps; }
#else
namespace {
// Without the tests' hooks no step is ever refused.
template <class... Args>
constexpr bool faultStep(const Args&...) {
  return false;
}
constexpr int faultError() { return ENOSPC; }
constexpr bool deviceBroken() { return false; }
}  // namespace
#endif

// ---- The recorder and the syncs (test hooks) ----

namespace {
#ifdef VIVUZ_TEST_HOOKS
std::mutex gRecorderLock;
std::function<void(const FileEvent&)> gRecorder;
std::atomic<bool> gRecording{false};
std::atomic<bool> gSyncs{true};
#else
constexpr bool gRecording = false;
constexpr bool gSyncs = true;
#endif
std::atomic<uint64_t> gFileSyncs{0}, gFolderSyncs{0}, gSyncRounds{0};

uint64_t inoOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

#ifdef VIVUZ_TEST_HOOKS
void emit(FileEvent e) {
  std::lock_guard<std::mutex> g(gRecorderLock);
  if (gRecorder) gRecorder(e);
}
#else
void emit(const FileEvent&) {}
#endif
}  // namespace

#ifdef VIVUZ_TEST_HOOKS
void setFileRecorder(std::function<void(const FileEvent&)> recorder) {
  std::lock_guard<std::mutex> g(gRecorderLock);
  gRecorder = std::move(recorder);
  gRecording = static_cast<bool>(gRecorder);
}

void setFileSyncs(bool on) { gSyncs = on; }
#endif

SyncCounts syncCounts() { return {gFileSyncs.load(), gFolderSyncs.load(), gSyncRounds.load()}; }

void countSyncs(size_t files) {
  gFileSyncs += files;
  ++gSyncRounds;
}

Result renameFile(const fs::path& from, const fs::path& to) {
  if (faultStep()) return ioError(to, faultError(), "pisanju");
  const uint64_t ino = gRecording ? inoOf(from) : 0;
  if (::rename(from.c_str(), to.c_str()) != 0) return ioError(to, errno, "pisanju");
  if (gRecording) emit({FileEvent::Rename, from, to, ino, 0, {}});
  return Result::ok();
}

bool removeFile(const fs::path& p) {
  const uint64_t ino = gRecording ? inoOf(p) : 0;
  if (::unlink(p.c_str()) != 0) return errno == ENOENT;
  if (gRecording) emit({FileEvent::Remove, p, {}, ino, 0, {}});
  return true;
}

Result syncFolder(const fs::path& folder) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  if (gRecording) emit({FileEvent::SyncFolder, dir, {}, 0, 0, {}});
  ++gFolderSyncs;
  ++gSyncRounds;
  if (deviceBroken()) return ioError(dir, EIO, "pisanju");
  if (!gSyncs) return Result::ok();
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ioError(dir, errno, "pisanju");
  int rc = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (rc != 0 && e != EINVAL && e != EROFS) return ioError(dir, e, "pisanju");
  return Result::ok();
}

// ---- Overlays ----

void Overlay::put(uint64_t off, const char* data, size_t n) {
  put(off, std::make_shared<const std::string>(data, n), 0, n);
}

void Overlay::put(uint64_t off, std::shared_ptr<const std::string> buf, size_t at, size_t n) {
  if (n == 0) return;
  const uint64_t end = off + n;
  auto it = runs.lower_bound(off);
  if (it != runs.begin()) {
    auto before = std::prev(it);
    if (before->first + before->second.len > off) it = before;
  }
  // What runs under it keep of themselves: their parts before and after it.
  std::pair<uint64_t, Run> kept[2];
  size_t nkept = 0;
  while (it != runs.end() && it->first < end) {
    const uint64_t s = it->first, e = s + it->second.len;
    const Run& r = it->second;
    if (s < off) kept[nkept++] = {s, Run{r.buf, r.at, static_cast<size_t>(off - s)}};
    if (e > end) kept[nkept++] = {end, Run{r.buf, r.at + static_cast<size_t>(end - s), static_cast<size_t>(e - end)}};
    bytes -= r.len;
    it = runs.erase(it);
  }
  for (size_t i = 0; i < nkept; ++i) {
    bytes += kept[i].second.len;
    runs.emplace(kept[i].first, std::move(kept[i].second));
  }
  runs.emplace(off, Run{std::move(buf), at, n});
  bytes += n;
  size = std::max(size, end);
}

void Overlay::cut(uint64_t newSize) {
  size = newSize;
  auto it = runs.lower_bound(newSize);
  while (it != runs.end()) {
    bytes -= it->second.len;
    it = runs.erase(it);
  }
  if (!runs.empty()) {
    auto last = std::prev(runs.end());
    if (last->first + last->second.len > newSize) {
      bytes -= last->second.len;
      last->second.len = static_cast<size_t>(newSize - last->first);
      bytes += last->second.len;
    }
  }
}

void Overlay::patch(uint64_t off, char* buf, size_t n) const {
  const uint64_t end = off + n;
  auto it = runs.upper_bound(off);
  if (it != runs.begin()) --it;
  for (; it != runs.end() && it->first < end; ++it) {
    const uint64_t s = std::max(it->first, off), e = std::min<uint64_t>(it->first + it->second.len, end);
    if (s < e) std::memcpy(buf + (s - off), it->second.data() + (s - it->first), static_cast<size_t>(e - s));
  }
}

bool Overlay::touches(uint64_t off, size_t n) const {
  auto it = runs.lower_bound(off + n);
  if (it == runs.begin()) return false;
  --it;
  return it->first + it->second.len > off;
}

// Views of files as a cut change found them (see Journal::recover), by the journal that holds
// the change: the file's device and number, and its overlay.
namespace {
struct View {
  uint64_t dev, ino;
  std::shared_ptr<Overlay> overlay;
};
std::mutex gViewsLock;
std::map<std::string, std::vector<View>> gViews;
std::atomic<bool> gAnyView{false};
}  // namespace

void setViews(const fs::path& journal, std::vector<std::tuple<uint64_t, uint64_t, std::shared_ptr<Overlay>>> files) {
  std::lock_guard<std::mutex> g(gViewsLock);
  std::vector<View>& v = gViews[journal.string()];
  v.clear();
  for (auto& [dev, ino, o] : files) v.push_back({dev, ino, std::move(o)});
  gAnyView = true;
}

void dropViews(const fs::path& journal) {
  if (!gAnyView) return;
  std::lock_guard<std::mutex> g(gViewsLock);
  gViews.erase(journal.string());
  gAnyView = !gViews.empty();
}

namespace {
std::shared_ptr<Overlay> viewOf(uint64_t dev, uint64_t ino) {
  std::lock_guard<std::mutex> g(gViewsLock);
  for (auto& [j, list] : gViews)
    for (View& v : list)
      if (v.dev == dev && v.ino == ino) return v.overlay;
  return nullptr;
}
}  // namespace

bool folderWritable(const fs::path& p) {
  fs::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  return ::access(dir.c_str(), W_OK) == 0;
}

OsFile& OsFile::operator=(OsFile&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    writable_ = o.writable_;
    path_ = std::move(o.path_);
    overlay_ = std::move(o.overlay_);
    o.fd_ = -1;
  }
  return *this;
}

uint64_t OsFile::ino() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

uint64_t OsFile::dev() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_dev) : 0;
}

void OsFile::record(FileEvent::Kind kind, uint64_t off, std::string data) const {
  if (!gRecording) return;
  FileEvent e;
  e.kind = kind;
  e.path = path_;
  e.ino = ino();
  e.off = off;
  e.data = std::move(data);
  emit(std::move(e));
}

Result OsFile::open(const fs::path& p, bool needWrite, bool followLinks) {
  close();
  path_ = p;
  const int how = O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
  int fd = ::open(p.c_str(), O_RDWR | how);
  writable_ = true;
  // A file that may not be written (its permissions, a read-only disk, a file marked unchangeable)
  // may still be read.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM) && !needWrite) {
    fd = ::open(p.c_str(), O_RDONLY | how);
    writable_ = false;
  }
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT || e == ENOTDIR) return missing(p);
    return ioError(p, e, needWrite ? "otvaranju za pisanje" : "otvaranju");
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return damaged(p, "nije obična datoteka");
  }
  fd_ = fd;
  if (gAnyView) overlay_ = viewOf(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
  return Result::ok();
}

Result OsFile::createNew(const fs::path& p) {
  close();
  path_ = p;
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return ioError(p, errno, "pravljenju");
  fd_ = fd;
  writable_ = true;
  record(FileEvent::Create);
  return Result::ok();
}

namespace {
std::string tempPrefix(const fs::path& target) { return "." + target.filename().string() + ".new"; }

// A new file `p` that has `as` from its first moment: made under a temporary name of its own
// (held at kOpenLock, so no sweep takes it), given `as`, and put in place only while no file
// has the name. Its descriptor, still holding kOpenLock, or -1 with errno set (EEXIST: another
// made it first).
int makeServing(const fs::path& p, const Ownership& as) {
  fs::path temp;
  const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  const int fd = makeHeldFile(dir, [&](unsigned n) { return tempPrefix(p) + tempClaim(n); }, temp, 100);
  if (fd < 0) return -1;
  std::string why;
  int e = giveOwnership(fd, as, p, &why, nullptr) ? 0 : errno;
  // Its name goes to the disk with the first change written in it.
  if (e == 0) e = placeNewFile(temp, p, false);
  if (e != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}
}  // namespace

Result OsFile::openOrCreate(const fs::path& p, bool& created, bool followLinks, const std::optional<Ownership>& as) {
  created = false;
  for (int attempt = 0; attempt < 20; ++attempt) {
    Result r = open(p, true, followLinks);
    if (r.status != Status::Missing) return r;
    int fd = as ? makeServing(p, *as) : ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      path_ = p;
      fd_ = fd;
      writable_ = true;
      created = true;
      if (as) unlock(kOpenLock, 1);  // held only until it had its name
      record(FileEvent::Create);
      return Result::ok();
    }
    if (errno != EEXIST) return ioError(p, errno, "pravljenju");
  }
  return ioError(p, EEXIST, "pravljenju");
}

void OsFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  overlay_.reset();
}

Result OsFile::readSome(uint64_t off, void* buf, size_t n, size_t& got) const {
  if (!overlay_) return readRaw(off, buf, n, got);
  got = 0;
  if (off >= overlay_->size) return Result::ok();
  const size_t want = static_cast<size_t>(std::min<uint64_t>(n, overlay_->size - off));
  size_t raw = 0;
  Result r = readRaw(off, buf, want, raw);
  if (!r) return r;
  std::memset(static_cast<char*>(buf) + raw, 0, want - raw);  // written by the change only
  overlay_->patch(off, static_cast<char*>(buf), want);
  got = want;
  return r;
}

Result OsFile::readRaw(uint64_t off, void* buf, size_t n, size_t& got) const {
  got = 0;
  char* out = static_cast<char*>(buf);
  while (got < n) {
    ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(off + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ioError(path_, errno, "čitanju");
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return Result::ok();
}

Result OsFile::readAt(uint64_t off, void* buf, size_t n) const {
  size_t got = 0;
  Result r = readSome(off, buf, n, got);
  if (!r) return r;
  if (got < n) return damaged(path_, "datoteka je kraća nego što zaglavlje kaže");
  return r;
}

Result OsFile::writeAt(uint64_t off, const void* buf, size_t n) {
  const char* in = static_cast<const char*>(buf);
  // Room the write needs: past the blocks the file holds (a full disk refuses only those).
  auto room = [&] {
    struct stat st {};
    return ::fstat(fd_, &st) != 0 || off + n > static_cast<uint64_t>(st.st_blocks) * 512;
  };
  if (faultStep([&] {
        if (n > 1) (void)!::pwrite(fd_, in, n / 2, static_cast<off_t>(off));
      }, room))
    return ioError(path_, faultError(), "pisanju");
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(off + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return ioError(path_, errno, "pisanju");
    }
    done += static_cast<size_t>(w);
  }
  if (gRecording) record(FileEvent::Write, off, std::string(in, n));
  return Result::ok();
}

Result OsFile::size(uint64_t& out) const {
  if (overlay_) {
    out = overlay_->size;
    return Result::ok();
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return ioError(path_, errno, "čitanju");
  out = static_cast<uint64_t>(st.st_size);
  return Result::ok();
}

Result OsFile::truncate(uint64_t n) {
  auto grows = [&] {
    struct stat st {};
    return ::fstat(fd_, &st) != 0 || n > static_cast<uint64_t>(st.st_size);
  };
  if (faultStep(nullptr, grows)) return ioError(path_, faultError(), "pisanju");
  if (::ftruncate(fd_, static_cast<off_t>(n)) != 0) return ioError(path_, errno, "pisanju");
  record(FileEvent::Truncate, n);
  return Result::ok();
}

Result OsFile::sync() {
  noteSync();
  countSyncs(1);
  if (!gSyncs) return Result::ok();
  return syncNow();
}

void OsFile::noteSync() const { record(FileEvent::Sync); }

Result OsFile::syncNow() {
  if (deviceBroken()) return ioError(path_, EIO, "pisanju");
  while (::fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) break;
    return ioError(path_, errno, "pisanju");
  }
  return Result::ok();
}

#ifdef VIVUZ_TEST_HOOKS
bool syncsAsked() { return gSyncs; }
#endif

bool OsFile::lock(short type, off_t start, off_t len, bool wait, bool* busy) {
  if (busy) *busy = false;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;
  for (;;) {
    if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    // A write lock on a file this user may only read: told as what it is.
    if (errno == EBADF && type == F_WRLCK && fd_ >= 0 && !writable_) errno = EPERM;
    if (busy) *busy = errno == EAGAIN || errno == EACCES;
    return false;
  }
}

void OsFile::unlock(off_t start, off_t len) {
  if (fd_ < 0) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;
  while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

bool OsFile::sameFileAs(const fs::path& p) const {
  struct stat a {}, b {};
  if (::fstat(fd_, &a) != 0 || ::stat(p.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Result openWithModeLock(OsFile& f, const fs::path& p, bool exclusive, bool readOnly) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    Result r = f.open(p, false);
    if (!r) return r;
    // Exclusive use needs the write lock, and so write access: a file that may only be read
    // cannot be opened exclusively (never quietly shared instead).
    if (exclusive && !f.writable()) {
      f.close();
      return {Status::IoError, "Datoteka " + fileName(p) +
                                   " ne može da se otvori isključivo: nema dozvole za pisanje"};
    }
    bool busy = false;
    if (!f.lock(exclusive ? F_WRLCK : F_RDLCK, kOpenLock, 1, false, &busy)) {
      int e = errno;
      f.close();
      if (busy) return inUse(p);
      return ioError(p, e, "zaključavanju");
    }
    if (f.sameFileAs(p)) return Result::ok();
    f.close();  // replaced while we opened it: take the new one
  }
  (void)readOnly;
  return inUse(p);
}

Result lockForReplace(OsFile& holder, const fs::path& p) {
  std::error_code ec;
  if (!fs::exists(p, ec)) return Result::ok();
  Result r = holder.open(p, true);
  if (r.status == Status::Missing) return Result::ok();
  if (!r) return r;
  bool busy = false;
  if (!holder.lock(F_WRLCK, kOpenLock, 1, false, &busy)) {
    int e = errno;
    holder.close();
    if (busy) return inUse(p);
    return ioError(p, e, "zaključavanju");
  }
  return Result::ok();
}

NewFile::~NewFile() {
  if (!committed_ && !temp_.empty()) {
    file_.close();
    removeFile(temp_);
  }
}

namespace {
// ".NAME.new<pid>-<n>": a new file of ours beside NAME.
bool isTempName(const std::string& name) {
  const size_t mark = name.rfind(".new");
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
  return isTempClaim(std::string_view(name).substr(mark + 4));
}

void removeTemps(const fs::path& dir, const std::function<bool(const std::string&)>& ours) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::vector<fs::path> found;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (ours(name)) found.push_back(dir.empty() ? fs::path(name) : dir / name);
  }
  ::closedir(d);
  for (const fs::path& p : found) {
    // Its writer holds the open-mode lock while it lives.
    OsFile f;
    if (!f.open(p, true)) continue;
    if (f.lock(F_WRLCK, kOpenLock, 1, false) && f.sameFileAs(p)) removeFile(p);
  }
}
}  // namespace

void removeStaleTemps(const fs::path& target) {
  const std::string prefix = tempPrefix(target);
  removeTemps(target.parent_path(), [&](const std::string& name) {
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && isTempName(name);
  });
}

void removeStaleTempsIn(const fs::path& folder) { removeTemps(folder, isTempName); }

Result NewFile::create() {
  fs::path dir = target_.parent_path();
  removeStaleTemps(target_);
  for (int i = 0; i < 100; ++i) {
    std::string name = tempPrefix(target_) + tempClaim();
    temp_ = dir.empty() ? fs::path(name) : dir / name;
    std::error_code ec;
    if (fs::exists(temp_, ec)) continue;
    Result r = file_.createNew(temp_);
    if (!r) {
      temp_.clear();
      return r;
    }
    // It takes the place of its target, or is made anew in the target's folder (and so whatever
    // the target had, when `anew_`): it serves whoever they serve.
    const std::optional<Ownership> as =
        anew_ ? ownershipToServe(target_.parent_path()) : ownershipToReplace(target_);
    if (std::string why; as && !giveOwnership(file_.fd(), *as, target_, &why, nullptr)) {
      const int e = errno;
      file_.close();
      removeFile(temp_);
      temp_.clear();
      return ioError(target_, e, "pravljenju");
    }
    // Held while it lives; a cleaner that got in between the create and the lock took it away.
    if (!file_.lock(F_WRLCK, kOpenLock, 1, false) || !file_.sameFileAs(temp_)) {
      file_.close();
      continue;
    }
    return r;
  }
  temp_.clear();
  return ioError(target_, EEXIST, "pravljenju");
}

Result NewFile::append(const void* data, size_t n) {
  buf_.append(static_cast<const char*>(data), n);
  if (buf_.size() >= (1u << 20)) return flushBuffer();
  return Result::ok();
}

Result NewFile::flushBuffer() {
  if (buf_.empty()) return Result::ok();
  Result r = file_.writeAt(written_, buf_.data(), buf_.size());
  if (!r) return r;
  written_ += buf_.size();
  buf_.clear();
  return r;
}

Result NewFile::finish() {
  Result r = flushBuffer();
  if (r) r = file_.sync();
  return r;
}

void NewFile::startWriteback() {
  if (!flushBuffer()) return;
  (void)::sync_file_range(file_.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Result NewFile::commit() {
  Result r = finish();
  if (r) r = renameFile(temp_, target_);
  if (!r) return r;
  renamed();
  return syncFolder(target_.parent_path());
}

}  // namespace vivuz::db::detail
