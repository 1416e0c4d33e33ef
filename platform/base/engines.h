#pragma once
// The database engines of the runtime. Every engine serves the same table files through our
// table engine: DBFNTX (tables and NTX indexes), FOXCDX (built, used by no table) and ADSDBE,
// the server-engine layer, which serves the files of the data folder since no database server
// runs here.
#include <string>

namespace vivuz {

bool DbeLoad(const std::string& component);  // FOXDBE, CDXDBE, DBFDBE, NTXDBE, ADSDBE
bool DbeBuild(const std::string& engine, const std::string& data, const std::string& order);
bool DbeSetDefault(const std::string& engine);
std::string DbeGetDefault();
bool DbeLoaded(const std::string& component);
#ifdef VIVUZ_TEST_HOOKS
// Tests: the next load of this component fails (empty clears); forget all loads.
void DbeFailNextLoad(const std::string& component);
void DbeReset();
#endif

}  // namespace vivuz
