// The archive transfer of a full data folder (100,000 hunters, their fee and weapon rows, the
// five indexes, the branches, the work copies and the firm's file): a send into the archive
// folder and a receive back, each against `cp` of the same twelve files followed by `sync` of
// the copies, so both yardstick and transfer have the copies on disk when they end.
//
//   VIVUZ_BENCH_ROWS=100000 bench_archive
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/tables.h"
#include "maintenance/arhiva.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "support/engine_data.h"
#include "support/hunters.h"
#include "support/qt_main.h"
#include "testing/base/scripted_services.h"

extern char** environ;

namespace {

namespace db = vivuz::db;
namespace fs = std::filesystem;

// A program folder, a data folder of this process holding the twelve files, and the archive
// drive Q standing for a folder beside them.
struct Setup {
  fs::path root, program, data, drive, archive, cpTarget;
  std::vector<std::string> files;
  vivuz::ScriptedServices boxes;

  Setup() {
    const long hunters = bench::rowsFromEnv(100000);
    const fs::path base = bench::dataFolderWith(hunters, "archive");
    root = base.parent_path() / ("vivuz-bench-archive-run-" + std::to_string(::getpid()));
    program = root / "VIVUZ";
    data = root / "FIRME" / "FIRMA-01" / "2026";
    drive = root / "USB";
    archive = drive / "DIREDUDO_PRENOS";
    cpTarget = root / "CP";
    fs::remove_all(root);
    for (const auto& f : {program, data, drive, cpTarget}) fs::create_directories(f);
    for (const char* t : {"VIVUZ.DBF", "FINANS.DBF", "ORUZJE.DBF", "PODSEK.DBF"})
      bench::copyDurably(base / t, data / t);
    vivuz::installServices(&boxes);
    vivuz::setProgramFolder(program);
    db::setDataFolder(data);
    vivuz::VIVUZ_BAZA_PODATAKA();  // the work copies and the five indexes
    bench::check(vivuz::loadFirmData(), "XZeri.SYS");
    db::closeAll();
    setenv("VIVUZ_DRIVE_Q", drive.c_str(), 1);
    if (!vivuz::setSetting(vivuz::cfg::kArchiveDrive, "Q")) bench::fail("ZERI.INI");
    files = vivuz::ADBSPISAK();
    for (const auto& f : files)
      if (!vivuz::fileExistsNoCase(data / f)) bench::fail("no " + f + " in the data folder");
  }
  ~Setup() {
    vivuz::installServices(nullptr);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The run ended with the closing message "OK", not with an error box.
  void expectDone() {
    for (const auto& c : boxes.calls)
      if (c.kind == "error" || c.kind == "net") bench::fail("the transfer failed: " + c.text);
    boxes.calls.clear();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// cp of the twelve files from `from` into `to`, then sync of the copies.
void copyWithCp(const fs::path& from, const fs::path& to) {
  std::vector<std::string> cp = {"cp", "-f"}, sync = {"sync"};
  for (const auto& f : setup().files) {
    cp.push_back((from / f).string());
    sync.push_back((to / f).string());
  }
  cp.push_back(to.string());
  if (run(cp) != 0 || run(sync) != 0) bench::fail("cp or sync failed");
}

void BM_Send(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    vivuz::POSALJI_PODATKE_U_ARHIVU("CEODBF");
    s.expectDone();
  }
}

void BM_CpSend(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) copyWithCp(s.data, s.cpTarget);
}

void BM_Receive(benchmark::State& state) {
  Setup& s = setup();
  if (!fs::is_directory(s.archive)) {
    vivuz::POSALJI_PODATKE_U_ARHIVU("CEODBF");
    s.expectDone();
  }
  for (auto _ : state) {
    s.boxes.answers = {1};  // yes, the local files are replaced
    vivuz::PREUZMI_PODATKE_IZ_ARHIVE2("CEODBF");
    s.expectDone();
  }
}

void BM_CpReceive(benchmark::State& state) {
  Setup& s = setup();
  if (!fs::is_directory(s.archive)) {
    vivuz::POSALJI_PODATKE_U_ARHIVU("CEODBF");
    s.expectDone();
  }
  for (auto _ : state) copyWithCp(s.archive, s.cpTarget);
}

}  // namespace

BENCHMARK(BM_Send)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpSend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpReceive)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::runWithQt(argc, argv); }
