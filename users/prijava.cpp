// One file of the built-in user variant, a whole set of files nothing calls: the program logs users
// in through the password program (users/login.h) instead. Kept, with its tests (tests/users/),
// as the program has it; ARCHITECTURE.md section 6 lists it.
#include "users/prijava.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/gui/kit.h"
#include "platform/gui/pictures.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "users/dnevnik.h"
#include "users/korisnici.h"
#include "users/login.h"
#include "users/lozinke.h"

namespace vivuz {

namespace {

namespace fs = std::filesystem;

// Logs a user in and leaves the result in the shared KORISNIK, KORISNIKIME and KORISNIKSTATUS,
// where KORISNIK 0 means nobody. USER_UPIS either accepts the marker file or opens the dialog of
// PASSWORD. Enter in the password box goes through KEY_HENDLER to PROVERI_PASSWORD, which checks
// the pair against the user table and fills the shared values. The verdict returns to PASSWORD in
// program_STOP: "DA" refuses, "NE" admits.
constexpr const char* kRefused = "DOZVOLA ZA RAD ODBIJENA";

// The marker of the data folder (none when no data folder is set: the folder the program was
// started from never counts).
std::optional<fs::path> dataFolderMarker() {
  const std::string folder = GDE_SAM();
  // An empty folder joined with "zeri" would give a relative path, which the system looks up in
  // the current folder.
  if (folder.empty()) return std::nullopt;
  return resolveNoCase(fs::path(folder) / "zeri");
}

// A caption of the login dialog's buttons: the program's picture, or its text when the
// picture is missing.
struct Caption {
  int picture;
  const char* text;
};
constexpr Caption B_helpknjiga{2070, "Help"};
constexpr Caption B_zakljucano{2071, "Stop"};
constexpr Caption B_otkljucano{2072, "OK"};

bool hasPicture(const Caption& c) { return !gui::picture(c.picture).isNull(); }

// Shows a caption on a built button. The text is also the button's accessible name.
void showCaption(gui::PushButton& b, const Caption& c) {
  auto* qb = qobject_cast<QPushButton*>(b.widget());
  if (!qb) return;
  if (hasPicture(c)) {
    qb->setIcon(gui::pictureIcon(c.picture));
    // Icon and text replace each other, so nothing of the previous caption stays when the button
    // changes state. The accessible name below still tells the state when only a picture is shown.
    qb->setText(QString());
  } else {
    qb->setIcon(QIcon());
    qb->setText(QString::fromUtf8(c.text));
  }
  qb->setAccessibleName(QString::fromUtf8(c.text));
}

// The counterpart of showCaption for a button that is still being described, before dlg.build()
// makes its widget.
void setCaption(gui::PushButton& b, const Caption& c) {
  if (hasPicture(c)) b.picture(c.picture);
  else b.caption(c.text);
}

// Switches a marker file: erases it when it is there, else writes it with the date and time.
void switchMarker(const fs::path& marker, const std::string& on, const std::string& off) {
  std::string error;
  if (fileExistsNoCase(marker)) {
    if (!eraseFile(marker, &error)) return C_GRESKA(error);
    // The marker's absence means the password system is on, so erasing it reports the "on" text
    // and writing it the "off" text.
    C_GRESKA(on, "OK");
    return;
  }
  // The date and time are only information: USER_UPIS tests whether the file exists and does not
  // read it.
  if (!writeFileWhole(marker, today().str() + " " + timeOfDay(), &error)) return C_GRESKA(error);
  C_GRESKA(off, "OK");
}

// The keys of the password box: only Enter tests the pair typed.
bool KEY_HENDLER(int nKey, gui::Get& oID, gui::Get& oPW, gui::PushButton& oKey, std::string& program_STOP) {
  if (nKey != gui::key::Enter) return false;
  const std::string cUserID = allTrim(oID.text());
  const std::string cPassWord = allTrim(oPW.text());
  const bool ok = PROVERI_PASSWORD(cUserID, cPassWord);
  if (ok) {
    program_STOP = "NE";
    showCaption(oKey, B_otkljucano);
    // A valid pair does not close the dialog. The focus moves to the lock button, so a second
    // Enter presses it and ends the dialog.
    oKey.dialog().focus(oKey);
    TONE(300, 1);
  } else {
    // Set again on each refusal, because a valid pair may have been tested earlier in the same
    // dialog and left "NE" here.
    program_STOP = "DA";
    showCaption(oKey, B_zakljucano);
    oID.dialog().focus(oID);
    TON_GRESKE();
  }
  return ok;
}

}  // namespace

bool OVLASCENJE(int nAkcija) { return OVLASCENJA(nAkcija); }

bool LOGIN_DIREDUDO() {
  UserFajl = USER_CREATE();
  KORISNIK = 0;
  KORISNIKIME = "*";
  KORISNIKSTATUS = "1";
  KORISNIK = USER_UPIS();
  if (KORISNIK == 0) {
    APPEXIT();
    return false;
  }
  return true;
}

bool LOGOUT_DIREDUDO() {
  UserFajl = USER_CREATE();
  USER_ISPIS(KORISNIK);
  APPEXIT();
  return false;
}

int USER_UPIS() {
  // Cleared before anything is asked, so an abandoned login does not fall back to the previous
  // user. The name and status set next serve the marker path; a valid pair in the dialog
  // overwrites them.
  KORISNIK = 0;
  KORISNIKIME = "Full";
  KORISNIKSTATUS = "1";
  auto marker = dataFolderMarker();
  if (marker && fileExistsNoCase(*marker)) {
    KORISNIK = 1;
    return KORISNIK;
  }
  // The log line is written only after a confirmed login. KORISNIK is cleared otherwise, since a
  // valid pair followed by a refused one would leave the first user's number in it.
  if (PASSWORD()) USERLOGFAJL("<");
  else KORISNIK = 0;
  return KORISNIK;
}

bool KORISNIK_LOGIN() {
  // Answering No keeps the current user and counts as success.
  if (!services().questionBox("PRIJAVA KORISNIKA", "PRIJAVA ZA RAD")) return true;
  if (USER_UPIS() != 0) return true;
  APPEXIT();
  return false;
}

int IO_PASSWORD() {
  // Both conditions must hold, account 1 and authority 1. The result is 0 whether or not the
  // marker was switched, so a caller learns nothing from it.
  if (KORISNIK != 1 || !OVLASCENJE(1)) return 0;
  if (auto marker = dataFolderMarker())
    switchMarker(*marker, "Password sistem firme uključen", "Password sistem firme isključen");
  return 0;
}

int OO_PASSWORD() {
  if (KORISNIK != 1 || !OVLASCENJE(1)) return 0;
  // USER_UPIS looks for the marker in the data folder only, so this one does not affect its choice
  // unless the two folders are the same.
  switchMarker(resolveNoCase(fs::path(GDE_EXE()) / "zeri"), "Centralni Password sistem uključen",
               "Centralni Password sistem isključen");
  return 0;
}

bool PROVERI_PASSWORD(const std::string& cUserID, const std::string& cPassWord) {
  // The work area selected by the caller, selected again on each way out after the table has been
  // tried.
  const int before = db::selected();
  UserFajl = USER_CREATE();
  if (isBlank(cUserID) || isBlank(cPassWord)) return false;

  db::WorkArea* a = openUserTable(true, [] { services().errorBox("Pokusaj ponovo", "Mreza"); });
  if (!a) {
    db::select(before);
    TON_GRESKE();
    return false;
  }
  const std::string id = allTrim(cUserID);
  // The ID must match exactly apart from surrounding blanks, upper and lower case included. The
  // search also makes the found row current, which passwordOpens, setPassword and the puts below
  // rely on.
  const bool found = a->locate([&](db::WorkArea& w) { return allTrim(w.getC("UserID_")) == id; });
  bool valid = false;
  if (found) {
    std::string error;
    valid = passwordOpens(*a, cPassWord, &error);
    // A wrong password leaves the error empty; text here means the hash file could not be used.
    // The general refusal below still follows.
    if (!error.empty()) C_GRESKA(error, "USER.CFG");
  }
  if (valid) {
    // A password still written in the clear is replaced by its hash now.
    if (allTrim(a->getC("PassWord_")) != kHashedPassword) {
      std::string error;
      // Failing to store the hash is reported but does not undo the login, as the password was
      // already accepted.
      if (!setPassword(*a, cPassWord, &error)) C_GRESKA(error, "USER.CFG");
    }
    a->put("DATUML_", today());
    a->put("VREME1_", timeOfDay());
    a->put("VREME2_", timeOfDay());
    // The number comes from the row's own field, not from its record position. It must not be 0,
    // which USER_UPIS returns for a failed login.
    KORISNIK = static_cast<int>(a->getN("POSTBR_"));
    KORISNIKIME = a->getC("UserID_");
    KORISNIKSTATUS = a->getC("STATUS_");
  }
  a->goTop();
  db::Result r = a->commit();
  if (!r) C_GRESKA(r.message, "USER.CFG");
  // The table is closed before the refusal boxes below, so it is not held open while the user
  // reads them. What they need is already in found and valid.
  db::closeArea(a->number());
  db::select(before);

  if (!found) {
    services().errorBox("Korisnik:\n" + cUserID + "\nNIJE NA LISTI", kRefused);
    TON_GRESKE();
    return false;
  }
  if (!valid) {
    services().errorBox("Password:\nLOZINKA NIJE PRIHVACENA", kRefused);
    TON_GRESKE();
    return false;
  }
  return true;
}

const std::vector<std::string>& passwordSystemLines() {
  static const std::vector<std::string> lines = {
      "Prvi put upišite korisnika 01 i početnu lozinku",
      "administratora, zadatu pri instalaciji programa.",
      "Program će se aktivirati ovim upisom, sve dotle,",
      "dok ga sam korisnik ne promeni na nešto drugo.",
      std::string(41, '_'),
      "Po ulasku u program, iz operacije: OVLAŠĆENJA",
      "kao i iz operacije ADMINISTRACIJA, korisnik će",
      "izvršiti otvaranje kartica za najviše 20 Usera,",
      "odnosno novih korisnika, i svakome će upisati",
      "jedinstveno ime ili ID (identifikaciju) kao i",
      "jedinstvenu šifru (password). Samo sa oba ova",
      "parametra ispravno upisana, može korisnik da",
      "se uloguje, odnosno da startuje ovaj program.",
      std::string(41, '_'),
      "U Administraciji se na svakoj od 20 kartica može",
      "izvršiti izmena USER ID (naziva) i PASSWORD-a",
      "i STATUSA KORISNIKA. STATUS je broj od 1 do 9",
      "i predstavlja NIVO OVLAŠĆENJA KORISNIKA.",
      "Ovlašćenje 1 pokriva sve nivoe-statuse od 1 do 9.",
      "Ovlašćenje 4 pokriva sve nivoe-statuse od 4 do 9,",
      "a ne važi za operacije sa nivoom-statusom 1,2 i 3.",
  };
  return lines;
}

int PASSWORD_SYSTEM() {
  std::string text;
  for (const auto& l : passwordSystemLines()) text += padR(l, 54) + "\r\n";
  text += " ";
  services().messageBox(text, "User | Password System");
  return 0;
}

bool PASSWORD() {
  // Starts as refused, so closing the dialog without testing a pair logs nobody in.
  std::string program_STOP = "DA";
  std::string cID = space(15), cPW = space(15);

  // Positions in pixels from the top left (the window's own measures count from the bottom).
  const int H = 160;
  gui::Dialog dlg("ZERI LOGIN:");
  dlg.sizePixels(250, H).resizable(false).closeBox(false).enterExits(false);
  // Each top position is the window height less the distance from the bottom less the element's
  // own height: here 160 - 62 - 60 = 38.
  auto& text = dlg.say(H - 62 - 60, 66,
                       "Za aktiviranje programa potrebno je\n"
                       "tačno upisati i korisnika i lozinku.\n"
                       "Za postavljanje lozinki pročitajte HELP.")
                   .pixels()
                   .size(180, 60)
                   .font("7.Arial");
  auto& lKorisnik = dlg.say(H - 32 - 20, 60, "Korisnik:").pixels().size(60, 20).color({10, -3});
  auto& oID = dlg.get(H - 37 - 22, 123).id("oID").pixels().size(116, 22).bind(cID);
  auto& lLozinka = dlg.say(H - 8 - 20, 60, "Lozinka:").pixels().size(60, 20).color({10, -3});
  auto& oPW = dlg.get(H - 4 - 22, 123).id("oPW").pixels().size(116, 22).bind(cPW).password();
  auto& oKey = dlg.button(H - 4 - 62, 4).id("oKey").pixels().size(52, 62).font("10.Arial Bold");
  setCaption(oKey, B_zakljucano);
  // Its top is 160 - 66 - 62 = 32 and its height 62, so it ends at 94, exactly where the lock
  // button begins.
  auto& oHelp = dlg.button(H - 66 - 62, 4).id("oHelp").pixels().size(52, 62).font("10.Arial Bold");
  setCaption(oHelp, B_helpknjiga);
  // The button closes the dialog in either state; program_STOP alone decides whether the login
  // counts.
  oKey.action([&] { dlg.closeKeepingChanges(); });
  oHelp.action([] { PASSWORD_SYSTEM(); });
  // Enter in the password box tests the pair; Enter or Esc on the lock button ends the dialog;
  // Esc anywhere else does nothing.
  dlg.keyHandler([&](int code) {
    gui::Element* at = dlg.focusElement();
    if (at == &oPW && code == gui::key::Enter) {
      KEY_HENDLER(code, oID, oPW, oKey, program_STOP);
      // The key counts as handled even when the pair is refused, so Enter has no further effect in
      // the box.
      return true;
    }
    if (at == &oKey && (code == gui::key::Enter || code == gui::key::Esc)) return oKey.press();
    return code == gui::key::Esc;
  });
  dlg.firstFocus(oID);
  dlg.build();
  // The flags leave a title bar without a close button. They are set before dlg.read() because Qt
  // hides a visible window when its flags change.
  if (QWidget* w = dlg.window())
    w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  if (auto* l = qobject_cast<QLabel*>(text.widget())) {
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  for (gui::Say* s : {&lKorisnik, &lLozinka})
    if (auto* l = qobject_cast<QLabel*>(s->widget())) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  showCaption(oKey, B_zakljucano);
  showCaption(oHelp, B_helpknjiga);
  dlg.read();

  if (program_STOP == "DA") return false;
  // Drops keys pressed in advance, so they do not reach whatever opens after the login.
  gui::clearTypeAhead();
  return true;
}

}  // namespace vivuz
