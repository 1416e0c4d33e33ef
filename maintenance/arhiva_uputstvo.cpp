// The instructions of the archive window (its Help button): written to TXT/t.txt in the
// program folder and shown.
#include <string>
#include <vector>

#include "maintenance/arhiva.h"
#include "maintenance/module.h"
#include "platform/maker/maker.h"

namespace vivuz {

namespace {

// Gives four blanks, the left margin of the instruction text, and then n copies of c: rule('=',
// 32) is 36 characters long. The width is passed by hand and counts characters, not bytes:
// "Pošalji podatke u Arhivu" has 24, although š takes two bytes in UTF-8. A reworded heading
// therefore needs its number changed too. n must not be negative, since the cast would turn it
// into a huge length and the string constructor would throw.
std::string rule(char c, int n) { return "    " + std::string(static_cast<std::size_t>(n), c); }

// Lines 5 to 110 of the instructions.
const std::vector<std::string>& instructionLines() {
  static const std::vector<std::string> lines = {
      "    UPUTSTVO ZA ARHIVIRANJE I PRENOS",
      rule('=', 32),
      "",
      "    Baza podataka programa",
      rule('-', 22),
      "    Prvo dugme prikazuje spisak fajlova baze podataka programa.",
      "    Svi ti fajlovi zajedno čine bazu podataka koja se nalazi na",
      "    lokaciji baze podataka (folder poslovne godine firme).",
      "    Upravo ovi fajlovi se arhiviraju, prenose na druge lokacije,",
      "    vraćaju iz arhive i na tim lokacijama koriste za dalji rad.",
      "    Fajl koji nije nađen označen je tekstom: Fajl nije nadjen.",
      "    Na kraju spiska je ukupna veličina baze podataka.",
      "",
      "    Postavi lokaciju Arhive",
      rule('-', 23),
      "    Fajlovi sa spiska kopiraju se na izabrani drajv ili sa njega",
      "    (A, B, C, D, E ...) na kome se nalazi medijum za čuvanje",
      "    podataka: disketa, zip disketa, CD, USB flash memorija ili",
      "    hard disk. Drajv arhive se ovde zadaje i menja.",
      "    Izabrani drajv važi za sva sledeća slanja i preuzimanja,",
      "    sve dok se ne izabere drugi.",
      "",
      "    LOKACIJA ARHIVE je uvek folder",
      "",
      "    X:\\DIREDUDO_PRENOS",
      "",
      "    gde je X zadati drajv (može biti A,B,C,D,E,F...)",
      "",
      "    Folder se pravi sam pri prvom slanju podataka u arhivu.",
      "    Svako novo slanje zamenjuje fajlove istog imena u arhivi.",
      "",
      "    Pošalji podatke u Arhivu",
      rule('-', 24),
      "    SVI fajlovi baze podataka šalju se iz foldera podataka na",
      "    lokaciju arhive.",
      "",
      "    Preuzmi podatke iz Arhive",
      rule('-', 25),
      "    SVI fajlovi baze podataka preuzimaju se sa lokacije arhive",
      "    u folder podataka. Fajl koji u arhivi ne postoji ne preuzima",
      "    se, i program na kraju kaže koliko fajlova nije preuzeto.",
      "    Posle preuzimanja radi se sa preuzetim podacima, u istoj",
      "    poslovnoj godini.",
      "",
      "    Pošalji Ostalo u Arhivu",
      rule('-', 25),
      "    OSTALI fajlovi baze podataka šalju se u arhivu. Bez njih se",
      "    arhivirana dokumenta ne mogu menjati niti ispravljati.",
      "",
      "    OSTALO:",
      "     - šifarnik artikala firme",
      "     - šifarnik artikala objekta",
      "     - kupci",
      "     - dobavljači",
      "     - tekstovi uz fakture",
      "     - lična karta firme",
      "",
      "    Ostale fajlove treba poneti kada se rad sa istim podacima",
      "    nastavlja na drugom računaru, jer se tamo dokumenta mogu",
      "    dopunjavati i ispravljati samo uz njih, pa se šalju iz",
      "    jedne i preuzimaju u drugi računar zajedno sa bazom.",
      "",
      "    Kada drugi računar dokumenta samo prima i proknjižava u",
      "    svoje knjigovodstvo, ostali fajlovi mu nisu potrebni.",
      "",
      "    Slanje ostalih fajlova ne menja fajlove baze podataka u",
      "    arhivi, i obrnuto: svaka grupa fajlova šalje se i preuzima",
      "    svojim dugmetom, kad god je potrebno.",
      "",
      "    Preuzmi Ostalo iz Arhive",
      rule('-', 26),
      "    OSTALI fajlovi baze podataka preuzimaju se iz arhive u",
      "    folder podataka.",
      "",
      "    VAŽNO",
      "",
      "    Pri preuzimanju iz arhive, fajlovi sa spiska koji već postoje",
      "    u folderu podataka će",
      "    biti nepovratno uništeni i zamenjeni fajlovima sa LOKACIJE ARHIVE",
      "    Zato program pre preuzimanja pita da li se postojeći fajlovi",
      "    zamenjuju, i operacija se tada može napustiti.",
      "    Fajlovi se zamenjuju tek kada su svi ispravno preuzeti; ako",
      "    ijedan nije, ne menja se ništa, a fajl tabele koju druga",
      "    radna stanica upravo koristi ne kopira se ni u jednom smeru.",
      "",
      "    ŠTA JE FUNKCIJA OVIH OPERACIJA",
      "",
      "    1. ARHIVIRANJE podataka",
      "       Sigurnosna kopija podataka čuva se van računara, na",
      "       disketi, CD-u, USB memoriji ili drugom disku, da bi se",
      "       podaci mogli vratiti ako se na računaru oštete ili izgube.",
      "",
      "    2. RAZMENA podataka",
      "       Podaci se razmenjuju između firmi na istom računaru, ili",
      "       između računara preko spoljnog medijuma: jedan računar",
      "       pošalje podatke u arhivu, drugi ih iz nje preuzme.",
      "",
      "    3. PRENOS podataka",
      "       Podaci koji ostaju isti prenose se u sledeću poslovnu",
      "       godinu (popis, početna stanja, kupci i dobavljači,",
      "       osnovna sredstva, šifarnici): pošalju se u arhivu iz",
      "       stare godine, a preuzmu iz arhive u novoj godini.",
      "",
      "    Pre svakog preuzimanja dobro je poslati postojeće podatke",
      "    u arhivu na drugom drajvu, da bi ostali sačuvani.",
      "",
  };
  return lines;
}

}  // namespace

// Puts the text together anew on each call: the fixed lines are copied, the line that depends on
// f_i and a blank one are added, and the whole goes to showTxtHelp with the window's title.
int TXT_UPUTSTVO_ZA_RAD() {
  // A copy, because the two lines below are appended to it. Appending to the shared list itself
  // would make it grow with each opening, from 106 entries to 108, then 110.
  std::vector<std::string> lines = instructionLines();
  lines.push_back("   " + f_i);
  lines.push_back("");
  odrzavanje::showTxtHelp(lines, "Arhiva i prenos podataka");
  // A constant: it tells the caller nothing about how the showing went.
  return 0;
}

}  // namespace vivuz
