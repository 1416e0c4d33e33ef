// Key expressions of an index: a row's key is the stored bytes of its fields side by side (a
// number made to sort as text), and a seek text becomes key bytes the same way.
#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/db/ntx.h"
#include "platform/db/ntx_internal.h"

namespace vivuz::db::detail {

// ---- Key expressions ----

bool KeyExpr::uses(int field) const {
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// Makes a number's text sort as bytes: blanks and the sign become '0', and for a negative number
// each digit d becomes the character 0x2C - d. So " -12.5" turns into "0012.5" and then ",,+*.'".
// Those characters (0x23 to 0x2C) lie below '0', so negatives come before positives, and a greater
// magnitude gives a smaller key.
void numericKey(double v, int len, int dec, char* out) {
  std::string s = storedNumber(v, len, dec);
  // A text beginning with '*' gets the key of 0, so that no asterisk goes into the index.
  if (!s.empty() && s[0] == '*') s = storedNumber(0, len, dec);
  bool negative = false;
  for (char& c : s) {
    if (c == ' ') c = '0';
    else if (c == '-') { c = '0'; negative = true; }
  }
  if (negative)
    for (char& c : s)
      if (c >= '0' && c <= '9') c = static_cast<char>(0x2C - (c - '0'));
  std::memcpy(out, s.data(), static_cast<size_t>(len));
}

// Writes exactly `size` bytes to `out`, with no terminator; `out` must have room for them. False
// comes only from a numeric field that does not parse.
bool KeyExpr::make(const char* record, const DbfLayout& layout, char* out) const {
  if (type == 'N') {
    int f = fields[0];
    double v = 0;
    if (!parseNumber(std::string_view(record + layout.offsets[f], layout.fields[f].len), v))
      return false;
    numericKey(v, size, dec, out);
    return true;
  }
  if (type == 'L') {
    bool b = false;
    parseLogical(record[layout.offsets[fields[0]]], b);
    out[0] = b ? 'T' : 'F';
    return true;
  }
  // The fields follow in the order of the expression, at their full stored widths: fields of 10
  // and 5 bytes fill bytes 0-9 and 10-14.
  char* p = out;
  for (int f : fields) {
    std::memcpy(p, record + layout.offsets[f], static_cast<size_t>(layout.fields[f].len));
    p += layout.fields[f].len;
  }
  return true;
}

namespace {
// The leading number of a text, as VAL() reads it, with a decimal point whatever the locale.
double leadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool point = false;
  // Stops at the first character that cannot continue the number, a second point included: "
  // -12.5kg" gives -12.5 and "1.2.3" gives 1.2.
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (s[i] == '.' && !point))) {
    point = point || s[i] == '.';
    ++i;
  }
  double v = 0;
  parseNumber(s.substr(start, i - start), v);  // not a number: 0, as VAL() gives
  return v;
}
}  // namespace

// A numeric seek gives a key of full size, while a character seek may stay shorter and then serves
// as a prefix. False means that the text could not be converted to the code page.
bool KeyExpr::seekKey(const std::string& text, std::string& out) const {
  out.clear();
  if (type == 'N') {
    out.resize(static_cast<size_t>(size));
    numericKey(leadingNumber(text), size, dec, out.data());
    return true;
  }
  if (!tryToCp1250(text, out)) return false;
  if (type == 'L' && !out.empty()) {
    bool b = false;
    parseLogical(out[0], b);
    out = b ? "T" : "F";
  }
  // Bytes past the key's width could not match anything stored, so they are cut.
  if (out.size() > static_cast<size_t>(size)) out.resize(static_cast<size_t>(size));
  return true;
}

// Accepts field names joined by '+', with blanks dropped and case ignored: "ime + prezime" is read
// as "IME+PREZIME". `out` is reset first and may be partly filled after a failure; its text is set
// only on success.
Result parseKeyExpr(std::string_view expr, const DbfLayout& layout, const fs::path& table,
                    KeyExpr& out) {
  out = KeyExpr{};
  std::string text;
  for (char c : expr)
    if (c != ' ' && c != '\t') text += c;
  text = upperAscii(text);
  if (text.empty()) return invalid("Izraz ključa je prazan");
  size_t start = 0;
  for (;;) {
    size_t plus = text.find('+', start);
    std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    int f = layout.find(part);
    if (f < 0)
      return invalid("Izraz ključa \"" + std::string(expr) + "\": polje " + part +
                     " ne postoji u tabeli " + fileName(table));
    out.fields.push_back(f);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  const FieldDef& f0 = layout.fields[out.fields[0]];
  if (out.fields.size() == 1) {
    out.type = f0.type;
    if (out.type == 'M') return invalid("Memo polje " + f0.name + " ne može biti ključ indeksa");
    out.size = f0.len;
    out.dec = f0.type == 'N' ? f0.dec : 0;
  } else {
    // make() copies joined fields byte for byte, without numericKey(), so only character fields
    // may be joined. Their widths add up: 20 and 15 give a key of 35.
    out.type = 'C';
    for (int f : out.fields) {
      if (layout.fields[f].type != 'C')
        return invalid("Izraz ključa \"" + std::string(expr) + "\": polje " +
                       layout.fields[f].name + " nije znakovno");
      out.size += layout.fields[f].len;
    }
  }
  if (out.size < 1 || out.size > 256)
    return invalid("Ključ \"" + std::string(expr) + "\" je duži od 256 znakova");
  out.text = text;
  return Result::ok();
}

}  // namespace vivuz::db::detail
