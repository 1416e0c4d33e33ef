/*
 * Turns the entries of a rename set into a text record, reads such a text back and adds notes to
 * its end. recordText closes the entries with a KRAJ line that carries their count and a checksum,
 * and parseRecord accepts the text only when both agree. Notes follow that line, each with a
 * checksum of its own, so appendNote can extend a record without rewriting what is already on the
 * disk. namesOfRecords reads the records of a folder through the same parser.
 */
#include "platform/base/staged_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace vivuz::staged {

namespace {

// Each byte is xored in before the multiplication, so the order of bytes counts, and the product
// wraps at 64 bits. Records on the disk carry this value: other constants would make them
// unreadable.
std::uint64_t checksum(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Empty fields are kept: two tabs in a row give an empty text between them. parseRecord counts
// fields, and an entry without a backup still has its place in the line.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) out.push_back(line.substr(at, tab - at));
  out.push_back(line.substr(at));
  return out;
}

}  // namespace

bool endsWith(const std::string& s, const char* end) {
  const std::size_t n = std::char_traits<char>::length(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// The nanoseconds are not padded with zeros, so 5 s and 7 ns give "5.7": the text serves to be
// compared for equality, not to be read as a number.
std::string fileId(const struct stat& st) {
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec);
}

// lstat describes a symbolic link itself, not what it points to. Any failure gives an empty text,
// not just a missing file.
std::string fileIdOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? fileId(st) : std::string();
}

std::string recordText(const std::vector<Entry>& entries) {
  std::string text = "VIVUZ PRENOS 2\n";
  for (const Entry& e : entries)
    text += e.temp + "\t" + e.target + "\t" + e.backup + "\t" + e.copy + "\t" + e.old + "\n";
  // The sum covers the heading and the entry lines with their line breaks, but not the KRAJ line;
  // parseRecord cuts out the same bytes.
  return text + "KRAJ " + std::to_string(entries.size()) + " " + std::to_string(checksum(text)) + "\n";
}

bool parseRecord(const std::string& text, std::vector<Entry>& out, std::vector<Note>* notes, std::size_t* end) {
  out.clear();
  // The line break before KRAJ belongs to the match, so the word inside a name is not taken for
  // the end.
  const std::size_t krajAt = text.find("\nKRAJ ");
  const bool first = text.rfind("VIVUZ PRENOS 1\n", 0) == 0;
  if ((!first && text.rfind("VIVUZ PRENOS 2\n", 0) != 0) || krajAt == std::string::npos) return false;
  const std::string body = text.substr(0, krajAt + 1);
  std::size_t count = 0;
  unsigned long long sum = 0;
  if (std::sscanf(text.c_str() + krajAt + 1, "KRAJ %zu %llu", &count, &sum) != 2 || sum != checksum(body)) return false;
  std::size_t at = body.find('\n') + 1;
  while (at < body.size()) {
    const std::size_t nl = body.find('\n', at);
    const std::vector<std::string> f = splitTabs(body.substr(at, nl - at));
    at = nl + 1;
    if (f.size() != (first ? 3u : 5u)) return false;
    out.push_back({f[0], f[1], f[2], first ? "" : f[3], first ? "" : f[4]});
  }
  if (out.size() != count) return false;
  // The notes, up to the first one cut short while it was written (what it told was never done).
  std::size_t done = text.find('\n', krajAt + 1);
  done = done == std::string::npos ? text.size() : done + 1;
  // Without `notes` the loop does not run, and `end` gives the end of the KRAJ line.
  for (std::size_t nl; notes && (nl = text.find('\n', done)) != std::string::npos; done = nl + 1) {
    const std::string line = text.substr(done, nl - done);
    const std::size_t tab = line.rfind('\t');
    // A line that fails leaves `done` at its own start, so `end` points just past the last whole
    // note.
    if (tab == std::string::npos || line.substr(tab + 1) != std::to_string(checksum(line.substr(0, tab)))) break;
    const std::vector<std::string> f = splitTabs(line.substr(0, tab));
    if (f.size() != 4 || f[0] != "NAPOMENA" || f[1].size() != 1) break;
    notes->push_back({f[1][0], f[2], f[3]});
  }
  if (end) *end = done;
  return true;
}

bool appendNote(int fd, const Note& note) {
  auto plain = [](std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  };
  std::string line = std::string("NAPOMENA\t") + note.kind + "\t" + plain(note.target) + "\t" + plain(note.kept);
  line += "\t" + std::to_string(checksum(line)) + "\n";
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  // The note goes where fstat saw the end, so the caller must be the sole writer: two at once
  // would take the same offset.
  if (::pwrite(fd, line.data(), line.size(), st.st_size) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0)
    return true;
  const int e = errno;
  // A torn line left here would stop parseRecord, and notes added after it would be lost.
  if (::ftruncate(fd, st.st_size) == 0) ::fsync(fd);
  errno = e;
  return false;
}

// pread leaves the descriptor's position alone, so the same record can be read again from its
// start.
bool readAll(int fd, std::string& out) {
  out.clear();
  char buf[4096];
  for (off_t off = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    off += n;
  }
}

// Does not wait: a lock held through another open of the file makes it fail at once. A length of 0
// covers the notes added later too. The descriptor must be open for writing.
bool lockRecord(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool isRecord(const std::string& name) { return name.rfind(kMark, 0) == 0 && endsWith(name, kRecordEnd); }

bool namesOfRecords(const fs::path& folder, std::set<std::string>& names) {
  bool all = true;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isRecord(name)) continue;
    names.insert(name);
    std::string text;
    std::vector<Entry> entries;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      all = all && errno == ENOENT;  // gone: its set is over
      continue;
    }
    bool read = readAll(fd, text);
    ::close(fd);
    if (!read) {
      all = false;
      continue;
    }
    // The result is not needed: a record cut short leaves `entries` empty and adds its own name
    // alone.
    parseRecord(text, entries);
    for (const Entry& e : entries) {
      names.insert(e.temp);
      if (!e.backup.empty()) names.insert(e.backup);
    }
  }
  return all && !ec;
}

}  // namespace vivuz::staged
