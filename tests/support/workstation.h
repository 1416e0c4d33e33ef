#pragma once
// Another workstation: a child process that opens a table of the data folder and keeps it open
// until the object is destroyed, so the test process sees the table in use elsewhere.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/db/db.h"

class OtherWorkstation {
 public:
  // Opens `table` (in `folder`) exclusively, or shared; ready() tells whether it succeeded.
  OtherWorkstation(const std::filesystem::path& folder, const std::string& table, bool exclusive = true)
      : OtherWorkstation(folder, [table, exclusive] {
          vivuz::db::OpenOptions opt;
          opt.alias = "DRUGA";
          opt.mode = exclusive ? vivuz::db::OpenMode::Exclusive : vivuz::db::OpenMode::Shared;
          return vivuz::db::use(table, opt).isOk();
        }) {}

  // Runs `setUp` (open tables, take locks) in the other workstation's data folder `folder`;
  // ready() tells whether it succeeded. What it holds stays held until leave().
  OtherWorkstation(const std::filesystem::path& folder, const std::function<bool()>& setUp) {
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toParent[0]);
      ::close(toChild[1]);
      vivuz::db::setDataFolder(folder);
      char ok = setUp() ? 'Y' : 'N';
      (void)!::write(toParent[1], &ok, 1);
      char c;
      (void)!::read(toChild[0], &c, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    release_ = toChild[1];
    char ok = 'N';
    if (::read(toParent[0], &ok, 1) == 1) ready_ = ok == 'Y';
    ::close(toParent[0]);
  }
  ~OtherWorkstation() { leave(); }
  bool ready() const { return ready_; }
  // The other workstation closes its tables and ends.
  void leave() {
    if (pid_ <= 0) return;
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool ready_ = false;
};
