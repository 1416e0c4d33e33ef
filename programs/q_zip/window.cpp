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

#include "platform/date.h"
#include "platform/gui/dialog_rows.h"
#include "platform/gui/title_bar.h"

namespace qzip {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kTitle = "ZIP Arhiva podataka";

}  // namespace

ZipWindow::ZipWindow(fs::path folder, fs::path target, SaveAs saveAs, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), saveAs_(std::move(saveAs)) {
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* source = new QLineEdit(q(folder_.string()), this);
  source->setReadOnly(true);
  form->addRow("Podaci:", source);
  target_ = new QLineEdit(q(target.string()), this);
  target_->setReadOnly(true);
  form->addRow("Arhiva:", target_);
  layout->addLayout(form);
  message_ = vivuz::gui::addMessageLine(this, layout);
  auto* choose = new QPushButton("Sačuvaj kao...", this);
  QPushButton* ok = vivuz::gui::addButtonRow(this, layout, "Arhiviraj", {choose});
  connect(choose, &QPushButton::clicked, this, [this] { chooseTarget(); });
  connect(ok, &QPushButton::clicked, this, [this] { pack(); });
  setMinimumWidth(std::max(480, vivuz::gui::titleBarWidth(windowTitle(), this)));
  ok->setFocus();
}

fs::path ZipWindow::target() const { return fs::path(target_->text().toStdString()); }

std::string ZipWindow::message() const { return message_->text().toStdString(); }

void ZipWindow::chooseTarget() {
  if (!saveAs_) return;
  std::string chosen = saveAs_(target().string());
  if (chosen.empty()) return;
  fs::path p(chosen);
  if (p.extension().empty()) p += ".zip";
  target_->setText(q(p.string()));
  message_->clear();
}

void ZipWindow::pack() {
  message_->setText("Arhiviranje u toku...");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  outcome_ = packFolder(folder_, target());
  QApplication::restoreOverrideCursor();
  if (outcome_.ok) {
    accept();
    return;
  }
  message_->setText(q(outcome_.message));
}

SaveAs desktopSaveAs(QWidget* parent) {
  return [parent](const std::string& start) {
    return QFileDialog::getSaveFileName(parent, kTitle, q(start), "ZIP arhiva (*.zip)").toStdString();
  };
}

int runZipProgram(const std::vector<std::string>& args, const SaveAs& saveAs) {
  if (args.empty() || args.size() > 2 || args[0].empty()) {
    std::cerr << "Upotreba: q_zip FOLDER_PODATAKA [ARHIVA.zip]\n";
    return kCancelled;
  }
  const fs::path folder(args[0]);
  if (args.size() == 2) {
    Outcome o = packFolder(folder, args[1]);
    if (!o.ok) std::cerr << o.message << "\n";
    return o.ok ? kWritten : kFailed;
  }
  ZipWindow w(folder, defaultTarget(folder, vivuz::today()), saveAs);
  return w.exec() == QDialog::Accepted ? kWritten : kCancelled;
}

}  // namespace qzip
