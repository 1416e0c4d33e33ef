#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/text.h"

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
    if (error) *error = "Kopiranje " + src.string() + " u " + dst.string() + ": " + ec.message();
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
    if (error) *error = "Brisanje " + target.string() + ": " + ec.message();
    return false;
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
