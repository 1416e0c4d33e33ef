#pragma once
// File helpers: names looked up without regard to letter case, copy, erase.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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
// Who may read a file the program makes: everybody the system's defaults allow, or its owner
// alone (a file holding passwords or their hashes).
enum class NewFileMode { Shared, Private };
// Writes `bytes` under a temporary name beside `target` and renames it into place, so a reader
// never sees half a file; the file and the rename are on the disk when it returns. The new
// file keeps the permissions of the file it replaces; a file made anew gets `mode`'s. False,
// with "Fajl <target> nije upisan: <why>", on failure.
bool writeFileWhole(const fs::path& target, const std::string& bytes, std::string* error = nullptr,
                    NewFileMode mode = NewFileMode::Shared);
// Makes `p` empty with `mode`'s permissions when no file of that name exists (false when it
// could not be made); an existing file is left as it is.
bool makeFileIfMissing(const fs::path& p, NewFileMode mode, std::string* error = nullptr);
// Reads a whole file (found without regard to case) into `out`. False when it cannot be read.
bool readFileWhole(const fs::path& p, std::string& out);
// Makes an empty marker file (kept as it is when it exists).
bool writeMarker(const fs::path& p, std::string* error = nullptr);
// `message` with every mention of the temporary file `temp` replaced by `real`, the file it
// stands for: its path, and the path of any file named after it (the engine's journal of it,
// ".NAME.jrn"), so the user reads the real name and never a temporary one.
std::string withRealName(std::string message, const fs::path& temp, const fs::path& real);
// A path from text that may still be in the Windows form ("C:\\X\\Y", backslashes).
fs::path pathFromText(std::string_view text);
// Why the system refused a file operation, in words for the user ("disk je pun", "nema
// dozvole za pisanje"); `writing` tells a refused write from a refused read.
std::string systemReason(int err, bool writing = true);
std::string systemReason(const std::error_code& ec, bool writing = true);

}  // namespace vivuz
