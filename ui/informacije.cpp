/*
 * Shows two information windows, on carrying the register into a new business year and on getting
 * reports as PDF. Each text is kept as a list of lines and joined with ";" just before its box is
 * shown. The PDF window also offers buttons that open web pages whose addresses come from the
 * settings; an address that is not set gives a message naming the settings file instead.
 */
#include "ui/informacije.h"

#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "platform/maker/maker.h"

namespace vivuz {

namespace {

// {"a", "b"} gives "a;b", and an empty list gives "". The separator is not escaped, so a line of
// text must not contain ";" itself.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ";" : "") + lines[i];
  return out;
}

// Opens a web page of the settings; an address nobody has set is said so.
void openPage(const char* key, const std::string& title) {
  // Trimming first makes an address of blanks count as not set.
  std::string url = allTrim(setting(key));
  if (url.empty()) {
    C_GRESKA("Web adresa nije zadata u podešavanjima:" "\r" + settingsFile().string(), title);
    return;
  }
  services().openDocument(url);
}

}  // namespace

// The steps are an example with the years 2015 and 2016 written out; they do not follow the
// current year.
std::vector<std::string> prelazLines() {
  return {
      "Registar lovaca i evidencija odstrela vode se neprekidno iz godine",
      "u godinu: podaci prethodne godine samo se dopunjuju podacima",
      "tekuće godine. Tako se prati istorija lovačkog društva, a baza",
      "podataka uvek sadrži sve podatke o aktivnim i neaktivnim, kao i",
      "o sadašnjim i bivšim članovima društva, bez obzira na to kada su",
      "postali ili prestali da budu članovi.",
      " ",
      "Zato se cela evidencija može voditi bez prekida",
      "u jednoj poslovnoj godini, na primer 2001, i sve će biti u redu.",
      "Evidencija se može voditi i knjigovodstveno: za svaku kalendarsku",
      "godinu otvara se nova poslovna godina (nova baza podataka), u koju",
      "se prenesu svi podaci prethodne godine, a u nju se zatim unose",
      "samo događaji te kalendarske godine, odnosno sve ono što će",
      "se desiti u toj poslovnoj godini. Ovo se radi na sledeći način:",
      " ",
      "Na primer:",
      " ",
      "1. U godini 2015 aktiviraju se operacije:",
      "   Baza podataka -> Arhiviranje baze  podataka",
      "   Postavi lokaciju arhive -> Pošalji referat u arhivu",
      " ",
      "2. U godini 2015 aktiviraju se operacije:",
      "   Opcije -> Promena poslovne godine",
      "   iz kojih se poslovna godina postavi na 2016",
      " ",
      "3. U godini 2016 aktiviraju se operacije:",
      "   Baza podataka -> Arhiviranje baze  podataka",
      "   Postavi lokaciju arhive -> Preuzmi referat iz arhive",
      " ",
  };
}

// `makerSite` is indented by 16 blanks. When it is empty its line stays in place as blanks, so the
// lines below keep their numbers.
std::vector<std::string> pdfLines(const std::string& makerSite) {
  return {
      "Svi izveštaji koji se štampaju mogu se dobiti i kao PDF fajlovi,",
      "odnosno PDF dokumenta, za digitalnu arhivu ili za slanje preko",
      "interneta elektronskom poštom (e-mail) ili FTP-om.",
      " ",
      "Za to je potrebno prvo instalirati PDF čitač i PDF štampač.",
      "Izveštaj se zatim štampa na PDF štampaču, a odštampani PDF fajl",
      "se pregleda u PDF čitaču.",
      " ",
      "Preporučuje se program Foxit PDF Reader, koji uz sebe instalira",
      "i Foxit PDF štampač. Program se preuzima sa interneta, a njegovo",
      "preuzimanje i korišćenje su besplatni.",
      "Adresa sa koje se može preuzeti Foxit PDF reader-printer je: ",
      space(16) + makerSite,
      "Isti program u 32/64 bitnoj verziji nalazi se ovde u folderu HLP",
      " ",
  };
}

void PRELAZ_IZ_GODINE_U_GODINU() {
  C__PROCITAJ(joined(prelazLines()), "Prelaz iz godine u godinu");
  gui::clearTypeAhead();
}

void PDF_DOKUMENTA() {
  const std::string title = "Preuzimanje Foxit PDF readera i printera";
  // The address shown in the text and the one opened by the second button come from the same
  // setting, so they agree.
  int n = ALERTBOX(joined(pdfLines(allTrim(setting(cfg::kMakerSite)))), {"FoxitSoftware", "Zeri", "Izlaz"},
                   title, 1023);
  // The answer counts the buttons from 1 in the order of the list; 0 is treated like the third
  // button, and both leave without opening a page.
  if (n == 0 || n == 3) return;
  if (n == 1) openPage(cfg::kPdfReaderPage, title);
  if (n == 2) openPage(cfg::kMakerSite, title);
  gui::clearTypeAhead();
}

}  // namespace vivuz
