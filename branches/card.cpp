// The branch card: the name of one branch of PODSEK.DBF and the names of its ten sections,
// edited under the record's lock, and the card's guide written to TXT/t.txt in the program
// folder.
#include <filesystem>
#include <system_error>
#include <vector>

#include "branches/register.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/base/textfile.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "ui/viewer.h"

namespace vivuz {
namespace {

constexpr const char* kCard = "KARTICA PODRUZNICE";

struct CardField {
  std::string label, name;
  double row;
};

// The branch name on row 1, the sections 01 to 10 on rows 3 to 12, in the order of the table.
const std::vector<CardField>& cardFields() {
  static const std::vector<CardField> fields = [] {
    std::vector<CardField> f{{"Naziv podruznice", "PODN_", 1}};
    for (int k = 1; k <= 10; ++k) f.push_back({"Naziv sekcije " + strZero(k, 2), "SE" + strZero(k, 2) + "_", 2.0 + k});
    return f;
  }();
  return fields;
}

int fieldLength(db::WorkArea& a, const std::string& name) {
  for (const auto& f : a.fields())
    if (f.name == name) return f.len;
  return 15;
}

const std::vector<std::string>& guideLines() {
  static const std::vector<std::string> lines = {
      "",
      "   KARTICA PODRUZNICE",
      "",
      "   Podaci upisani na ovu karticu koriste se od strane ovog programa.",
      "   Svaka podruznica mora da ima naziv. Podruznica moze da ima najvise",
      "   10 sekcija. Svaka sekcija mora da ima svoj naziv.",
      "",
      "   KAKO VRSITI UPIS U OVU KARTICU",
      "",
      "   Taster         Operacija",
      "",
      "   <IZMENA>       Ukljucuje mod za upis podataka ili izmenu podataka",
      "   <Enter>        Potvrdjuje ucinjene izmene u jednom polju na kartici",
      "                  prelazi u sledece polje",
      "",
      "   <Tab>          Potvrdjuje ucinjene izmene u jednom polju na kartici",
      "                  prelazi u sledece polje",
      "",
      "   <strelica gore> Prelazi se u prethodno polje",
      "   <strelica dole> Prelazi se u sledece polje",
      "   <strelica levo> pomera se na levo u samom polju",
      "   <strelica desn> pomera se na desno u samom polju",
      "",
      "   <OK>           Vrsi upis ucinjenih izmena na karticu i zavrsava",
      "   <Esc>          Vrsi upis ucinjenih izmena na karticu i zavrsava",
      "",
      "   <Cancel>       Ponistava ucinjene izmene na kartici i zavrsava",
      "",
      "   <HELP>         Ovo uputstvo za rad",
      "",
      "   <Ctrl> + <Y>   Brise kompletan sadrzaj jednog polja u kartici",
      "   <Ctrl> + <U>   Vraca obrisani kompletan sadrzaj jednog polja u kartici",
      "",
      "",
      "   PRENOS PODATAKA IZ POLJA U POLJE:",
      "",
      "   <Ctrl> + <C>   COPY sadrzaj polja, posto se prethodno aktivira polje",
      "                  za editovanje, stane se na pocetak polja, i sadrzaj",
      "                  polja se selektuje sa <Shift> + <End>",
      "",
      "   <Ctrl> + <V>   PASTE sadrzaj u polje, posto se prethodno aktivira polje",
      "                  za editovanje i stane se kursorom na pocetak polja",
      "",
      "",
      "   ISTO OVO MOZE I SA klikom na desni taster misa dok se nalazis u polju",
      "   koje aktivno za editovanje, a zatim upotrebom operacija:",
      "                                CUT, COPY, PASTE.",
      "",
  };
  return lines;
}

// Writes the card's guide afresh (making the TXT folder when it is missing) and shows it. A
// guide that could not be written is reported, and no older file is shown in its place.
int HELP_ZA_UPIS_U_KARTICU() {
  namespace fs = std::filesystem;
  const fs::path folder = resolveNoCase(fs::path(GDEEXE()) / "TXT");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directory(folder, ec);
    if (!fs::is_directory(folder)) {
      C_GRESKA("Folder " + folder.string() + " nije napravljen" + (ec ? ": " + ec.message() : std::string()), kCard);
      return 0;
    }
  }
  const fs::path file = folder / "t.txt";
  std::string error;
  if (!writeTextFile(file, guideLines(), &error)) {
    C_GRESKA(error, kCard);
    return 0;
  }
  LISTAJ(file.string());
  return 0;
}

// A name the table can hold: every character has a code in code page 1250.
bool storable(const db::Value& v, const std::string& label) {
  const auto* s = std::get_if<std::string>(&v);
  std::string bytes, error;
  if (!s || tryToCp1250(*s, bytes, &error)) return true;
  C_GRESKA(error, label);
  return false;
}

// Runs the card over the locked record. The fields edit copies of the names read here; when
// the card is closed with "OK" (or Esc, the close box, or Enter in the last field) the names
// that changed are written into the record, and "Cancel" writes none.
void runCard(db::WorkArea& a) {
  const auto& fields = cardFields();
  std::vector<std::string> opened;
  for (const auto& f : fields) opened.push_back(padR(a.getC(f.name), fieldLength(a, f.name)));
  std::vector<std::string> names = opened;
  bool edit_kljuc = true;

  gui::Dialog dlg(std::string(kCard) + " br. " + a.getC("PODB_"));
  dlg.font("10.Courier").icon(1);
  std::vector<gui::Get*> gets;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const CardField& f = fields[i];
    gets.push_back(&dlg.get(f.row, 1)
                        .label(f.label)
                        .bind(names[i])
                        .picture(replicate("X", static_cast<long>(charLen(names[i]))))
                        .size(20, 1)
                        .when([&edit_kljuc] { return !edit_kljuc; })
                        .valid([label = f.label](const db::Value& v) { return storable(v, label); }));
  }
  dlg.button(14, 1, "&Izmena").size(10, 1.5).action([&] {
    edit_kljuc = false;
    dlg.refresh();
    dlg.focus(*gets[1]);
  });
  dlg.button(14, 12, "&Help").size(8, 1.5).action([] { HELP_ZA_UPIS_U_KARTICU(); });
  // OK keeps the user in a field whose name the table cannot hold.
  auto keep = [&] {
    for (gui::Get* g : gets)
      if (!g->store()) {
        dlg.focus(*g);
        return;
      }
    dlg.closeKeepingChanges();
  };
  dlg.button(14, 21, "OK").picture(11041).size(7, 1.5).hotKey(gui::key::Esc).action(keep);
  dlg.button(14, 29, "Cancel").picture(11042).size(9, 1.5).action([&dlg] { dlg.abort(); });
  // Only Cancel undoes: the close box keeps what was entered, as OK and Esc do.
  dlg.onCloseBox(keep);

  if (dlg.read() != gui::kKept) return;
  db::Result r = db::Result::ok();
  for (std::size_t i = 0; i < fields.size() && r; ++i)
    if (names[i] != opened[i]) r = a.put(fields[i].name, names[i]);
  if (r) r = a.commit();
  if (!r) C_GRESKA(r.message, kCard);
}

}  // namespace

int VIVUZ_KARTICA_PODRUZNICE() {
  db::WorkArea* a = db::current();
  if (!a || a->eof()) return 0;
  db::Result r = a->rlock(a->recNo());
  if (!r) {
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message, kCard);
    return 0;
  }
  runCard(*a);
  a->unlock();
  return 0;
}

}  // namespace vivuz
