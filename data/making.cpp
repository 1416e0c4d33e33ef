/*
 * Turns engine failures into user notices under real file names, dropping repeats through one
 * shared set that the outermost ReportOnce creates and frees.
 */
#include "data/making.h"

#include <set>

#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"

namespace vivuz {

namespace {

// Null while no ReportOnce lives, and then no report is held back.
std::set<std::string>*& toldAbout() {
  static std::set<std::string>* told = nullptr;
  return told;
}

}  // namespace

bool tableExists(const std::string& table) { return fileExistsNoCase(db::resolveTable(table)); }

db::Result underRealName(db::Result r, const fs::path& temp, const fs::path& real) {
  r.message = withRealName(std::move(r.message), temp, real);
  return r;
}

void reportTable(const db::Result& r, const std::string& table, const std::string& shown) {
  // The key is the upper-cased file name, so "vivuz.dbf" after "VIVUZ.DBF" stays silent even when
  // `shown` differs.
  if (std::set<std::string>* told = toldAbout(); told && !told->insert(upper(table)).second) return;
  const std::string name = shown.empty() ? table : shown;
  if (r.status == db::Status::InUse) S_NET(name);
  else C_GRESKA(r.message, "Greška: " + name);
}

ReportOnce::ReportOnce() {
  // A nested instance keeps outer_ false, so its end leaves the set to the outer one.
  if (toldAbout()) return;
  toldAbout() = new std::set<std::string>;
  outer_ = true;
}

ReportOnce::~ReportOnce() {
  if (!outer_) return;
  delete toldAbout();
  toldAbout() = nullptr;
}

}  // namespace vivuz
