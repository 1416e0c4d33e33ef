#pragma once
// The main procedure: data location, server session, main window, exit procedure.
#include <functional>
#include <string>
#include <vector>

namespace vivuz {

// Main procedure: data location, server session, main window, exit procedure. Returns the
// program's exit code (1 when the data location cannot be used; nothing was made then).
int MAIN(const std::vector<std::string>& args);

// The main window MAIN runs (the real one unless a test installs another).
using MainWindowFn = std::function<void(const std::vector<std::string>&)>;
#ifdef VIVUZ_TEST_HOOKS
void setMainWindow(MainWindowFn fn);  // empty restores GLAVNI_MENI
#endif

}  // namespace vivuz
