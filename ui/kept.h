#pragma once
// Routines of the registers' services that no menu, window or button reaches any more
// (ARCHITECTURE.md section 6 lists them; the editor utilities of ui/editor.h are a whole file of
// such routines). Why they stay: they are the system's own routines, kept under the names the
// system knows them by, so that whoever meets a name finds its routine; XUPIS is the general
// input dialog the registers' UPIS0 is a case of, kept working (tests/ui/kept_test.cpp) for an
// input that needs its prompt or its own picture.
#include <optional>
#include <string>

namespace vivuz {

// The general form of UPIS0 (ui/upis.h), with a prompt shown left of the field and a picture of
// the caller's choice. An argument left out takes its default (value 10 blanks, picture "XXXXXXXXXX", title
// "UPIŠI:", prompt ""); one passed, even empty, is used as it is. A blank value is widened to
// the picture's length. Esc and the close box leave the value as it was passed (widened).
std::string XUPIS(std::optional<std::string> value = std::nullopt,
                  std::optional<std::string> picture = std::nullopt,
                  std::optional<std::string> title = std::nullopt,
                  std::optional<std::string> prompt = std::nullopt);

}  // namespace vivuz
