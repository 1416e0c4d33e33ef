#pragma once
// The two small input dialogs: one line of text, asked for in a modal window under a title.
#include <optional>
#include <string>

namespace vivuz {

// Asks for a text as long as `value` (the field takes exactly that many characters) under the
// window title `title`, and returns it padded with blanks to that length. Enter takes the
// typed text; Esc or the window's close box leave the initial value, so a text typed and then
// cancelled is never taken as an answer.
std::string UPIS0(const std::string& value, const std::string& title);

// The general form, with a prompt shown left of the field and a picture of the caller's
// choice. An argument left out takes its default (value 10 blanks, picture "XXXXXXXXXX", title
// "UPIŠI:", prompt ""); one passed, even empty, is used as it is. A blank value is widened to
// the picture's length. Esc and the close box leave the value as it was passed (widened).
std::string XUPIS(std::optional<std::string> value = std::nullopt,
                  std::optional<std::string> picture = std::nullopt,
                  std::optional<std::string> title = std::nullopt,
                  std::optional<std::string> prompt = std::nullopt);

}  // namespace vivuz
