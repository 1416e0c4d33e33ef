// The check at start: every table of the data folder exists in its current structure and its
// indexes are fresh before any window opens a table. The upgrades of old structures are in
// upgrade.cpp.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "data/making.h"
#include "data/tables.h"
#include "data/transfer_sets.h"
#include "data/upgrade.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"

namespace vivuz {
namespace {

// Makes a work copy with the structure of its master, when the copy is missing. It is made
// under a name of its own and put in place only while no copy of that name exists: a copy
// that another workstation's start made meanwhile is left to it.
void makeWorkCopy(const std::string& master, const std::string& copy) {
  if (tableExists(copy)) return;
  db::OpenOptions opt;
  opt.newArea = false;
  db::Result r = db::use(master, opt);
  if (!r) {
    reportTable(r, master);
    return;
  }
  const fs::path target = db::resolveTable(copy);
  OwnFile made(target, "nov");
  r = made.result();
  if (r) r = db::current()->copyStructure(made.path());
  db::closeArea(db::selected());
  const fs::path temp = made.path();
  if (r) r = made.putInPlace(target, false);
  if (!r) reportTable(underRealName(r, temp, target), copy);
}

enum class FieldTest { Has, Lacks, NotOpened };

// Opens the table in the current work area and asks for the field. A table that could not be
// opened is reported and is not taken for an old structure.
FieldTest testField(const std::string& table, const std::string& field) {
  db::OpenOptions opt;
  opt.newArea = false;
  db::Result r = db::use(table, opt);
  if (!r) {
    reportTable(r, table);
    return FieldTest::NotOpened;
  }
  bool has = POSTOJI_POLJE(field);
  db::closeArea(db::selected());
  return has ? FieldTest::Has : FieldTest::Lacks;
}

}  // namespace

bool VIVUZ_BAZA_PODATAKA() {
  // Dates are "dd.mm.yyyy" throughout the program. Each table that cannot be used is told
  // about once in this run.
  ReportOnce once;
  // Every index is built anew below: a change found cut short is told about without the
  // advice to build them.
  struct Rebuilt {
    Rebuilt() { db::setIndexesRebuiltNext(true); }
    ~Rebuilt() { db::setIndexesRebuiltNext(false); }
  } rebuilt;
  // A transfer of the archive cut between two renames is finished (or undone) first, so no
  // table of another set is opened beside those of its own; then what a start or an upgrade
  // cut short left behind goes, before any table is opened.
  if (!prepareDataFolder(db::dataFolder())) return false;
  // A table that is missing while the copy of its upgrade is there is made again from the copy.
  upgrades::remakeFromCopies();

  if (!tableExists("PODSEK.DBF") && !upgrades::branchesCopyLeft()) C_PODSEK(1, IfExists::Keep);
  if (!tableExists("VIVUZ.DBF") && !upgrades::huntersCopyLeft()) VIVUZ_CR(1, IfExists::Keep);
  if (!tableExists("FINANS.DBF")) FINANS_CR(IfExists::Keep);
  if (!tableExists("ORUZJE.DBF")) ORUZJE_CR(IfExists::Keep);
  makeWorkCopy("FINANS.DBF", "FINANS0.DBF");
  makeWorkCopy("ORUZJE.DBF", "ORUZJE0.DBF");

  if (tableExists("VIVUZ.DBF") && testField("VIVUZ.DBF", "EMAIL") == FieldTest::Lacks) REKONSTRUISI_LOVCE();
  if (tableExists("PODSEK.DBF") && testField("PODSEK.DBF", "RBR") == FieldTest::Lacks) REKONSTRUISI_PODRUZNICE();

  INDEKSI();

  upgrades::finishCopies();
  return true;
}

bool INDEKSI() {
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
  bool all = true;
  EC_P();
  // Every table held first; then each table's indexes from one read of it, all the new files
  // written to disk together at the end. Each index is made anew under a name of its own and
  // takes the old one's place only once it is whole: one that cannot be made keeps its old file.
  std::vector<std::pair<db::WorkArea*, db::IndexList>> work;
  std::vector<const Job*> of;
  for (const Job& job : jobs) {
    // Exclusive use first: an index is replaced only while no other workstation has its table
    // (and so the index) open.
    db::OpenOptions opt;
    opt.mode = db::OpenMode::Exclusive;
    db::Result r = db::use(job.table, opt);
    if (!r) {
      reportTable(r, job.table, job.shown);
      all = false;
      continue;
    }
    db::IndexList list;
    for (const auto& [file, key] : job.indexes) list.emplace_back(db::dataFolder() / file, key);
    work.emplace_back(db::current(), std::move(list));
    of.push_back(&job);
  }
  std::vector<std::vector<db::Result>> each;
  db::createIndexes(work, &each, true);
  for (size_t t = 0; t < work.size(); ++t) {
    for (size_t i = 0; i < each[t].size(); ++i)
      if (!each[t][i]) {
        C_GRESKA(each[t][i].message, "Greška: " + std::string(of[t]->indexes[i].first));
        all = false;
      }
    db::closeArea(work[t].first->number());
  }
  db::select(before);
  EC_K();
  return all;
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
  // Branch i is record i, also when a row is marked deleted (whatever the hide-deleted setting
  // says): a deleted row never moves the names of the branches after it.
  long n = a->lastRec();
  for (long i = 1; i <= n && i <= 30 && a->goTo(i); ++i) {
    names.PODRUZ[i - 1] = a->getC("PODN_");
    for (int k = 1; k <= 10; ++k) {
      char field[8];
      std::snprintf(field, sizeof field, "SE%02d_", k);
      names.S[i - 1][k - 1] = a->getC(field);
    }
  }
  db::closeArea(a->number());
  db::select(before);
  return 0;
}

}  // namespace vivuz
