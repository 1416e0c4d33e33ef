/*
 * Opens the compiled help file and produces the two user guides. The help file's path and object
 * are shared globals that HELPSHOW has made on first need; the object then looks for the file
 * without regard to case and hands it to the desktop. The guides are built as plain lists of
 * lines, without touching any file, and one common routine writes the list to disk and passes the
 * file to NOTEPAD2. Both guides go to the same t.txt, so the one asked for last replaces the
 * other.
 */
#include "ui/help.h"

#include <filesystem>

#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/base/textfile.h"
#include "platform/maker/maker.h"
#include "ui/viewer.h"

namespace vivuz {

// Empty means that HELPMAKE has not run yet; HELPSHOW relies on this.
std::string HtmlFajl;
HelpObject oXbpHelp;

namespace {

// The frame both guides share: lines 1 to 6.
std::vector<std::string> guideHead(const std::string& program, const std::string& verzija) {
  return {" " + program,
          " " + verzija,
          "",
          " U P U T S T V O  Z A  R A D  S A  P R O G R A M O M",
          " L O V A Č K O  D R U Š T V O",
          ""};
}

// What the culling register is, in both guides.
const std::vector<std::string>& cullingTie() {
  // Built once, on the first call, and kept for the life of the program, which is why a reference
  // can be returned. It has no empty line before or after; the guides supply those themselves.
  static const std::vector<std::string> lines = {
      " Uz registar lovaca vezana je i evidencija odstrela divljači.",
      " Evidencija odstrela vodi se za svakog lovca posebno, a plan",
      " odstrela služi za proveru ostvarenih rezultata odstrela i za",
      " evidentiranje trofeja."};
  return lines;
}

// `lines` must not be the same vector as `to`: inserting a vector's own range into itself is
// undefined.
void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

// Writes the guide to t.txt in the program folder and shows it.
void writeAndShow(std::vector<std::string> (*make)(const std::string&, const std::string&)) {
  // The program line carries just the first four characters of the version, the line below it the
  // whole version.
  const std::string program = "Program: " + AppName() + " " + left(GDE_VER(), 4);
  const std::string verzija = "Verzija: " + GDE_VER();
  const std::string TxtFajl = (std::filesystem::path(GDE_EXE()) / "t.txt").string();
  std::string error;
  // After a failed write nothing is shown, so a t.txt left by an earlier call is not mistaken for
  // this guide.
  if (!writeTextFile(TxtFajl, make(program, verzija), &error)) {
    C_GRESKA(error, "Uputstvo");
    return;
  }
  // The width is in characters. In HELP mode NOTEPAD2 makes 70 * 1.2 = 84 of it and LIST_HELP 84 *
  // 7 = 588 pixels.
  NOTEPAD2(TxtFajl, std::string("HELP"), 70);
}

}  // namespace

bool HelpObject::showTopic(const std::string&) const {
  std::filesystem::path p = pathFromText(file_);
  // The folder is resolved first and the file name is then looked up inside the result, so both
  // HLP and VIVUZ.CHM may be written in another case on disk.
  std::filesystem::path dir = resolveNoCase(p.parent_path());
  std::filesystem::path found = resolveNoCase(dir / p.filename());
  std::error_code ec;
  // An object made by the default constructor has no file and ends here. The error code turns a
  // failing file check into false instead of an exception.
  if (file_.empty() || !std::filesystem::is_regular_file(found, ec)) return false;
  // The desktop's answer is passed on, so a viewer that did not start counts as not shown.
  return services().openDocument(found.string());
}

void HELPMAKE() {
  // The global path is set first because the help object is built from it. A further call simply
  // makes both afresh.
  HtmlFajl = (std::filesystem::path(GDE_EXE()) / "HLP" / "VIVUZ.CHM").string();
  oXbpHelp = HelpObject(HtmlFajl, "Help");
}

void HELPSHOW(const std::string& topic) {
  // Without this the default-made help object would have no file name, and the box below would
  // have none to show.
  if (HtmlFajl.empty()) HELPMAKE();
  if (!oXbpHelp.showTopic(topic)) services().messageBox(HtmlFajl, "Nema CHM fajla:");
}

// Puts the guide together in reading order: the shared frame, the register's introduction, the
// shared lines on culling, then the sections of the hunter's card and the reports. Each element
// becomes one line of t.txt, so line breaks belong between elements and not inside them.
std::vector<std::string> vivuzGuideLines(const std::string& program, const std::string& verzija) {
  std::vector<std::string> l = guideHead(program, verzija);
  append(l, {" LOVAČKO DRUŠTVO VODI OVIM PROGRAMOM REGISTAR LOVACA",
             "",
             " REGISTAR LOVACA",
             " ---------------",
             "",
             " Program služi za vođenje registra lovaca lovačkog društva.",
             " U registru se vodi evidencija o obavezama lovaca po osnovu",
             " članarine i drugih zaduženja i o njihovim uplatama, o oružju",
             " i opremi lovaca, kao i o nagradama i kaznama lovaca.",
             ""});
  append(l, cullingTie());
  // The leading empty element separates this part from the culling lines, which end without one.
  append(l, {"",
             " Lovci su razvrstani po podružnicama i sekcijama podružnica.",
             "",
             " REGISTAR KARTICA LOVCA",
             " ----------------------",
             "",
             " Podaci o svakom lovcu unose se u njegovu karticu lovca, koja",
             " se otvara iz registra lovaca za izabranog lovca.",
             " Kartica se sastoji iz više delova:",
             "",
             " - Adresa lovca:",
             "   ime, prezime, mesto, adresa, telefoni, podružnica i sekcija.",
             "",
             " - Status lovca:",
             "   članski broj, lovačka dozvola, diplome i položen lovački",
             "   ispit, datum učlanjenja i datumi dobijanja zvanja, kao i",
             "   status člana društva.",
             "",
             " - Oprema:",
             "   broj i vrsta vozila i broj i vrsta lovačkih pasa.",
             "",
             " - Private:",
             "   kućna adresa, telefoni, datum i mesto rođenja, poslodavac,",
             "   zanimanje, jedinstveni matični broj građana i broj lične",
             "   karte.",
             "",
             " - Evidencija clanarine:",
             "   svaki lovac ima svoju finansijsku karticu, odnosno svoj",
             "   račun, na kome se vode zaduženja po osnovu članarine i",
             "   drugih obaveza i sve uplate lovca. Stanje računa pokazuje",
             "   da li je lovac izmirio svoje obaveze prema društvu.",
             "",
             " - Evidencija oruzja:",
             "   oružje lovca po nazivu, tipu, vrsti, fabričkom broju i",
             "   količini. Svaki lovac ima svoj spisak oružja.",
             "",
             " IZVEŠTAJI IZ EVIDENCIJA:",
             "",
             " Spiskovi po podružnicama:",
             " štampani spiskovi lovaca po podružnicama i sekcijama.",
             " Spiskovi za Centralu:",
             " štampani spiskovi lovaca koji su platili članarinu, po",
             " podružnicama i sekcijama, za predaju Centrali.",
             " Evidencija članarine:",
             " štampani godišnji finansijski izveštaj o stanju računa",
             " svih lovaca.",
             ""});
  return l;
}

// Same build as vivuzGuideLines, but the shared culling lines follow straight after the heading.
// New text has to keep to the characters of code page 1250, the encoding of t.txt.
std::vector<std::string> odstrelGuideLines(const std::string& program, const std::string& verzija) {
  std::vector<std::string> l = guideHead(program, verzija);
  append(l, {" LOVAČKO DRUŠTVO VODI OVIM PROGRAMOM EVIDENCIJU ODSTRELA",
             "",
             " EVIDENCIJA ODSTRELA",
             " -------------------",
             ""});
  append(l, cullingTie());
  append(l, {"",
             " - Divljač i plan odstrela:",
             "",
             "   registar divljači i plan odstrela za svu divljač lovišta.",
             "   Divljač se unosi po kategorijama, sa brojem grla koji je",
             "   planom dozvoljen za odstrel.",
             "   U evidenciji odstrela nudi se samo divljač koja je uneta",
             "   u ovaj registar.",
             "",
             " - Šteta od divljači:",
             "",
             "   registar štete od divljači prijavljene lovačkom društvu,",
             "   sa opisom štete, divljači koja je štetu napravila i",
             "   oštećenim licem.",
             "",
             " - Evidencija odstrela:",
             "",
             "   spisak odstreljene divljači sa mestom odstrela, lovcem",
             "   koji je divljač odstrelio, trofejnim poenima i podacima",
             "   o trofeju.",
             "   Lovci se biraju onako kako su uneti u registar lovaca.",
             "   Mogu se uneti i druga lica, koja nisu u registru lovaca;",
             "   ona dobijaju broj kartice \"0000\".",
             "   Trofejni poeni se izračunavaju iz trofejnog lista, obrasca",
             "   za ocenu trofeja, i mogu se odštampati.",
             "   Za svako odstreljeno grlo unosi se poseban red",
             "   evidencije.",
             "",
             " - Broj odstreljene divljači:",
             "",
             "   štampani pregled broja odstreljene divljači po",
             "   podružnicama, po sekcijama ili za celo društvo, za",
             "   zadati period.",
             "",
             " - Spiskovi trofeja:",
             "",
             "   opcija \"Spiskovi trofeja\" daje spisak i štampu",
             "   odstreljene divljači za koju je unet trofej u opciji",
             "   \"Evidencija odstrela\", odstreljene između dva datuma.",
             ""});
  return l;
}

// The builder is passed uncalled; writeAndShow calls it once it has the program and version lines.
void VIVUZ_HLP() { writeAndShow(vivuzGuideLines); }

void ODSTREL_HLP() { writeAndShow(odstrelGuideLines); }

}  // namespace vivuz
