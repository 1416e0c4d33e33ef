/*
 * Cuts, pads, searches and compares UTF-8 text by characters. Lengths come from charLen, and
 * byteOffset turns a character index into the byte where a cut may fall, so a cut does not split a
 * character. Upper case and comparison work on code page 1250 bytes instead, one byte to a letter,
 * and fall back to plainer rules when a text cannot be converted.
 */
#include "platform/base/text.h"

#include <algorithm>

#include "platform/base/codepage.h"

namespace vivuz {
namespace {

// Bytes of the form 10xxxxxx continue a character: "š" is C5 A1, and A1 & C0 gives 80.
bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of the character with 0-based index `idx` (or s.size()).
std::size_t byteOffset(std::string_view s, std::size_t idx) {
  std::size_t i = 0, n = 0;
  while (i < s.size() && n < idx) {
    // Steps over the first byte, then over its continuation bytes: index 1 in "šef" gives offset
    // 2.
    ++i;
    while (i < s.size() && isCont(static_cast<unsigned char>(s[i]))) ++i;
    ++n;
  }
  return i;
}

// Upper case of one code page 1250 byte.
unsigned char upperByte(unsigned char b) {
  if (b >= 'a' && b <= 'z') return b - 32;
  switch (b) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // ś
    case 0x9D: return 0x8D;  // ť
    case 0x9E: return 0x8E;  // ž
    case 0x9F: return 0x8F;  // ź
    case 0xB3: return 0xA3;  // ł
    case 0xB9: return 0xA5;  // ą
    case 0xBA: return 0xAA;  // ş
    case 0xBE: return 0xBC;  // ľ
    case 0xBF: return 0xAF;  // ż
    default: break;
  }
  // From 0xE0 to 0xFE the capital lies 0x20 lower, as ć (0xE6) and Ć (0xC6); 0xF7 is the division
  // sign and stays. The letters below that range keep no single distance, hence the table.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return b - 0x20;
  return b;
}

}  // namespace

std::size_t charLen(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += !isCont(static_cast<unsigned char>(c));
  return n;
}

std::string padR(std::string_view s, long n, char fill) {
  // Must come before the casts below, where a negative width would turn into a huge one.
  if (n <= 0) return {};
  std::size_t len = charLen(s);
  if (len >= static_cast<std::size_t>(n)) return std::string(s.substr(0, byteOffset(s, n)));
  // `n - len` counts characters, so `fill` has to be a one-byte (ASCII) character.
  return std::string(s) + std::string(n - len, fill);
}

std::string padL(std::string_view s, long n, char fill) {
  if (n <= 0) return {};
  std::size_t len = charLen(s);
  // A text that is too long loses its right end here too, as in padR.
  if (len >= static_cast<std::size_t>(n)) return std::string(s.substr(0, byteOffset(s, n)));
  return std::string(n - len, fill) + std::string(s);
}

std::string padC(std::string_view s, long n, char fill) {
  if (n <= 0) return {};
  std::size_t len = charLen(s);
  if (len >= static_cast<std::size_t>(n)) return std::string(s.substr(0, byteOffset(s, n)));
  // An odd blank goes to the right: 2 characters in a width of 5 leave 3, 1 before and 2 after.
  std::size_t total = n - len, before = total / 2;
  return std::string(before, fill) + std::string(s) + std::string(total - before, fill);
}

std::string subStr(std::string_view s, long start, long count) {
  long len = static_cast<long>(charLen(s));
  // In "abcde" a start of -2 becomes 5 - 2 + 1 = 4 and gives "de"; -9 would fall before the text
  // and becomes 1.
  if (start < 0) start = std::max(1L, len + start + 1);
  if (start == 0) start = 1;
  if (start > len) return {};
  std::size_t from = byteOffset(s, start - 1);
  if (count < 0) return std::string(s.substr(from));
  // Counted from `from`, so a count that runs past the end stops at the end, and a count of 0
  // gives an empty text.
  std::size_t to = from + byteOffset(s.substr(from), count);
  return std::string(s.substr(from, to - from));
}

std::string left(std::string_view s, long n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, byteOffset(s, n)));
}

std::string right(std::string_view s, long n) {
  if (n <= 0) return {};
  long len = static_cast<long>(charLen(s));
  // Keeps `len - n` below from going negative.
  if (n >= len) return std::string(s);
  return std::string(s.substr(byteOffset(s, len - n)));
}

std::string trim(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return std::string(s.substr(0, e));
}

std::string ltrim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return std::string(s.substr(b));
}

std::string allTrim(std::string_view s) { return ltrim(trim(s)); }

long at(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  std::size_t p = hay.find(needle);
  if (p == std::string_view::npos) return 0;
  // The find gives a byte offset, so the characters before it are counted: "ma" in "šuma" is at
  // byte 3, after 2 characters, and the answer is 3.
  return static_cast<long>(charLen(hay.substr(0, p))) + 1;
}

bool contains(std::string_view hay, std::string_view needle) {
  // An empty needle is in nothing, unlike in std::string_view::find; this agrees with at().
  return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string upper(std::string_view s) {
  std::string cp;
  // One character without a code decides for the whole text: a "š" beside it stays small.
  if (!tryToCp1250(s, cp)) {
    // Not representable: only ASCII letters are changed.
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  for (char& c : cp) c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
  return fromCp1250(cp);
}

std::string replicate(std::string_view s, long n) {
  std::string out;
  for (long i = 0; i < n; ++i) out += s;
  return out;
}

std::string space(long n) { return n > 0 ? std::string(n, ' ') : std::string(); }

int compareCp1250(std::string_view a, std::string_view b) {
  std::string ca, cb;
  bool oka = tryToCp1250(a, ca), okb = tryToCp1250(b, cb);
  // If either text cannot be converted, both are compared whole by their UTF-8 bytes.
  if (!oka || !okb) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  std::size_t n = std::min(ca.size(), cb.size());
  for (std::size_t i = 0; i < n; ++i) {
    // As signed chars, letters from 0x80 up would sort before the ASCII ones.
    unsigned char x = static_cast<unsigned char>(ca[i]), y = static_cast<unsigned char>(cb[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal beginnings the shorter text comes first, without padding: "AB" before "ABC".
  return ca.size() == cb.size() ? 0 : (ca.size() < cb.size() ? -1 : 1);
}

bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace vivuz
