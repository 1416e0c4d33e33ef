// The table engine on a hunters table of the program's 35 fields, against SQLite doing the
// same work on the same rows in a database file beside the table: index build, seeks by card
// number, ordered and record-order scans, a browse's page down, bulk appends under three
// indexes, appends and changes one by one in shared use, pack, the start-up check of a full
// data folder, and the hunters register's page down as the program opens it (the works are in
// bench/engine/).
//
// Every work runs in fresh processes, its files in the system's cache (read once before): the
// first repetition after opening in a process is the cold pass, the repetitions after it in
// the same process the warm pass. Every repetition is kept; the summary gives the least and
// the median of each pass, and the ratios ours / best SQLite of both (least–median), beside
// the aims. The read limit (one sequential read of the same files from the system's cache) is
// read once, then timed several times. The machine's load average is printed at the start of
// each size, of each work and at the end: the machine may be busy, so read the ratios, not the
// times.
//
// Beside every time its process prints what it did in the timed part, which a busy machine
// does not change (Counts in bench/engine/parts.h): bytes read from the storage layer and
// file pages dirtied, bytes and calls through read and write calls (/proc/self/io), bytes
// read from and written to the disk under the work folder (by every process: a quiet
// machine's), syncs of files and of folders and sync rounds (ours as the engine counts what
// it asks, SQLite's through a file layer of its kind wrapped around the system's), and CPU
// seconds; with --syscalls every system call too, where the system lets a process count its
// own (it costs every call of the machine a little while on: never by default). The summary
// gives the median of each count per work and pass, and per change (per appended row) for
// the works that change rows one by one (append in bulk).
//
// --disk-cold: the cold pass reads from the disk, without privileges: before the clock of
// the first repetition in each process starts, every file the work reads (the table, its
// indexes, the SQLite database, the copies it made to change, the start-up folder) is written
// out (fdatasync) and dropped from the system's cache (posix_fadvise DONTNEED). Pages a
// process holds mapped stay; the bytes still cached are printed beside the cold counts.
//
//   bench_engine                                   (100,000 and 1,000,000 hunters)
//   VIVUZ_BENCH_ROWS=100000 bench_engine           (one size; a list "a,b" for several)
//   bench_engine --only=page_down                  (the works whose names hold this text)
//   bench_engine --only=shared,per_change          (... any of these)
//   bench_engine --passes=5 --reps=5               (processes per work, warm repetitions in each)
//   bench_engine --disk-cold                       (the cold pass read from the disk)
//   bench_engine --syscalls                        (every system call counted as well)
//   VIVUZ_BENCH_SCREENS=100 bench_engine           (page-downs of a repetition; 20 unless set)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/tables.h"
#include "engine/parts.h"
#include "support/hunters.h"
#include "testing/base/scripted_services.h"

namespace bench::engine {

int screens() {
  static const int n = static_cast<int>(countFromEnv("VIVUZ_BENCH_SCREENS", 20));
  return n;
}

long& param(const std::string& name) {
  static std::map<std::string, long> params;
  return params[name];
}

namespace {

std::vector<long> sizes() {
  std::vector<long> out;
  const char* s = std::getenv("VIVUZ_BENCH_ROWS");
  std::stringstream in(s && *s ? s : "100000,1000000");
  std::string part;
  while (std::getline(in, part, ','))
    if (long n = std::atol(part.c_str()); n > 0) out.push_back(n);
  for (long n : out)
    if (n < 10) fail("VIVUZ_BENCH_ROWS must be at least 10");
  if (out.empty()) fail("VIVUZ_BENCH_ROWS names no size");
  return out;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a.empty() ? "?" : a + " " + b + " " + c;
}

// ---- One work in a process of its own ----

const Work& workNamed(const std::string& name) {
  for (const Work& w : works())
    if (w.name == name) return w;
  fail("no work " + name);
}

// With VIVUZ_PERF_OUT=FILE, the cold repetition alone (or the one VIVUZ_PERF_REP numbers) is profiled: `perf record` is started on
// this process before it (and given half a second to attach) and stopped after it.
void profiler(const char* what) {
  static pid_t perf = 0;
  const char* out = std::getenv("VIVUZ_PERF_OUT");
  if (!out) return;
  if (std::strcmp(what, "enable") == 0) {
    const std::string pid = std::to_string(::getpid());
    perf = ::fork();
    if (perf == 0) {
      ::execlp("perf", "perf", "record", "-q", "-F", "20000", "--call-graph", "dwarf", "-p", pid.c_str(), "-o", out, nullptr);
      ::_exit(127);
    }
    ::usleep(500000);
  } else if (perf > 0) {
    ::kill(perf, SIGINT);
    int status = 0;
    ::waitpid(perf, &status, 0);
    perf = 0;
  }
}

constexpr const char* kDiskCold = "--disk-cold";
constexpr const char* kSyscalls = "--syscalls";

// bench_engine --child ROWS WORK WARM [--disk-cold] [--syscalls] [name=value ...]: the cold
// repetition, then WARM warm ones, each printed ("cold|warm SECONDS"), each with its counts on
// the line after it ("counts cold|warm name=value ..."); then the work's info.
int child(int argc, char** argv) {
  if (argc < 5) fail("--child ROWS WORK WARM");
  bool diskCold = false, syscalls = false;
  for (int i = 5; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (eq) param(std::string(argv[i], static_cast<size_t>(eq - argv[i]))) = std::atol(eq + 1);
    else if (std::strcmp(argv[i], kDiskCold) == 0) diskCold = true;
    else if (std::strcmp(argv[i], kSyscalls) == 0) syscalls = true;
  }
  vivuz::ScopedScriptedServices quiet;
  Size& s = size(std::atol(argv[2]));
  const Work& w = workNamed(argv[3]);
  const int warmReps = std::atoi(argv[4]);
  startCounting(s, syscalls);
  if (w.setup) w.setup(s);
  for (int k = 0; k <= warmReps; ++k) {
    const char* rep = std::getenv("VIVUZ_PERF_REP");  // another repetition than the cold one
    const int profiled = rep ? std::atoi(rep) : 0;
    if (k == 0 && diskCold) dropFilesBeforeClock(s);
    const int clocks = clocksStopped();
    if (k == profiled) profiler("enable");
    const double t = w.run(s);
    if (k == profiled) profiler("disable");
    if (clocksStopped() != clocks + 1) fail(w.name + ": a repetition is timed by one clock");
    const Counts& c = lastCounts();
    // Changes one by one are each synced: a count below that is a count gone wrong.
    if (w.changes && !w.perRow && c.syncs < w.changes(s.rows))
      fail(w.name + ": " + std::to_string(c.syncs) + " syncs counted for " + std::to_string(w.changes(s.rows)) +
           " changes");
    const char* pass = k == 0 ? "cold" : "warm";
    std::printf("%s %.9f\ncounts %s %s\n", pass, t, pass, countsText(c, w, s.rows).c_str());
  }
  if (w.info)
    if (const std::string i = w.info(); !i.empty()) std::printf("info %s\n", i.c_str());
  std::fflush(stdout);
  db::closeAll();
  dropWorkFolders();
  std::_Exit(0);  // what the works left open goes with the process
}

// Runs `args` as a fresh process of this program; its standard output.
std::string runSelf(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) fail("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> av;
    for (const auto& a : args) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    ::execv("/proc/self/exe", av.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the process of " + args[3] + " failed");
  return out;
}

double least(const std::vector<double>& v) { return v.empty() ? -1 : *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// ---- The start-up check's memory ----

constexpr const char* kMemoryArg = "--startup-memory";

// The most memory the start-up check of `folder` takes beyond what the process held before it,
// in MiB: its resident memory looked at every half millisecond while it runs, in a fresh
// process (so that no memory let go before is reused unseen).
double measureStartupMemory(const fs::path& folder) {
  auto resident = [] {
    long size = 0, pages = -1;
    std::ifstream("/proc/self/statm") >> size >> pages;
    return pages;
  };
  vivuz::ScopedScriptedServices quiet;
  db::setDataFolder(folder);
  const long before = resident();
  if (before < 0) return -1;
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread watch([&] {
    while (!done) {
      peak = std::max(peak.load(), resident());
      ::usleep(500);
    }
  });
  vivuz::VIVUZ_BAZA_PODATAKA();
  db::closeAll();
  done = true;
  watch.join();
  return static_cast<double>(peak - before) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// ---- The summary ----

struct Line {
  std::string label, ours;
  std::vector<std::string> sqlite;  // the best of these
  std::string limit;                // a read limit beside it ("" none)
  double aim = 0;                   // ours / best SQLite at most (0: none)
};

std::string ms(double s) {
  char b[32];
  if (s < 0) return "-";
  std::snprintf(b, sizeof b, s < 0.01 ? "%.3f" : "%.1f", s * 1000);
  return b;
}

std::string pair(double a, double b) { return ms(a) + "/" + ms(b); }

std::string ratios(double a1, double b1, double a2, double b2) {
  if (a1 <= 0 || b1 <= 0 || a2 <= 0 || b2 <= 0) return "-";
  char b[48];
  std::snprintf(b, sizeof b, "%.2f–%.2f", a1 / b1, a2 / b2);
  return b;
}

class Summary {
 public:
  Summary(long rows, std::map<std::string, Times>& t, double memory) : rows_(rows), t_(t), memory_(memory) {}

  void print(const std::string& loadBefore, bool diskCold) {
    std::printf("\nTable engine against SQLite, %ld hunters. Milliseconds per operation, least/median of every\n"
                "repetition; cold: the first after opening in a fresh process, warm: those after it. Ratio ours /\n"
                "best SQLite, least–median. Load average before this size: %s, now: %s.\n%s",
                rows_, loadBefore.c_str(), loadAverage().c_str(),
                diskCold ? "Disk-cold: before the cold repetition the work's files were dropped from the system's cache.\n"
                         : "");
    std::printf("%-46s %17s %17s %11s  %17s %17s %11s  %5s\n", "work", "cold ours", "cold SQLite", "ratio",
                "warm ours", "warm SQLite", "ratio", "aim");
    const std::string n = std::to_string(appendCount(rows_)), d = std::to_string(durableCount(rows_));
    const std::vector<Line> lines = {
        {"bulk build of the IME index", "ours/create_index_IME", {"create_index_ime"}, "read/dbf", 0},
        {"10000 seeks by card number (shared)", "ours/seek_KARTON_shared", {"seek_karton"}, "", 0},
        {"10000 seeks by card number (exclusive)", "ours/seek_KARTON_exclusive", {"seek_karton"}, "", 0},
        {"ordered scan by IME (shared, read view)", "ours/ordered_scan_IME_shared_view", {"ordered_scan_ime"},
         "read/dbf_ime", 0.6},
        {"ordered scan by IME (shared, row by row)", "ours/ordered_scan_IME_shared", {"ordered_scan_ime"},
         "read/dbf_ime", 0},
        {"ordered scan by IME (exclusive)", "ours/ordered_scan_IME_exclusive", {"ordered_scan_ime"}, "read/dbf_ime", 1.0},
        {"record-order scan (shared, read view)", "ours/record_order_scan_view", {"record_order_scan"}, "read/dbf", 0},
        {"page down, 20 rows by name (engine part)", "ours/page_down_IME", {"page_down_ime"}, "", 1.0},
        {"register page down after opening (program)", "ours/register_page_down", {"register_page_down"}, "", 1.0},
        {n + " bulk appends (shared) / one transaction", "ours/bulk_append_shared", {"bulk_insert"}, "read/dbf_3", 1.0},
        {n + " bulk appends (shared) / one per chunk", "ours/bulk_append_shared", {"bulk_insert_per_chunk"}, "", 0},
        {n + " bulk appends (exclusive) / one transaction", "ours/bulk_append_exclusive", {"bulk_insert"}, "", 0},
        {d + " appends one by one (shared) / rollback journal", "ours/append_shared", {"insert_per_change"}, "", 1.0},
        {d + " appends one by one (shared) / WAL", "ours/append_shared", {"insert_per_change_wal"}, "", 0},
        {d + " name changes (shared) / rollback journal", "ours/change_IME_shared", {"update_per_change"}, "", 1.0},
        {d + " name changes (shared) / WAL", "ours/change_IME_shared", {"update_per_change_wal"}, "", 0},
        {"pack, 10% deleted, 3 indexes / VACUUM", "ours/pack_10pct", {"vacuum_10pct"}, "", 0},
        {"start-up check (5 indexes of 3 tables)", "ours/startup_check", {"startup_five_indexes"},
         "read/startup_tables", 0},
    };
    for (const Line& l : lines) line(l);
    // The start-up check against the read limit (warm), its time at 100,000, and its memory.
    const Times& st = at("ours/startup_check");
    const Times& lim = at("read/startup_tables");
    if (!st.warm.empty() && !lim.warm.empty()) {
      const double lo = least(st.warm) / least(lim.warm), md = median(st.warm) / median(lim.warm);
      const double clo = least(st.cold) / least(lim.warm), cmd = median(st.cold) / median(lim.warm);
      char b[160];
      std::snprintf(b, sizeof b, "%.2f–%.2f x the read limit (%s ms) cold, %.2f–%.2f warm (aim 6)", clo, cmd,
                    ms(median(lim.warm)).c_str(), lo, md);
      const bool met = md <= 6 && cmd <= 6;  // the medians, cold and warm
      std::printf("%-46s %s%s\n", "start-up check against one read of its tables", b, met ? " met" : " MISSED");
      if (!met) missed_.push_back("start-up check against the read limit");
      if (rows_ == 100000) {
        const bool met = median(st.cold) < 0.25 && median(st.warm) < 0.25;
        std::printf("%-46s %s ms cold, %s ms warm (aim: under 250)%s\n", "start-up check at 100,000",
                    ms(median(st.cold)).c_str(), ms(median(st.warm)).c_str(), met ? " met" : " MISSED");
        if (!met) missed_.push_back("start-up check at 100,000 under 0.25 s");
      }
    }
    if (memory_ >= 0) {
      const bool met = memory_ < 64;
      std::printf("%-46s %.1f MiB (aim: under 64 MiB at 1,000,000)%s\n", "start-up check, most memory taken", memory_,
                  rows_ >= 1000000 ? (met ? " met" : " MISSED") : "");
      if (rows_ >= 1000000 && !met) missed_.push_back("start-up check memory");
    }
    if (missed_.empty()) {
      std::printf("Every aim met at %ld hunters.\n", rows_);
    } else {
      std::printf("Aims missed at %ld hunters:\n", rows_);
      for (const auto& m : missed_) std::printf("  %s\n", m.c_str());
    }
    std::fflush(stdout);
  }

 private:
  const Times& at(const std::string& name) {
    static const Times none;
    auto it = t_.find(name);
    return it == t_.end() ? none : it->second;
  }
  // The best SQLite of `names` (either cache) by the median of the pass.
  std::vector<double> best(const std::vector<std::string>& names, bool cold) {
    std::vector<double> b;
    for (const auto& n : names)
      for (const char* v : {"sqlite/", "sqlite_big/"}) {
        const Times& t = at(v + n);
        const auto& s = cold ? t.cold : t.warm;
        if (!s.empty() && (b.empty() || median(s) < median(b))) b = s;
      }
    return b;
  }
  void line(const Line& l) {
    const Times& o = at(l.ours);
    if (o.cold.empty()) return;
    const auto sc = best(l.sqlite, true), sw = best(l.sqlite, false);
    const std::string rc = ratios(least(o.cold), least(sc), median(o.cold), median(sc));
    const std::string rw = ratios(least(o.warm), least(sw), median(o.warm), median(sw));
    std::string flag;
    if (l.aim > 0 && !sc.empty() && !sw.empty()) {
      const bool met = median(o.cold) / median(sc) <= l.aim && median(o.warm) / median(sw) <= l.aim;
      char a[16];
      std::snprintf(a, sizeof a, "%.2f", l.aim);
      flag = std::string(a) + (met ? " met" : " MISSED");
      if (!met) missed_.push_back(l.label);
    }
    std::printf("%-46s %17s %17s %11s  %17s %17s %11s  %s\n", l.label.c_str(), pair(least(o.cold), median(o.cold)).c_str(),
                pair(least(sc), median(sc)).c_str(), rc.c_str(), pair(least(o.warm), median(o.warm)).c_str(),
                pair(least(sw), median(sw)).c_str(), rw.c_str(), flag.c_str());
  }

  long rows_;
  std::map<std::string, Times>& t_;
  double memory_;
  std::vector<std::string> missed_;
};

// ---- The run ----

struct Options {
  int passes = 3;  // fresh processes per work
  int reps = 3;    // warm repetitions in each (fewer for slow works)
  std::vector<std::string> only;  // texts one of which a work's name holds (none: every work)
  bool diskCold = false;  // the cold pass read from the disk
  bool syscalls = false;  // every system call counted
};

Options options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--benchmark_min_time=", 0) == 0) {
      // The smoke run of the build: one process per work, one warm repetition.
      if (std::atof(a.c_str() + 21) < 0.1) o.passes = o.reps = 1;
    } else if (a.rfind("--passes=", 0) == 0) {
      o.passes = std::max(1, std::atoi(a.c_str() + 9));
    } else if (a.rfind("--reps=", 0) == 0) {
      o.reps = std::max(1, std::atoi(a.c_str() + 7));
    } else if (a.rfind("--only=", 0) == 0) {
      std::stringstream in(a.substr(7));
      for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) o.only.push_back(part);
    } else if (a == kDiskCold) {
      o.diskCold = true;
    } else if (a == kSyscalls) {
      o.syscalls = true;
    } else {
      fail("unknown argument " + a);
    }
  }
  return o;
}

void runSize(long rows, const Options& o) {
  const std::string loadBefore = loadAverage();
  std::printf("\n== %ld hunters (load average %s)\n", rows, loadBefore.c_str());
  std::fflush(stdout);
  Size& s = size(rows);
  {
    vivuz::ScopedScriptedServices quiet;
    prepare(s);
    prepareRegister(s);
  }
  std::map<std::string, Times> t;
  // The read limits: read once, then timed.
  const std::vector<std::pair<std::string, std::vector<fs::path>>> limits = {
      {"read/dbf", {s.data->table}},
      {"read/dbf_ime", {s.data->table, s.data->folder / "B_IME.NTX"}},
      {"read/dbf_3", {s.data->table, s.data->folder / kIndexFiles[0], s.data->folder / kIndexFiles[1],
                      s.data->folder / kIndexFiles[2]}},
      {"read/startup_tables", s.startupTables()},
  };
  for (const auto& [name, files] : limits) {
    sequentialRead(files);
    for (int k = 0; k < std::max(3, o.reps); ++k) t[name].warm.push_back(sequentialRead(files));
    std::printf("%-46s warm %s\n", name.c_str(), pair(least(t[name].warm), median(t[name].warm)).c_str());
  }
  const std::string memory = runSelf({"bench_engine", kMemoryArg, s.startup().string()});
  for (const Work& w : works()) {
    if (!o.only.empty() && std::none_of(o.only.begin(), o.only.end(), [&](const std::string& part) {
          return w.name.find(part) != std::string::npos;
        }))
      continue;
    Times& times = t[w.name];
    const int reps = w.slow ? std::max(1, o.reps - 1) : o.reps;
    std::vector<std::string> args = {"bench_engine", "--child", std::to_string(rows), w.name, std::to_string(reps)};
    if (o.diskCold) args.push_back(kDiskCold);
    if (o.syscalls) args.push_back(kSyscalls);
    for (const char* p : {"chunk_rows", "screen"})
      if (param(p) > 0) args.push_back(std::string(p) + "=" + std::to_string(param(p)));
    const std::string load = loadAverage();
    for (int pass = 0; pass < o.passes; ++pass) {
      std::istringstream out(runSelf(args));
      for (std::string line; std::getline(out, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "info") {
          std::string name;
          long value = 0;
          in >> name >> value;
          param(name) = value;
        } else if (kind == "cold" || kind == "warm") {
          double sec = 0;
          in >> sec;
          (kind == "cold" ? times.cold : times.warm).push_back(sec);
        } else if (kind == "counts") {
          std::string pass, kv;
          in >> pass;
          auto& counts = pass == "cold" ? times.coldCounts : times.warmCounts;
          while (in >> kv)
            if (const size_t eq = kv.find('='); eq != std::string::npos)
              counts[kv.substr(0, eq)].push_back(std::atof(kv.c_str() + eq + 1));
        }
      }
    }
    std::printf("%-46s load %s  cold", w.name.c_str(), load.c_str());
    for (double c : times.cold) std::printf(" %s", ms(c).c_str());
    std::printf("   warm");
    for (double c : times.warm) std::printf(" %s", ms(c).c_str());
    std::printf("\n");
    std::fflush(stdout);
  }
  Summary(rows, t, std::atof(memory.c_str())).print(loadBefore, o.diskCold);
  printCounts(t, o.diskCold);
}

}  // namespace
}  // namespace bench::engine

int main(int argc, char** argv) {
  using namespace bench::engine;
  if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], kMemoryArg) == 0) {
    std::printf("%.2f\n", measureStartupMemory(argv[2]));
    return 0;
  }
  const Options o = options(argc, argv);
  for (long n : sizes()) runSize(n, o);
  std::printf("\nLoad average at the end: %s\n", loadAverage().c_str());
  dropWorkFolders();
  return 0;
}
