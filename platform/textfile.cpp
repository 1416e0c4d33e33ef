/*
 * Gathers text in memory as UTF-8 and writes it out in one go as a code page 1250 file. Nothing
 * reaches the disk before close(), which converts the text first, so a character that cannot be
 * converted is reported before any file is touched. writeTextFile() runs the whole sequence for a
 * ready list of lines.
 */
#include "platform/textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"

namespace vivuz {

TextFileWriter::TextFileWriter(std::filesystem::path path) : path_(std::move(path)) {}

void TextFileWriter::line(std::string_view utf8) {
  content_ += "\r\n";
  content_ += utf8;
}

void TextFileWriter::text(std::string_view utf8) { content_ += utf8; }

bool TextFileWriter::close(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "Fajl " + path_.string() + " nije upisan: " + why;
    return false;
  };
  std::string bytes, convErr;
  if (!tryToCp1250(content_, bytes, &convErr)) return fail(convErr);

  fs::path target = resolveNoCase(path_);
  std::string eraseErr;
  if (!eraseFile(target, &eraseErr)) return fail(eraseErr);

  // Built from the target's own name, so both lie in one folder and rename() stays within it; the
  // process id keeps two programs from sharing a temporary file.
  fs::path tmp = target;
  tmp += ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  std::size_t done = 0;
  // write() may take only a part: of 10000 bytes it may accept 4096, and the next turn then offers
  // the other 5904.
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Kept at once, since close() and unlink() may overwrite errno.
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(std::strerror(e));
    }
    done += static_cast<std::size_t>(w);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(std::strerror(e));
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(std::strerror(e));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(std::strerror(e));
  }
  return true;
}

bool writeTextFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                   std::string* error) {
  TextFileWriter w(path);
  for (const auto& l : lines) w.line(l);
  return w.close(error);
}

}  // namespace vivuz
