// The maintenance window's heavy work on a full data folder (100,000 hunters, 300,000 fee rows,
// 200,000 weapon rows, with their indexes): the register purge and the period purge (one year
// of three, a third of the fee rows), each from its question to its closing message; and the
// compression program q_zip on that folder against the `zip` command on the same files in the
// same run (the counter "ratio" is q_zip's time over zip's).
//
//   VIVUZ_BENCH_ROWS=100000 bench_maintenance       (hunters; fee rows are three times as many)
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "data/tables.h"
#include "maintenance/brisanje.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "support/engine_data.h"
#include "support/hunters.h"
#include "support/qt_main.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

extern char** environ;

namespace {

namespace db = vivuz::db;
namespace fs = std::filesystem;
using bench::fail;

long hunters() { return bench::rowsFromEnv(100000); }

// The generated folder with its five indexes.
fs::path base() {
  static const fs::path f = [] {
    fs::path folder = bench::dataFolderWith(hunters(), "maintenance");
    if (!vivuz::fileExistsNoCase(folder / "O_KARTON.NTX")) {
      vivuz::ScopedScriptedServices quiet;
      db::setDataFolder(folder);
      if (!vivuz::INDEKSI()) fail("INDEKSI");
      db::closeAll();
    }
    return folder;
  }();
  return f;
}

// A data folder of this process, filled anew from the generated one before each purge.
struct Work {
  fs::path path = fs::temp_directory_path() / ("vivuz-bench-maintenance-work-" + std::to_string(::getpid()));
  fs::path program = path.string() + "-program";
  Work() { fs::create_directories(program); }
  ~Work() {
    db::closeAll();
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::remove_all(program, ec);
  }
  void refill() {
    db::closeAll();
    fs::remove_all(path);
    fs::create_directories(path);
    for (const auto& e : fs::directory_iterator(base()))
      if (e.is_regular_file() && e.path().filename() != "READY") bench::copyDurably(e.path(), path / e.path().filename());
    for (const char* copy : {"FINANS0.DBF", "ORUZJE0.DBF"}) {
      std::vector<db::FieldDef> fields;
      db::readStructure(path / (std::string(copy).substr(0, 6) + ".DBF"), fields);
      db::createTable(path / copy, fields);
    }
    db::setDataFolder(path);
    vivuz::setProgramFolder(program);
  }
};

// Answers the typed confirmation (and the year box, when given) of one purge.
void answer(vivuz::gui::test::Driver& driver, const std::string& year) {
  auto typed = [](std::string text) {
    return [text](vivuz::gui::test::Window& w) {
      w.type(0, text);
      w.key(vivuz::gui::key::Enter);
    };
  };
  driver.onWindow("Zamolnik", typed("Zamolnik"));
  if (!year.empty()) driver.onWindow("GODINA", typed(year));
}

void runPurge(benchmark::State& state, bool (*purge)(), const std::string& year) {
  Work work;
  for (auto _ : state) {
    state.PauseTiming();
    work.refill();
    vivuz::ScopedScriptedServices boxes;
    boxes->answers = {1, 1};
    vivuz::gui::test::Driver driver;
    answer(driver, year);
    state.ResumeTiming();
    if (!purge()) fail("the purge did not run to its closing message");
    state.PauseTiming();
    if (!driver.finished()) fail(driver.report().c_str());
    state.ResumeTiming();
  }
  state.counters["hunters"] = static_cast<double>(hunters());
  state.counters["fee_rows"] = static_cast<double>(3 * hunters());
}

void BM_RegisterPurge(benchmark::State& state) { runPurge(state, vivuz::BRISANJE_REGISTRA, ""); }
void BM_PeriodPurge(benchmark::State& state) { runPurge(state, vivuz::BRISANJE_PERIODA, "2025"); }

// Runs a program with an argument list and waits; its exit code.
int spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_QZipAgainstZip(benchmark::State& state) {
  const fs::path folder = base();
  const fs::path qzip = fs::path(vivuz::executableFolder()).parent_path() / "q_zip";
  const fs::path out = fs::temp_directory_path() / ("vivuz-bench-zip-" + std::to_string(::getpid()));
  fs::create_directories(out);
  std::vector<std::string> zipArgs = {"zip", "-q", "-j", (out / "zip.zip").string()};
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) {
      zipArgs.push_back(e.path().string());
      bytes += e.file_size();
    }
  double qTotal = 0, zTotal = 0;
  for (auto _ : state) {
    fs::remove(out / "q_zip.zip");
    fs::remove(out / "zip.zip");
    const double q = seconds([&] {
      if (spawn({qzip.string(), folder.string(), (out / "q_zip.zip").string()}) != 0) fail("q_zip");
    });
    const double z = seconds([&] {
      if (spawn(zipArgs) != 0) fail("zip");
    });
    state.SetIterationTime(q);
    qTotal += q;
    zTotal += z;
  }
  state.counters["zip_s"] = zTotal / static_cast<double>(state.iterations());
  state.counters["ratio"] = qTotal / zTotal;
  state.counters["folder_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["q_zip_MB"] = static_cast<double>(fs::file_size(out / "q_zip.zip")) / 1e6;
  state.counters["zip_MB"] = static_cast<double>(fs::file_size(out / "zip.zip")) / 1e6;
  std::error_code ec;
  fs::remove_all(out, ec);
}

}  // namespace

BENCHMARK(BM_RegisterPurge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodPurge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QZipAgainstZip)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) { return bench::runWithQt(argc, argv); }
