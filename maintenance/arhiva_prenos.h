#pragma once
// Internal to maintenance/: the send and receive sets of the archive transfer (arhiva.h tells
// what a set keeps true), for the routines of arhiva_prenos.cpp and the receive kept in
// kept.cpp.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vivuz::prenos {

// The database list for `mode` "CEODBF" (or none), the other list for any other.
std::vector<std::string> listFor(const std::optional<std::string>& mode);

// What happens to one name of the list.
enum class Choice {
  Copy,      // copied
  Counted,   // not copied, and counted as such
  PassOver,  // not copied, not counted
};

struct Outcome {
  int greska = 0;
  std::string why;                   // what went wrong, when a copy failed
  std::vector<std::string> notices;  // what the files put in place could not keep (their group)
};

using Chooser = std::function<Choice(const std::string& name, const std::optional<std::filesystem::path>& source)>;

// Copies the files of `list` that `choose` takes from folder `from` into folder `to`, all of
// them or none.
Outcome transfer(const std::vector<std::string>& list, const std::filesystem::path& from,
                 const std::filesystem::path& to, bool sending, const Chooser& choose);

// The box after a transfer: what failed, or what was done and where; then what the files put
// in place could not keep.
void report(const Outcome& o, const std::string& failed, const std::string& done, const std::string& shown);

// The archive folder a receive takes from; nothing, after the box, when it is not there (a
// receive never makes it).
std::optional<std::filesystem::path> archiveToReceiveFrom(std::string& shown);

}  // namespace vivuz::prenos
