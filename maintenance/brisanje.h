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

namespace detail {
// One purge's texts.
struct Purge {
  std::string question;  // first line of the yes/no question
  const char* title;     // its title
  const char* wait;      // the wait window's text
  bool disables;         // the application window is greyed out, with tones, during the work
  const char* closing;
  const char* closingTitle;
};
// The question and the code word; false changes nothing.
bool confirmed(const Purge& p);
// The wait window around the work and the closing message after it. False, without the
// message, when the work did not get done (the user has been told why).
bool carryOut(const Purge& p, const std::function<bool()>& work);
#ifdef VIVUZ_TEST_HOOKS
// Tests: called when a purge has found its tables free, before it changes anything.
void setCheckedHook(std::function<void()> hook);
#endif
}  // namespace detail

}  // namespace vivuz
