// Routines of the maintenance folder that nothing calls any more (maintenance/kept.h tells why
// each stays).
#include "maintenance/kept.h"

#include <algorithm>
#include <optional>

#include "maintenance/arhiva.h"
#include "maintenance/arhiva_prenos.h"
#include "maintenance/module.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/base/textfile.h"
#include "platform/db/db.h"
#include "platform/gui/array_browse.h"
#include "ui/viewer.h"

namespace vivuz {

namespace fs = std::filesystem;

void ARHIVIRAJ() { POSALJI_PODATKE_U_ARHIVU("CEODBF"); }

// Returns false only when no archive folder was obtained; once the transfer has run the result is
// true, even if files were counted as not taken.
bool PREUZMI_PODATKE_IZ_ARHIVE1(const std::string& mode) {
  using prenos::Choice;
  const auto list = prenos::listFor(mode);
  std::string shown;
  const auto folder = prenos::archiveToReceiveFrom(shown);
  if (!folder) return false;
  const fs::path data = db::dataFolder();
  const prenos::Outcome o =
      prenos::transfer(list, *folder, data, false, [&](const std::string& name, const std::optional<fs::path>& source) {
        // This test comes first, so a file missing in both places is counted rather than passed
        // over, and the question below can dereference source.
        if (!source) return Choice::Counted;
        auto local = findFileNoCase(data, name);
        if (!local) return Choice::PassOver;
        return F_ND("fajl:\r" + local->string() + "\rbiće zamenjen fajlom:\r" + source->string() + "\r", "", "X",
                    "ZAMENA FAJLA")
                   ? Choice::Copy
                   : Choice::Counted;
      });
  prenos::report(o, "Nije preuzeto iz arhive fajlova ", "PREUZETO IZ ARHIVE IZ FOLDERA:", shown);
  return true;
}

bool BRISANJE_CENOVNIKA() {
  static const odrzavanje::Purge p{"Nepovratno brisanje cenovnika", "Brisanje cenovnika", "Brisanje podataka u toku",
                                   false, "CENOVNIK OBRISAN", "Brisanje cenovnika"};
  if (!odrzavanje::confirmed(p)) return false;
  // The work deletes nothing and reports success, so carryOut goes on to the closing message.
  return odrzavanje::carryOut(p, [] { return true; });
}

void STAMPAJ(const std::vector<std::string>& actual, const std::vector<std::string>& changed) {
  // Stopping at the shorter list keeps both index reads in range; surplus entries of the longer
  // one are left out.
  const std::size_t n = std::min(actual.size(), changed.size());
  TextFileWriter out(odrzavanje::inTxtFolder(CTXT()));
  for (std::size_t i = 0; i < n; ++i) {
    const std::string number = padR(std::to_string(i + 1), 5);
    out.line("  " + number + " " + actual[i] + " --- stvarno");
    out.line("  " + number + " " + changed[i] + " --- izmenjeno");
  }
  std::string error;
  // The outcome of the writing is checked here, at the close, so the viewer opens only a file that
  // was written completely.
  if (!out.close(&error)) {
    C_GRESKA(error, "DEMO DBF");
    return;
  }
  LISTAJ(out.path().string());
}

std::string FIME(const std::string& name, long recordNumber, long count, const std::vector<std::string>& parts) {
  // Entries run backwards against record numbers: with count 10, record 10 takes entry 1 and
  // record 1 takes entry 10. Record 11 gives 0 and leaves the name unchanged.
  const long entry = count + 1 - recordNumber;
  if (entry < 1 || entry > static_cast<long>(parts.size())) return name;
  const long blank = at(" ", name);
  // The remainder keeps its leading blank, so "AB CD" with the part "X" becomes "X CD"; a name
  // without a blank is replaced whole.
  const std::string rest = blank > 0 ? subStr(name, blank) : std::string();
  return parts[static_cast<std::size_t>(entry - 1)] + rest;
}

void DCGCA(const gui::ArrayBrowse& oBrowse) {
  std::string text;
  // Elements are shown counted from 1, so element 0 reads as 1.
  for (int i = 0; i < oBrowse.columnCount(); ++i)
    text += (i ? "\r" : "") + oBrowse.columnAt(i).heading() + " | " + std::to_string(oBrowse.columnAt(i).element() + 1);
  C_PROCITAJ(text, "STOP");
}

}  // namespace vivuz
