/*
 * In mode "Exit" asks first, and the answer 2 leaves everything open. Any other mode closes the
 * tables without asking and leaves the window's read loop running, so its caller must end that.
 */
#include "shell/izlaz.h"

#include "platform/base/services.h"
#include "platform/gui/kit.h"
#include "startup/startup.h"

namespace vivuz {

int EXIT_OK(gui::Dialog& window, const std::string& mode) {
  std::string cMode = mode.empty() ? "Exit" : mode;
  if (cMode == "Exit") {
    int answer = ALERTBOX("Izlaz iz programa", {"  DA  ", "  Ne  "}, cMode, 15);
    if (answer != 2) {
      gui::waitOn("Zatvaranje baze podataka");
      APPEXIT();
      gui::waitOff();
      window.closeKeepingChanges();
    }
  } else {
    gui::waitOn("Zatvaranje baze podataka");
    APPEXIT();
    gui::waitOff();
  }
  return cMode == "ShutDown" ? 1 : 0;
}

}  // namespace vivuz
