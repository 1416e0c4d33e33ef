// Routines of the shell that nothing calls any more (shell/kept.h).
#include "shell/kept.h"

#include "platform/base/services.h"

namespace vivuz::podmeni {

bool EXIT_OK(gui::Dialog& window) {
  if (F_ND("Izlaz iz programa", "", "?", "KRAJ")) window.closeKeepingChanges();
  return true;
}

bool EXIT_ABORT(gui::Dialog& window) {
  if (C__NEDA("Exit and Abort Changes?", "")) window.abort();
  return true;
}

}  // namespace vivuz::podmeni
