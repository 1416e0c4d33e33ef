/*
 * Builds tables under temporary names beside their target, renames them into place when finished
 * and sweeps up what dead processes left. An OwnFile claims and holds a name; makeOneRowTable
 * creates, fills and closes the table there, then putInPlace moves it. While path_ is set the
 * destructor erases the file, so clearing path_ is what marks it as placed. The sweep recognises
 * names through ownName, which must stay in step with the names the OwnFile constructor builds.
 */
#include "platform/maker/own_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <set>

#include "platform/base/files.h"
#include "platform/base/staged_copy.h"
#include "platform/base/text.h"

namespace vivuz {

namespace {

db::Result refused(const fs::path& target, int err) {
  return {db::Status::IoError, "Datoteka " + target.string() + " ne može da se upiše: " + systemReason(err)};
}

// A name an OwnFile gives: "<target>.<pid>-<n>.<mark>", or "<stem><pid>-<n>.<mark>" for the
// structure tables ("pomocna").
bool ownName(const std::string& name) {
  // Read from the end: in "VIVUZ.DBF.4711-2.nov" the mark is "nov", then come 2, the hyphen and
  // 4711, and the dot before 4711 makes it a match.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return false;
  for (std::size_t i = dot + 1; i < name.size(); ++i)
    if (!std::isalpha(static_cast<unsigned char>(name[i]))) return false;
  std::size_t i = dot;
  auto digitsBack = [&] {
    const std::size_t end = i;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
    return i < end;
  };
  if (!digitsBack() || i == 0 || name[i - 1] != '-') return false;
  --i;
  if (!digitsBack() || i == 0) return false;
  // Without that dot only the stem "pomocna" passes, in either case; files made with another stem
  // would never be swept.
  return name[i - 1] == '.' || upper(name.substr(0, i)) == "POMOCNA";
}

}  // namespace

OwnFile::OwnFile(const fs::path& target, const std::string& mark, const std::string& stem) {
  const std::string base = stem.empty() ? target.filename().string() + "." : stem;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path p = target.parent_path() / (base + tempClaim() + "." + mark);
    // Held before it exists: a sweep never meets the file without its hold.
    db::Result held = hold_.hold(p);
    // Someone else holds this name, so the next claim is tried; any other failure to hold ends the
    // attempts.
    if (held.status == db::Status::InUse) continue;
    if (!held) {
      result_ = {held.status, withRealName(held.message, p, target)};
      return;
    }
    // O_EXCL makes an existing file fail with EEXIST instead of being reused, and the loop then
    // moves on to another name.
    int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // It is to become `target`: it serves whoever the file it replaces, or its folder, serves.
      const std::optional<Ownership> as = ownershipToReplace(resolveNoCase(target));
      if (std::string why; as) (void)giveOwnership(fd, *as, target, &why, nullptr);
      ::close(fd);
      path_ = p;
      return;
    }
    // Saved first, since releasing the hold may change errno.
    const int e = errno;
    hold_.release();
    if (e != EEXIST) {
      result_ = refused(target, e);
      return;
    }
  }
  result_ = refused(target, EEXIST);
}

OwnFile::~OwnFile() {
  // Erased while still held, so no sweep works on the same file at the same time.
  if (!path_.empty()) db::eraseTable(path_);
  hold_.release();
}

void OwnFile::placed() {
  path_.clear();
  hold_.release();
}

db::Result OwnFile::putInPlace(const fs::path& target, bool replace, bool* placed) {
  bool in = false;
  db::Result r = vivuz::putInPlace(path_, target, replace, &in);
  // Also when the result is ok but another table was already there, path_ stays set and the
  // destructor erases ours.
  if (in) this->placed();
  if (placed) *placed = in;
  return r;
}

void sweepTemporaries(const fs::path& folder) {
  std::error_code ec;
  std::set<std::string> own;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // A journal left of one (its table renamed into place, or never made).
    if (name.size() > 5 && name[0] == '.' && name.ends_with(".jrn")) name = name.substr(1, name.size() - 5);
    if (ownName(name)) own.insert(name);
  }
  // Erasing waits until the listing is done, and the set joins a table and its journal into one
  // name.
  for (const std::string& name : own)
    if (!db::tableHeld(folder / name)) db::eraseTable(folder / name);
  db::removeLeftovers(folder);
  sweepWrittenTemporaries(folder);
  sweepStagedCopies(folder);
}

db::Result putInPlace(const fs::path& made, const fs::path& target, bool replace, bool* placed) {
  if (placed) *placed = false;
  if (replace) {
    if (::rename(made.c_str(), target.c_str()) != 0) return refused(target, errno);
    syncFolder(target.parent_path());
  } else if (const int e = placeNewFile(made, target); e != 0) {
    // A table that another workstation made meanwhile stays.
    return e == EEXIST ? db::Result::ok() : refused(target, e);
  }
  // An ok result alone does not mean the file went in: callers must look at `placed`.
  if (placed) *placed = true;
  return db::Result::ok();
}

db::Result makeOneRowTable(const fs::path& target, const std::vector<db::FieldDef>& fields, const std::string& alias,
                           const std::function<db::Result(db::WorkArea&)>& fill, bool* placed, NewFileMode mode) {
  if (placed) *placed = false;
  OwnFile made(target, "nov");
  db::Result r = made.result();
  if (r) r = db::createTable(made.path(), fields);
  if (std::string why; r && mode == NewFileMode::Private && !giveNewFileMode(made.path(), mode, &why))
    r = {db::Status::IoError, why};
  if (r) {
    const int before = db::selected();
    db::OpenOptions opt;
    opt.alias = alias;
    opt.mode = db::OpenMode::Exclusive;
    r = db::use(made.path(), opt);
    if (r) {
      db::WorkArea* a = db::current();
      r = a->appendBlank();
      if (r) r = fill(*a);
      if (r) r = a->commit();
      db::closeArea(alias);
    }
    db::select(before);
  }
  // Copied now because a successful putInPlace clears the path.
  const fs::path temp = made.path();
  if (r) r = made.putInPlace(target, false, placed);
  if (!r) r.message = withRealName(r.message, temp, target);
  return r;
}

}  // namespace vivuz
