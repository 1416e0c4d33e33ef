#pragma once
// Text helpers over UTF-8 strings that count characters, never bytes. Positions are
// 1-based as in the xBase runtime; comparison and upper case follow code page 1250.
#include <cstddef>
#include <string>
#include <string_view>

namespace vivuz {

std::size_t charLen(std::string_view s);                       // LEN
std::string padR(std::string_view s, long n, char fill = ' ');  // PADR: pad or cut to n
std::string padL(std::string_view s, long n, char fill = ' ');  // PADL
std::string padC(std::string_view s, long n, char fill = ' ');  // PADC
// SUBSTR: start counts from 1; a negative start counts from the end; count < 0 = to the end.
std::string subStr(std::string_view s, long start, long count = -1);
std::string left(std::string_view s, long n);
std::string right(std::string_view s, long n);
std::string trim(std::string_view s);     // RTRIM / TRIM: trailing blanks
std::string ltrim(std::string_view s);    // leading blanks
std::string allTrim(std::string_view s);  // both
// AT: 1-based character position of `needle` in `hay`, 0 when absent (or needle empty).
long at(std::string_view needle, std::string_view hay);
bool contains(std::string_view hay, std::string_view needle);  // needle $ hay
std::string upper(std::string_view s);  // UPPER per code page 1250 letters
// Only a..z upper-cased, every other byte as it is (names of fields, tables and files).
std::string upperAscii(std::string_view s);
std::string replicate(std::string_view s, long n);
std::string space(long n);
// Orders texts by their code page 1250 codes (a character without one sorts after all).
int compareCp1250(std::string_view a, std::string_view b);
bool isBlank(std::string_view s);  // EMPTY for text: only blanks, tabs, CR, LF

}  // namespace vivuz
