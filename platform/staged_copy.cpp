#include "platform/staged_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <system_error>

#include "platform/files.h"

namespace vivuz {

namespace fs = std::filesystem;

namespace {

std::function<int(const fs::path&, long)>& faultHook() {
  static std::function<int(const fs::path&, long)> hook;
  return hook;
}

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

// Copies of an earlier run of this machine whose process is gone (it was killed, or the
// machine stopped) are removed; those of a run still going on, here or on another machine,
// stay.
void sweepStale(const fs::path& folder) {
  const std::string mine = std::string(kMark) + hostTag() + "-";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(mine, 0) != 0) continue;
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
    if (faultHook())
      if (int e = faultHook()(target, piece)) {
        reading = e != ENOSPC && e != EDQUOT;
        return e;
      }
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

}  // namespace

namespace detail {
void setCopyFaultHook(std::function<int(const fs::path&, long)> hook) { faultHook() = std::move(hook); }
}  // namespace detail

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
    item.checked = std::async(std::launch::async, [check, temp] {
                     std::string why;
                     if (!check(temp, &why) && why.empty()) why = "Fajl " + temp.string() + " nije ispravan";
                     return why;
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
  std::vector<fs::path> folders;
  bool ok = true;
  std::size_t i = 0;
  for (; i < items_.size(); ++i) {
    const Item& it = items_[i];
    if (::rename(it.temp.c_str(), it.target.c_str()) != 0) {
      if (error) *error = "Fajl " + it.target.string() + " nije zamenjen: " + systemReason(errno, true);
      ok = false;
      break;
    }
    done_.push_back(it.target);
    if (std::find(folders.begin(), folders.end(), it.target.parent_path()) == folders.end())
      folders.push_back(it.target.parent_path());
  }
  items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(i));
  discard();
  for (const auto& f : folders) flushFolder(f);
  return ok;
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
