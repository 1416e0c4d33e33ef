#pragma once
// Login through the password program, the password manager, the logout and the authority
// rule.
//
// The password program lies in the program folder (GDE_EXE) as Q_PASSWORD.EXE or q_password
// (found without regard to case) and is run with an argument list: a mode digit ("1" login,
// "2" password manager, "0" logout) and this program's name. After a login it leaves its
// answer in USER.TMP of the program folder (platform/base/family.h), user 0 = nobody.
// A marker file `zeri` in the data folder (the current folder once the data location is set)
// switches the password system off.
//
// These routines never end the program themselves: when the program must end they return
// false, and the caller (the main window) closes the program at once. Where the program ends
// after a refused login or a logout, the exit procedure APPEXIT has already run.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/family.h"

class QWidget;

namespace vivuz {

// The password program in the program folder, else beside the running executable.
std::optional<std::filesystem::path> passwordProgram();
// The answer of the password program is read by the one rule both programs share:
// parseLoginAnswer and readLoginAnswer (platform/base/family.h).

// The login at start. Sets KORISNIK, KORISNIKIME, KORISNIKSTATUS. `appWindow` (else the active
// window) is disabled while the password program runs. True: go on; false: end the program.
bool XLOGIN_DIREDUDO(QWidget* appWindow = nullptr);
// The password manager (the password program in mode 2). False: the program is missing and
// the program must end at once.
bool XPASSWORD_MANAGER();
// The logout. True only when the marker file `zeri` is present; otherwise the program must end.
bool XLOGOUT_DIREDUDO();
// May the logged-in user perform an operation of that authority level (0 = open to every
// logged-in user, 1 = the highest authority)? On refusal the reason has been shown.
bool OVLASCENJA(int level);

}  // namespace vivuz
