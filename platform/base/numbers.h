#pragma once
// Numbers as the xBase runtime formats and reads them.
#include <string>
#include <string_view>

namespace vivuz {

// STR: right-aligned in `width` characters with `decimals` decimals, rounded half away
// from zero; all asterisks when the number does not fit.
std::string str(double n, int width = 10, int decimals = 0);
// STRZERO: as STR with leading zeros ("-005" for -5 in four places).
std::string strZero(double n, int width = 10, int decimals = 0);
// VAL: the leading number of a text ("12AB" -> 12, "AB" -> 0, " -1.5x" -> -1.5).
double val(std::string_view s);
// Round half away from zero to `decimals` places.
double roundHalfAway(double n, int decimals);
// A count with its noun in the form the number takes: countOf(1, "red", "reda", "redova") is
// "1 red", 2 to 4 take the second form ("3 reda"), the rest the third ("5 redova"), as do the
// numbers ending in 11 to 14 ("12 redova"); 21 is "21 red" again.
std::string countOf(long n, const std::string& one, const std::string& few, const std::string& many);

}  // namespace vivuz
