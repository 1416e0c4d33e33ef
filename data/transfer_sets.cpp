/*
 * Settles file transfers that were cut short in a folder and turns each result into a message box
 * and one yes-or-no answer. finishCutTransfers hands finishCutSets two callbacks: one holds the
 * tables of a set, the other tells the user and notes whether anything stayed unfinished.
 * prepareDataFolder runs this for a data folder and sweeps temporary files only after a positive
 * answer.
 */
#include "data/transfer_sets.h"

#include <cerrno>
#include <string>
#include <vector>

#include "data/making.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/staged_copy.h"
#include "platform/base/text.h"
#include "platform/db/db.h"

namespace vivuz {

namespace {

constexpr const char* kTitle = "PRENOS PODATAKA";

// Ignores case and wants a name before the extension, so ".DBF" alone does not count. XZERI.SYS is
// held like a table in spite of its extension.
bool isTable(const std::filesystem::path& p) {
  const std::string u = upper(p.filename().string());
  return (u.size() > 4 && u.compare(u.size() - 4, 4, ".DBF") == 0) || u == "XZERI.SYS";
}

// The tables of a set, held for exclusive use until the object goes.
class HeldTables {
 public:
  ~HeldTables() {
    // Areas are closed by alias first, then the work area selected when the object was made
    // becomes current again, so the caller's selection survives.
    for (const auto& a : aliases_) db::closeArea(a);
    db::select(before_);
  }
  // Returns an empty text when nothing stands in the way, otherwise the reason. Tables opened
  // before a refusal stay held until the object goes.
  std::string hold(const std::vector<std::filesystem::path>& targets) {
    for (const auto& t : targets) {
      if (!isTable(t) || !fileExistsNoCase(t)) continue;
      db::OpenOptions opt;
      // The number follows the tables actually held: with two held the next is XPRENOS3, and if
      // that one fails to open, the following table uses XPRENOS3 again.
      opt.alias = "XPRENOS" + std::to_string(aliases_.size() + 1);
      opt.mode = db::OpenMode::Exclusive;
      opt.readOnly = true;
      db::Result r = db::use(resolveNoCase(t), opt);
      if (r.status == db::Status::InUse)
        return "tabela " + t.filename().string() + " je u upotrebi na drugoj radnoj stanici";
      // A file the set has only half replaced may not open as a table: it is put right anyway.
      if (r) aliases_.push_back(opt.alias);
    }
    return {};
  }

 private:
  int before_ = db::selected();
  std::vector<std::string> aliases_;
};

}  // namespace

bool finishCutTransfers(const std::filesystem::path& folder, bool tables, bool atStart) {
  // Lives until the function returns, so the tables stay closed to other workstations through the
  // renames and the message boxes.
  HeldTables held;
  HoldTargets hold;
  // Without `tables` the callback stays empty and no table is opened here.
  if (tables) hold = [&held](const std::vector<std::filesystem::path>& targets) { return held.hold(targets); };
  // Stays true when there is nothing to settle; a single unfinished set makes the answer false,
  // whatever the others give.
  bool all = true;
  const std::string where = "Prenos podataka u folder " + folder.string();
  const std::string ends = atStart ? "\r\rProgram završava rad." : "";
  auto tell = [&](const CutSet& set) {
    std::string kept;
    for (const auto& [name, aside] : set.keptAside)
      kept += "\rFajl " + name + " je menjan posle prekida; sačuvan je kao " + (folder / aside).string() + ".";
    switch (set.outcome) {
      case CutSet::Outcome::Finished: {
        const std::string text = where + " bio je prekinut, a sada je završen:\rsvi preneti fajlovi su na mestu." + kept;
        // A file kept aside turns the plain notice into an error box, though the transfer itself
        // is complete.
        if (kept.empty()) C_PORUKA(text, kTitle);
        else C_GRESKA(text, kTitle);
        break;
      }
      // Undone and PutBack leave `all` true: the folder again holds one consistent set, so work
      // may go on.
      case CutSet::Outcome::Undone:
        C_GRESKA(where + " bio je prekinut, a kopije za zamenu više ne postoje (" + set.why +
                     ").\rFajlovi foldera ostali su kakvi su bili pre prenosa." + kept,
                 kTitle);
        break;
      case CutSet::Outcome::PutBack:
        C_GRESKA(where + " nije uspeo (" + set.why +
                     "), a zamenjeni fajlovi tada nisu svi vraćeni.\rSada jesu: fajlovi foldera su kakvi su bili pre "
                     "prenosa." +
                     kept,
                 kTitle);
        break;
      case CutSet::Outcome::Busy:
        all = false;
        // An empty reason means that another workstation is transferring right now; otherwise the
        // set was cut short and the reason says what blocks it, such as a table in use.
        C_GRESKA((set.why.empty()
                      ? "U folder " + folder.string() + " upravo se prenose podaci sa druge radne stanice."
                      : where + " bio je prekinut i sada ne može da se završi: " + set.why +
                            ".\rZatvorite program na drugim radnim stanicama i pokrenite ga ponovo.") +
                     ends,
                 kTitle);
        break;
      case CutSet::Outcome::Refused:
        all = false;
        C_GRESKA(where + " bio je prekinut i sada ne može da se završi: " + set.why + "." + kept + ends, kTitle);
        break;
      case CutSet::Outcome::Stuck:
        all = false;
        C_GRESKA(where + " bio je prekinut i sada ne može ni da se završi ni da se poništi: " + set.why + "." + kept +
                     ends,
                 kTitle);
        break;
      // The error code picks the advice: EACCES or EPERM asks for rights to the record, any other
      // code for a check of the disk or the network.
      case CutSet::Outcome::Unreadable:
        all = false;
        C_GRESKA(where + " bio je prekinut, a zapis o tom prenosu, " + set.record + ", ne može da se upotrebi: " +
                     set.why +
                     ".\rPrenos ne može ni da se završi ni da se poništi, pa nijedan fajl foldera nije ni menjan ni "
                     "uklonjen. " +
                     (set.error == EACCES || set.error == EPERM
                          ? "Neka korisnik koji je pokrenuo prenos, ili administrator, omogući čitanje i upis tog "
                            "zapisa svima koji rade u ovom folderu."
                          : "Neka korisnik ili administrator proveri disk na kome je folder (i vezu sa njim, ako je "
                            "na mreži); kada zapis ponovo može da se pročita, prenos se završava pri sledećem "
                            "pokretanju programa.") +
                     ends,
                 kTitle);
        break;
      // Neither reported nor counted as a failure.
      case CutSet::Outcome::NotStarted:
        break;
    }
  };
  finishCutSets(folder, hold, tell);
  return all;
}

bool prepareDataFolder(const std::filesystem::path& folder) {
  // The early return leaves the folder unswept while a set is unfinished. The user has by then
  // been told that the program ends, so the caller must stop on false.
  if (!finishCutTransfers(folder, true, true)) return false;
  sweepTemporaries(folder);
  return true;
}

}  // namespace vivuz
