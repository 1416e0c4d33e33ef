#pragma once
// Work of the tests of changes cut short done in child processes: a child that does one thing
// and is killed at its N-th write, the writes a thing makes, the files of a folder kept and
// put back, and the two small changes of shared use the tests cut (row 5 edited, one row
// appended) with the states they leave.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "crash_fixture.h"
#include "platform/db/os_file.h"
#include "testing/base/scripted_services.h"

namespace dbtest {

namespace detail = vivuz::db::detail;

inline std::map<std::string, std::string> filesOf(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) out[e.path().filename().string()] = readFile(e.path());
  return out;
}

inline void putFiles(const fs::path& folder, const std::map<std::string, std::string>& files) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) writeFile(folder / name, bytes);
}

// How a child ended.
struct ChildEnd {
  bool killed = false;  // by SIGKILL (the write fault)
  int signal = 0;       // any other signal that ended it
  int code = -1;        // its exit code when it exited
  std::string said;     // what it wrote to its pipe
  std::string how() const {
    if (killed) return "killed at the write chosen";
    if (signal) return "ended by signal " + std::to_string(signal);
    return "exited with " + std::to_string(code) + (said.empty() ? "" : " (" + said + ")");
  }
};

// Runs `fn` in a child process with the data folder `folder`; its return value is the exit
// code (99 when it threw), and what it puts in `say` comes back in `said`.
inline ChildEnd inChild(const fs::path& folder, const std::function<int(std::string& say)>& fn) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    db::setDataFolder(folder);
    std::string say;
    int code = 99;
    // Nothing thrown may leave the child: it would go on with the tests of its parent.
    try {
      code = fn(say);
    } catch (const std::exception& e) {
      say = std::string("threw ") + e.what();
    } catch (...) {
      say = "threw";
    }
    for (size_t done = 0; done < say.size();) {
      const ssize_t w = ::write(out[1], say.data() + done, say.size() - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    ::_exit(code);
  }
  ::close(out[1]);
  ChildEnd end;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) end.said.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) {
    end.killed = WTERMSIG(status) == SIGKILL;
    end.signal = end.killed ? 0 : WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    end.code = WEXITSTATUS(status);
  }
  return end;
}

// Runs `op` on the tables of `folder` in a child killed at its `step`-th write (1 = the first;
// counted from the end when negative: -1 is the last); true when it was killed there (false:
// the operation ended before).
inline bool cutAt(const fs::path& folder, long step, const std::function<bool()>& op);

// The writes (and truncates and renames) `op` makes on the tables of `folder`, tried in a
// child on a copy of the folder; -1 when the operation failed.
inline long writesOf(const fs::path& folder, const std::function<bool()>& op) {
  const fs::path trial = folder.parent_path() / (folder.filename().string() + "-proba");
  fs::remove_all(trial);
  fs::copy(folder, trial);
  ChildEnd e = inChild(trial, [&](std::string& say) {
    const long from = detail::writeSteps();
    const bool ok = op();
    say = std::to_string(detail::writeSteps() - from);
    db::closeAll();
    return ok ? 0 : 1;
  });
  fs::remove_all(trial);
  return e.code == 0 ? std::stol(e.said) : -1;
}

inline bool cutAt(const fs::path& folder, long step, const std::function<bool()>& op) {
  if (step < 0) step += writesOf(folder, op) + 1;
  return inChild(folder, [&](std::string&) {
           detail::setWriteFault(detail::WriteFault::Kill, step);
           op();
           return 0;
         }).killed;
}

// 1 .. n, or (when that is more than `most`) `most` of them spread evenly, the first two and
// the last two among them.
inline std::vector<long> spread(long n, long most) {
  std::vector<long> out;
  if (n <= most || most < 4) {
    for (long i = 1; i <= n; ++i) out.push_back(i);
    return out;
  }
  for (long i = 0; i < most; ++i) out.push_back(1 + i * (n - 1) / (most - 1));
  out[1] = std::max(out[1], 2L);
  out[out.size() - 2] = std::min(out[out.size() - 2], n - 1);
  return out;
}

// The rows of a show() line, each "N:card|name|branch" (a name holds no colon).
inline std::vector<std::string> shownRows(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t p = 0; p < s.size(); ++p) {
    if (s[p] != ':' || p == 0 || !std::isdigit(static_cast<unsigned char>(s[p - 1]))) continue;
    size_t d = p;
    while (d > 0 && std::isdigit(static_cast<unsigned char>(s[d - 1]))) --d;
    if (d > 0 && s[d - 1] != ' ') continue;
    if (d > from) out.push_back(s.substr(from, d - from));
    from = d;
  }
  if (from < s.size()) out.push_back(s.substr(from));
  return out;
}

// A fault of checkWhole told in few words: for rows of neither state, the rows from the first
// one that differs from the rows of the start.
inline std::string briefly(const std::string& fault) {
  const std::string lead = "rows of neither state: ";
  if (fault.rfind(lead, 0) != 0) return fault.size() > 600 ? fault.substr(0, 600) + "..." : fault;
  const std::vector<std::string> now = shownRows(fault.substr(lead.size())), start = shownRows(show(startRows()));
  size_t same = 0;
  while (same < now.size() && same < start.size() && now[same] == start[same]) ++same;
  std::string rest;
  for (size_t i = same; i < now.size() && rest.size() < 500; ++i) rest += now[i];
  return "rows of neither state: " + std::to_string(now.size()) + " rows, the first " + std::to_string(same) +
         " as at the start, then: " + (rest.empty() ? "(none)" : rest);
}

// The error boxes shown, each "title | text"; "" when none.
inline std::string errorBoxes(vivuz::ScriptedServices& s) {
  std::string out;
  for (const auto& c : s.calls)
    if (c.kind == "error") out += (out.empty() ? "" : "; ") + c.title + " | " + c.text;
  return out;
}

// Row 5's card, name and branch changed in shared use.
inline bool replaceFifth() {
  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  if (!w || !w->goTo(5) || !w->rlock() || !w->put("KARTON", std::string("1001")) ||
      !w->put("IME", std::string("Promenjen")) || !w->put("POD", std::string("08")))
    return false;
  w->unlock();
  return w->lastResult().isOk();
}
inline State replacedFifth() {
  State s = startRows();
  s[4].karton = "1001";
  s[4].ime = pad("Promenjen", 30);
  s[4].pod = "08";
  return s;
}

// One row (card 1777) appended in shared use.
inline bool appendOne() {
  db::WorkArea* w = openHunters(db::OpenMode::Shared, true, "CUT");
  if (!w || !w->appendBlank() || !w->put("KARTON", std::string("1777"))) return false;
  w->unlock();
  return w->lastResult().isOk();
}
inline Row appendedOne() { return {"1777", pad("", 30), "  ", "  ", false}; }

}  // namespace dbtest
