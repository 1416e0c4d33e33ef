#pragma once
// The purges of the maintenance window, their typed confirmation and the demo-data button.
// Each purge asks a yes/no question and the code word, and only then changes anything; a
// table that another workstation holds stops it before any change.
#include <functional>
#include <string>

namespace vivuz {

// The purges; true when the purge ran to its closing message.
bool BRISANJE_REGISTRA();   // hunters, their weapons and fees
bool BRISANJE_RACUNA();     // every fee row
bool BRISANJE_PERIODA();    // the fee rows of one year
bool BRISANJE_ULICA();      // the list of branches

// The typed confirmation: shows a one-field dialog titled with `code` and takes the answer
// when it is `code` exactly (blanks around it allowed) or the master code of the settings.
// Anything else shows "Netačna šifra" under the code and gives false.
bool ZADAJ_SIFRU(const std::string& code, const std::string& label);
// The one-field dialog: `label` and a field holding `initial`, titled `title`. Returns what
// the field holds without blanks around it; a dialog left without Enter gives `initial` so.
std::string ENTER_KEY(const std::string& title, const std::string& label, const std::string& initial);

// The explanation behind "Demo DBF"; it changes nothing.
void DEMO_DBF();

#ifdef VIVUZ_TEST_HOOKS
namespace detail {
// Tests: called when a purge has found its tables free, before it changes anything.
void setCheckedHook(std::function<void()> hook);
}  // namespace detail
#endif

}  // namespace vivuz
