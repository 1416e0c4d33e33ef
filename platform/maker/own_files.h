#pragma once
// Files made under a name of their own beside the file they are to become: a new table is
// written under such a name and put in place only when it is whole, so nobody ever opens half
// a table, and one workstation never erases another's file. What a process killed at its work
// left of them is swept by the next start, whichever computer it runs on.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/db/db.h"

namespace vivuz {

// A file name of this process's own beside `target`, claimed by creating the file exclusively
// (no other process, also on another workstation, gets the same one). The file is a table: it
// is erased when the object goes, with what the engine kept beside it (db::eraseTable),
// unless it was put in place. It is held (db::TableHold) while the object lives, so that a
// start on any workstation sweeps it away only once its maker has died.
class OwnFile {
 public:
  // The name is `target`'s own name with `mark` and a claim number: "VIVUZ.DBF" with "nov"
  // gives "VIVUZ.DBF.<claim>.nov"; with `stem` the name starts with it instead ("pomocna").
  OwnFile(const std::filesystem::path& target, const std::string& mark, const std::string& stem = "");
  ~OwnFile();
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;

  // Ok when the name was claimed; else why not, naming `target`.
  const db::Result& result() const { return result_; }
  const std::filesystem::path& path() const { return path_; }
  // The file was renamed into place: nothing to erase any more.
  void placed();
  // Puts the finished file in place of `target` (vivuz::putInPlace below) and, once it went
  // in, takes it as placed; `placed` says whether it went in.
  db::Result putInPlace(const std::filesystem::path& target, bool replace, bool* placed = nullptr);

 private:
  std::filesystem::path path_;
  db::Result result_;
  db::TableHold hold_;
};

// Removes every temporary of the program in `folder` that no living maker holds: tables made
// under a name of their own (OwnFile), the engine's new files, the whole files being written
// (writeFileWhole) and the copies of a transfer (StagedCopy) that no record of a cut set names.
// The start runs it on every folder the program writes in before it opens a table there.
void sweepTemporaries(const std::filesystem::path& folder);

// Puts the finished file `made` in place of `target`. With `replace` the old file goes (the
// caller holds it for exclusive use). Without it the file goes in only when no file of that
// name exists, in one step: a table that another workstation made meanwhile stays, and
// `placed` says whether ours went in.
db::Result putInPlace(const std::filesystem::path& made, const std::filesystem::path& target,
                      bool replace, bool* placed = nullptr);

// Makes the table `target` with `fields` and one row that `fill` puts in (the table open
// exclusively under `alias`): made whole under a name of its own and put in place only while
// no file of that name exists, so a start killed half-way leaves no table without its row and
// one that another workstation made meanwhile stays (`placed` is false then). The selected
// work area is as before; a failure names `target`. `mode` Private: the table is its owner's
// alone to read and write from before it has its name.
db::Result makeOneRowTable(const std::filesystem::path& target, const std::vector<db::FieldDef>& fields,
                           const std::string& alias, const std::function<db::Result(db::WorkArea&)>& fill,
                           bool* placed = nullptr, NewFileMode mode = NewFileMode::Shared);

}  // namespace vivuz
