#pragma once
// What the hunter's three cards share: the lock on the hunter's row of VIVUZ from before the
// window is built until after it has closed, the window title, the header of a page, the help
// and exit buttons, and the card help behind every help button (F1).
//
//   auto held = hunters::card::lockHunter();   // false: the user has been told why
//   if (!held) return;
//   gui::Dialog dlg(hunters::card::title(*held->vivuz));
//   ...
//   dlg.read();
//   hunters::card::release(*held);
#include <optional>
#include <string>

#include "platform/db/db.h"
#include "platform/gui/kit.h"

namespace vivuz {

// The help box of a card page: 1 to 4 the hunter card's pages (address, status, equipment,
// private data), 5 the weapons card, 6 the fee card. Shows the key legend under the page's
// title (page 4 first shows its remark about card "0001"); returns 0 once the boxes are closed.
// Any other number shows nothing.
int HELP_PROGRAMA(int page);
// The longer help of the hunter card: written to TXT/t.txt in the program folder and shown in
// the text viewer. Returns 0.
int HELP_ZA_UPIS_U_KARTICU();

namespace hunters::card {

// The hunter a card is open on.
struct Held {
  db::WorkArea* vivuz = nullptr;  // the register's work area, its current row locked
  int before = 0;                 // the work area selected when the card was called
};

// Locks the row the register's work area VIVUZ stands on (locks it already holds stay).
// Nothing is locked and nothing is returned when there is no such row (an empty table, past
// the last row: an error tone), when another workstation holds the row or the table (S_NET),
// when the lock fails otherwise (an error box) or when the row, read again under the lock,
// carries the deleted mark (the lock is released and the box "OBRISAN IZ REGISTRA:" names the
// hunter).
std::optional<Held> lockHunter();

// Releases VIVUZ's locks (a changed row is written first), commits every open work area and
// selects again the area that was selected at the call. A write that fails is reported.
void release(const Held& held);

// "EVIDENCIONI KARTON br." + the card number + " | " + the name, both without blanks around.
std::string title(db::WorkArea& vivuz);

// The header of a tab page: the icon (0: none) `iconTop` pixels below the top and 520 pixels
// right of the page's left edge, 32 x 32 pixels, then the caption at row 2, column 2 in the
// header font and the page's colour.
void header(gui::Dialog& dlg, gui::TabPage& page, int icon, std::string caption, int colour, int iconTop = 30);

// A help button of a card page: the book picture, the hand pointer, the tooltip
// "Uputstvo (F1)", the hot key F1 and HELP_PROGRAMA(page) as its action.
gui::PushButton& helpButton(gui::PushButton& button, int page);

// The exit button of a card: the exit door, the hand pointer and the hot key Esc; it closes
// the window keeping what was entered.
gui::PushButton& exitButton(gui::PushButton& button, gui::Dialog& dlg);

}  // namespace hunters::card
}  // namespace vivuz
