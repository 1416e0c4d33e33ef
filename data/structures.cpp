/*
 * Supplies the column layouts of four DBF tables and the built-in branch names, each built on its
 * first call and then handed out by const reference to the same object. New tables take their
 * columns from these lists, and the upgrades of VIVUZ.DBF and PODSEK.DBF carry old rows over by
 * field name, so a renamed or narrowed field here affects both.
 */
#include "data/tables.h"

#include <cstdio>

namespace vivuz {

const std::vector<db::FieldDef>& vivuzFields() {
  // EMAIL has to stay in this list: the upgrade code takes its presence as the mark of the current
  // structure. KARTON holds the zero-padded card numbers, 0000 to 9999.
  static const std::vector<db::FieldDef> f = {
      {"KARTON", 'C', 4, 0},     {"SEK", 'C', 2, 0},        {"POD", 'C', 2, 0},
      {"IME", 'C', 30, 0},       {"ADRESA", 'C', 30, 0},    {"MESTO", 'C', 30, 0},
      {"POSTA", 'C', 5, 0},      {"ADRESAKOD", 'C', 30, 0}, {"TELFIX", 'C', 30, 0},
      {"TELMOB", 'C', 30, 0},    {"EMAIL", 'C', 30, 0},     {"CLAN", 'D', 8, 0},
      {"RODJENJE", 'D', 8, 0},   {"MESTORODJ", 'C', 25, 0}, {"RO", 'C', 30, 0},
      {"ZAN", 'C', 30, 0},       {"KER1", 'C', 20, 0},      {"KER2", 'C', 20, 0},
      {"KER3", 'C', 20, 0},      {"LISPIT", 'D', 8, 0},     {"DIPLOMA", 'C', 10, 0},
      {"LK", 'C', 8, 0},         {"SUP", 'C', 20, 0},       {"JMBG", 'C', 13, 0},
      {"LOVNAK", 'C', 6, 0},     {"RCLAN", 'D', 8, 0},      {"RCSTATUS", 'C', 1, 0},
      {"STATUS", 'C', 2, 0},     {"VVRSTA", 'C', 20, 0},    {"VTIP", 'C', 20, 0},
      {"VBOJA", 'C', 15, 0},     {"VREG", 'C', 12, 0},      {"FLAG_", 'C', 1, 0},
      {"ZNAK_", 'C', 1, 0},      {"RBR", 'N', 4, 0},
  };
  return f;
}

const std::vector<db::FieldDef>& finansFields() {
  static const std::vector<db::FieldDef> f = {
      {"KARTON", 'C', 4, 0},  {"REC", 'N', 7, 0},     {"STATUS", 'C', 1, 0}, {"GODINA", 'C', 4, 0},
      {"IRATA", 'N', 15, 2},  {"IIRATA", 'N', 15, 2}, {"AKCIJE", 'N', 15, 2}, {"POENI", 'N', 15, 2},
      {"OSTALO", 'N', 15, 2}, {"LOVNAK", 'C', 15, 0},
  };
  return f;
}

const std::vector<db::FieldDef>& oruzjeFields() {
  static const std::vector<db::FieldDef> f = {
      {"KARTON", 'C', 4, 0},  {"VRSTA", 'C', 30, 0}, {"MARKA", 'C', 15, 0}, {"FABRBR", 'C', 15, 0},
      {"ORLIST", 'C', 10, 0}, {"STATUS", 'C', 1, 0}, {"REC", 'N', 7, 0},
  };
  return f;
}

const std::vector<db::FieldDef>& podsekFields() {
  static const std::vector<db::FieldDef> f = [] {
    std::vector<db::FieldDef> v = {{"PODB_", 'C', 2, 0}, {"PODN_", 'C', 15, 0}};
    // Gives SE01_ to SE10_, matching the ten sections per branch in BranchNames; with the two
    // fields before and three after, that makes 15.
    for (int s = 1; s <= 10; ++s) {
      char name[8];
      std::snprintf(name, sizeof name, "SE%02d_", s);
      v.push_back({name, 'C', 15, 0});
    }
    v.push_back({"FLAG_", 'C', 1, 0});
    v.push_back({"ZNAK_", 'C', 1, 0});
    // RBR marks the current structure of this table, as EMAIL does for VIVUZ.DBF.
    v.push_back({"RBR", 'N', 4, 0});
    return v;
  }();
  return f;
}

const std::vector<std::vector<std::string>>& builtInBranchNames() {
  // Rows differ in length, so a reader has to go by each row's size. Row 0 is branch 1, and
  // section k sits at index k: names[0][3] is VRAČAR, section 3 of CENTAR.
  static const std::vector<std::vector<std::string>> names = {
      {"CENTAR", "CENTAR", "PALILULA", "VRAČAR", "ZVEZDARA", "KARABURMA"},
      {"MLADENOVAC", "MLADENOVAC", "KOVAČEVAC"},
      {"OBRENOVAC", "ZVEČKA"},
      {"LAZAREVAC", "LAZAREVAC", "VREOCI", "LAJKOVAC"},
      {"GROCKA", "GROCKA", "VINČA", "RITOPEK", "BOLEČ"},
      {"SOPOT", "SOPOT", "ROPOČEVO", "RALJA", "PARCANI"},
      {"BARAJEVO", "BARAJEVO", "LISOVIĆ", "MELJAK"},
      {"SURČIN", "SURČIN", "BEČMEN", "JAKOVO"},
      {"ZEMUN", "UGRINOVCI"},
      {"PALILULA", "BORČA", "VELIKO SELO", "KOVILOVO", "KOTEŽ", "KRNJAČA"},
      {"ČUKARICA", "MAKIŠ", "OSTRUŽNICA"},
      {"RAKOVICA", "RESNIK", "KNEŽEVAC"},
      {"VOŽDOVAC", "RIPANJ", "BELI POTOK"},
      {"ZVEZDARA", "MIRIJEVO"},
  };
  return names;
}

}  // namespace vivuz
