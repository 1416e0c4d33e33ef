// Reads of an open table: each access by what serves it best cold and warm. A row met at random
// (a seek, an index walk, a page of a browse) is read with a call, several rows of a walk
// together through the submission ring; a walk in record order, and a part of the file met
// often enough, through a mapping of the file made when first needed. A mapping costs nothing
// per row once its pages are in the process's tables, but the first touch of each part costs
// more than a call; and on a network file system it is not used at all (see chooseReads).
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/db/dbf.h"

namespace vivuz::db::detail {

namespace {

// Copies out of a mapping of a table. Another station may cut the file shorter than the
// mapping (rows of a change put back after its writer died), and a network folder may fail a
// page; a read of such a page raises SIGBUS. The copy then gives up and the caller reads the
// row with a call instead, which reports what the system says.
thread_local sigjmp_buf* volatile tMapGuard = nullptr;
struct sigaction gBusBefore {};

void onBus(int sig, siginfo_t* info, void* ctx) {
  if (sigjmp_buf* g = tMapGuard) {
    tMapGuard = nullptr;
    siglongjmp(*g, 1);
  }
  // Not a read of ours: what was there before.
  if ((gBusBefore.sa_flags & SA_SIGINFO) && gBusBefore.sa_sigaction) {
    gBusBefore.sa_sigaction(sig, info, ctx);
    return;
  }
  if (!(gBusBefore.sa_flags & SA_SIGINFO) && gBusBefore.sa_handler != SIG_DFL &&
      gBusBefore.sa_handler != SIG_IGN) {
    gBusBefore.sa_handler(sig);
    return;
  }
  ::signal(SIGBUS, SIG_DFL);  // the faulting access runs again and ends the process as usual
}

void guardMappings() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBus;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // left by a jump: the signal must not stay blocked
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &gBusBefore);
  });
}

#ifdef VIVUZ_TEST_HOOKS
bool gMapTables = true;
#else
constexpr bool gMapTables = true;
#endif

bool copyFromMapping(char* dst, const char* src, size_t len) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  tMapGuard = &jump;
  std::memcpy(dst, src, len);
  tMapGuard = nullptr;
  return true;
}

#ifdef VIVUZ_TEST_HOOKS
std::atomic<long> gFileSystemType{0};
#else
constexpr long gFileSystemType = 0;
#endif

}  // namespace

bool networkFileSystem(long type) {
  // As statfs names them: NFS, SMB and CIFS (both forms), Coda, AFS (two), Ceph, 9P, FUSE (a
  // share mounted in user space), GFS2, OCFS2, NCP, Lustre, GPFS, OrangeFS.
  static const long kinds[] = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42, 0x73757245, 0x5346414F,
                               0x6B414653, 0x00C36400, 0x01021997, 0x65735546, 0x01161970, 0x7461636F,
                               0x564C,     0x0BD00BD0, 0x47504653, 0x13661366};
  const long t = type & 0xFFFFFFFF;
  return std::find(std::begin(kinds), std::end(kinds), t) != std::end(kinds);
}

#ifdef VIVUZ_TEST_HOOKS
void setFileSystemType(long type) { gFileSystemType = type; }
#endif

void Table::chooseReads() {
  // A mapping shows the file as this machine's cache holds it. On a network file system that
  // cache is not kept in step with other stations' writes the way a read is (a read after
  // taking a lock asks the server, a mapped page does not), so a station on a network folder
  // would see an old row: rows there are always read with calls.
  long type = gFileSystemType;
  if (type == 0) {
    struct statfs fs {};
    type = ::fstatfs(file_.fd(), &fs) == 0 ? static_cast<long>(fs.f_type) : 0x6969;  // unknown: as a network one
  }
  mappable_ = gMapTables && !networkFileSystem(type);
  // Rows met at random: no read-ahead (no locks are taken through this descriptor).
  randomReads_.close();
  if (randomReads_.open(path_, false) && randomReads_.ino() == file_.ino() && randomReads_.dev() == file_.dev())
    (void)::posix_fadvise(randomReads_.fd(), 0, 0, POSIX_FADV_RANDOM);
  else
    randomReads_.close();
}

#ifdef VIVUZ_TEST_HOOKS
void setTableMapping(bool on) { gMapTables = on; }
#endif

void Table::mapFile() {
  unmapFile();
  if (!gMapTables) return;
  guardMappings();
  uint64_t size = 0;
  if (!file_.size(size) || size == 0 || size > SIZE_MAX / 2) return;
  // Through a descriptor of its own, closed at once: the mapping then holds no open file that
  // carries this station's locks (the system may let a mapping go after the process is gone,
  // and the locks must go with the process).
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // rows are read with calls instead
  struct stat a {}, b {};
  void* p = MAP_FAILED;
  if (::fstat(fd, &a) == 0 && ::fstat(file_.fd(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return;
  // Parts are met at random (rows of an index walk): a touch brings in its own page only; a
  // walk in record order asks for what lies ahead of it (readAheadOfWalk).
  (void)::madvise(p, static_cast<size_t>(size), MADV_RANDOM);
  map_ = static_cast<char*>(p);
  mapLen_ = size;
  aheadFrom_ = aheadTo_ = 0;
  streamedTo_ = 0;
}

void Table::populate(uint64_t from, uint64_t n) {
  // The mapping is marked as met at random, so its faults bring in a page each: the stretch is
  // first asked of the file itself, which reads it in large requests; then it is mapped in one
  // call where the system can (each touch of a page of a mapping otherwise costs a fault).
  (void)::posix_fadvise(file_.fd(), static_cast<off_t>(from), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
#ifdef MADV_POPULATE_READ
  if (::madvise(map_ + from, static_cast<size_t>(n), MADV_POPULATE_READ) == 0) return;
#endif
  (void)::madvise(map_ + from, static_cast<size_t>(n), MADV_WILLNEED);
}

void Table::readAheadOfWalk(uint64_t off) {
  constexpr uint64_t kAhead = 1 << 20, kPage = 4096;
  if (off >= aheadFrom_ && off + kAhead / 2 < aheadTo_) return;
  // The stretch of the file ahead of the walk (in either direction), a window of it at a time;
  // the stretch after it is asked for without waiting, so the disk reads while rows are used.
  const uint64_t from = (off > kAhead ? off - kAhead : 0) / kPage * kPage;
  const uint64_t to = std::min(mapLen_, off + kAhead);
  const uint64_t have = (aheadTo_ > from && aheadFrom_ <= from) ? aheadTo_ : from;
  if (to > have) populate(have, to - have);
  if (to < mapLen_)
    (void)::posix_fadvise(file_.fd(), static_cast<off_t>(to), static_cast<off_t>(std::min(kAhead, mapLen_ - to)),
                          POSIX_FADV_WILLNEED);
  aheadFrom_ = from;
  aheadTo_ = to;
}

void Table::streamAheadOfLongWalk() {
  // A walk announced to meet every row meets every part of the file sooner or later: the file
  // is asked for from its start in large stretches, without waiting, a little ahead of the
  // windows it maps, so the disk reads in order instead of a window here and there. (A walk
  // that only turned long, many screens of a browse, reads no more than the windows it maps.)
  if (!walksAll_ || streamedTo_ >= mapLen_) return;
  const uint64_t n = std::min(kStretch, mapLen_ - streamedTo_);
  (void)::posix_fadvise(file_.fd(), static_cast<off_t>(streamedTo_), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
  streamedTo_ += n;
}

void Table::unmapFile() {
  if (map_) ::munmap(map_, static_cast<size_t>(mapLen_));
  map_ = nullptr;
  mapLen_ = 0;
}

void Table::dropCache() {
  dropAhead();
  if (map_) mapFile();  // the file may be shorter or longer now
}

bool Table::mappedWhenMet(uint8_t& seen) {
  if (screens_ > 0) return seen == kWarm;
  ++metAtRandom_;
  if (seen == kWarm || (longWalk() && seen + 1 >= kCallsBeforeMapping)) return true;
  if (seen + 1 < kCallsBeforeMapping) ++seen;
  return false;
}

size_t Table::windowAt(long recno) {
  const size_t w = static_cast<size_t>(rowOffset(recno) / kWindow);
  if (w >= seen_.size()) seen_.resize(w + 1, 0);
  return w;
}

bool Table::warmAt(long recno) const {
  const size_t w = static_cast<size_t>(rowOffset(recno) / kWindow);
  return map_ && w < seen_.size() && seen_[w] == kWarm;
}

Result Table::readRecord(long recno, char* buf, Access how) {
  const size_t len = layout_.recordLen;
  if (!tail_.empty() && recno >= tailFirst_ && recno < tailFirst_ + tailRows()) {
    std::memcpy(buf, tail_.data() + static_cast<size_t>(recno - tailFirst_) * len, len);
    return Result::ok();
  }
  const uint64_t off = rowOffset(recno);
  // A row that a change wrote and that is not in the file yet (or one a view of the file as it
  // was holds): through the file.
  if (const Overlay* o = file_.overlay(); o && (o->touches(off, len) || off + len > o->size))
    return file_.readAt(off, buf, len);
  if (mappable_ && recno <= count_) {
    const size_t w = windowAt(recno);
    // In record order, or met often enough in a long walk: through the mapping from now on.
    if (how == Access::InOrder || mappedWhenMet(seen_[w])) {
      if (!map_ || off + len > mapLen_) mapFile();  // first needed, or grown since
      if (map_ && off + len <= mapLen_) {
        if (how == Access::InOrder) {
          readAheadOfWalk(off);
        } else if (seen_[w] != kWarm) {
          // A part met this often is met again (a walk of the whole table in another order):
          // all of it is brought in and mapped at once, not a page at each touch. A walk
          // announced to meet every row meets all of the stretch around it too: the stretch is
          // brought in whole, its windows met through the mapping without asking again (each
          // request costs the system about as much as the pages it maps).
          const uint64_t span = walksAll_ ? kStretch : kWindow;
          const uint64_t from = off / span * span, n = std::min(span, mapLen_ - from);
          streamAheadOfLongWalk();
          populate(from, n);
          const size_t last = static_cast<size_t>((from + n - 1) / kWindow);
          if (seen_.size() <= last) seen_.resize(last + 1, 0);
          for (size_t k = static_cast<size_t>(from / kWindow); k <= last; ++k) seen_[k] = kWarm;
        }
        if (copyFromMapping(buf, map_ + off, len)) {
          seen_[w] = kWarm;
          return Result::ok();
        }
        mapFile();  // cut shorter under the mapping: mapped again at its present size
      }
    }
  }
  return rowReads().readAt(off, buf, len);
}

void Table::prefetchRow(long recno) const {
  if (recno < 1 || !warmAt(recno)) return;
  const uint64_t off = rowOffset(recno), len = layout_.recordLen;
  if (off + len > mapLen_) return;
  for (uint64_t at = 0; at < len; at += 64) __builtin_prefetch(map_ + off + at);
}

Result Table::readRecords(long first, long n, char* buf) {
  if (!tail_.empty() && first + n > tailFirst_) {
    Result r = flushTail();
    if (!r) return r;
  }
  return file_.readAt(rowOffset(first), buf, static_cast<size_t>(n) * layout_.recordLen);
}

bool Table::takeAhead(long recno, int way, char* buf) {
  if (ahead_.empty()) return false;
  if (way != 0 && way != aheadWay_) {
    dropAhead();
    return false;
  }
  auto it = std::lower_bound(ahead_.begin(), ahead_.end(), std::make_pair(recno, size_t{0}));
  if (it == ahead_.end() || it->first != recno) return false;
  std::memcpy(buf, aheadBytes_.data() + it->second, layout_.recordLen);
  return true;
}

void Table::dropAhead() {
  ahead_.clear();
  aheadBytes_.clear();
  aheadWay_ = 0;
}

Result Table::readAheadRun(long recno, int way) {
  dropAhead();
  const long rows = std::max<long>(1, static_cast<long>(kAheadBytes / layout_.recordLen));
  long first = way < 0 ? std::max<long>(1, recno - rows + 1) : recno;
  long last = way < 0 ? recno : std::min(count_, recno + rows - 1);
  if (last < first) return Result::ok();
  aheadBytes_.resize(static_cast<size_t>(last - first + 1) * layout_.recordLen);
  size_t got = 0;
  Result r = file_.readSome(rowOffset(first), aheadBytes_.data(), aheadBytes_.size(), got);
  if (!r) return r;
  const long whole = static_cast<long>(got / layout_.recordLen);
  for (long k = 0; k < whole; ++k)
    ahead_.emplace_back(first + k, static_cast<size_t>(k) * layout_.recordLen);
  aheadWay_ = way;
  return r;
}

Result Table::readAheadRows(std::vector<long> recs, int way) {
  dropAhead();
  std::sort(recs.begin(), recs.end());
  recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
  // Rows of a part of the file that is mapped, or met often enough in a long walk to be, are
  // read from the mapping when met; the others count as met.
  std::erase_if(recs, [&](long n) {
    if (n < 1 || n > count_) return true;
    return mappable_ && mappedWhenMet(seen_[windowAt(n)]);
  });
  if (recs.empty()) return Result::ok();
  const size_t len = layout_.recordLen;
  // Rows a few rows apart are read in one piece, the rows between them with them.
  const long near = std::max<long>(1, static_cast<long>(4096 / len));
  std::vector<std::pair<long, long>> runs;  // first, last
  for (long n : recs) {
    if (!runs.empty() && n - runs.back().second <= near) runs.back().second = n;
    else runs.emplace_back(n, n);
  }
  size_t total = 0;
  for (auto& [f, l] : runs) total += static_cast<size_t>(l - f + 1) * len;
  aheadBytes_.resize(total);
  std::vector<ReadPiece> pieces;
  size_t at = 0;
  for (auto& [f, l] : runs) {
    ReadPiece p;
    p.off = rowOffset(f);
    p.len = static_cast<size_t>(l - f + 1) * len;
    p.dst = aheadBytes_.data() + at;
    pieces.push_back(p);
    at += p.len;
  }
  Result r = readPieces(rowReads(), pieces);
  if (!r) {
    dropAhead();
    return r;
  }
  at = 0;
  size_t i = 0;
  for (auto& [f, l] : runs) {
    const long whole = static_cast<long>(pieces[i].got / len);
    for (long k = 0; k < whole; ++k) {
      const long n = f + k;
      if (std::binary_search(recs.begin(), recs.end(), n))
        ahead_.emplace_back(n, at + static_cast<size_t>(k) * len);
    }
    at += pieces[i].len;
    ++i;
  }
  aheadWay_ = way;
  return r;
}

}  // namespace vivuz::db::detail
