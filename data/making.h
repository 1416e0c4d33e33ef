#pragma once
// How the tables of the data folder are made and replaced when several workstations share the
// folder (made under names of their own: platform/maker/own_files.h), and how what could not be
// done is told.
#include <filesystem>
#include <string>

#include "platform/db/db.h"
#include "platform/maker/own_files.h"

namespace vivuz {

// True when the table `table` (a name of the data folder) is there, in any case of its name.
bool tableExists(const std::string& table);

// The engine's result with every mention of a temporary file replaced by the file it stands
// for, so the user reads the real name.
db::Result underRealName(db::Result r, const std::filesystem::path& temp, const std::filesystem::path& real);

// Tells the user about a table that could not be opened, made or changed: a table in use
// elsewhere gets the network notice, anything else an error box with the engine's reason.
// `shown` is the name the user sees (the file name when empty). While a ReportOnce lives, each
// table (by file name) is told about once.
void reportTable(const db::Result& r, const std::string& table, const std::string& shown = "");

class ReportOnce {
 public:
  ReportOnce();
  ~ReportOnce();
  ReportOnce(const ReportOnce&) = delete;
  ReportOnce& operator=(const ReportOnce&) = delete;

 private:
  bool outer_ = false;
};

}  // namespace vivuz
