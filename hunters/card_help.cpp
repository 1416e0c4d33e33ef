// The card help: the key legend of every card page behind its help button (F1), and the longer
// help of the hunter card written to TXT/t.txt.
#include <filesystem>
#include <system_error>
#include <vector>

#include "hunters/card.h"
#include "hunters/card_internal.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/textfile.h"
#include "platform/maker/maker.h"
#include "ui/viewer.h"

namespace vivuz {

namespace {

// The sixteen lines of the legend: the hunter card's pages write the letters without marks,
// the weapons and fee cards with them.
std::vector<std::string> legendLines(bool detailCards) {
  // Each entry becomes one line of the help box and, through HELP_ZA_UPIS_U_KARTICU, one line of
  // the text file. A tab parts a key from its meaning, and a blank line holds a single space. The
  // std::string around the two varying key names is needed because the conditional yields a plain
  // char pointer, to which a literal cannot be added.
  return {
      "(Upis)\t - aktivira mod rada za upis podataka u polja na kartici",
      std::string(detailCards ? "(Izlaz)" : "(eXit)") + "\t - je izlaz iz kartice sa prihvatanjem upisanih podataka",
      "(Esc)\t - je izlaz iz kartice bez prihvatanja upisanih podataka",
      "(x)\t - je izlaz iz kartice bez prihvatanja upisanih podataka",
      "(Dodaj)\t - je dodavanje nove stavke (kartice-sifre) na spisak",
      std::string(detailCards ? "(Briši)" : "(Brisi)") + "\t - je brisanje postojece stavke (kartice-sifre) sa spiska",
      " ",
      detailCards ? "Sva slova koja su podvučena sa crtom aktiviraju svoju operaciju kada se:"
                  : "Sva slova koja su podvucena sa crtom aktiviraju svoju operaciju kada se:",
      detailCards ? "- samo pritisne to slovo VELIKO ili MALO, baš onako kako je napisano,"
                  : "- samo pritisne to slovo VELIKO ili MALO, bas onako kako je napisano,",
      "- ili, pritisne (Alt) i drzi pritisnut, a zatim se pritisne i pusti slovo,",
      detailCards ? "- ili, klikne mišem na slovo, odnosno na dugme na kome je ispisano slovo."
                  : "- ili, klikne misem na slovo, odnosno na dugme na kome je ispisano slovo.",
      " ",
      "Iz Tab-a u Tab (iz kartice u karticu) prelazi se sa (Ctrl) + (Tab)",
      "ili sa (Shift) + (Tab). U okviru kartice kretanje je sa (Enter) i sa",
      "KURSORSKIM STRELICAMA levo, desno, gore, dole",
      " ",
  };
}

// Indexed by page number minus one, so the order here must follow the page numbers: page 5 takes
// entry 4, "KARTICA Oružje". A new page needs a title here and a wider range check in
// HELP_PROGRAMA.
const char* const kTitles[] = {"KARTICA Adresa", "KARTICA Status",  "KARTICA Oprema",
                               "KARTICA Private", "KARTICA Oružje", "KARTICA Članarina"};

}  // namespace

// Pages 5 and 6 get the spelling with marks, lower numbers the one without. The number is not
// range-checked here; HELP_PROGRAMA does that before it calls.
std::string helpLegend(int page) {
  std::string text;
  // The separator goes in front of each line except the first, while the text is still empty, so
  // sixteen lines are joined by fifteen carriage returns and none trails.
  for (const std::string& line : legendLines(page >= 5)) text += (text.empty() ? "" : "\r") + line;
  return text;
}

int HELP_PROGRAMA(int page) {
  // Keeps the index into kTitles within its six entries: 0 or 7 leaves here before any box is
  // shown.
  if (page < 1 || page > 6) return 0;
  if (page == 4) C_PROCITAJ("Lovac broj 0001 uvek je Zafina slika i prilika");
  C_PROCITAJ(helpLegend(page), kTitles[page - 1]);
  return 0;
}

// Makes sure the folder exists, builds the text in memory, writes it and only then opens the
// viewer. Failures are reported in a box here, since the result is 0 in every case.
int HELP_ZA_UPIS_U_KARTICU() {
  namespace fs = std::filesystem;
  const fs::path folder = resolveNoCase(fs::path(GDEEXE()) / "TXT");
  std::error_code ec;
  // With an error code passed, these calls report file system errors through it instead of
  // throwing. A folder that cannot be examined counts as absent and goes on to the creation
  // attempt.
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    // The error code decides, not the returned bool, which is also false when there was simply
    // nothing to create.
    if (ec) {
      C_GRESKA("Folder " + folder.string() + " nije napravljen: " + ec.message(), "UPUTSTVO");
      return 0;
    }
  }
  std::vector<std::string> lines = {
      "   EVIDENCIONI KARTON (KARTICA) LOVCA",
      "   ----------------------------------",
      "",
      "   Kartica lovca ima vise delova:",
      "      Adresa    - ime, mesto, adresa, telefoni, podruznica i sekcija lovca",
      "      Status    - status clana, lovna karta, datumi uclanjenja i lovackog ispita",
      "      Oprema    - vozilo i psi lovca",
      "      Private   - licni podaci i fotografija lovca",
      "      Oruzje    - spisak oruzja lovca",
      "      Clanarina - clanarina lovca po godinama",
      "",
      "   Svaki lovac ima svoju karticu sa jedinstvenim evidencionim brojem.",
      "   Kartica je dokument lovackog drustva: podaci u njoj dostupni su",
      "   svakom lovcu i drzavnim organima.",
      "",
      "   KAKO VRSITI UPIS U OVU KARTICU",
      "   ------------------------------",
      "",
      "      (Tab) ili (Enter)   - prelazak u sledece polje",
      "      (Shift) + (Tab)     - povratak u prethodno polje",
      "      (Ctrl) + (Tab)      - prelazak u sledeci deo kartice",
      "      (Alt) + slovo       - prelazak u deo kartice sa tim podvucenim slovom",
      "      (F1)                - uputstvo za deo kartice koji je otvoren",
      "      (Esc) ili (eXit)    - izlaz iz kartice; upisani podaci ostaju u kartici",
      "",
      "   REZIME:",
      "",
  };
  // The unmarked spelling matches the rest of this text, and six spaces set the legend in under
  // "REZIME:".
  for (const std::string& line : legendLines(false)) lines.push_back("      " + line);
  const fs::path file = folder / "t.txt";
  std::string error;
  // Leaving on a failed write keeps the viewer from showing a stale or partial t.txt.
  if (!writeTextFile(file, lines, &error)) {
    C_GRESKA(error, "UPUTSTVO");
    return 0;
  }
  LISTAJ(file.string());
  return 0;
}

}  // namespace vivuz
