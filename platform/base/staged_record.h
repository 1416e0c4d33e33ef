#pragma once
// Internal: the record of a set of staged copies (staged_copy.h) as it lies on the disk, in its
// folder: the names a set's files take, its entries, and the notes each look at the set adds,
// each note written whole or taken for nothing.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vivuz::staged {

namespace fs = std::filesystem;

inline constexpr const char* kMark = ".prenos-";     // the first part of every name of a set
inline constexpr const char* kRecordEnd = ".skup";   // the record of a set of renames
inline constexpr const char* kRecordMade = "-novi";  // after kRecordEnd: a record being written, not yet one
inline constexpr const char* kBackupEnd = ".staro";  // a replaced file, kept until its set is whole

bool endsWith(const std::string& s, const char* end);
// True for the name of a record.
bool isRecord(const std::string& name);

// One rename of a set, by the names in its folder: `temp` takes `target`'s place; the file
// that was there (none when `backup` is empty) is first renamed to `backup`. `copy` and `old`
// tell the files apart from any made or changed after the set was recorded: what the copy and
// the file it replaces were then (empty: not known, or no file).
struct Entry {
  std::string temp, target, backup, copy, old;
};


// A file as its folder knows it: which file, how long, when last written.
std::string fileId(const struct stat& st);
std::string fileIdOf(const fs::path& p);

// The text of a record of `entries`.
std::string recordText(const std::vector<Entry>& entries);

// What a look at a set writes into its record after the entries, each note on the disk before
// what it tells is done: a file kept aside by a finish ('Z') or by an undo ('P'), as `target`
// kept under `kept`; or the set's own process putting back what it had replaced after a rename
// was refused ('X', the reason in `target`), which whoever looks next goes on with.
struct Note {
  char kind = 'Z';
  std::string target, kept;
};


// The entries of a whole record and the notes after them (`end`: where the last whole note
// ends); false for a record cut short while it was written (its set never began to rename). A
// record of the first form knows nothing of the files it replaces.
bool parseRecord(const std::string& text, std::vector<Entry>& out, std::vector<Note>* notes = nullptr,
                 std::size_t* end = nullptr);
// Adds `note` to the end of the record open as `fd`, on the disk when it returns true; a note
// that did not reach the disk whole is taken away again.
bool appendNote(int fd, const Note& note);
// The whole file open as `fd`; false (errno set) when it cannot be read.
bool readAll(int fd, std::string& out);
// An exclusive lock on the record that lives with its descriptor: the process of a set holds
// it while it renames, so whoever gets it knows that process is gone.
bool lockRecord(int fd);
// The names the records of `folder` speak of, and the records themselves; false when a record
// cannot be read (it may name any file of the folder).
bool namesOfRecords(const fs::path& folder, std::set<std::string>& names);

}  // namespace vivuz::staged
