/*
 * Drives login, logout and user management through one form dialog and a set of replaceable box
 * functions. A form hands its typed values to a check callback, and that callback itself reads or
 * changes the user list, so an accepted form means the work is already done. The runner handles
 * logout first, then starts the crypto, loads the list, gets a user from a form, and writes the
 * answer or opens the manager window, which shares the runner's list and box functions by
 * reference.
 */
#include "programs/q_password/windows.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/base/text.h"
#include "platform/gui/dialog_rows.h"
#include "platform/gui/owner_window.h"
#include "platform/gui/title_bar.h"

namespace qpassword {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kTitle = "Password sistem";

// Tells what a change of the list could not keep of the file it replaced.
void tellNotice(const Ui& ui, UserList& list) {
  if (std::string notice = list.takeNotice(); !notice.empty()) ui.error(kTitle, notice);
}

}  // namespace

// Keeps the line edits in the order of the given fields, so a check reads its values by position:
// v[0] is the first field. The edits are children of the dialog, and Qt deletes them with it.
FormDialog::FormDialog(const std::string& title, const std::string& intro,
                       std::vector<Field> fields, const std::string& okCaption, Check check,
                       QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
  setWindowTitle(q(title));
  auto* layout = new QVBoxLayout(this);
  if (!intro.empty()) {
    auto* label = new QLabel(q(intro), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  auto* form = new QFormLayout;
  for (const auto& f : fields) {
    auto* edit = new QLineEdit(q(f.initial), this);
    if (f.secret) edit->setEchoMode(QLineEdit::Password);
    form->addRow(q(f.label), edit);
    edits_.push_back(edit);
  }
  layout->addLayout(form);
  message_ = vivuz::gui::addMessageLine(this, layout);
  QPushButton* ok = vivuz::gui::addButtonRow(this, layout, q(okCaption));
  connect(ok, &QPushButton::clicked, this, [this] { press(); });
  setMinimumWidth(vivuz::gui::titleBarWidth(windowTitle(), this));
  // The first empty field gets the input focus.
  for (auto* e : edits_)
    if (e->text().isEmpty()) {
      e->setFocus();
      break;
    }
}

std::vector<std::string> FormDialog::values() const {
  std::vector<std::string> out;
  for (auto* e : edits_) out.push_back(e->text().toStdString());
  return out;
}

std::string FormDialog::message() const { return message_->text().toStdString(); }

// A missing check accepts at once. A refusal keeps the plain fields but empties the secret ones,
// so both copies of a new password must be typed again.
void FormDialog::press() {
  std::string why = check_ ? check_(values()) : std::string();
  if (why.empty()) {
    accept();
    return;
  }
  message_->setText(q(why));
  for (auto* e : edits_)
    if (e->echoMode() == QLineEdit::Password) e->clear();
  ++tries_;
  // With a limit of 3, two refusals bring tries_ to 1 and 2 and leave the window open; the third
  // closes it as rejected.
  if (maxTries_ > 0 && tries_ >= maxTries_) reject();
}

// Copies the actor but only refers to the list and the box functions, so both must outlive the
// window.
ManagerWindow::ManagerWindow(UserList& list, const User& actor, const Ui& ui, QWidget* parent)
    : QDialog(parent), list_(list), actor_(actor), ui_(ui) {
  setWindowTitle(q("Password Menadžer - " + actor.name));
  auto* layout = new QHBoxLayout(this);
  table_ = new QTableWidget(0, 3, this);
  table_->setHorizontalHeaderLabels({"Broj", "Korisnik", q("Ovlašćenje")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells stay read-only because selectedNumber() reads the user's number back from the text of
  // column 0.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->setWordWrap(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Has to follow the call for all columns, which would otherwise set the name column back to its
  // content width.
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  layout->addWidget(table_);
  auto* buttons = new QVBoxLayout;
  add_ = new QPushButton("Dodaj korisnika", this);
  remove_ = new QPushButton("Ukloni korisnika", this);
  password_ = new QPushButton("Promeni lozinku", this);
  auto* close = new QPushButton("Zatvori", this);
  for (auto* b : {add_, remove_, password_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // Password change stays enabled for everyone, since reload() shows a user who cannot manage only
  // his own row.
  add_->setEnabled(canManage(actor_));
  remove_->setEnabled(canManage(actor_));
  connect(add_, &QPushButton::clicked, this, [this] { addUser(); });
  connect(remove_, &QPushButton::clicked, this, [this] { removeUser(); });
  connect(password_, &QPushButton::clicked, this, [this] { changePassword(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  resize(520, 300);
  setMinimumWidth(vivuz::gui::titleBarWidth(windowTitle(), this));
  reload();
}

void ManagerWindow::reload() {
  // Read before the rows go, because the selection goes with them. After a removal the number
  // matches no row, and the first one is selected below.
  int keep = selectedNumber();
  table_->setRowCount(0);
  for (const auto& u : list_.users()) {
    if (!canManage(actor_) && u.number != actor_.number) continue;
    int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(QString::number(u.number)));
    table_->setItem(row, 1, new QTableWidgetItem(q(u.name)));
    // The authority is a digit character such as '2', so it goes through QChar to be shown as text
    // instead of as a character code.
    table_->setItem(row, 2, new QTableWidgetItem(QString(QChar(u.authority))));
    if (u.number == keep) table_->selectRow(row);
  }
  if (table_->currentRow() < 0 && table_->rowCount() > 0) table_->selectRow(0);
}

int ManagerWindow::selectedNumber() const {
  int row = table_->currentRow();
  if (row < 0 || !table_->item(row, 0)) return 0;
  return table_->item(row, 0)->text().toInt();
}

void ManagerWindow::addUser() {
  FormDialog d("Novi korisnik", "Ovlašćenje je cifra: 1 najveće, 9 najmanje.",
               {{"Korisnik"}, {"Ovlašćenje", false, "2"}, {"Lozinka", true}, {"Ponovite lozinku", true}},
               "Dodaj",
               [this](const std::vector<std::string>& v) -> std::string {
                 // A digit typed with spaces around it passes after trimming, while "10" fails on
                 // its length and "0" on its range. The list is changed only after the other
                 // checks pass.
                 std::string digit = vivuz::allTrim(v[1]);
                 if (digit.size() != 1 || digit[0] < '1' || digit[0] > '9')
                   return "Ovlašćenje mora biti cifra od 1 do 9.";
                 if (std::string why = checkName(vivuz::allTrim(v[0])); !why.empty()) return why;
                 if (std::string why = checkPasswordPair(v[2], v[3]); !why.empty()) return why;
                 std::string error;
                 if (!list_.addUser(actor_, v[0], digit[0], v[2], &error)) return error;
                 return {};
               },
               this);
  // The result is not needed: by the time the form accepts, its check has already changed the
  // list.
  ui_.run(d);
  tellNotice(ui_, list_);
  reload();
}

void ManagerWindow::removeUser() {
  const User* u = list_.byNumber(selectedNumber());
  if (!u) {
    ui_.error(kTitle, "Izaberite korisnika.");
    return;
  }
  if (!ui_.question("Ukloni korisnika", "Ukloniti korisnika " + u->name + "?")) return;
  std::string error;
  if (!list_.removeUser(actor_, u->number, &error)) ui_.error(kTitle, error);
  tellNotice(ui_, list_);
  reload();
}

void ManagerWindow::changePassword() {
  const User* u = list_.byNumber(selectedNumber());
  if (!u) {
    ui_.error(kTitle, "Izaberite korisnika.");
    return;
  }
  // The check captures the number, not the pointer, so it holds nothing that points into the list
  // while the form is open.
  int number = u->number;
  FormDialog d("Nova lozinka", "Nova lozinka korisnika " + u->name + ".",
               {{"Lozinka", true}, {"Ponovite lozinku", true}}, "Promeni",
               [this, number](const std::vector<std::string>& v) -> std::string {
                 if (std::string why = checkPasswordPair(v[0], v[1]); !why.empty()) return why;
                 std::string error;
                 if (!list_.setPassword(actor_, number, v[0], &error)) return error;
                 return {};
               },
               this);
  ui_.run(d);
  tellNotice(ui_, list_);
  reload();
}

Ui Ui::windowed() {
  Ui ui;
  ui.error = [](const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, q(title), q(text), QMessageBox::Ok);
    vivuz::gui::keepTitleWhole(box);
    vivuz::gui::stayInFrontOfOwner(&box);
    box.exec();
  };
  ui.question = [](const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Question, q(title), q(text));
    QPushButton* yes = box.addButton("Da", QMessageBox::YesRole);
    box.addButton("Ne", QMessageBox::NoRole);
    vivuz::gui::keepTitleWhole(box);
    vivuz::gui::stayInFrontOfOwner(&box);
    box.exec();
    // Only the Da button counts as consent; leaving the box with Escape gives false.
    return box.clickedButton() == yes;
  };
  ui.run = [](QDialog& d) {
    vivuz::gui::stayInFrontOfOwner(&d);
    return d.exec() == QDialog::Accepted;
  };
  return ui;
}

int runPasswordProgram(const std::vector<std::string>& args, const fs::path& folder, Ui ui,
                       HashCost cost) {
  const std::string mode = args.empty() ? "1" : args[0];
  std::string error;
  // Logout comes before the crypto and the user list are touched, so it works even when either
  // would fail to start.
  if (mode == "0") {
    if (writeAnswer(folder, nullptr, &error)) return 0;
    ui.error(kTitle, error);
    return 1;
  }
  if (mode != "1" && mode != "2") {
    ui.error(kTitle, "Nepoznat način rada: " + mode);
    return 1;
  }
  // A login that ends without a user leaves the answer "nobody", written before any box
  // so that it stands even when the program is stopped while the box is shown.
  auto refuse = [&](const std::string& why = {}) {
    // Mode 2 leaves the existing answer alone, so a failed entry to the manager does not replace
    // it. An empty reason, as after a cancelled form, shows no box for it.
    if (mode == "1" && !writeAnswer(folder, nullptr, &error)) ui.error(kTitle, error);
    if (!why.empty()) ui.error(kTitle, why);
    return 1;
  };
  if (!initCrypto()) return refuse("Zaštita lozinki ne može da se pokrene.");

  UserList list(folder, cost);
  // Tested before empty(), so a damaged list never leads to the first-user form.
  if (list.load() == UserList::State::Damaged) return refuse(list.error());
  User who;
  if (list.empty()) {
    FormDialog first("Prvi korisnik",
                     "Još nema nijednog korisnika. Upišite ime i lozinku prvog korisnika; "
                     "on dobija ovlašćenje 1.",
                     {{"Korisnik"}, {"Lozinka", true}, {"Ponovite lozinku", true}}, "Upiši",
                     [&](const std::vector<std::string>& v) -> std::string {
                       if (std::string why = checkName(vivuz::allTrim(v[0])); !why.empty())
                         return why;
                       if (std::string why = checkPasswordPair(v[1], v[2]); !why.empty())
                         return why;
                       std::string e;
                       if (!list.addFirstUser(v[0], v[1], &e)) return e;
                       // The list was empty until now, so its front is the user just added.
                       who = list.users().front();
                       return {};
                     });
    // Acceptance alone is not enough, because a replaced run function may return true without
    // pressing OK; a number of 0 means that the check never set a user.
    const bool made = ui.run(first) && who.number != 0;
    tellNotice(ui, list);
    if (!made) return refuse();
  } else {
    // Mode 2 offers the name from the last answer; when there is one, the form puts the focus on
    // the password, its first empty field.
    std::string offered = mode == "2" ? answeredName(folder).value_or("") : "";
    FormDialog login(mode == "2" ? "Password Menadžer - prijava" : "Prijava korisnika", "",
                     {{"Korisnik", false, offered}, {"Lozinka", true}}, "Prijava",
                     [&](const std::vector<std::string>& v) -> std::string {
                       const User* u = list.authenticate(v[0], v[1]);
                       if (!u) return "Pogrešno ime korisnika ili lozinka.";
                       who = *u;
                       return {};
                     });
    // The third refusal rejects the form, and the run ends through refuse() with no reason given;
    // in mode 1 the answer becomes nobody.
    login.setMaxTries(3);
    if (!ui.run(login) || who.number == 0) return refuse();
  }

  if (mode == "1") {
    if (writeAnswer(folder, &who, &error)) return 0;
    ui.error(kTitle, error);
    return 1;
  }
  ManagerWindow manager(list, who, ui);
  ui.run(manager);
  return 0;
}

}  // namespace qpassword
