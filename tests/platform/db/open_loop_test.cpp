// Four workstations change and add rows (each closing and opening its table now and then, as
// cards do) while a fifth opens the table with its indexes in a loop: no change is refused, no
// open fails, and the table and its indexes are whole at the end.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "crash_fixture.h"
#include "platform/db/os_file.h"

namespace dbtest {
namespace {

namespace detail = vivuz::db::detail;

constexpr int kWriters = 4;
constexpr int kChanges = 150;

class OpenLoop : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(makeHunters(startRows()));
  }
  // Runs `work` in a child on this folder; what it reports goes to the log.
  pid_t station(const std::function<std::string()>& work) {
    pid_t pid = ::fork();
    if (pid == 0) {
      db::setDataFolder(dir.path());
      detail::setFileSyncs(false);  // the race is in the journal's life, not on the disk
      const std::string fault = work();
      if (!fault.empty()) std::ofstream(log(), std::ios::app) << fault << "\n";
      db::closeAll();
      ::_exit(fault.empty() ? 0 : 1);
    }
    return pid;
  }
  fs::path log() const { return dir.path().parent_path() / (dir.path().filename().string() + ".log"); }
};

TEST_F(OpenLoop, FourWritersAndAnOpenerInALoopNeverFailEachOther) {
  std::vector<pid_t> writers;
  for (int s = 0; s < kWriters; ++s) {
    writers.push_back(station([s]() -> std::string {
      db::WorkArea* w = nullptr;
      for (int i = 0; i < kChanges; ++i) {
        if (i % 10 == 0) {
          db::closeAll();
          if (!(w = openHunters(db::OpenMode::Shared))) return "station " + std::to_string(s) + ": open failed";
        }
        db::Result r;
        char card[8];
        std::snprintf(card, sizeof card, "%d%03d", 5 + s, i);
        if (i % 3 == 0) {
          r = w->appendBlank();
          if (r) r = w->put("KARTON", std::string(card));
          if (r) r = w->put("IME", "Stanica " + std::to_string(s));
        } else {
          // Rows of its own only: two stations on one row would be a lock, not a fault.
          const long row = 1 + s + kWriters * ((i * 7) % 50);
          r = w->goTo(row);
          if (r) r = w->rlock();
          if (r) r = w->put("IME", "Izmena " + std::string(card));
          if (r) r = w->put("POD", std::string(card).substr(2, 2));
        }
        if (r) {
          w->unlock();
          r = w->lastResult();
        }
        if (!r) return "station " + std::to_string(s) + ", change " + std::to_string(i) + ": " + r.message;
      }
      return "";
    }));
  }
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  pid_t opener = station([&]() -> std::string {
    ::close(stop[1]);
    for (int n = 0;; ++n) {
      pollfd p{stop[0], POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) return n > 0 ? "" : "the opener never ran";
      db::WorkArea* w = openHunters(db::OpenMode::Shared);
      if (!w) return "open " + std::to_string(n) + " failed";
      db::Result r = w->goTop();
      if (!r) return "open " + std::to_string(n) + ": " + r.message;
      db::closeAll();
    }
  });
  ::close(stop[0]);
  int failed = 0;
  for (pid_t p : writers) {
    int status = 0;
    ::waitpid(p, &status, 0);
    failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
  }
  ::close(stop[1]);
  int status = 0;
  ::waitpid(opener, &status, 0);
  failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
  const std::string faults = readFile(log());
  fs::remove(log());
  EXPECT_EQ(failed, 0) << faults;
  EXPECT_EQ(faults, "");

  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lastRec(), 218 + kWriters * ((kChanges + 2) / 3));
  db::closeAll();
  for (const Index& x : indexes()) {
    db::Result r = db::checkIndexRows(x.file, "VIVUZ");
    EXPECT_TRUE(r.isOk()) << r.message;
  }
  EXPECT_TRUE(db::checkTable("VIVUZ").isOk());
}

}  // namespace
}  // namespace dbtest
