#include "users/postavke.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <filesystem>

#include "platform/files.h"
#include "platform/maker.h"
#include "platform/text.h"

namespace vivuz {

std::optional<std::string> userSetting(const std::string& key) {
  std::filesystem::path ini = resolveNoCase(std::filesystem::path(GDE_EXE()) / "VIVUZ.INI");
  if (!fileExistsNoCase(ini)) return std::nullopt;
  QSettings settings(QString::fromStdString(ini.string()), QSettings::IniFormat);
  settings.beginGroup("Lozinke");
  QVariant v = settings.value(QString::fromStdString(key));
  if (!v.isValid()) return std::nullopt;
  // An unquoted value with commas is read as a list: it is one text all the same.
  QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString();
  std::string value = allTrim(text.toStdString());
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace vivuz
