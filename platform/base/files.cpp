#include "platform/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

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

void syncFolderOf(const fs::path& file) {
  const fs::path folder = file.parent_path();
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

mode_t creationMode(NewFileMode mode) { return mode == NewFileMode::Private ? 0600 : 0666; }

}  // namespace

bool writeFileWhole(const fs::path& target, const std::string& bytes, std::string* error, NewFileMode mode) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "Fajl " + target.string() + " nije upisan: " + why;
    return false;
  };
  fs::path tmp = target;
  tmp += ".tmp" + std::to_string(::getpid());
  // Made for the owner alone until it has the permissions of the file it replaces, so a
  // private file is never readable by others, not even for a moment.
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(systemReason(errno));
  auto failHere = [&](int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(systemReason(e));
  };
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return failHere(errno);
  } else if (mode == NewFileMode::Shared) {
    // What a file made the usual way gets: everything the user's mask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, creationMode(mode) & ~mask) != 0) return failHere(errno);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return failHere(errno);
    }
    done += static_cast<std::size_t>(w);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) return failHere(errno);
  if (::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(systemReason(e));
  }
  syncFolderOf(target);
  return true;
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
    syncFolderOf(p);
  }
  return true;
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
