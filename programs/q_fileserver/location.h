#pragma once
// The data-location program: records, for the user, the folder that holds the data of the
// business year to work in (field DB_ADRESA_ of the user's SERVER.DBF in the program folder).
// Only a folder that exists on a mounted disk, can be used for work (entered, read, written),
// and whose full name fits the field is recorded.
#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "platform/gui/notice_line.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qfileserver {

namespace fs = std::filesystem;

inline constexpr int kRecorded = 0;
inline constexpr int kFailed = 1;
inline constexpr int kCancelled = 2;

// Why `folder` cannot be recorded in the field DB_ADRESA_ of `serverDbf` (empty when it can).
std::string refusal(const fs::path& folder, const fs::path& serverDbf);
// The text recorded for `folder`: its full name, without a final "/".
std::string addressOf(const fs::path& folder);
// Records the folder, checked first, into DB_ADRESA_ of the first row of `serverDbf`, held for
// exclusive use while it is written. InUse when another program has the file open.
vivuz::db::Result record(const fs::path& folder, const fs::path& serverDbf);

// A mounted disk the data may lie on: a local or removable disk, or a network share.
struct Volume {
  std::string root;   // where it is mounted
  std::string label;  // what the list shows
};
std::vector<Volume> volumes();

// Asks for a folder, starting from the one given; empty when cancelled.
using ChooseFolder = std::function<std::string(const std::string& start)>;
ChooseFolder desktopFolderChooser(QWidget* parent);

// The window: the address recorded now, the mounted disks, the folder chosen, "Upiši" and
// "Odustani". "Upiši" records the folder and closes the window; a folder that cannot be
// recorded is explained in the window, which stays open. What the table engine has to tell
// meanwhile shows in the window too, which then stays open on it until it is closed.
class LocationWindow : public QDialog {
 public:
  LocationWindow(fs::path serverDbf, ChooseFolder choose, QWidget* parent = nullptr);
  void chooseFolder();  // "Izaberi folder..."
  void setFolder(const std::string& folder);
  bool save();          // "Upiši"
  void reject() override;
  std::string message() const;
  std::string current() const;  // the address recorded when the window opened

 private:
  fs::path serverDbf_;
  ChooseFolder choose_;
  QComboBox* disks_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QLabel* current_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* ok_ = nullptr;
  std::unique_ptr<vivuz::gui::NoticeLine> notices_;
};

// q_fileserver            the window;
// q_fileserver FOLDER     records FOLDER without a window.
// 0 when a folder was recorded, 1 when it could not be, 2 when cancelled or wrong arguments.
int runFileServerProgram(const std::vector<std::string>& args, const ChooseFolder& choose);

}  // namespace qfileserver
