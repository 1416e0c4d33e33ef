#pragma once
// Sets of files copied into a folder together (the archive's send and receive): a set that a
// process left half renamed into place is finished, or undone where its copies are gone, before
// anything else looks at the folder's files.
#include <filesystem>

namespace vivuz {

// Finishes or undoes every set of renames cut short in `folder` and tells the user what
// became of it, naming every file made or changed after the cut that was kept aside rather
// than replaced. With `tables` (a data folder) each table of a set is held for exclusive use
// while its files are renamed, and a set whose table another workstation has open is left for
// later. False when a set stays unfinished: the user has been told why (`atStart`: and that
// the program ends).
bool finishCutTransfers(const std::filesystem::path& folder, bool tables, bool atStart = false);

// What the program does with a data folder before it reads any file of it: the sets of files
// cut short there are finished or undone, and what work cut short left is swept. False when a
// set can be neither finished nor undone now: the folder holds files of two sets, nothing may
// be typed there, and the program ends (the user has been told).
bool prepareDataFolder(const std::filesystem::path& folder);

}  // namespace vivuz
