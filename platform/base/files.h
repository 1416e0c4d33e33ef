#pragma once
// File helpers: names looked up without regard to letter case, copy, erase.
#include <sys/types.h>

#include <filesystem>
#include <functional>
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
// What a file's owner gave it: its permissions, its owner and its group. A file written anew in
// its place gets the same, as far as the system allows (only the superuser may give a file to
// another owner; any owner may give it a group he belongs to).
struct Ownership {
  unsigned mode = 0;  // the permission bits
  unsigned uid = 0, gid = 0;
};
// The ownership of the regular file `p`; nothing when there is none.
std::optional<Ownership> ownershipOf(const fs::path& p);
// What a file made to serve `served` gets, so that it serves whoever `served` serves (stations
// are often user accounts of one group): of a file (a table, whose journal or index it is, or
// the file it takes the place of), its group and its read and write bits; of a folder (a file
// made anew in it), its group, and for that group the read and write bits the folder gives it,
// the owner reading and writing and others what the user's mask allows. The owner stays the
// maker. Nothing when `served` cannot be looked at.
std::optional<Ownership> ownershipToServe(const fs::path& served);
// What a file made to take the place of `target` gets: what the regular file there has (its
// owner too, where the system allows), else what its folder gives a file made anew in it.
std::optional<Ownership> ownershipToReplace(const fs::path& target);
// Makes the folder `dir` (its parent must exist) for whoever its parent serves: the parent's
// group, and the bits (and the set-group mark) the parent gives that group (on a file system
// that holds none of them, what it gives every folder). False, with the system's error in `ec`,
// when it could not be made or given those (it is then not left behind); a folder that is there
// already is left as it is (true).
bool makeSharedFolder(const fs::path& dir, std::error_code& ec);
// Gives the open file `fd` (made by this process to take the place of `shown`) the ownership
// `kept`. False, with `error` set, when its permissions could not be set; a group the system
// does not let it have is no failure: `notice` then tells the user which group it lost. On a file
// system that holds no permissions of its own (modesRefused), the file keeps what it has.
bool giveOwnership(int fd, const Ownership& kept, const fs::path& shown, std::string* error, std::string* notice);
// Gives the open file `fd`, just made in `folder` under the name `shown`, what the folder serves
// (ownershipToServe), as far as the system lets it: a refusal leaves it as it was made.
void serveAsFolder(int fd, const fs::path& folder, const fs::path& shown);
// Changes the permissions of the open file `fd`, or of the file or folder `p`, to `mode`: 0, or
// the system's error.
int changeMode(int fd, unsigned mode);
int changeMode(const fs::path& p, unsigned mode);
// True when `err`, the answer to a change of permissions, owner or group of a file this process
// made, says that the file system does not hold them (a FAT or exFAT medium, a share that gives
// every file the same): the program goes on without them.
bool modesRefused(int err);
// Writes `bytes` under a temporary name beside `target` and renames it into place, so a reader
// never sees half a file; the file and the rename are on the disk when it returns. The new
// file keeps the ownership of the file it replaces; a file made anew gets `mode`'s permissions.
// False, with "Fajl <target> nije upisan: <why>", on failure. A group the new file could not
// keep is told in `notice`, or, without one, in a message box.
//
// The temporary file is made by exclusive create under a name of this process's own, hidden
// (".<name>.<pid>-<n>.tmp"), and held under a lock while it is written: no other process, on
// this workstation or another, ever takes or removes it, and sweepWrittenTemporaries removes it
// only once its writer is gone.
bool writeFileWhole(const fs::path& target, const std::string& bytes, std::string* error = nullptr,
                    NewFileMode mode = NewFileMode::Shared, std::string* notice = nullptr);
// writeFileWhole for a file whose earlier version was erased first: the new one gets the
// ownership `earlier` had (nothing: as a file made anew).
bool writeFileWholeAs(const fs::path& target, const std::string& bytes, const std::optional<Ownership>& earlier,
                      std::string* error = nullptr, std::string* notice = nullptr);
// Removes the temporary files of writeFileWhole in `folder` whose writer is gone (killed, or
// its machine stopped); those of a writer still at work stay.
void sweepWrittenTemporaries(const fs::path& folder);
// A claim of this process's own for a temporary name, "<pid>-<n>", n a number of this process
// (nextClaim, counting up over the whole process): every temporary name the program makes
// beside a file carries one, so no two processes, nor two makers of one process, ever make the
// same name.
unsigned nextClaim();
std::string tempClaim(unsigned n = nextClaim());
// True when `s` is such a claim: "<digits>-<digits>".
bool isTempClaim(std::string_view s);
// The byte a maker of a file holds while it works: the byte a table's open mode is held at,
// so that no workstation opens a file of ours that is not finished.
inline constexpr off_t kHeldByte = 0x7FFFFFFF;
// A new, empty file `name(n)` in `folder` for the first n (nextClaim, at most `tries` of them)
// whose name no file has, made by exclusive create and held under a lock until the descriptor
// is closed (a rename keeps the hold). The open descriptor (read and write), or -1 with errno
// set; `made` gets its path.
int makeHeldFile(const fs::path& folder, const std::function<std::string(unsigned n)>& name, fs::path& made,
                 int tries = 1000);
// Puts the finished file `made` in place under `target` only while no file has that name, in
// one step: a rename that never replaces, or, on a file system without such a rename, a hard
// link (which fails the same way when the name is taken) and the removal of `made`. On a file
// system with neither (exFAT through FUSE, some shares), a plain rename done under the folder's
// name lock (kNameLock) once the name is seen free: every maker there takes that lock to put a
// file in place, so none puts his over another's, and the rename is still one step (a reader
// sees no file or the whole one; a maker killed at any point leaves the name as it was). Then the
// folder is synced (unless `syncName` is false: the caller puts the name on the disk later), so
// the new name is on the disk. 0 when it is in place; EEXIST when the name was taken (`made`
// stays where it was); else the errno of the refusal.
int placeNewFile(const fs::path& made, const fs::path& target, bool syncName = true);
// The file of a folder whose byte 0 the makers of placeNewFile lock, one at a time, on a file
// system without a rename that never replaces and without hard links. Made when first needed,
// serving whoever the folder serves; hidden, and never swept.
inline constexpr const char* kNameLock = ".vivuz-imena";
// Takes the name lock of `folder` when the folder has one (a maker there has needed it), for
// renames that put files in place there on purpose over whatever stands there (a transfer's
// set): no maker of placeNewFile is then between its look at a name and its rename. The
// descriptor whose close lets it go, else -1 (the folder has none).
int holdNameLock(const fs::path& folder);
#ifdef VIVUZ_TEST_HOOKS
// Tests: the refusals of a file system played for everything under `folder` (empty: nothing is
// refused): with `links`, hard links (EPERM) and renames that never replace (EINVAL), as on
// exFAT through FUSE; with `modes`, every change of the permissions, the owner or the group of a
// file or a folder (EPERM), as on a medium or a share that holds none of them.
void playFileSystemRefusals(const fs::path& folder, bool links, bool modes);
#endif
// Syncs the folder `folder` (the current one when empty), so the names made or changed in it
// are on the disk.
void syncFolder(const fs::path& folder);
// Removes the file `p` that makeHeldFile made, when no living process holds it any more; true
// when it is gone.
bool removeUnheld(const fs::path& p);
// Makes `p` empty with `mode`'s permissions when no file of that name exists (false when it
// could not be made); an existing file is left as it is.
bool makeFileIfMissing(const fs::path& p, NewFileMode mode, std::string* error = nullptr);
// Gives the file `p`, made anew by this process under a name of its own (a table built before
// it is put in place), the permissions a file made with `mode` gets. False, with "Fajl <p> nije
// napravljen: <why>", when they could not be set (a file system that holds none is no failure).
bool giveNewFileMode(const fs::path& p, NewFileMode mode, std::string* error = nullptr);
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
