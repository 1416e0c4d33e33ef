// The counts beside every time of the engine benchmark (see bench/engine.cpp and Counts in
// parts.h): the clock of a work's timed span and what the process did in it, and the
// disk-cold pass's drop of the work's files from the system's cache.
#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/parts.h"
#include "platform/db/os_file.h"

namespace bench::engine {

namespace {

int gIo = -1;        // /proc/self/io, open while the process lives (-1: the system keeps none)
int gDisk = -1;      // the counters of the disk under the work folder (-1: none found)
int gSyscalls = -1;  // this process's system calls, counted by the system (-1: not counted)
int gSyncCalls[2] = {-1, -1};  // its fsync and fdatasync calls, likewise
long long gCounterReads = 0;   // the reads of those two by syncCallsNow (8 bytes each)
Counts gEmpty;       // what a span with nothing in it counts: the clock's own reads
Counts gLast;
int gStops = 0;
Size* gDropFor = nullptr;

// A counter of the system calls this process (every thread of it) enters, where the system
// lets it count them: the tracepoint `event` at the entry of every call ("raw_syscalls/
// sys_enter") or of one ("syscalls/sys_enter_fsync"), counted, never recorded. While one is
// on, every system call of the machine pays a little (about a tenth of a microsecond): asked
// for, never by default.
int openSyscallCounter(const std::string& event) {
  long long id = -1;
  for (const char* top : {"/sys/kernel/tracing/events/", "/sys/kernel/debug/tracing/events/"}) {
    std::ifstream in(top + event + "/id");
    if (in >> id) break;
    id = -1;
  }
  if (id < 0) return -1;
  perf_event_attr a{};
  a.type = PERF_TYPE_TRACEPOINT;
  a.size = sizeof a;
  a.config = static_cast<unsigned long long>(id);
  a.inherit = 1;  // the threads the engine starts
  a.exclude_hv = 1;
  const long fd = ::syscall(SYS_perf_event_open, &a, 0, -1, -1, PERF_FLAG_FD_CLOEXEC);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

// The counters of the disk (or its part) holding `folder`, open; -1 where there are none.
int openDiskCounters(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return -1;
  const std::string file = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                           std::to_string(minor(st.st_dev)) + "/stat";
  return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
}

// The storage and call counts of the process; the bytes this look read (which the next one
// counts in rchar).
void readIo(Counts& c, long long& looked) {
  if (gIo < 0) return;
  char buf[512];
  const ssize_t n = ::pread(gIo, buf, sizeof buf - 1, 0);
  if (n <= 0) fail("reading /proc/self/io");
  buf[n] = 0;
  looked = n;
  for (char* line = buf; *line;) {
    char* end = std::strchr(line, '\n');
    if (end) *end = 0;
    if (char* colon = std::strchr(line, ':')) {
      *colon = 0;
      const long long v = std::atoll(colon + 1);
      if (!std::strcmp(line, "rchar")) c.rchar = v;
      else if (!std::strcmp(line, "wchar")) c.wchar = v;
      else if (!std::strcmp(line, "syscr")) c.readCalls = v;
      else if (!std::strcmp(line, "syscw")) c.writeCalls = v;
      else if (!std::strcmp(line, "read_bytes")) c.readBytes = v;
      else if (!std::strcmp(line, "write_bytes")) c.writeBytes = v;
    }
    if (!end) break;
    line = end + 1;
  }
}

// Sectors (of 512 bytes, whatever the disk's) read and written: the third and seventh field.
void readDisk(Counts& c) {
  if (gDisk < 0) return;
  char buf[512];
  const ssize_t n = ::pread(gDisk, buf, sizeof buf - 1, 0);
  if (n <= 0) fail("reading the disk's counters");
  buf[n] = 0;
  std::istringstream in(buf);
  long long f[7] = {};
  for (long long& v : f) in >> v;
  c.diskRead = f[2] * 512;
  c.diskWritten = f[6] * 512;
}

void readCpu(Counts& c) {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  c.cpu = sec(u.ru_utime) + sec(u.ru_stime);
}

void readSyncs(Counts& c) {
  const auto ours = vivuz::db::detail::syncCounts();
  const SqliteSyncs theirs = sqliteSyncs();
  c.syncs = static_cast<long long>(ours.files) + theirs.files;
  c.folderSyncs = static_cast<long long>(ours.folders) + theirs.folders;
  // SQLite waits for each of its syncs before the next: a round each.
  c.syncRounds = static_cast<long long>(ours.rounds) + theirs.files + theirs.folders;
}

void readSyscalls(Counts& c) {
  unsigned long long v = 0;
  if (gSyscalls >= 0 && ::read(gSyscalls, &v, sizeof v) == static_cast<ssize_t>(sizeof v))
    c.syscalls = static_cast<long long>(v);
  c.syncCalls = std::max(0LL, syncCallsNow());
}

// The counts from `a` to `b`, less what a span with nothing in it counts.
Counts between(const Counts& a, const Counts& b, const Counts& empty) {
  Counts d;
  d.readBytes = b.readBytes - a.readBytes - empty.readBytes;
  d.writeBytes = b.writeBytes - a.writeBytes - empty.writeBytes;
  d.rchar = b.rchar - a.rchar - empty.rchar;
  d.wchar = b.wchar - a.wchar - empty.wchar;
  d.readCalls = b.readCalls - a.readCalls - empty.readCalls;
  d.writeCalls = b.writeCalls - a.writeCalls - empty.writeCalls;
  d.diskRead = b.diskRead - a.diskRead;
  d.diskWritten = b.diskWritten - a.diskWritten;
  d.syncs = b.syncs - a.syncs;
  d.folderSyncs = b.folderSyncs - a.folderSyncs;
  d.syncRounds = b.syncRounds - a.syncRounds;
  d.syscalls = b.syscalls - a.syscalls - empty.syscalls;
  d.syncCalls = b.syncCalls - a.syncCalls;
  d.cpu = b.cpu - a.cpu;
  return d;
}

// Bytes of the open file `fd` in the system's cache.
long long cachedBytes(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return 0;
  const size_t len = static_cast<size_t>(st.st_size);
  void* p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return 0;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((len + page - 1) / page);
  long long n = 0;
  if (::mincore(p, len, in.data()) == 0)
    for (unsigned char b : in) n += (b & 1) ? static_cast<long long>(page) : 0;
  ::munmap(p, len);
  return std::min(n, static_cast<long long>(len));
}

// Drops from the system's cache every file the works of `s` read, written out first (a page
// not yet written is not dropped): the table, its indexes and the SQLite database of the size,
// the copies in the work folder, the start-up folder, the rows an import brings. Returns the
// bytes of them still cached after it (pages a process holds mapped stay).
long long dropFromCache(Size& s) {
  std::vector<fs::path> files = {s.newRows()};
  for (const fs::path& folder : {s.data->folder, s.work, s.startup()}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.is_regular_file(ec)) files.push_back(e.path());
  }
  long long left = 0;
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::fdatasync(fd) != 0) fail("fdatasync " + f.string());
    if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) fail("posix_fadvise " + f.string());
    left += cachedBytes(fd);
    ::close(fd);
  }
  return left;
}

}  // namespace

long long syncCallsNow() {
  if (gSyncCalls[0] < 0 || gSyncCalls[1] < 0) return -1;
  long long n = 0;
  for (int fd : gSyncCalls) {
    unsigned long long v = 0;
    if (::read(fd, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) return -1;
    ++gCounterReads;
    n += static_cast<long long>(v);
  }
  return n;
}

Clock::Clock() {
  if (gDropFor) {
    cached_ = dropFromCache(*gDropFor);
    gDropFor = nullptr;
  }
  // In this order, and the reverse at the end, so that the clock's own reads fall outside the
  // span or count the same in every span (what a span with nothing in it counts, taken off),
  // but for this look at /proc/self/io, whose bytes the end's look counts (taken off).
  readDisk(start_);
  readIo(start_, ioBytes_);
  readCpu(start_);
  readSyncs(start_);
  readSyscalls(start_);
  counterReads_ = gCounterReads;
  t0_ = now();
}

double Clock::stop() {
  const double t = now() - t0_;
  if (stopped_) fail("a clock stopped twice");
  stopped_ = true;
  // The reads of the sync-call counters in the span (SQLite's syncs, sqlite_syncs.cpp).
  const long long counterReads = gCounterReads - counterReads_;
  Counts end;
  long long looked = 0;
  readSyscalls(end);
  readSyncs(end);
  readCpu(end);
  readIo(end, looked);
  readDisk(end);
  gLast = between(start_, end, gEmpty);
  gLast.rchar -= ioBytes_ + counterReads * 8;
  gLast.readCalls -= counterReads;
  if (gSyscalls >= 0) gLast.syscalls -= counterReads;
  gLast.span = t;
  gLast.cached = cached_;
  ++gStops;
  return t;
}

void startCounting(Size& s, bool syscalls) {
  countSqliteSyncs();
  gIo = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  gDisk = openDiskCounters(s.work);
  // Not under the profiler: the counter would go with the process it starts.
  if (syscalls && !std::getenv("VIVUZ_PERF_OUT")) {
    gSyscalls = openSyscallCounter("raw_syscalls/sys_enter");
    if (gSyscalls < 0) std::fprintf(stderr, "bench_engine: this system does not let the process count its system calls\n");
    gSyncCalls[0] = openSyscallCounter("syscalls/sys_enter_fsync");
    gSyncCalls[1] = openSyscallCounter("syscalls/sys_enter_fdatasync");
  }
  // What an empty span counts: the least of a few (the reads of the counters themselves).
  Counts least;
  for (int k = 0; k < 5; ++k) {
    Clock c;
    c.stop();
    const Counts& e = gLast;
    for (auto m : {&Counts::readBytes, &Counts::writeBytes, &Counts::rchar, &Counts::wchar, &Counts::readCalls,
                   &Counts::writeCalls, &Counts::syscalls})
      least.*m = k == 0 ? e.*m : std::min(least.*m, e.*m);
  }
  gEmpty = least;
  gStops = 0;
}

int clocksStopped() { return gStops; }
const Counts& lastCounts() { return gLast; }

void closeCounted() {
  const auto before = vivuz::db::detail::syncCounts();
  db::closeAll();
  const auto after = vivuz::db::detail::syncCounts();
  gLast.closeSyncs = static_cast<long long>(after.files - before.files);
  gLast.closeRounds = static_cast<long long>(after.rounds - before.rounds);
}
void dropFilesBeforeClock(Size& s) { gDropFor = &s; }

std::string countsText(const Counts& c, const Work& w, long rows) {
  std::string out;
  auto add = [&](const char* name, long long v) {
    out += std::string(out.empty() ? "" : " ") + name + "=" + std::to_string(v);
  };
  if (gIo >= 0) {
    add("read_bytes", c.readBytes);
    add("write_bytes", c.writeBytes);
    add("rchar", c.rchar);
    add("wchar", c.wchar);
    add("read_calls", c.readCalls);
    add("write_calls", c.writeCalls);
  }
  if (gDisk >= 0) {
    add("disk_read", c.diskRead);
    add("disk_written", c.diskWritten);
  }
  add("syncs", c.syncs);
  add("folder_syncs", c.folderSyncs);
  add("sync_rounds", c.syncRounds);
  if (gSyscalls >= 0) add("syscalls", c.syscalls);
  if (gSyncCalls[0] >= 0 && gSyncCalls[1] >= 0) add("sync_calls", c.syncCalls);
  char sec[64];
  std::snprintf(sec, sizeof sec, " cpu=%.6f span=%.9f", c.cpu, c.span);
  out += sec;
  if (w.changes) add(w.perRow ? "rows" : "changes", w.changes(rows));
  if (c.cached >= 0) add("cached", c.cached);
  if (c.closeSyncs >= 0) add("close_syncs", c.closeSyncs);
  if (c.closeRounds >= 0) add("close_rounds", c.closeRounds);
  return out;
}

}  // namespace bench::engine
