#pragma once
// A program folder with a data folder for the built-in user variant: the seed passwords set
// in ZERI.INI, cheap password hashes, a fixed clock and scripted boxes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/crypto/passwords.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "support/bytes.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "ui/viewer.h"
#include "users/korisnici.h"
#include "users/lozinke.h"

namespace builtin {

namespace fs = std::filesystem;
using namespace vivuz;

inline const std::string kPassword1 = "Prvi-1";
inline const std::string kPassword2 = "Vlasnik-2";
inline const std::string kPassword3 = "Ostali-3";

class BuiltInUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    db::closeAll();
    fs::create_directories(data);
    db::setDataFolder(data);
    previous = fs::current_path();
    fs::current_path(data);
    setProgramFolder(dir.path());
    setUserHashCost(HashCost::minimal());
    setFixedClock(DateTime{Date::fromYmd(2026, 3, 14), 8, 0, 0});
    KORISNIK = 0;
    KORISNIKIME = "*";
    KORISNIKSTATUS = "1";
    writeSettings({{"CFG_LOZINKA_1", kPassword1}, {"CFG_LOZINKA_2", kPassword2}, {"CFG_LOZINKA_3", kPassword3}});
  }
  void TearDown() override {
    db::closeAll();
    fs::current_path(previous);
    setProgramFolder({});
    setUserHashCost(std::nullopt);
    setFixedClock(std::nullopt);
    setUserCreateHook({});
    setViewerHook({});
  }

  // ZERI.INI of the program folder with these keys in [Lozinke].
  void writeSettings(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::ofstream out(dir.path() / "ZERI.INI", std::ios::trunc);
    out << "[Lozinke]\n";
    for (const auto& [k, v] : keys) out << k << "=" << v << "\n";
  }

  fs::path cfg() const { return dir.path() / "USER.CFG"; }
  fs::path pwh() const { return dir.path() / "USER.PWH"; }
  fs::path log() const { return dir.path() / "USER.LOG"; }

  // A field of one row, read as another program would (the table opened shared).
  db::Value field(long rec, const std::string& name) {
    const int before = db::selected();
    db::OpenOptions opt;
    opt.alias = "PROVERA";
    opt.mode = db::OpenMode::Shared;
    db::Result r = db::use(cfg(), opt);
    EXPECT_TRUE(r) << r.message;
    if (!r) return std::string();
    db::WorkArea* a = db::current();
    a->goTo(rec);
    db::Value v = a->get(name);
    db::closeArea("PROVERA");
    db::select(before);
    return v;
  }
  std::string text(long rec, const std::string& name) { return std::get<std::string>(field(rec, name)); }
  // Writes a field of one row as an earlier program would have.
  void putField(long rec, const std::string& name, const db::Value& v) {
    db::OpenOptions opt;
    opt.alias = "PROVERA";
    opt.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(cfg(), opt));
    db::WorkArea* a = db::current();
    a->goTo(rec);
    ASSERT_TRUE(a->put(name, v));
    db::closeArea("PROVERA");
  }
  std::map<long, std::string> hashes() {
    std::map<long, std::string> h;
    std::string error;
    EXPECT_TRUE(readPasswordHashes(pwh(), h, &error)) << error;
    return h;
  }

  TempDir dir;
  fs::path data = dir.path() / "FIRME" / "FIRMA-01" / "2026";
  fs::path previous;
  ScopedScriptedServices boxes;
};

// Runs `work` in `n` child processes that start together; each child's exit code is what
// `work` returns. `meanwhile` runs in this process while they work. Returns the exit codes
// (-1 for a child that did not end normally).
inline std::vector<int> inChildren(int n, const std::function<int(int)>& work,
                                   const std::function<void()>& meanwhile = {}) {
  int go[2];
  if (::pipe(go) != 0) return {};
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      ::alarm(30);  // a child that hangs ends all the same
      char c;
      (void)!::read(go[0], &c, 1);  // until the parent lets every child go at once
      ::_exit(work(i));
    }
    pids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  if (meanwhile) meanwhile();
  std::vector<int> codes;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

}  // namespace builtin
