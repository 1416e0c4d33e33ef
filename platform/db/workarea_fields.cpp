// Field values of the current row: each read in its field's type from the stored bytes, and one
// that does not read as its type reported as damage with a blank value, never guessed.
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/db/workarea.h"

namespace vivuz::db::detail {

// Every path assigns out, so a caller that ignores the Result still gets a value. The index f is
// not checked here; it must come from layout().find() or be known valid. The view s covers exactly
// d.len bytes inside rec_ and has no terminating zero, so it must not be used as a C string.
Result Area::decode(int f, Value& out) {
  const FieldDef& d = layout().fields[static_cast<size_t>(f)];
  const char* raw = rec_.data() + layout().offsets[static_cast<size_t>(f)];
  std::string_view s(raw, static_cast<size_t>(d.len));
  auto bad = [&](const char* what) {
    return damaged(path(), "zapis " + std::to_string(recno_) + ", polje " + d.name + ": \"" +
                               fromCp1250(s) + "\" " + what);
  };
  switch (d.type) {
    case 'C':
      // Mostly plain ASCII, which is its own UTF-8.
      if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        out = std::string(s);
      else
        out = fromCp1250(s);
      return Result::ok();
    case 'N': {
      double v = 0;
      if (!parseNumber(s, v)) {
        out = 0.0;
        return bad("nije broj");
      }
      out = v;
      return Result::ok();
    }
    case 'D': {
      Date dt;
      if (!parseStoredDate(s, dt)) {
        out = Date();
        return bad("nije datum");
      }
      out = dt;
      return Result::ok();
    }
    case 'L': {
      bool b = false;
      if (!parseLogical(raw[0], b)) {
        out = false;
        return bad("nije logička vrednost");
      }
      out = b;
      return Result::ok();
    }
    case 'M': {
      out = std::string();
      // Pending text is keyed by field index and wins before the block number in the row is even
      // parsed, so a row whose memo was just set reads back the new text.
      if (auto it = memos_.find(f); it != memos_.end()) {  // not written yet
        out = fromCp1250(it->second);
        return Result::ok();
      }
      uint32_t block = 0;
      if (!parseMemoBlock(s, block)) return bad("nije broj memo bloka");
      // Block 0 means the row has no memo. That, like the eof row, gives the empty string set
      // above and is no error, even when the table has no memo file.
      if (block == 0 || eof_) return Result::ok();
      if (!table_->memo()) return damaged(path(), "nema memo datoteke");
      std::string text;
      Result r = table_->memo()->read(block, text);
      if (!r) return r;
      out = fromCp1250(text);
      return r;
    }
  }
  // A field type with no case above reads as empty text and reports success.
  out = std::string();
  return Result::ok();
}

// Each call overwrites last_, with ok as well as with an error, so a failure has to be checked
// before the next field is read.
Result Area::read(const std::string& name, Value& out) {
  EngineCall call;
  int f = layout().find(name);
  if (f < 0) {
    out = std::string();
    last_ = invalid("Polje " + name + " ne postoji u tabeli " + fileName(path()));
    return last_;
  }
  last_ = decode(f, out);
  return last_;
}

Value Area::get(const std::string& name) {
  Value v;
  read(name, v);
  return v;
}

// Serves memo fields too, since they also decode to a string. On a field of another type the read
// itself succeeds, and last_ is then replaced by the type error.
std::string Area::getC(const std::string& name) {
  Value v;
  if (!read(name, v)) return {};
  if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
  last_ = invalid("Polje " + name + " nije znakovno");
  return {};
}

// A returned 0 can be a stored zero, damaged bytes, an unknown name or a field of another type;
// last_ tells them apart.
double Area::getN(const std::string& name) {
  Value v;
  if (!read(name, v)) return 0;
  if (auto* d = std::get_if<double>(&v)) return *d;
  last_ = invalid("Polje " + name + " nije brojčano");
  return 0;
}

Date Area::getD(const std::string& name) {
  Value v;
  if (!read(name, v)) return {};
  if (auto* d = std::get_if<Date>(&v)) return *d;
  last_ = invalid("Polje " + name + " nije datumsko");
  return {};
}

bool Area::getL(const std::string& name) {
  Value v;
  if (!read(name, v)) return false;
  if (auto* b = std::get_if<bool>(&v)) return *b;
  last_ = invalid("Polje " + name + " nije logičko");
  return false;
}

// Looks at the stored bytes without decoding them, so last_ stays untouched. A numeric field
// holding "   0" is not blank, though getN() gives 0 for it just as for an unreadable one. An
// unknown name counts as not blank.
bool Area::blank(const std::string& name) const {
  int f = layout().find(name);
  if (f < 0) return false;
  const char* raw = rec_.data() + layout().offsets[static_cast<size_t>(f)];
  for (int i = 0; i < layout().fields[static_cast<size_t>(f)].len; ++i)
    if (raw[i] != ' ' && raw[i] != '\0') return false;
  return true;
}

}  // namespace vivuz::db::detail
