#pragma once
// How an entry field takes what is typed, key by key, wherever it shows (a get of a window, the
// editor of a browse cell): the rules of its field's type and width, the first key typed into a
// number or a date replacing the value shown, and a key or a value the field cannot take
// answered with the error tone and a short message in the window, under the field. Inside the
// kit; the windows reach it through Get and Browse.
//
// Whatever brought the user into a field, what is stored is what the field shows: come to from
// the keyboard or by the window, the field's whole text is selected and what is typed replaces
// it; a click puts the cursor where it was clicked, and keys go in there. A number takes digits,
// a minus sign and a decimal separator however many are typed, and is taken or refused as a
// whole when the field is left (zeros in front take no room). A date is one value: a click or a
// double click in it selects all of it, an empty date is typed from its first position
// wherever the cursor stands, and its year has four digits from 1000 on. A text pasted into a
// date, with the keys, the menu, X11's middle button or a drop, goes over all of it wherever
// the cursor or the pointer stands, as one typed after a click does.
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"

class QLineEdit;
class QWidget;

namespace vivuz::gui {

// What a refusal says.
namespace refusal {
inline constexpr const char* kNumberTooWide = "Broj je predugačak za polje";
inline constexpr const char* kWholeNumber = "Polje prima samo cele brojeve";
inline constexpr const char* kTooManyDecimals = "Previše decimala za polje";
inline constexpr const char* kNotANumber = "U polje se upisuje samo broj";
inline constexpr const char* kBadDate = "Neispravan datum";
inline constexpr const char* kDateDigits = "Datum se upisuje kao dd.mm.gggg";
inline constexpr const char* kTooLong = "Unos je predugačak za polje";
inline constexpr const char* kBadCharacter = "Znak nije dozvoljen u polju";
inline constexpr const char* kLogical = "Upisuje se D, T ili Y za da, N ili F za ne";
inline constexpr const char* kCodePage = "Znak ne postoji u kodnoj strani 1250";
}  // namespace refusal

// Set on an entry given the focus back after a refusal: it goes on as it was.
inline constexpr const char* kBackInField = "vivuzBackInField";

struct EntryRules {
  char type = 'C';  // as a table field's: 'C' text, 'N' or 'F' number, 'D' date, 'L' logical, 'M' memo
  int len = -1;     // the most characters of a text (-1: no limit), the width of a number
  int dec = 0;      // decimals of a number
  // The first character typed while the cursor stands where the field put it replaces the
  // whole value shown (numbers and dates always).
  bool replaceFirst = false;
};

// Gives an entry the rules: what it takes key by key, and what a refused key says.
void guardEntry(QLineEdit* edit, const EntryRules& rules);

// Why a whole text cannot be the value of a field of that type, length and decimals; nothing
// when it can. A blank number is 0 and a blank date the empty date.
std::optional<std::string> entryProblem(char type, int len, int dec, std::string_view text);

// The typing rules of an entry for a table field of that type ('C', 'N', 'D', 'L' ...), length
// and decimals: a text no longer than its field; a number of digits, a minus sign and one
// decimal separator ("," or "."); a date in the mask "dd.mm.yyyy"; a logical T, F, Y, N or D.
void fieldRules(QLineEdit* edit, char type, int len, int dec);
// The value a text typed into an entry for such a field stands for; nothing when it does not
// fit the field: a text longer than the field or with a character code page 1250 cannot hold,
// a number that is no number, has more decimals or more digits than the field holds, a date
// that does not exist or whose year is below 1000. A blank number is 0, a blank date the empty
// date.
std::optional<db::Value> fieldValue(char type, int len, int dec, std::string_view text);

// The error tone and the message in the window of `at`, whole, just under it (the window grows
// while it shows where it has no room for it). It stays until the next key, or until `at` is
// left.
void refuse(QWidget* at, const std::string& message);
// Takes the message of that window away (the window back to its size).
void dropRefusal(QWidget* window);
// Gives the focus back to an entry whose value was refused as the user left it, its tab page
// brought to front: he goes on where he was, the first key no longer replacing the value.
void backInto(QLineEdit* edit);
// The message a refusal shows in that window now; empty when none shows.
std::string shownRefusal(const QWidget* window);

}  // namespace vivuz::gui
