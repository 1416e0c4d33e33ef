#include "platform/base/staged_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <future>
#include <set>
#include <system_error>

#include "platform/base/files.h"

namespace vivuz {

namespace fs = std::filesystem;

namespace {

#ifdef VIVUZ_TEST_HOOKS
std::function<int(const fs::path&, long)>& faultHook() {
  static std::function<int(const fs::path&, long)> hook;
  return hook;
}
#endif

// This machine's name as it may stand in a file name.
const std::string& hostTag() {
  static const std::string tag = [] {
    char buf[256] = {};
    std::string h = ::gethostname(buf, sizeof buf - 1) == 0 ? buf : "host";
    std::string out;
    for (char c : h)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') out += c;
    if (out.empty()) out = "host";
    return out.substr(0, 32);
  }();
  return tag;
}

const char* kMark = ".prenos-";
const char* kRecordEnd = ".skup";   // the record of a set of renames
const char* kBackupEnd = ".staro";  // a replaced file, kept until its set is whole

#ifdef VIVUZ_TEST_HOOKS
std::function<void(int)>& renameHook() {
  static std::function<void(int)> hook;
  return hook;
}
#endif

bool endsWith(const std::string& s, const char* end) {
  const std::size_t n = std::char_traits<char>::length(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

bool present(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// One rename of a set, by the names in its folder: `temp` takes `target`'s place; the file
// that was there (none when `backup` is empty) is first renamed to `backup`.
struct Entry {
  std::string temp, target, backup;
};

std::uint64_t checksum(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string recordText(const std::vector<Entry>& entries) {
  std::string text = "VIVUZ PRENOS 1\n";
  for (const Entry& e : entries) text += e.temp + "\t" + e.target + "\t" + e.backup + "\n";
  return text + "KRAJ " + std::to_string(entries.size()) + " " + std::to_string(checksum(text)) + "\n";
}

// The entries of a whole record; false for a record cut short while it was written (its set
// never began to rename).
bool parseRecord(const std::string& text, std::vector<Entry>& out) {
  out.clear();
  const std::size_t end = text.rfind("KRAJ ");
  if (text.rfind("VIVUZ PRENOS 1\n", 0) != 0 || end == std::string::npos) return false;
  const std::string body = text.substr(0, end);
  std::size_t count = 0;
  unsigned long long sum = 0;
  if (std::sscanf(text.c_str() + end, "KRAJ %zu %llu", &count, &sum) != 2 || sum != checksum(body)) return false;
  std::size_t at = body.find('\n') + 1;
  while (at < body.size()) {
    const std::size_t nl = body.find('\n', at);
    const std::string line = body.substr(at, nl - at);
    at = nl + 1;
    const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos) return false;
    out.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)});
  }
  return out.size() == count;
}

bool readAll(int fd, std::string& out) {
  out.clear();
  char buf[4096];
  for (off_t off = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    off += n;
  }
}

// An exclusive lock on the record that lives with its descriptor: the process of a set holds
// it while it renames, so whoever gets it knows that process is gone.
bool lockRecord(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The names the records of `folder` speak of, and the records themselves: never swept.
std::set<std::string> namesOfRecords(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kMark, 0) != 0 || !endsWith(name, kRecordEnd)) continue;
    names.insert(name);
    std::string text;
    std::vector<Entry> entries;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    bool read = readAll(fd, text);
    ::close(fd);
    if (!read) continue;
    parseRecord(text, entries);
    for (const Entry& e : entries) {
      names.insert(e.temp);
      if (!e.backup.empty()) names.insert(e.backup);
    }
  }
  return names;
}

// Copies of an earlier run of this machine whose process is gone (it was killed, or the
// machine stopped) are removed; those of a run still going on, here or on another machine,
// stay.
void sweepStale(const fs::path& folder) {
  const std::string mine = std::string(kMark) + hostTag() + "-";
  const std::set<std::string> recorded = namesOfRecords(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(mine, 0) != 0 || recorded.count(name)) continue;
    const std::size_t dot = name.find('.', mine.size());
    if (dot == std::string::npos || dot == mine.size()) continue;
    const std::string digits = name.substr(mine.size(), dot - mine.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  void release() { fd_ = -1; }
  // Closes and tells whether the close succeeded.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

constexpr std::size_t kPiece = 8u << 20;

// Copies `size` bytes of `in` into `out`. 0, or the system's error and whether it came from
// reading.
int copyBytes(int in, int out, off_t size, const fs::path& target, bool& reading) {
  bool kernel = true;
  std::vector<char> buf;
  off_t done = 0;
  long piece = 0;
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - done, static_cast<off_t>(kPiece)));
    ++piece;
#ifdef VIVUZ_TEST_HOOKS
    if (faultHook())
      if (int e = faultHook()(target, piece)) {
        reading = e != ENOSPC && e != EDQUOT;
        return e;
      }
#else
    (void)target;
#endif
    std::size_t left = want;
    while (left > 0) {
      if (kernel) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, left, 0);
        if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
          kernel = false;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          reading = errno == EIO;
          return errno;
        }
        if (n == 0) {
          reading = true;
          return EIO;  // the source ended before its size
        }
        left -= static_cast<std::size_t>(n);
        continue;
      }
      if (buf.empty()) buf.resize(1u << 20);
      ssize_t r = ::read(in, buf.data(), std::min(left, buf.size()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        reading = true;
        return r < 0 ? errno : EIO;
      }
      std::size_t got = static_cast<std::size_t>(r), put = 0;
      while (put < got) {
        ssize_t w = ::write(out, buf.data() + put, got - put);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          reading = false;
          return errno;
        }
        put += static_cast<std::size_t>(w);
      }
      left -= got;
    }
    done += static_cast<off_t>(want);
  }
  return 0;
}

void flushFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool renameIn(const fs::path& folder, const std::string& from, const std::string& to, int* counter) {
#ifdef VIVUZ_TEST_HOOKS
  if (counter && renameHook()) renameHook()(++*counter);
#else
  (void)counter;
#endif
  return ::rename((folder / from).c_str(), (folder / to).c_str()) == 0;
}

// A copy that is neither in place nor waiting for its rename: the set cannot be finished.
bool copyGone(const fs::path& folder, const Entry& e) {
  if (present(folder / e.temp)) return false;
  return !present(folder / e.target) || (!e.backup.empty() && !present(folder / e.backup));
}

// Does the renames of the set that are not done yet. False, with `why`, at one that fails.
bool finishEntries(const fs::path& folder, const std::vector<Entry>& entries, int* counter, std::string* why) {
  for (const Entry& e : entries) {
    if (!present(folder / e.temp)) continue;  // in place already
    if (!e.backup.empty() && present(folder / e.target) && !present(folder / e.backup) &&
        !renameIn(folder, e.target, e.backup, counter)) {
      if (why) *why = "Fajl " + (folder / e.target).string() + " nije zamenjen: " + systemReason(errno, true);
      return false;
    }
    if (!renameIn(folder, e.temp, e.target, counter)) {
      if (why) *why = "Fajl " + (folder / e.target).string() + " nije zamenjen: " + systemReason(errno, true);
      return false;
    }
  }
  return true;
}

// Puts every replaced file of the set back and removes the copies, in place or not.
void undoEntries(const fs::path& folder, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (!e.backup.empty()) {
      if (present(folder / e.backup)) ::rename((folder / e.backup).c_str(), (folder / e.target).c_str());
    } else if (!present(folder / e.temp) && present(folder / e.target)) {
      ::unlink((folder / e.target).c_str());  // a file the set added
    }
    ::unlink((folder / e.temp).c_str());
  }
}

// The set is over: its record goes (on the disk before anything else changes), then the files
// it kept aside.
void closeRecord(const fs::path& folder, const fs::path& record, const std::vector<Entry>& entries, bool whole) {
  flushFolder(folder);
  ::unlink(record.c_str());
  flushFolder(folder);
  if (whole)
    for (const Entry& e : entries)
      if (!e.backup.empty()) ::unlink((folder / e.backup).c_str());
}

}  // namespace

#ifdef VIVUZ_TEST_HOOKS
namespace detail {
void setCopyFaultHook(std::function<int(const fs::path&, long)> hook) { faultHook() = std::move(hook); }
void setRenameHook(std::function<void(int)> hook) { renameHook() = std::move(hook); }
}  // namespace detail
#endif

fs::path stagedNameFor(const fs::path& target) {
  // Hidden, and ending in the target's own name, so a table's copy finds its memo's copy.
  return target.parent_path() /
         (kMark + hostTag() + "-" + std::to_string(::getpid()) + "." + target.filename().string());
}

StagedCopy::~StagedCopy() { discard(); }

bool StagedCopy::stage(const fs::path& from, const fs::path& to, const Check& check, std::string* error) {
  const fs::path src = resolveNoCase(from);
  const fs::path dst = resolveNoCase(to);
  auto fail = [&](const std::string& why) {
    if (error) *error = "Fajl " + src.string() + " nije kopiran u " + dst.parent_path().string() + ": " + why;
    return false;
  };
  const fs::path folder = dst.parent_path();
  if (std::find(swept_.begin(), swept_.end(), folder) == swept_.end()) {
    sweepStale(folder);
    swept_.push_back(folder);
  }

  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(systemReason(errno, false));
  struct stat sst {};
  if (::fstat(in.get(), &sst) != 0) return fail(systemReason(errno, false));
  if (!S_ISREG(sst.st_mode)) return fail("to nije obična datoteka");
  // The replacement keeps the permissions of the file it replaces (a data folder shared by a
  // group stays writable for the group), a new file those of its source.
  mode_t mode = sst.st_mode & 07777;
  struct stat dstat {};
  if (::stat(dst.c_str(), &dstat) == 0 && S_ISREG(dstat.st_mode)) mode = dstat.st_mode & 07777;

  const fs::path temp = stagedNameFor(dst);
  ::unlink(temp.c_str());
  Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return fail(systemReason(errno, true));
  auto failHere = [&](const std::string& why) {
    out.close();
    ::unlink(temp.c_str());
    return fail(why);
  };
  bool reading = false;
  if (int e = copyBytes(in.get(), out.get(), sst.st_size, dst, reading)) return failHere(systemReason(e, !reading));
  if (::fchmod(out.get(), mode) != 0) return failHere(systemReason(errno, true));
  // The source must not have changed while it was read, and the copy must hold all of it.
  struct stat after {}, copied {};
  if (::fstat(in.get(), &after) != 0) return failHere(systemReason(errno, false));
  if (after.st_size != sst.st_size || after.st_mtim.tv_sec != sst.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != sst.st_mtim.tv_nsec)
    return failHere("datoteka je menjana za vreme kopiranja");
  if (::fstat(out.get(), &copied) != 0) return failHere(systemReason(errno, false));
  if (copied.st_size != sst.st_size) return failHere("kopija nije iste veličine kao original");
  // Its way to the disk starts now; commit() waits for it.
  ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  Item item{temp, dst, out.get(), {}};
  if (check)
    item.checked = std::async(std::launch::async, [check, temp, src] {
                     std::string why;
                     if (!check(temp, &why) && why.empty()) why = "Fajl " + src.string() + " nije ispravan";
                     // The user reads of the file copied, never of its temporary copy.
                     return withRealName(why, temp, src);
                   }).share();
  items_.push_back(std::move(item));
  out.release();  // the descriptor now belongs to the item
  return true;
}

bool StagedCopy::commit(std::string* error) {
  // Every copy checked and on the disk before any file is replaced.
  std::string why;
  for (auto& it : items_) {
    if (why.empty() && it.checked.valid()) why = it.checked.get();
    if (why.empty() && ::fsync(it.fd) != 0 && errno != EINVAL)
      why = "Fajl " + it.target.string() + " nije upisan: " + systemReason(errno, true);
  }
  for (auto& it : items_) {
    const bool closed = ::close(it.fd) == 0;
    it.fd = -1;
    if (why.empty() && !closed) why = "Fajl " + it.target.string() + " nije upisan: " + systemReason(errno, true);
  }
  if (!why.empty()) {
    if (error) *error = why;
    discard();
    return false;
  }
  const bool ok = renameAll(error);
  discard();
  return ok;
}

bool StagedCopy::renameAll(std::string* error) {
  struct Folder {
    fs::path path, record;
    int fd = -1;
    std::vector<Entry> entries;
  };
  std::vector<Folder> folders;
  std::vector<std::pair<std::size_t, std::size_t>> where;  // item -> (folder, entry)
  for (const Item& it : items_) {
    const fs::path folder = it.target.parent_path();
    auto f = std::find_if(folders.begin(), folders.end(), [&](const Folder& x) { return x.path == folder; });
    if (f == folders.end()) f = folders.insert(folders.end(), Folder{folder, {}, -1, {}});
    Entry e{it.temp.filename().string(), it.target.filename().string(), ""};
    if (present(it.target)) e.backup = e.temp + kBackupEnd;
    where.emplace_back(static_cast<std::size_t>(f - folders.begin()), f->entries.size());
    f->entries.push_back(std::move(e));
  }
  auto closeRecords = [&](bool whole) {
    for (Folder& f : folders) {
      if (f.fd < 0) continue;
      closeRecord(f.path, f.record, f.entries, whole);
      ::close(f.fd);
      f.fd = -1;
    }
  };
  // Each folder's record is on the disk, and held, before its first rename.
  for (Folder& f : folders) {
    f.record = f.path / (kMark + hostTag() + "-" + std::to_string(::getpid()) + kRecordEnd);
    ::unlink(f.record.c_str());
    f.fd = ::open(f.record.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string text = recordText(f.entries);
    bool written = f.fd >= 0 && lockRecord(f.fd) &&
                   ::pwrite(f.fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
                   ::fsync(f.fd) == 0;
    const int e = errno;
    if (f.fd >= 0) flushFolder(f.path);
    if (!written) {
      if (error) *error = "Fajlovi u folderu " + f.path.string() + " nisu zamenjeni: " + systemReason(e, true);
      if (f.fd >= 0) {
        ::unlink(f.record.c_str());
        ::close(f.fd);
        f.fd = -1;
      }
      closeRecords(false);
      return false;
    }
  }
  int renames = 0;
  bool ok = true;
  for (std::size_t i = 0; ok && i < items_.size(); ++i) {
    const Folder& f = folders[where[i].first];
    ok = finishEntries(f.path, {f.entries[where[i].second]}, &renames, error);
  }
  if (!ok) {
    // A rename refused half-way: every folder goes back to what it held before.
    for (const Folder& f : folders) undoEntries(f.path, f.entries);
  } else {
    for (const Item& it : items_) done_.push_back(it.target);
  }
  closeRecords(ok);
  items_.clear();
  return ok;
}

std::vector<CutSet> finishCutSets(const fs::path& folder, const HoldTargets& hold) {
  std::vector<fs::path> records;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kMark, 0) == 0 && endsWith(name, kRecordEnd)) records.push_back(it->path());
  }
  std::sort(records.begin(), records.end());
  std::vector<CutSet> out;
  for (const fs::path& record : records) {
    Fd fd(::open(record.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) continue;
    CutSet set;
    if (!lockRecord(fd.get())) {
      set.outcome = CutSet::Outcome::Busy;
      out.push_back(set);
      continue;
    }
    std::string text;
    std::vector<Entry> entries;
    if (!readAll(fd.get(), text) || !parseRecord(text, entries)) {
      // Cut while it was written: no rename had begun.
      ::unlink(record.c_str());
      flushFolder(folder);
      out.push_back(set);
      continue;
    }
    std::vector<fs::path> targets;
    for (const Entry& e : entries) {
      set.targets.push_back(e.target);
      targets.push_back(folder / e.target);
    }
    if (hold) set.why = hold(targets);
    if (!set.why.empty()) {
      set.outcome = CutSet::Outcome::Busy;
      out.push_back(set);
      continue;
    }
    auto gone = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return copyGone(folder, e); });
    bool whole = gone == entries.end() && finishEntries(folder, entries, nullptr, &set.why);
    if (gone != entries.end()) set.why = "nema kopije za " + gone->target;
    if (!whole) undoEntries(folder, entries);
    closeRecord(folder, record, entries, whole);
    set.outcome = whole ? CutSet::Outcome::Finished : CutSet::Outcome::Undone;
    out.push_back(set);
  }
  return out;
}

void StagedCopy::closeAll() {
  for (auto& it : items_) {
    if (it.checked.valid()) it.checked.wait();
    if (it.fd >= 0) ::close(it.fd);
    it.fd = -1;
  }
}

void StagedCopy::discard() {
  closeAll();
  for (const auto& it : items_) ::unlink(it.temp.c_str());
  items_.clear();
}

}  // namespace vivuz
