#include "shell/start.h"

#include "data/transfer_sets.h"
#include "platform/base/text.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "shell/glavni_meni.h"
#include "startup/startup.h"

namespace vivuz {

#ifdef VIVUZ_TEST_HOOKS
namespace {

MainWindowFn& mainWindow() {
  static MainWindowFn fn;
  return fn;
}

}  // namespace

void setMainWindow(MainWindowFn fn) { mainWindow() = std::move(fn); }
#endif

int MAIN(const std::vector<std::string>& args) {
  // A data folder is taken into use only once the sets of files cut short there are finished
  // or undone, and its leftovers swept: before the firm's data or any table of it is read.
  struct FolderCheck {
    FolderCheck() { setDataFolderCheck(prepareDataFolder); }
    ~FolderCheck() { setDataFolderCheck({}); }
  } folderCheck;
  cUser = allTrim(USER_NAME());
  DataLocation& loc = dataLocation();
#ifdef VIVUZ_TEST_HOOKS
  MainWindowFn window = mainWindow() ? mainWindow() : MainWindowFn(GLAVNI_MENI);
#else
  MainWindowFn window = GLAVNI_MENI;
#endif
  // A data location that cannot be used has been reported (or the user chose not to make a
  // missing folder): the program ends before any table is touched.
  auto located = [&loc] {
    loc.__DB_PUT();
    loc.__BAZA();
    return loc.usable();
  };
  if (APLIKACIJA == "ADS") {
    Server_DRIVE = loc.SERVER_DRIVE();
    loc.PROVERI_PRISTUP_SERVERU();
    if (!located()) return 1;
    if (loc.NAPRAVI_PRELAZ_SA_LOC_NA_ADS() == 1 && !located()) return 1;
    oSession = ServerSession{};
    loc.ADS__OPEN_DIREDUDO(Server_DRIVE, 0);
    window(args);
    APPEXIT();
    loc.ADS__CLOSE_DIREDUDO(Server_DRIVE, oSession, 0);
  } else if (APLIKACIJA == "LOC") {
    Server_DRIVE = loc.SERVER_DRIVE();
    if (!located()) return 1;
    if (loc.NAPRAVI_PRELAZ_SA_ADS_NA_LOC() == 1 && !located()) return 1;
    window(args);
    APPEXIT();
  }
  return 0;
}

}  // namespace vivuz
