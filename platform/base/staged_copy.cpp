#include "platform/base/staged_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <future>
#include <set>
#include <system_error>

#include "platform/base/files.h"
#include "platform/base/staged_record.h"

namespace vivuz {

namespace fs = std::filesystem;
using namespace staged;

namespace {

#ifdef VIVUZ_TEST_HOOKS
std::function<int(const fs::path&, long)>& faultHook() {
  static std::function<int(const fs::path&, long)> hook;
  return hook;
}
#endif

// This machine's name as it may stand in a file name.
const std::string& hostTag() {
  static const std::string tag = [] {
    char buf[256] = {};
    std::string h = ::gethostname(buf, sizeof buf - 1) == 0 ? buf : "host";
    std::string out;
    for (char c : h)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') out += c;
    if (out.empty()) out = "host";
    return out.substr(0, 32);
  }();
  return tag;
}

#ifdef VIVUZ_TEST_HOOKS
std::function<void(int)>& renameHook() {
  static std::function<void(int)> hook;
  return hook;
}
std::function<int(int)>& renameFaultHook() {
  static std::function<int(int)> hook;
  return hook;
}
std::function<int(const fs::path&)>& recordReadFaultHook() {
  static std::function<int(const fs::path&)> hook;
  return hook;
}
int& renamesSinceHook() {
  static int n = 0;
  return n;
}
#endif

bool present(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  void release() { fd_ = -1; }
  // Closes and tells whether the close succeeded.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

constexpr std::size_t kPiece = 8u << 20;

// Copies `size` bytes of `in` into `out`. 0, or the system's error and whether it came from
// reading.
int copyBytes(int in, int out, off_t size, const fs::path& target, bool& reading) {
  bool kernel = true;
  std::vector<char> buf;
  off_t done = 0;
  long piece = 0;
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - done, static_cast<off_t>(kPiece)));
    ++piece;
#ifdef VIVUZ_TEST_HOOKS
    if (faultHook())
      if (int e = faultHook()(target, piece)) {
        reading = e != ENOSPC && e != EDQUOT;
        return e;
      }
#else
    (void)target;
#endif
    std::size_t left = want;
    while (left > 0) {
      if (kernel) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, left, 0);
        if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
          kernel = false;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          reading = errno == EIO;
          return errno;
        }
        if (n == 0) {
          reading = true;
          return EIO;  // the source ended before its size
        }
        left -= static_cast<std::size_t>(n);
        continue;
      }
      if (buf.empty()) buf.resize(1u << 20);
      ssize_t r = ::read(in, buf.data(), std::min(left, buf.size()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        reading = true;
        return r < 0 ? errno : EIO;
      }
      std::size_t got = static_cast<std::size_t>(r), put = 0;
      while (put < got) {
        ssize_t w = ::write(out, buf.data() + put, got - put);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          reading = false;
          return errno;
        }
        put += static_cast<std::size_t>(w);
      }
      left -= got;
    }
    done += static_cast<off_t>(want);
  }
  return 0;
}

// One rename of a set: a file set aside, a copy put in place or a file put back.
bool renameIn(const fs::path& folder, const std::string& from, const std::string& to) {
#ifdef VIVUZ_TEST_HOOKS
  if (renameHook() || renameFaultHook()) {
    const int n = ++renamesSinceHook();
    if (renameHook()) renameHook()(n);
    if (renameFaultHook())
      if (const int e = renameFaultHook()(n)) {
        errno = e;
        return false;
      }
  }
#endif
  return ::rename((folder / from).c_str(), (folder / to).c_str()) == 0;
}

// What stands under a target's name now: nothing, the set's copy, the file the set replaces
// (each as the set recorded it, or written since), or another file (made after the set was
// recorded).
enum class AtTarget { Nothing, Copy, CopyChanged, Old, OldChanged, Other };
AtTarget atTarget(const fs::path& folder, const Entry& e) {
  if (!present(folder / e.target)) return AtTarget::Nothing;
  if (e.copy.empty() && e.old.empty()) {
    // A record of the first form: the names alone tell.
    if (!present(folder / e.temp)) return AtTarget::Copy;
    return !e.backup.empty() && !present(folder / e.backup) ? AtTarget::Old : AtTarget::Other;
  }
  const std::string id = fileIdOf(folder / e.target);
  if (id == e.copy) return AtTarget::Copy;
  if (id == e.old) return AtTarget::Old;
  // The same file, written since: its number in the folder stays.
  auto sameFile = [&id](const std::string& recorded) {
    return !recorded.empty() && id.substr(0, id.find(':')) == recorded.substr(0, recorded.find(':'));
  };
  if (sameFile(e.copy)) return AtTarget::CopyChanged;
  if (sameFile(e.old)) return AtTarget::OldChanged;
  return AtTarget::Other;
}

// One look at a set in its folder: the record (open, held), and the notes it holds.
struct Pass {
  fs::path folder;
  int record = -1;
  std::vector<Note> notes;
};

// Where a finish of the set kept aside what stood under `target` (the file the set replaces,
// changed after the cut, or one made since), while it is there; empty when nowhere.
std::string keptByFinish(const Pass& p, const std::string& target) {
  for (auto n = p.notes.rbegin(); n != p.notes.rend(); ++n)
    if (n->kind == 'Z' && n->target == target && present(p.folder / n->kept)) return n->kept;
  return {};
}

// The files the set's finishes and undos kept aside that are still under the names they were
// kept under: each name, and the name it is kept under.
std::vector<std::pair<std::string, std::string>> keptFiles(const Pass& p) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Note& n : p.notes) {
    const std::pair<std::string, std::string> kept{n.target, n.kept};
    if (n.kind != 'X' && present(p.folder / n.kept) && std::find(out.begin(), out.end(), kept) == out.end())
      out.push_back(kept);
  }
  return out;
}

// A copy that is neither in place nor waiting for its rename, or a file it replaced that is in
// no place of its own any more: the set cannot be finished.
bool copyGone(const Pass& p, const Entry& e) {
  if (present(p.folder / e.temp)) return false;
  if (!present(p.folder / e.target)) return true;
  return !e.backup.empty() && !present(p.folder / e.backup) && keptByFinish(p, e.target).empty();
}

// Keeps the file `name` (made or changed after the set was cut) under a name of its own beside
// it, "<name>.posle-prekida" (with "-2", "-3" ... when that is taken). The record notes it
// first (`kind`: 'Z' by a finish, 'P' by an undo), so whoever completes the set names it.
bool keepAside(Pass& p, const std::string& name, char kind, std::string* why) {
  std::string kept = name + ".posle-prekida";
  for (int n = 2; present(p.folder / kept); ++n) kept = name + ".posle-prekida-" + std::to_string(n);
  const bool noted = appendNote(p.record, {kind, name, kept});
  if (noted) p.notes.push_back({kind, name, kept});
  if (!noted || !renameIn(p.folder, name, kept)) {
    if (why) *why = "Fajl " + (p.folder / name).string() + " nije sačuvan: " + systemReason(errno, true);
    return false;
  }
  return true;
}

// Does the renames of the set that are not done yet. A file that stands where a copy goes and is
// not the one the set replaces is kept aside, never replaced. False, with `why`, at a rename
// that fails.
bool finishEntries(Pass& p, const std::vector<Entry>& entries, std::string* why) {
  const fs::path& folder = p.folder;
  auto refused = [&](const Entry& e) {
    if (why) *why = "Fajl " + (folder / e.target).string() + " nije zamenjen: " + systemReason(errno, true);
    return false;
  };
  for (const Entry& e : entries) {
    if (!present(folder / e.temp)) continue;  // in place already
    switch (atTarget(folder, e)) {
      case AtTarget::Nothing: break;
      case AtTarget::Old:
        if (!e.backup.empty() && !present(folder / e.backup)) {
          if (!renameIn(folder, e.target, e.backup)) return refused(e);
          break;
        }
        [[fallthrough]];
      case AtTarget::OldChanged:
      case AtTarget::Copy:
      case AtTarget::CopyChanged:
      case AtTarget::Other:
        if (!keepAside(p, e.target, 'Z', why)) return false;
        break;
    }
    if (!renameIn(folder, e.temp, e.target)) return refused(e);
  }
  return true;
}

// Puts every replaced file of the set back, from its backup or from where a finish kept it
// aside, and removes the copies, in place or not; a replaced file that never left its place
// stays as it is now, and a file that is neither (a copy changed after the cut, a file made
// since) is kept aside. False, with `why`, when a file could not be put back or taken away.
bool undoEntries(Pass& p, const std::vector<Entry>& entries, std::string* why) {
  const fs::path& folder = p.folder;
  bool all = true;
  auto failed = [&](const Entry& e, const char* what) {
    all = false;
    if (why) *why = "Fajl " + (folder / e.target).string() + what + systemReason(errno, true);
  };
  for (const Entry& e : entries) {
    std::string back = !e.backup.empty() && present(folder / e.backup) ? e.backup : keptByFinish(p, e.target);
    switch (atTarget(folder, e)) {
      case AtTarget::Nothing: break;
      case AtTarget::Old:
      case AtTarget::OldChanged:
        // The file the set was to replace never left its place; written since or not, it stays.
        back.clear();
        break;
      case AtTarget::Copy:
        // A file the set added goes; a replaced one comes back over its copy.
        if (back.empty() && e.backup.empty() && ::unlink((folder / e.target).c_str()) != 0)
          failed(e, " nije uklonjen: ");
        break;
      case AtTarget::CopyChanged:
      case AtTarget::Other:
        // Never put back over a file that could not be kept aside.
        if (!keepAside(p, e.target, 'P', why)) {
          all = false;
          back.clear();
        }
        break;
    }
    if (!back.empty() && !renameIn(folder, back, e.target)) failed(e, " nije vraćen: ");
    ::unlink((folder / e.temp).c_str());
  }
  return all;
}

// The set is over: its record goes (on the disk before anything else changes), then the files
// it kept aside.
void closeRecord(const fs::path& folder, const fs::path& record, const std::vector<Entry>& entries, bool whole) {
  syncFolder(folder);
  ::unlink(record.c_str());
  syncFolder(folder);
  if (whole)
    for (const Entry& e : entries)
      if (!e.backup.empty()) ::unlink((folder / e.backup).c_str());
}

}  // namespace

#ifdef VIVUZ_TEST_HOOKS
namespace detail {
void setCopyFaultHook(std::function<int(const fs::path&, long)> hook) { faultHook() = std::move(hook); }
void setRenameHook(std::function<void(int)> hook) {
  renameHook() = std::move(hook);
  renamesSinceHook() = 0;
}
void setRenameFaultHook(std::function<int(int)> hook) {
  renameFaultHook() = std::move(hook);
  renamesSinceHook() = 0;
}
void setRecordReadFaultHook(std::function<int(const fs::path&)> hook) { recordReadFaultHook() = std::move(hook); }
}  // namespace detail
#endif

StagedCopy::~StagedCopy() { discard(); }

bool StagedCopy::stage(const fs::path& from, const fs::path& to, const Check& check, std::string* error) {
  const fs::path src = resolveNoCase(from);
  const fs::path dst = resolveNoCase(to);
  auto fail = [&](const std::string& why) {
    if (error) *error = "Fajl " + src.string() + " nije kopiran u " + dst.parent_path().string() + ": " + why;
    return false;
  };
  const fs::path folder = dst.parent_path();
  if (std::find(swept_.begin(), swept_.end(), folder) == swept_.end()) {
    sweepStagedCopies(folder);
    swept_.push_back(folder);
  }

  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(systemReason(errno, false));
  struct stat sst {};
  if (::fstat(in.get(), &sst) != 0) return fail(systemReason(errno, false));
  if (!S_ISREG(sst.st_mode)) return fail("to nije obična datoteka");
  // The replacement keeps what the owner gave the file it replaces (a data folder shared by a
  // group stays the group's), a new file the permissions of its source.
  const std::optional<Ownership> kept = ownershipOf(dst);

  // Hidden, and ending in the target's own name, so a table's copy finds its memo's copy: the
  // copies of one set in one folder share the first part of their names.
  fs::path temp;
  auto prefix = prefixes_.find(folder);
  const std::string name = dst.filename().string();
  Fd out(makeHeldFile(
      folder,
      [&](unsigned n) {
        return (prefix != prefixes_.end() ? prefix->second : kMark + hostTag() + "-" + tempClaim(n) + ".") + name;
      },
      temp, prefix != prefixes_.end() ? 1 : 1000));
  if (out.get() < 0) return fail(systemReason(errno, true));
  if (prefix == prefixes_.end()) {
    const std::string made = temp.filename().string();
    prefixes_[folder] = made.substr(0, made.size() - name.size());
  }
  auto failHere = [&](const std::string& why) {
    ::unlink(temp.c_str());
    out.close();
    return fail(why);
  };
  bool reading = false;
  if (int e = copyBytes(in.get(), out.get(), sst.st_size, dst, reading)) return failHere(systemReason(e, !reading));
  std::string why, lost;
  // A new file keeps what its source gives its owner and others, and serves whoever its folder
  // serves: the folder's group, with the bits the folder gives that group.
  std::optional<Ownership> as = kept;
  if (!as && (as = ownershipToServe(folder))) as->mode = (sst.st_mode & 07707) | (as->mode & 0070);
  if (as) {
    if (!giveOwnership(out.get(), *as, dst, &why, kept ? &lost : nullptr)) return failHere(why);
  } else if (const int e = changeMode(out.get(), sst.st_mode & 07777); e != 0 && !modesRefused(e)) {
    return failHere(systemReason(e, true));
  }
  // The source must not have changed while it was read, and the copy must hold all of it.
  struct stat after {}, copied {};
  if (::fstat(in.get(), &after) != 0) return failHere(systemReason(errno, false));
  if (after.st_size != sst.st_size || after.st_mtim.tv_sec != sst.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != sst.st_mtim.tv_nsec)
    return failHere("datoteka je menjana za vreme kopiranja");
  if (::fstat(out.get(), &copied) != 0) return failHere(systemReason(errno, false));
  if (copied.st_size != sst.st_size) return failHere("kopija nije iste veličine kao original");
  // Its way to the disk starts now; commit() waits for it.
  ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  Item item{temp, dst, out.get(), {}, lost};
  if (check)
    item.checked = std::async(std::launch::async, [check, temp, src] {
                     std::string why;
                     if (!check(temp, &why) && why.empty()) why = "Fajl " + src.string() + " nije ispravan";
                     // The user reads of the file copied, never of its temporary copy.
                     return withRealName(why, temp, src);
                   }).share();
  items_.push_back(std::move(item));
  out.release();  // the descriptor now belongs to the item
  return true;
}

bool StagedCopy::commit(std::string* error) {
  // Every copy checked and on the disk before any file is replaced. The copies stay held until
  // they are in place: no sweep takes one, and no workstation opens one of them under its
  // target's name before the whole set is there.
  std::string why;
  for (auto& it : items_) {
    if (why.empty() && it.checked.valid()) why = it.checked.get();
    if (why.empty() && ::fsync(it.fd) != 0 && errno != EINVAL)
      why = "Fajl " + it.target.string() + " nije upisan: " + systemReason(errno, true);
  }
  if (!why.empty()) {
    if (error) *error = why;
    discard();
    return false;
  }
  const bool ok = renameAll(error);
  discard();
  return ok;
}

bool StagedCopy::renameAll(std::string* error) {
  struct Folder {
    Pass pass;  // its folder, and its record once made
    fs::path record;
    std::vector<Entry> entries;
  };
  std::vector<Folder> folders;
  std::vector<std::pair<std::size_t, std::size_t>> where;  // item -> (folder, entry)
  for (const Item& it : items_) {
    const fs::path folder = it.target.parent_path();
    auto f = std::find_if(folders.begin(), folders.end(), [&](const Folder& x) { return x.pass.folder == folder; });
    if (f == folders.end()) f = folders.insert(folders.end(), Folder{Pass{folder, -1, {}}, {}, {}});
    struct stat copy {};
    Entry e{it.temp.filename().string(), it.target.filename().string(), "",
            ::fstat(it.fd, &copy) == 0 ? fileId(copy) : std::string(), fileIdOf(it.target)};
    if (present(it.target)) e.backup = e.temp + kBackupEnd;
    where.emplace_back(static_cast<std::size_t>(f - folders.begin()), f->entries.size());
    f->entries.push_back(std::move(e));
  }
  auto closeOne = [](Folder& f, bool whole) {
    if (f.pass.record < 0) return;
    closeRecord(f.pass.folder, f.record, f.entries, whole);
    ::close(f.pass.record);
    f.pass.record = -1;
  };
  // Each folder's record is on the disk, and held, before its first rename. It is written under
  // a name of its own and takes its record's name whole, with what lets every member of the
  // folder's group finish the set: nobody ever meets a record he may not read, or half of one.
  for (Folder& f : folders) {
    int& fd = f.pass.record;
    fs::path made;
    fd = makeHeldFile(
        f.pass.folder,
        [](unsigned n) { return kMark + hostTag() + "-" + tempClaim(n) + kRecordEnd + kRecordMade; },
        made);
    const std::optional<Ownership> as = fd >= 0 ? ownershipToServe(f.pass.folder) : std::nullopt;
    const std::string text = recordText(f.entries);
    std::string ignored;
    bool written = fd >= 0 && (!as || giveOwnership(fd, *as, made, &ignored, nullptr)) && lockRecord(fd) &&
                   ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
                   ::fsync(fd) == 0;
    if (written) {
      const std::string name = made.filename().string();
      f.record = f.pass.folder / name.substr(0, name.size() - std::char_traits<char>::length(kRecordMade));
      written = ::rename(made.c_str(), f.record.c_str()) == 0;
    }
    const int e = errno;
    if (fd >= 0) syncFolder(f.pass.folder);
    if (!written) {
      if (error) *error = "Fajlovi u folderu " + f.pass.folder.string() + " nisu zamenjeni: " + systemReason(e, true);
      if (fd >= 0) {
        ::unlink(made.c_str());
        ::close(fd);
        fd = -1;
      }
      for (Folder& other : folders) closeOne(other, false);
      return false;
    }
  }
  bool ok = true;
  std::string why;
  // No maker that puts a file in place without replacing another is between its look and its
  // rename while the set renames (on a file system where such makers keep apart by a lock).
  std::vector<Fd> names;
  for (const Folder& f : folders) names.emplace_back(holdNameLock(f.pass.folder));
  for (std::size_t i = 0; ok && i < items_.size(); ++i) {
    Folder& f = folders[where[i].first];
    ok = finishEntries(f.pass, {f.entries[where[i].second]}, &why);
  }
  if (ok) {
    for (Item& it : items_) {
      done_.push_back(it.target);
      if (!it.lost.empty()) notices_.push_back(it.lost);
      it.temp.clear();  // in place: nothing of it to remove
    }
    for (Folder& f : folders) closeOne(f, true);
    return true;
  }
  if (error) *error = why;
  // A rename refused half-way: every folder goes back to what it held before. The record says
  // so first; a folder that cannot be put back keeps it, and the next one who looks at the
  // folder puts back the rest and says why.
  for (Folder& f : folders) {
    appendNote(f.pass.record, {'X', why, ""});
    if (undoEntries(f.pass, f.entries, nullptr)) {
      closeOne(f, false);
    } else {
      ::close(f.pass.record);  // its hold goes with it
      f.pass.record = -1;
    }
  }
  return false;
}

std::vector<CutSet> finishCutSets(const fs::path& folder, const HoldTargets& hold, const TellOutcome& tell) {
  const std::vector<fs::path> records = setRecords(folder);
  std::vector<CutSet> out;
  auto told = [&](const CutSet& set) {
    if (tell) tell(set);
    out.push_back(set);
  };
  for (const fs::path& record : records) {
    CutSet set;
    set.record = record.string();
    Fd fd(::open(record.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
      const int e = errno;
      if (e == ENOENT) continue;  // its set is over
      // Nothing is done with a set whose record this user may not use, and nothing it names is
      // touched: the user is told why.
      Fd readable(::open(record.c_str(), O_RDONLY | O_CLOEXEC));
      set.outcome = CutSet::Outcome::Unreadable;
      set.why = systemReason(e, readable.get() >= 0);
      set.error = e;
      told(set);
      continue;
    }
    if (!lockRecord(fd.get())) {
      set.outcome = CutSet::Outcome::Busy;
      told(set);
      continue;
    }
    std::string text;
    std::vector<Entry> entries;
    Pass pass{folder, fd.get(), {}};
    std::size_t whole = 0;
    bool read = readAll(fd.get(), text);
#ifdef VIVUZ_TEST_HOOKS
    if (recordReadFaultHook())
      if (const int e = recordReadFaultHook()(record)) {
        read = false;
        errno = e;
      }
#endif
    if (!read) {
      set.outcome = CutSet::Outcome::Unreadable;
      set.error = errno;
      set.why = systemReason(set.error, false);
      told(set);
      continue;
    }
    if (!parseRecord(text, entries, &pass.notes, &whole)) {
      // Cut while it was written: no rename had begun.
      ::unlink(record.c_str());
      syncFolder(folder);
      out.push_back(set);
      continue;
    }
    // A note cut short while it was written: what it was to tell was never done.
    if (whole < text.size() && ::ftruncate(fd.get(), static_cast<off_t>(whole)) == 0) ::fsync(fd.get());
    std::vector<fs::path> targets;
    for (const Entry& e : entries) {
      set.targets.push_back(e.target);
      targets.push_back(folder / e.target);
    }
    if (hold) set.why = hold(targets);
    if (!set.why.empty()) {
      set.outcome = CutSet::Outcome::Busy;
      told(set);
      continue;
    }
    // A set is finished unless it cannot be: a copy is gone, or its own process had begun to
    // put back what it replaced. A finish that has kept files aside counts their new names as
    // the places of the files it replaced, so no later look undoes it for want of them. No maker
    // that puts a file in place without replacing another is between its look and its rename
    // meanwhile.
    Fd names(holdNameLock(folder));
    std::string putBack;
    for (const Note& n : pass.notes)
      if (n.kind == 'X' && putBack.empty()) putBack = n.target;
    auto gone = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return copyGone(pass, e); });
    if (putBack.empty() && gone == entries.end()) {
      // A rename refused leaves the set as far as it got, for the next one who looks.
      set.outcome = finishEntries(pass, entries, &set.why) ? CutSet::Outcome::Finished : CutSet::Outcome::Refused;
    } else {
      set.why = !putBack.empty() ? putBack : "nema kopije za " + gone->target;
      std::string undoWhy;
      if (undoEntries(pass, entries, &undoWhy)) {
        set.outcome = !putBack.empty() ? CutSet::Outcome::PutBack : CutSet::Outcome::Undone;
      } else {
        // Neither way through: the record stays for the next one who looks, when the cause is gone.
        set.outcome = CutSet::Outcome::Stuck;
        set.why = undoWhy;
      }
    }
    set.keptAside = keptFiles(pass);
    names.close();
    const CutSet::Outcome o = set.outcome;
    const bool over = o == CutSet::Outcome::Finished || o == CutSet::Outcome::Undone || o == CutSet::Outcome::PutBack;
    // Files kept aside are told while the record is still there, so a look cut before the user
    // has read their names leaves them to the next one; the rest once the set is closed, so no
    // other workstation waits for the box.
    if (over && set.keptAside.empty()) closeRecord(folder, record, entries, o == CutSet::Outcome::Finished);
    told(set);
    if (over && !set.keptAside.empty()) closeRecord(folder, record, entries, o == CutSet::Outcome::Finished);
  }
  return out;
}

void sweepStagedCopies(const fs::path& folder) {
  // The names first, then the records: a set recorded meanwhile already names its files.
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kMark, 0) == 0 && !isRecord(name)) found.push_back(name);
  }
  if (found.empty()) return;
  std::set<std::string> recorded;
  if (!namesOfRecords(folder, recorded)) return;
  for (const std::string& name : found) {
    if (recorded.count(name)) continue;
    // A file set aside is kept only while a record names it; a copy while its maker holds it.
    if (endsWith(name, kBackupEnd)) ::unlink((folder / name).c_str());
    else removeUnheld(folder / name);
  }
}

std::vector<fs::path> setRecords(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (isRecord(it->path().filename().string())) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

void StagedCopy::discard() {
  // Removed while still held, so no other process ever meets them half gone.
  for (auto& it : items_) {
    if (it.checked.valid()) it.checked.wait();
    if (!it.temp.empty()) ::unlink(it.temp.c_str());
    if (it.fd >= 0) ::close(it.fd);
  }
  items_.clear();
}

}  // namespace vivuz
