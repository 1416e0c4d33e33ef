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
// wherever the cursor stands, and its year has four digits from 1000 on.
//
// A text put in at once, pasted with the keys (Ctrl+V, Shift+Insert) or the field's menu,
// pasted with X11's middle button or dropped, goes in as typed text does, wherever the cursor
// or the pointer stands: over the whole of a date, a number or a logical, and into a text where
// it is pasted or dropped. A text that holds anything the field has no place for (a character a
// date or a number is never typed with, more characters than a text or a date holds) is refused
// whole with the message typing it gives, and the field keeps what it held: it is never thinned
// into another value. A date written year first ("2010-12-21", "2010/12/21", "2010.12.21.") goes
// in as the date it names. What went in is taken or refused as a whole when the field is left,
// as typed text is; dropped onto a field the user is not in, it is taken at once (EntryRules).
#include <functional>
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
  // Takes the field's value as leaving the field does, for a text dropped into it while the
  // user is in another field (a value refused then gives way to the one stored). Without it,
  // such a text waits in the field to be taken when the field is left.
  std::function<void()> takeDropped = {};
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
