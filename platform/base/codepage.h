#pragma once
// Code page 1250 on disk, UTF-8 inside the program. The tables are built once through iconv.
#include <stdexcept>
#include <string>
#include <string_view>

namespace vivuz {

// A character that code page 1250 cannot hold, or bytes that are not UTF-8.
class CodepageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// UTF-8 -> code page 1250. Throws CodepageError naming the character it cannot convert.
std::string toCp1250(std::string_view utf8);
// Same, without throwing: false (and `error` set) when a character cannot be held.
bool tryToCp1250(std::string_view utf8, std::string& out, std::string* error = nullptr);
// Code page 1250 -> UTF-8. Every byte has a meaning except five unassigned codes,
// which come out as U+FFFD.
std::string fromCp1250(std::string_view cp1250);

// Builds the tables now rather than at the first text converted (the table engine asks at
// every open, so that the first rows read do not wait for them).
void prepareCodePage();

// One character: its code page 1250 byte, or -1 when it has none.
int cp1250Code(char32_t codepoint);
char32_t cp1250ToUnicode(unsigned char byte);

}  // namespace vivuz
