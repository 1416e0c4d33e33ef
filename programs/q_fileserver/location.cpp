/*
 * Finds out, checks and records the folder the data lies in, from a window or straight from the
 * command line. Both ways end in record(), which lets refusal() judge the folder before it opens
 * the table for writing, so the rules are the same for both. The window opens on the address read
 * by recordedAddress() and stays open after a refusal. Table access borrows the engine's current
 * work area: whoever opens the table here closes it again and selects the area that was current
 * before.
 */
#include "programs/q_fileserver/location.h"

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include <cerrno>
#include <iostream>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/gui/dialog_rows.h"
#include "platform/gui/owner_window.h"
#include "platform/gui/title_bar.h"
#include "platform/maker/location.h"

namespace qfileserver {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kTitle = "Podešavanje pristupa podacima";
constexpr const char* kField = "DB_ADRESA_";
constexpr const char* kAlias = "XSERVERDBF";

// The length of DB_ADRESA_ in the file; 0 with `why` set when it cannot be read.
int fieldLength(const fs::path& serverDbf, std::string& why) {
  std::vector<vivuz::db::FieldDef> fields;
  vivuz::db::Result r = vivuz::db::readStructure(vivuz::resolveNoCase(serverDbf), fields);
  if (!r) {
    why = r.message;
    return 0;
  }
  // 0 doubles as the sign of failure, so refusal() tests for it before it compares any length.
  for (const auto& f : fields)
    if (f.name == kField && f.type == 'C') return f.len;
  why = "Tabela " + serverDbf.string() + " nema znakovno polje " + kField + ".";
  return 0;
}

// The address recorded now (empty when none can be read).
std::string recordedAddress(const fs::path& serverDbf) {
  std::string address, why;
  // Remembered because use() may change the current area; it is selected again at the end whether
  // or not the table could be opened.
  const int before = vivuz::db::selected();
  vivuz::db::OpenOptions opt;
  opt.alias = kAlias;
  opt.mode = vivuz::db::OpenMode::Shared;
  opt.readOnly = true;
  if (vivuz::db::use(vivuz::resolveNoCase(serverDbf), opt)) {
    vivuz::db::WorkArea* a = vivuz::db::current();
    // A table without rows has nothing to read, and the address then stays empty, just as when the
    // file cannot be opened.
    if (a->goTop() && !a->eof()) address = vivuz::allTrim(a->getC(kField));
    vivuz::db::closeArea(kAlias);
  }
  vivuz::db::select(before);
  return address;
}

// File systems a data folder can lie on besides the disks under /dev.
bool networkType(const std::string& type) {
  // Shares like these name a server or a service as their device instead of a path under /dev, so
  // volumes() would drop them if it went by the device alone.
  static const std::set<std::string> types = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "davfs"};
  return types.count(type) > 0;
}

}  // namespace

// A relative folder is taken from the current one, and the name is tidied as text only, without
// following symbolic links: "/mnt/data/./2024//" becomes "/mnt/data/2024". The root "/" keeps its
// slash, since the loop stops at one character.
std::string addressOf(const fs::path& folder) {
  std::error_code ec;
  std::string s = fs::absolute(folder, ec).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The checks run on the text addressOf() gives, the same text record() writes, and the first one
// that fails supplies the reason. The existence and folder tests come before access() so that the
// user gets the plainer message.
std::string refusal(const fs::path& folder, const fs::path& serverDbf) {
  if (folder.empty()) return "Folder nije zadat.";
  const std::string address = addressOf(folder);
  std::error_code ec;
  if (!fs::exists(address, ec)) return "Folder " + address + " ne postoji.";
  if (!fs::is_directory(address, ec)) return address + " nije folder.";
  if (::access(address.c_str(), R_OK | W_OK | X_OK) != 0)
    return "Folder " + address + " ne može da se koristi: " + vivuz::systemReason(errno) + ".";
  QStorageInfo disk(q(address));
  if (!disk.isValid() || !disk.isReady()) return "Disk na kome je folder " + address + " nije dostupan.";
  std::string bytes, why;
  if (!vivuz::tryToCp1250(address, bytes, &why)) return "Adresa " + address + " ne može da se upiše: " + why;
  const int room = fieldLength(serverDbf, why);
  if (room == 0) return why;
  // Counted in characters, since the conversion above has shown that the address fits code page
  // 1250, where each takes one byte. "/mnt/računi" is 12 bytes in UTF-8 but needs only 11 places
  // in the field.
  const auto length = static_cast<long>(vivuz::charLen(address));
  if (length > room)
    return "Adresa " + address + " ima " + vivuz::countOf(static_cast<long>(length), "znak", "znaka", "znakova") + ", a u " + serverDbf.filename().string() +
           " staje najviše " + std::to_string(room) + ".";
  return {};
}

vivuz::db::Result record(const fs::path& folder, const fs::path& serverDbf) {
  if (std::string why = refusal(folder, serverDbf); !why.empty()) return {vivuz::db::Status::Invalid, why};
  const int before = vivuz::db::selected();
  vivuz::db::OpenOptions opt;
  opt.alias = kAlias;
  opt.mode = vivuz::db::OpenMode::Exclusive;
  vivuz::db::Result r = vivuz::db::use(vivuz::resolveNoCase(serverDbf), opt);
  if (!r) {
    if (r.status == vivuz::db::Status::InUse)
      r.message = "Fajl " + serverDbf.string() + " je u upotrebi u drugom programu; pokušajte ponovo kasnije.";
    vivuz::db::select(before);
    return r;
  }
  // From here each step runs only if the one before it succeeded, so r ends up holding the first
  // failure. The area is closed and the earlier one selected on either outcome.
  vivuz::db::WorkArea* a = vivuz::db::current();
  r = a->goTop();
  // A table with no rows gets its first one here; otherwise the first row is overwritten, so no
  // rows pile up with repeated use.
  if (r && a->eof()) r = a->appendBlank();
  if (r) r = a->put(kField, addressOf(folder));
  if (r) r = a->commit();
  vivuz::db::closeArea(kAlias);
  vivuz::db::select(before);
  return r;
}

std::vector<Volume> volumes() {
  std::vector<Volume> out;
  std::set<std::string> seen;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    if (!v.isValid() || !v.isReady()) continue;
    const std::string device = v.device().toStdString(), type = v.fileSystemType().toStdString();
    const std::string root = v.rootPath().toStdString();
    // Leaves out system mounts: a tmpfs on /run has neither a /dev device nor a network type. The
    // root volume stays whatever its device is called.
    if (!v.isRoot() && device.rfind("/dev/", 0) != 0 && !networkType(type)) continue;
    // Keyed by mount point, not by device: a disk mounted in two places is listed twice, a
    // repeated mount point once.
    if (!seen.insert(root).second) continue;
    std::string label = root;
    if (!v.displayName().isEmpty() && v.displayName() != v.rootPath()) label += "  (" + v.displayName().toStdString() + ")";
    if (networkType(type)) label += "  [mreža: " + type + "]";
    out.push_back({root, label});
  }
  return out;
}

ChooseFolder desktopFolderChooser(QWidget* parent) {
  // Only the pointer is captured, so a parent that is given must outlive the returned function.
  return [parent](const std::string& start) {
    return QFileDialog::getExistingDirectory(parent, kTitle, q(start)).toStdString();
  };
}

LocationWindow::LocationWindow(fs::path serverDbf, ChooseFolder choose, QWidget* parent)
    : QDialog(parent), serverDbf_(std::move(serverDbf)), choose_(std::move(choose)) {
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  current_ = new QLabel(this);
  current_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow("Sadašnja adresa baze podataka:", current_);
  disks_ = new QComboBox(this);
  for (const Volume& v : volumes()) disks_->addItem(q(v.label), q(v.root));
  form->addRow("Disk:", disks_);
  auto* row = new QHBoxLayout;
  folder_ = new QLineEdit(this);
  auto* pick = new QPushButton("Izaberi folder...", this);
  row->addWidget(folder_);
  row->addWidget(pick);
  form->addRow("Folder podataka:", row);
  layout->addLayout(form);
  notices_ = std::make_unique<vivuz::gui::NoticeLine>(this, layout);
  message_ = notices_->label();
  ok_ = vivuz::gui::addButtonRow(this, layout, "Upiši");
  connect(pick, &QPushButton::clicked, this, [this] { chooseFolder(); });
  connect(ok_, &QPushButton::clicked, this, [this] { save(); });
  setMinimumWidth(std::max(560, vivuz::gui::titleBarWidth(windowTitle(), this)));
  // Listening starts before the table is read and lasts to the end of the constructor, so that
  // what the engine reports while the address is looked up can show in the window.
  auto listening = notices_->listen();
  current_->setText(q(recordedAddress(serverDbf_)));
  folder_->setText(current_->text());
}

void LocationWindow::chooseFolder() {
  if (!choose_) return;
  // The chooser starts in the folder typed, else on the disk chosen in the list.
  std::string start = folder_->text().toStdString();
  std::error_code ec;
  // With no disks in the list the current data is empty, and the chooser then gets an empty start.
  if (start.empty() || !fs::is_directory(start, ec)) start = disks_->currentData().toString().toStdString();
  const std::string chosen = choose_(start);
  if (!chosen.empty()) setFolder(chosen);
}

void LocationWindow::setFolder(const std::string& folder) {
  folder_->setText(q(folder));
  notices_->clear();
}

bool LocationWindow::save() {
  // The address was recorded by an earlier press and the window stayed only for its notices; this
  // press closes it without writing the table again.
  if (notices_->waiting()) {
    accept();  // recorded, and what was told read
    return true;
  }
  notices_->clear();
  vivuz::db::Result r;
  {
    // The inner block ends the listening as soon as record() returns, before its result is shown.
    auto listening = notices_->listen();
    r = record(folder_->text().toStdString(), serverDbf_);
  }
  if (!r) {
    notices_->say(r.message);
    return false;
  }
  // The result is true even when the window stays open for a notice, because the address is
  // already recorded.
  if (notices_->mayClose("Adresa baze podataka je upisana: " + addressOf(folder_->text().toStdString()), ok_)) accept();
  return true;
}

// Escape and the title bar's close button arrive here as well. Without the first branch,
// runFileServerProgram() would return kCancelled for an address that had in fact been written.
void LocationWindow::reject() {
  // Recorded: closed as recorded, however the window is closed.
  if (notices_->waiting()) accept();
  else QDialog::reject();
}

std::string LocationWindow::message() const { return message_->text().toStdString(); }
std::string LocationWindow::current() const { return current_->text().toStdString(); }

int runFileServerProgram(const std::vector<std::string>& args, const ChooseFolder& choose) {
  const fs::path server = vivuz::serverDbfPath();
  if (args.size() > 1) {
    std::cerr << "Upotreba: q_fileserver [FOLDER_PODATAKA]\n";
    return kCancelled;
  }
  // This path shows no window and never calls choose; main() takes it before any QApplication
  // exists, so no widget may be created here.
  if (args.size() == 1) {
    vivuz::gui::NoticesToStderr notices;
    vivuz::db::Result r = record(args[0], server);
    if (!r) std::cerr << r.message << "\n";
    return r ? kRecorded : kFailed;
  }
  LocationWindow w(server, choose);
  vivuz::gui::stayInFrontOfOwner(&w);
  return w.exec() == QDialog::Accepted ? kRecorded : kCancelled;
}

}  // namespace qfileserver
