#pragma once
// Qt's own dialogs (the folder and file choosers, their buttons) in Serbian, Latin script, where
// the system has Qt's translation of them; otherwise they stay as Qt shows them. All inline: the
// separate programs take it without the GUI kit.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <filesystem>
#include <optional>
#include <system_error>

namespace vivuz::gui {

// The file of Qt's own texts in Serbian Latin script in `folder`, if there is one. A Serbian
// translation in another script is not taken: the program's texts are in Latin script.
inline std::optional<std::filesystem::path> serbianQtTranslation(const std::filesystem::path& folder) {
  for (const char* name : {"qtbase_sr_Latn_RS.qm", "qtbase_sr_Latn.qm", "qtbase_sr_RS@latin.qm", "qtbase_sr@latin.qm"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / name, ec)) return folder / name;
  }
  return std::nullopt;
}

// Installs that translation from Qt's translations folder into the running application
// (after QApplication is made). False when there is none, or it could not be read.
inline bool installSerbianQtTranslation() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  const auto file = serbianQtTranslation(QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString());
  if (!file) return false;
  auto* translator = new QTranslator(app);
  if (!translator->load(QString::fromStdString(file->string())) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace vivuz::gui
