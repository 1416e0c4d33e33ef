#include "data/making.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <set>

#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"

namespace vivuz {

namespace {

std::atomic<unsigned> claims{0};

std::set<std::string>*& toldAbout() {
  static std::set<std::string>* told = nullptr;
  return told;
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

db::Result refused(const fs::path& target, int err) {
  return {db::Status::IoError, "Datoteka " + target.string() + " ne može da se upiše: " + systemReason(err)};
}

}  // namespace

OwnFile::OwnFile(const fs::path& target, const std::string& mark, const std::string& stem) {
  const std::string base = stem.empty() ? target.filename().string() + "." : stem;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string claim = std::to_string(::getpid()) + "-" + std::to_string(claims++);
    fs::path p = target.parent_path() / (base + claim + "." + mark);
    int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      path_ = p;
      return;
    }
    if (errno != EEXIST) {
      result_ = refused(target, errno);
      return;
    }
  }
  result_ = refused(target, EEXIST);
}

OwnFile::~OwnFile() {
  if (!path_.empty()) db::eraseTable(path_);
}

db::Result putInPlace(const fs::path& made, const fs::path& target, bool replace, bool* placed) {
  if (placed) *placed = false;
  if (replace) {
    if (::rename(made.c_str(), target.c_str()) != 0) return refused(target, errno);
  } else if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return db::Result::ok();
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return refused(target, errno);
    // A file system without that kind of rename: a hard link fails the same way when the
    // name is taken.
    if (::link(made.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) return db::Result::ok();
      return refused(target, errno);
    }
    ::unlink(made.c_str());
  }
  syncFolder(target.parent_path());
  if (placed) *placed = true;
  return db::Result::ok();
}

db::Result underRealName(db::Result r, const fs::path& temp, const fs::path& real) {
  r.message = withRealName(std::move(r.message), temp, real);
  return r;
}

void reportTable(const db::Result& r, const std::string& table, const std::string& shown) {
  if (std::set<std::string>* told = toldAbout(); told && !told->insert(upper(table)).second) return;
  const std::string name = shown.empty() ? table : shown;
  if (r.status == db::Status::InUse) S_NET(name);
  else C_GRESKA(r.message, "Greška: " + name);
}

ReportOnce::ReportOnce() {
  if (toldAbout()) return;
  toldAbout() = new std::set<std::string>;
  outer_ = true;
}

ReportOnce::~ReportOnce() {
  if (!outer_) return;
  delete toldAbout();
  toldAbout() = nullptr;
}

}  // namespace vivuz
