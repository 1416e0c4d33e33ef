/*
 * Converts text between UTF-8 and code page 1250 through a pair of lookup tables that iconv fills
 * once, on first use. Towards 1250, each character is decoded to its code point and looked up in
 * the reverse map; the first malformed sequence or unmapped character stops the conversion with a
 * message, which toCp1250 turns into an exception. The other direction indexes the forward table
 * by byte and cannot fail. ASCII bypasses the tables both ways.
 */
#include "platform/base/codepage.h"

#include <iconv.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace vivuz {
namespace {

struct Tables {
  std::array<char32_t, 256> toUni{};
  std::unordered_map<char32_t, unsigned char> fromUni;
};

const Tables& tables() {
  static Tables t;
  static std::once_flag once;
  // call_once lets threads make their first conversion at the same time; afterwards the tables are
  // only read, so no lock is needed.
  std::call_once(once, [] {
    iconv_t cd = iconv_open("UTF-32LE", "CP1250");
    for (int b = 0; b < 256; ++b) {
      char32_t cp = 0xFFFD;
      if (cd != reinterpret_cast<iconv_t>(-1)) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        // Only a result of exactly four bytes, one UTF-32 code point, is accepted; otherwise the
        // byte keeps U+FFFD.
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 4) {
          cp = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
        }
        // Resets the converter so that a rejected byte cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      } else if (b < 128) {
        // Without a converter only ASCII is mapped, and every higher byte stays U+FFFD.
        cp = static_cast<char32_t>(b);
      }
      t.toUni[b] = cp;
      // Undefined bytes stay out of the reverse map, so U+FFFD in a text is reported as unmappable
      // instead of becoming an arbitrary byte.
      if (cp != 0xFFFD) t.fromUni.emplace(cp, static_cast<unsigned char>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  });
  return t;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For example, U+0160 gives C5 (C0 | 5) and then A0 (80 | 20).
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at s[i]; advances i. Returns false on a malformed sequence.
bool decodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int n = 0;
  if (c < 0x80) { cp = c; i += 1; return true; }
  if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 1; }
  else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 2; }
  else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 3; }
  else return false;
  // i moves only after all continuation bytes have passed, so on failure it still marks the lead
  // byte that the caller's message reports, counted from 0.
  for (int k = 1; k <= n; ++k) {
    if (i + k >= s.size()) return false;
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  i += n + 1;
  return true;
}

std::string describe(char32_t cp) {
  std::string ch;
  appendUtf8(ch, cp);
  char buf[32];
  std::snprintf(buf, sizeof buf, " (U+%04X)", static_cast<unsigned>(cp));
  return "\"" + ch + "\"" + buf;
}

}  // namespace

int cp1250Code(char32_t codepoint) {
  if (codepoint < 0x80) return static_cast<int>(codepoint);
  const auto& m = tables().fromUni;
  auto it = m.find(codepoint);
  return it == m.end() ? -1 : it->second;
}

char32_t cp1250ToUnicode(unsigned char byte) { return tables().toUni[byte]; }

bool tryToCp1250(std::string_view utf8, std::string& out, std::string* error) {
  // The input must not be a view into out, which is emptied before reading. After a failure out
  // holds the part converted so far.
  out.clear();
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) { out += static_cast<char>(c); ++i; continue; }
    char32_t cp = 0;
    if (!decodeUtf8(utf8, i, cp)) {
      if (error) *error = "Tekst nije ispravan UTF-8 (bajt " + std::to_string(i) + ")";
      return false;
    }
    int code = cp1250Code(cp);
    if (code < 0) {
      if (error) *error = "Znak " + describe(cp) + " ne postoji u kodnoj strani 1250";
      return false;
    }
    out += static_cast<char>(code);
  }
  return true;
}

std::string toCp1250(std::string_view utf8) {
  std::string out, err;
  if (!tryToCp1250(utf8, out, &err)) throw CodepageError(err);
  return out;
}

// Builds the tables ahead of the first conversion; repeated calls do nothing more.
void prepareCodePage() { (void)tables(); }

std::string fromCp1250(std::string_view cp1250) {
  const auto& t = tables().toUni;
  std::string out;
  out.reserve(cp1250.size() + cp1250.size() / 4);
  for (char ch : cp1250) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) out += static_cast<char>(b);
    else appendUtf8(out, t[b]);
  }
  return out;
}

}  // namespace vivuz
