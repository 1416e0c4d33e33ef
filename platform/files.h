#pragma once
// File helpers: names looked up without regard to letter case, copy, erase.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vivuz {

namespace fs = std::filesystem;

// The entry of `dir` whose name equals `name` without regard to case (an exact match wins).
std::optional<fs::path> findFileNoCase(const fs::path& dir, std::string_view name);
// `p` itself when it exists, else the entry of its folder that matches its name without
// regard to case, else `p` unchanged (the name a new file gets).
fs::path resolveNoCase(const fs::path& p);
bool fileExistsNoCase(const fs::path& p);
// Copies a file, replacing the target. False with `error` set on failure.
bool copyFile(const fs::path& from, const fs::path& to, std::string* error = nullptr);
// Erases a file (found without regard to case). A missing file is no error.
bool eraseFile(const fs::path& p, std::string* error = nullptr);
// Reads a whole file into `bytes`; false when it cannot be read.
bool readFileWhole(const fs::path& p, std::string& bytes);
// Writes `bytes` under a temporary name beside `target` and renames it into place, so a reader
// never sees half a file. False, with "Fajl <target> nije upisan: <why>", on failure.
bool writeFileWhole(const fs::path& target, const std::string& bytes, std::string* error = nullptr);
// Makes an empty marker file (kept as it is when it exists).
bool writeMarker(const fs::path& p, std::string* error = nullptr);
// A path from text that may still be in the Windows form ("C:\\X\\Y", backslashes).
fs::path pathFromText(std::string_view text);

}  // namespace vivuz
