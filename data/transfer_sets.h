#pragma once
// Sets of files copied into a folder together (the archive's send and receive): a set that a
// process left half renamed into place is finished, or undone where its copies are gone, before
// anything else looks at the folder's files.
#include <filesystem>

namespace vivuz {

// Finishes or undoes every set of renames cut short in `folder` and tells the user what
// became of it. With `tables` (a data folder) each table of a set is held for exclusive use
// while its files are renamed, and a set whose table another workstation has open is left
// for later. False when a set stays unfinished (the user has been told why).
bool finishCutTransfers(const std::filesystem::path& folder, bool tables);

}  // namespace vivuz
