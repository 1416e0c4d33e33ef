#pragma once
// Internal: the table engine's messages for the user. Each names its file (the target's name
// where a temporary beside it is meant) and comes as the Result every part of the engine
// returns.
#include <filesystem>
#include <string>

#include "platform/db/db.h"

namespace vivuz::db::detail {

// Messages for the user; each names the file.
std::string fileName(const fs::path& p);
Result missing(const fs::path& p);
Result damaged(const fs::path& p, const std::string& detail);
Result inUse(const fs::path& p);
Result ioError(const fs::path& p, int err, const char* what);
Result invalid(std::string message);
// An index that no longer agrees with its table (rows changed or added behind its back, or a
// damaged tree): the user is told to have it built again.
Result staleIndex(const fs::path& ntx, const std::string& detail);
// Hands a notice about `table` to the sink the program installed (db.h), headed with the
// table's name: once the call of the interface it was met in has returned (see EngineCall),
// at once outside any.
void notice(Status status, const fs::path& table, const std::string& message);

// A call of the engine's interface (db.h), for as long as it runs. The sink shows a box that
// waits for the user, and another station waits for every lock this one holds meanwhile (the
// journal's, a table's header, an index): notices met inside a call, and inside the calls it
// makes, go to the sink when the outermost one returns, every lock it took let go.
class EngineCall {
 public:
  EngineCall();
  ~EngineCall();
  EngineCall(const EngineCall&) = delete;
  EngineCall& operator=(const EngineCall&) = delete;
};

}  // namespace vivuz::db::detail
