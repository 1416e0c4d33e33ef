#pragma once
// The built-in user table USER.CFG and its administration.
//
// The table lies in the program folder and holds twenty accounts, made once by USER_CREATE:
// account 1 (user ID "01", authority "1"), account 2 ("Kvirt", "2") and accounts 3 to 20
// ("03" to "20", "3"). Their initial passwords come from the installation settings
// (users/postavke.h); the passwords themselves are kept only as hashes (users/lozinke.h).
//
// Nothing in the running program reaches these routines: the program logs users in through
// the password program (users/login.h). They are the built-in variant of the login, kept as
// routines with their tests.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace vivuz {

// Full path of USER.CFG, set by every routine that opens it.
extern std::string UserFajl;

// The ten fields of USER.CFG, in their order.
const std::vector<db::FieldDef>& userFields();

// Returns the full path of USER.CFG and makes the table with its twenty accounts when it is
// missing. The table is built under a temporary name and put in place only when no USER.CFG
// exists then, so two workstations making it at once never replace each other's. It closes
// no table of the caller's.
std::string USER_CREATE();
#ifdef VIVUZ_TEST_HOOKS
// For tests: runs just before a newly built table is put in place (empty removes it).
void setUserCreateHook(std::function<void()> hook);
#endif

// The administration dialog: edits the twenty accounts one by one. Only for the logged-in
// user (`asking` must be KORISNIK) when he is account 1 or 2.
int USER_NEW(int asking = 0);
// Writes the list of the accounts to X.TXT in the program folder, shows it in the text viewer
// and erases it. Only for the logged-in user when he is account 1 or 2 of authority "1".
int USER_VIDI(int asking = 0);
// Shows the logged-in user's account.
int KORISNIK_INFO();
// The notice that the user table is in use elsewhere (a default text when `text` is blank).
int C_NET(const std::string& text = "");
void XZ_USER();

// Opens USER.CFG (UserFajl) in a new work area under the alias USER and returns it. When the
// open fails the selected area stays selected: a table in use elsewhere runs `whenInUse`, any
// other failure is shown in an error box.
db::WorkArea* openUserTable(bool exclusive, const std::function<void()>& whenInUse);

}  // namespace vivuz
