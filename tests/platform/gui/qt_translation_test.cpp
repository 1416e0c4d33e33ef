// Qt's own dialogs take Qt's Serbian translation in Latin script when the system has one, and
// never one in another script.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/gui/qt_translation.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

TEST(QtTranslation, OnlyASerbianLatinTranslationIsTaken) {
  struct Case {
    std::set<std::string> files;  // in Qt's translations folder
    std::string taken;            // empty: none
  };
  const Case cases[] = {
      {{}, ""},
      {{"qtbase_hr.qm", "qtbase_sk.qm"}, ""},  // a neighbour's language is not Serbian
      {{"qtbase_sr.qm"}, ""},                  // Serbian in Cyrillic script
      {{"qtbase_sr.qm", "qtbase_sr@latin.qm"}, "qtbase_sr@latin.qm"},
      {{"qtbase_sr_Latn.qm", "qtbase_sr@latin.qm"}, "qtbase_sr_Latn.qm"},
      {{"qtbase_sr_Latn_RS.qm", "qtbase_sr_Latn.qm"}, "qtbase_sr_Latn_RS.qm"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& f : c.files) std::ofstream(dir.path() / f) << "qm";
    const auto taken = vivuz::gui::serbianQtTranslation(dir.path());
    EXPECT_EQ(taken ? taken->filename().string() : std::string(), c.taken);
  }
}
