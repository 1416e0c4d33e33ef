#pragma once
// Font configurations of the tests' own (FONTCONFIG_FILE) whose monospace font lacks
// fontconfig's fixed-spacing mark: made of the DejaVu fonts (fonts-dejavu-core), each read by
// fontconfig afresh into a cache of its own.
//
//   - a copy of DejaVu Sans Mono named "Unmarked Mono", its mark taken off as fontconfig reads
//     it, with DejaVu Sans Mono beside it: a Debian desktop whose monospace font is Noto Sans
//     Mono, every letter of one width but not marked so;
//   - DejaVu Sans, whose letters have widths of their own, with DejaVu Sans Mono beside it;
//   - "Unmarked Mono" without DejaVu Sans Mono: a fixed font can only be found by its widths.
//
// A test of what the fixed font gives checks it with expectFixedFont() and calls
// expectPassesUnderOtherMonospaceFonts(): it runs again, in a process of its own, under each.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/rerun.h"
#include "support/tempdir.h"

// Whether the letters and digits the program shows, Š Đ Č Ć Ž among them, are all as wide as
// one another in the font, as the letters of a fixed font are.
inline bool allOneWidth(const QFont& font) {
  const QFontMetrics fm(font);
  const QString sample = QString::fromUtf8("0123456789 ABCIMW ŠĐČĆŽ šđčćž il.,:-");
  const int width = fm.horizontalAdvance(sample[0]);
  for (QChar c : sample)
    if (fm.horizontalAdvance(c) != width) return false;
  return true;
}

// A font the program shows as fixed: all its letters of one width and, under a configuration
// that has DejaVu Sans Mono, that font.
inline void expectFixedFont(const QFont& font) {
  EXPECT_TRUE(allOneWidth(font)) << QFontInfo(font).family().toStdString();
  const char* family = std::getenv("VIVUZ_FIXED_FAMILY");
  if (family && *family) {
    EXPECT_EQ(QFontInfo(font).family().toStdString(), family);
  }
}

namespace font_setups_detail {

// The fonts of fonts-dejavu-core, which tools/setup.sh installs.
inline const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

struct Setup {
  const char* what;
  const char* monospace;  // the family "monospace" is
  bool dejaVuMono;        // DejaVu Sans Mono installed beside it
};
inline constexpr Setup kSetups[] = {
    {"monospace unmarked, one width, DejaVu Sans Mono beside it", "Unmarked Mono", true},
    {"monospace of many widths, DejaVu Sans Mono beside it", "DejaVu Sans", true},
    {"monospace unmarked, one width, no DejaVu Sans Mono", "Unmarked Mono", false},
};

inline void linkFonts(const std::filesystem::path& dir, std::initializer_list<const char*> files) {
  std::filesystem::create_directories(dir);
  for (const char* f : files) std::filesystem::create_symlink(kDejaVu / f, dir / f);
}

// Writes the configuration into `folder` and gives its file.
inline std::filesystem::path configuration(const std::filesystem::path& folder, const Setup& s) {
  linkFonts(folder / "sans", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"});
  linkFonts(folder / "unmarked", {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"});
  if (s.dejaVuMono) linkFonts(folder / "mono", {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"});
  const std::filesystem::path file = folder / "fonts.conf";
  std::ofstream out(file);
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
      << "  <cachedir>" << (folder / "cache").string() << "</cachedir>\n";
  for (const char* dir : {"sans", "unmarked", "mono"})
    if (std::filesystem::exists(folder / dir)) out << "  <dir>" << (folder / dir).string() << "</dir>\n";
  out << "  <match target=\"scan\">\n"
      << "    <test name=\"file\" compare=\"contains\"><string>/unmarked/</string></test>\n"
      << "    <edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>Unmarked Mono</string></edit>\n"
      << "    <edit name=\"spacing\" mode=\"delete_all\"/>\n"
      << "  </match>\n";
  for (const char* sans : {"sans-serif", "Sans Serif", "sans", "serif"})
    out << "  <alias><family>" << sans << "</family><prefer><family>DejaVu Sans</family></prefer></alias>\n";
  out << "  <alias><family>monospace</family><prefer><family>" << s.monospace << "</family></prefer></alias>\n"
      << "</fontconfig>\n";
  return file;
}

}  // namespace font_setups_detail

// Runs the calling test again under each configuration; one failing fails it, with what the
// rerun printed. In a rerun: checks that the system's monospace font is the configuration's,
// without the mark.
inline void expectPassesUnderOtherMonospaceFonts() {
  using namespace font_setups_detail;
  if (isRerun()) {
    if (const char* monospace = std::getenv("VIVUZ_MONOSPACE")) {
      const QFontInfo fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      EXPECT_EQ(fixed.family().toStdString(), monospace) << "the font configuration was not taken";
      EXPECT_FALSE(fixed.fixedPitch());
    }
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(kDejaVu / "DejaVuSansMono.ttf"))
      << "fonts-dejavu-core is not installed (tools/setup.sh installs it)";
  for (const Setup& s : kSetups) {
    SCOPED_TRACE(s.what);
    TempDir dir;
    const Rerun r = rerunThisTest({{"FONTCONFIG_FILE", configuration(dir.path(), s).string()},
                                   {"VIVUZ_MONOSPACE", s.monospace},
                                   {"VIVUZ_FIXED_FAMILY", s.dejaVuMono ? "DejaVu Sans Mono" : ""}});
    EXPECT_TRUE(r.passed) << r.output;
  }
}
