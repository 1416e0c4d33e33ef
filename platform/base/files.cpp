#include "platform/base/files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/base/services.h"
#include "platform/base/text.h"

namespace vivuz {

std::optional<fs::path> findFileNoCase(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  fs::path exact = dir / std::string(name);
  if (fs::exists(exact, ec)) return exact;
  const std::string want = upper(name);
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (n.size() == name.size() && upper(n) == want) return dir / n;
  }
  return std::nullopt;
}

fs::path resolveNoCase(const fs::path& p) {
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  auto found = findFileNoCase(p.parent_path(), p.filename().string());
  return found ? *found : p;
}

bool fileExistsNoCase(const fs::path& p) {
  std::error_code ec;
  return fs::exists(resolveNoCase(p), ec);
}

bool copyFile(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::path src = resolveNoCase(from);
  fs::path dst = resolveNoCase(to);
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    if (error) *error = "Kopiranje " + src.string() + " u " + dst.string() + ": " + systemReason(ec);
    return false;
  }
  return true;
}

bool eraseFile(const fs::path& p, std::string* error) {
  std::error_code ec;
  fs::path target = resolveNoCase(p);
  if (!fs::exists(fs::symlink_status(target, ec))) return true;
  fs::remove(target, ec);
  if (ec) {
    if (error) *error = "Brisanje " + target.string() + ": " + systemReason(ec);
    return false;
  }
  return true;
}

namespace {

mode_t creationMode(NewFileMode mode) { return mode == NewFileMode::Private ? 0600 : 0666; }

// The process's file mask: as the system tells it, else read by setting it and setting it
// back at once (a moment in which another thread's new file would get every bit).
mode_t currentMask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::atomic<unsigned> gClaims{0};

// ---- The refusals of a file system, as a test plays them ----

#ifdef VIVUZ_TEST_HOOKS
std::mutex gPlayedLock;
std::string gPlayedFolder;
bool gPlayedLinks = false, gPlayedModes = false;
std::atomic<bool> gPlaying{false};

// Whether the refusal of `modes` (else of links) is played for the file or folder `p`.
bool played(const fs::path& p, bool modes) {
  if (!gPlaying) return false;
  std::error_code ec;
  const std::string at = fs::absolute(p, ec).lexically_normal().string();
  std::lock_guard<std::mutex> g(gPlayedLock);
  if (!(modes ? gPlayedModes : gPlayedLinks)) return false;
  return at.starts_with(gPlayedFolder) && (at.size() == gPlayedFolder.size() || at[gPlayedFolder.size()] == '/');
}

bool playedFd(int fd) {
  if (!gPlaying) return false;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
  if (n <= 0) return false;
  std::string at(buf, static_cast<std::size_t>(n));
  if (at.ends_with(" (deleted)")) at.resize(at.size() - 10);
  return played(at, true);
}
#else
constexpr bool played(const fs::path&, bool) { return false; }
constexpr bool playedFd(int) { return false; }
#endif

// A change of the owner or the group of the open file `fd` (-1: unchanged): 0, or the system's
// error.
int changeOwner(int fd, uid_t owner, gid_t group) {
  if (playedFd(fd)) return EPERM;
  return ::fchown(fd, owner, group) == 0 ? 0 : errno;
}

// The refusals of a file system without a rename that never replaces (played or its own).
int renameNoReplace(const fs::path& from, const fs::path& to) {
  if (played(to, false)) return EINVAL;
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int hardLink(const fs::path& from, const fs::path& to) {
  if (played(to, false)) return EPERM;
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The name lock taken on the open file `fd` (waiting while another holds it): `fd`, whose close
// lets it go, or -1 with errno set (`fd` closed).
int lockName(int fd) {
  if (fd < 0) return -1;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// The name lock of `folder` (kNameLock), made when missing and taken.
int takeNameLock(const fs::path& folder) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  const fs::path p = dir / kNameLock;
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    serveAsFolder(fd, dir, p);  // every maker of the folder takes it
  } else if (errno == EEXIST) {
    fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  return lockName(fd);
}

// placeNewFile on a file system with neither a rename that never replaces nor hard links: the
// name looked at and `made` renamed onto it under the folder's name lock.
int placeUnderNameLock(const fs::path& made, const fs::path& target) {
  const int lock = takeNameLock(target.parent_path());
  if (lock < 0) return errno;
  int e = 0;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) e = EEXIST;
  else if (errno != ENOENT) e = errno;
  else if (::rename(made.c_str(), target.c_str()) != 0) e = errno;
  ::close(lock);
  return e;
}

bool lockHeldByte(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kHeldByte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when the name `p` is the file open as `fd`.
bool namesFile(int fd, const fs::path& p) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(p.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

std::string groupName(unsigned gid) {
  struct group g {}, *found = nullptr;
  std::vector<char> buf(16384);
  if (::getgrgid_r(static_cast<gid_t>(gid), &g, buf.data(), buf.size(), &found) == 0 && found && g.gr_name)
    return g.gr_name;
  return std::to_string(gid);
}

// Whether this process may give a file the group `gid` (the superuser any group).
bool memberOf(unsigned gid) {
  if (::geteuid() == 0 || ::getegid() == static_cast<gid_t>(gid)) return true;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
  if (n <= 0 || ::getgroups(n, groups.data()) != n) return false;
  return std::find(groups.begin(), groups.end(), static_cast<gid_t>(gid)) != groups.end();
}

// ".<name>.<pid>-<n>.tmp": a temporary file of writeFileWhole.
std::string writtenTempName(const fs::path& target, unsigned n) {
  return "." + target.filename().string() + "." + tempClaim(n) + ".tmp";
}

bool isWrittenTemp(const std::string& name) {
  if (name.size() < 9 || name[0] != '.' || !name.ends_with(".tmp")) return false;
  const std::string rest = name.substr(1, name.size() - 5);  // "<name>.<pid>-<n>"
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return isTempClaim(std::string_view(rest).substr(dot + 1));
}

bool writeWhole(const fs::path& target, const std::string& bytes, const std::optional<Ownership>& kept,
                NewFileMode mode, std::string* error, std::string* notice) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "Fajl " + target.string() + " nije upisan: " + why;
    return false;
  };
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  fs::path tmp;
  // Made for the owner alone until it has the permissions it is to have, so a private file is
  // never readable by others, not even for a moment.
  int fd = makeHeldFile(folder, [&](unsigned n) { return writtenTempName(target, n); }, tmp);
  if (fd < 0) return fail(systemReason(errno));
  auto failHere = [&](const std::string& why) {
    ::unlink(tmp.c_str());
    ::close(fd);
    return fail(why);
  };
  std::string why, lost;
  if (kept) {
    if (!giveOwnership(fd, *kept, target, &why, &lost)) return failHere(why);
  } else if (mode == NewFileMode::Shared) {
    // What a file made the usual way gets: everything the user's mask allows.
    if (const int e = changeMode(fd, creationMode(mode) & ~currentMask()); e != 0 && !modesRefused(e))
      return failHere(systemReason(e));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return failHere(systemReason(errno));
    }
    done += static_cast<std::size_t>(w);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) return failHere(systemReason(errno));
  // Renamed while still held: until it has its place, it is nobody else's to take.
  if (::rename(tmp.c_str(), target.c_str()) != 0) return failHere(systemReason(errno));
  ::close(fd);
  syncFolder(target.parent_path());
  if (!lost.empty()) {
    if (notice) *notice = lost;
    else services().messageBox(lost, "Grupa fajla");
  }
  return true;
}

}  // namespace

std::optional<Ownership> ownershipOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Ownership{static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

std::optional<Ownership> ownershipToServe(const fs::path& served) {
  struct stat st {};
  if (::stat(served.empty() ? "." : served.c_str(), &st) != 0) return std::nullopt;
  const auto self = static_cast<unsigned>(::geteuid());
  if (S_ISREG(st.st_mode)) return Ownership{static_cast<unsigned>(st.st_mode & 0666), self, st.st_gid};
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  const mode_t mode = ((0666 & ~currentMask()) & ~0070) | 0600 | (st.st_mode & 0060);
  return Ownership{static_cast<unsigned>(mode), self, st.st_gid};
}

std::optional<Ownership> ownershipToReplace(const fs::path& target) {
  std::optional<Ownership> as = ownershipOf(target);
  return as ? as : ownershipToServe(target.parent_path());
}

bool makeSharedFolder(const fs::path& dir, std::error_code& ec) {
  ec.clear();
  // Made for its maker alone until it has what it is to have.
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int e = errno;
    struct stat st {};
    if (e != EEXIST || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ec.assign(e, std::generic_category());
    return false;
  }
  mode_t mode = 0777 & ~currentMask();
  struct stat up {};
  const fs::path parent = dir.parent_path().empty() ? fs::path(".") : dir.parent_path();
  if (::stat(parent.c_str(), &up) == 0) {
    mode = (mode & ~0070) | (up.st_mode & (0070 | S_ISGID));
    // Any member of the parent's group may give it that group; the bits follow, since a
    // change of group may take the set-group mark.
    struct stat made {};
    if (::stat(dir.c_str(), &made) == 0 && made.st_gid != up.st_gid && !played(dir, true))
      (void)!::chown(dir.c_str(), -1, up.st_gid);
  }
  // A file system that holds no permissions gives the folder what it gives every folder; one
  // that could not be given what it is to have goes again, never left for its maker alone.
  if (const int e = changeMode(dir, mode); e != 0 && !modesRefused(e)) {
    ec.assign(e, std::generic_category());
    ::rmdir(dir.c_str());
  }
  return !ec;
}

bool giveOwnership(int fd, const Ownership& kept, const fs::path& shown, std::string* error, std::string* notice) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) {
    if (error) *error = systemReason(errno);
    return false;
  }
  // Only the superuser gives a file to another owner; the group is kept where the system
  // allows it (the owner belongs to that group).
  const uid_t owner = kept.uid != now.st_uid && ::geteuid() == 0 ? static_cast<uid_t>(kept.uid) : static_cast<uid_t>(-1);
  if (const int e = owner != static_cast<uid_t>(-1) || kept.gid != now.st_gid
                        ? changeOwner(fd, owner, static_cast<gid_t>(kept.gid))
                        : 0;
      e != 0) {
    if (kept.gid != now.st_gid && notice)
      *notice = "Fajl " + shown.string() + " je upisan, ali nije zadržao grupu \"" + groupName(kept.gid) + "\" (" +
                (e == EPERM && !memberOf(kept.gid) ? std::string("korisnik koji ga je upisao nije član te grupe")
                 : modesRefused(e)                 ? std::string("disk ne čuva grupe fajlova")
                                                   : systemReason(e)) +
                "): sada je u grupi \"" + groupName(now.st_gid) + "\".";
  }
  // After the owner and group: giving a file away takes its set-id bits. A file system that
  // holds no permissions of its own leaves the file with what it gives every file.
  if (const int e = changeMode(fd, kept.mode & 07777); e != 0 && !modesRefused(e)) {
    if (error) *error = systemReason(e);
    errno = e;
    return false;
  }
  return true;
}

void serveAsFolder(int fd, const fs::path& folder, const fs::path& shown) {
  if (const std::optional<Ownership> as = ownershipToServe(folder)) {
    std::string why;
    (void)giveOwnership(fd, *as, shown, &why, nullptr);
  }
}

int changeMode(int fd, unsigned mode) {
  if (playedFd(fd)) return EPERM;
  return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int changeMode(const fs::path& p, unsigned mode) {
  if (played(p, true)) return EPERM;
  return ::chmod(p.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

bool modesRefused(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS; }

#ifdef VIVUZ_TEST_HOOKS
void playFileSystemRefusals(const fs::path& folder, bool links, bool modes) {
  std::lock_guard<std::mutex> g(gPlayedLock);
  std::error_code ec;
  gPlayedFolder = folder.empty() ? std::string() : fs::absolute(folder, ec).lexically_normal().string();
  while (gPlayedFolder.size() > 1 && gPlayedFolder.back() == '/') gPlayedFolder.pop_back();
  gPlayedLinks = links && !gPlayedFolder.empty();
  gPlayedModes = modes && !gPlayedFolder.empty();
  gPlaying = gPlayedLinks || gPlayedModes;
}
#endif

unsigned nextClaim() { return gClaims++; }

std::string tempClaim(unsigned n) { return std::to_string(::getpid()) + "-" + std::to_string(n); }

bool isTempClaim(std::string_view s) {
  const std::size_t dash = s.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == s.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != dash && (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int placeNewFile(const fs::path& made, const fs::path& target, bool syncName) {
  int e = renameNoReplace(made, target);
  if (e == EINVAL || e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP) {
    // A file system without that kind of rename: a hard link fails the same way when the
    // name is taken; without those either, the folder's name lock keeps makers apart.
    e = hardLink(made, target);
    if (e == 0) ::unlink(made.c_str());
    else if (e == EPERM || e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP) e = placeUnderNameLock(made, target);
  }
  if (e != 0) return e;
  if (syncName) syncFolder(target.parent_path());
  return 0;
}

int makeHeldFile(const fs::path& folder, const std::function<std::string(unsigned n)>& name, fs::path& made,
                 int tries) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    const fs::path p = folder / name(nextClaim());
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (lockHeldByte(fd, F_WRLCK)) {
      // A sweep that met the file between its create and the lock has taken it away.
      if (namesFile(fd, p)) {
        made = p;
        return fd;
      }
    } else if (errno != EAGAIN && errno != EACCES) {
      // A file system without these locks: no sweep can take the file away either.
      made = p;
      return fd;
    }
    ::close(fd);  // a sweep holds it and takes it away
  }
  errno = EEXIST;
  return -1;
}

int holdNameLock(const fs::path& folder) {
  const fs::path p = (folder.empty() ? fs::path(".") : folder) / kNameLock;
  return lockName(::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
}

bool removeUnheld(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT;
  bool gone = false;
  if (lockHeldByte(fd, F_RDLCK) && namesFile(fd, p)) gone = ::unlink(p.c_str()) == 0 || errno == ENOENT;
  ::close(fd);
  return gone;
}

bool writeFileWhole(const fs::path& target, const std::string& bytes, std::string* error, NewFileMode mode,
                    std::string* notice) {
  return writeWhole(target, bytes, ownershipOf(target), mode, error, notice);
}

bool writeFileWholeAs(const fs::path& target, const std::string& bytes, const std::optional<Ownership>& earlier,
                      std::string* error, std::string* notice) {
  return writeWhole(target, bytes, earlier, NewFileMode::Shared, error, notice);
}

void sweepWrittenTemporaries(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (isWrittenTemp(it->path().filename().string())) found.push_back(it->path());
  for (const fs::path& p : found) removeUnheld(p);
}

bool makeFileIfMissing(const fs::path& p, NewFileMode mode, std::string* error) {
  if (fileExistsNoCase(p)) return true;
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creationMode(mode));
  if (fd < 0 && errno != EEXIST) {
    if (error) *error = "Fajl " + p.string() + " nije napravljen: " + systemReason(errno);
    return false;
  }
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
    syncFolder(p.parent_path());
  }
  return true;
}

bool giveNewFileMode(const fs::path& p, NewFileMode mode, std::string* error) {
  const int e = changeMode(p, creationMode(mode) & ~currentMask());
  if (e == 0 || modesRefused(e)) return true;
  if (error) *error = "Fajl " + p.string() + " nije napravljen: " + systemReason(e);
  return false;
}

bool readFileWhole(const fs::path& p, std::string& out) {
  std::FILE* f = std::fopen(resolveNoCase(p).c_str(), "rb");
  if (!f) return false;
  std::string data;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) out = std::move(data);
  return ok;
}

bool writeMarker(const fs::path& p, std::string* error) {
  if (fileExistsNoCase(p)) return true;
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) {
    if (error) *error = "Fajl " + p.string() + " nije napravljen: " + systemReason(errno);
    return false;
  }
  std::fclose(f);
  return true;
}

std::string withRealName(std::string message, const fs::path& temp, const fs::path& real) {
  const std::string name = temp.filename().string();
  if (name.empty()) return message;
  const std::string folder = temp.parent_path().string() + "/";
  const std::string to = real.string();
  auto nameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || (c & 0x80);
  };
  for (std::size_t at = message.find(name); at != std::string::npos; at = message.find(name, at)) {
    // The whole file name around it: a mark before it ("."), extensions after it (".jrn").
    std::size_t from = at, end = at + name.size();
    while (from > 0 && message[from - 1] != '/' && !std::isspace(static_cast<unsigned char>(message[from - 1])) &&
           message[from - 1] != '"')
      --from;
    while (end < message.size()) {
      if (nameChar(message[end])) ++end;
      else if (message[end] == '.' && end + 1 < message.size() && nameChar(message[end + 1])) ++end;
      else break;
    }
    if (from >= folder.size() && message.compare(from - folder.size(), folder.size(), folder) == 0)
      from -= folder.size();
    message.replace(from, end - from, to);
    at = from + to.size();
  }
  return message;
}

fs::path pathFromText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\\') c = '/';
  return fs::path(s);
}

std::string systemReason(int err, bool writing) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return "disk je pun";
    case EACCES:
    case EPERM: return writing ? "nema dozvole za pisanje" : "nema dozvole za čitanje";
    case EROFS: return "disk je zaštićen od pisanja";
    case ENOENT: return "datoteka ili folder ne postoji";
    case ENOTDIR: return "deo putanje nije folder";
    case EISDIR: return "to je folder, a ne datoteka";
    case EEXIST: return "već postoji";
    case ENOTEMPTY: return "folder nije prazan";
    case EBUSY:
    case ETXTBSY: return "datoteka je zauzeta";
    case EAGAIN: return "datoteka je zaključana";
    case EIO: return "greška uređaja pri čitanju ili pisanju";
    case ENAMETOOLONG: return "putanja je predugačka";
    case ELOOP: return "previše veza u putanji";
    case EMFILE:
    case ENFILE: return "previše otvorenih datoteka";
    case ENOMEM: return "nema dovoljno memorije";
    case EFBIG: return "datoteka je prevelika";
    case EXDEV: return "premeštanje na drugi disk nije moguće";
    case ENODEV:
    case ENXIO: return "uređaj nije dostupan";
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT: return "mrežni disk nije dostupan";
    case EINVAL: return "neispravan zahtev";
  }
  return "sistemska greška " + std::to_string(err);
}

std::string systemReason(const std::error_code& ec, bool writing) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category())
    return systemReason(ec.value(), writing);
  return "sistemska greška " + std::to_string(ec.value());
}

}  // namespace vivuz
