/*
 * Lets the user pick an archive file and packs a data folder into it, or does the same without a
 * window when the archive is given as an argument. The window's text field is the one source of
 * the target: typing and the save dialog both change it, and packing reads it. The runner reads it
 * once more after the window has been accepted, to record the full path of the archive.
 */
#include "programs/q_zip/window.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/gui/dialog_rows.h"
#include "platform/gui/owner_window.h"
#include "platform/gui/title_bar.h"

namespace qzip {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kTitle = "ZIP Arhiva podataka";

}  // namespace

ZipWindow::ZipWindow(fs::path folder, fs::path target, SaveAs saveAs, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), offered_(target), saveAs_(std::move(saveAs)) {
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* source = new QLineEdit(q(folder_.string()), this);
  source->setReadOnly(true);
  form->addRow("Podaci:", source);
  target_ = new QLineEdit(q(target.string()), this);
  form->addRow("Arhiva:", target_);
  layout->addLayout(form);
  notices_ = std::make_unique<vivuz::gui::NoticeLine>(this, layout);
  message_ = notices_->label();
  auto* choose = new QPushButton("Sačuvaj kao...", this);
  ok_ = vivuz::gui::addButtonRow(this, layout, "Arhiviraj", {choose});
  connect(choose, &QPushButton::clicked, this, [this] { chooseTarget(); });
  connect(ok_, &QPushButton::clicked, this, [this] { pack(); });
  setMinimumWidth(std::max(480, vivuz::gui::titleBarWidth(windowTitle(), this)));
  ok_->setFocus();
}

// With /home/a/X.zip first offered, a typed "jan" becomes /home/a/jan.zip, while "/tmp/b.zip"
// stays as it is. An empty field gives an empty path, which packFolder() refuses for having no
// file name.
fs::path ZipWindow::target() const {
  fs::path p(vivuz::allTrim(target_->text().toStdString()));
  if (p.empty()) return p;
  if (p.is_relative()) p = offered_.parent_path() / p;
  if (p.extension().empty()) p += ".zip";
  return p;
}

std::string ZipWindow::message() const { return message_->text().toStdString(); }

void ZipWindow::chooseTarget() {
  if (!saveAs_) return;
  std::string chosen = saveAs_(target().string());
  if (chosen.empty()) return;
  fs::path p(chosen);
  if (p.extension().empty()) p += ".zip";
  target_->setText(q(p.string()));
  notices_->clear();
}

void ZipWindow::pack() {
  if (notices_->waiting()) {
    accept();  // the archive is written, and what was told read
    return;
  }
  notices_->clear();
  notices_->say("Arhiviranje u toku...");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Lets the progress text and the cursor appear before the packing blocks the window. User input
  // is held back, so a second click cannot start pack() again from inside this call.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const fs::path archive = target();
  {
    // The inner block ends the listening as soon as packFolder() returns, before its outcome is
    // shown.
    auto listening = notices_->listen();
    outcome_ = packFolder(folder_, archive);
  }
  QApplication::restoreOverrideCursor();
  if (outcome_.ok) {
    // The field gets the path really written, so target() gives the runner the same file after the
    // window closes.
    target_->setText(q(archive.string()));
    // When this refuses, the window stays open and the next press of the button takes the waiting
    // branch above.
    if (notices_->mayClose("Arhiva je upisana: " + archive.string(), ok_)) accept();
    return;
  }
  notices_->say(outcome_.message);
}

void ZipWindow::reject() {
  // Written: closed as written, however the window is closed.
  if (notices_->waiting()) accept();
  else QDialog::reject();
}

SaveAs desktopSaveAs(QWidget* parent) {
  return [parent](const std::string& start) {
    // Looked up at each call, not when the function is made: without a parent the dialog goes over
    // whichever modal window is open then.
    QWidget* over = parent ? parent : QApplication::activeModalWidget();
    return QFileDialog::getSaveFileName(over, kTitle, q(start), "ZIP arhiva (*.zip)").toStdString();
  };
}

namespace {

// The archive written: its full path for the main program's message.
int written(const fs::path& archive) {
  std::error_code ec;
  fs::create_directories(vivuz::zipAnswerFile().parent_path(), ec);
  std::string error;
  if (!vivuz::writeFileWhole(vivuz::zipAnswerFile(), fs::absolute(archive, ec).lexically_normal().string(), &error))
    std::cerr << error << "\n";
  return kWritten;
}

}  // namespace

int runZipProgram(const std::vector<std::string>& args, const SaveAs& saveAs) {
  if (args.empty() || args.size() > 2 || args[0].empty()) {
    std::cerr << "Upotreba: q_zip FOLDER_PODATAKA [ARHIVA.zip]\n";
    return kWrongUse;
  }
  const fs::path folder(args[0]);
  // The caller creates no QApplication for this form of the command, so no widget may be made in
  // this branch.
  if (args.size() == 2) {
    vivuz::gui::NoticesToStderr notices;
    Outcome o = packFolder(folder, args[1]);
    if (!o.ok) std::cerr << o.message << "\n";
    return o.ok ? written(args[1]) : kFailed;
  }
  ZipWindow w(folder, defaultTarget(folder, vivuz::today()), saveAs);
  vivuz::gui::stayInFrontOfOwner(&w);
  return w.exec() == QDialog::Accepted ? written(w.target()) : kCancelled;
}

}  // namespace qzip
