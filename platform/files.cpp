/*
 * Finds, reads, writes, copies and erases files on a file system where letter case matters, for
 * callers whose names may differ from the disk in case only. Copying, erasing and the marker check
 * go through resolveNoCase(), which falls back to a scan of the folder; reading and whole-file
 * writing use the path exactly as given. Failures come back as false, with the reason in the
 * optional error string, and no state is kept between calls.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/text.h"

namespace vivuz {

std::optional<fs::path> findFileNoCase(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  fs::path exact = dir / std::string(name);
  if (fs::exists(exact, ec)) return exact;
  const std::string want = upper(name);
  // A bare file name has an empty parent path, which cannot be listed, so "." is scanned instead.
  // The result is still built from dir: "kupci.dbf" comes back as "KUPCI.DBF", without a leading
  // "./". A folder that cannot be opened sets ec and ends the loop at once.
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (n.size() == name.size() && upper(n) == want) return dir / n;
  }
  return std::nullopt;
}

// Only the last component is matched without regard to case; the folders above it must be spelled
// as on disk.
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

bool readFileWhole(const fs::path& p, std::string& bytes) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  bytes = ss.str();
  // An empty file is a success with empty bytes: inserting nothing sets the fail bit on ss, not on
  // in.
  return !in.bad();
}

bool copyFile(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::path src = resolveNoCase(from);
  // Resolving the target too makes a copy to "a.txt" replace an existing "A.TXT" instead of
  // leaving both.
  fs::path dst = resolveNoCase(to);
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    if (error) *error = "Kopiranje " + src.string() + " u " + dst.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool eraseFile(const fs::path& p, std::string* error) {
  std::error_code ec;
  fs::path target = resolveNoCase(p);
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present and is removed.
  if (!fs::exists(fs::symlink_status(target, ec))) return true;
  fs::remove(target, ec);
  if (ec) {
    if (error) *error = "Brisanje " + target.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool writeFileWhole(const fs::path& target, const std::string& bytes, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "Fajl " + target.string() + " nije upisan: " + why;
    return false;
  };
  fs::path tmp = target;
  // The temporary file lies in the target's folder, because rename() cannot cross file systems.
  // The process id keeps two processes from sharing it: "a.txt" in process 42 gives "a.txt.tmp42".
  tmp += ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close() and unlink() may change errno before the message is made.
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(std::strerror(e));
    }
    done += static_cast<std::size_t>(w);
  }
  // EINVAL means the descriptor does not support syncing, and the write goes on without it. Other
  // errors stop here, before the old target is touched.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(std::strerror(e));
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(std::strerror(e));
  }
  return true;
}

bool writeMarker(const fs::path& p, std::string* error) {
  if (fileExistsNoCase(p)) return true;
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) {
    if (error) *error = "Fajl " + p.string() + " nije napravljen: " + std::strerror(errno);
    return false;
  }
  std::fclose(f);
  return true;
}

fs::path pathFromText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\\') c = '/';
  return fs::path(s);
}

}  // namespace vivuz
