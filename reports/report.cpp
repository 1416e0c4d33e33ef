// The run every report by branch and section shares.
#include "reports/report.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/printer.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "ui/viewer.h"

namespace vivuz::reports {
namespace {

constexpr int kBranches = 30;  // nPbrojac: the branches the name arrays hold
constexpr int kSections = 10;
constexpr int kNameWidth = 15;

// Two digits of a code as VAL reads it ("6" -> "06", no number -> "00").
std::string twoDigits(std::string_view part) { return strZero(val(part) + 0.0, 2); }

// A stored code that names a group of the name arrays: it reads as 1 to `most`.
bool storedCodeValid(std::string_view code, int most) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  double n = code.size() == 2 && digit(code[0]) && digit(code[1]) ? (code[0] - '0') * 10 + (code[1] - '0') : val(code);
  return n > 0 && n <= most;
}

// The name at a 1-based number of a name array, 15 blanks when there is none.
template <class Array>
std::string nameAt(const Array& names, double number) {
  if (number < 1 || number >= static_cast<double>(names.size()) + 1) return space(kNameWidth);
  const auto& n = names[static_cast<std::size_t>(number) - 1];
  return n ? padR(*n, kNameWidth) : space(kNameWidth);
}

}  // namespace

// ---- Help text of the prompts. ----

ReportHelp::ReportHelp(std::string text) : saved_(hheellpp) { hheellpp = std::move(text); }
ReportHelp::~ReportHelp() { hheellpp = saved_; }
void ReportHelp::set(std::string text) { hheellpp = std::move(text); }

const std::string& codeHelpText() {
  static const std::string text = [] {
    const char* lines[] = {"Podružnica je broj od 01 do 99",
                           "Sekcija je broj od 01 do 99",
                           " ",
                           "Ovde za podružnicu 06 i njenu sekciju 08",
                           "upisujete 0608 i dobijate listu lovaca",
                           "koji su u podružnici 06 i sekciji 08.",
                           " ",
                           "Ako upišete podružnicu 06 bez sekcije,",
                           "dobijate listu lovaca iz svih sekcija",
                           "podružnice 06.",
                           " ",
                           "Ako upišete samo 00 ili 0000 dobićete",
                           "FULL listu lovaca iz svih podružnica",
                           "i iz svih sekcija svake podružnice ",
                           " "};
    std::string t;
    for (const char* l : lines) t += (t.empty() ? "" : "\r\n") + std::string(l);
    return t;
  }();
  return text;
}

// ---- Codes and names. ----

Codes codesFromAnswer(std::string_view answer) {
  Codes c{twoDigits(subStr(answer, 1, 2)), twoDigits(subStr(answer, 3, 2))};
  if (c.branch == "00") c.section = "00";
  return c;
}

Codes codesInRange(Codes c) {
  // "00" (all) passes both checks.
  if (double b = val(c.branch); b > kBranches || b < 0) c.branch = "01";
  if (double s = val(c.section); s > kSections || s < 0) c.section = "01";
  return c;
}

std::string Names::branch(std::string_view code) const { return nameAt(arrays.PODRUZ, val(code)); }

std::string Names::section(std::string_view branchCode, std::string_view sectionCode) const {
  double b = val(branchCode);
  if (b < 1 || b > kBranches) return space(kNameWidth);
  return nameAt(arrays.S[static_cast<std::size_t>(b) - 1], val(sectionCode));
}

std::string Names::chosenBranch(const Codes& c) const {
  return c.branch == "00" ? "SVE PODRUŽNICE" : branch(c.branch);
}

std::string Names::chosenSection(const Codes& c) const {
  return c.section == "00" ? "SVE SEKCIJE" : section(c.branch, c.section);
}

Names loadNames() {
  Names n;
  SEKCIJE1(n.arrays);
  return n;
}

// ---- The hunters of a run. ----

bool chosenHunters(const Codes& codes, std::vector<Hunter>& out, const Choice& how) {
  out.clear();
  const int before = db::selected();
  db::OpenOptions opt;
  opt.mode = db::OpenMode::Exclusive;
  db::Result r = db::use("VIVUZ.DBF", opt);
  if (!r) {
    if (how.beforeTelling) how.beforeTelling();
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message, "Greška: VIVUZ.DBF");
    db::select(before);
    return false;
  }
  db::WorkArea* a = db::current();
  const int area = a->number();

  // A text field's value; the first failure stays in r.
  db::Value v;
  auto text = [&](const char* field) -> std::string {
    if (!r) return {};
    r = a->read(field, v);
    auto* s = std::get_if<std::string>(&v);
    return r && s ? std::move(*s) : std::string();
  };

  // One pass in record order: the repair of every row, and the rows asked for.
  bool changed = false;
  std::vector<std::string> keys;
  // Room for every row at once: the pages of what a smaller selection leaves unused are never
  // touched.
  out.reserve(static_cast<std::size_t>(std::max(a->lastRec(), 0L)));
  keys.reserve(out.capacity());
  for (r = a->goTop(); r && !a->eof(); r = a->skip(1)) {
    if (a->deleted()) continue;  // waiting for the purge: neither repaired nor listed
    std::string pod = text("POD"), sek = text("SEK");
    if (r && !storedCodeValid(pod, kBranches)) {
      pod = "01";
      r = a->put("POD", pod);
      changed = true;
    }
    if (r && !storedCodeValid(sek, kSections)) {
      sek = "01";
      r = a->put("SEK", sek);
      changed = true;
    }
    if (!r) break;
    if (codes.branch != "00" && pod != codes.branch) continue;
    if (codes.section != "00" && sek != codes.section) continue;
    Hunter h;
    h.recno = a->recNo();
    h.pod = pod;
    h.sek = sek;
    h.karton = text("KARTON");
    h.ime = text("IME");
    h.adresa = text("ADRESA");
    if (!how.cardNameAddress) {
      h.jmbg = text("JMBG");
      h.lovnak = text("LOVNAK");
      h.rcstatus = text("RCSTATUS");
      if (r) r = a->read("RCLAN", v);
      if (r)
        if (auto* d = std::get_if<Date>(&v)) h.rclan = *d;
    }
    if (!r) break;
    // The order of POD + SEK + IME in code page 1250 codes, as an index on them would have it.
    std::string key;
    if (!tryToCp1250(h.pod + h.sek + h.ime, key)) key = h.pod + h.sek + h.ime;
    keys.push_back(std::move(key));
    out.push_back(std::move(h));
  }
  if (r && changed) r = a->commit();
  // The order on branch and section follows the repaired codes while the table is still held
  // alone, so the register and the hunter card find the repaired hunters.
  if (changed) {
    db::Result x = a->createIndex(db::dataFolder() / "L_SEK.NTX", "POD+SEK");
    if (r) r = x;
  }
  db::closeArea(area);
  db::select(before);
  if (!r) {
    if (how.beforeTelling) how.beforeTelling();
    C_GRESKA(r.message, "Greška: VIVUZ.DBF");
    out.clear();
    return false;
  }

  // Ordered by the key, ties in record order. The first sixteen bytes of a key (the codes and
  // the start of the name), read as two numbers, decide most comparisons without reaching the
  // key itself.
  struct Place {
    std::uint64_t head[2];
    std::size_t index;
  };
  std::vector<Place> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i].index = i;
    for (std::size_t b = 0; b < 16; ++b)
      order[i].head[b / 8] = order[i].head[b / 8] << 8 | (b < keys[i].size() ? static_cast<unsigned char>(keys[i][b]) : 0u);
  }
  std::sort(order.begin(), order.end(), [&](const Place& x, const Place& y) {
    if (x.head[0] != y.head[0]) return x.head[0] < y.head[0];
    if (x.head[1] != y.head[1]) return x.head[1] < y.head[1];
    if (int c = keys[x.index].compare(keys[y.index]); c != 0) return c < 0;
    return x.index < y.index;
  });
  // The hunters put in that order where they are: position i takes the hunter at from[i].
  std::vector<std::size_t> from(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) from[i] = order[i].index;
  for (std::size_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) continue;
    Hunter first = std::move(out[start]);
    std::size_t at = start;
    while (from[at] != start) {
      const std::size_t next = from[at];
      out[at] = std::move(out[next]);
      from[at] = at;
      at = next;
    }
    out[at] = std::move(first);
    from[at] = at;
  }
  return true;
}

void forEachGroup(const std::vector<Hunter>& hunters, const Groups& g) {
  std::size_t i = 0;
  const std::size_t n = hunters.size();
  while (i < n) {
    const std::string xpod = hunters[i].pod;
    if (g.branch) g.branch(xpod);
    while (i < n && hunters[i].pod == xpod) {
      const std::string xsek = hunters[i].sek;
      if (g.section) g.section(xpod, xsek);
      for (; i < n && hunters[i].pod == xpod && hunters[i].sek == xsek; ++i)
        if (g.hunter) g.hunter(hunters[i]);
      if (g.sectionEnd) g.sectionEnd(xpod, xsek);
    }
    if (g.branchEnd) g.branchEnd(xpod);
  }
}

// ---- The report file. ----

ReportFile::ReportFile(const std::string& name) : w_(std::filesystem::path(GDE_EXE()) / "TXT" / name) {}

void ReportFile::line(std::string_view text) {
  w_.line("  ");
  w_.text(text);
}

bool ReportFile::close() {
  std::error_code ec;
  std::filesystem::create_directories(w_.path().parent_path(), ec);
  std::string error;
  if (!w_.close(&error)) {
    C_GRESKA(error, "Greška");
    return false;
  }
  return true;
}

void firmLines(ReportFile& f) {
  f.line(P_NAZIV);
  f.line(P_MESTO);
  f.line(P_ADR);
  f.line(" ");
  f.line(today().str());
}

void signature(ReportFile& f, std::string_view association, int blankLines) {
  f.line(space(53) + "PREDSEDNIK");
  f.line(space(49) + std::string(association));
  f.line(space(31) + "M.P.");
  f.line(" ");
  f.line(space(45) + replicate("_", 26));
  for (int i = 0; i < blankLines; ++i) f.line(" ");
}

std::string columns(std::initializer_list<std::pair<int, std::string_view>> at, int width) {
  std::string line = space(width);
  for (const auto& [col, text] : at) {
    const long len = static_cast<long>(charLen(text));
    line = left(line, col - 1) + std::string(text) + subStr(line, col + len);
  }
  return padR(line, width);
}

// ---- Output. ----

void printOrShow(const std::filesystem::path& file, const Output& out) {
  if (STAMPA == "DA") ETXT2PRINTER1(file.string(), out.first, out.second, "", "", out.third, 2, 10);
  else NOTEPAD2(file.string(), "HELP", out.viewWidth);
}

void runEntry(const Entry& e) {
  const int before = db::selected();
  ReportHelp help;
  for (;;) {
    db::select(before);
    if (!STAMPA_1(e.title)) break;
    help.set(e.codeHelp ? codeHelpText() : std::string());
    const std::string answer = C_ZADAJ(e.codeTitle, "0000", 4);
    if (answer.empty()) break;
    if (e.morePrompts && !e.morePrompts()) break;
    if (e.worker) e.worker(codesFromAnswer(answer));
  }
  db::select(before);
}

}  // namespace vivuz::reports
