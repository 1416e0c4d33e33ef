// The send and receive sets of the archive transfer (arhiva.h): the files of a list copied
// between the data folder and the archive folder, all of them or none.
#include "maintenance/arhiva_prenos.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>

#include "data/transfer_sets.h"
#include "maintenance/arhiva.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/staged_copy.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/gui/kit.h"
#include "platform/maker/maker.h"

namespace vivuz {

namespace fs = std::filesystem;

namespace {

// A table of the lists with the files that belong to it: a table and its indexes are copied
// while the table is held, and go or stay together.
struct TableFiles {
  const char* table;
  std::vector<const char*> files;  // the table first
};

const std::vector<TableFiles>& tableFiles() {
  static const std::vector<TableFiles> t = {
      {"PODSEK.DBF", {"PODSEK.DBF"}},
      {"VIVUZ.DBF", {"VIVUZ.DBF", "L_KARTON.NTX", "L_IME.NTX", "L_SEK.NTX"}},
      {"FINANS.DBF", {"FINANS.DBF", "F_KARTON.NTX"}},
      {"ORUZJE.DBF", {"ORUZJE.DBF", "O_KARTON.NTX"}},
      {"FINANS0.DBF", {"FINANS0.DBF"}},
      {"ORUZJE0.DBF", {"ORUZJE0.DBF"}},
      {"XZeri.SYS", {"XZeri.SYS"}},
  };
  return t;
}

bool isTable(const std::string& name) {
  const std::string u = upper(name);
  return (u.size() > 4 && u.compare(u.size() - 4, 4, ".DBF") == 0) || u == "XZERI.SYS";
}

// Why the files of table `t` in `folder` that a receive would replace may not be written by
// this user (its memo file too), naming the table; empty when they all may.
std::string notWritable(const fs::path& folder, const TableFiles& t, const std::function<bool(const char*)>& wanted) {
  std::vector<std::string> names;
  for (const char* f : t.files)
    if (wanted(f)) names.push_back(f);
  names.push_back(fs::path(t.table).replace_extension(".DBT").string());
  for (const std::string& name : names) {
    const auto found = findFileNoCase(folder, name);
    if (!found || ::faccessat(AT_FDCWD, found->c_str(), W_OK, AT_EACCESS) == 0) continue;
    const int e = errno;
    if (e != EACCES && e != EPERM && e != EROFS) continue;
    const std::string file = found->filename().string();
    const std::string which = upper(file) == upper(t.table) ? "tabela" : "fajl " + file;
    return "Tabela " + std::string(t.table) + " ne može da se zameni: " +
           (e == EROFS ? systemReason(e) : which + " je samo za čitanje (nema prava upisa)");
  }
  return {};
}

bool noAccess(const std::string& shown) {
  C_GRESKA("Nemoguć pristup lokaciji arhive:\r" + shown, "STOP");
  return false;
}

// The tables a transfer holds, closed when it ends.
class Held {
 public:
  ~Held() {
    for (const auto& a : aliases_) db::closeArea(a);
    db::select(before_);
  }
  // Sending: the source table open shared with the file lock (readers stay, writers wait).
  // Receiving: the local table open exclusively.
  db::Result take(const fs::path& table, bool sending) {
    const std::string alias = "XARHIVA" + std::to_string(aliases_.size() + 1);
    db::OpenOptions opt;
    opt.alias = alias;
    opt.mode = sending ? db::OpenMode::Shared : db::OpenMode::Exclusive;
    opt.readOnly = true;
    db::Result r = db::use(table, opt);
    if (!r) return r;
    aliases_.push_back(alias);
    if (sending) r = db::current()->flock();
    return r;
  }

 private:
  int before_ = db::selected();
  std::vector<std::string> aliases_;
};

}  // namespace

namespace prenos {

std::vector<std::string> listFor(const std::optional<std::string>& mode) {
  return !mode || *mode == "CEODBF" ? ADBSPISAK() : ADFSPISAK();
}

Outcome transfer(const std::vector<std::string>& list, const fs::path& from, const fs::path& to, bool sending,
                 const Chooser& choose) {
  Outcome out;
  // A transfer cut short in either folder is seen to first: a send never copies, and a
  // receive never takes from, a folder that holds files of two sets.
  if (!finishCutTransfers(from, sending) || !finishCutTransfers(to, !sending)) {
    out.greska += static_cast<int>(list.size());
    return out;
  }
  std::vector<std::string> copies;
  for (const auto& name : list) {
    switch (choose(name, findFileNoCase(from, name))) {
      case Choice::Copy: copies.push_back(name); break;
      case Choice::Counted: ++out.greska; break;
      case Choice::PassOver: break;
    }
  }
  if (copies.empty()) return out;
  const int planned = static_cast<int>(copies.size());
  auto wanted = [&](const char* f) {
    return std::any_of(copies.begin(), copies.end(), [f](const std::string& c) { return upper(c) == upper(f); });
  };

  // No table is copied while another workstation writes it (send), and none is replaced while
  // another workstation has it open (receive). A table this user may not write is not his to
  // replace: a receive over it is refused, as typing into it is.
  Held held;
  for (const auto& t : tableFiles()) {
    if (!std::any_of(t.files.begin(), t.files.end(), wanted)) continue;
    auto table = findFileNoCase(sending ? from : to, t.table);
    if (!table) continue;
    if (!sending) {
      if (std::string why = notWritable(to, t, wanted); !why.empty()) {
        out.greska += planned;
        out.why = why;
        return out;
      }
    }
    db::Result r = held.take(*table, sending);
    if (r.status == db::Status::InUse) {
      S_NET(t.table);
      out.greska += planned;
      return out;
    }
    // A damaged local table is no reason to keep it: the received one takes its place.
    if (!r && sending) {
      out.greska += planned;
      out.why = r.message;
      return out;
    }
  }

  gui::waitOn(sending ? "ARHIVIRANJE" : "REARHIVIRANJE");
  StagedCopy set;
  auto check = [](const fs::path& staged, std::string* error) {
    db::Result r = db::checkTable(staged);
    if (!r && error) *error = r.message;
    return r.isOk();
  };
  bool good = true;
  // A table's memo goes with it, staged first so that the check of the table finds it.
  auto stageMemo = [&](const std::string& name) {
    fs::path memo = fs::path(name).replace_extension(".DBT");
    auto src = findFileNoCase(from, memo.string());
    return !src || set.stage(*src, to / memo, {}, &out.why);
  };
  for (const auto& t : tableFiles()) {
    for (const char* f : t.files) {
      if (!good || !wanted(f)) continue;
      const std::string name = *std::find_if(copies.begin(), copies.end(),
                                             [f](const std::string& c) { return upper(c) == upper(f); });
      const bool table = isTable(name);
      good = (!table || upper(name) == "XZERI.SYS" || stageMemo(name)) &&
             set.stage(from / name, to / name, table ? StagedCopy::Check(check) : StagedCopy::Check(), &out.why);
      TONE(good ? 100 : 1000, 1);
    }
  }
  const bool committed = good && set.commit(&out.why);
  out.notices = set.notices();
  if (!committed) {
    // A copy that failed, a check that refused one, a copy that did not reach the disk or a
    // rename that failed: no file is replaced (what a rename had replaced is back), and every
    // file counts as not copied.
    if (good) TONE(1000, 1);
    else set.discard();
    out.greska += planned;
    // A rename refused, and then one of those that put the replaced files back: the set's record
    // stays, and one more look puts back the rest now (the tables are still held) and says so.
    if (good) finishCutTransfers(to, false);
  }
  gui::waitOff();
  return out;
}

void report(const Outcome& o, const std::string& failed, const std::string& done, const std::string& shown) {
  if (o.greska > 0) {
    C_GRESKA(failed + std::to_string(o.greska) + (o.why.empty() ? std::string() : "\r" + o.why));
  } else {
    C_PORUKA(done + "\r\n" + shown, "OK");
  }
  std::string notices;
  for (const auto& n : o.notices) notices += (notices.empty() ? "" : "\r") + n;
  if (!notices.empty()) C_PORUKA(notices, "Grupa fajla");
}

std::optional<fs::path> archiveToReceiveFrom(std::string& shown) {
  const auto folder = archiveFolder(&shown);
  std::error_code ec;
  if (folder && fs::is_directory(*folder, ec)) return folder;
  noAccess(shown);
  return std::nullopt;
}

}  // namespace prenos

namespace {

using prenos::Choice;
using prenos::Outcome;

// Every file of the list is there to be copied; a file missing at the source is counted.
Choice whenPresent(const std::string&, const std::optional<fs::path>& source) {
  return source ? Choice::Copy : Choice::Counted;
}

}  // namespace

std::vector<std::string> ADBSPISAK() {
  return {"PODSEK.DBF",   "VIVUZ.DBF",  "L_KARTON.NTX", "L_IME.NTX",   "L_SEK.NTX",   "F_KARTON.NTX",
          "O_KARTON.NTX", "FINANS.DBF", "ORUZJE.DBF",   "FINANS0.DBF", "ORUZJE0.DBF", "XZeri.SYS"};
}

std::vector<std::string> ADFSPISAK() { return {"XZeri.SYS"}; }

bool NAPRAVI_FOLDER(const fs::path& folder, std::error_code* why) {
  // One level: a drive folder that is not there (a medium not mounted) is never made. It serves
  // whoever its drive folder serves.
  std::error_code ec;
  const bool made = makeSharedFolder(folder, ec);
  if (why) *why = ec;
  return made;
}

bool POSALJI_PODATKE_U_ARHIVU(const std::optional<std::string>& mode) {
  const auto list = prenos::listFor(mode);
  std::string shown;
  const auto folder = archiveFolder(&shown);
  std::error_code ec;
  if (!folder) return noAccess(shown);
  if (!fs::is_directory(*folder, ec) && !NAPRAVI_FOLDER(*folder, &ec))
    return noAccess(shown + (ec ? "\r" + systemReason(ec) : std::string()));
  const Outcome o = prenos::transfer(list, db::dataFolder(), *folder, true, whenPresent);
  prenos::report(o, "Nije poslato u arhivu fajlova ", "POSLATO U ARHIVU U FOLDER:", shown);
  return true;
}

bool PREUZMI_PODATKE_IZ_ARHIVE2(const std::optional<std::string>& mode) {
  const auto list = prenos::listFor(mode);
  std::string shown;
  const auto folder = prenos::archiveToReceiveFrom(shown);
  if (!folder) return false;
  const fs::path data = db::dataFolder();
  const long present = std::count_if(list.begin(), list.end(),
                                     [&](const std::string& n) { return findFileNoCase(data, n).has_value(); });
  if (present > 0 &&
      !F_ND("Postojeći fajlovi Baze podataka programa\rbiće uništeni odnosno zamenjeni fajlovima,\r(" +
                std::to_string(present) + ") fajlova, preuzetim iz arhive podataka",
            "", "X", "PREUZIMANJE PODATAKA IZ ARHIVE"))
    return false;
  const Outcome o = prenos::transfer(list, *folder, data, false, whenPresent);
  prenos::report(o, "Nije preuzeto iz arhive fajlova ", "PREUZETO IZ ARHIVE IZ FOLDERA:", shown);
  return true;
}

}  // namespace vivuz
