/*
 * Turns numbers into fixed-width text and text back into numbers, and picks the noun form for a
 * count. strZero builds on str, which rounds through roundHalfAway before it formats, so both show
 * the same digits and the same asterisks on overflow.
 */
#include "platform/base/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace vivuz {

double roundHalfAway(double n, int decimals) {
  long double scale = std::pow(10.0L, decimals);
  // Works on the absolute value, so adding a half and taking the floor rounds away from zero on
  // both sides; the sign returns at the end, except on a zero result: -0.004 to two decimals gives
  // plain 0.
  long double a = std::fabs(static_cast<long double>(n)) * scale;
  // A tiny allowance so that 2.675 (stored as 2.67499999...) rounds as written.
  long double r = std::floor(a + 0.5L + a * 1e-15L);
  double out = static_cast<double>(r / scale);
  return n < 0 && r != 0 ? -out : out;
}

std::string str(double n, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(n)) return std::string(width, '*');
  double r = roundHalfAway(n, decimals);
  // Always a decimal point, whatever locale the program runs under.
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return std::string(width, '*');
  std::string s(buf, res.ptr);
  if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos))
    s.erase(0, 1);
  // The width is checked after rounding: 99.5 in two places becomes 100 and yields "**".
  if (static_cast<int>(s.size()) > width) return std::string(width, '*');
  return std::string(width - s.size(), ' ') + s;
}

std::string strZero(double n, int width, int decimals) {
  std::string s = str(n, width, decimals);
  if (!s.empty() && s[0] == '*') return s;
  std::size_t firstNonBlank = s.find_first_not_of(' ');
  if (firstNonBlank == std::string::npos) return s;
  bool negative = s[firstNonBlank] == '-';
  std::string digits = s.substr(firstNonBlank + (negative ? 1 : 0));
  // str has filled exactly `width` characters, so this cannot drop below zero. For -5 in four
  // places: 4 - 1 - 1 = 2 zeros, "-005".
  std::size_t zeros = width - digits.size() - (negative ? 1 : 0);
  return (negative ? "-" : "") + std::string(zeros, '0') + digits;
}

double val(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string num;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) num += s[i++];
  bool point = false;
  // Stops at a second point or at an exponent: "1.2.3" gives 1.2 and "1e5" gives 1.
  while (i < s.size()) {
    char c = s[i];
    if (c >= '0' && c <= '9') num += c;
    else if (c == '.' && !point) { point = true; num += c; }
    else break;
    ++i;
  }
  if (num.empty() || num == "-" || num == "+" || num == "." || num == "-." || num == "+.")
    return 0.0;
  // from_chars accepts a leading minus but no plus.
  if (num[0] == '+') num.erase(0, 1);
  double out = 0;
  std::from_chars(num.data(), num.data() + num.size(), out);
  return out;
}

std::string countOf(long n, const std::string& one, const std::string& few, const std::string& many) {
  // Two digits are kept to tell 12 from 2: 112 leaves 12 and takes `many`, 22 takes `few`.
  const long last = (n < 0 ? -n : n) % 100;
  const std::string& word = last % 10 == 1 && last != 11                          ? one
                            : last % 10 >= 2 && last % 10 <= 4 && (last < 12 || last > 14) ? few
                                                                                          : many;
  return std::to_string(n) + " " + word;
}

}  // namespace vivuz
