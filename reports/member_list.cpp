// The member list by branch and section: one line per hunter, grouped by branch and section.
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"
#include "reports/reports.h"

namespace vivuz {
namespace {

// Produces the member list as a text file and sends it to the printer or the viewer. The entry
// passes its worker to runEntry, which hands over the codes as typed; writeMemberList brings them
// into range, loads the names, collects the ordered hunters, then writes heading, groups and
// closing block in that order. The STAMP_ routines join this report's firm lines and rules to the
// pieces shared through the reports namespace.
constexpr int kWidth = 120;
const reports::Output kOutput{30, 2, 6, 125};

void STAMP_NASLOV(reports::ReportFile& f, const std::string& crta1, const std::string& NAZ_P,
                  const std::string& NAZ_S) {
  reports::firmLines(f);
  reports::memberListTitle(f, NAZ_P, NAZ_S, crta1);
}

void STAMP_LOVCA(reports::ReportFile& f, long RB, const std::string& PRIMEDBA, const reports::Hunter& h) {
  f.line(reports::memberRow(RB, PRIMEDBA, h));
}

void STAMP_KRAJ(reports::ReportFile& f, const std::string& crta1) { reports::memberListEnd(f, crta1); }

// LISTA_PODRUZNICA_PRAVI: the file, then the printer or the viewer.
void LISTA_PODRUZNICA_PRAVI(const reports::Codes& asked) {
  // Without a path the user has already been told why, so nothing is shown here and runEntry asks
  // its questions again.
  if (auto file = reports::writeMemberList(asked)) reports::printOrShow(*file, kOutput);
}

}  // namespace

void VIVUZ_LISTA_PODRUZNICA() {
  reports::runEntry({"Evidencija po podružnicama:", "Podružnica + Sekcija", true, {}, LISTA_PODRUZNICA_PRAVI});
}

namespace reports {

// Each result is exactly 16 characters, which keeps the date that memberRow puts after it in one
// column. The comparison is exact; any other status gives blanks, yet the date still prints.
std::string LOVAC_STATUS(const Hunter& h) {
  if (h.rcstatus == "1") return "Redovan clan od:";
  if (h.rcstatus == "2") return "Pocasni clan od:";
  if (h.rcstatus == "3") return "  Pripravnik od:";
  return space(16);
}

void memberListTitle(ReportFile& f, const std::string& NAZ_P, const std::string& NAZ_S, const std::string& rule) {
  f.line(space(27) + "MATIČNA EVIDENCIJA ČLANOVA LOVAČKOG UDRUŽENJA");
  f.line(space(36) + "R E G I S T A R  L O V A C A");
  f.line(space(32) + "SPISKOVI PO PODRUŽNICAMA I SEKCIJAMA");
  f.line(" ");
  f.line("Podruznica: " + NAZ_P);
  f.line("Sekcija:    " + NAZ_S);
  f.line(" ");
  f.line(rule);
  f.line(columns({{1, "Rb. E.k."}, {18, "Prezime i ime"}, {44, "J.M.B.G."}, {55, "L.karta"}, {74, "Adresa"},
                  {102, "Primedba"}},
                 kWidth));
  f.line(rule);
  f.line(" ");
}

std::string memberRow(long RB, const std::string& PRIMEDBA, const Hunter& h) {
  // The padding fixes where fields start: with a three-character number the name begins at column
  // 10, JMBG at 41, LOVNAK at 55, the address at 62 and the remark at 93.
  return str(RB, 3) + " " + padR(h.karton, 4) + " " + padR(h.ime, 30) + " " + padR(h.jmbg, 13) + " " +
         padR(h.lovnak, 6) + " " + padR(h.adresa, 30) + " " + PRIMEDBA + " " + h.rclan.str() + " ";
}

void memberListEnd(ReportFile& f, const std::string& rule) {
  f.line(" ");
  f.line(rule);
  signature(f, "LOVACKOG UDRUZENJA", 82);
}

std::optional<std::filesystem::path> writeMemberList(const Codes& asked) {
  // An answer of 3512 arrives as branch 35 and section 12; both are out of range and become 01, so
  // heading and selection agree on branch 01, section 01.
  const Codes codes = codesInRange(asked);
  const Names names = loadNames();
  std::vector<Hunter> hunters;
  if (!chosenHunters(codes, hunters)) return std::nullopt;

  const std::string crta1 = replicate("=", kWidth), crta2 = replicate("-", kWidth);
  long RB = 0;
  ReportFile f("VIVUZ_lista_podruznica.txt");
  STAMP_NASLOV(f, crta1, names.chosenBranch(codes), names.chosenSection(codes));
  // With no hunters chosen no callback runs, and the file still gets its heading and closing
  // block.
  forEachGroup(hunters, {
                            [&](const std::string& xpod) {
                              f.line(crta1);
                              f.line("PODRUŽNICA " + xpod + " " + names.branch(xpod));
                            },
                            [&](const std::string& xpod, const std::string& xsek) {
                              f.line(crta2);
                              f.line("SEKCIJA " + xsek + " " + names.section(xpod, xsek));
                              f.line(crta2);
                            },
                            [&](const Hunter& h) {
                              const std::string PRIMEDBA = LOVAC_STATUS(h);
                              // Runs on across branches and sections, so the last number is the
                              // count of hunters listed.
                              RB = RB + 1;
                              STAMP_LOVCA(f, RB, PRIMEDBA, h);
                            },
                            {},
                            {},
                        });
  STAMP_KRAJ(f, crta1);
  if (!f.close()) return std::nullopt;
  return f.path();
}

}  // namespace reports
}  // namespace vivuz
