// The pick lists: the hunters whose name holds a text, or who belong to a branch or a section,
// copied in name order into a table of their own and shown in the list window; the hunter
// picked there becomes the register's current row.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hunters/register.h"
#include "hunters/register_internal.h"
#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "ui/upis.h"

namespace vivuz {

namespace hunters {

std::filesystem::path claimPickTable() {
  const DateTime t = now();
  char stem[16];
  std::snprintf(stem, sizeof stem, "%02d%02d%02d", t.hour, t.minute, t.second);
  const std::filesystem::path folder = db::dataFolder();
  for (int i = 0; i < 1000; ++i) {
    std::string name = stem;
    if (i > 0) name += "_" + std::to_string(i);
    name += ".XXX";
    const std::filesystem::path p = folder / name;
    if (fileExistsNoCase(p)) continue;
    // Creating the file is what claims the name: of two workstations only one succeeds. The
    // table then made in its place keeps what it gives: it serves whoever the folder serves.
    int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      serveAsFolder(fd, folder, p);
      ::close(fd);
      return p;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace hunters

namespace {

struct Pick {
  std::string label;    // first line of the message when nothing is found
  std::string caption;  // the list window's caption
  std::function<bool(db::WorkArea&)> qualifies;
};

// The temporary table and its work area, gone on every way out.
class PickTable {
 public:
  explicit PickTable(std::filesystem::path p) : path_(std::move(p)) {}
  ~PickTable() {
    close();
    if (!path_.empty()) eraseFile(path_);
  }
  PickTable(const PickTable&) = delete;
  PickTable& operator=(const PickTable&) = delete;
  void close() {
    if (area_ > 0) db::closeArea(area_);
    area_ = 0;
  }
  void opened(int area) { area_ = area; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int area_ = 0;
};

void notFound(const Pick& p, const std::string& text) {
  TONE(600, 2);
  C_GRESKA(p.label + "\r\n" + text + "\r\n" + "nije nadjena", "NEMA");
}

int pick(gui::Browse* browse, const std::string& text, const Pick& p) {
  const int selectedBefore = db::selected();
  db::WorkArea* a = db::area("VIVUZ");
  if (!a) return 0;
  const long before = a->recNo();
  auto back = [&] {
    db::select(selectedBefore);
    hunters::detail::goBackTo(*a, before);
  };

  PickTable table(hunters::claimPickTable());
  if (table.path().empty()) {
    C_GRESKA("Privremena tabela se ne može napraviti u " + db::dataFolder().string(), "SPISAK LOVACA");
    return 0;
  }
  db::select("VIVUZ");
  a->setOrder("L_IME");
  a->goTop();
  // Record numbers of the copied rows, in the order of the copy.
  std::vector<long> source;
  db::Result r = a->copyTo(table.path(), [&](db::WorkArea& w) {
    if (!p.qualifies(w)) return false;
    source.push_back(w.recNo());
    return true;
  });
  db::WorkArea* x = nullptr;
  if (r) {
    db::OpenOptions opt;
    opt.alias = "X";
    opt.mode = db::OpenMode::Exclusive;
    r = db::use(table.path(), opt);
    if (r) {
      x = db::current();
      table.opened(x->number());
    }
  }
  if (!r) {
    table.close();
    back();
    C_GRESKA(r.message, "SPISAK LOVACA");
    return 0;
  }
  if (x->lastRec() == 0) {
    table.close();
    back();
    notFound(p, text);
    return 0;
  }
  x->goTop();
  gui::listWindow(*x,
                  {{"Rbr", [x] { return str(static_cast<double>(x->recNo()), 3); }, "", 3,
                    Qt::AlignRight | Qt::AlignVCenter},
                   {"LOVAC", [x] { return x->getC("IME"); }, space(31) + "izaberi pa izlaz sa ( Esc )"}},
                  {.caption = p.caption});
  const long row = x->recNo();
  const long picked = row >= 1 && row <= static_cast<long>(source.size()) ? source[static_cast<size_t>(row - 1)] : 0;
  table.close();
  db::select(selectedBefore);

  // The very row that was picked, unless it has gone since (removed and hidden).
  a->setOrder("L_IME");
  a->goTop();
  bool found = picked >= 1 && picked <= a->lastRec() && a->goTo(picked) &&
               !(db::hideDeleted() && a->deleted());
  if (found) {
    TONE(300, 1);
  } else {
    notFound(p, text);
    hunters::detail::goBackTo(*a, before);
  }
  hunters::detail::rereadBrowse(browse);
  return 0;
}

int ask(const std::string& title, int length, std::string& text) {
  text = allTrim(UPIS0(space(length), title));
  return static_cast<int>(charLen(text));
}

}  // namespace

int TRAZI_DEONAZIVA(const std::string&, gui::Browse* browse) {
  std::string text;
  if (ask("NADJI PO DELU IMENA:", 25, text) == 0) return 0;
  return pick(browse, text,
              {"Sekvenca slova:", "Deo imena  =  " + text,
               [text](db::WorkArea& w) { return contains(w.getC("IME"), text); }});
}

int TRAZI_SEKCIJU(const std::string& alias, gui::Browse* browse) {
  std::string code;
  const int length = ask("IZDVOJI PO SEKCIJI:", 4, code);
  if (length == 0) return 0;
  if (length == 2) return TRAZI_PODRUZNICU(alias, browse, code);
  return pick(browse, code,
              {"Sekcija:", "Sekcija  =  " + code, [code, length](db::WorkArea& w) {
                 return left(w.getC("POD") + w.getC("SEK"), length) == code;
               }});
}

int TRAZI_PODRUZNICU(const std::string&, gui::Browse* browse, const std::string& code) {
  return pick(browse, code,
              {"Podruznica:", "Podruznica  =  " + code,
               [code](db::WorkArea& w) { return w.getC("POD") == code; }});
}

}  // namespace vivuz
