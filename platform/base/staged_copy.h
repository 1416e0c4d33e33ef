#pragma once
// Copies of whole files made as one set: each file is copied to a hidden temporary name beside
// its target, flushed to disk and checked; only when every file of the set is good are they
// renamed into place. Until then no target is touched, so a copy that fails half-way (a read
// error, a full disk, a check that fails) leaves every target as it was.
//
//   StagedCopy set;
//   if (set.stage(from1, to1, check) && set.stage(from2, to2) && set.commit()) ... all in place
//   // otherwise nothing was replaced, and the destructor removes the temporary files
//
// The renames are one set too: before the first of them, the set is recorded in each target
// folder (a hidden file, written and flushed to disk under a name of its own and only then given
// its record's name), and a file that a copy replaces is
// first renamed aside. A process killed between two renames leaves the record; the next one
// that looks at the folder (finishCutSets) puts every copy in place, or, where a copy is gone,
// puts every replaced file back: a folder never keeps files of two sets.
//
// A target is found without regard to letter case: a file "vivuz.dbf" is replaced by a copy
// named for "VIVUZ.DBF" under its own name, and no second file appears beside it. A new target
// gets the name as given. What the owner gave a replaced file (its permissions, its group) passes
// to its replacement; a new file, and the record, serve whoever the folder serves (its group and
// the bits it gives that group), so any member of that group finishes a set another cut.
//
// A copy is made by exclusive create under a hidden name of its own (".prenos-<computer>-<pid>-
// <n>.<target's name>") and held under a lock until it is in place or removed: no process,
// here or on another workstation, takes or removes it meanwhile, and sweepStagedCopies removes
// it only once its maker is gone. While a set is put in place, each copy already in place stays
// held too, so no workstation opens a table of a set that is not yet whole.
//
// A file that stands where a copy goes and was made or changed after the set was recorded (by
// a workstation that worked on a folder whose set was cut) is never replaced: the finish keeps
// it aside under "<name>.posle-prekida" and says so. The undo leaves such a file where it is
// when the set had not yet replaced it, and keeps aside one that stands where a copy had gone.
// Each file kept aside is noted in the record, on the disk, before it is renamed: the look that
// completes the set names every one, whichever look kept it. A finish that has kept a file
// aside counts that file as the replaced one's backup, so whoever looks next finishes it; an
// undo puts a file a finish kept aside back in its place.
//
// In a folder whose makers keep apart by its name lock (placeNewFile, on a file system without
// hard links or renames that never replace), a set renames there only while it holds that lock.
//
// A rename refused while a cut set is finished leaves the set as far as it got, for the next
// look to finish; one refused while the set's own process renames makes that process put back
// what it replaced (the record says so first), and a look at a set whose putting back was cut
// goes on with it.
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace vivuz {

class StagedCopy {
 public:
  // Looks at a copy before it counts as good; false, with `error` set, refuses it.
  using Check = std::function<bool(const std::filesystem::path& staged, std::string* error)>;

  StagedCopy() = default;
  ~StagedCopy();
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  // Copies `from` (found without regard to case) to a temporary name beside `to` and compares
  // its size with the source's; `check` then looks at the copy while the next files are copied.
  // False, with `error` naming the file and the reason, when the copy failed; its temporary
  // file is gone then.
  bool stage(const std::filesystem::path& from, const std::filesystem::path& to, const Check& check = {},
             std::string* error = nullptr);
  // Waits for every check and flushes every copy to disk; when all of it went well, records the
  // set and renames the copies into place in the order they were staged. False, with `error`
  // set, when a check refused a copy, a flush failed or a rename failed: nothing is replaced
  // then (renamed() is empty; what a rename had already replaced is put back, or, where a
  // rename refuses that too, by the next look at the folder).
  bool commit(std::string* error = nullptr);
  // Removes every staged file that is not in place.
  void discard();
  // The targets put in place by commit().
  const std::vector<std::filesystem::path>& renamed() const { return done_; }
  std::size_t staged() const { return items_.size(); }
  // What the copies put in place could not keep of the files they replaced (their group), for
  // the user.
  const std::vector<std::string>& notices() const { return notices_; }

 private:
  struct Item {
    std::filesystem::path temp, target;
    int fd = -1;                              // held open until it is in place or removed
    std::shared_future<std::string> checked;  // empty text: the check found nothing wrong
    std::string lost;                         // what it could not keep of the file it replaces
  };
  bool renameAll(std::string* error);
  std::vector<Item> items_;
  std::vector<std::filesystem::path> done_;
  std::vector<std::string> notices_;
  std::vector<std::filesystem::path> swept_;  // folders already cleared of stale copies
  std::map<std::filesystem::path, std::string> prefixes_;  // the first part of this set's names, by folder
};

// Removes the copies in `folder` that no living process holds and no record of a cut set names,
// and the files a finished set kept aside and no record names any more. While a record there
// cannot be read, nothing is removed: it may name any of them.
void sweepStagedCopies(const std::filesystem::path& folder);

// The records of sets of renames in `folder`: of sets cut short, or being renamed right now.
std::vector<std::filesystem::path> setRecords(const std::filesystem::path& folder);

// What became of a set of renames that a process left unfinished in a folder.
struct CutSet {
  enum class Outcome {
    Finished,    // every copy is in place now
    Undone,      // a copy was gone: every replaced file is back, the copies are removed
    PutBack,     // its process had begun to put back what it replaced (a rename was refused):
                 // every replaced file is back now, the copies are removed
    NotStarted,  // cut before its first rename: nothing had changed
    Busy,        // its process still runs, or `hold` refused: left as it is
    Refused,     // a rename the finish needs was refused: left, as far as it got, for the next look
    Stuck,       // to be undone (Undone, PutBack), and a file could not be put back: left for
                 // the next look
    Unreadable,  // its record cannot be read or written here (its permissions): left as it is,
                 // and nothing the record may name is removed by anyone who cannot read it
  };
  Outcome outcome = Outcome::NotStarted;
  std::vector<std::string> targets;  // the names of the files of the set
  std::string record;                // the record's path
  std::string why;                   // Busy: what `hold` said; Undone: which copy was gone;
                                     // PutBack: the refused rename; Refused: the rename refused
                                     // now; Stuck: which file could not be put back;
                                     // Unreadable: why the record cannot be used
  int error = 0;                     // Unreadable: the system's error that says why
  // The files made or changed after the cut that stood where a finish or an undo of the set
  // put another (this look's or an earlier one's): each name, and the name it is kept under.
  std::vector<std::pair<std::string, std::string>> keptAside;
};
// Finishes or undoes every set of renames recorded in `folder` whose process is gone. Before
// it renames anything it calls `hold` (when given) with the set's targets: the caller takes
// what it must hold meanwhile (the tables, for exclusive use) and keeps it until this returns;
// a non-empty answer is why not, and leaves the set as it is. `tell` (when given) hears what
// became of each set; of a set with files kept aside before its record goes, so the user has
// read their names before nothing records them any more.
using HoldTargets = std::function<std::string(const std::vector<std::filesystem::path>& targets)>;
using TellOutcome = std::function<void(const CutSet& set)>;
std::vector<CutSet> finishCutSets(const std::filesystem::path& folder, const HoldTargets& hold = {},
                                  const TellOutcome& tell = {});

#ifdef VIVUZ_TEST_HOOKS
namespace detail {
// Tests: called before each piece of a copy is written, with the target and the number of the
// piece (from 1); a non-zero result is taken as the system's error for that piece (EIO for a
// read error, ENOSPC for a full disk). An empty function removes the hook.
void setCopyFaultHook(std::function<int(const std::filesystem::path& target, long piece)> hook);
// Tests: called before each rename of a set (a commit's, a finish's or an undo's: every file
// set aside, put in place or put back), with its number counted from the hook's setting (from
// 1), so a test can end the process there. An empty function removes the hook.
void setRenameHook(std::function<void(int rename)> hook);
// Tests: the same count; a non-zero result refuses that rename with that system error (EIO for
// a device that fails). An empty function removes the hook.
void setRenameFaultHook(std::function<int(int rename)> hook);
// Tests: called before the record of a cut set is read by a look at its folder; a non-zero
// result refuses the read with that system error (EIO for a device that fails). An empty
// function removes the hook.
void setRecordReadFaultHook(std::function<int(const std::filesystem::path& record)> hook);
}  // namespace detail
#endif

}  // namespace vivuz
