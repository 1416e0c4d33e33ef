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
// A target is found without regard to letter case: a file "vivuz.dbf" is replaced by a copy
// named for "VIVUZ.DBF" under its own name, and no second file appears beside it. A new target
// gets the name as given. A replaced file's permissions pass to its replacement.
#include <filesystem>
#include <functional>
#include <future>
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
  // Waits for every check and flushes every copy to disk; when all of it went well, renames the
  // copies into place in the order they were staged and flushes the folders. False, with `error`
  // set, when a check refused a copy or a flush failed (nothing is replaced then: renamed() is
  // empty), or at the first rename that fails (the files before it are in place, the rest are
  // removed).
  bool commit(std::string* error = nullptr);
  // Removes every staged file that is not in place.
  void discard();
  // The targets put in place by commit().
  const std::vector<std::filesystem::path>& renamed() const { return done_; }
  std::size_t staged() const { return items_.size(); }

 private:
  struct Item {
    std::filesystem::path temp, target;
    int fd = -1;                      // open until the copy is flushed
    std::shared_future<std::string> checked;  // empty text: the check found nothing wrong
  };
  void closeAll();
  std::vector<Item> items_;
  std::vector<std::filesystem::path> done_;
  std::vector<std::filesystem::path> swept_;  // folders already cleared of stale copies
};

// The hidden temporary name of a copy for `target` made by this process.
std::filesystem::path stagedNameFor(const std::filesystem::path& target);

namespace detail {
// Tests: called before each piece of a copy is written, with the target and the number of the
// piece (from 1); a non-zero result is taken as the system's error for that piece (EIO for a
// read error, ENOSPC for a full disk). An empty function removes the hook.
void setCopyFaultHook(std::function<int(const std::filesystem::path& target, long piece)> hook);
}  // namespace detail

}  // namespace vivuz
