#pragma once
// The login of the built-in user variant: the login dialog "ZERI LOGIN:" over USER.CFG, the
// login and logout of a working period, the switches of the marker file `zeri` and the
// authority check.
//
// A marker file `zeri` in the data folder switches the password system of that folder off:
// the login then takes account 1 without a dialog. It is the same marker the password
// program's login tests (users/login.h), so switching it here switches it for the running
// program and for every workstation of that data folder.
//
// As in users/login.h, these routines never end the program themselves: where the program must
// end they return false (after the exit procedure where it runs), and the caller ends it.
// Nothing in the running program calls them.
#include <string>
#include <vector>

namespace vivuz {

// Login at the start of a working period. False: nobody logged in, the program must end.
bool LOGIN_DIREDUDO();
// Logout: the working time is recorded and shown, then the exit procedure runs. Always false:
// the program must end.
bool LOGOUT_DIREDUDO();
// One login: through the marker (account 1, named "Full") or the login dialog, with its line
// in the user log. Returns KORISNIK (0 when the dialog was left without a valid login).
int USER_UPIS();
// Asks whether to log in again and does so on Yes. False: the new login was left without a
// valid one and the program must end.
bool KORISNIK_LOGIN();
// Switch the marker in the data folder / in the program folder; only for account 1 with the
// highest authority.
int IO_PASSWORD();
int OO_PASSWORD();
// May the logged-in user perform an operation of that authority level? The same rule as
// OVLASCENJA (users/login.h).
bool OVLASCENJE(int nAkcija);

// Inside the login (and for its tests):
// The login dialog; true after a confirmed valid login.
bool PASSWORD();
// Tests a user ID and password against USER.CFG and, when they are valid, records the login
// in the user's row and in KORISNIK, KORISNIKIME and KORISNIKSTATUS.
bool PROVERI_PASSWORD(const std::string& cUserID, const std::string& cPassWord);
// The help box of the login dialog.
int PASSWORD_SYSTEM();
// Its 21 lines, without their padding.
const std::vector<std::string>& passwordSystemLines();

}  // namespace vivuz
