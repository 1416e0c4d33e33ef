// The purge that follows every close of the register: the rows marked deleted leave the
// hunters, weapons and fee tables, and the indexes of a packed table are built again.
#include <utility>
#include <vector>

#include "hunters/register.h"
#include "hunters/work_copy.h"
#include "platform/base/services.h"

namespace vivuz::hunters {

namespace {

struct Purged {
  const char* table;
  const char* failTitle;
  const char* countTitle;
  std::vector<std::pair<const char*, const char*>> indexes;  // file, key
  const WorkCopy* copy;  // the work copy whose REC numbers a pack would make wrong
};

// A table (or the work copy of its kind) that could not be taken: left for the next close.
void refused(const db::Result& r, const Purged& t) {
  if (r.status == db::Status::InUse) C_GRESKA("IZVRSI REKONSTRUKCIJU PODATAKA", t.failTitle);
  else C_GRESKA(r.message + "\rIZVRSI REKONSTRUKCIJU PODATAKA", t.failTitle);
}

// Packs one table when it holds marked rows; true when it was packed.
bool packOne(const Purged& t) {
  db::OpenOptions opt;
  opt.mode = db::OpenMode::Exclusive;
  db::Result r = db::use(t.table, opt);
  if (!r) {
    // Typically another workstation has it open: its rows wait for the next close.
    refused(r, t);
    return false;
  }
  db::WorkArea* a = db::current();
  long brr = 0;
  r = a->eval([&brr](db::WorkArea&) { ++brr; }, [](db::WorkArea& w) { return w.deleted(); });
  bool packed = false;
  if (!r) {
    C_GRESKA(r.message, t.failTitle);
  } else if (brr > 0) {
    // A new file renamed into place: a crash leaves the old table or the new one, whole.
    r = a->pack();
    if (r) {
      packed = true;
      // Still held alone: nobody opens the table with indexes that no longer match it.
      EC_P();
      for (const auto& [file, key] : t.indexes) {
        db::Result x = a->createIndex(db::dataFolder() / file, key);
        if (!x) C_GRESKA(x.message + "\rIZVRSI REKONSTRUKCIJU PODATAKA", t.failTitle);
      }
      EC_K();
    }
    db::commitAll();
    if (packed) C_PORUKA("UKLONJENO SA SPISKA OBRISANIH KARTICA: " + std::to_string(brr) + "  ", t.countTitle);
    else C_GRESKA(r.message, t.failTitle);
  }
  db::closeArea(a->number());
  return packed;
}

// A weapons or fee table is packed only while no card of its kind is open anywhere: its work
// copy is held for the whole pack, and rows a card left in it are written back first.
bool purgeOne(const Purged& t) {
  db::setHideDeleted(false);
  if (t.copy) {
    db::Result r = takeWorkCopy(*t.copy);
    if (!r) {
      refused(r, t);
      return false;
    }
  }
  const bool packed = packOne(t);
  if (t.copy) releaseWorkCopy(*t.copy);
  return packed;
}

}  // namespace

void purge() {
  if (db::select("VIVUZ")) db::closeArea("VIVUZ");
  db::closeAll();
  static const Purged tables[] = {
      {"VIVUZ.DBF", "SPISAK LOVACA", "UREDJENJE LOVACA:",
       {{"L_KARTON.NTX", "KARTON"}, {"L_IME.NTX", "IME"}, {"L_SEK.NTX", "POD+SEK"}},
       nullptr},
      {"ORUZJE.DBF", "SPISAK ORUZJA", "UREDJENJE ORUZJA:", {{"O_KARTON.NTX", "KARTON"}}, &weaponsCopy()},
      {"FINANS.DBF", "SPISAK CLANARINE", "UREDJENJE CLANARINE:", {{"F_KARTON.NTX", "KARTON"}}, &feesCopy()},
  };
  for (const Purged& t : tables) purgeOne(t);
  db::setHideDeleted(false);
  TONE(300, 1);
}

}  // namespace vivuz::hunters
