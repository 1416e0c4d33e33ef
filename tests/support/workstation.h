#pragma once
// Another workstation: a child process that opens a table of the data folder and keeps it open
// until the object is destroyed, so the test process sees the table in use elsewhere.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/db/db.h"
#include "support/held_child.h"

class OtherWorkstation {
 public:
  // Opens `table` (in `folder`) exclusively, or shared; ready() tells whether it succeeded.
  OtherWorkstation(const std::filesystem::path& folder, const std::string& table, bool exclusive = true)
      : OtherWorkstation(folder, [table, exclusive] {
          vivuz::db::OpenOptions opt;
          opt.alias = "DRUGA";
          opt.mode = exclusive ? vivuz::db::OpenMode::Exclusive : vivuz::db::OpenMode::Shared;
          return vivuz::db::use(table, opt).isOk();
        }) {}

  // Runs `setUp` (open tables, take locks) in the other workstation's data folder `folder`;
  // ready() tells whether it succeeded. What it holds stays held until leave().
  OtherWorkstation(const std::filesystem::path& folder, const std::function<bool()>& setUp)
      : child_([folder, setUp] {
          vivuz::db::setDataFolder(folder);
          return setUp();
        }) {}
  bool ready() const { return child_.ready(); }
  // The other workstation closes its tables and ends.
  void leave() { child_.release(); }

 private:
  HeldChild child_;
};
