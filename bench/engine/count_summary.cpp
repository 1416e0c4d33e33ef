// The counts in the engine benchmark's summary (see bench/engine.cpp): the median of each
// count per work and pass, and per change for the works that change rows one by one (per row
// for those that append in bulk), ours beside SQLite's with its rollback journal and its WAL.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "engine/parts.h"

namespace bench::engine {

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The median of a count in a pass (-1: not counted).
double count(const std::map<std::string, std::vector<double>>& counts, const char* name) {
  auto it = counts.find(name);
  return it == counts.end() ? -1 : median(it->second);
}

std::string bytes(double b) {
  if (b < 0) return "-";
  char out[32];
  if (b < 1024) std::snprintf(out, sizeof out, "%.0f B", b);
  else if (b < 1024 * 1024) std::snprintf(out, sizeof out, "%.1f KiB", b / 1024);
  else if (b < 1024.0 * 1024 * 1024) std::snprintf(out, sizeof out, "%.1f MiB", b / (1024 * 1024));
  else std::snprintf(out, sizeof out, "%.2f GiB", b / (1024.0 * 1024 * 1024));
  return out;
}

std::string number(double v, const char* format = "%.0f") {
  if (v < 0) return "-";
  char out[32];
  std::snprintf(out, sizeof out, format, v);
  return out;
}

// Of `v` per `n` (n > 0).
double per(double v, double n) { return v < 0 || n <= 0 ? -1 : v / n; }

const char* kPasses[] = {"cold", "warm"};

const std::map<std::string, std::vector<double>>& countsOf(const Times& t, const std::string& pass) {
  return pass == "cold" ? t.coldCounts : t.warmCounts;
}
const std::vector<double>& timesOf(const Times& t, const std::string& pass) { return pass == "cold" ? t.cold : t.warm; }

// Whether any work's repetitions counted `name`.
bool counted(const std::map<std::string, Times>& t, const char* name) {
  for (const auto& [w, times] : t)
    if (times.coldCounts.count(name) || times.warmCounts.count(name)) return true;
  return false;
}

using Counted = std::map<std::string, std::vector<double>>;

// A table's columns: a heading and the cell of one work's pass, each `width` wide.
struct Column {
  const char* heading;
  int width;
  std::function<std::string(const Times&, const Counted&, const char* pass)> cell;
};

void row(const std::string& work, const std::string& pass, const std::vector<Column>& cols,
         const std::function<std::string(const Column&)>& text) {
  std::printf("%-40s %-4s", work.c_str(), pass.c_str());
  for (const Column& c : cols) std::printf(" %*s", c.width, text(c).c_str());
  std::printf("\n");
}

// A row for each pass of each work of `groups` that counted `unit` ("": any), the heading
// before the first, a blank line between groups of more than one work.
void table(const std::map<std::string, Times>& t, const std::vector<std::vector<std::string>>& groups, const char* unit,
           const std::string& title, const std::vector<Column>& cols) {
  bool headed = false, gap = false;
  for (const auto& group : groups) {
    bool any = false;
    for (const std::string& name : group) {
      auto it = t.find(name);
      if (it == t.end()) continue;
      for (const char* pass : kPasses) {
        const auto& c = countsOf(it->second, pass);
        if (c.empty() || (*unit && count(c, unit) <= 0)) continue;
        if (!headed) {
          std::printf("\n%s", title.c_str());
          row("work", "pass", cols, [](const Column& col) { return std::string(col.heading); });
          headed = true;
        }
        if (gap) std::printf("\n");
        gap = false;
        any = true;
        row(name, pass, cols, [&](const Column& col) { return col.cell(it->second, c, pass); });
      }
    }
    gap = gap || (any && group.size() > 1);
  }
}

// A count's median in a pass, as bytes or as a number (`format`), or per change (per row).
Column bytesOf(const char* heading, const char* name, const char* unit = "") {
  return {heading, 10, [=](const Times&, const Counted& c, const char*) {
            return bytes(*unit ? per(count(c, name), count(c, unit)) : count(c, name));
          }};
}
Column numberOf(const char* heading, const char* name, int width, const char* unit = "",
                const char* format = "%.0f", double scale = 1) {
  return {heading, width, [=](const Times&, const Counted& c, const char*) {
            const double v = count(c, name) < 0 ? -1 : count(c, name) * scale;
            return number(*unit ? per(v, count(c, unit)) : v, format);
          }};
}
// The median time of the pass, per change (per row) when `unit` is given.
Column timeOf(const char* heading, const char* unit, const char* format, double scale) {
  return {heading, 10, [=](const Times& t, const Counted& c, const char* pass) {
            const double v = median(timesOf(t, pass)) * scale;
            return number(*unit ? per(v, count(c, unit)) : v, format);
          }};
}

// Ours, then SQLite's with its rollback journal and with its WAL, doing the same.
const std::vector<std::vector<std::string>> kPerChange = {
    {"ours/append_shared", "sqlite/insert_per_change", "sqlite/insert_per_change_wal"},
    {"ours/change_IME_shared", "sqlite/update_per_change", "sqlite/update_per_change_wal"},
};
const std::vector<std::vector<std::string>> kPerRow = {
    {"ours/bulk_append_shared", "ours/bulk_append_exclusive", "sqlite/bulk_insert", "sqlite/bulk_insert_per_chunk",
     "sqlite_big/bulk_insert", "sqlite_big/bulk_insert_per_chunk"},
};

// The works that count `unit` ("changes", "rows") in the groups given, then any other.
std::vector<std::vector<std::string>> grouped(const std::map<std::string, Times>& t, const char* unit,
                                              std::vector<std::vector<std::string>> groups) {
  std::set<std::string> named;
  for (const auto& g : groups) named.insert(g.begin(), g.end());
  for (const Work& w : works())
    if (auto it = t.find(w.name); it != t.end() && !named.count(w.name) && it->second.coldCounts.count(unit))
      groups.push_back({w.name});
  return groups;
}

// Paging by name from the disk: the bytes each engine read in the cold pass of the same
// screens, in KiB (exactly, for the aim), ours against SQLite with its default cache.
void screenBytes(const std::map<std::string, Times>& t) {
  const std::pair<const char*, const char*> pairs[] = {{"ours/page_down_IME", "sqlite/page_down_ime"},
                                                       {"ours/register_page_down", "sqlite/register_page_down"}};
  bool headed = false;
  for (const auto& [ours, theirs] : pairs) {
    auto a = t.find(ours), b = t.find(theirs);
    if (a == t.end() || b == t.end()) continue;
    const double x = count(a->second.coldCounts, "read_bytes"), y = count(b->second.coldCounts, "read_bytes");
    if (x < 0 || y < 0) continue;
    if (!headed) {
      std::printf("\nRead from the disk by %d screens after opening, disk-cold (median of the passes), against\n"
                  "SQLite with its default cache (aim: no more).\n"
                  "%-40s %12s %12s %12s %12s\n",
                  screens(), "work", "ours KiB", "SQLite KiB", "ours/screen", "SQLite/scr.");
      headed = true;
    }
    std::printf("%-40s %12.0f %12.0f %12.1f %12.1f %s\n", ours, x / 1024, y / 1024, x / 1024 / screens(),
                y / 1024 / screens(), x <= y ? "met" : "MISSED");
  }
}

}  // namespace

void printCounts(const std::map<std::string, Times>& t, bool diskCold) {
  const bool syscalls = counted(t, "syscalls"), syncCalls = counted(t, "sync_calls");
  std::vector<std::vector<std::string>> all;
  for (const Work& w : works()) all.push_back({w.name});
  std::vector<Column> cols = {
      numberOf("span ms", "span", 9, "", "%.3f", 1000),
      numberOf("cpu ms", "cpu", 9, "", "%.3f", 1000),
      bytesOf("read", "read_bytes"),
      bytesOf("dirtied", "write_bytes"),
      bytesOf("rchar", "rchar"),
      bytesOf("wchar", "wchar"),
      numberOf("rcalls", "read_calls", 7),
      numberOf("wcalls", "write_calls", 7),
      bytesOf("disk read", "disk_read"),
      bytesOf("disk wrote", "disk_written"),
      numberOf("syncs", "syncs", 6),
      numberOf("folders", "folder_syncs", 7),
      numberOf("rounds", "sync_rounds", 6),
  };
  if (syscalls) cols.push_back(numberOf("syscalls", "syscalls", 9));
  if (syncCalls) cols.push_back(numberOf("fsyncs", "sync_calls", 7));
  if (diskCold) cols.push_back(bytesOf("cached", "cached"));
  table(t, all, "",
        std::string("Counts in the timed part (span: the whole of it), median of each pass. read: bytes read from the\n"
                    "storage layer; dirtied: bytes of cached file pages dirtied (whole folios: more than reaches the\n"
                    "disk where they are large); rchar/wchar: bytes through read and write calls, rcalls/wcalls of\n"
                    "them; disk: the disk under the work folder, every process; syncs of files and folders, sync\n"
                    "rounds; CPU, user and system.") +
            (syscalls ? "\nsyscalls: every system call of the process." : "") +
            (syncCalls ? " fsyncs: its fsync and fdatasync calls (a sync sent through a ring is none)." : "") +
            (diskCold ? "\nCold: the work's files dropped from the system's cache first; cached: bytes of them left there." : "") +
            "\n",
        cols);

  std::vector<Column> change = {
      timeOf("ms/change", "changes", "%.3f", 1000),
      numberOf("syncs/ch", "syncs", 9, "changes", "%.2f"),
      numberOf("rounds/ch", "sync_rounds", 9, "changes", "%.2f"),
      numberOf("folders/ch", "folder_syncs", 10, "changes", "%.2f"),
      bytesOf("wrote/ch", "wchar", "changes"),
      bytesOf("dirtied/ch", "write_bytes", "changes"),
      bytesOf("disk/ch", "disk_written", "changes"),
      numberOf("cpu ms/ch", "cpu", 9, "changes", "%.3f", 1000),
  };
  if (syscalls) change.push_back(numberOf("calls/ch", "syscalls", 9, "changes", "%.1f"));
  if (syncCalls) change.push_back(numberOf("fsyncs/ch", "sync_calls", 9, "changes", "%.2f"));
  change.push_back(numberOf("syncs/close", "close_syncs", 11));
  change.push_back(numberOf("rounds/close", "close_rounds", 12));
  table(t, grouped(t, "changes", kPerChange), "changes",
        std::string("Per change made one by one (ch), median of each pass: time; syncs of files, sync rounds, syncs of\n"
                    "folders; bytes through write calls (wrote), of file pages dirtied, written to the disk (every process);\n"
                    "after them the syncs and sync rounds of the close of the table (ours: the files its journal\n"
                    "names made durable before the journal goes).\n") +
            (syncCalls ? "" : "SQLite's file layer may sync the folder of a journal it has just made inside the journal's first\n"
                              "sync, unseen without --syscalls.\n"),
        change);

  const std::vector<Column> perRow = {
      numberOf("rows", "rows", 8),
      timeOf("us/row", "rows", "%.2f", 1e6),
      bytesOf("wrote/row", "wchar", "rows"),
      bytesOf("dirtied/row", "write_bytes", "rows"),
      bytesOf("disk/row", "disk_written", "rows"),
      numberOf("cpu us/row", "cpu", 10, "rows", "%.2f", 1e6),
      numberOf("syncs", "syncs", 6),
      numberOf("rounds", "sync_rounds", 6),
  };
  table(t, grouped(t, "rows", kPerRow), "rows",
        "Per row appended in bulk, median of each pass: time; bytes through write calls (wrote), of file pages\n"
        "dirtied, written to the disk (every process); CPU; the syncs and sync rounds of the whole append.\n",
        perRow);
  if (diskCold) screenBytes(t);
  std::fflush(stdout);
}

}  // namespace bench::engine
