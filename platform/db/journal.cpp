// The change journal of a table (see journal.h for how changes are made whole).
#include "platform/db/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace vivuz::db::detail {

namespace {

// "VZJ2": check sums over 8 bytes at a time. A journal of the first form ("VZJ1", byte by
// byte), left by an older build of the program, is still read.
constexpr char kMagic[4] = {'V', 'Z', 'J', '2'};
constexpr char kMagicBytewise[4] = {'V', 'Z', 'J', '1'};
constexpr size_t kHead = 8;  // magic, salt

enum : uint8_t { kSize = 1, kBytes = 2, kIndexHeader = 3, kRename = 4 };

// Entry: type u8, 3 zero bytes, path length u32, offset u64, data length u32, path, data,
// check u32 (over the salt and everything before it in the entry).
constexpr size_t kEntryHead = 20;

uint32_t checksumBytewise(uint32_t salt, const char* p, size_t n) {
  uint32_t h = 2166136261u ^ salt;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 16777619u;
  }
  return h;
}

uint32_t checksum(uint32_t salt, const char* p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ salt ^ (static_cast<uint64_t>(n) * 0xFF51AFD7ED558CCDull);
  auto mixIn = [&](uint64_t w) {
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, p + i, 8);
    mixIn(w);
  }
  uint64_t last = 0;
  std::memcpy(&last, p + i, n - i);
  mixIn(last);
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t newSalt() {
  static std::atomic<uint32_t> counter{0};
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(::getpid()) * 2654435761u ^ static_cast<uint32_t>(ts.tv_nsec) ^
         (counter++ * 40503u);
}

struct Entry {
  uint8_t type = 0;
  std::string path;
  uint64_t off = 0;
  std::string data;
};

// The whole entries of a journal file (up to the first one cut short or from another change).
Result readEntries(OsFile& j, std::vector<Entry>& out) {
  out.clear();
  uint64_t size = 0;
  Result r = j.size(size);
  if (!r) return r;
  std::string all(static_cast<size_t>(size), '\0');
  size_t got = 0;
  r = j.readSome(0, all.data(), all.size(), got);
  if (!r) return r;
  all.resize(got);
  if (all.size() < kHead) return Result::ok();
  const bool bytewise = std::memcmp(all.data(), kMagicBytewise, 4) == 0;
  if (!bytewise && std::memcmp(all.data(), kMagic, 4) != 0) return Result::ok();
  auto sum = bytewise ? checksumBytewise : checksum;
  const uint32_t salt = getU32(reinterpret_cast<const unsigned char*>(all.data()) + 4);
  size_t pos = kHead;
  while (pos + kEntryHead + 4 <= all.size()) {
    const auto* h = reinterpret_cast<const unsigned char*>(all.data() + pos);
    const uint32_t pathLen = getU32(h + 4);
    const uint64_t off = getU32(h + 8) | (static_cast<uint64_t>(getU32(h + 12)) << 32);
    const uint32_t dataLen = getU32(h + 16);
    const uint64_t end = pos + kEntryHead + static_cast<uint64_t>(pathLen) + dataLen;
    if (end + 4 > all.size()) break;
    const uint32_t want = getU32(reinterpret_cast<const unsigned char*>(all.data() + end));
    if (sum(salt, all.data() + pos, static_cast<size_t>(end - pos)) != want) break;
    Entry e;
    e.type = h[0];
    e.off = off;
    e.path.assign(all.data() + pos + kEntryHead, pathLen);
    e.data.assign(all.data() + pos + kEntryHead + pathLen, dataLen);
    out.push_back(std::move(e));
    pos = static_cast<size_t>(end + 4);
  }
  return Result::ok();
}

// Writes back the originals of a change (or completes its renames), then empties the journal.
// `lockIndexes`: take each index's write lock while its pages go back (a dead writer's change;
// a change of our own already holds them).
Result putRight(OsFile& j, bool lockIndexes) {
  std::vector<Entry> entries;
  Result r = readEntries(j, entries);
  if (!r) return r;
  bool renames = false;
  for (const Entry& e : entries) renames = renames || e.type == kRename;
  if (renames) {
    for (const Entry& e : entries) {
      if (e.type != kRename) continue;
      std::error_code ec;
      if (!fs::exists(e.path, ec)) continue;  // renamed already
      r = renameFile(e.path, fs::path(e.data));
      if (!r) return r;
    }
    return j.truncate(0);
  }
  // Per file, in the order first met.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const Entry*>> byFile;
  for (const Entry& e : entries) {
    auto [it, added] = byFile.try_emplace(e.path);
    if (added) order.push_back(e.path);
    it->second.push_back(&e);
  }
  for (const std::string& p : order) {
    const auto& list = byFile[p];
    OsFile f;
    r = f.open(p, true);
    if (r.status == Status::Missing) continue;
    if (!r) return r;
    bool index = false;
    for (const Entry* e : list) index = index || e->type == kIndexHeader;
    bool locked = index && lockIndexes && f.lock(F_WRLCK, kLockBase, 1, true);
    // Later entries of one place hold bytes written by this change: the first one wins.
    for (auto it = list.rbegin(); it != list.rend() && r; ++it)
      if ((*it)->type == kBytes) r = f.writeAt((*it)->off, (*it)->data.data(), (*it)->data.size());
    for (const Entry* e : list) {
      if (!r || e->type != kIndexHeader || e->data.size() != kNtxPage) continue;
      std::string page = e->data;
      auto* b = reinterpret_cast<unsigned char*>(page.data());
      unsigned char now[4] = {};
      size_t got = 0;
      uint16_t version = getU16(b + 2);
      if (f.readSome(0, now, 4, got) && got == 4) version = getU16(now + 2);
      // A version nobody has seen: every station drops the pages it cached of this index.
      const uint16_t next = static_cast<uint16_t>(std::max(version, getU16(b + 2)) + 1);
      const bool known = b[kNtxOurMark] == 'V' && b[kNtxOurMark + 1] == 'Z' &&
                         getU16(b + kNtxSeenVersion) == getU16(b + 2);
      putU16(b + 2, next);
      if (b[kNtxOurMark] == 'V' && b[kNtxOurMark + 1] == 'Z') {
        b[kNtxBusy] = 0;
        if (known) putU16(b + kNtxSeenVersion, next);
      }
      r = f.writeAt(0, b, kNtxPage);
      break;
    }
    for (const Entry* e : list) {
      if (!r || e->type != kSize) continue;
      r = f.truncate(e->off);
      break;
    }
    if (locked) f.unlock(kLockBase, 1);
    if (!r) return r;
  }
  return j.truncate(0);
}

}  // namespace

fs::path Journal::pathFor(const fs::path& table) {
  std::string name = "." + table.filename().string() + ".jrn";
  return table.has_parent_path() ? table.parent_path() / name : fs::path(name);
}

Result Journal::openLocked() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!file_.isOpen()) {
      int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) {
        int e = errno;
        if (e == EACCES || e == EROFS || e == EPERM)
          return {Status::IoError, "Izmena tabele nije moguća: u fasciklu " +
                                       fileName(path_.parent_path()) + " nije dozvoljen upis"};
        return ioError(path_, e, "otvaranju");
      }
      ::close(fd);
      Result r = file_.open(path_, true);
      if (!r) return r;
    }
    if (!file_.lock(F_WRLCK, 0, 1, true)) return ioError(path_, errno, "zaključavanju");
    if (file_.sameFileAs(path_)) return Result::ok();
    file_.close();  // removed by a station that closed the table: make it again
  }
  return inUse(path_);
}

Result Journal::begin() {
  if (active_) return Result::ok();
  Result r = openLocked();
  if (!r) return r;
  uint64_t size = 0;
  r = file_.size(size);
  if (r && size > 0) r = putRight(file_, true);
  if (!r) {
    file_.unlock(0, 1);
    return r;
  }
  salt_ = newSalt();
  buf_.assign(kMagic, 4);
  buf_.resize(kHead, '\0');
  putU32(reinterpret_cast<unsigned char*>(buf_.data()) + 4, salt_);
  written_ = 0;
  active_ = true;
  ++serial_;
  return Result::ok();
}

void Journal::append(uint8_t type, const fs::path& file, uint64_t off, const void* data, size_t n) {
  const std::string p = file.string();
  const size_t start = buf_.size();
  buf_.resize(start + kEntryHead);
  auto* h = reinterpret_cast<unsigned char*>(buf_.data() + start);
  std::memset(h, 0, kEntryHead);
  h[0] = type;
  putU32(h + 4, static_cast<uint32_t>(p.size()));
  putU32(h + 8, static_cast<uint32_t>(off));
  putU32(h + 12, static_cast<uint32_t>(off >> 32));
  putU32(h + 16, static_cast<uint32_t>(n));
  buf_ += p;
  if (n) buf_.append(static_cast<const char*>(data), n);
  unsigned char c[4];
  putU32(c, checksum(salt_, buf_.data() + start, buf_.size() - start));
  buf_.append(reinterpret_cast<const char*>(c), 4);
}

void Journal::saveSize(const fs::path& file, uint64_t size) { append(kSize, file, size, nullptr, 0); }

void Journal::saveBytes(const fs::path& file, uint64_t off, const void* data, size_t n) {
  append(kBytes, file, off, data, n);
}

void Journal::saveIndexHeader(const fs::path& file, const unsigned char* page) {
  append(kIndexHeader, file, 0, page, kNtxPage);
}

void Journal::saveRename(const fs::path& from, const fs::path& to) {
  const std::string t = to.string();
  append(kRename, from, 0, t.data(), t.size());
}

Result Journal::flush() {
  if (!active_ || buf_.empty()) return Result::ok();
  if (written_ == 0 && buf_.size() <= kHead) return Result::ok();  // nothing but the head
  Result r = file_.writeAt(written_, buf_.data(), buf_.size());
  if (!r) return r;
  written_ += buf_.size();
  buf_.clear();
  return r;
}

Result Journal::commit() {
  if (!active_) return Result::ok();
  Result r = Result::ok();
  if (written_ > 0) r = file_.truncate(0);
  buf_.clear();
  written_ = 0;
  active_ = false;
  file_.unlock(0, 1);
  return r;
}

Result Journal::rollback() {
  if (!active_) return Result::ok();
  buf_.clear();  // what was never written matches no change made in place
  Result r = written_ > 0 ? putRight(file_, false) : Result::ok();
  written_ = 0;
  active_ = false;
  file_.unlock(0, 1);
  return r;
}

void Journal::close() {
  if (active_) rollback();
  if (!file_.isOpen()) return;
  bool busy = false;
  if (file_.lock(F_WRLCK, 0, 1, false, &busy)) {
    uint64_t size = 1;
    if (file_.size(size) && size == 0 && file_.sameFileAs(path_)) ::unlink(path_.c_str());
    file_.unlock(0, 1);
  }
  file_.close();
}

Result Journal::recover(const fs::path& table, bool* found) {
  if (found) *found = false;
  const fs::path p = pathFor(table);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || st.st_size == 0) return Result::ok();
  Journal j(table);
  for (int attempt = 0; attempt < 20; ++attempt) {
    Result r = j.file_.open(p, true);
    if (r.status == Status::Missing) return Result::ok();
    if (!r) {
      return {Status::IoError, "Tabela " + fileName(table) +
                                   " ima prekinutu izmenu koja ne može da se poništi: " + r.message};
    }
    if (!j.file_.lock(F_WRLCK, 0, 1, true)) return ioError(p, errno, "zaključavanju");
    if (!j.file_.sameFileAs(p)) {
      j.file_.close();
      continue;
    }
    uint64_t size = 0;
    r = j.file_.size(size);
    if (r && size > 0) {
      if (found) *found = true;
      r = putRight(j.file_, true);
    }
    j.file_.unlock(0, 1);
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
  j.commit();  // every file is in place; renames found done by whoever looks next
  return Result::ok();
}

}  // namespace vivuz::db::detail
