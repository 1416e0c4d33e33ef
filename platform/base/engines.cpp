/*
 * Keeps the process-wide record of which engine components are loaded, which engines are built
 * from them and which one is the default. The calls depend on order: components are loaded first,
 * an engine is built from loaded ones, and only a loaded or built name can become the default.
 */
#include "platform/base/engines.h"

#include <set>

namespace vivuz {
namespace {

struct Registry {
  std::set<std::string> loaded;
  std::set<std::string> built;
  std::string defaultEngine;
#ifdef VIVUZ_TEST_HOOKS
  std::string failNext;
#endif
};

Registry& reg() {
  static Registry r;
  return r;
}

const std::set<std::string> kComponents = {"FOXDBE", "CDXDBE", "DBFDBE", "NTXDBE", "ADSDBE"};

}  // namespace

bool DbeLoad(const std::string& component) {
  Registry& r = reg();
#ifdef VIVUZ_TEST_HOOKS
  // The planned failure is used up by the component it names; loading another leaves it waiting.
  if (!r.failNext.empty() && r.failNext == component) {
    r.failNext.clear();
    return false;
  }
#endif
  if (!kComponents.count(component)) return false;
  r.loaded.insert(component);
  return true;
}

bool DbeBuild(const std::string& engine, const std::string& data, const std::string& order) {
  Registry& r = reg();
  if (!r.loaded.count(data) || !r.loaded.count(order)) return false;
  r.built.insert(engine);
  return true;
}

bool DbeSetDefault(const std::string& engine) {
  Registry& r = reg();
  bool known = r.built.count(engine) || r.loaded.count(engine);
  // An unknown name leaves the earlier default in place.
  if (known) r.defaultEngine = engine;
  return known;
}

std::string DbeGetDefault() { return reg().defaultEngine; }
bool DbeLoaded(const std::string& component) { return reg().loaded.count(component) > 0; }
#ifdef VIVUZ_TEST_HOOKS
void DbeFailNextLoad(const std::string& component) { reg().failNext = component; }
void DbeReset() { reg() = Registry{}; }
#endif

}  // namespace vivuz
