#pragma once
// The input dialog of the registers: one line of text, asked for in a modal window under a
// title. Its general form XUPIS, which nothing calls, is kept in ui/kept.h.
#include <string>

namespace vivuz {

// Asks for a text as long as `value` (the field takes exactly that many characters) under the
// window title `title`, and returns it padded with blanks to that length. Enter takes the
// typed text; Esc or the window's close box leave the initial value, so a text typed and then
// cancelled is never taken as an answer.
std::string UPIS0(const std::string& value, const std::string& title);

}  // namespace vivuz
