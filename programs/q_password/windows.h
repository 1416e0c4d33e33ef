#pragma once
// The password program's windows and the run of one mode:
//   1  login: asks for a user name and password and writes the answer to USER.TMP;
//   2  password manager: after a login, a user of authority 1 adds and removes users and
//      changes passwords (any other user changes only his own password);
//   0  logout: writes the answer "nobody" to USER.TMP.
// With no user yet, modes 1 and 2 first ask for the first user's name and password.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "programs/q_password/userlist.h"

class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QPushButton;

namespace qpassword {

// Checks what was typed: an empty text accepts, any other text is shown and the window stays.
using Check = std::function<std::string(const std::vector<std::string>& fields)>;

// A small form of labelled fields (passwords hidden), a message line and two buttons.
class FormDialog : public QDialog {
 public:
  struct Field {
    Field(std::string l, bool s = false, std::string i = {})
        : label(std::move(l)), secret(s), initial(std::move(i)) {}
    std::string label;
    bool secret;
    std::string initial;
  };
  FormDialog(const std::string& title, const std::string& intro, std::vector<Field> fields,
             const std::string& okCaption, Check check, QWidget* parent = nullptr);
  std::vector<std::string> values() const;
  QLineEdit* field(int i) const { return edits_.at(static_cast<std::size_t>(i)); }
  std::string message() const;
  // After this many refused tries the window closes as cancelled (0 = no limit).
  void setMaxTries(int n) { maxTries_ = n; }
  void press();  // the OK button

 private:
  std::vector<QLineEdit*> edits_;
  QLabel* message_ = nullptr;
  Check check_;
  int maxTries_ = 0;
  int tries_ = 0;
};

struct Ui;

// The user list of mode 2. A user of authority 1 sees every user and may add, remove and
// change passwords; any other user sees only himself and may change his own password.
class ManagerWindow : public QDialog {
 public:
  ManagerWindow(UserList& list, const User& actor, const Ui& ui, QWidget* parent = nullptr);
  QTableWidget* table() const { return table_; }
  void reload();
  void addUser();
  void removeUser();
  void changePassword();

 private:
  int selectedNumber() const;
  UserList& list_;
  User actor_;
  const Ui& ui_;
  QTableWidget* table_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* password_ = nullptr;
};

// How the program shows its boxes; tests replace it to run without a person.
struct Ui {
  std::function<void(const std::string& title, const std::string& text)> error;
  std::function<bool(const std::string& title, const std::string& text)> question;
  // Runs a window modally; returns true when it was accepted.
  std::function<bool(QDialog&)> run;
  static Ui windowed();
};

// Runs the program for its command line (mode digit, then the calling program's name) in
// the program folder. Returns the exit code: 0 when a user logged in (mode 1), the manager
// closed (mode 2) or the logout was written (mode 0); 1 otherwise.
int runPasswordProgram(const std::vector<std::string>& args, const fs::path& folder, Ui ui,
                       HashCost cost = HashCost::interactive());

}  // namespace qpassword
