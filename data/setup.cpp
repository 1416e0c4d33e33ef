// The check at start: every table of the data folder exists in its current structure and its
// indexes are fresh before any window opens a table.
#include <cstdio>
#include <functional>

#include "data/tables.h"
#include "platform/files.h"
#include "platform/maker.h"
#include "platform/services.h"

namespace vivuz {
namespace {

bool exists(const std::string& table) { return fileExistsNoCase(db::resolveTable(table)); }

// Makes a work copy with the structure of its master, when the copy is missing.
void makeWorkCopy(const std::string& master, const std::string& copy) {
  if (exists(copy)) return;
  db::OpenOptions opt;
  opt.newArea = false;
  db::Result r = db::use(master, opt);
  if (r) {
    r = db::current()->copyStructure(db::resolveTable(copy));
    db::closeArea(db::selected());
  }
  if (!r) {
    if (r.status == db::Status::InUse) S_NET(copy);
    else C_GRESKA(r.message, "Greška: " + copy);
  }
}

enum class FieldTest { Has, Lacks, NotOpened };

// Opens the table in the current work area and asks for the field. A table that could not be
// opened is reported and is not taken for an old structure.
FieldTest testField(const std::string& table, const std::string& field) {
  db::OpenOptions opt;
  opt.newArea = false;
  db::Result r = db::use(table, opt);
  if (!r) {
    if (r.status == db::Status::InUse) S_NET(table);
    else C_GRESKA(r.message, "Greška: " + table);
    return FieldTest::NotOpened;
  }
  bool has = POSTOJI_POLJE(field);
  db::closeArea(db::selected());
  return has ? FieldTest::Has : FieldTest::Lacks;
}

long rowCount(const std::string& table) {
  db::OpenOptions opt;
  opt.alias = "XBROJ";
  opt.mode = db::OpenMode::Shared;
  opt.readOnly = true;
  int before = db::selected();
  long n = -1;
  if (db::use(table, opt)) {
    n = db::current()->lastRec();
    db::closeArea("XBROJ");
  }
  db::select(before);
  return n;
}

// Erases an upgrade copy only when the table holds at least as many rows as the copy, so a
// failed upgrade never loses the rows the copy still holds.
void eraseCopyWhenSafe(const std::string& copy, const std::string& table) {
  if (!exists(copy)) return;
  long kept = rowCount(copy);
  long now = rowCount(table);
  if (kept >= 0 && now >= kept) {
    eraseFile(db::resolveTable(copy));
    return;
  }
  C_GRESKA("Kopija " + copy + " se ne briše: tabela " + table + " nema sve njene redove.\r" +
               "Podaci su sačuvani u " + copy + ".",
           "Greška");
}

// Carries the rows of an old table over to the current structure through a byte copy.
bool rebuild(const std::string& table, const std::string& copy, bool withMemo,
             const std::function<bool()>& createEmpty) {
  db::closeAll();
  std::string err;
  fs::path src = db::resolveTable(table);
  fs::path dst = db::dataFolder() / copy;
  if (!copyFile(src, dst, &err)) {
    C_GRESKA(err, "Greška: " + table);
    return false;
  }
  fs::path memo = src;
  memo.replace_extension(".DBT");
  fs::path memoCopy = dst;
  memoCopy.replace_extension(".DBT");
  bool hadMemo = withMemo && fileExistsNoCase(memo);
  if (hadMemo && !copyFile(memo, memoCopy, &err)) {
    C_GRESKA(err, "Greška: " + table);
    return false;
  }
  if (!createEmpty()) return false;  // the table itself is untouched then
  db::closeAll();

  db::OpenOptions opt;
  opt.newArea = false;
  db::Result r = db::use(table, opt);
  long copied = -1;
  if (r) {
    r = db::current()->appendFrom(dst);
    copied = db::current()->lastRec();
    db::closeArea(db::selected());
  }
  long expected = rowCount(copy);
  if (r && copied == expected) return true;

  // Put the old table back as it was.
  db::closeAll();
  std::string why = r ? "prenet je " + std::to_string(copied) + " od " + std::to_string(expected) + " redova"
                      : r.message;
  bool restored = copyFile(dst, src, &err);
  if (restored && hadMemo) restored = copyFile(memoCopy, memo, &err);
  C_GRESKA("Tabela " + table + " nije prevedena u novu strukturu: " + why + ".\r" +
               (restored ? "Vraćena je stara tabela." : "Podaci su sačuvani u " + copy + "."),
           "Greška");
  return false;
}

}  // namespace

bool REKONSTRUISI_LOVCE() {
  return rebuild("VIVUZ.DBF", "XDAVRO.DBF", true, [] { return VIVUZ_CR(0); });
}

bool REKONSTRUISI_PODRUZNICE() {
  return rebuild("PODSEK.DBF", "XPODSEK.DBF", false, [] { return C_PODSEK(0); });
}

void VIVUZ_BAZA_PODATAKA() {
  // Dates are "dd.mm.yyyy" throughout the program.
  if (!exists("PODSEK.DBF")) C_PODSEK(1);
  if (!exists("VIVUZ.DBF")) VIVUZ_CR(1);
  if (!exists("FINANS.DBF")) FINANS_CR();
  if (!exists("ORUZJE.DBF")) ORUZJE_CR();
  makeWorkCopy("FINANS.DBF", "FINANS0.DBF");
  makeWorkCopy("ORUZJE.DBF", "ORUZJE0.DBF");

  if (testField("VIVUZ.DBF", "EMAIL") == FieldTest::Lacks) REKONSTRUISI_LOVCE();
  if (testField("PODSEK.DBF", "RBR") == FieldTest::Lacks) REKONSTRUISI_PODRUZNICE();

  INDEKSI();

  eraseCopyWhenSafe("XDAVRO.DBF", "VIVUZ.DBF");
  eraseCopyWhenSafe("XPODSEK.DBF", "PODSEK.DBF");
}

void INDEKSI() {
  struct Job {
    const char* table;
    const char* shown;  // the name the user sees in the notice
    std::vector<std::pair<const char*, const char*>> indexes;
  };
  static const Job jobs[] = {
      {"VIVUZ.DBF", "VIVUZ.DBF", {{"L_KARTON.NTX", "KARTON"}, {"L_IME.NTX", "IME"}, {"L_SEK.NTX", "POD+SEK"}}},
      {"FINANS.DBF", "ČLANARINE.DBF", {{"F_KARTON.NTX", "KARTON"}}},
      {"ORUZJE.DBF", "ORUŽJE.DBF", {{"O_KARTON.NTX", "KARTON"}}},
  };
  int before = db::selected();
  EC_P();
  for (const Job& job : jobs) {
    // Exclusive use first: an index is erased and rebuilt only while no other workstation
    // has its table (and so the index) open.
    db::OpenOptions opt;
    opt.mode = db::OpenMode::Exclusive;
    db::Result r = db::use(job.table, opt);
    if (!r) {
      if (r.status == db::Status::InUse) S_NET(job.shown);
      else C_GRESKA(r.message, "Greška: " + std::string(job.shown));
      continue;
    }
    db::WorkArea* a = db::current();
    for (const auto& [file, key] : job.indexes) {
      fs::path ntx = db::dataFolder() / file;
      eraseFile(ntx);
      db::Result ir = a->createIndex(ntx, key);
      if (!ir) C_GRESKA(ir.message, "Greška: " + std::string(file));
    }
    db::closeArea(a->number());
  }
  db::select(before);
  EC_K();
}

int SEKCIJE1(BranchNames& names) {
  int before = db::selected();
  db::OpenOptions opt;
  opt.mode = db::OpenMode::Shared;
  db::Result r = db::use("PODSEK.DBF", opt);
  if (!r) {
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message, "Greška: PODSEK.DBF");
    db::select(before);
    return 0;
  }
  db::WorkArea* a = db::current();
  long n = a->lastRec();
  a->goTop();
  for (long i = 1; i <= n && i <= 30 && !a->eof(); ++i) {
    names.PODRUZ[i - 1] = a->getC("PODN_");
    for (int k = 1; k <= 10; ++k) {
      char field[8];
      std::snprintf(field, sizeof field, "SE%02d_", k);
      names.S[i - 1][k - 1] = a->getC(field);
    }
    a->skip(1);
  }
  db::closeArea(a->number());
  db::select(before);
  return 0;
}

}  // namespace vivuz
