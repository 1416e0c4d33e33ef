#pragma once
// The compression program's window and the run of the program:
//   q_zip FOLDER          shows where the archive of FOLDER goes (the user may choose another
//                         file) and writes it when the user says so;
//   q_zip FOLDER ARCHIVE  writes the archive without a window.
// Exit code 0 only when the archive was written and read back whole (its full path is then in
// zipAnswerFile()); 1 when it could not be written, 2 when the arguments were wrong, 3 when the
// user cancelled.
#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/notice_line.h"
#include "platform/maker/maker.h"
#include "programs/q_zip/zipper.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qzip {

inline constexpr int kWritten = vivuz::family::kDone;
inline constexpr int kFailed = vivuz::family::kFailed;
inline constexpr int kWrongUse = vivuz::family::kWrongUse;
inline constexpr int kCancelled = vivuz::family::kCancelled;

// Asks for the archive's file, starting from the one given; empty when cancelled.
using SaveAs = std::function<std::string(const std::string& start)>;

class ZipWindow : public QDialog {
 public:
  ZipWindow(fs::path folder, fs::path target, SaveAs saveAs, QWidget* parent = nullptr);
  // The archive's file as the field holds it (typed or chosen); a name without a folder lies in
  // the folder of the archive first offered, and one without an extension gets ".zip".
  fs::path target() const;
  std::string message() const;
  const Outcome& outcome() const { return outcome_; }
  void chooseTarget();  // "Sačuvaj kao..."
  // "Arhiviraj": the window closes once the archive is written, unless the table engine had
  // something to tell meanwhile: then it shows that and stays open until it is closed.
  void pack();
  void reject() override;

 private:
  fs::path folder_;
  fs::path offered_;  // the archive first offered
  SaveAs saveAs_;
  QLineEdit* target_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* ok_ = nullptr;
  std::unique_ptr<vivuz::gui::NoticeLine> notices_;
  Outcome outcome_;
};

// The desktop's save dialog for zip files.
SaveAs desktopSaveAs(QWidget* parent);

int runZipProgram(const std::vector<std::string>& args, const SaveAs& saveAs);

}  // namespace qzip
