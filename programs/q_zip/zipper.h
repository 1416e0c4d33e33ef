#pragma once
// The compression program's work: the files of a data folder packed into one zip archive.
//
// Every table of the folder is opened through the table engine and held under its file lock
// while the archive is written, so no workstation changes a table, its memo or its indexes
// meanwhile and every table goes in whole. The archive is written under a name of its own
// beside the target, read back entry by entry (sizes and check sums), and only then renamed
// into place: a failure or a crash never leaves a half archive under the target's name, and
// an older archive of that name stays as it was until the new one is complete. What a run
// killed before its end left beside the target is erased by the next run on that computer. A
// folder that holds a transfer cut short between its renames (the files of two sets, until a
// start of the program finishes it) is never archived.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/date.h"

namespace qzip {

namespace fs = std::filesystem;

struct Outcome {
  bool ok = false;
  std::string message;  // why not, for the user (names the file)
  int files = 0;        // files in the archive
};

// Packs the files of `folder` (its own files, not those of its sub-folders, and no hidden
// file) into `target`.
Outcome packFolder(const fs::path& folder, const fs::path& target);

// The archive's name for a data folder on a day: "<firm folder>-<year folder>-<yyyymmdd>.zip".
std::string archiveName(const fs::path& folder, const vivuz::Date& day);
// Where the archive goes when the user does not choose: the folder of the archive drive that
// the settings name, when it exists, else the user's home folder; a name already taken there
// gets "-2", "-3" ... before ".zip", so no older archive is replaced unasked.
fs::path defaultTarget(const fs::path& folder, const vivuz::Date& day);

#ifdef VIVUZ_TEST_HOOKS
namespace detail {
// Tests: called once the tables are held, before the archive is written.
void setHeldHook(std::function<void()> hook);
}  // namespace detail
#endif

}  // namespace qzip
